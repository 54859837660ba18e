// The virtual pad: on a desktop, keys that reach no BBC key stand in for the
// handheld's stick and buttons (beside a gamepad too).
#pragma once

#include <SDL.h>

// Handheld joystick button numbers.
enum PadButton {
    PadUp = 0, PadUpLeft = 1, PadLeft = 2, PadDownLeft = 3, PadDown = 4, PadDownRight = 5,
    PadRight = 6, PadUpRight = 7, PadStart = 8, PadSelect = 9, PadL = 10, PadR = 11,
    PadA = 12, PadB = 13, PadX = 14, PadY = 15, PadVolUp = 16, PadVolDown = 17, PadClick = 18,
    PadButtonCount = 19
};

// The host key that stands for each button (index: button number).
extern const SDLKey PadKeys[PadButtonCount];

void PadEnable();
bool PadEnabled();

// A pad key event becomes the joystick button event it stands for, in
// place; returns false (event untouched) for any other event. While the
// pad stands in, a joystick button event (sent by a script) holds or lets
// go of the pad's button as its key would. Its events carry the device
// number HandheldEventDevice.
bool PadTranslateEvent(SDL_Event* event);

// Whether a button is held: from the joystick, or from the pad.
int JoystickButtonState(int button);
