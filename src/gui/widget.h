// The widget record every kind of the toolkit shares: name, identity, area,
// state flags, colour, the nine behaviour callbacks a kind fills in and the
// six hooks an application sets, with the defaults, the callbacks most kinds
// reuse, and the helpers a kind's own callbacks begin with.
//
// Records live on the heap; every operation takes the record first, checks it
// and reports problems through the message writer (graphics.h) instead of
// failing hard.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"

struct EG_Widget;
struct EG_Window;

// Payload kinds, stored in EG_Widget::payload_type; a kind's operations
// refuse a widget with another tag.
constexpr Uint32 EG_TYPE_LABEL = 0x5ED5400D;
constexpr Uint32 EG_TYPE_BOX = 0xD136B124;
constexpr Uint32 EG_TYPE_BUTTON = 0x6BE48939;
constexpr Uint32 EG_TYPE_TICKBOX = 0xB36EC9E7;
constexpr Uint32 EG_TYPE_TOGGLEBUTTON = 0x6F55806D;
constexpr Uint32 EG_TYPE_RADIOGROUP = 0x50F23DCB;
constexpr Uint32 EG_TYPE_SLIDEBAR = 0xFB1718E9;
constexpr Uint32 EG_TYPE_PROGRESSBAR = 0x3D8E40FF;
constexpr Uint32 EG_TYPE_IMAGE = 0x5EB06A74;
// The parent tag of a window, passed to the attached callback.
constexpr Uint32 EG_TYPE_WINDOW = 0xEF619DA3;

constexpr int EG_WIDGET_NAME_MAX = 256;
constexpr int EG_WIDGET_STRING_MAX = 1024;

// Behaviour callbacks (the results of lost focus and attached are ignored).
typedef EG_BOOL (*EG_Callback_Paint)(EG_Widget* widget, SDL_Rect area);
typedef EG_BOOL (*EG_Callback_Event)(EG_Widget* widget, SDL_Event* event);
typedef EG_BOOL (*EG_Callback_Visible)(EG_Widget* widget, EG_BOOL visible);
typedef EG_BOOL (*EG_Callback_Enabled)(EG_Widget* widget, EG_BOOL enabled);
typedef EG_BOOL (*EG_Callback_GotFocus)(EG_Widget* widget);
typedef EG_BOOL (*EG_Callback_LostFocus)(EG_Widget* widget);
typedef EG_BOOL (*EG_Callback_Stopped)(EG_Widget* widget, EG_BOOL stopped);
typedef EG_BOOL (*EG_Callback_Attached)(EG_Widget* widget, Uint32 parent_type, void* parent,
                                        EG_BOOL attached);
typedef void (*EG_Callback_Destroy)(EG_Widget* widget);

// Application hooks, each called with the data pointer set with it.
typedef void (*EG_Callback_User)(EG_Widget* widget, void* data);
typedef void (*EG_Callback_User_Event)(EG_Widget* widget, SDL_Event* event, void* data);
// direction: 0 left, 1 right, 2 up, 3 down.
typedef void (*EG_Callback_User_SmartFocus)(EG_Widget* widget, int direction, void* data);

struct EG_Widget {
    Uint32 payload_type;
    char name[EG_WIDGET_NAME_MAX + 1];
    Uint32 id;
    void* payload_ptr;
    EG_Window* window_ptr;
    Sint32 window_index;

    EG_Callback_Paint func_paint_ptr;
    EG_Callback_Event func_event_ptr;
    EG_Callback_Visible func_visible_ptr;
    EG_Callback_Enabled func_enabled_ptr;
    EG_Callback_GotFocus func_gotfocus_ptr;
    EG_Callback_LostFocus func_lostfocus_ptr;
    EG_Callback_Stopped func_stopped_ptr;
    EG_Callback_Attached func_attach_ptr;
    EG_Callback_Destroy func_destroy_ptr;

    EG_Callback_User on_change;
    EG_Callback_User on_click;
    EG_Callback_User_Event on_event;
    EG_Callback_User on_focus;
    EG_Callback_User on_spare;
    EG_Callback_User_SmartFocus on_smartfocus;
    void* on_change_data;
    void* on_click_data;
    void* on_event_data;
    void* on_focus_data;
    void* on_spare_data;
    void* on_smartfocus_data;

    SDL_Rect area;
    Sint32 spare1, spare2;
    char string_value[EG_WIDGET_STRING_MAX + 1];
    Sint32 visible;
    Sint32 enabled;
    Sint32 can_get_focus;  // informational: the got-focus callback decides
    Sint32 stopped;        // neither visible nor enabled while set
    Sint32 smartfocus_auto;
    Sint32 raise_smartfocus_event;
    EG_Widget* smartfocus_left;
    EG_Widget* smartfocus_right;
    EG_Widget* smartfocus_up;
    EG_Widget* smartfocus_down;
    SDL_Color bg_color;
};

