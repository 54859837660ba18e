// A tick box: a mark, a blank and a caption, flipping between ticked and not
// ticked when released. In a radio group (where it is called a radio
// button) it only ever becomes ticked; the group unticks the others.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

constexpr int EG_TICKBOX_CAPTION_MAX = 62;
// The font's ticked-box and empty-box symbols.
constexpr char EG_TICKBOX_TICKED_MARK = 15;
constexpr char EG_TICKBOX_UNTICKED_MARK = 14;

struct EG_TickBox {
    // What is drawn: the mark at 0, a blank at 1, the caption from 2.
    char text[EG_TICKBOX_CAPTION_MAX + 3];
    EG_Widget* group;  // the radio group, or null
    char ticked_mark;
    char unticked_mark;
    Sint32 ticked;
    Sint32 pressed;    // between a press and its release
};

EG_Widget* EG_TickBox_Create(const char* name_ptr, SDL_Color colour, const char* caption,
                             SDL_Rect area);
// None of these repaints.
EG_BOOL EG_TickBox_Tick(EG_Widget* widget);
EG_BOOL EG_TickBox_Untick(EG_Widget* widget);
EG_BOOL EG_TickBox_IsTicked(EG_Widget* widget);
EG_BOOL EG_TickBox_SetMarks(EG_Widget* widget, char ticked_mark, char unticked_mark);
// Keeps at most 62 characters (null: none).
EG_BOOL EG_TickBox_SetCaption(EG_Widget* widget, const char* caption);
// The mark, the blank and the caption.
const char* EG_TickBox_GetText(EG_Widget* widget);
EG_Widget* EG_TickBox_GetGroup(EG_Widget* widget);
EG_BOOL EG_TickBox_SetGroup(EG_Widget* widget, EG_Widget* group);
