// The one modal loop every page and dialog runs around its window: SDL
// events are polled until the queue is empty, GUI commands go to the page or
// dialog, anything else through the button translation, and every event on
// to the window; on an empty queue the loop waits 40 ms, ticks the key
// repeat, updates the display and posts the window's tick. Its time, waits
// and display updates go through the host services, so that in the headless
// runner a dialog runs on virtual time, at full speed.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"

struct EG_Window;

// What one page or dialog does with the loop. Every function gets `data`.
struct EG_ModalLoop {
    // The window events go to; a page may change it while the loop runs.
    EG_Window* (*window)(void* data);
    // A GUI command: left, right, up, down, close, select pressed, select
    // released (the press command and the window's own user events too).
    void (*command)(void* data, int command);
    // True once the page or dialog is finished.
    EG_BOOL (*done)(void* data);
    void* data;
    // Every polled event that is not a GUI command, before the button
    // translation sees it: for a dialog that also answers the keyboard,
    // the pointer or particular buttons directly. Null: none.
    void (*event)(void* data, const SDL_Event& event);
};

// Runs the loop until done: the repeat table is reset and the repeat interval
// set to 5 ticks for its length, then both put back. A select released
// without its press in this loop is dropped. A quit request the loop saw (it
// closes the page or dialog) is posted again once the loop has ended, so
// that the program still quits.
void EG_ModalLoop_Run(const EG_ModalLoop& loop);

// How many modal loops are running (they nest: a box over a menu page).
int EG_ModalLoop_Depth();

// Called at the start of every idle pass, with the loop's window, when the
// SDL queue is empty; null in the program. The headless runner runs its
// scripted steps for open windows from here.
extern void (*EG_ModalLoop_IdleHook)(EG_Window* window);

// Called with every event the loop polls, before anything else sees it, so
// that the host can put its own events in the handheld's terms (on a
// desktop the virtual pad's keys become joystick buttons). Null: none.
extern void (*EG_ModalLoop_HostEventHook)(SDL_Event* event);
