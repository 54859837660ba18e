#include "gui/press.h"

#include "gui/window.h"

namespace {

void Press(EG_Widget* widget, Sint32* pressed, EG_Window* window)
{
    *pressed = 1;
    EG_Window_LockFocus(window);
    EG_Widget_Repaint(widget);
}

void Release(EG_Widget* widget, Sint32* pressed, EG_Window* window)
{
    *pressed = 0;
    EG_Window_UnlockFocus(window);
    EG_Widget_Repaint(widget);
}

}  // namespace

EG_BOOL EG_Press_Event(EG_Widget* widget, SDL_Event* event, const EG_PressKind& kind)
{
    void* payload;
    EG_Window* window;
    EG_BOOL inside;
    if (!EG_Widget_GetEventContext(widget, event, &payload, &window, &inside) || !payload)
        return EG_FALSE;
    Sint32* pressed = kind.pressed(payload);
    bool clicked = false, consumed = false;

    if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
        const bool first = event->button.button == SDL_BUTTON_LEFT;
        if (!*pressed && first && event->button.state == SDL_PRESSED && inside) {
            Press(widget, pressed, window);
        } else if (*pressed && first && event->button.state == SDL_RELEASED) {
            clicked = inside && widget->visible && !widget->stopped;
            if (clicked)
                kind.act(widget, payload, EG_PressFrom::POINTER);
            Release(widget, pressed, window);
        }
    } else if (event->type == SDL_USEREVENT) {
        // The window hands select to the focused child alone; a stray one
        // for another child must not change it.
        if (event->user.code == EG_EVENT_SELECT_DOWN && EG_Widget_HasFocus(widget)) {
            if (kind.acts_on_select_press)
                kind.act(widget, payload, EG_PressFrom::SELECT);
            // A group's selection can move the focus away.
            if (EG_Widget_HasFocus(widget))
                Press(widget, pressed, window);
        } else if (event->user.code == EG_EVENT_SELECT_UP && EG_Widget_HasFocus(widget)) {
            if (!kind.acts_on_select_press)
                kind.act(widget, payload, EG_PressFrom::SELECT);
            Release(widget, pressed, window);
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
