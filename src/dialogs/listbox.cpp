#include "dialogs/listbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gui/box.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/slidebar.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

// A second activation of the same row within this many milliseconds (a
// double tap with a pointer) chooses its item.
constexpr Uint32 DoubleTap = 200;
// Slide bar units per item.
constexpr int ItemUnits = 10;
constexpr int RowHeight = 10;

// The handheld's buttons the list answers directly.
enum : int { ButtonStart = 8, ButtonSelect = 9, ButtonL = 10, ButtonR = 11 };

EG_ListBox* Running = nullptr;

int LastTop(const EG_ListBox* list)
{
    const int last = list->count - list->rows;
    return last > 0 ? last : 0;
}

EG_Widget* CursorRow(EG_ListBox* list)
{
    return list->cursor >= 0 && list->cursor < list->rows ? list->row_buttons[list->cursor]
                                                          : nullptr;
}

void PaintCursorRow(EG_ListBox* list, bool darker)
{
    EG_Widget* row = CursorRow(list);
    if (!row)
        return;
    EG_Widget_SetBackgroundColor(row, darker ? EG_Color_Shadow(list->colour) : list->colour);
    if (darker)
        EG_Widget_Repaint(row);
}

void SetSlideBar(EG_ListBox* list)
{
    if (list->slidebar)
        EG_SlideBar_SetPosition(list->slidebar, list->top * ItemUnits);
}

// Every row shows its item (blank past the end) in the list's colour, then
// the cursor row is darkened and takes the focus.
void Refresh(EG_ListBox* list)
{
    for (int i = 0; i < list->rows; ++i) {
        EG_Widget* row = list->row_buttons[i];
        const int item = list->top + i;
        EG_Button_SetCaption(row, item < list->count ? list->items[item].text : "");
        EG_Widget_SetBackgroundColor(row, list->colour);
    }
    PaintCursorRow(list, true);
    if (EG_Widget* row = CursorRow(list))
        EG_Widget_SetFocus(row);
}

void Debug(const EG_ListBox* list)
{
    std::printf("%d %d %d (%d)\n", list->top, list->cursor, list->count, list->top + list->cursor);
}

void CursorDown(EG_ListBox* list)
{
    PaintCursorRow(list, false);
    Debug(list);
    if (list->top + list->cursor >= list->count - 1) {
        std::printf("GOTO TOP\n");
        list->top = 0;
        list->cursor = 0;
        SetSlideBar(list);
        Refresh(list);
        return;
    }
    if (list->cursor >= list->rows - 1) {
        ++list->top;
        Refresh(list);
    } else {
        ++list->cursor;
        EG_Widget_SetFocus(CursorRow(list));
    }
    PaintCursorRow(list, true);
    SetSlideBar(list);
}

void CursorUp(EG_ListBox* list)
{
    PaintCursorRow(list, false);
    Debug(list);
    if (list->top + list->cursor <= 0) {
        std::printf("GOTO BOTTOM\n");
        list->top = LastTop(list);
        list->cursor = list->count - 1 - list->top;
        SetSlideBar(list);
        Refresh(list);
        return;
    }
    if (list->cursor <= 0) {
        --list->top;
        Refresh(list);
    } else {
        --list->cursor;
        EG_Widget_SetFocus(CursorRow(list));
    }
    PaintCursorRow(list, true);
    SetSlideBar(list);
}

// n - 1 items on, shown on the bottom row; the last item at most.
void PageDown(EG_ListBox* list)
{
    if (list->cursor != 0)
        list->top += list->cursor;
    list->cursor = list->rows - 1;
    if (list->top + list->cursor > list->count - 1) {
        list->top = LastTop(list);
        list->cursor = list->count - 1 - list->top;
    }
    SetSlideBar(list);
    Refresh(list);
}

// n - 1 items back; the first item at most.
void PageUp(EG_ListBox* list)
{
    list->cursor -= list->rows - 1;
    if (list->cursor < 0) {
        list->top += list->cursor;
        if (list->top < 0)
            list->top = 0;
        list->cursor = 0;
    }
    SetSlideBar(list);
    Refresh(list);
}

