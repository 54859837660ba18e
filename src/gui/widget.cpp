#include "gui/widget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/window.h"

namespace {

Uint32 WidgetIDCounter = 0;

// IDs are never 0, so that 0 can mean "no widget" wherever an ID is kept.
Uint32 NextWidgetID()
{
    if (++WidgetIDCounter == 0) {
        EG_Say(EG_LOG_INFO, "%sEG_Widget struct ID counter wrapped.");
        ++WidgetIDCounter;
    }
    return WidgetIDCounter;
}

// ---- Default callbacks: a kind that forgets one is heard of -----------------------

EG_BOOL DefaultPaint(EG_Widget*, SDL_Rect)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Paint function called");
    return EG_FALSE;
}

EG_BOOL DefaultEvent(EG_Widget*, SDL_Event*)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Event function called");
    return EG_FALSE;
}

EG_BOOL DefaultVisible(EG_Widget*, EG_BOOL)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Visible called");
    return EG_FALSE;
}

EG_BOOL DefaultEnabled(EG_Widget*, EG_BOOL)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Enabled called");
    return EG_FALSE;
}

EG_BOOL DefaultGotFocus(EG_Widget*)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_GotFocus called");
    return EG_FALSE;
}

EG_BOOL DefaultLostFocus(EG_Widget*)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_LostFocus called");
    return EG_FALSE;
}

EG_BOOL DefaultStopped(EG_Widget*, EG_BOOL)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Stopped called");
    return EG_FALSE;
}

EG_BOOL DefaultAttached(EG_Widget*, Uint32, void*, EG_BOOL)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Attached called");
    return EG_FALSE;
}

// The payload is not the record's to release: only a kind knows it.
void DefaultDestroy(EG_Widget* widget)
{
    EG_Say(EG_LOG_WARN, "%sEG_Widget Callback_Destroy function called");
    EG_Widget_FreeStruct(widget);
}

bool IsNull(const EG_Widget* widget)
{
    if (widget)
        return false;
    EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
    return true;
}

}  // namespace

// ---- Creation and destruction -----------------------------------------------------

EG_Widget* EG_Widget_Create(const char* name_ptr, Uint32 payload_type)
{
    EG_Widget* widget = static_cast<EG_Widget*>(std::calloc(1, sizeof(EG_Widget)));
    if (!widget) {
        EG_Say(EG_LOG_WARN, "%sUnable to malloc EG_Widget struct");
        return nullptr;
    }
    widget->id = NextWidgetID();
    if (!EG_Widget_SetName(widget, name_ptr)) {
        std::free(widget);
        return nullptr;
    }
    widget->payload_type = payload_type;
    widget->payload_ptr = nullptr;
    widget->window_ptr = nullptr;
    widget->window_index = -1;
    widget->func_paint_ptr = DefaultPaint;
    widget->func_event_ptr = DefaultEvent;
    widget->func_visible_ptr = DefaultVisible;
    widget->func_enabled_ptr = DefaultEnabled;
    widget->func_gotfocus_ptr = DefaultGotFocus;
    widget->func_lostfocus_ptr = DefaultLostFocus;
    widget->func_stopped_ptr = DefaultStopped;
    widget->func_attach_ptr = DefaultAttached;
    widget->func_destroy_ptr = DefaultDestroy;
    // The hooks, their data, the area, the spare words and the text value
    // start zeroed by calloc.
    widget->visible = 1;
    widget->enabled = 1;
    widget->can_get_focus = 1;
    widget->stopped = 0;
    widget->smartfocus_auto = 1;
    widget->raise_smartfocus_event = 0;
    widget->bg_color = EG_MakeColor(127, 127, 127);
    return widget;
}

EG_BOOL EG_Widget_SetName(EG_Widget* widget, const char* name_ptr)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (!name_ptr) {
        std::snprintf(widget->name, sizeof widget->name, "0x%08lX",
                      static_cast<unsigned long>(widget->id));
        return EG_TRUE;
    }
    if (std::strlen(name_ptr) > EG_WIDGET_NAME_MAX) {
        EG_Say(EG_LOG_ERROR, "%sname_ptr string too long or NULL.");
        return EG_FALSE;
    }
    std::strcpy(widget->name, name_ptr);
    return EG_TRUE;
}

