// The steps that drive keys and buttons: the BBC keyboard's matrix, the
// handheld's buttons, a gamepad's, the host keyboard, and the window's
// close.
#include <SDL.h>
#include <strings.h>

#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "controls/keymap.h"
#include "host/gamepad.h"
#include "host/main.h"
#include "runner.h"

namespace {

// Where each printable character is on the BBC keyboard, and whether it
// needs SHIFT. Letters follow caps lock when typed.
bool CharacterKey(char c, KeyStroke& key)
{
    struct Place {
        char c;
        int row, column;
        bool shift;
    };
    static const Place places[] = {
        {'0', 2, 7, false}, {'1', 3, 0, false}, {'2', 3, 1, false}, {'3', 1, 1, false},
        {'4', 1, 2, false}, {'5', 1, 3, false}, {'6', 3, 4, false}, {'7', 2, 4, false},
        {'8', 1, 5, false}, {'9', 2, 6, false}, {'!', 3, 0, true},  {'"', 3, 1, true},
        {'#', 1, 1, true},  {'$', 1, 2, true},  {'%', 1, 3, true},  {'&', 3, 4, true},
        {'\'', 2, 4, true}, {'(', 1, 5, true},  {')', 2, 6, true},  {'-', 1, 7, false},
        {'=', 1, 7, true},  {'^', 1, 8, false}, {'~', 1, 8, true},  {'\\', 7, 8, false},
        {'|', 7, 8, true},  {'@', 4, 7, false}, {'[', 3, 8, false}, {'{', 3, 8, true},
        {'_', 2, 8, false}, {'`', 2, 8, true},  {';', 5, 7, false}, {'+', 5, 7, true},
        {':', 4, 8, false}, {'*', 4, 8, true},  {']', 5, 8, false}, {'}', 5, 8, true},
        {',', 6, 6, false}, {'<', 6, 6, true},  {'.', 6, 7, false}, {'>', 6, 7, true},
        {'/', 6, 8, false}, {'?', 6, 8, true},  {' ', 6, 2, false}, {'\n', 4, 9, false},
        {'\t', 6, 0, false}, {'\b', 5, 9, false}, {27, 7, 0, false},
    };
    static const char* const letter_names[26] = {
        "BBC_A", "BBC_B", "BBC_C", "BBC_D", "BBC_E", "BBC_F", "BBC_G", "BBC_H", "BBC_I",
        "BBC_J", "BBC_K", "BBC_L", "BBC_M", "BBC_N", "BBC_O", "BBC_P", "BBC_Q", "BBC_R",
        "BBC_S", "BBC_T", "BBC_U", "BBC_V", "BBC_W", "BBC_X", "BBC_Y", "BBC_Z",
    };
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        bool upper = c <= 'Z';
        int code = keyname_to_code(letter_names[(upper ? c - 'A' : c - 'a')]);
        translate_key(code, &key.row, &key.column);
        key.shift = false;
        key.letter = true;
        key.upper = upper;
        return true;
    }
    for (const Place& p : places) {
        if (p.c == c) {
            key = KeyStroke{p.row, p.column, p.shift, false, false};
            return true;
        }
    }
    return false;
}