void Choose(EG_ListBox* list)
{
    list->result = list->top + list->cursor;
    list->done = 1;
}

// A row activated: select released on it, or a pointer click.
void RowActivated(EG_Widget* widget, void* data)
{
    EG_ListBox* list = static_cast<EG_ListBox*>(data);
    const int row = std::atoi(EG_Widget_GetName(widget));
    if (row < 0 || row >= list->rows)
        return;
    PaintCursorRow(list, false);
    list->cursor = row;
    PaintCursorRow(list, true);
    if (list->tap_row == row && EG_TicksSince(list->tap_time) < DoubleTap) {
        Choose(list);
    } else {
        list->tap_time = EG_GetTicks();
        list->tap_row = row;
    }
}

// The slide bar moved by itself: the rows follow it.
void Scrolled(EG_Widget* widget, void* data)
{
    EG_ListBox* list = static_cast<EG_ListBox*>(data);
    list->top = std::min((EG_SlideBar_GetPosition(widget) + 1) / ItemUnits, LastTop(list));
    Refresh(list);
}

void NoFocus(EG_Widget*, void*) {}

bool BuildWindow(EG_ListBox* list)
{
    const int n = std::min(list->count, EG_LISTBOX_MAX_ROWS);
    const bool titled = list->title[0] != '\0', slide = list->count > EG_LISTBOX_MAX_ROWS;
    const int h = RowHeight * n + 18 + (titled ? 8 : 0), y = (240 - h) / 2;
    const int x = slide ? 4 : 10, w = slide ? 312 : 300;
    EG_Window* window =
        EG_Window_Create("win_listbox", list->surface, list->colour, EG_MakeRect(x, y, w, h));
    if (!window)
        return false;
    list->window = window;
    list->rows = n;
    if (titled)
        EG_Window_AddWidget(window, EG_Label_Create("listbox_title", list->colour, 0, list->title,
                                                    EG_MakeRect(x + 2, y + 5, w - 4, 9)));
    const int box_top = titled ? y + 15 : y + 5;
    EG_Window_AddWidget(window, EG_Box_Create("listbox_box", 2, list->colour,
                                              EG_MakeRect(x + 2, box_top, w - 4, RowHeight * n + 9)));
    if (slide) {
        list->slidebar = EG_SlideBar_Create("listbox_slidebar", list->colour, EG_SLIDEBAR_VERTICAL,
                                            EG_MakeRect(298, box_top + 4, 12, RowHeight * n + 1));
        EG_SlideBar_SetRange(list->slidebar, list->count * ItemUnits);
        EG_SlideBar_SetStep(list->slidebar, ItemUnits);
        EG_Widget_SetOnChange(list->slidebar, Scrolled, list);
        EG_Widget_SetOnFocus(list->slidebar, NoFocus, list);
        EG_Window_AddWidget(window, list->slidebar);
    }
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d\n", i);
        EG_Widget* row = EG_Button_Create(name, list->colour, list->alignment, list->items[i].text,
                                          EG_MakeRect(x + 8, box_top + 4 + RowHeight * i, 284,
                                                      RowHeight));
        EG_Button_SetFlat(row);
        EG_Widget_SetOnClick(row, RowActivated, list);
        EG_Window_AddWidget(window, row);
        list->row_buttons[i] = row;
    }

    const int s = list->initial_selection;
    if (s < n) {
        list->top = 0;
        list->cursor = s;
    } else if (s > list->count - n - 1) {
        list->top = list->count - n;
        list->cursor = s - list->top;
        std::printf("****************** %d %d\n", list->top, list->cursor);
    } else {
        list->top = s;
        list->cursor = 0;
    }
    EG_Widget_SetFocus(CursorRow(list));
    Refresh(list);
    SetSlideBar(list);
    return true;
}

// ---- The modal loop ---------------------------------------------------------------------

EG_Window* LoopWindow(void* data) { return static_cast<EG_ListBox*>(data)->window; }
EG_BOOL LoopDone(void* data) { return static_cast<EG_ListBox*>(data)->done ? EG_TRUE : EG_FALSE; }

