#include "gui/slidebar.h"

#include <algorithm>
#include <cstdint>

#include "gui/window.h"

namespace {

// The automatic moves come no closer together than this.
constexpr Uint32 MoveInterval = 100;

bool Horizontal(const EG_SlideBar* bar) { return bar->orientation == EG_SLIDEBAR_HORIZONTAL; }

int TrackLength(const EG_SlideBar* bar, const SDL_Rect& area)
{
    return Horizontal(bar) ? area.w : area.h;
}

Uint16 Length(int n) { return static_cast<Uint16>(n > 0 ? n : 0); }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The end zones and the trough from the area, then the knob from the range
// and position. The knob's length is trough x track / range and its offset
// (trough - knob) x position / (range - track), both truncated, in 64 bits
// so that no range overflows.
void Layout(EG_SlideBar* bar, const SDL_Rect& area)
{
    const int zone = EG_SLIDEBAR_END_ZONE;
    if (Horizontal(bar)) {
        bar->arrow_area[0] = EG_MakeRect(area.x, area.y, zone, area.h);
        bar->arrow_area[1] = EG_MakeRect(area.x + area.w - zone, area.y, zone, area.h);
        bar->trough = EG_MakeRect(area.x + zone, area.y, 0, area.h);
        bar->trough.w = Length(area.w - 2 * zone);
    } else {
        bar->arrow_area[0] = EG_MakeRect(area.x, area.y, area.w, zone);
        bar->arrow_area[1] = EG_MakeRect(area.x, area.y + area.h - zone, area.w, zone);
        bar->trough = EG_MakeRect(area.x, area.y + zone, area.w, 0);
        bar->trough.h = Length(area.h - 2 * zone);
    }
    bar->knob = bar->trough;
    const int track = TrackLength(bar, area);
    if (bar->range <= track)
        return;
    const int trough = Horizontal(bar) ? bar->trough.w : bar->trough.h;
    int knob = static_cast<int>(static_cast<int64_t>(trough) * track / bar->range);
    if (knob < 1)
        knob = 1;
    const int offset = static_cast<int>(static_cast<int64_t>(trough - knob) * bar->position /
                                        (bar->range - track));
    if (Horizontal(bar)) {
        bar->knob.x = static_cast<Sint16>(bar->trough.x + offset);
        bar->knob.w = Length(knob);
    } else {
        bar->knob.y = static_cast<Sint16>(bar->trough.y + offset);
        bar->knob.h = Length(knob);
    }
}

// The part of r inside area (empty when they do not meet).
SDL_Rect Within(const SDL_Rect& r, const SDL_Rect& area)
{
    const int left = std::max<int>(r.x, area.x), top = std::max<int>(r.y, area.y);
    const int right = std::min<int>(r.x + r.w, area.x + area.w);
    const int bottom = std::min<int>(r.y + r.h, area.y + area.h);
    SDL_Rect inside = EG_MakeRect(left, top, 0, 0);
    inside.w = Length(right - left);
    inside.h = Length(bottom - top);
    return inside;
}

int LastPosition(const EG_SlideBar* bar, const SDL_Rect& area)
{
    const int last = bar->range - TrackLength(bar, area);
    return last > 0 ? last : 0;
}

EG_BOOL PaintSlideBar(EG_Widget* widget, SDL_Rect)
{
    SDL_Rect area;
    void* payload;
    SDL_Color colour;
    SDL_Surface* surface;
    if (!EG_Widget_GetPaintContext(widget, &area, &payload, nullptr, &colour, &surface))
        return EG_TRUE;
    const EG_SlideBar* bar = static_cast<const EG_SlideBar*>(payload);
    if (!bar)
        return EG_TRUE;
    const int pattern = EG_Graphics_GetPattern();
    const Uint32 foreground = EG_Graphics_GetForeground();
    const Uint32 background = EG_Graphics_GetBackground();

    if (!EG_Widget_IsEnabled(widget))
        colour = EG_Color_Shadow(colour);
    EG_Draw_Box(surface, &area, &colour);
    EG_Draw_Border(surface, &area, &colour, 2);
    // The knob is drawn across the bar's inside (3 pixels in from each
    // side) and 13 pixels longer at each end, over the end zones, which are
    // not drawn themselves.
    SDL_Rect knob = bar->knob;
    if (Horizontal(bar)) {
        knob = EG_MakeRect(knob.x - 13, knob.y + 3, 0, 0);
        knob.w = Length(bar->knob.w + 26);
        knob.h = Length(bar->knob.h - 6);
    } else {
        knob = EG_MakeRect(knob.x + 3, knob.y - 13, 0, 0);
        knob.w = Length(bar->knob.w - 6);
        knob.h = Length(bar->knob.h + 26);
    }
    // A bar shorter than its two end zones has its knob run past its ends:
    // the knob is kept inside the bar's own area.
    knob = Within(knob, area);
    if (knob.w > 0 && knob.h > 0) {
        EG_Draw_Box(surface, &knob, &colour);
        // Focused, the knob is framed in black: its caption may be empty.
        EG_Draw_Border(surface, &knob, &colour, EG_Widget_HasFocus(widget) ? 4 : 1);
        EG_Draw_Caption(surface, &colour, EG_Widget_HasFocus(widget), &knob, 0, bar->knob_caption);
    }

    EG_Graphics_SetPattern(pattern);
    EG_Graphics_SetForeground(foreground);
    EG_Graphics_SetBackground(background);
    return EG_TRUE;
}

// Only user events concern a slide bar: the tick reports a changed
// position and makes the automatic moves; any other is taken without effect.
EG_BOOL SlideBarEvent(EG_Widget* widget, SDL_Event* event)
{
    void* payload;
    if (!EG_Widget_GetEventContext(widget, event, &payload, nullptr, nullptr))
        return EG_FALSE;
    EG_SlideBar* bar = static_cast<EG_SlideBar*>(payload);
    if (!bar || event->type != SDL_USEREVENT)
        return EG_FALSE;
    if (event->user.code != EG_EVENT_TICK)
        return EG_TRUE;
    if (bar->position != bar->reported_position) {
        bar->reported_position = bar->position;
        EG_Widget_CallOnChange(widget);
    }
    if (EG_TicksSince(bar->timer) >= MoveInterval) {
        if (bar->move_down)
            EG_SlideBar_Move(widget, -bar->step);
        if (bar->move_up)
            EG_SlideBar_Move(widget, bar->step);
    }
    return EG_FALSE;
}

}  // namespace

