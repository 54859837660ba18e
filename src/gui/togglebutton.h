// A toggle button: a framed button that stays down (sunken, on a
// checkerboard of its colour and a lighter one) while selected. It changes
// on select pressed and reports on_click on select released. In a radio
// group it only ever becomes selected; the group unselects the others.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

constexpr int EG_TOGGLEBUTTON_CAPTION_MAX = 64;

struct EG_ToggleButton {
    char caption[EG_TOGGLEBUTTON_CAPTION_MAX + 1];
    EG_Widget* group;  // the radio group, or null
    Sint32 selected;
    Sint32 pressed;    // between a press and its release
};

EG_Widget* EG_ToggleButton_Create(const char* name_ptr, SDL_Color colour, const char* caption,
                                  SDL_Rect area);
// None of these repaints.
EG_BOOL EG_ToggleButton_Select(EG_Widget* widget);
EG_BOOL EG_ToggleButton_Unselect(EG_Widget* widget);
EG_BOOL EG_ToggleButton_IsSelected(EG_Widget* widget);
// Keeps at most 64 characters (null: none).
EG_BOOL EG_ToggleButton_SetCaption(EG_Widget* widget, const char* caption);
const char* EG_ToggleButton_GetCaption(EG_Widget* widget);
EG_Widget* EG_ToggleButton_GetGroup(EG_Widget* widget);
EG_BOOL EG_ToggleButton_SetGroup(EG_Widget* widget, EG_Widget* group);
