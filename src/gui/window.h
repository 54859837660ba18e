// Windows: a rectangle of the screen with a background colour and up to 512
// child widgets in attach order. A window saves the whole screen when shown
// and puts it back when hidden, offers events to its children in list
// order, and keeps the focus: the child that "select" and the directions
// act on. With no pointer and no keyboard on the handheld, moving the focus
// (along the neighbour links pages set, or in list order) is how menus are
// used.
//
// The widget operations that must keep a window's focus consistent (show,
// hide, enable, disable, stop, continue, set focus) live here too.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

constexpr int EG_WINDOW_MAX_CHILDREN = 512;
constexpr int EG_WINDOW_NAME_MAX = 256;

// Codes of the SDL user events a window raises (both data pointers null).
enum : int {
    EG_EVENT_TICK = 1,  // posted by EG_Window_ProcessEvent for a null event
    EG_EVENT_SMARTFOCUS_LEFT = 12,
    EG_EVENT_SMARTFOCUS_RIGHT = 13,
    EG_EVENT_SMARTFOCUS_UP = 14,
    EG_EVENT_SMARTFOCUS_DOWN = 15,
    EG_EVENT_SELECT_DOWN = 16,
    EG_EVENT_SELECT_UP = 17,
};

struct EG_Window {
    char name[EG_WINDOW_NAME_MAX + 1];
    Uint32 id;
    SDL_Surface* surface_ptr;    // the target: the screen
    SDL_Rect area;               // on the target surface
    SDL_Surface* background_ptr; // the whole target as it was when shown
    Sint32 spare;
    SDL_Color bg_color;
    Sint32 hidden;
    Sint32 focus_lock;           // set while a widget holds select pressed
    EG_Widget* children[EG_WINDOW_MAX_CHILDREN];
    Sint32 count;
    Sint32 focus_index;          // -1: no child has the focus
};

// ---- Life cycle ----------------------------------------------------------------------

// A hidden window with no children. An area whose x + y + w + h is 0 covers
// the whole surface. Null for a missing or too long name, or no memory.
EG_Window* EG_Window_Create(const char* name_ptr, SDL_Surface* surface, SDL_Color colour,
                            SDL_Rect area);
// Hides the window and releases it; its children are not freed (and are
// left detached).
void EG_Window_Destroy(EG_Window* window);
// Removes and frees every child.
void EG_Window_DestroyAllChildren(EG_Window* window);
// Saves the screen, gives the focus to the first child that takes it
// unless one has it, and paints the window.
EG_BOOL EG_Window_Show(EG_Window* window);
// Puts the saved screen back (or blacks out the area without a copy) and
// presents it through the host services.
EG_BOOL EG_Window_Hide(EG_Window* window);
EG_BOOL EG_Window_IsHidden(EG_Window* window);

// The ID counter: the last ID given. Tests set it to reach the wrap.
void EG_Window_SetIDCounter(Uint32 value);

// The windows on the screen, in the order shown: 0 is the top (the most
// recently shown of those still shown). Null outside 0..count-1.
int EG_Window_OpenCount();
EG_Window* EG_Window_OpenAt(int index);

// ---- Children -------------------------------------------------------------------------

// Appends the widget, tells it it is attached and paints it. A widget
// already on a window (this or another) is refused.
EG_BOOL EG_Window_AddWidget(EG_Window* window, EG_Widget* widget);
EG_BOOL EG_Window_AddChild(EG_Window* window, EG_Widget* widget);
// Moves the focus off the widget if it has it, takes it off the list, tells
// it it is detached and repaints the window where it was.
EG_BOOL EG_Window_RemoveWidget(EG_Window* window, EG_Widget* widget);
// Takes the child at index off the list and closes the gap. The focus stays
// on the widget it was on; a removed focused child leaves no focus.
EG_BOOL EG_Window_RemoveChildAtIndex(EG_Window* window, int index);
int EG_Window_GetWidgetIndex(EG_Window* window, EG_Widget* widget);
EG_Widget* EG_Window_GetWidgetByIndex(EG_Window* window, int index);
int EG_Window_GetWidgetCount(EG_Window* window);

// ---- Painting -------------------------------------------------------------------------

