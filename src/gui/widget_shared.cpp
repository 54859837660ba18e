// The callbacks most widget kinds install instead of writing their own.
#include <cstdlib>

#include "gui/widget.h"
#include "gui/window.h"

void EG_SharedCallback_Destroy(EG_Widget* widget)
{
    if (!widget) {
        EG_Say(EG_LOG_ERROR, "%sTried to Destroy Box with widget_ptr=NULL");
        return;
    }
    std::free(widget->payload_ptr);
    widget->payload_ptr = nullptr;
    EG_Widget_FreeStruct(widget);
}

EG_BOOL EG_SharedCallback_Event(EG_Widget* widget, SDL_Event* event)
{
    if (widget && widget->window_ptr && EG_Widget_EventInside(widget->area, event))
        EG_Widget_CallOnEvent(widget, event);
    return EG_FALSE;
}

EG_BOOL EG_SharedCallback_Visible(EG_Widget* widget, EG_BOOL visible)
{
    if (!EG_Widget_SetVisibleFlag(widget, visible)) {
        EG_Say(EG_LOG_ERROR, "%sChanging widget '%s' visible state failed (returned false).",
               widget ? widget->name : "");
        return EG_FALSE;
    }
    EG_Window* window = widget->window_ptr;
    if (window) {
        if (visible) {
            EG_Widget_Repaint(widget);
        } else {
            // What was under the widget, in the window's coordinates.
            SDL_Rect area = widget->area;
            area.x = static_cast<Sint16>(area.x - window->area.x);
            area.y = static_cast<Sint16>(area.y - window->area.y);
            EG_Window_RepaintArea(window, area);
        }
    }
    return EG_TRUE;
}

EG_BOOL EG_SharedCallback_Enabled(EG_Widget* widget, EG_BOOL enabled)
{
    if (!EG_Widget_SetEnabledFlag(widget, enabled)) {
        EG_Say(EG_LOG_ERROR, "%sChanging widget '%s' enabled state failed (returned false).",
               widget ? widget->name : "");
        return EG_FALSE;
    }
    if (widget->window_ptr)
        EG_Widget_Repaint(widget);
    return EG_TRUE;
}

EG_BOOL EG_SharedCallback_Stopped(EG_Widget* widget, EG_BOOL stopped)
{
    return EG_Widget_SetStoppedFlag(widget, stopped) ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_SharedCallback_GotFocus(EG_Widget* widget)
{
    if (EG_Widget_IsEnabled(widget) && EG_Widget_IsVisible(widget)) {
        EG_Widget_CallOnFocus(widget);
        return EG_TRUE;
    }
    EG_Say(EG_LOG_WARN,
           "%sTried to set focus to widget '%s' and it's either disabled, stopped or non-visible.",
           widget ? widget->name : "");
    return EG_FALSE;
}

EG_BOOL EG_SharedCallback_LostFocus(EG_Widget* widget)
{
    EG_Widget_CallOnFocus(widget);
    return EG_TRUE;
}

EG_BOOL EG_SharedCallback_RefuseEnabled(EG_Widget*, EG_BOOL) { return EG_FALSE; }
EG_BOOL EG_SharedCallback_RefuseGotFocus(EG_Widget*) { return EG_FALSE; }
EG_BOOL EG_SharedCallback_AcceptLostFocus(EG_Widget*) { return EG_TRUE; }
EG_BOOL EG_SharedCallback_AcceptAttached(EG_Widget*, Uint32, void*, EG_BOOL) { return EG_TRUE; }
