#include "host/pad.h"

#include "host/gamepad.h"
#include "host/host.h"

// Keypad for the stick and the face buttons, Home/End for the shoulders,
// Page Up/Down for the volume: none of them is a BBC key.
const SDLKey PadKeys[PadButtonCount] = {
    SDLK_KP8,      SDLK_KP7,    SDLK_KP4,     SDLK_KP1,   SDLK_KP2,        SDLK_KP3,
    SDLK_KP6,      SDLK_KP9,    SDLK_KP_ENTER, SDLK_KP_PLUS, SDLK_HOME,    SDLK_END,
    SDLK_KP0,      SDLK_KP_PERIOD, SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY, SDLK_PAGEUP, SDLK_PAGEDOWN,
    SDLK_KP5,
};

namespace {
bool Enabled = false;
bool Held[PadButtonCount];

int ButtonForKey(SDLKey key)
{
    for (int b = 0; b < PadButtonCount; ++b)
        if (PadKeys[b] == key)
            return b;
    return -1;
}
}  // namespace

void PadEnable() { Enabled = true; }

bool PadEnabled() { return Enabled; }

bool PadTranslateEvent(SDL_Event* event)
{
    if (!Enabled)
        return false;
    if (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP) {
        // A button event the handheld's numbering (a script's, a gamepad's
        // once translated): the pad stands for the stick, so it is held too.
        if (event->jbutton.button < PadButtonCount)
            Held[event->jbutton.button] = event->type == SDL_JOYBUTTONDOWN;
        return false;
    }
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP)
        return false;
    const int button = ButtonForKey(event->key.keysym.sym);
    if (button < 0)
        return false;
    const bool down = event->type == SDL_KEYDOWN;
    Held[button] = down;
    *event = HandheldButtonEvent(button, down);
    return true;
}

int JoystickButtonState(int button)
{
    if (button < 0 || button >= PadButtonCount)
        return 0;
#if RAVLOX_GP2X
    if (Joystick)
        return SDL_JoystickGetButton(Joystick, button);
#endif
    return (Enabled && Held[button]) || GamepadHolds(button) ? 1 : 0;
}
