#include "gui/tickbox.h"

#include <cstring>

#include "gui/radiogroup.h"
#include "gui/window.h"

namespace {

EG_BOOL PaintTickBox(EG_Widget* widget, SDL_Rect)
{
    SDL_Rect area;
    void* payload;
    SDL_Color colour;
    SDL_Surface* surface;
    if (!EG_Widget_GetPaintContext(widget, &area, &payload, nullptr, &colour, &surface))
        return EG_TRUE;
    const EG_TickBox* tickbox = static_cast<const EG_TickBox*>(payload);
    if (!tickbox)
        return EG_TRUE;
    if (!EG_Widget_IsEnabled(widget))
        colour = EG_Color_Dim(colour);
    EG_Draw_Box(surface, &area, &colour);
    SDL_Rect text = area;
    text.x = static_cast<Sint16>(text.x + 2);
    text.w = static_cast<Uint16>(text.w - 2);
    EG_Draw_Caption(surface, &colour, EG_Widget_HasFocus(widget), &text, -1, tickbox->text);
    return EG_TRUE;
}

// Alone it flips; in a group it becomes the group's one ticked member.
void Activate(EG_Widget* widget, EG_TickBox* tickbox)
{
    if (!tickbox->group) {
        if (tickbox->ticked)
            EG_TickBox_Untick(widget);
        else
            EG_TickBox_Tick(widget);
        if (!EG_Widget_SetFocus(widget))
            EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed EG_TickBox.");
    } else if (!EG_RadioGroup_SelectButton(widget)) {
        EG_Say(EG_LOG_ERROR, "%sFailed to select radio button");
    }
}

void Press(EG_Widget* widget, EG_TickBox* tickbox, EG_Window* window)
{
    tickbox->pressed = 1;
    EG_Window_LockFocus(window);
    EG_Widget_Repaint(widget);
}

void Release(EG_Widget* widget, EG_TickBox* tickbox, EG_Window* window)
{
    tickbox->pressed = 0;
    EG_Window_UnlockFocus(window);
    EG_Widget_Repaint(widget);
}

EG_BOOL TickBoxEvent(EG_Widget* widget, SDL_Event* event)
{
    void* payload;
    EG_Window* window;
    EG_BOOL inside;
    if (!EG_Widget_GetEventContext(widget, event, &payload, &window, &inside))
        return EG_FALSE;
    EG_TickBox* tickbox = static_cast<EG_TickBox*>(payload);
    if (!tickbox)
        return EG_FALSE;
    bool consumed = false;

    if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
        const bool first = event->button.button == SDL_BUTTON_LEFT;
        if (!tickbox->pressed && first && event->button.state == SDL_PRESSED && inside) {
            Press(widget, tickbox, window);
        } else if (tickbox->pressed && first && event->button.state == SDL_RELEASED) {
            if (inside && widget->visible && !widget->stopped) {
                Activate(widget, tickbox);
                EG_Widget_CallOnClick(widget);
            }
            Release(widget, tickbox, window);
        }
    } else if (event->type == SDL_USEREVENT) {
        if (event->user.code == EG_EVENT_SELECT_DOWN && EG_Widget_HasFocus(widget)) {
            Press(widget, tickbox, window);
        } else if (event->user.code == EG_EVENT_SELECT_UP && EG_Widget_HasFocus(widget)) {
            Activate(widget, tickbox);
            EG_Widget_CallOnClick(widget);
            Release(widget, tickbox, window);
            consumed = true;
        }
    }

    if (inside)
        EG_Widget_CallOnEvent(widget, event);
    return consumed ? EG_TRUE : EG_FALSE;
}

}  // namespace

EG_Widget* EG_TickBox_Create(const char* name_ptr, SDL_Color colour, const char* caption,
                             SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_TICKBOX, "EG_TickBox", sizeof(EG_TickBox), PaintTickBox, TickBoxEvent,
        EG_SharedCallback_Visible, EG_SharedCallback_Enabled, EG_SharedCallback_GotFocus,
        EG_SharedCallback_LostFocus, EG_SharedCallback_Stopped,
        EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy, EG_TRUE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_TickBox* tickbox = static_cast<EG_TickBox*>(EG_Widget_GetPayload(widget));
    tickbox->group = nullptr;
    tickbox->ticked_mark = EG_TICKBOX_TICKED_MARK;
    tickbox->unticked_mark = EG_TICKBOX_UNTICKED_MARK;
    tickbox->ticked = 0;
    tickbox->pressed = 0;
    tickbox->text[0] = tickbox->unticked_mark;
    EG_TickBox_SetCaption(widget, caption);
    return widget;
}

EG_BOOL EG_TickBox_Tick(EG_Widget* widget)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    if (!tickbox)
        return EG_FALSE;
    tickbox->ticked = 1;
    tickbox->text[0] = tickbox->ticked_mark;
    return EG_TRUE;
}

EG_BOOL EG_TickBox_Untick(EG_Widget* widget)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    if (!tickbox)
        return EG_FALSE;
    tickbox->ticked = 0;
    tickbox->text[0] = tickbox->unticked_mark;
    return EG_TRUE;
}

EG_BOOL EG_TickBox_IsTicked(EG_Widget* widget)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    return tickbox && tickbox->ticked ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_TickBox_SetMarks(EG_Widget* widget, char ticked_mark, char unticked_mark)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    if (!tickbox)
        return EG_FALSE;
    tickbox->ticked_mark = ticked_mark;
    tickbox->unticked_mark = unticked_mark;
    tickbox->text[0] = tickbox->ticked ? ticked_mark : unticked_mark;
    return EG_TRUE;
}

EG_BOOL EG_TickBox_SetCaption(EG_Widget* widget, const char* caption)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    if (!tickbox)
        return EG_FALSE;
    std::memset(tickbox->text + 1, 0, sizeof tickbox->text - 1);
    tickbox->text[1] = ' ';
    if (caption)
        std::strncpy(tickbox->text + 2, caption, EG_TICKBOX_CAPTION_MAX);
    return EG_TRUE;
}

const char* EG_TickBox_GetText(EG_Widget* widget)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    return tickbox ? tickbox->text : nullptr;
}

EG_Widget* EG_TickBox_GetGroup(EG_Widget* widget)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    return tickbox ? tickbox->group : nullptr;
}

EG_BOOL EG_TickBox_SetGroup(EG_Widget* widget, EG_Widget* group)
{
    EG_TickBox* tickbox = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TICKBOX, EG_TickBox);
    if (!tickbox)
        return EG_FALSE;
    tickbox->group = group;
    return EG_TRUE;
}
