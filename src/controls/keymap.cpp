// Key names and key codes, and the translation of key codes to positions
// in the BBC keyboard matrix.
#include "controls/keymap.h"

#include <SDL.h>

#include <cstddef>
#include <cstdio>

#include "chips/sysvia.h"
#include "controls/keyhold.h"
#include "core/frontend.h"

namespace {

constexpr int BbcRows = 8;
constexpr int BbcColumns = 10;

// Canonical names by matrix row and column. Row 0 has only SHIFT and CTRL;
// the rest of it is not a key.
constexpr const char* BbcKeyNames[BbcRows][BbcColumns] = {
    {"BBC_SHIFT", "BBC_CTRL", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"BBC_Q", "BBC_3", "BBC_4", "BBC_5", "BBC_F4", "BBC_8", "BBC_F7", "BBC_EQUALS", "BBC_CARET",
     "BBC_LEFT"},
    {"BBC_F0", "BBC_W", "BBC_E", "BBC_T", "BBC_7", "BBC_I", "BBC_9", "BBC_0", "BBC_UNDERSCORE",
     "BBC_DOWN"},
    {"BBC_1", "BBC_2", "BBC_D", "BBC_R", "BBC_6", "BBC_U", "BBC_O", "BBC_P", "BBC_LEFTSBRACKET",
     "BBC_UP"},
    {"BBC_CAPSLOCK", "BBC_A", "BBC_X", "BBC_F", "BBC_Y", "BBC_J", "BBC_K", "BBC_AT",
     "BBC_ASTERIX", "BBC_RETURN"},
    {"BBC_SHIFTLOCK", "BBC_S", "BBC_C", "BBC_G", "BBC_H", "BBC_N", "BBC_L", "BBC_PLUS",
     "BBC_RIGHTSBRACKET", "BBC_DELETE"},
    {"BBC_TAB", "BBC_Z", "BBC_SPACE", "BBC_V", "BBC_B", "BBC_M", "BBC_COMMA", "BBC_PERIOD",
     "BBC_FORWARDSLASH", "BBC_COPY"},
    {"BBC_ESCAPE", "BBC_F1", "BBC_F2", "BBC_F3", "BBC_F5", "BBC_F6", "BBC_F8", "BBC_F9",
     "BBC_BACKSLASH", "BBC_RIGHT"},
};

// Further names accepted when reading, so that a mapping file can name a
// key by either of its legends or by the character itself. Never written.
struct BbcAlias {
    const char* alias;
    const char* canonical;
};
constexpr BbcAlias BbcAliases[] = {
    {"BBC_EXCLAIMATION", "BBC_1"},
    {"BBC_!", "BBC_1"},
    {"BBC_DOUBLEQUOTE", "BBC_2"},
    {"BBC_\"", "BBC_2"},
    {"BBC_HASH", "BBC_3"},
    {"BBC_#", "BBC_3"},
    {"BBC_DOLLAR", "BBC_4"},
    {"BBC_$", "BBC_4"},
    {"BBC_PERCENT", "BBC_5"},
    {"BBC_%", "BBC_5"},
    {"BBC_AMPERSAND", "BBC_6"},
    {"BBC_&", "BBC_6"},
    {"BBC_QUOTE", "BBC_7"},
    {"BBC_'", "BBC_7"},
    {"BBC_`", "BBC_7"},
    {"BBC_LEFTBRACKET", "BBC_8"},
    {"BBC_(", "BBC_8"},
    {"BBC_RIGHTBRACKET", "BBC_9"},
    {"BBC_)", "BBC_9"},
    {"BBC_=", "BBC_EQUALS"},
    {"BBC_MINUS", "BBC_EQUALS"},
    {"BBC_-", "BBC_EQUALS"},
    {"BBC_DASH", "BBC_EQUALS"},
    {"BBC_HYPHEN", "BBC_EQUALS"},
    {"BBC_^", "BBC_CARET"},
    {"BBC_TILDE", "BBC_CARET"},
    {"BBC_~", "BBC_CARET"},
    {"BBC_\\", "BBC_BACKSLASH"},
    {"BBC_BAR", "BBC_BACKSLASH"},
    {"BBC_|", "BBC_BACKSLASH"},
    {"BBC_VERTICALBAR", "BBC_BACKSLASH"},
    {"BBC_@", "BBC_AT"},
    {"BBC_ATSIGN", "BBC_AT"},
    {"BBC_LEFTSQUAREBRACKET", "BBC_LEFTSBRACKET"},
    {"BBC_[", "BBC_LEFTSBRACKET"},
    {"BBC_LEFTCBRACKET", "BBC_LEFTSBRACKET"},
    {"BBC_LEFTCURLYBRACKET", "BBC_LEFTSBRACKET"},
    {"BBC_{", "BBC_LEFTSBRACKET"},
    {"BBC__", "BBC_UNDERSCORE"},
    {"BBC_POUND", "BBC_UNDERSCORE"},
    {"BBC_CONTROL", "BBC_CTRL"},
    {"BBC_+", "BBC_PLUS"},
    {"BBC_SEMICOLON", "BBC_PLUS"},
    {"BBC_;", "BBC_PLUS"},
    {"BBC_*", "BBC_ASTERIX"},
    {"BBC_COLON", "BBC_ASTERIX"},
    {"BBC_:", "BBC_ASTERIX"},
    {"BBC_RIGHTSQUAREBRACKET", "BBC_RIGHTSBRACKET"},
    {"BBC_]", "BBC_RIGHTSBRACKET"},
    {"BBC_RIGHTCBRACKET", "BBC_RIGHTSBRACKET"},
    {"BBC_RIGHTCURLYBRACKET", "BBC_RIGHTSBRACKET"},
    {"BBC_}", "BBC_RIGHTSBRACKET"},
    {"BBC_ENTER", "BBC_RETURN"},
    {"BBC_LEFTSHIFT", "BBC_SHIFT"},
    {"BBC_LEFT_SHIFT", "BBC_SHIFT"},
    {"BBC_LSHIFT", "BBC_SHIFT"},
    {"BBC_L_SHIFT", "BBC_SHIFT"},
    {"BBC_RIGHTSHIFT", "BBC_SHIFT"},
    {"BBC_RIGHT_SHIFT", "BBC_SHIFT"},
    {"BBC_RSHIFT", "BBC_SHIFT"},
    {"BBC_R_SHIFT", "BBC_SHIFT"},
    {"BBC_,", "BBC_COMMA"},
    {"BBC_LEFTABRACKET", "BBC_COMMA"},
    {"BBC_LEFTANGLEBRACKET", "BBC_COMMA"},
    {"BBC_<", "BBC_COMMA"},
    {"BBC_.", "BBC_PERIOD"},
    {"BBC_RIGHTABRACKET", "BBC_PERIOD"},
    {"BBC_RIGHTANGLEBRACKET", "BBC_PERIOD"},
    {"BBC_>", "BBC_PERIOD"},
    {"BBC_/", "BBC_FORWARDSLASH"},
    {"BBC_QUESTION", "BBC_FORWARDSLASH"},
    {"BBC_?", "BBC_FORWARDSLASH"},
    {"BBC_QUESTIONMARK", "BBC_FORWARDSLASH"},
    {"BBC_DEL", "BBC_DELETE"},
    {"BBC_BACKSPACE", "BBC_DELETE"},
};

struct KeyName {
    const char* name;
    int code;
};

// Host key names in the order they are tried, which is also the order that
// picks the name written for a code. "F0" comes first so that SDL's F10,
// the BBC f0 key, is written as the key it presses; "COLON" shares QUOTE's
// code because that host key carries the BBC colon. COMPOSE has no name.
constexpr KeyName HostKeyNames[] = {
    {"BACKSPACE", SDLK_BACKSPACE},
    {"TAB", SDLK_TAB},
    {"CLEAR", SDLK_CLEAR},
    {"RETURN", SDLK_RETURN},
    {"ESCAPE", SDLK_ESCAPE},
    {"SPACE", SDLK_SPACE},
    {"EXCLAIM", SDLK_EXCLAIM},
    {"QUOTEDBL", SDLK_QUOTEDBL},
    {"HASH", SDLK_HASH},
    {"PAUSE", SDLK_PAUSE},
    {"DOLLAR", SDLK_DOLLAR},
    {"AMPERSAND", SDLK_AMPERSAND},
    {"QUOTE", SDLK_QUOTE},
    {"LEFTPAREN", SDLK_LEFTPAREN},
    {"RIGHTPAREN", SDLK_RIGHTPAREN},
    {"ASTERISK", SDLK_ASTERISK},
    {"PLUS", SDLK_PLUS},
    {"COMMA", SDLK_COMMA},
    {"MINUS", SDLK_MINUS},
    {"PERIOD", SDLK_PERIOD},
    {"SLASH", SDLK_SLASH},
    {"0", SDLK_0},
    {"1", SDLK_1},
    {"2", SDLK_2},
    {"3", SDLK_3},
    {"4", SDLK_4},
    {"5", SDLK_5},
    {"6", SDLK_6},
    {"7", SDLK_7},
    {"8", SDLK_8},
    {"9", SDLK_9},
    {"COLON", SDLK_QUOTE},
    {"SEMICOLON", SDLK_SEMICOLON},
    {"LESS", SDLK_LESS},
    {"EQUALS", SDLK_EQUALS},
    {"GREATER", SDLK_GREATER},
    {"QUESTION", SDLK_QUESTION},
    {"AT", SDLK_AT},
    {"LEFTBRACKET", SDLK_LEFTBRACKET},
    {"BACKSLASH", SDLK_BACKSLASH},
    {"RIGHTBRACKET", SDLK_RIGHTBRACKET},
    {"CARET", SDLK_CARET},
    {"UNDERSCORE", SDLK_UNDERSCORE},
    {"BACKQUOTE", SDLK_BACKQUOTE},
    {"a", SDLK_a},
    {"b", SDLK_b},
    {"c", SDLK_c},
    {"d", SDLK_d},
    {"e", SDLK_e},
    {"f", SDLK_f},
    {"g", SDLK_g},
    {"h", SDLK_h},
    {"i", SDLK_i},
    {"j", SDLK_j},
    {"k", SDLK_k},
    {"l", SDLK_l},
    {"m", SDLK_m},
    {"n", SDLK_n},
    {"o", SDLK_o},
    {"p", SDLK_p},
    {"q", SDLK_q},
    {"r", SDLK_r},
    {"s", SDLK_s},
    {"t", SDLK_t},
    {"u", SDLK_u},
    {"v", SDLK_v},
    {"w", SDLK_w},
    {"x", SDLK_x},
    {"y", SDLK_y},
    {"z", SDLK_z},
    {"DELETE", SDLK_DELETE},
    {"KP0", SDLK_KP0},
    {"KP1", SDLK_KP1},
    {"KP2", SDLK_KP2},
    {"KP3", SDLK_KP3},
    {"KP4", SDLK_KP4},
    {"KP5", SDLK_KP5},
    {"KP6", SDLK_KP6},
    {"KP7", SDLK_KP7},
    {"KP8", SDLK_KP8},
    {"KP9", SDLK_KP9},
    {"KP_PERIOD", SDLK_KP_PERIOD},
    {"KP_DIVIDE", SDLK_KP_DIVIDE},
    {"KP_MULTIPLY", SDLK_KP_MULTIPLY},
    {"KP_MINUS", SDLK_KP_MINUS},
    {"KP_PLUS", SDLK_KP_PLUS},
    {"KP_ENTER", SDLK_KP_ENTER},
    {"KP_EQUALS", SDLK_KP_EQUALS},
    {"UP", SDLK_UP},
    {"DOWN", SDLK_DOWN},
    {"RIGHT", SDLK_RIGHT},
    {"LEFT", SDLK_LEFT},
    {"INSERT", SDLK_INSERT},
    {"HOME", SDLK_HOME},
    {"END", SDLK_END},
    {"PAGEUP", SDLK_PAGEUP},
    {"PAGEDOWN", SDLK_PAGEDOWN},
    {"F0", SDLK_F10},
    {"F1", SDLK_F1},
    {"F2", SDLK_F2},
    {"F3", SDLK_F3},
    {"F4", SDLK_F4},
    {"F5", SDLK_F5},
    {"F6", SDLK_F6},
    {"F7", SDLK_F7},
    {"F8", SDLK_F8},
    {"F9", SDLK_F9},
    {"F10", SDLK_F10},
    {"F11", SDLK_F11},
    {"F12", SDLK_F12},
    {"F13", SDLK_F13},
    {"F14", SDLK_F14},
    {"F15", SDLK_F15},
    {"NUMLOCK", SDLK_NUMLOCK},
    {"CAPSLOCK", SDLK_CAPSLOCK},
    {"SCROLLOCK", SDLK_SCROLLOCK},
    {"RSHIFT", SDLK_RSHIFT},
    {"LSHIFT", SDLK_LSHIFT},
    {"SHIFT", SDLK_LSHIFT},
    {"RCTRL", SDLK_RCTRL},
    {"LCTRL", SDLK_LCTRL},
    {"CTRL", SDLK_LCTRL},
    {"RALT", SDLK_RALT},
    {"LALT", SDLK_LALT},
    {"RMETA", SDLK_RMETA},
    {"LMETA", SDLK_LMETA},
    {"LSUPER", SDLK_LSUPER},
    {"RSUPER", SDLK_RSUPER},
    {"MODE", SDLK_MODE},
    {"HELP", SDLK_HELP},
    {"PRINT", SDLK_PRINT},
    {"SYSREQ", SDLK_SYSREQ},
    {"BREAK", SDLK_BREAK},
    {"MENU", SDLK_MENU},
    {"POWER", SDLK_POWER},
    {"EURO", SDLK_EURO},
};

constexpr KeyName ButtonNames[] = {
    {"UP", 0},      {"LEFT", 2},   {"DOWN", 4}, {"RIGHT", 6}, {"SELECT", 9},
    {"L", 10},      {"R", 11},     {"A", 12},   {"B", 13},    {"X", 14},
    {"Y", 15},      {"VOLUP", 16}, {"VOLDOWN", 17},           {"CLICK", 18},
};

// Mapping files are written by hand, so names match in any case. Only
// ASCII letters fold: the names themselves are ASCII.
char FoldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    return *a == *b;
}

