// A box: a filled rectangle with a bevelled frame or none, for grouping
// other widgets on the screen. It takes no focus.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

enum : int { EG_BOX_RAISED = 1, EG_BOX_SUNKEN = 2 };  // any other style: no frame

struct EG_Box {
    Sint32 style;
};

EG_Widget* EG_Box_Create(const char* name_ptr, int style, SDL_Color colour, SDL_Rect area);
// The style is used at the next paint.
EG_BOOL EG_Box_SetStyle(EG_Widget* widget, int style);
int EG_Box_GetStyle(EG_Widget* widget);
