#include "gui/button.h"

#include <cstring>

#include "gui/window.h"

namespace {

EG_BOOL PaintButton(EG_Widget* widget, SDL_Rect)
{
    SDL_Rect area;
    void* payload;
    SDL_Color colour;
    SDL_Surface* surface;
    if (!EG_Widget_GetPaintContext(widget, &area, &payload, nullptr, &colour, &surface))
        return EG_TRUE;
    const EG_Button* button = static_cast<const EG_Button*>(payload);
    if (!button)
        return EG_TRUE;
    const int pattern = EG_Graphics_GetPattern();
    const Uint32 foreground = EG_Graphics_GetForeground();
    const Uint32 background = EG_Graphics_GetBackground();

    if (!EG_Widget_IsEnabled(widget))
        colour = EG_Color_Shadow(colour);
    EG_Graphics_SetPattern(0);
    EG_Graphics_SetForeground(SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
    EG_Graphics_FillRect(surface, area.x, area.y, area.w, area.h);
    SDL_Rect text = area;
    if (!button->flat) {
        if (button->pressed) {
            EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, 2);
            text.x = static_cast<Sint16>(text.x + 1);
            text.y = static_cast<Sint16>(text.y + 1);
        } else {
            EG_Graphics_DrawBox(surface, area.x, area.y, area.w, area.h, 1);
        }
    }
    EG_Draw_Caption(surface, &colour, EG_Widget_HasFocus(widget), &text, button->alignment,
                   button->caption);

    EG_Graphics_SetPattern(pattern);
    EG_Graphics_SetForeground(foreground);
    EG_Graphics_SetBackground(background);
    return EG_TRUE;
}

void Press(EG_Widget* widget, EG_Button* button, EG_Window* window)
{
    button->pressed = 1;
    EG_Window_LockFocus(window);
    EG_Widget_Repaint(widget);
}

void Release(EG_Widget* widget, EG_Button* button, EG_Window* window)
{
    button->pressed = 0;
    EG_Window_UnlockFocus(window);
    EG_Widget_Repaint(widget);
}

EG_BOOL ButtonEvent(EG_Widget* widget, SDL_Event* event)
{
    void* payload;
    EG_Window* window;
    EG_BOOL inside;
    if (!EG_Widget_GetEventContext(widget, event, &payload, &window, &inside))
        return EG_FALSE;
    EG_Button* button = static_cast<EG_Button*>(payload);
    if (!button)
        return EG_FALSE;
    bool clicked = false, consumed = false;

    if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
        const bool first = event->button.button == SDL_BUTTON_LEFT;
        if (!button->pressed && first && event->button.state == SDL_PRESSED && inside) {
            Press(widget, button, window);
        } else if (button->pressed && first && event->button.state == SDL_RELEASED) {
            if (inside && widget->visible && !widget->stopped) {
                if (!EG_Widget_SetFocus(widget))
                    EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed EG_Button.");
                clicked = true;
            }
            Release(widget, button, window);
        }
    } else if (event->type == SDL_USEREVENT) {
        if (event->user.code == EG_EVENT_SELECT_DOWN && EG_Widget_HasFocus(widget)) {
            Press(widget, button, window);
        } else if (event->user.code == EG_EVENT_SELECT_UP && EG_Widget_HasFocus(widget)) {
            Release(widget, button, window);
            clicked = true;
            consumed = true;
        }
    }

    if (inside)
        EG_Widget_CallOnEvent(widget, event);
    // Last: the application may close the window from here.
    if (clicked)
        EG_Widget_CallOnClick(widget);
    return consumed ? EG_TRUE : EG_FALSE;
}

}  // namespace

EG_Widget* EG_Button_Create(const char* name_ptr, SDL_Color colour, int alignment,
                            const char* caption, SDL_Rect area)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_BUTTON, "EG_Button", sizeof(EG_Button), PaintButton, ButtonEvent,
        EG_SharedCallback_Visible, EG_SharedCallback_Enabled, EG_SharedCallback_GotFocus,
        EG_SharedCallback_LostFocus, EG_SharedCallback_Stopped,
        EG_SharedCallback_AcceptAttached, EG_SharedCallback_Destroy, EG_TRUE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_Button* button = static_cast<EG_Button*>(EG_Widget_GetPayload(widget));
    button->alignment = alignment;
    button->pressed = 0;
    button->flat = 0;
    EG_Button_SetCaption(widget, caption);
    return widget;
}

EG_BOOL EG_Button_SetCaption(EG_Widget* widget, const char* caption)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    std::memset(button->caption, 0, sizeof button->caption);
    if (caption)
        std::strncpy(button->caption, caption, EG_BUTTON_CAPTION_MAX);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

const char* EG_Button_GetCaption(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    return button ? button->caption : nullptr;
}

EG_BOOL EG_Button_SetAlignment(EG_Widget* widget, int alignment)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    button->alignment = alignment;
    return EG_TRUE;
}

int EG_Button_GetAlignment(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    return button ? button->alignment : EG_FALSE;
}

EG_BOOL EG_Button_SetFlat(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    button->flat = 1;
    return EG_TRUE;
}

EG_BOOL EG_Button_ClearFlat(EG_Widget* widget)
{
    EG_Button* button = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_BUTTON, EG_Button);
    if (!button)
        return EG_FALSE;
    button->flat = 0;
    return EG_TRUE;
}
