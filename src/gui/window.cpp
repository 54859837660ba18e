#include "gui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/services.h"

namespace {

Uint32 WindowIDCounter = 0;

// The windows shown and not yet hidden, the most recent last.
std::vector<EG_Window*> OpenWindows;

Uint32 NextWindowID()
{
    if (++WindowIDCounter == 0) {
        EG_Say(EG_LOG_INFO, "%sEG_Window struct ID counter wrapped.");
        ++WindowIDCounter;
    }
    return WindowIDCounter;
}

bool IsNull(const EG_Window* window)
{
    if (window)
        return false;
    EG_Say(EG_LOG_WARN, "%sEG_Window pointer is NULL.");
    return true;
}

bool IsNull(const EG_Widget* widget)
{
    if (widget)
        return false;
    EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
    return true;
}

bool SetName(EG_Window* window, const char* name_ptr)
{
    if (!name_ptr || std::strlen(name_ptr) > EG_WINDOW_NAME_MAX) {
        EG_Say(EG_LOG_ERROR, "%sname_ptr string too long or NULL.");
        return false;
    }
    std::strcpy(window->name, name_ptr);
    return true;
}

void Forget(EG_Window* window)
{
    OpenWindows.erase(std::remove(OpenWindows.begin(), OpenWindows.end(), window),
                      OpenWindows.end());
}

// The focused child, or null; an index beyond the list is reported.
EG_Widget* FocusedChild(EG_Window* window)
{
    if (window->focus_index == -1)
        return nullptr;
    if (window->focus_index < 0 || window->focus_index >= window->count) {
        EG_Say(EG_LOG_ERROR, "%sTried to access array index out of range.");
        return nullptr;
    }
    return window->children[window->focus_index];
}

int Wrap(int index, int count)
{
    if (index >= count)
        return 0;
    if (index < 0)
        return count - 1;
    return index;
}

// The widget's area relative to its window's corner.
SDL_Rect InWindow(const EG_Window* window, SDL_Rect area)
{
    area.x = static_cast<Sint16>(area.x - window->area.x);
    area.y = static_cast<Sint16>(area.y - window->area.y);
    return area;
}

SDL_Event UserEvent(int code)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_USEREVENT;
    event.user.code = code;
    event.user.data1 = nullptr;
    event.user.data2 = nullptr;
    return event;
}

bool IsPointerEvent(const SDL_Event* event)
{
    return event->type == SDL_MOUSEMOTION || event->type == SDL_MOUSEBUTTONDOWN ||
           event->type == SDL_MOUSEBUTTONUP;
}

void MovePointer(SDL_Event* event, int dx, int dy)
{
    if (event->type == SDL_MOUSEMOTION) {
        event->motion.x = static_cast<Uint16>(event->motion.x + dx);
        event->motion.y = static_cast<Uint16>(event->motion.y + dy);
    } else {
        event->button.x = static_cast<Uint16>(event->button.x + dx);
        event->button.y = static_cast<Uint16>(event->button.y + dy);
    }
}

struct Direction {
    const char* trace;
    EG_Widget* EG_Widget::*link;     // followed
    EG_Widget* EG_Widget::*reverse;  // written on the new widget
    int code;
    int number;
};

constexpr Direction Left = {"Moving smart focus left.", &EG_Widget::smartfocus_left,
                            &EG_Widget::smartfocus_right, EG_EVENT_SMARTFOCUS_LEFT, 0};
constexpr Direction Right = {"Moving smart focus right.", &EG_Widget::smartfocus_right,
                             &EG_Widget::smartfocus_left, EG_EVENT_SMARTFOCUS_RIGHT, 1};
constexpr Direction Up = {"Moving smart focus up.", &EG_Widget::smartfocus_up,
                          &EG_Widget::smartfocus_down, EG_EVENT_SMARTFOCUS_UP, 2};