// ---- Creation and destruction ---------------------------------------------------

// A detached widget with the default callbacks in all nine slots; a null
// name becomes "0x" and the ID in eight hexadecimal digits. Null when out
// of memory or when the name is longer than 256 characters.
EG_Widget* EG_Widget_Create(const char* name_ptr, Uint32 payload_type);
EG_BOOL EG_Widget_SetName(EG_Widget* widget, const char* name_ptr);
// Calls the destroy callback, which releases the payload and the record.
void EG_Widget_Free(EG_Widget* widget);
// Releases the record alone (the end of every destroy callback).
void EG_Widget_FreeStruct(EG_Widget* widget);

// The ID counter: the last ID given. Tests set it to reach the wrap.
void EG_Widget_SetIDCounter(Uint32 value);
Uint32 EG_Widget_GetIDCounter();

// ---- Calling the callbacks ------------------------------------------------------

// Painting is skipped (and reported as done) for a stopped or invisible
// widget; an empty paint slot gives EG_FALSE.
EG_BOOL EG_Widget_Repaint(EG_Widget* widget);
EG_BOOL EG_Widget_CallPaint(EG_Widget* widget, SDL_Rect area);
// Only a widget that is not stopped and is enabled sees events.
EG_BOOL EG_Widget_CallEvent(EG_Widget* widget, SDL_Event* event);
EG_BOOL EG_Widget_CallVisible(EG_Widget* widget, EG_BOOL visible);
EG_BOOL EG_Widget_CallEnabled(EG_Widget* widget, EG_BOOL enabled);
EG_BOOL EG_Widget_CallStopped(EG_Widget* widget, EG_BOOL stopped);
EG_BOOL EG_Widget_CallGotFocus(EG_Widget* widget);
EG_BOOL EG_Widget_CallLostFocus(EG_Widget* widget);
EG_BOOL EG_Widget_CallAttach(EG_Widget* widget, Uint32 parent_type, void* parent,
                             EG_BOOL attached);

// The application hooks, when set. EG_FALSE only for a null widget.
EG_BOOL EG_Widget_CallOnChange(EG_Widget* widget);
EG_BOOL EG_Widget_CallOnClick(EG_Widget* widget);
EG_BOOL EG_Widget_CallOnEvent(EG_Widget* widget, SDL_Event* event);
EG_BOOL EG_Widget_CallOnFocus(EG_Widget* widget);
EG_BOOL EG_Widget_CallOnSpare(EG_Widget* widget);
EG_BOOL EG_Widget_CallOnSmartFocus(EG_Widget* widget, int direction);

// ---- State --------------------------------------------------------------------------

// Visible, enabled and focusable read EG_FALSE while the widget is stopped,
// whatever their flags.
EG_BOOL EG_Widget_IsVisible(EG_Widget* widget);
EG_BOOL EG_Widget_IsEnabled(EG_Widget* widget);
EG_BOOL EG_Widget_CanGetFocus(EG_Widget* widget);
EG_BOOL EG_Widget_IsStopped(EG_Widget* widget);

// Stores the colour and repaints a widget that is shown.
EG_BOOL EG_Widget_SetBackgroundColor(EG_Widget* widget, SDL_Color colour);
SDL_Color EG_Widget_GetBackgroundColor(EG_Widget* widget);

EG_BOOL EG_Widget_SetStringValue(EG_Widget* widget, const char* text);
const char* EG_Widget_GetStringValue(EG_Widget* widget);

// ---- Plain accessors (no side effects) ----------------------------------------------