void LoopCommand(void* data, int command)
{
    EG_ListBox* list = static_cast<EG_ListBox*>(data);
    switch (command) {
    case GUI_UP: CursorUp(list); break;
    case GUI_DOWN: CursorDown(list); break;
    case GUI_CLOSE: list->done = 1; break;
    case GUI_SELECT_PRESSED: EG_Window_SelectDown(list->window); break;
    case GUI_SELECT_RELEASED:
        EG_Window_SelectUp(list->window);
        Choose(list);
        break;
    default: break;  // left, right and press go nowhere in a column
    }
}

// The wheel, the keyboard's page keys and Escape, and the handheld's start,
// select and shoulder buttons, straight from SDL. Each test looks at the
// event's type first: a mouse event has no key symbol.
void LoopEvent(void* data, const SDL_Event& event)
{
    EG_ListBox* list = static_cast<EG_ListBox*>(data);
    const bool flipped = EG_Graphics_IsFlipped();
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_WHEELUP)
            CursorUp(list);
        else if (event.button.button == SDL_BUTTON_WHEELDOWN)
            CursorDown(list);
        break;
    case SDL_KEYUP:
        switch (event.key.keysym.sym) {
        case SDLK_PAGEDOWN: PageDown(list); break;
        case SDLK_PAGEUP: PageUp(list); break;
        case SDLK_ESCAPE: list->done = 1; break;
        default: break;
        }
        break;
    case SDL_JOYBUTTONUP:
        switch (event.jbutton.button) {
        case ButtonStart:
        case ButtonSelect: list->done = 1; break;
        // Held upside down, L is on the right.
        case ButtonL: flipped ? PageDown(list) : PageUp(list); break;
        case ButtonR: flipped ? PageUp(list) : PageDown(list); break;
        default: break;
        }
        break;
    default: break;
    }
}

// Items out from under the cursor (the last ones removed after a run): the
// cursor goes to the last item.
void KeepCursorOnAnItem(EG_ListBox* list)
{
    if (list->top + list->cursor < list->count)
        return;
    list->top = LastTop(list);
    list->cursor = list->count - 1 - list->top;
}

// ASCII letters' case ignored, bytes compared unsigned.
bool TextBefore(const EG_ListBoxItem& a, const EG_ListBoxItem& b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a.text);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b.text);
    for (;; ++p, ++q) {
        const int c = *p >= 'A' && *p <= 'Z' ? *p + 32 : *p;
        const int d = *q >= 'A' && *q <= 'Z' ? *q + 32 : *q;
        if (c != d || c == 0)
            return c < d;
    }
}

bool IsNull(const EG_ListBox* list)
{
    if (list)
        return false;
    EG_Say(EG_LOG_WARN, "%sEG_ListBox pointer is NULL.");
    return true;
}

}  // namespace

EG_ListBox* EG_ListBox_New(SDL_Surface* surface)
{
    EG_ListBox* list = static_cast<EG_ListBox*>(std::calloc(1, sizeof(EG_ListBox)));
    if (!list) {
        EG_Say(EG_LOG_WARN, "%sUnable to malloc EG_ListBox struct");
        return nullptr;
    }
    list->colour = EG_MakeColor(127, 127, 127);
    list->surface = surface;
    list->result = -1;
    list->tap_row = -1;
    return list;
}

EG_BOOL EG_ListBox_SetTitle(EG_ListBox* list, const char* title)
{
    if (IsNull(list))
        return EG_FALSE;
    EG_CopyCaption(list->title, sizeof list->title, title);
    return EG_TRUE;
}

EG_BOOL EG_ListBox_SetAlignment(EG_ListBox* list, int alignment)
{
    if (IsNull(list))
        return EG_FALSE;
    list->alignment = alignment;
    return EG_TRUE;
}

EG_BOOL EG_ListBox_SetColor(EG_ListBox* list, SDL_Color colour)
{
    if (IsNull(list))
        return EG_FALSE;
    list->colour = colour;
    return EG_TRUE;
}