EG_Widget* EG_SlideBar_Create(const char* name_ptr, SDL_Color colour, int orientation,
                              SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_SLIDEBAR, "EG_SlideBar", sizeof(EG_SlideBar), PaintSlideBar, SlideBarEvent,
        EG_SharedCallback_Visible, EG_SharedCallback_Enabled, EG_SharedCallback_GotFocus,
        EG_SharedCallback_LostFocus, EG_SharedCallback_Stopped,
        EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy, EG_FALSE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_SlideBar* bar = static_cast<EG_SlideBar*>(EG_Widget_GetPayload(widget));
    bar->orientation =
        orientation == EG_SLIDEBAR_HORIZONTAL ? EG_SLIDEBAR_HORIZONTAL : EG_SLIDEBAR_VERTICAL;
    const bool horizontal = Horizontal(bar);
    bar->arrow_caption[0][0] = horizontal ? EG_SLIDEBAR_ARROW_LEFT : EG_SLIDEBAR_ARROW_UP;
    bar->arrow_caption[1][0] = horizontal ? EG_SLIDEBAR_ARROW_RIGHT : EG_SLIDEBAR_ARROW_DOWN;
    bar->knob_caption[0] = EG_SLIDEBAR_GRIP;
    bar->range = TrackLength(bar, area);
    bar->position = 0;
    bar->reported_position = 0;
    bar->step = 1;
    bar->snap = 0;
    bar->move_down = 0;
    bar->move_up = 0;
    bar->timer = EG_GetTicks();
    Layout(bar, area);
    return widget;
}

EG_BOOL EG_SlideBar_SetRange(EG_Widget* widget, int range)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return EG_FALSE;
    const int track = TrackLength(bar, widget->area);
    bar->range = range > track ? range : track;
    const int last = LastPosition(bar, widget->area);
    const bool pulled_back = bar->position > last;
    if (pulled_back) {
        bar->position = last;
        bar->reported_position = last;
    }
    Layout(bar, widget->area);
    if (pulled_back)
        EG_Widget_CallOnChange(widget);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

int EG_SlideBar_GetRange(EG_Widget* widget)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    return bar ? bar->range : 0;
}

EG_BOOL EG_SlideBar_SetPosition(EG_Widget* widget, int position)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return EG_FALSE;
    bar->position = Clamp(position, 0, LastPosition(bar, widget->area));
    bar->reported_position = bar->position;
    Layout(bar, widget->area);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

int EG_SlideBar_GetPosition(EG_Widget* widget)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return 0;
    if (bar->snap && bar->step > 0)
        return bar->position - bar->position % bar->step;
    return bar->position;
}

EG_BOOL EG_SlideBar_Move(EG_Widget* widget, int delta)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return EG_FALSE;
    const int64_t moved = static_cast<int64_t>(bar->position) + delta;
    const int last = LastPosition(bar, widget->area);
    bar->position = moved < 0 ? 0 : moved > last ? last : static_cast<int>(moved);
    Layout(bar, widget->area);
    EG_Widget_Repaint(widget);
    bar->timer = EG_GetTicks();
    return EG_TRUE;
}

EG_BOOL EG_SlideBar_SetStep(EG_Widget* widget, int step)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return EG_FALSE;
    bar->step = step;
    return EG_TRUE;
}

EG_BOOL EG_SlideBar_SetSnap(EG_Widget* widget, EG_BOOL snap)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return EG_FALSE;
    bar->snap = snap ? 1 : 0;
    return EG_TRUE;
}

EG_BOOL EG_SlideBar_SetDimension(EG_Widget* widget, SDL_Rect area)
{
    EG_SlideBar* bar = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_SLIDEBAR, EG_SlideBar);
    if (!bar)
        return EG_FALSE;
    EG_Widget_SetDimension(widget, area);
    // A longer track must not leave the range below it.
    const int track = TrackLength(bar, area);
    if (bar->range < track)
        bar->range = track;
    bar->position = Clamp(bar->position, 0, LastPosition(bar, area));
    Layout(bar, area);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}