constexpr Direction Down = {"Moving smart focus down.", &EG_Widget::smartfocus_down,
                            &EG_Widget::smartfocus_up, EG_EVENT_SMARTFOCUS_DOWN, 3};

// The debug writer: traces are kept in the source for whoever needs them,
// but print nothing.
void DebugTrace(const char*) {}

EG_BOOL SmartFocus(EG_Window* window, const Direction& direction)
{
    DebugTrace(direction.trace);
    if (IsNull(window))
        return EG_FALSE;
    EG_Widget* previous = FocusedChild(window);
    if (!previous || window->focus_lock)
        return EG_TRUE;
    if (previous->raise_smartfocus_event == 1) {
        if (direction.code == EG_EVENT_SMARTFOCUS_LEFT)
            std::printf("*** WARNING: Calling RaiseSmartFocusSDLEvent, smart-focus will not be called.\n");
        EG_Widget_RaiseSmartFocusSDLEvent(previous, direction.code);
        return EG_TRUE;
    }
    EG_Widget* next = previous->*direction.link;
    if (!next)
        return EG_TRUE;
    if (previous->smartfocus_auto == 1) {
        // The way back is the way actually taken.
        if (EG_Widget_SetFocus(next))
            next->*direction.reverse = previous;
        else
            EG_Widget_SetFocus(previous);
    } else {
        EG_Widget_CallOnSmartFocus(previous, direction.number);
    }
    return EG_TRUE;
}