void EG_Widget_Free(EG_Widget* widget)
{
    if (IsNull(widget))
        return;
    if (!widget->func_destroy_ptr) {
        EG_Say(EG_LOG_ERROR, "%sEG_Widget.func_destroy_ptr = NULL, widget not freed!");
        return;
    }
    widget->func_destroy_ptr(widget);
}

void EG_Widget_FreeStruct(EG_Widget* widget) { std::free(widget); }

void EG_Widget_SetIDCounter(Uint32 value) { WidgetIDCounter = value; }
Uint32 EG_Widget_GetIDCounter() { return WidgetIDCounter; }

// ---- Calling the callbacks ----------------------------------------------------------

EG_BOOL EG_Widget_Repaint(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    return EG_Widget_CallPaint(widget, widget->area);
}

EG_BOOL EG_Widget_CallPaint(EG_Widget* widget, SDL_Rect area)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (widget->stopped || !widget->visible)
        return EG_TRUE;
    return widget->func_paint_ptr ? widget->func_paint_ptr(widget, area) : EG_FALSE;
}

EG_BOOL EG_Widget_CallEvent(EG_Widget* widget, SDL_Event* event)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (widget->stopped || widget->enabled != 1 || !widget->func_event_ptr)
        return EG_FALSE;
    return widget->func_event_ptr(widget, event);
}

EG_BOOL EG_Widget_CallVisible(EG_Widget* widget, EG_BOOL visible)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->func_visible_ptr ? widget->func_visible_ptr(widget, visible) : EG_FALSE;
}

EG_BOOL EG_Widget_CallEnabled(EG_Widget* widget, EG_BOOL enabled)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->func_enabled_ptr ? widget->func_enabled_ptr(widget, enabled) : EG_FALSE;
}

EG_BOOL EG_Widget_CallStopped(EG_Widget* widget, EG_BOOL stopped)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->func_stopped_ptr ? widget->func_stopped_ptr(widget, stopped) : EG_FALSE;
}

EG_BOOL EG_Widget_CallGotFocus(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->func_gotfocus_ptr ? widget->func_gotfocus_ptr(widget) : EG_FALSE;
}

EG_BOOL EG_Widget_CallLostFocus(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->func_lostfocus_ptr ? widget->func_lostfocus_ptr(widget) : EG_FALSE;
}

EG_BOOL EG_Widget_CallAttach(EG_Widget* widget, Uint32 parent_type, void* parent,
                             EG_BOOL attached)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->func_attach_ptr ? widget->func_attach_ptr(widget, parent_type, parent, attached)
                                   : EG_FALSE;
}

#define EG_CALL_USER(field, ...)            \
    if (IsNull(widget))                     \
        return EG_FALSE;                    \
    if (widget->field)                      \
        widget->field(widget, __VA_ARGS__); \
    return EG_TRUE

EG_BOOL EG_Widget_CallOnChange(EG_Widget* widget) { EG_CALL_USER(on_change, widget->on_change_data); }
EG_BOOL EG_Widget_CallOnClick(EG_Widget* widget) { EG_CALL_USER(on_click, widget->on_click_data); }
EG_BOOL EG_Widget_CallOnEvent(EG_Widget* widget, SDL_Event* event)
{
    EG_CALL_USER(on_event, event, widget->on_event_data);
}
EG_BOOL EG_Widget_CallOnFocus(EG_Widget* widget) { EG_CALL_USER(on_focus, widget->on_focus_data); }
EG_BOOL EG_Widget_CallOnSpare(EG_Widget* widget) { EG_CALL_USER(on_spare, widget->on_spare_data); }
EG_BOOL EG_Widget_CallOnSmartFocus(EG_Widget* widget, int direction)
{
    EG_CALL_USER(on_smartfocus, direction, widget->on_smartfocus_data);
}
#undef EG_CALL_USER

// ---- State ------------------------------------------------------------------------------

EG_BOOL EG_Widget_IsVisible(EG_Widget* widget)
{
    if (IsNull(widget) || widget->stopped)
        return EG_FALSE;
    return widget->visible;
}

EG_BOOL EG_Widget_IsEnabled(EG_Widget* widget)
{
    if (IsNull(widget) || widget->stopped)
        return EG_FALSE;
    return widget->enabled;
}

EG_BOOL EG_Widget_CanGetFocus(EG_Widget* widget)
{
    if (IsNull(widget) || widget->stopped)
        return EG_FALSE;
    return widget->can_get_focus;
}

EG_BOOL EG_Widget_IsStopped(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    return widget->stopped;
}

