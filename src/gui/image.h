// An image: a picture centred in the widget's area on the widget's colour,
// with one colour of the picture transparent. The widget keeps its own
// 32-bit copy of the picture and a copy turned by 180 degrees, so that the
// flipped screen costs one blit and no per-pixel work while painting.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

struct EG_Image {
    Sint32 value;             // kept for the application; not drawn
    SDL_Surface* normal_ptr;  // 32 bits per pixel, key pixels in the widget colour
    SDL_Surface* rotated_ptr; // the same, turned by 180 degrees
};

// picture stays the caller's (it may be null: only the colour is drawn);
// its colour key is set to `key`, given as 0x00BBGGRR. The copies take the
// widget colour where the picture has the key colour.
EG_Widget* EG_Image_Create(const char* name_ptr, SDL_Color colour, int value,
                           SDL_Surface* picture, SDL_Rect area, Uint32 key);
// Repaints.
EG_BOOL EG_Image_SetValue(EG_Widget* widget, int value);
int EG_Image_GetValue(EG_Widget* widget);