// Key code of a canonical BBC name, KeyCodeNone when it is not one.
int BbcGridCode(const char* name)
{
    for (int row = 0; row < BbcRows; ++row)
        for (int column = 0; column < BbcColumns; ++column)
            if (BbcKeyNames[row][column] && SameName(name, BbcKeyNames[row][column]))
                return BbcKeyCode(row, column);
    return KeyCodeNone;
}

constexpr KeyTranslationRow Own(int row, int column)
{
    return {BbcKeyCode(row, column), row, column};
}

}  // namespace

int keyname_to_code(const char* name)
{
    if (!name || !*name)
        return KeyCodeNothing;
    int code = BbcGridCode(name);
    if (code != KeyCodeNone)
        return code;
    for (const BbcAlias& a : BbcAliases)
        if (SameName(name, a.alias))
            return BbcGridCode(a.canonical);
    if (SameName(name, "VOLUME"))
        return KeyCodeVolume;
    if (SameName(name, "NOTHING"))
        return KeyCodeNothing;
    for (const KeyName& k : HostKeyNames)
        if (SameName(name, k.name))
            return k.code;
    return KeyCodeNone;
}

const char* keycode_to_name(int code)
{
    // Aliases always name a grid key, which has its grid name first.
    if (code >= BbcKeyBase && code < BbcKeyCode(BbcRows, 0)) {
        int offset = code - BbcKeyBase;
        if (const char* name = BbcKeyNames[offset / BbcColumns][offset % BbcColumns])
            return name;
    }
    if (code == KeyCodeVolume)
        return "VOLUME";
    if (code == KeyCodeNothing)
        return "NOTHING";
    for (const KeyName& k : HostKeyNames)
        if (k.code == code)
            return k.name;
    return "UNKNOWN";
}