EG_BOOL EG_Widget_SetBackgroundColor(EG_Widget* widget, SDL_Color colour)
{
    if (IsNull(widget))
        return EG_FALSE;
    widget->bg_color = colour;
    if (!widget->stopped && widget->visible)
        EG_Widget_Repaint(widget);
    return EG_TRUE;
}

SDL_Color EG_Widget_GetBackgroundColor(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_MakeColor(0, 0, 0);
    return widget->bg_color;
}

EG_BOOL EG_Widget_SetStringValue(EG_Widget* widget, const char* text)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (!text || std::strlen(text) > EG_WIDGET_STRING_MAX) {
        EG_Say(EG_LOG_ERROR, "%sNew widget string value is too long");
        return EG_FALSE;
    }
    std::strcpy(widget->string_value, text);
    return EG_TRUE;
}

const char* EG_Widget_GetStringValue(EG_Widget* widget)
{
    return IsNull(widget) ? nullptr : widget->string_value;
}

// ---- Plain accessors -------------------------------------------------------------------------

#define EG_GETTER(type, name, field, none)  \
    type name(EG_Widget* widget)            \
    {                                       \
        return IsNull(widget) ? none : widget->field; \
    }
#define EG_SETTER(type, name, field)        \
    EG_BOOL name(EG_Widget* widget, type value) \
    {                                       \
        if (IsNull(widget))                 \
            return EG_FALSE;                \
        widget->field = value;              \
        return EG_TRUE;                     \
    }

const char* EG_Widget_GetName(EG_Widget* widget) { return IsNull(widget) ? nullptr : widget->name; }
EG_GETTER(Uint32, EG_Widget_GetID, id, 0)
EG_GETTER(Uint32, EG_Widget_GetPayloadType, payload_type, 0)
EG_SETTER(Uint32, EG_Widget_SetPayloadType, payload_type)
EG_GETTER(void*, EG_Widget_GetPayload, payload_ptr, nullptr)
EG_SETTER(void*, EG_Widget_SetPayload, payload_ptr)
EG_GETTER(EG_Window*, EG_Widget_GetWindow, window_ptr, nullptr)
EG_SETTER(EG_Window*, EG_Widget_SetWindow, window_ptr)
EG_GETTER(Sint32, EG_Widget_GetWindowIndex, window_index, 0)
EG_SETTER(Sint32, EG_Widget_SetWindowIndex, window_index)
EG_GETTER(SDL_Rect, EG_Widget_GetDimension, area, EG_MakeRect(0, 0, 0, 0))
EG_SETTER(SDL_Rect, EG_Widget_SetDimension, area)
EG_GETTER(EG_BOOL, EG_Widget_GetVisibleFlag, visible, EG_FALSE)
EG_SETTER(EG_BOOL, EG_Widget_SetVisibleFlag, visible)
EG_GETTER(EG_BOOL, EG_Widget_GetEnabledFlag, enabled, EG_FALSE)
EG_SETTER(EG_BOOL, EG_Widget_SetEnabledFlag, enabled)
EG_GETTER(EG_BOOL, EG_Widget_GetCanGetFocusFlag, can_get_focus, EG_FALSE)
EG_SETTER(EG_BOOL, EG_Widget_SetCanGetFocus, can_get_focus)
EG_SETTER(EG_BOOL, EG_Widget_SetStoppedFlag, stopped)
EG_GETTER(EG_BOOL, EG_Widget_GetSmartFocusAuto, smartfocus_auto, EG_FALSE)
EG_SETTER(EG_BOOL, EG_Widget_SetSmartFocusAuto, smartfocus_auto)
EG_GETTER(EG_BOOL, EG_Widget_GetRaiseSmartFocusEvent, raise_smartfocus_event, EG_FALSE)
EG_SETTER(EG_BOOL, EG_Widget_SetRaiseSmartFocusEvent, raise_smartfocus_event)
EG_GETTER(EG_Widget*, EG_Widget_GetSmartFocusLeft, smartfocus_left, nullptr)
EG_GETTER(EG_Widget*, EG_Widget_GetSmartFocusRight, smartfocus_right, nullptr)
EG_GETTER(EG_Widget*, EG_Widget_GetSmartFocusUp, smartfocus_up, nullptr)
EG_GETTER(EG_Widget*, EG_Widget_GetSmartFocusDown, smartfocus_down, nullptr)
EG_SETTER(EG_Widget*, EG_Widget_SetSmartFocusLeft, smartfocus_left)
EG_SETTER(EG_Widget*, EG_Widget_SetSmartFocusRight, smartfocus_right)
EG_SETTER(EG_Widget*, EG_Widget_SetSmartFocusUp, smartfocus_up)
EG_SETTER(EG_Widget*, EG_Widget_SetSmartFocusDown, smartfocus_down)

