// The list box: a modal chooser of one item from a list, up to 15 rows of
// it at a time, the cursor row shown darker, scrolled with the stick (and
// wrapping at either end), paged with the shoulder buttons, with a slide bar
// at the right for longer lists. It is built once, filled, run as often as
// needed (its window is made at the first run and kept) and freed by its
// owner.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "gui/graphics.h"

struct EG_Widget;
struct EG_Window;

constexpr int EG_LISTBOX_TITLE_MAX = 64;
constexpr int EG_LISTBOX_TEXT_MAX = 256;
constexpr int EG_LISTBOX_MAX_ROWS = 15;

struct EG_ListBoxItem {
    char text[EG_LISTBOX_TEXT_MAX + 1];
    Sint32 value1, value2;  // the owner's
};

struct EG_ListBox {
    char title[EG_LISTBOX_TITLE_MAX + 1];  // empty: no title row
    Sint32 alignment;                      // of the rows' captions, as a button's
    SDL_Color colour;                      // window, title, box, rows and slide bar
    Sint32 count;
    EG_ListBoxItem* items;
    Sint32 capacity;                       // items the array has room for
    EG_Window* window;                     // made at the first run
    Sint32 rows;                           // min(count, 15) at the first run
    Sint32 initial_selection;              // the cursor's item at the first run
    EG_Widget* slidebar;                   // with more than 15 items
    EG_Widget* row_buttons[EG_LISTBOX_MAX_ROWS];
    Sint32 cursor;                         // the cursor's row
    Sint32 top;                            // the item in row 0
    SDL_Surface* surface;

    // While it runs.
    Sint32 done;
    Sint32 result;
    Uint32 tap_time;                       // the last row activated, and when
    Sint32 tap_row;
};

// An empty list for `surface`; null when out of memory.
EG_ListBox* EG_ListBox_New(SDL_Surface* surface);
// At most 64 characters; empty (or null) for none.
EG_BOOL EG_ListBox_SetTitle(EG_ListBox* list, const char* title);
EG_BOOL EG_ListBox_SetAlignment(EG_ListBox* list, int alignment);
EG_BOOL EG_ListBox_SetColor(EG_ListBox* list, SDL_Color colour);
// Appends an item with at most 256 characters of text; EG_FALSE, and the
// list unchanged, when there is no memory for it.
EG_BOOL EG_ListBox_AddItem(EG_ListBox* list, const char* text, Sint32 value1, Sint32 value2);
void EG_ListBox_RemoveLast(EG_ListBox* list);
// By text ignoring the case of ASCII letters; items that compare equal keep
// their order.
void EG_ListBox_Sort(EG_ListBox* list);
int EG_ListBox_GetCount(EG_ListBox* list);
// Null, or 0, for an index outside the list.
const char* EG_ListBox_GetItemText(EG_ListBox* list, int index);
Sint32 EG_ListBox_GetItemValue1(EG_ListBox* list, int index);
Sint32 EG_ListBox_GetItemValue2(EG_ListBox* list, int index);
// The item the cursor starts on at the first run, clamped to the list.
EG_BOOL EG_ListBox_SetSelection(EG_ListBox* list, int index);
// Runs the list's modal loop: the index of the item chosen, or -1 when the
// user backs out, and at once for an empty list (which shows nothing). The
// window stays shown afterwards; later runs keep the rows, top and cursor.
int EG_ListBox_Run(EG_ListBox* list);
// Its window, once there is one and the list has items.
EG_BOOL EG_ListBox_Show(EG_ListBox* list);
EG_BOOL EG_ListBox_Hide(EG_ListBox* list);
// The window with its widgets, the items and the record.
void EG_ListBox_Free(EG_ListBox* list);

// The list whose loop is running, else null (for the headless runner).
EG_ListBox* EG_ListBox_Running();
