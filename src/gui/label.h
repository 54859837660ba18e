// A label: one line of text on a filled background. It takes no focus and
// hands pointer events inside it to on_event.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

constexpr int EG_LABEL_TEXT_MAX = 256;

struct EG_Label {
    Sint32 alignment;  // 0 centred, 1 right, others left
    char text[EG_LABEL_TEXT_MAX + 1];
};

EG_Widget* EG_Label_Create(const char* name_ptr, SDL_Color colour, int alignment,
                           const char* text, SDL_Rect area);
// Keeps at most 256 characters (null: none) and repaints.
EG_BOOL EG_Label_SetText(EG_Widget* widget, const char* text);
const char* EG_Label_GetText(EG_Widget* widget);
// Repaints.
EG_BOOL EG_Label_SetAlignment(EG_Widget* widget, int alignment);
int EG_Label_GetAlignment(EG_Widget* widget);