EG_SETTER(EG_Callback_Paint, EG_Widget_SetCallback_Paint, func_paint_ptr)
EG_SETTER(EG_Callback_Event, EG_Widget_SetCallback_Event, func_event_ptr)
EG_SETTER(EG_Callback_Visible, EG_Widget_SetCallback_Visible, func_visible_ptr)
EG_SETTER(EG_Callback_Enabled, EG_Widget_SetCallback_Enabled, func_enabled_ptr)
EG_SETTER(EG_Callback_GotFocus, EG_Widget_SetCallback_GotFocus, func_gotfocus_ptr)
EG_SETTER(EG_Callback_LostFocus, EG_Widget_SetCallback_LostFocus, func_lostfocus_ptr)
EG_SETTER(EG_Callback_Stopped, EG_Widget_SetCallback_Stopped, func_stopped_ptr)
EG_SETTER(EG_Callback_Attached, EG_Widget_SetCallback_Attached, func_attach_ptr)
EG_SETTER(EG_Callback_Destroy, EG_Widget_SetCallback_Destroy, func_destroy_ptr)
#undef EG_GETTER
#undef EG_SETTER

EG_BOOL EG_Widget_GetSpare(EG_Widget* widget, Sint32* spare1, Sint32* spare2)
{
    if (IsNull(widget)) {
        if (spare1)
            *spare1 = 0;
        if (spare2)
            *spare2 = 0;
        return EG_FALSE;
    }
    if (spare1)
        *spare1 = widget->spare1;
    if (spare2)
        *spare2 = widget->spare2;
    return EG_TRUE;
}

EG_BOOL EG_Widget_SetSpare(EG_Widget* widget, Sint32 spare1, Sint32 spare2)
{
    if (IsNull(widget))
        return EG_FALSE;
    widget->spare1 = spare1;
    widget->spare2 = spare2;
    return EG_TRUE;
}

#define EG_USER_SETTER(Name, type, field)                                    \
    EG_BOOL EG_Widget_SetOn##Name(EG_Widget* widget, type callback, void* data) \
    {                                                                        \
        if (IsNull(widget))                                                  \
            return EG_FALSE;                                                 \
        widget->on_##field = callback;                                       \
        widget->on_##field##_data = data;                                    \
        return EG_TRUE;                                                      \
    }                                                                        \
    EG_BOOL EG_Widget_ClearOn##Name(EG_Widget* widget)                       \
    {                                                                        \
        return EG_Widget_SetOn##Name(widget, nullptr, nullptr);              \
    }
EG_USER_SETTER(Change, EG_Callback_User, change)
EG_USER_SETTER(Click, EG_Callback_User, click)
EG_USER_SETTER(Event, EG_Callback_User_Event, event)
EG_USER_SETTER(Focus, EG_Callback_User, focus)
EG_USER_SETTER(Spare, EG_Callback_User, spare)
EG_USER_SETTER(SmartFocus, EG_Callback_User_SmartFocus, smartfocus)
#undef EG_USER_SETTER

// ---- Helpers for a kind's own callbacks ---------------------------------------------------------

EG_BOOL EG_Widget_EventInside(const SDL_Rect& area, const SDL_Event* event)
{
    if (!event)
        return EG_FALSE;
    int x, y;
    switch (event->type) {
    case SDL_MOUSEMOTION:
        x = event->motion.x;
        y = event->motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        x = event->button.x;
        y = event->button.y;
        break;
    default: return EG_FALSE;
    }
    return x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h ? EG_TRUE
                                                                                   : EG_FALSE;
}