// "\n" in the text is RETURN and "\\" a backslash, as a shell passes them.
bool ParseTypedText(const std::string& text, std::vector<KeyStroke>& keys, std::string& bad)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n' || next == 'r') {
                c = '\n';
                ++i;
            } else if (next == 't') {
                c = '\t';
                ++i;
            } else if (next == '\\') {
                ++i;
            }
        } else if (c == '\r') {
            c = '\n';
        }
        KeyStroke key{};
        if (!CharacterKey(c, key)) {
            bad = std::string(1, c);
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

// NAME, NAME:down or NAME:up: the name, and the action into `action`.
std::string KeyNameAndAction(const std::string& text, KeyAction& action)
{
    std::string::size_type colon = text.rfind(':');
    if (colon != std::string::npos && colon > 0) {
        std::string how = text.substr(colon + 1);
        if (how == "down" || how == "up") {
            action = how == "down" ? KeyAction::Down : KeyAction::Up;
            return text.substr(0, colon);
        }
    }
    return text;
}

// The handheld's physical buttons: the names of the normal set, START, and
// the stick's diagonals, which have no mapping of their own.
int PhysicalButton(const std::string& name)
{
    static const struct {
        const char* name;
        int button;
    } extra[] = {{"START", 8}, {"UPLEFT", 1}, {"DOWNLEFT", 3}, {"DOWNRIGHT", 5}, {"UPRIGHT", 7}};
    for (const auto& e : extra)
        if (strcasecmp(name.c_str(), e.name) == 0)
            return e.button;
    const int code = buttonname_to_code(name.c_str());
    return code >= 0 && code <= 18 ? code : -1;
}

// A handheld button event, as the event loop gets it from the joystick.
SDL_Event ButtonEvent(int button, bool down) { return HandheldButtonEvent(button, down); }

// A desktop gamepad's own events, as SDL gives them from joystick 0 (the
// program turns them into the handheld's buttons). The first posted
// attaches the gamepad, as opening joystick 0 does.
SDL_Event PadButtonEvent(int button, bool down)
{
    if (!GamepadAttached())
        GamepadAttach();
    SDL_Event event = ButtonEvent(button, down);
    event.jbutton.which = 0;
    return event;
}

// The hat at a direction (its SDL_HAT_ bits in the code) while down, centred
// when let go.
SDL_Event PadHatEvent(int hat, bool down)
{
    if (!GamepadAttached())
        GamepadAttach();
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.type = event.type;
    event.jhat.value = static_cast<Uint8>(down ? hat : SDL_HAT_CENTERED);
    return event;
}

// An axis moved to a value: the code is axis * 65536 + value + 32768.
SDL_Event PadAxisEvent(int code, bool)
{
    if (!GamepadAttached())
        GamepadAttach();
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.type = event.type;
    event.jaxis.axis = static_cast<Uint8>(code / 65536);
    event.jaxis.value = static_cast<Sint16>(code % 65536 - 32768);
    return event;
}

int HatBits(const std::string& name)
{
    static const struct {
        const char* name;
        int bits;
    } hats[] = {
        {"CENTERED", SDL_HAT_CENTERED}, {"CENTRED", SDL_HAT_CENTERED},
        {"UP", SDL_HAT_UP},             {"DOWN", SDL_HAT_DOWN},
        {"LEFT", SDL_HAT_LEFT},         {"RIGHT", SDL_HAT_RIGHT},
        {"UPLEFT", SDL_HAT_LEFTUP},     {"UPRIGHT", SDL_HAT_RIGHTUP},
        {"DOWNLEFT", SDL_HAT_LEFTDOWN}, {"DOWNRIGHT", SDL_HAT_RIGHTDOWN},
    };
    for (const auto& h : hats)
        if (strcasecmp(name.c_str(), h.name) == 0)
            return h.bits;
    return -1;
}


const StepDef KeyRows[] = {
    {"--type", "TEXT", "type TEXT on the BBC keyboard (\\n is RETURN)", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         std::string bad;
         if (!ParseTypedText(v, step.keys, bad))
             BadArguments("--type cannot type the character '" + bad + "'");
     },
     [](Runner& runner, const Step& step) {
         for (const KeyStroke& key : step.keys)
             runner.Stroke(key);
         return ExitOk;
     }},
    {"--key", "NAME[:down|:up]", "press and release (or only press, or release) a BBC key",
     WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         std::string name = KeyNameAndAction(v, step.action);
         KeyStroke key{};
         if (!translate_key(keyname_to_code(name.c_str()), &key.row, &key.column))
             BadArguments("--key: '" + name + "' is not a BBC key");
         step.keys.push_back(key);
     },
     [](Runner& runner, const Step& step) {
         const KeyStroke& key = step.keys[0];
         if (step.action == KeyAction::PressAndRelease)
             runner.Stroke(key);
         else if (step.action == KeyAction::Down)
             MatrixKeyDown(key.row, key.column);
         else
             MatrixKeyUp(key.row, key.column);
         return ExitOk;
     }},
    {"--button", "NAME[:down|:up]",
     "press and release (or press, or release) a handheld\n"
     "button: A, B, X, Y, L, R, SELECT, START, UP, ...,\n"
     "and the stick's UPLEFT, UPRIGHT, DOWNLEFT, DOWNRIGHT",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         std::string name = KeyNameAndAction(v, step.action);
         step.number = PhysicalButton(name);
         if (step.number < 0)
             BadArguments("--button: '" + name + "' is not a button of the handheld");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, ButtonEvent, static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--pad-button", "N[:down|:up]",
     "the same for button N of a gamepad (joystick 0),\n"
     "as its driver numbers them: 0 south/A, 1 east/B, ...",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         const std::string n = KeyNameAndAction(v, step.action);
         if (!ParseWhole(n, 0, 255, step.number))
             BadArguments("--pad-button wants a button number 0-255, not '" + n + "'");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, PadButtonEvent, static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--pad-hat", "DIR[:down|:up]",
     "the gamepad's hat (d-pad) to UP, DOWN, LEFT, RIGHT,\n"
     "UPLEFT, ... and back to the centre (or only there,\n"
     "or only back), as --button",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         const std::string name = KeyNameAndAction(v, step.action);
         step.number = HatBits(name);
         if (step.number < 0)
             BadArguments("--pad-hat: '" + name + "' is not a direction");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, PadHatEvent, static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--pad-axis", "N VALUE",
     "move the gamepad's axis N (0 across, 1 down) to\nVALUE, -32768 to 32767, and leave it there",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         const std::string::size_type space = v.find(' ');
         long axis = 0, value = 0;
         if (space == std::string::npos || !ParseWhole(v.substr(0, space), 0, 255, axis) ||
             !ParseWhole(v.substr(space + 1), -32768, 32767, value))
             BadArguments("--pad-axis wants an axis 0-255 and a value -32768 to 32767, not '" +
                          v + "'");
         step.number = axis * 65536 + value + 32768;
     },
     [](Runner& runner, const Step& step) {
         runner.Press(KeyAction::Down, PadAxisEvent, static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--host-key", "NAME[:down|:up]",
     "the same for a host key by its SDL name (PAUSE,\n"
     "F2, RETURN, UP, a, ...), as the window's keyboard",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         std::string name = KeyNameAndAction(v, step.action);
         step.number = keyname_to_code(name.c_str());
         if (name.empty() || step.number < 0 || step.number > HostKeyLast)
             BadArguments("--host-key: '" + name + "' is not a host key");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, HostKeyEvent, static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--host-type", "TEXT",
     "type TEXT as a fast typist: every host key press and\n"
     "release posted at once, with no emulation between",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         std::string bad;
         if (!ParseTypedText(v, step.keys, bad))
             BadArguments("--host-type cannot type the character '" + bad + "'");
     },
     [](Runner& runner, const Step& step) {
         runner.HostType(step.keys);
         return ExitOk;
     }},
    {"--close-window", nullptr, "close the program's window (the quit event), as a\nwindow manager does",
     InWindow, nullptr,
     [](Runner& runner, const Step&) {
         runner.CloseWindow();
         return ExitOk;
     }},
};

}  // namespace

// A host key event, as the event loop gets it from the window.
SDL_Event HostKeyEvent(int key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = static_cast<SDLKey>(key);
    return event;
}

const StepGroup KeySteps = GroupOf(KeyRows);
