#include "host/gamepad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "controls/keymap.h"
#include "host/pad.h"

namespace {

bool Attached = false;
int Table[GamepadButtonCount];
bool Held[PadButtonCount];
Uint8 Hat = SDL_HAT_CENTERED;
int AxisX = 0, AxisY = 0;
int Direction = -1;  // the stick's position as the handheld's button, -1 centred

// The handheld's stick buttons by the direction's vertical and horizontal
// parts (-1 up/left, 0 none, 1 down/right).
int StickButton(int vertical, int horizontal)
{
    static const int buttons[3][3] = {
        {PadUpLeft, PadUp, PadUpRight},
        {PadLeft, -1, PadRight},
        {PadDownLeft, PadDown, PadDownRight},
    };
    return buttons[vertical + 1][horizontal + 1];
}

// The stick's position from the hat, or from the axes while the hat is
// centred: leaving one direction for another lets the old one go first, as
// the stick modes expect of a stick that is moved round.
void MoveStick(SDL_Event* event)
{
    int now = GamepadHatDirection(Hat);
    if (now < 0)
        now = GamepadAxesDirection(AxisX, AxisY);
    const int before = Direction;
    Direction = now;
    if (now == before) {
        event->type = SDL_NOEVENT;
        return;
    }
    if (before >= 0)
        Held[before] = false;
    if (now >= 0)
        Held[now] = true;
    if (before >= 0 && now >= 0) {
        *event = HandheldButtonEvent(before, false);
        SDL_Event press = HandheldButtonEvent(now, true);
        SDL_PushEvent(&press);
    } else {
        *event = before >= 0 ? HandheldButtonEvent(before, false) : HandheldButtonEvent(now, true);
    }
}

}  // namespace

SDL_Event HandheldButtonEvent(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.type = event.type;
    event.jbutton.which = HandheldEventDevice;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

void GamepadAttach()
{
    Attached = true;
    GamepadRelease();
}

bool GamepadAttached() { return Attached; }

void GamepadResetButtons()
{
    static const int defaults[] = {PadA, PadB, PadX, PadY, PadL, PadR, PadSelect, PadStart};
    for (int n = 0; n < GamepadButtonCount; ++n)
        Table[n] = n < 8 ? defaults[n] : -1;
}

namespace {
// The table starts as the defaults before anything reads it.
const bool TableReady = (GamepadResetButtons(), true);
}  // namespace

bool GamepadSetButton(int n, int handheld_button)
{
    if (n < 0 || n >= GamepadButtonCount || handheld_button < -1 ||
        handheld_button >= PadButtonCount)
        return false;
    Table[n] = handheld_button;
    return true;
}

int GamepadButton(int n) { return n >= 0 && n < GamepadButtonCount ? Table[n] : -1; }

bool GamepadOption(const char* name, const char* value)
{
    static const char prefix[] = "pad_button_";
    const size_t length = sizeof prefix - 1;
    if (!name || !value || strncasecmp(name, prefix, length) != 0)
        return false;
    char* end = nullptr;
    const long n = std::strtol(name + length, &end, 10);
    if (name[length] < '0' || name[length] > '9' || *end || n >= GamepadButtonCount) {
        std::fprintf(stderr, "Invalid gamepad button '%s': pad_button_0 to pad_button_%d.\n", name,
                    GamepadButtonCount - 1);
        return true;
    }
    // As in a mapping line, an empty value or NOTHING presses nothing.
    int button = -1;
    if (strcasecmp(value, "START") == 0)
        button = PadStart;
    else if (*value && strcasecmp(value, "NOTHING") != 0)
        button = buttonname_to_code(value);
    if (button == -1 && *value && strcasecmp(value, "NOTHING") != 0)
        button = PadButtonCount;  // a name that is no button
    if (button >= PadButtonCount) {
        std::fprintf(stderr, "Invalid button '%s' for %s: A, B, X, Y, L, R, SELECT, START, UP, DOWN, "
                    "LEFT, RIGHT, CLICK, VOLUP, VOLDOWN or NOTHING.\n",
                    value, name);
        return true;
    }
    GamepadSetButton(static_cast<int>(n), button);
    std::printf("Setting gamepad button %ld to %s.\n", n, button < 0 ? "NOTHING" : value);
    return true;
}

int GamepadHatDirection(Uint8 hat)
{
    const int vertical = (hat & SDL_HAT_UP) ? -1 : (hat & SDL_HAT_DOWN) ? 1 : 0;
    const int horizontal = (hat & SDL_HAT_LEFT) ? -1 : (hat & SDL_HAT_RIGHT) ? 1 : 0;
    return StickButton(vertical, horizontal);
}

int GamepadAxesDirection(int x, int y)
{
    const int ax = std::abs(x), ay = std::abs(y);
    if (ax <= GamepadDeadZone && ay <= GamepadDeadZone)
        return -1;
    // Eight sectors of 45 degrees: a part counts when the stick is within
    // 67.5 degrees of it (tan 22.5 degrees is about 0.414).
    const int vertical = ay * 1000 >= ax * 414 ? (y < 0 ? -1 : 1) : 0;
    const int horizontal = ax * 1000 >= ay * 414 ? (x < 0 ? -1 : 1) : 0;
    return StickButton(vertical, horizontal);
}

void GamepadTranslateEvent(SDL_Event* event)
{
    if (!Attached)
        return;
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        if (event->jbutton.which == HandheldEventDevice)
            return;
        const bool down = event->type == SDL_JOYBUTTONDOWN;
        const int button = GamepadButton(event->jbutton.button);
        if (button < 0) {
            event->type = SDL_NOEVENT;
            return;
        }
        Held[button] = down;
        *event = HandheldButtonEvent(button, down);
        return;
    }
    case SDL_JOYHATMOTION:
        if (event->jhat.hat != 0) {
            event->type = SDL_NOEVENT;
            return;
        }
        Hat = event->jhat.value;
        MoveStick(event);
        return;
    case SDL_JOYAXISMOTION:
        if (event->jaxis.axis > 1) {
            event->type = SDL_NOEVENT;
            return;
        }
        (event->jaxis.axis == 0 ? AxisX : AxisY) = event->jaxis.value;
        MoveStick(event);
        return;
    default: return;
    }
}

bool GamepadHolds(int handheld_button)
{
    return handheld_button >= 0 && handheld_button < PadButtonCount && Held[handheld_button];
}

void GamepadRelease()
{
    std::memset(Held, 0, sizeof Held);
    Hat = SDL_HAT_CENTERED;
    AxisX = AxisY = 0;
    Direction = -1;
}