EG_BOOL EG_Widget_GetPaintContext(EG_Widget* widget, SDL_Rect* area, void** payload,
                                  EG_Window** window, SDL_Color* colour, SDL_Surface** surface)
{
    if (!widget) {
        EG_Say(EG_LOG_WARN, "%sTried to render NULL widget.");
        return EG_FALSE;
    }
    if (!EG_Widget_IsVisible(widget)) {
        EG_Say(EG_LOG_WARN, "%sTried to render '%s', even though EG_Widget_IsVisible == EG_FALSE.",
               widget->name);
        return EG_FALSE;
    }
    // Nothing is drawn for a window that is not on the screen.
    if (!widget->window_ptr || widget->window_ptr->hidden)
        return EG_FALSE;
    if (area)
        *area = widget->area;
    if (payload)
        *payload = widget->payload_ptr;
    if (window)
        *window = widget->window_ptr;
    if (colour)
        *colour = widget->bg_color;
    if (surface)
        *surface = widget->window_ptr->surface_ptr;
    return EG_TRUE;
}

EG_BOOL EG_Widget_GetEventContext(EG_Widget* widget, SDL_Event* event, void** payload,
                                  EG_Window** window, EG_BOOL* inside)
{
    // The widget first: the message about a missing event names it.
    if (!widget) {
        EG_Say(EG_LOG_WARN, "%sTried to process SDL Event for a NULL widget.");
        return EG_FALSE;
    }
    if (!event) {
        EG_Say(EG_LOG_WARN, "%sTried to process a NULL SDL Event'%s'", widget->name);
        return EG_FALSE;
    }
    if (!widget->window_ptr) {
        EG_Say(EG_LOG_WARN,
               "%sTried to process an SDL event for '%s', even though it has no window (!), "
               "riddle me this batman!",
               widget->name);
        return EG_FALSE;
    }
    if (payload)
        *payload = widget->payload_ptr;
    if (window)
        *window = widget->window_ptr;
    if (inside)
        *inside = EG_Widget_EventInside(widget->area, event);
    return EG_TRUE;
}

void* EG_Widget_GetKindPayload(EG_Widget* widget, Uint32 payload_type, const char* kind_name,
                               const char* where)
{
    if (!where)
        where = "";
    if (!widget) {
        EG_Write(EG_LOG_ERROR, "%sEG_Widget is NULL.", where);
        return nullptr;
    }
    if (widget->payload_type != payload_type) {
        EG_Write(EG_LOG_ERROR, "%sEG_Widget payload is not of type %s.", where, kind_name);
        return nullptr;
    }
    if (!widget->payload_ptr) {
        EG_Write(EG_LOG_ERROR, "%sEG_Widget payload is NULL.", where);
        return nullptr;
    }
    return widget->payload_ptr;
}

EG_Widget* EG_Widget_CreateKind(const char* name_ptr, const EG_WidgetKind& kind, SDL_Rect area,
                                SDL_Color colour, const char* where)
{
    if (!where)
        where = "";
    void* payload = std::calloc(1, kind.payload_size);
    if (!payload) {
        EG_Write(EG_LOG_WARN, "%sUnable to malloc %s struct", where, kind.kind_name);
        return nullptr;
    }
    EG_Widget* widget = EG_Widget_Create(name_ptr, kind.payload_type);
    if (!widget) {
        EG_Write(EG_LOG_WARN, "%sUnable to create %s widget.", where, kind.kind_name);
        std::free(payload);
        return nullptr;
    }
    if (!EG_Widget_SetPayload(widget, payload)) {
        EG_Write(EG_LOG_WARN, "%sUnable to attach payload to EG_Widget.", where);
        std::free(payload);
        EG_Widget_FreeStruct(widget);
        return nullptr;
    }
    EG_Widget_SetCallback_Paint(widget, kind.paint);
    EG_Widget_SetCallback_Event(widget, kind.event);
    EG_Widget_SetCallback_Visible(widget, kind.visible);
    EG_Widget_SetCallback_Enabled(widget, kind.enabled);
    EG_Widget_SetCallback_GotFocus(widget, kind.got_focus);
    EG_Widget_SetCallback_LostFocus(widget, kind.lost_focus);
    EG_Widget_SetCallback_Stopped(widget, kind.stopped);
    EG_Widget_SetCallback_Attached(widget, kind.attached);
    EG_Widget_SetCallback_Destroy(widget, kind.destroy);
    if (!kind.can_get_focus)
        EG_Widget_SetCanGetFocus(widget, EG_FALSE);
    EG_Widget_SetDimension(widget, area);
    EG_Widget_SetBackgroundColor(widget, colour);
    return widget;
}

void EG_CopyCaption(char* field, size_t size, const char* text)
{
    if (!field || size == 0)
        return;
    std::memset(field, 0, size);
    if (text)
        std::strncpy(field, text, size - 1);
}