int buttonname_to_code(const char* name)
{
    if (!name)
        return -1;
    int offset = 0;
    if (FoldCase(name[0]) == 'R' && name[1] == '_') {
        name += 2;
        offset = FlippedButtonOffset;
    }
    for (const KeyName& b : ButtonNames)
        if (SameName(name, b.name))
            return b.code + offset;
    return -1;
}

const KeyTranslationRow KeyTranslation[] = {
    // Every BBC key is its own position.
    Own(0, 0), Own(0, 1),
    Own(1, 0), Own(1, 1), Own(1, 2), Own(1, 3), Own(1, 4), Own(1, 5), Own(1, 6), Own(1, 7), Own(1, 8), Own(1, 9),
    Own(2, 0), Own(2, 1), Own(2, 2), Own(2, 3), Own(2, 4), Own(2, 5), Own(2, 6), Own(2, 7), Own(2, 8), Own(2, 9),
    Own(3, 0), Own(3, 1), Own(3, 2), Own(3, 3), Own(3, 4), Own(3, 5), Own(3, 6), Own(3, 7), Own(3, 8), Own(3, 9),
    Own(4, 0), Own(4, 1), Own(4, 2), Own(4, 3), Own(4, 4), Own(4, 5), Own(4, 6), Own(4, 7), Own(4, 8), Own(4, 9),
    Own(5, 0), Own(5, 1), Own(5, 2), Own(5, 3), Own(5, 4), Own(5, 5), Own(5, 6), Own(5, 7), Own(5, 8), Own(5, 9),
    Own(6, 0), Own(6, 1), Own(6, 2), Own(6, 3), Own(6, 4), Own(6, 5), Own(6, 6), Own(6, 7), Own(6, 8), Own(6, 9),
    Own(7, 0), Own(7, 1), Own(7, 2), Own(7, 3), Own(7, 4), Own(7, 5), Own(7, 6), Own(7, 7), Own(7, 8), Own(7, 9),

    // Host letters, digits and function keys press the key with the same
    // legend; SDL's F10 is the BBC f0 key.
    {SDLK_a, 4, 1}, {SDLK_b, 6, 4}, {SDLK_c, 5, 2}, {SDLK_d, 3, 2}, {SDLK_e, 2, 2},
    {SDLK_f, 4, 3}, {SDLK_g, 5, 3}, {SDLK_h, 5, 4}, {SDLK_i, 2, 5}, {SDLK_j, 4, 5},
    {SDLK_k, 4, 6}, {SDLK_l, 5, 6}, {SDLK_m, 6, 5}, {SDLK_n, 5, 5}, {SDLK_o, 3, 6},
    {SDLK_p, 3, 7}, {SDLK_q, 1, 0}, {SDLK_r, 3, 3}, {SDLK_s, 5, 1}, {SDLK_t, 2, 3},
    {SDLK_u, 3, 5}, {SDLK_v, 6, 3}, {SDLK_w, 2, 1}, {SDLK_x, 4, 2}, {SDLK_y, 4, 4},
    {SDLK_z, 6, 1},
    {SDLK_0, 2, 7}, {SDLK_1, 3, 0}, {SDLK_2, 3, 1}, {SDLK_3, 1, 1}, {SDLK_4, 1, 2},
    {SDLK_5, 1, 3}, {SDLK_6, 3, 4}, {SDLK_7, 2, 4}, {SDLK_8, 1, 5}, {SDLK_9, 2, 6},
    {SDLK_F10, 2, 0}, {SDLK_F1, 7, 1}, {SDLK_F2, 7, 2}, {SDLK_F3, 7, 3}, {SDLK_F4, 1, 4},
    {SDLK_F5, 7, 4}, {SDLK_F6, 7, 5}, {SDLK_F7, 1, 6}, {SDLK_F8, 7, 6}, {SDLK_F9, 7, 7},

    // The other host keys that have a BBC counterpart, some by legend and
    // some by where they sit on the keyboard.
    {SDLK_TAB, 6, 0},
    {SDLK_RETURN, 4, 9},
    {SDLK_LCTRL, 0, 1}, {SDLK_RCTRL, 0, 1},
    {SDLK_LSHIFT, 0, 0}, {SDLK_RSHIFT, 0, 0},
    {SDLK_CAPSLOCK, 4, 0}, {SDLK_LSUPER, 4, 0},
    {SDLK_ESCAPE, 7, 0},
    {SDLK_SPACE, 6, 2},
    {SDLK_LEFT, 1, 9},
    {SDLK_UP, 3, 9},
    {SDLK_RIGHT, 7, 9},
    {SDLK_DOWN, 2, 9},
    {SDLK_DELETE, 5, 9}, {SDLK_BACKSPACE, 5, 9},
    {SDLK_INSERT, 6, 9},
    {SDLK_MINUS, 5, 7},
    {SDLK_COMMA, 6, 6},
    {SDLK_EQUALS, 1, 7},
    {SDLK_PERIOD, 6, 7},
    {SDLK_BACKQUOTE, 2, 8},
    {SDLK_SEMICOLON, 4, 7},
    {SDLK_QUOTE, 4, 8},
    {SDLK_SLASH, 6, 8},
    {SDLK_HASH, 1, 8},

    // BREAK is not in the matrix.
    {SDLK_PAUSE, BreakKeyRow, BreakKeyRow},

    {-1, -1, -1},
};
const int KeyTranslationSize = static_cast<int>(sizeof KeyTranslation / sizeof KeyTranslation[0]);