// The window of a widget that has one and a focus that is a real child.
bool HasValidFocus(EG_Window* window)
{
    if (window->focus_index == -1)
        return false;
    return FocusedChild(window) != nullptr;
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------------------

EG_Window* EG_Window_Create(const char* name_ptr, SDL_Surface* surface, SDL_Color colour,
                            SDL_Rect area)
{
    EG_Window* window = static_cast<EG_Window*>(std::calloc(1, sizeof(EG_Window)));
    if (!window) {
        EG_Say(EG_LOG_WARN, "%sUnable to malloc EG_Window struct");
        return nullptr;
    }
    window->id = NextWindowID();
    if (!SetName(window, name_ptr)) {
        std::free(window);
        return nullptr;
    }
    if (surface && area.x + area.y + area.w + area.h == 0)
        area = EG_MakeRect(0, 0, surface->w, surface->h);
    window->surface_ptr = surface;
    window->area = area;
    window->background_ptr = nullptr;
    window->spare = 0;
    window->bg_color = colour;
    window->hidden = 1;
    window->focus_lock = 0;
    window->count = 0;
    window->focus_index = -1;
    return window;
}

void EG_Window_Destroy(EG_Window* window)
{
    if (IsNull(window))
        return;
    EG_Window_Hide(window);
    if (window->count > 0) {
        EG_Say(EG_LOG_WARN, "%sFreeing window when children exist");
        // They outlive the window: leave none of them pointing at it.
        for (int i = 0; i < window->count; ++i) {
            if (window->children[i]) {
                window->children[i]->window_ptr = nullptr;
                window->children[i]->window_index = -1;
            }
        }
    }
    EG_Window_FreeBackground(window);
    Forget(window);
    std::free(window);
}

void EG_Window_DestroyAllChildren(EG_Window* window)
{
    if (IsNull(window))
        return;
    while (window->count > 0) {
        EG_Widget* child = window->children[0];
        EG_Window_RemoveChildAtIndex(window, 0);
        if (child) {
            EG_Widget_CallAttach(child, EG_TYPE_WINDOW, window, EG_FALSE);
            EG_Widget_Free(child);
        }
    }
    window->focus_index = -1;
}

EG_BOOL EG_Window_Show(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    window->focus_lock = 0;
    if (!window->hidden)
        return EG_TRUE;

    EG_Window_FreeBackground(window);
    SDL_Surface* target = window->surface_ptr;
    window->background_ptr =
        target ? SDL_ConvertSurface(target, target->format, SDL_SWSURFACE) : nullptr;
    if (!window->background_ptr)
        EG_Say(EG_LOG_ERROR, "%sWindow failed to store background");

    window->hidden = 0;
    OpenWindows.push_back(window);

    if (!HasValidFocus(window)) {
        window->focus_index = -1;
        EG_Window_MoveFocus(window, 1);
    }
    EG_Window_Repaint(window);
    return EG_TRUE;
}

EG_BOOL EG_Window_Hide(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    if (window->hidden)
        return EG_TRUE;
    window->hidden = 1;
    Forget(window);

    SDL_Surface* target = window->surface_ptr;
    if (window->background_ptr) {
        if (!target || SDL_BlitSurface(window->background_ptr, nullptr, target, nullptr) != 0)
            EG_Say(EG_LOG_ERROR, "%sWindow failed to re-store background");
        else
            Host->UpdateDisplay();
        EG_Window_FreeBackground(window);
    } else if (target) {
        // Through the drawing layer, so that the area lands where the window
        // was drawn in either orientation.
        {
            const EG_DrawingStateSaver saved;
            EG_Graphics_SetPattern(0);
            EG_Graphics_SetForeground(SDL_MapRGB(target->format, 0, 0, 0));
            EG_Graphics_FillRect(target, window->area.x, window->area.y, window->area.w,
                                 window->area.h);
        }
        Host->UpdateDisplay();
    }
    return EG_TRUE;
}

EG_BOOL EG_Window_IsHidden(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    return window->hidden ? EG_TRUE : EG_FALSE;
}

void EG_Window_SetIDCounter(Uint32 value) { WindowIDCounter = value; }

int EG_Window_OpenCount() { return static_cast<int>(OpenWindows.size()); }

EG_Window* EG_Window_OpenAt(int index)
{
    if (index < 0 || index >= EG_Window_OpenCount())
        return nullptr;
    return OpenWindows[OpenWindows.size() - 1 - static_cast<size_t>(index)];
}

// ---- Children ---------------------------------------------------------------------------

EG_BOOL EG_Window_AddWidget(EG_Window* window, EG_Widget* widget)
{
    if (!EG_Window_AddChild(window, widget))
        return EG_FALSE;
    EG_Widget_CallAttach(widget, EG_TYPE_WINDOW, window, EG_TRUE);
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

EG_BOOL EG_Window_AddChild(EG_Window* window, EG_Widget* widget)
{
    if (IsNull(window) || IsNull(widget))
        return EG_FALSE;
    // A second place in a list would see every event twice and be freed
    // twice.
    if (widget->window_ptr) {
        EG_Say(EG_LOG_ERROR, "%sWidget '%s' is already on window '%s'.", widget->name,
               widget->window_ptr->name);
        return EG_FALSE;
    }
    if (window->count >= EG_WINDOW_MAX_CHILDREN) {
        EG_Say(EG_LOG_ERROR, "%sCannot add more child widgets to window '%s', max count met.",
               window->name);
        return EG_FALSE;
    }
    window->children[window->count] = widget;
    widget->window_ptr = window;
    widget->window_index = window->count;
    ++window->count;
    return EG_TRUE;
}

EG_BOOL EG_Window_RemoveWidget(EG_Window* window, EG_Widget* widget)
{
    if (IsNull(window) || IsNull(widget))
        return EG_FALSE;
    // Judged first, so that the focus of another window is never moved.
    if (widget->window_ptr != window || widget->window_index < 0 ||
        widget->window_index >= window->count || window->children[widget->window_index] != widget) {
        EG_Say(EG_LOG_ERROR, "%sCannot remove widget from window, not on window");
        return EG_FALSE;
    }
    if (EG_Widget_HasFocus(widget)) {
        EG_Window_MoveFocus(window, 1);
        if (EG_Widget_HasFocus(widget))
            EG_Window_ClearFocus(window);
    }
    if (!EG_Window_RemoveChildAtIndex(window, widget->window_index))
        return EG_FALSE;
    EG_Widget_CallAttach(widget, EG_TYPE_WINDOW, window, EG_FALSE);
    EG_Window_RepaintArea(window, InWindow(window, widget->area));
    return EG_TRUE;
}

EG_BOOL EG_Window_RemoveChildAtIndex(EG_Window* window, int index)
{
    if (IsNull(window))
        return EG_FALSE;
    if (index < 0 || index >= window->count) {
        EG_Say(EG_LOG_ERROR, "%sTried to delete array index out of range.");
        return EG_FALSE;
    }
    EG_Widget* widget = window->children[index];
    if (widget) {
        widget->window_ptr = nullptr;
        widget->window_index = -1;
    }
    for (int i = index; i + 1 < window->count; ++i) {
        window->children[i] = window->children[i + 1];
        if (window->children[i])
            window->children[i]->window_index = i;
    }
    window->children[window->count - 1] = nullptr;
    --window->count;
    // The focus stays with its widget as the list closes up.
    if (window->focus_index > index)
        --window->focus_index;
    else if (window->focus_index == index)
        window->focus_index = -1;
    return EG_TRUE;
}

int EG_Window_GetWidgetIndex(EG_Window* window, EG_Widget* widget)
{
    if (IsNull(window) || IsNull(widget))
        return -1;
    if (!widget->window_ptr || widget->window_ptr->id != window->id) {
        EG_Say(EG_LOG_ERROR, "%sReferenced widget is not on this window!");
        return -1;
    }
    return widget->window_index;
}

EG_Widget* EG_Window_GetWidgetByIndex(EG_Window* window, int index)
{
    if (IsNull(window))
        return nullptr;
    if (index < 0 || index >= window->count) {
        EG_Say(EG_LOG_ERROR, "%sTried to access array index out of range.");
        return nullptr;
    }
    return window->children[index];
}

int EG_Window_GetWidgetCount(EG_Window* window) { return IsNull(window) ? 0 : window->count; }

// ---- Painting ---------------------------------------------------------------------------

EG_BOOL EG_Window_RepaintArea(EG_Window* window, SDL_Rect area)
{
    if (IsNull(window))
        return EG_FALSE;
    if (window->hidden)
        return EG_TRUE;
    SDL_Surface* target = window->surface_ptr;
    if (area.x == 0 && area.y == 0 && area.w == window->area.w && area.h == window->area.h) {
        EG_Draw_Box(target, &window->area, &window->bg_color);
        EG_Draw_Border(target, &window->area, &window->bg_color, 1);
    } else {
        SDL_Rect on_screen = area;
        on_screen.x = static_cast<Sint16>(area.x + window->area.x);
        on_screen.y = static_cast<Sint16>(area.y + window->area.y);
        EG_Draw_Box(target, &on_screen, &window->bg_color);
    }
    for (int i = 0; i < window->count; ++i) {
        EG_Widget* child = window->children[i];
        if (!child) {
            EG_Say(EG_LOG_ERROR, "%sRepainting widget index %d failed (is NULL)", i);
            continue;
        }
        if (EG_Widget_IsVisible(child) && !EG_Widget_CallPaint(child, area))
            EG_Say(EG_LOG_ERROR, "%sRepainting widget '%s' failed (returned false).", child->name);
    }
    return EG_TRUE;
}

EG_BOOL EG_Window_Repaint(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    return EG_Window_RepaintArea(window, EG_MakeRect(0, 0, window->area.w, window->area.h));
}

EG_BOOL EG_Window_SetBackgroundColor(EG_Window* window, SDL_Color colour)
{
    if (IsNull(window))
        return EG_FALSE;
    window->bg_color = colour;
    return EG_Window_Repaint(window);
}

// ---- Events -----------------------------------------------------------------------------

EG_BOOL EG_Window_ProcessEvent(EG_Window* window, SDL_Event* event, int ox, int oy)
{
    if (IsNull(window))
        return EG_FALSE;
    if (window->hidden) {
        EG_Say(EG_LOG_DEBUG, "%sEG_Window is hidden, cannot process SDL event.");
        return EG_FALSE;
    }
    if (!event) {
        // The application's loop gets it back on its next poll: the tick of
        // the widgets that move by themselves.
        SDL_Event tick = UserEvent(EG_EVENT_TICK);
        SDL_PushEvent(&tick);
        return EG_TRUE;
    }
    // The pointer scale is 1 on every screen this runs on, so positions are
    // only moved by the offset.
    const bool pointer = IsPointerEvent(event);
    if (pointer)
        MovePointer(event, -ox, -oy);
    for (int i = 0; i < window->count; ++i) {
        EG_Widget* child = window->children[i];
        if (!child) {
            EG_Say(EG_LOG_ERROR, "%swidget index %d failed (is NULL) while sending SDL Event", i);
            continue;
        }
        if (EG_Widget_CallEvent(child, event))
            break;
    }
    if (pointer)
        MovePointer(event, ox, oy);
    return EG_TRUE;
}

EG_BOOL EG_Window_SelectDown(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    EG_Widget* focused = FocusedChild(window);
    if (!focused)
        return EG_FALSE;
    SDL_Event event = UserEvent(EG_EVENT_SELECT_DOWN);
    return EG_Widget_CallEvent(focused, &event);
}

EG_BOOL EG_Window_SelectUp(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    EG_Widget* focused = FocusedChild(window);
    if (!focused)
        return EG_FALSE;
    SDL_Event event = UserEvent(EG_EVENT_SELECT_UP);
    return EG_Widget_CallEvent(focused, &event);
}

EG_BOOL EG_Window_SmartFocusLeft(EG_Window* window) { return SmartFocus(window, Left); }
EG_BOOL EG_Window_SmartFocusRight(EG_Window* window) { return SmartFocus(window, Right); }
EG_BOOL EG_Window_SmartFocusUp(EG_Window* window) { return SmartFocus(window, Up); }
EG_BOOL EG_Window_SmartFocusDown(EG_Window* window) { return SmartFocus(window, Down); }

EG_BOOL EG_Widget_RaiseSmartFocusSDLEvent(EG_Widget* widget, int code)
{
    if (IsNull(widget))
        return EG_FALSE;
    SDL_Event event = UserEvent(code);
    return EG_Widget_CallEvent(widget, &event);
}

// ---- Focus ------------------------------------------------------------------------------

EG_Widget* EG_Window_GetFocusedWidget(EG_Window* window)
{
    return IsNull(window) ? nullptr : FocusedChild(window);
}

EG_BOOL EG_Window_ClearFocus(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    if (window->focus_index == -1)
        return EG_TRUE;
    EG_Widget* focused = FocusedChild(window);
    window->focus_index = -1;
    if (focused) {
        EG_Widget_CallLostFocus(focused);
        EG_Widget_Repaint(focused);
    }
    return EG_TRUE;
}

EG_BOOL EG_Window_MoveFocus(EG_Window* window, int step)
{
    if (IsNull(window))
        return EG_FALSE;
    if (window->count == 0)
        return EG_TRUE;
    int start = 0;
    EG_Widget* focused = FocusedChild(window);
    if (focused) {
        const int index = EG_Window_GetWidgetIndex(window, focused);
        start = Wrap((index < 0 ? window->focus_index : index) + step, window->count);
        EG_Widget_CallLostFocus(focused);
        window->focus_index = -1;
        EG_Widget_Repaint(focused);
    } else {
        window->focus_index = -1;
    }
    int i = start;
    do {
        EG_Widget* candidate = window->children[i];
        if (candidate && EG_Widget_CallGotFocus(candidate)) {
            window->focus_index = i;
            EG_Widget_Repaint(candidate);
            return EG_TRUE;
        }
        i = Wrap(i + step, window->count);
    } while (i != start);
    return EG_TRUE;
}

EG_BOOL EG_Window_FocusNext(EG_Window* window) { return EG_Window_MoveFocus(window, 1); }
EG_BOOL EG_Window_FocusPrevious(EG_Window* window) { return EG_Window_MoveFocus(window, -1); }

EG_BOOL EG_Window_SetFocusIndexByWidget(EG_Window* window, EG_Widget* widget)
{
    const int index = EG_Window_GetWidgetIndex(window, widget);
    if (index < 0)
        return EG_FALSE;
    window->focus_index = index;
    return EG_TRUE;
}

EG_BOOL EG_Window_LockFocus(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    window->focus_lock = 1;
    return EG_TRUE;
}

EG_BOOL EG_Window_UnlockFocus(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    window->focus_lock = 0;
    return EG_TRUE;
}

EG_BOOL EG_Window_IsFocusLocked(EG_Window* window)
{
    if (IsNull(window))
        return EG_FALSE;
    return window->focus_lock ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_Widget_HasFocus(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    const EG_Window* window = widget->window_ptr;
    if (!window || window->focus_index < 0 || window->focus_index >= window->count)
        return EG_FALSE;
    const EG_Widget* focused = window->children[window->focus_index];
    return focused && focused->id == widget->id ? EG_TRUE : EG_FALSE;
}

EG_BOOL EG_Widget_SetFocus(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    EG_Window* window = widget->window_ptr;
    if (!window)
        return EG_FALSE;
    EG_Widget* previous = FocusedChild(window);
    if (previous)
        EG_Window_ClearFocus(window);
    else
        window->focus_index = -1;

    const EG_BOOL accepted = EG_Widget_CallGotFocus(widget);
    if (accepted) {
        if (!EG_Window_SetFocusIndexByWidget(window, widget))
            EG_Say(EG_LOG_ERROR,
                   "%sWindow failed to switch focus index to new child widget. This is a bug :-(");
        EG_Widget_Repaint(widget);
        if (previous) {
            EG_Widget_CallLostFocus(previous);
            EG_Widget_Repaint(previous);
        }
        return accepted;
    }
    if (previous && !EG_Window_SetFocusIndexByWidget(window, previous))
        EG_Say(EG_LOG_ERROR,
               "%sWindow failed to switch focus index to new child widget. This is a bug :-(");
    return EG_FALSE;
}

// ---- Widget state that touches the focus ----------------------------------------------------

namespace {

// A widget shown or enabled again takes the focus when its window has none.
void TakeFocusIfNone(EG_Widget* widget)
{
    if (widget->window_ptr && !HasValidFocus(widget->window_ptr))
        EG_Widget_SetFocus(widget);
}

// A widget hidden or disabled passes its focus to the next child that takes
// it, or the window is left with none.
void PassFocusOn(EG_Widget* widget)
{
    if (EG_Widget_HasFocus(widget)) {
        EG_Window_MoveFocus(widget->window_ptr, 1);
        if (EG_Widget_HasFocus(widget))
            EG_Window_ClearFocus(widget->window_ptr);
    }
}

}  // namespace

EG_BOOL EG_Widget_Show(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (EG_Widget_IsVisible(widget))
        return EG_TRUE;
    if (!EG_Widget_CallVisible(widget, EG_TRUE))
        return EG_FALSE;
    TakeFocusIfNone(widget);
    return EG_TRUE;
}

EG_BOOL EG_Widget_Hide(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (!EG_Widget_IsVisible(widget))
        return EG_TRUE;
    if (!EG_Widget_CallVisible(widget, EG_FALSE))
        return EG_FALSE;
    PassFocusOn(widget);
    return EG_TRUE;
}

EG_BOOL EG_Widget_Enable(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (EG_Widget_IsEnabled(widget))
        return EG_TRUE;
    if (!EG_Widget_CallEnabled(widget, EG_TRUE))
        return EG_FALSE;
    TakeFocusIfNone(widget);
    return EG_TRUE;
}

EG_BOOL EG_Widget_Disable(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (!EG_Widget_IsEnabled(widget))
        return EG_TRUE;
    if (!EG_Widget_CallEnabled(widget, EG_FALSE))
        return EG_FALSE;
    PassFocusOn(widget);
    return EG_TRUE;
}

EG_BOOL EG_Widget_Stop(EG_Widget* widget)
{
    std::printf("got in stop 1\n");
    if (IsNull(widget))
        return EG_FALSE;
    if (EG_Widget_IsStopped(widget))
        return EG_TRUE;
    if (EG_Widget_HasFocus(widget))
        EG_Window_ClearFocus(widget->window_ptr);
    std::printf("got in stop to calling callback 2\n");
    return EG_Widget_CallStopped(widget, EG_TRUE);
}

EG_BOOL EG_Widget_Continue(EG_Widget* widget)
{
    if (IsNull(widget))
        return EG_FALSE;
    if (!EG_Widget_IsStopped(widget))
        return EG_TRUE;
    return EG_Widget_CallStopped(widget, EG_FALSE);
}

// ---- Plain accessors ------------------------------------------------------------------------

const char* EG_Window_GetName(EG_Window* window) { return IsNull(window) ? nullptr : window->name; }

EG_BOOL EG_Window_SetName(EG_Window* window, const char* name_ptr)
{
    if (IsNull(window))
        return EG_FALSE;
    return SetName(window, name_ptr) ? EG_TRUE : EG_FALSE;
}

Uint32 EG_Window_GetID(EG_Window* window) { return IsNull(window) ? 0 : window->id; }

SDL_Surface* EG_Window_GetSurface(EG_Window* window)
{
    return IsNull(window) ? nullptr : window->surface_ptr;
}

EG_BOOL EG_Window_SetSurface(EG_Window* window, SDL_Surface* surface)
{
    if (IsNull(window))
        return EG_FALSE;
    window->surface_ptr = surface;
    return EG_TRUE;
}

SDL_Rect EG_Window_GetDimension(EG_Window* window)
{
    return IsNull(window) ? EG_MakeRect(0, 0, 0, 0) : window->area;
}

EG_BOOL EG_Window_SetDimension(EG_Window* window, SDL_Rect area)
{
    if (IsNull(window))
        return EG_FALSE;
    window->area = area;
    return EG_TRUE;
}

SDL_Color EG_Window_GetBackgroundColor(EG_Window* window)
{
    return IsNull(window) ? EG_MakeColor(0, 0, 0) : window->bg_color;
}

Uint16 EG_Window_GetXPos(EG_Window* window)
{
    return IsNull(window) ? 0 : static_cast<Uint16>(window->area.x);
}

Uint16 EG_Window_GetYPos(EG_Window* window)
{
    return IsNull(window) ? 0 : static_cast<Uint16>(window->area.y);
}

int EG_Window_GetInnerWidth(EG_Window* window) { return IsNull(window) ? 0 : window->area.w - 4; }
int EG_Window_GetInnerHeight(EG_Window* window) { return IsNull(window) ? 0 : window->area.h - 4; }

EG_BOOL EG_Window_SetFocusIndex(EG_Window* window, int index)
{
    if (IsNull(window))
        return EG_FALSE;
    window->focus_index = index;
    return EG_TRUE;
}

Sint32 EG_Window_GetSpare(EG_Window* window) { return IsNull(window) ? 0 : window->spare; }

EG_BOOL EG_Window_SetSpare(EG_Window* window, Sint32 spare)
{
    if (IsNull(window))
        return EG_FALSE;
    window->spare = spare;
    return EG_TRUE;
}

void EG_Window_FreeBackground(EG_Window* window)
{
    if (IsNull(window))
        return;
    if (window->background_ptr)
        SDL_FreeSurface(window->background_ptr);
    window->background_ptr = nullptr;
}
