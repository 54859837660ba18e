// A slide bar: a position within a range shown as a knob in a sunken
// trough between two 16-pixel end zones. The list box uses a vertical one
// as its scroll indicator. The window tick reports a changed position
// through on_change and drives the automatic moves.
//
// Everything is integer arithmetic: the handheld has no FPU.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"
#include "gui/widget.h"

enum : int { EG_SLIDEBAR_VERTICAL = 0, EG_SLIDEBAR_HORIZONTAL = 1 };

// The length of each end zone, in pixels.
constexpr int EG_SLIDEBAR_END_ZONE = 16;

// Font codes of the arrows (up, down, left, right) and of the knob's grip.
enum : char {
    EG_SLIDEBAR_ARROW_UP = 1, EG_SLIDEBAR_ARROW_DOWN = 2, EG_SLIDEBAR_ARROW_RIGHT = 3,
    EG_SLIDEBAR_ARROW_LEFT = 4, EG_SLIDEBAR_GRIP = 10,
};

struct EG_SlideBar {
    SDL_Rect arrow_area[2];     // top and bottom, or left and right
    char arrow_caption[2][2];   // codes 1 and 2 (vertical) or 4 and 3 (horizontal)
    char knob_caption[2];       // the grip
    Sint32 orientation;         // EG_SLIDEBAR_VERTICAL or _HORIZONTAL
    Sint32 range;               // never below the track length
    Sint32 position;            // 0 ... range - track length
    Sint32 reported_position;   // the one on_change last heard of
    Uint32 timer;               // clock of the last move
    Sint32 step;
    SDL_Rect trough;            // the area without its end zones
    SDL_Rect knob;
    Sint32 snap;                // reads round down to a multiple of the step
    Sint32 move_down, move_up;  // each tick (100 ms apart at most) moves by -step / +step
};

// range = the track length (the area's height, or width when horizontal),
// position 0, step 1, no snap, no automatic moves.
EG_Widget* EG_SlideBar_Create(const char* name_ptr, SDL_Color colour, int orientation,
                              SDL_Rect area);
// The range is kept at least the track length; a position now beyond the
// end is pulled back and reported through on_change.
EG_BOOL EG_SlideBar_SetRange(EG_Widget* widget, int range);
int EG_SlideBar_GetRange(EG_Widget* widget);
// Clamps; sets the reported position too, so on_change is not called.
EG_BOOL EG_SlideBar_SetPosition(EG_Widget* widget, int position);
// Rounded down to a multiple of the step when snapping.
int EG_SlideBar_GetPosition(EG_Widget* widget);
// position += delta, clamped; on_change hears of it at the next tick.
EG_BOOL EG_SlideBar_Move(EG_Widget* widget, int delta);
EG_BOOL EG_SlideBar_SetStep(EG_Widget* widget, int step);
EG_BOOL EG_SlideBar_SetSnap(EG_Widget* widget, EG_BOOL snap);
// A new area: end zones, trough and knob laid out again, the position
// clamped to the new track.
EG_BOOL EG_SlideBar_SetDimension(EG_Widget* widget, SDL_Rect area);