bool translate_key(int code, int* row, int* column)
{
    const KeyTranslationRow* t = KeyTranslation;
    while (t->code != -1 && t->code != code)
        ++t;
    *row = t->row;
    *column = t->column;
    return t->row >= 0;
}

void press_key_code(bool pressed, int code)
{
    int row, column;
    if (!translate_key(code, &row, &column))
        return;
    HostMatrixKey(row, column, pressed);
}

// ---- Button mappings ----------------------------------------------------------

namespace {

// The built-in mappings: the usual game keys of the BBC Micro (Z, X, colon,
// slash, space, RETURN, f0) in both orientations. Listed once so that the
// map and reset_button_map cannot drift apart.
#define RAVLOX_DEFAULT_BUTTON_MAP                                                      \
    {2, SDLK_z}, {6, SDLK_x}, {0, SDLK_QUOTE}, {4, SDLK_SLASH},                        \
    {1002, SDLK_z}, {1006, SDLK_x}, {1000, SDLK_QUOTE}, {1004, SDLK_SLASH},            \
    {12, SDLK_SPACE}, {13, SDLK_RETURN}, {14, SDLK_n}, {15, SDLK_y},                   \
    {9, SDLK_F10}, {18, SDLK_1}, {10, SDLK_2}, {11, SDLK_3},                           \
    {16, KeyCodeVolume}, {17, KeyCodeVolume},                                          \
    {1012, SDLK_SPACE}, {1013, SDLK_RETURN}, {1014, SDLK_n}, {1015, SDLK_y},           \
    {1009, SDLK_F10}, {1018, SDLK_1}, {1010, SDLK_2}, {1011, SDLK_3},                  \
    {1016, KeyCodeVolume}, {1017, KeyCodeVolume}

constexpr ButtonMapEntry DefaultButtonMap[ButtonMapSize] = {RAVLOX_DEFAULT_BUTTON_MAP};

// The buttons of slots 0-13 (and, flipped, of 14-27): the stick directions
// first, then the face buttons, so that slots 0-7 are what a stray diagonal
// may have left held.
constexpr int HeldSlotButtons[ButtonMapSize / 2] = {0, 4, 2, 6, 12, 13, 14, 15, 9, 18, 10, 11, 16, 17};

}  // namespace