// area is relative to the window's top-left corner; the whole window gets
// its raised border as well.
EG_BOOL EG_Window_RepaintArea(EG_Window* window, SDL_Rect area);
EG_BOOL EG_Window_Repaint(EG_Window* window);
EG_BOOL EG_Window_SetBackgroundColor(EG_Window* window, SDL_Color colour);

// ---- Events ---------------------------------------------------------------------------

// Offers the event to each child in list order until one consumes it, with
// mouse positions made relative by (ox, oy) meanwhile. A null event posts a
// tick (user event EG_EVENT_TICK) into the SDL queue. EG_FALSE for a hidden
// window.
EG_BOOL EG_Window_ProcessEvent(EG_Window* window, SDL_Event* event, int ox, int oy);
// Select pressed / released, for the focused child. The result is whether
// it consumed the event.
EG_BOOL EG_Window_SelectDown(EG_Window* window);
EG_BOOL EG_Window_SelectUp(EG_Window* window);
// Directional focus moves along the focused child's neighbour links.
EG_BOOL EG_Window_SmartFocusLeft(EG_Window* window);
EG_BOOL EG_Window_SmartFocusRight(EG_Window* window);
EG_BOOL EG_Window_SmartFocusUp(EG_Window* window);
EG_BOOL EG_Window_SmartFocusDown(EG_Window* window);
// Delivers a user event with the code to the widget itself.
EG_BOOL EG_Widget_RaiseSmartFocusSDLEvent(EG_Widget* widget, int code);

// ---- Focus ------------------------------------------------------------------------------

EG_Widget* EG_Window_GetFocusedWidget(EG_Window* window);
EG_BOOL EG_Window_ClearFocus(EG_Window* window);
// step +1 or -1: the next child in that direction (wrapping) that takes the
// focus; with none focused the search starts at child 0 either way.
EG_BOOL EG_Window_MoveFocus(EG_Window* window, int step);
EG_BOOL EG_Window_FocusNext(EG_Window* window);
EG_BOOL EG_Window_FocusPrevious(EG_Window* window);
// The focus index to the widget's, without callbacks.
EG_BOOL EG_Window_SetFocusIndexByWidget(EG_Window* window, EG_Widget* widget);
EG_BOOL EG_Window_LockFocus(EG_Window* window);
EG_BOOL EG_Window_UnlockFocus(EG_Window* window);
EG_BOOL EG_Window_IsFocusLocked(EG_Window* window);

EG_BOOL EG_Widget_HasFocus(EG_Widget* widget);
EG_BOOL EG_Widget_SetFocus(EG_Widget* widget);

// ---- Widget state that touches the focus ----------------------------------------------------

EG_BOOL EG_Widget_Show(EG_Widget* widget);
EG_BOOL EG_Widget_Hide(EG_Widget* widget);
EG_BOOL EG_Widget_Enable(EG_Widget* widget);
EG_BOOL EG_Widget_Disable(EG_Widget* widget);
EG_BOOL EG_Widget_Stop(EG_Widget* widget);
EG_BOOL EG_Widget_Continue(EG_Widget* widget);

// ---- Plain accessors ------------------------------------------------------------------------

const char* EG_Window_GetName(EG_Window* window);
EG_BOOL EG_Window_SetName(EG_Window* window, const char* name_ptr);
Uint32 EG_Window_GetID(EG_Window* window);
SDL_Surface* EG_Window_GetSurface(EG_Window* window);
EG_BOOL EG_Window_SetSurface(EG_Window* window, SDL_Surface* surface);
SDL_Rect EG_Window_GetDimension(EG_Window* window);
EG_BOOL EG_Window_SetDimension(EG_Window* window, SDL_Rect area);
SDL_Color EG_Window_GetBackgroundColor(EG_Window* window);
Uint16 EG_Window_GetXPos(EG_Window* window);
Uint16 EG_Window_GetYPos(EG_Window* window);
int EG_Window_GetInnerWidth(EG_Window* window);
int EG_Window_GetInnerHeight(EG_Window* window);
EG_BOOL EG_Window_SetFocusIndex(EG_Window* window, int index);
Sint32 EG_Window_GetSpare(EG_Window* window);
EG_BOOL EG_Window_SetSpare(EG_Window* window, Sint32 spare);
void EG_Window_FreeBackground(EG_Window* window);
