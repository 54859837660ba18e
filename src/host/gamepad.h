// A desktop gamepad as the handheld's stick and buttons: joystick 0's first
// hat and its first two axes make the eight-way stick, and its buttons reach
// the handheld's buttons through a table (the layout Linux's common pad
// drivers report, remappable with SET pad_button_N). The handheld's own
// joystick already speaks the handheld's numbering and is not translated.
#pragma once

#include <SDL.h>

// Handheld button events the program makes itself (the virtual pad's keys,
// a script's buttons) carry this device number, so that they are never
// taken for a gamepad's own numbering.
constexpr Uint8 HandheldEventDevice = 0xFF;

// Such an event: the handheld's button pressed or let go.
SDL_Event HandheldButtonEvent(int button, bool down);

// Gamepad buttons the table covers.
constexpr int GamepadButtonCount = 32;

// An axis within this distance of its centre counts as centred.
constexpr int GamepadDeadZone = 8000;

// From now on joystick events (device 0) are a gamepad's and are
// translated: the program calls it when it opens joystick 0 on a desktop,
// the headless runner before it injects a gamepad's events.
void GamepadAttach();
bool GamepadAttached();

// The table back to its defaults: 0 A, 1 B, 2 X, 3 Y, 4 L, 5 R, 6 SELECT,
// 7 START; the others press nothing.
void GamepadResetButtons();
// Button n of the gamepad presses the handheld button (-1: nothing).
bool GamepadSetButton(int n, int handheld_button);
int GamepadButton(int n);

// "SET pad_button_N = NAME": true when name is such an option (a bad value
// is said and leaves the table as it was).
bool GamepadOption(const char* name, const char* value);

// The stick's eight-way position from a hat's bits or from two axes: -1
// centred, else the handheld's direction button (0 up, 1 up-left, ... 7
// up-right).
int GamepadHatDirection(Uint8 hat);
int GamepadAxesDirection(int x, int y);

// A gamepad event becomes the handheld button event it stands for, in
// place; when it stands for two (the stick leaving one direction for
// another: the old one's release, then the new one's press) the second is
// pushed to SDL's queue. One that stands for none becomes SDL_NOEVENT.
// Other events, and any while no gamepad is attached, stay as they are.
void GamepadTranslateEvent(SDL_Event* event);

// Whether the gamepad holds a handheld button down.
bool GamepadHolds(int handheld_button);

// Every held direction and button let go (a new gamepad, a reset).
void GamepadRelease();
