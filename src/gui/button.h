// A button: a framed text button that takes the focus and reports a click
// through on_click, on select released while it has the focus, or on a
// pointer release inside it after a pointer press on it.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

constexpr int EG_BUTTON_CAPTION_MAX = 256;

struct EG_Button {
    Sint32 alignment;  // 0 centred, 1 right, others left
    char caption[EG_BUTTON_CAPTION_MAX + 1];
    Sint32 pressed;    // between a press and its release
    Sint32 flat;       // no frame
};

EG_Widget* EG_Button_Create(const char* name_ptr, SDL_Color colour, int alignment,
                            const char* caption, SDL_Rect area);
// Keeps at most 256 characters (null: none) and repaints.
EG_BOOL EG_Button_SetCaption(EG_Widget* widget, const char* caption);
const char* EG_Button_GetCaption(EG_Widget* widget);
// These take effect at the next paint.
EG_BOOL EG_Button_SetAlignment(EG_Widget* widget, int alignment);
int EG_Button_GetAlignment(EG_Widget* widget);
EG_BOOL EG_Button_SetFlat(EG_Widget* widget);
EG_BOOL EG_Button_ClearFlat(EG_Widget* widget);
