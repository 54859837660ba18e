#include "gui/togglebutton.h"

#include <cstring>

#include "gui/radiogroup.h"
#include "gui/window.h"

namespace {

EG_BOOL PaintToggleButton(EG_Widget* widget, SDL_Rect)
{
    SDL_Rect area;
    void* payload;
    SDL_Color colour;
    SDL_Surface* surface;
    if (!EG_Widget_GetPaintContext(widget, &area, &payload, nullptr, &colour, &surface))
        return EG_TRUE;
    const EG_ToggleButton* toggle = static_cast<const EG_ToggleButton*>(payload);
    if (!toggle)
        return EG_TRUE;
    const int old_pattern = EG_Graphics_GetPattern();
    const Uint32 old_foreground = EG_Graphics_GetForeground();
    const Uint32 old_background = EG_Graphics_GetBackground();

    if (!EG_Widget_IsEnabled(widget))
        colour = EG_Color_Dim(colour);
    const Uint32 pixel = SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
    int style;
    if (toggle->selected) {
        const SDL_Color light = EG_Color_Lighter(colour);
        EG_Graphics_SetPattern(7);
        EG_Graphics_SetForeground(SDL_MapRGB(surface->format, light.r, light.g, light.b));
        EG_Graphics_SetBackground(pixel);
        style = 2;
    } else {
        EG_Graphics_SetPattern(0);
        EG_Graphics_SetForeground(pixel);
        style = 1;
    }
    EG_Graphics_FillRect(surface, area.x, area.y, area.w, area.h);
    EG_Graphics_SetPattern(0);
    EG_Graphics_SetForeground(pixel);
    EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, toggle->pressed ? 2 : style);
    SDL_Rect text = area;
    text.x = static_cast<Sint16>(text.x + 2);
    text.w = static_cast<Uint16>(text.w - 4);
    EG_Draw_Caption(surface, &colour, EG_Widget_HasFocus(widget), &text, 0, toggle->caption);

    EG_Graphics_SetPattern(old_pattern);
    EG_Graphics_SetForeground(old_foreground);
    EG_Graphics_SetBackground(old_background);
    return EG_TRUE;
}

// Alone it flips and takes the focus.
void Flip(EG_Widget* widget, EG_ToggleButton* toggle)
{
    if (toggle->selected)
        EG_ToggleButton_Unselect(widget);
    else
        EG_ToggleButton_Select(widget);
    if (!EG_Widget_SetFocus(widget))
        EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed EG_ToggleButton.");
}

void Press(EG_Widget* widget, EG_ToggleButton* toggle, EG_Window* window)
{
    toggle->pressed = 1;
    EG_Window_LockFocus(window);
    EG_Widget_Repaint(widget);
}

void Release(EG_Widget* widget, EG_ToggleButton* toggle, EG_Window* window)
{
    toggle->pressed = 0;
    EG_Window_UnlockFocus(window);
    EG_Widget_Repaint(widget);
}

EG_BOOL ToggleButtonEvent(EG_Widget* widget, SDL_Event* event)
{
    void* payload;
    EG_Window* window;
    EG_BOOL inside;
    if (!EG_Widget_GetEventContext(widget, event, &payload, &window, &inside))
        return EG_FALSE;
    EG_ToggleButton* toggle = static_cast<EG_ToggleButton*>(payload);
    if (!toggle)
        return EG_FALSE;
    bool consumed = false;

    if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
        const bool first = event->button.button == SDL_BUTTON_LEFT;
        if (!toggle->pressed && first && event->button.state == SDL_PRESSED && inside) {
            Press(widget, toggle, window);
        } else if (toggle->pressed && first && event->button.state == SDL_RELEASED) {
            if (inside && widget->visible && !widget->stopped) {
                if (!toggle->group)
                    Flip(widget, toggle);
                else if (!toggle->selected && !EG_RadioGroup_SelectButton(widget))
                    EG_Say(EG_LOG_ERROR, "%sFailed to select button");
                EG_Widget_CallOnClick(widget);
            }
            Release(widget, toggle, window);
        }
    } else if (event->type == SDL_USEREVENT) {
        // The window hands select pressed to the focused child alone; a
        // stray one for another child must not change it.
        if (event->user.code == EG_EVENT_SELECT_DOWN && EG_Widget_HasFocus(widget)) {
            if (!toggle->group)
                Flip(widget, toggle);
            else if (!EG_RadioGroup_SelectButton(widget))
                EG_Say(EG_LOG_ERROR, "%sFailed to select radio button");
            if (EG_Widget_HasFocus(widget))
                Press(widget, toggle, window);
        } else if (event->user.code == EG_EVENT_SELECT_UP && EG_Widget_HasFocus(widget)) {
            EG_Widget_CallOnClick(widget);
            Release(widget, toggle, window);
            consumed = true;
        }
    }

    if (inside)
        EG_Widget_CallOnEvent(widget, event);
    return consumed ? EG_TRUE : EG_FALSE;
}

}  // namespace

EG_Widget* EG_ToggleButton_Create(const char* name_ptr, SDL_Color colour, const char* caption,
                                  SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_TOGGLEBUTTON, "EG_ToggleButton", sizeof(EG_ToggleButton), PaintToggleButton,
        ToggleButtonEvent, EG_SharedCallback_Visible, EG_SharedCallback_Enabled,
        EG_SharedCallback_GotFocus, EG_SharedCallback_LostFocus, EG_SharedCallback_Stopped,
        EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy, EG_TRUE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_ToggleButton* toggle = static_cast<EG_ToggleButton*>(EG_Widget_GetPayload(widget));
    toggle->group = nullptr;
    toggle->selected = 0;
    toggle->pressed = 0;
    EG_ToggleButton_SetCaption(widget, caption);
    return widget;
}

EG_BOOL EG_ToggleButton_Select(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    toggle->selected = 1;
    return EG_TRUE;
}

EG_BOOL EG_ToggleButton_Unselect(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    toggle->selected = 0;
    return EG_TRUE;
}

EG_BOOL EG_ToggleButton_IsSelected(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    return toggle && toggle->selected ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_ToggleButton_SetCaption(EG_Widget* widget, const char* caption)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    std::memset(toggle->caption, 0, sizeof toggle->caption);
    if (caption)
        std::strncpy(toggle->caption, caption, EG_TOGGLEBUTTON_CAPTION_MAX);
    return EG_TRUE;
}

const char* EG_ToggleButton_GetCaption(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    return toggle ? toggle->caption : nullptr;
}

EG_Widget* EG_ToggleButton_GetGroup(EG_Widget* widget)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    return toggle ? toggle->group : nullptr;
}

EG_BOOL EG_ToggleButton_SetGroup(EG_Widget* widget, EG_Widget* group)
{
    EG_ToggleButton* toggle = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_TOGGLEBUTTON, EG_ToggleButton);
    if (!toggle)
        return EG_FALSE;
    toggle->group = group;
    return EG_TRUE;
}