const char* EG_Widget_GetName(EG_Widget* widget);
Uint32 EG_Widget_GetID(EG_Widget* widget);
Uint32 EG_Widget_GetPayloadType(EG_Widget* widget);
EG_BOOL EG_Widget_SetPayloadType(EG_Widget* widget, Uint32 payload_type);
void* EG_Widget_GetPayload(EG_Widget* widget);
EG_BOOL EG_Widget_SetPayload(EG_Widget* widget, void* payload);
EG_Window* EG_Widget_GetWindow(EG_Widget* widget);
EG_BOOL EG_Widget_SetWindow(EG_Widget* widget, EG_Window* window);
Sint32 EG_Widget_GetWindowIndex(EG_Widget* widget);
EG_BOOL EG_Widget_SetWindowIndex(EG_Widget* widget, Sint32 index);
SDL_Rect EG_Widget_GetDimension(EG_Widget* widget);
EG_BOOL EG_Widget_SetDimension(EG_Widget* widget, SDL_Rect area);
EG_BOOL EG_Widget_GetSpare(EG_Widget* widget, Sint32* spare1, Sint32* spare2);
EG_BOOL EG_Widget_SetSpare(EG_Widget* widget, Sint32 spare1, Sint32 spare2);
EG_BOOL EG_Widget_GetVisibleFlag(EG_Widget* widget);
EG_BOOL EG_Widget_SetVisibleFlag(EG_Widget* widget, EG_BOOL visible);
EG_BOOL EG_Widget_GetEnabledFlag(EG_Widget* widget);
EG_BOOL EG_Widget_SetEnabledFlag(EG_Widget* widget, EG_BOOL enabled);
EG_BOOL EG_Widget_GetCanGetFocusFlag(EG_Widget* widget);
EG_BOOL EG_Widget_SetCanGetFocus(EG_Widget* widget, EG_BOOL can_get_focus);
EG_BOOL EG_Widget_SetStoppedFlag(EG_Widget* widget, EG_BOOL stopped);
EG_BOOL EG_Widget_GetSmartFocusAuto(EG_Widget* widget);
EG_BOOL EG_Widget_SetSmartFocusAuto(EG_Widget* widget, EG_BOOL automatic);
EG_BOOL EG_Widget_GetRaiseSmartFocusEvent(EG_Widget* widget);
EG_BOOL EG_Widget_SetRaiseSmartFocusEvent(EG_Widget* widget, EG_BOOL raise);
EG_Widget* EG_Widget_GetSmartFocusLeft(EG_Widget* widget);
EG_Widget* EG_Widget_GetSmartFocusRight(EG_Widget* widget);
EG_Widget* EG_Widget_GetSmartFocusUp(EG_Widget* widget);
EG_Widget* EG_Widget_GetSmartFocusDown(EG_Widget* widget);
EG_BOOL EG_Widget_SetSmartFocusLeft(EG_Widget* widget, EG_Widget* neighbour);
EG_BOOL EG_Widget_SetSmartFocusRight(EG_Widget* widget, EG_Widget* neighbour);
EG_BOOL EG_Widget_SetSmartFocusUp(EG_Widget* widget, EG_Widget* neighbour);
EG_BOOL EG_Widget_SetSmartFocusDown(EG_Widget* widget, EG_Widget* neighbour);

EG_BOOL EG_Widget_SetCallback_Paint(EG_Widget* widget, EG_Callback_Paint callback);
EG_BOOL EG_Widget_SetCallback_Event(EG_Widget* widget, EG_Callback_Event callback);
EG_BOOL EG_Widget_SetCallback_Visible(EG_Widget* widget, EG_Callback_Visible callback);
EG_BOOL EG_Widget_SetCallback_Enabled(EG_Widget* widget, EG_Callback_Enabled callback);
EG_BOOL EG_Widget_SetCallback_GotFocus(EG_Widget* widget, EG_Callback_GotFocus callback);
EG_BOOL EG_Widget_SetCallback_LostFocus(EG_Widget* widget, EG_Callback_LostFocus callback);
EG_BOOL EG_Widget_SetCallback_Stopped(EG_Widget* widget, EG_Callback_Stopped callback);
EG_BOOL EG_Widget_SetCallback_Attached(EG_Widget* widget, EG_Callback_Attached callback);
EG_BOOL EG_Widget_SetCallback_Destroy(EG_Widget* widget, EG_Callback_Destroy callback);

EG_BOOL EG_Widget_SetOnChange(EG_Widget* widget, EG_Callback_User callback, void* data);
EG_BOOL EG_Widget_SetOnClick(EG_Widget* widget, EG_Callback_User callback, void* data);
EG_BOOL EG_Widget_SetOnEvent(EG_Widget* widget, EG_Callback_User_Event callback, void* data);
EG_BOOL EG_Widget_SetOnFocus(EG_Widget* widget, EG_Callback_User callback, void* data);
EG_BOOL EG_Widget_SetOnSpare(EG_Widget* widget, EG_Callback_User callback, void* data);
EG_BOOL EG_Widget_SetOnSmartFocus(EG_Widget* widget, EG_Callback_User_SmartFocus callback,
                                  void* data);
EG_BOOL EG_Widget_ClearOnChange(EG_Widget* widget);
EG_BOOL EG_Widget_ClearOnClick(EG_Widget* widget);
EG_BOOL EG_Widget_ClearOnEvent(EG_Widget* widget);
EG_BOOL EG_Widget_ClearOnFocus(EG_Widget* widget);
EG_BOOL EG_Widget_ClearOnSpare(EG_Widget* widget);
EG_BOOL EG_Widget_ClearOnSmartFocus(EG_Widget* widget);

// ---- Shared callbacks (widget_shared.cpp) ---------------------------------------------

