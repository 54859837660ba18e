// Button input: the handheld's stick and buttons (and, where there is one, a
// keyboard's cursor keys, Return and Escape) become a few GUI commands, posted
// back through the SDL event queue as user events, with auto-repeat for held
// directions. The screen held upside down reverses the directions and turns
// the face buttons (then on the left) into a direction pad.
//
// Joystick button numbers are the handheld's (0 up ... 18 stick click); on a
// desktop the virtual pad turns its keys into those button events before they
// reach here.
#pragma once

#include <SDL.h>

#include "gui/graphics.h"

// A GUI command event: type SDL_USEREVENT, this code, the command number in
// user.data1 (an integer stored in the pointer); user.data2 is not set.
constexpr int GUI_EVENT_CODE = 100;

// The command numbers.
enum : int {
    GUI_LEFT = 1,
    GUI_RIGHT = 2,
    GUI_UP = 3,
    GUI_DOWN = 4,
    GUI_PRESS = 5,  // posted just before every select pressed; no loop acts on it
    GUI_CLOSE = 6,  // leave the page or dialog
    GUI_SELECT_PRESSED = 10,
    GUI_SELECT_RELEASED = 11,
};

// The repeat interval button_initrepeat sets, and the one modal loops run at.
constexpr int GUI_REPEAT_DEFAULT = 50;
constexpr int GUI_REPEAT_MODAL = 5;

// Translates one SDL event into GUI commands (a null event is ignored).
// flipped: the screen's present orientation; a change since the previous call
// clears the vertical locks.
void button_translateevent(const SDL_Event* event, EG_BOOL flipped);

// One tick of the repeat countdowns (once per loop pass): a held direction
// posts its command again every interval ticks.
void button_repeattick();

// Lets go of everything held: no slot repeats, and no vertical lock swallows
// the next press.
void button_resetrepeat();

// The repeat interval in ticks; 0 or less: held directions never repeat.
void button_setrepeatinterval(int ticks);
int button_getrepeatinterval();

// Program start-up: the interval back to 50 and the table reset.
void button_initrepeat();

// Pushes a GUI command event into the SDL queue; EG_FALSE when SDL refuses it
// (the queue is full).
EG_BOOL button_postcommand(int command);

// The command number of a GUI command event; -1 for any other event.
int button_command(const SDL_Event& event);
