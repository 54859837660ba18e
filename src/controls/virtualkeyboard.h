// The on-screen keyboard: a picture of the BBC Micro keyboard over the
// bottom 135 lines of the screen (the top ones, turned round, when the
// screen is flipped), through which every key, Break included, is typed
// with the stick and a button. Ctrl and Shift latch until the next key is
// released; the caps lock and shift lock LEDs follow the System VIA's latch.
//
// The picture, the key highlights and the LEDs are cut from one 8-bit
// bitmap (VIRTUAL_KEYBOARD_LOC) into eleven surfaces, each with a copy
// turned by 180 degrees for the flipped screen.
#pragma once

#include <SDL.h>

#include <string>

#include "controls/virtualkeyboard_keys.h"

// The directions of vkbd_move.
enum VkbdDirection : int { VKBD_LEFT = 0, VKBD_RIGHT = 1, VKBD_UP = 2, VKBD_DOWN = 3 };

// Loads the picture for drawing on `screen` and installs its palette as the
// screen's. The key table starts afresh: the space bar selected, nothing
// pressed or latched. 1 on success; 0 after its message, with nothing left
// allocated.
int vkbd_load(SDL_Surface* screen);

// Frees every surface that exists (at program exit; safe to call twice).
void vkbd_free();

// The whole keyboard: the background, every key not in its normal look,
// and, while it is shown, the LEDs.
void vkbd_draw();

// One key in its present look; nothing for an index outside the keys in
// use, or while the keyboard is hidden.
void vkbd_draw_key(int index);

// Selection moves, ignored between a press and its release.
void vkbd_move(int direction);

// The press button went down / came up on the selected key.
void vkbd_press();
void vkbd_release();

// The LEDs brought up to date, at most once per emulated field.
void vkbd_update_leds();

// Showing and hiding (START, F11). Showing lets go of the mapped buttons'
// keys and the button repeat, then draws the keyboard. Hiding lets go of a
// key pressed on it first (a latched Ctrl or Shift stays down until the
// next key typed on it), then clears the screen for the emulation.
void vkbd_show();
void vkbd_hide();
void vkbd_toggle();

// Lets go of a key pressed on the keyboard and not yet released, as its
// button's release would (the menu opening over it, the keyboard hidden).
void vkbd_release_pressed();

// A latched Ctrl or Shift whose matrix key something else has let go of
// (the menu lets go of SHIFT, a message box of every key) is latched no
// more, and no longer drawn held.
void vkbd_sync_latches();

// What the keyboard holds, for the runner and the tests.
int vkbd_selected_key();
int vkbd_key_state(int index);  // -1 outside the table
int vkbd_neighbour(int index, int direction);  // vkbd_keys::None when there is none
bool vkbd_key_busy();
bool vkbd_ctrl_latched();
bool vkbd_shift_latched();
// The LEDs as last drawn: 0 tape, 1 caps lock, 2 shift lock.
int vkbd_led_drawn(int which);
bool vkbd_loaded();

// One line: shown or hidden, the selected key, the keys held and pressed,
// the latches and the LEDs as drawn.
std::string vkbd_describe();

// The per-draw and per-event trace lines, on standard output; off unless
// asked for (the runner's --trace-keyboard).
extern bool VkbdTrace;

// Tests: the nth surface vkbd_load makes (from 0) fails as if SDL could
// not make it; -1 (the default) makes none fail.
void vkbd_fail_surface_at(int n);