// Releases the payload (if any), then the record.
void EG_SharedCallback_Destroy(EG_Widget* widget);
// Hands an event whose pointer position is inside the area to on_event;
// never consumes.
EG_BOOL EG_SharedCallback_Event(EG_Widget* widget, SDL_Event* event);
// Writes the flag; on a window, repaints the widget, or the window under
// it when hidden.
EG_BOOL EG_SharedCallback_Visible(EG_Widget* widget, EG_BOOL visible);
// Writes the flag; on a window, repaints the widget.
EG_BOOL EG_SharedCallback_Enabled(EG_Widget* widget, EG_BOOL enabled);
EG_BOOL EG_SharedCallback_Stopped(EG_Widget* widget, EG_BOOL stopped);
// Accepts (and calls on_focus) only while enabled and visible.
EG_BOOL EG_SharedCallback_GotFocus(EG_Widget* widget);
// Calls on_focus.
EG_BOOL EG_SharedCallback_LostFocus(EG_Widget* widget);
// For kinds that can neither be enabled by the window nor take the focus.
EG_BOOL EG_SharedCallback_RefuseEnabled(EG_Widget* widget, EG_BOOL enabled);
EG_BOOL EG_SharedCallback_RefuseGotFocus(EG_Widget* widget);
EG_BOOL EG_SharedCallback_AcceptLostFocus(EG_Widget* widget);
EG_BOOL EG_SharedCallback_AcceptAttached(EG_Widget* widget, Uint32 parent_type, void* parent,
                                         EG_BOOL attached);

// ---- Helpers for a kind's own callbacks ---------------------------------------------------

// What a paint callback needs; each output may be null. EG_FALSE (draw
// nothing) for a null or invisible widget (reported), or one that is on no
// window or on a hidden one (not reported).
EG_BOOL EG_Widget_GetPaintContext(EG_Widget* widget, SDL_Rect* area, void** payload,
                                  EG_Window** window, SDL_Color* colour, SDL_Surface** surface);
// A caption or text field: clears all `size` bytes of it, then copies at
// most size - 1 characters of `text` (null: none), so it always ends.
void EG_CopyCaption(char* field, size_t size, const char* text);

// The same for a kind's paint callback, typed: the area, colour and surface
// in `paint`, and the kind's payload, or null when nothing is to be drawn.
struct EG_PaintContext {
    SDL_Rect area;
    SDL_Color colour;
    SDL_Surface* surface;
};
template <typename Payload>
Payload* EG_Widget_PaintPayload(EG_Widget* widget, EG_PaintContext* paint)
{
    void* payload;
    if (!EG_Widget_GetPaintContext(widget, &paint->area, &payload, nullptr, &paint->colour,
                                   &paint->surface))
        return nullptr;
    return static_cast<Payload*>(payload);
}
// What an event callback needs; each output may be null. `inside` is
// EG_TRUE for a mouse event whose position is in the widget's area.
EG_BOOL EG_Widget_GetEventContext(EG_Widget* widget, SDL_Event* event, void** payload,
                                  EG_Window** window, EG_BOOL* inside);
// Whether an event is a mouse event at a position inside the area.
EG_BOOL EG_Widget_EventInside(const SDL_Rect& area, const SDL_Event* event);

// What makes a widget of one kind: its tag and payload record, and the nine
// callbacks it installs. can_get_focus is 0 for the kinds that never take
// the focus.
struct EG_WidgetKind {
    Uint32 payload_type;
    const char* kind_name;  // the payload record's name ("EG_Label")
    size_t payload_size;
    EG_Callback_Paint paint;
    EG_Callback_Event event;
    EG_Callback_Visible visible;
    EG_Callback_Enabled enabled;
    EG_Callback_GotFocus got_focus;
    EG_Callback_LostFocus lost_focus;
    EG_Callback_Stopped stopped;
    EG_Callback_Attached attached;
    EG_Callback_Destroy destroy;
    EG_BOOL can_get_focus;
};

// A kind's creator's common part, in the toolkit's order: a zeroed payload,
// the widget with the kind's tag, the payload attached, the callbacks, the
// focus flag, the area, then the colour. Every failure is reported at
// `where` (EG_Where) and releases what was allocated: null.
EG_Widget* EG_Widget_CreateKind(const char* name_ptr, const EG_WidgetKind& kind, SDL_Rect area,
                                SDL_Color colour, const char* where);

// The payload of a widget of one kind: null, with an error message at
// `where` (EG_Where), for a null widget, another kind's tag or no payload.
// kind_name is the kind's record name ("EG_Label").
void* EG_Widget_GetKindPayload(EG_Widget* widget, Uint32 payload_type, const char* kind_name,
                               const char* where);
#define EG_WIDGET_KIND_PAYLOAD(widget, type, Kind)                                            \
    static_cast<Kind*>(EG_Widget_GetKindPayload((widget), (type), #Kind,                       \
                                                EG_Where(__FILE__, __LINE__)))