ButtonMapEntry ButtonMap[ButtonMapSize] = {RAVLOX_DEFAULT_BUTTON_MAP};
#undef RAVLOX_DEFAULT_BUTTON_MAP

int HeldKeySlots[ButtonMapSize];

void reset_button_map()
{
    for (int i = 0; i < ButtonMapSize; ++i)
        ButtonMap[i] = DefaultButtonMap[i];
}

void apply_mapping(int gp2xButton, int key)
{
    for (int i = 0; i < ButtonMapSize; ++i) {
        if (ButtonMap[i].gp2xButton != gp2xButton)
            continue;
        ButtonMap[i].key = key;
        std::printf("apply_mapping gp2xButton = %d   [%d][1] = %d\n", gp2xButton, i, key);
    }
}

int get_mapping(int button)
{
    int key = -1;
    for (const ButtonMapEntry& e : ButtonMap)
        if (e.gp2xButton == button)
            key = e.key;
    return key;
}

int get_button_key(int button)
{
    // Before the front-end record exists the screen is the right way up.
    return get_mapping(IsFlipped(FrontEnd) ? button + FlippedButtonOffset : button);
}

void rebuild_held_slots()
{
    const int offset = IsFlipped(FrontEnd) ? FlippedButtonOffset : 0;
    constexpr int half = ButtonMapSize / 2;
    for (int i = 0; i < half; ++i) {
        HeldKeySlots[i] = get_mapping(HeldSlotButtons[i] + offset);
        HeldKeySlots[half + i] = get_mapping(HeldSlotButtons[i] + FlippedButtonOffset);
    }
}

void press_held_slot(bool pressed, int slot)
{
    if (slot < 0 || slot >= ButtonMapSize)
        return;
    press_key_code(pressed, HeldKeySlots[slot]);
}

void release_held_keys()
{
    for (int slot = 0; slot < ButtonMapSize; ++slot)
        press_held_slot(false, slot);
}

void release_stick_face_keys()
{
    for (int slot = 0; slot < 8; ++slot)
        press_held_slot(false, slot);
}
