// A progress bar: a fraction shown as a raised bar in a sunken frame, or,
// in busy mode, a block a tenth of the width bouncing from side to side.
// The window tick repaints it, at most every 100 ms, and each busy repaint
// moves the block on. The progress dialog's worker thread paints it while
// the main thread sets its fraction.
//
// Fractions are fixed point: EG_PROGRESSBAR_ONE (10000) is the whole bar, so
// 2500 is a quarter. Ten thousandths make the busy block's tenths exact and
// need no floating point, which the handheld does not have.
//
// Threads: the fraction, the busy flag and the busy direction are one
// atomic word. A setter replaces the word whole; a busy paint advances it
// with a compare-and-swap, so that a value the main thread sets while the
// worker paints is never overwritten by the animation. Everything else
// (colours, the tick's timer, the pixels) belongs to whichever thread paints;
// the progress dialog serialises those with its lock.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "gui/graphics.h"
#include "gui/widget.h"

// The whole bar, and the busy block's step (a tenth).
constexpr int EG_PROGRESSBAR_ONE = 10000;
constexpr int EG_PROGRESSBAR_BUSY_STEP = EG_PROGRESSBAR_ONE / 10;
// Where the busy block turns back: nine tenths.
constexpr int EG_PROGRESSBAR_BUSY_LAST = 9 * EG_PROGRESSBAR_BUSY_STEP;

struct EG_ProgressBar {
    SDL_Color bar_color;
    // Bits 0-15 the fraction (0 ... EG_PROGRESSBAR_ONE; in busy mode the
    // block's position), bit 16 busy, bit 17 the block moving back.
    std::atomic<uint32_t> state;
    Uint32 timer;  // clock of the last repaint a tick made
};

// Fraction 0, not busy; the block moves forward first.
EG_Widget* EG_ProgressBar_Create(const char* name_ptr, SDL_Color colour, SDL_Color bar_colour,
                                 SDL_Rect area);
// fixed: ten thousandths, clamped to 0 ... EG_PROGRESSBAR_ONE. Leaves busy
// mode. No repaint: the next tick shows it. Safe from any thread.
EG_BOOL EG_ProgressBar_SetFraction(EG_Widget* widget, int fixed);
// done / total of the bar (done clamped to 0 ... total); EG_FALSE and no
// change for a total of 0 or less.
EG_BOOL EG_ProgressBar_SetFractionOf(EG_Widget* widget, int64_t done, int64_t total);
// Ten thousandths; in busy mode the block's position. Safe from any thread.
int EG_ProgressBar_GetFraction(EG_Widget* widget);
// Busy mode from position 0, moving forward; repaints.
EG_BOOL EG_ProgressBar_SetBusy(EG_Widget* widget);
EG_BOOL EG_ProgressBar_IsBusy(EG_Widget* widget);
EG_BOOL EG_ProgressBar_SetBarColor(EG_Widget* widget, SDL_Color colour);
SDL_Color EG_ProgressBar_GetBarColor(EG_Widget* widget);
