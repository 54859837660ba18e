#include "gui/progressbar.h"

#include <new>

#include "gui/window.h"

namespace {

// The tick repaints the bar no more often than this.
constexpr Uint32 RepaintInterval = 100;

// The packed state word.
constexpr uint32_t FractionMask = 0xFFFF;
constexpr uint32_t BusyBit = 1u << 16;
constexpr uint32_t BackBit = 1u << 17;

constexpr uint32_t Pack(int fraction, bool busy, bool back)
{
    return static_cast<uint32_t>(fraction) | (busy ? BusyBit : 0) | (back ? BackBit : 0);
}
constexpr int FractionOf(uint32_t state) { return static_cast<int>(state & FractionMask); }

// The block's next place: a tenth on, turning back once it reaches nine
// tenths and again once it would pass 0.
constexpr uint32_t Advance(uint32_t state)
{
    bool back = (state & BackBit) != 0;
    int fraction = FractionOf(state) + (back ? -EG_PROGRESSBAR_BUSY_STEP : EG_PROGRESSBAR_BUSY_STEP);
    if (fraction >= EG_PROGRESSBAR_BUSY_LAST) {
        fraction = EG_PROGRESSBAR_BUSY_LAST;
        back = true;
    }
    if (fraction < 0) {
        fraction = 0;
        back = false;
    }
    return Pack(fraction, true, back);
}

// Part of the inner width, truncated.
int Scaled(int inner, int fraction)
{
    return static_cast<int>(static_cast<int64_t>(inner) * fraction / EG_PROGRESSBAR_ONE);
}

void RaisedBlock(SDL_Surface* surface, int x, int y, int w, int h, const SDL_Color& colour)
{
    if (w <= 0 || h <= 0)
        return;
    const SDL_Rect block = EG_MakeRect(x, y, w, h);
    EG_Draw_Box(surface, &block, &colour);
    EG_Draw_Border(surface, &block, &colour, 1);
}

EG_BOOL PaintProgressBar(EG_Widget* widget, SDL_Rect)
{
    EG_PaintContext paint;
    EG_ProgressBar* bar = EG_Widget_PaintPayload<EG_ProgressBar>(widget, &paint);
    if (!bar)
        return EG_TRUE;
    auto& [area, colour, surface] = paint;
    const EG_DrawingStateSaver saved;

    EG_Draw_Box(surface, &area, &colour);
    EG_Draw_Border(surface, &area, &colour, 2);
    const int inner = area.w > 4 ? area.w - 4 : 0;
    const int x = area.x + 2, y = area.y + 2, h = area.h - 4;
    uint32_t state = bar->state.load(std::memory_order_acquire);
    if (state & BusyBit) {
        RaisedBlock(surface, x + Scaled(inner, FractionOf(state)), y,
                    Scaled(inner, EG_PROGRESSBAR_BUSY_STEP), h, bar->bar_color);
        // A fraction set meanwhile wins over the animation.
        bar->state.compare_exchange_strong(state, Advance(state), std::memory_order_acq_rel);
    } else {
        // Under two pixels there is no room for a raised bar.
        const int w = Scaled(inner, FractionOf(state));
        if (w >= 2)
            RaisedBlock(surface, x, y, w, h, bar->bar_color);
    }
    return EG_TRUE;
}

// The tick repaints, at most every 100 ms; nothing is consumed.
EG_BOOL ProgressBarEvent(EG_Widget* widget, SDL_Event* event)
{
    void* payload;
    if (!EG_Widget_GetEventContext(widget, event, &payload, nullptr, nullptr))
        return EG_FALSE;
    EG_ProgressBar* bar = static_cast<EG_ProgressBar*>(payload);
    if (!bar || event->type != SDL_USEREVENT || event->user.code != EG_EVENT_TICK)
        return EG_FALSE;
    if (EG_TicksSince(bar->timer) >= RepaintInterval) {
        EG_Widget_Repaint(widget);
        bar->timer = EG_GetTicks();
    }
    return EG_FALSE;
}

}  // namespace

EG_Widget* EG_ProgressBar_Create(const char* name_ptr, SDL_Color colour, SDL_Color bar_colour,
                                 SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_PROGRESSBAR, "EG_ProgressBar", sizeof(EG_ProgressBar), PaintProgressBar,
        ProgressBarEvent, EG_SharedCallback_Visible, EG_SharedCallback_RefuseEnabled,
        EG_SharedCallback_RefuseGotFocus, EG_SharedCallback_AcceptLostFocus,
        EG_SharedCallback_Stopped, EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy,
        EG_FALSE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_ProgressBar* bar = static_cast<EG_ProgressBar*>(EG_Widget_GetPayload(widget));
    // The payload comes zeroed from the toolkit; the atomic is made in it
    // properly (it needs no destruction: the shared destroy frees it).
    new (&bar->state) std::atomic<uint32_t>(Pack(0, false, false));
    bar->bar_color = bar_colour;
    bar->timer = 0;
    return widget;
}

EG_BOOL EG_ProgressBar_SetFraction(EG_Widget* widget, int fixed)
{
    EG_ProgressBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_PROGRESSBAR, EG_ProgressBar);
    if (!bar)
        return EG_FALSE;
    const int fraction = fixed < 0 ? 0 : fixed > EG_PROGRESSBAR_ONE ? EG_PROGRESSBAR_ONE : fixed;
    bar->state.store(Pack(fraction, false, false), std::memory_order_release);
    return EG_TRUE;
}

EG_BOOL EG_ProgressBar_SetFractionOf(EG_Widget* widget, int64_t done, int64_t total)
{
    if (total <= 0) {
        EG_Say(EG_LOG_ERROR, "%sProgress total must be above 0.");
        return EG_FALSE;
    }
    if (done < 0)
        done = 0;
    if (done > total)
        done = total;
    // done x 10000 overflows only beyond 9.2e14 done; scale both down first.
    while (done > INT64_MAX / EG_PROGRESSBAR_ONE) {
        done /= 2;
        total /= 2;
    }
    return EG_ProgressBar_SetFraction(widget, static_cast<int>(done * EG_PROGRESSBAR_ONE / total));
}

int EG_ProgressBar_GetFraction(EG_Widget* widget)
{
    EG_ProgressBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_PROGRESSBAR, EG_ProgressBar);
    return bar ? FractionOf(bar->state.load(std::memory_order_acquire)) : 0;
}

EG_BOOL EG_ProgressBar_SetBusy(EG_Widget* widget)
{
    EG_ProgressBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_PROGRESSBAR, EG_ProgressBar);
    if (!bar)
        return EG_FALSE;
    bar->state.store(Pack(0, true, false), std::memory_order_release);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

EG_BOOL EG_ProgressBar_IsBusy(EG_Widget* widget)
{
    EG_ProgressBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_PROGRESSBAR, EG_ProgressBar);
    return bar && (bar->state.load(std::memory_order_acquire) & BusyBit) ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_ProgressBar_SetBarColor(EG_Widget* widget, SDL_Color colour)
{
    EG_ProgressBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_PROGRESSBAR, EG_ProgressBar);
    if (!bar)
        return EG_FALSE;
    bar->bar_color = colour;
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

SDL_Color EG_ProgressBar_GetBarColor(EG_Widget* widget)
{
    EG_ProgressBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_PROGRESSBAR, EG_ProgressBar);
    return bar ? bar->bar_color : SDL_Color{0, 0, 0, 0};
}