EG_BOOL EG_ListBox_AddItem(EG_ListBox* list, const char* text, Sint32 value1, Sint32 value2)
{
    if (IsNull(list))
        return EG_FALSE;
    if (list->count == list->capacity) {
        // Room for twice as many, so that a folder of thousands is read in
        // linear time.
        const int capacity = list->capacity ? 2 * list->capacity : 16;
        void* grown = std::realloc(list->items, sizeof(EG_ListBoxItem) * static_cast<size_t>(capacity));
        if (!grown) {
            EG_Say(EG_LOG_WARN, "%sUnable to grow the EG_ListBox item array");
            return EG_FALSE;
        }
        list->items = static_cast<EG_ListBoxItem*>(grown);
        list->capacity = capacity;
    }
    EG_ListBoxItem& item = list->items[list->count];
    EG_CopyCaption(item.text, sizeof item.text, text);
    item.value1 = value1;
    item.value2 = value2;
    ++list->count;
    return EG_TRUE;
}

void EG_ListBox_RemoveLast(EG_ListBox* list)
{
    if (IsNull(list) || list->count == 0)
        return;
    std::printf(list->count == 1 ? "deleting only entry\n" : "Deleting last entry\n");
    --list->count;
}

void EG_ListBox_Sort(EG_ListBox* list)
{
    if (IsNull(list) || list->count < 2)
        return;
    // Stable: the same order as swapping neighbours while the left one is
    // greater, in n log n.
    std::stable_sort(list->items, list->items + list->count, TextBefore);
}

int EG_ListBox_GetCount(EG_ListBox* list) { return IsNull(list) ? 0 : list->count; }

const char* EG_ListBox_GetItemText(EG_ListBox* list, int index)
{
    if (IsNull(list) || index < 0 || index >= list->count)
        return nullptr;
    return list->items[index].text;
}

Sint32 EG_ListBox_GetItemValue1(EG_ListBox* list, int index)
{
    if (IsNull(list) || index < 0 || index >= list->count)
        return 0;
    return list->items[index].value1;
}

Sint32 EG_ListBox_GetItemValue2(EG_ListBox* list, int index)
{
    if (IsNull(list) || index < 0 || index >= list->count)
        return 0;
    return list->items[index].value2;
}

EG_BOOL EG_ListBox_SetSelection(EG_ListBox* list, int index)
{
    if (IsNull(list))
        return EG_FALSE;
    list->initial_selection = std::max(0, std::min(index, list->count - 1));
    return EG_TRUE;
}

int EG_ListBox_Run(EG_ListBox* list)
{
    if (IsNull(list))
        return -1;
    list->result = -1;
    // Nothing to choose from: nothing chosen, and nothing shown.
    if (list->count == 0)
        return -1;
    if (!list->window) {
        if (!BuildWindow(list))
            return -1;
    } else {
        KeepCursorOnAnItem(list);
        SetSlideBar(list);
        Refresh(list);
    }
    EG_FlushEvents();
    list->done = 0;
    list->tap_row = -1;
    EG_ListBox* outer = Running;
    Running = list;
    EG_ModalLoop_Run({LoopWindow, LoopCommand, LoopDone, list, LoopEvent});
    Running = outer;
    // A blank row (past items removed after the first run) chooses nothing.
    if (list->result >= list->count)
        list->result = -1;
    return list->result;
}

EG_BOOL EG_ListBox_Show(EG_ListBox* list)
{
    if (IsNull(list) || list->count == 0 || !list->window)
        return EG_FALSE;
    return EG_Window_Show(list->window);
}

EG_BOOL EG_ListBox_Hide(EG_ListBox* list)
{
    if (IsNull(list) || list->count == 0 || !list->window)
        return EG_FALSE;
    return EG_Window_Hide(list->window);
}

void EG_ListBox_Free(EG_ListBox* list)
{
    if (IsNull(list))
        return;
    if (list->window) {
        if (!EG_Window_IsHidden(list->window))
            EG_Window_Hide(list->window);
        EG_Window_DestroyAllChildren(list->window);
        EG_Window_Destroy(list->window);
    }
    std::free(list->items);
    std::free(list);
}

EG_ListBox* EG_ListBox_Running() { return Running; }
