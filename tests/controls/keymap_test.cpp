// Key names, key codes, button names and the key translation.
#include "controls/keyhold.h"
#include "controls/keymap.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chips/sysvia.h"
#include "core/frontend.h"

namespace {

// The keyboard as the mapping files name it, by matrix row and column.
const char* const Grid[8][10] = {
    {"BBC_SHIFT", "BBC_CTRL"},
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

TEST(KeyNames, BbcGridNamesRoundTrip)
{
    int named = 0;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column) {
            const int code = 65535 + 10 * row + column;
            const char* name = Grid[row][column];
            if (!name) {
                EXPECT_STREQ(keycode_to_name(code), "UNKNOWN") << code;
                continue;
            }
            ++named;
            EXPECT_EQ(keyname_to_code(name), code) << name;
            EXPECT_STREQ(keycode_to_name(code), name) << code;
        }
    EXPECT_EQ(named, 72);
}

TEST(KeyNames, CodeConstants)
{
    EXPECT_EQ(KeyCodeNone, -1);
    EXPECT_EQ(BbcKeyBase, 65535);
    EXPECT_EQ(KeyCodeVolume, 66535);
    EXPECT_EQ(KeyCodeNothing, 66536);
    const struct {
        const char* name;
        int row, column, code;
    } cases[] = {
        {"BBC_SHIFT", 0, 0, 65535},
        {"BBC_CTRL", 0, 1, 65536},
        {"BBC_SPACE", 6, 2, 65597},
        {"BBC_RIGHT", 7, 9, 65614},
        {"BBC_Q", 1, 0, 65545},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BbcKeyCode(c.row, c.column), c.code) << c.name;
        EXPECT_EQ(keyname_to_code(c.name), c.code) << c.name;
    }
}

// Every host name with its SDL 1.2 value and the name written back for it.
struct HostName {
    const char* name;
    int code;
    const char* written;
};
const HostName HostNames[] = {
    {"BACKSPACE", SDLK_BACKSPACE, "BACKSPACE"}, {"TAB", SDLK_TAB, "TAB"},
    {"CLEAR", SDLK_CLEAR, "CLEAR"}, {"RETURN", 13, "RETURN"},
    {"ESCAPE", SDLK_ESCAPE, "ESCAPE"}, {"SPACE", SDLK_SPACE, "SPACE"},
    {"EXCLAIM", SDLK_EXCLAIM, "EXCLAIM"}, {"QUOTEDBL", SDLK_QUOTEDBL, "QUOTEDBL"},
    {"HASH", SDLK_HASH, "HASH"}, {"PAUSE", SDLK_PAUSE, "PAUSE"},
    {"DOLLAR", SDLK_DOLLAR, "DOLLAR"}, {"AMPERSAND", SDLK_AMPERSAND, "AMPERSAND"},
    {"QUOTE", 39, "QUOTE"}, {"LEFTPAREN", SDLK_LEFTPAREN, "LEFTPAREN"},
    {"RIGHTPAREN", SDLK_RIGHTPAREN, "RIGHTPAREN"}, {"ASTERISK", SDLK_ASTERISK, "ASTERISK"},
    {"PLUS", 43, "PLUS"}, {"COMMA", SDLK_COMMA, "COMMA"},
    {"MINUS", SDLK_MINUS, "MINUS"}, {"PERIOD", SDLK_PERIOD, "PERIOD"},
    {"SLASH", SDLK_SLASH, "SLASH"},
    {"0", SDLK_0, "0"}, {"1", SDLK_1, "1"}, {"2", SDLK_2, "2"}, {"3", SDLK_3, "3"},
    {"4", SDLK_4, "4"}, {"5", SDLK_5, "5"}, {"6", SDLK_6, "6"}, {"7", SDLK_7, "7"},
    {"8", SDLK_8, "8"}, {"9", SDLK_9, "9"},
    {"COLON", 39, "QUOTE"}, {"SEMICOLON", SDLK_SEMICOLON, "SEMICOLON"},
    {"LESS", SDLK_LESS, "LESS"}, {"EQUALS", SDLK_EQUALS, "EQUALS"},
    {"GREATER", SDLK_GREATER, "GREATER"}, {"QUESTION", SDLK_QUESTION, "QUESTION"},
    {"AT", SDLK_AT, "AT"}, {"LEFTBRACKET", SDLK_LEFTBRACKET, "LEFTBRACKET"},
    {"BACKSLASH", SDLK_BACKSLASH, "BACKSLASH"}, {"RIGHTBRACKET", SDLK_RIGHTBRACKET, "RIGHTBRACKET"},
    {"CARET", SDLK_CARET, "CARET"}, {"UNDERSCORE", SDLK_UNDERSCORE, "UNDERSCORE"},
    {"BACKQUOTE", SDLK_BACKQUOTE, "BACKQUOTE"},
    {"a", 97, "a"}, {"b", 98, "b"}, {"c", 99, "c"}, {"d", 100, "d"}, {"e", 101, "e"},
    {"f", 102, "f"}, {"g", 103, "g"}, {"h", 104, "h"}, {"i", 105, "i"}, {"j", 106, "j"},
    {"k", 107, "k"}, {"l", 108, "l"}, {"m", 109, "m"}, {"n", 110, "n"}, {"o", 111, "o"},
    {"p", 112, "p"}, {"q", 113, "q"}, {"r", 114, "r"}, {"s", 115, "s"}, {"t", 116, "t"},
    {"u", 117, "u"}, {"v", 118, "v"}, {"w", 119, "w"}, {"x", 120, "x"}, {"y", 121, "y"},
    {"z", 122, "z"},
    {"DELETE", SDLK_DELETE, "DELETE"},
    {"KP0", SDLK_KP0, "KP0"}, {"KP1", SDLK_KP1, "KP1"}, {"KP2", SDLK_KP2, "KP2"},
    {"KP3", SDLK_KP3, "KP3"}, {"KP4", SDLK_KP4, "KP4"}, {"KP5", SDLK_KP5, "KP5"},
    {"KP6", SDLK_KP6, "KP6"}, {"KP7", SDLK_KP7, "KP7"}, {"KP8", SDLK_KP8, "KP8"},
    {"KP9", SDLK_KP9, "KP9"},
    {"KP_PERIOD", SDLK_KP_PERIOD, "KP_PERIOD"}, {"KP_DIVIDE", SDLK_KP_DIVIDE, "KP_DIVIDE"},
    {"KP_MULTIPLY", SDLK_KP_MULTIPLY, "KP_MULTIPLY"}, {"KP_MINUS", SDLK_KP_MINUS, "KP_MINUS"},
    {"KP_PLUS", SDLK_KP_PLUS, "KP_PLUS"}, {"KP_ENTER", SDLK_KP_ENTER, "KP_ENTER"},
    {"KP_EQUALS", SDLK_KP_EQUALS, "KP_EQUALS"},
    {"UP", SDLK_UP, "UP"}, {"DOWN", SDLK_DOWN, "DOWN"}, {"RIGHT", SDLK_RIGHT, "RIGHT"},
    {"LEFT", SDLK_LEFT, "LEFT"}, {"INSERT", SDLK_INSERT, "INSERT"}, {"HOME", SDLK_HOME, "HOME"},
    {"END", SDLK_END, "END"}, {"PAGEUP", SDLK_PAGEUP, "PAGEUP"},
    {"PAGEDOWN", SDLK_PAGEDOWN, "PAGEDOWN"},
    {"F0", 291, "F0"},
    {"F1", SDLK_F1, "F1"}, {"F2", SDLK_F2, "F2"}, {"F3", SDLK_F3, "F3"}, {"F4", SDLK_F4, "F4"},
    {"F5", SDLK_F5, "F5"}, {"F6", SDLK_F6, "F6"}, {"F7", SDLK_F7, "F7"}, {"F8", SDLK_F8, "F8"},
    {"F9", SDLK_F9, "F9"},
    {"F10", 291, "F0"}, {"F11", 292, "F11"}, {"F12", 293, "F12"}, {"F13", 294, "F13"},
    {"F14", 295, "F14"}, {"F15", 296, "F15"},
    {"NUMLOCK", SDLK_NUMLOCK, "NUMLOCK"}, {"CAPSLOCK", SDLK_CAPSLOCK, "CAPSLOCK"},
    {"SCROLLOCK", 302, "SCROLLOCK"},
    {"RSHIFT", 303, "RSHIFT"}, {"LSHIFT", 304, "LSHIFT"}, {"SHIFT", 304, "LSHIFT"},
    {"RCTRL", 305, "RCTRL"}, {"LCTRL", 306, "LCTRL"}, {"CTRL", 306, "LCTRL"},
    {"RALT", SDLK_RALT, "RALT"}, {"LALT", SDLK_LALT, "LALT"},
    {"RMETA", SDLK_RMETA, "RMETA"}, {"LMETA", SDLK_LMETA, "LMETA"},
    {"LSUPER", SDLK_LSUPER, "LSUPER"}, {"RSUPER", SDLK_RSUPER, "RSUPER"},
    {"MODE", SDLK_MODE, "MODE"}, {"HELP", SDLK_HELP, "HELP"}, {"PRINT", SDLK_PRINT, "PRINT"},
    {"SYSREQ", SDLK_SYSREQ, "SYSREQ"}, {"BREAK", SDLK_BREAK, "BREAK"},
    {"MENU", SDLK_MENU, "MENU"}, {"POWER", SDLK_POWER, "POWER"}, {"EURO", 321, "EURO"},
};

TEST(KeyNames, HostNamesRoundTrip)
{
    for (const HostName& h : HostNames) {
        EXPECT_EQ(keyname_to_code(h.name), h.code) << h.name;
        EXPECT_STREQ(keycode_to_name(h.code), h.written) << h.name;
        EXPECT_EQ(keyname_to_code(keycode_to_name(h.code)), h.code) << h.name;
    }
}

TEST(KeyNames, AliasesGiveTheCanonicalCode)
{
    const struct {
        const char* alias;
        const char* canonical;
    } cases[] = {
        {"BBC_EXCLAIMATION", "BBC_1"}, {"BBC_!", "BBC_1"},
        {"BBC_DOUBLEQUOTE", "BBC_2"}, {"BBC_\"", "BBC_2"},
        {"BBC_HASH", "BBC_3"}, {"BBC_#", "BBC_3"},
        {"BBC_DOLLAR", "BBC_4"}, {"BBC_$", "BBC_4"},
        {"BBC_PERCENT", "BBC_5"}, {"BBC_%", "BBC_5"},
        {"BBC_AMPERSAND", "BBC_6"}, {"BBC_&", "BBC_6"},
        {"BBC_QUOTE", "BBC_7"}, {"BBC_'", "BBC_7"}, {"BBC_`", "BBC_7"},
        {"BBC_LEFTBRACKET", "BBC_8"}, {"BBC_(", "BBC_8"},
        {"BBC_RIGHTBRACKET", "BBC_9"}, {"BBC_)", "BBC_9"},
        {"BBC_=", "BBC_EQUALS"}, {"BBC_MINUS", "BBC_EQUALS"}, {"BBC_-", "BBC_EQUALS"},
        {"BBC_DASH", "BBC_EQUALS"}, {"BBC_HYPHEN", "BBC_EQUALS"},
        {"BBC_^", "BBC_CARET"}, {"BBC_TILDE", "BBC_CARET"}, {"BBC_~", "BBC_CARET"},
        {"BBC_\\", "BBC_BACKSLASH"}, {"BBC_BAR", "BBC_BACKSLASH"}, {"BBC_|", "BBC_BACKSLASH"},
        {"BBC_VERTICALBAR", "BBC_BACKSLASH"},
        {"BBC_@", "BBC_AT"}, {"BBC_ATSIGN", "BBC_AT"},
        {"BBC_LEFTSQUAREBRACKET", "BBC_LEFTSBRACKET"}, {"BBC_[", "BBC_LEFTSBRACKET"},
        {"BBC_LEFTCBRACKET", "BBC_LEFTSBRACKET"}, {"BBC_LEFTCURLYBRACKET", "BBC_LEFTSBRACKET"},
        {"BBC_{", "BBC_LEFTSBRACKET"},
        {"BBC__", "BBC_UNDERSCORE"}, {"BBC_POUND", "BBC_UNDERSCORE"},
        {"BBC_CONTROL", "BBC_CTRL"},
        {"BBC_+", "BBC_PLUS"}, {"BBC_SEMICOLON", "BBC_PLUS"}, {"BBC_;", "BBC_PLUS"},
        {"BBC_*", "BBC_ASTERIX"}, {"BBC_COLON", "BBC_ASTERIX"}, {"BBC_:", "BBC_ASTERIX"},
        {"BBC_RIGHTSQUAREBRACKET", "BBC_RIGHTSBRACKET"}, {"BBC_]", "BBC_RIGHTSBRACKET"},
        {"BBC_RIGHTCBRACKET", "BBC_RIGHTSBRACKET"},
        {"BBC_RIGHTCURLYBRACKET", "BBC_RIGHTSBRACKET"}, {"BBC_}", "BBC_RIGHTSBRACKET"},
        {"BBC_ENTER", "BBC_RETURN"},
        {"BBC_LEFTSHIFT", "BBC_SHIFT"}, {"BBC_LEFT_SHIFT", "BBC_SHIFT"},
        {"BBC_LSHIFT", "BBC_SHIFT"}, {"BBC_L_SHIFT", "BBC_SHIFT"},
        {"BBC_RIGHTSHIFT", "BBC_SHIFT"}, {"BBC_RIGHT_SHIFT", "BBC_SHIFT"},
        {"BBC_RSHIFT", "BBC_SHIFT"}, {"BBC_R_SHIFT", "BBC_SHIFT"},
        {"BBC_,", "BBC_COMMA"}, {"BBC_LEFTABRACKET", "BBC_COMMA"},
        {"BBC_LEFTANGLEBRACKET", "BBC_COMMA"}, {"BBC_<", "BBC_COMMA"},
        {"BBC_.", "BBC_PERIOD"}, {"BBC_RIGHTABRACKET", "BBC_PERIOD"},
        {"BBC_RIGHTANGLEBRACKET", "BBC_PERIOD"}, {"BBC_>", "BBC_PERIOD"},
        {"BBC_/", "BBC_FORWARDSLASH"}, {"BBC_QUESTION", "BBC_FORWARDSLASH"},
        {"BBC_?", "BBC_FORWARDSLASH"}, {"BBC_QUESTIONMARK", "BBC_FORWARDSLASH"},
        {"BBC_DEL", "BBC_DELETE"}, {"BBC_BACKSPACE", "BBC_DELETE"},
    };
    for (const auto& c : cases) {
        const int code = keyname_to_code(c.alias);
        EXPECT_NE(code, KeyCodeNone) << c.alias;
        EXPECT_EQ(code, keyname_to_code(c.canonical)) << c.alias;
        EXPECT_STREQ(keycode_to_name(code), c.canonical) << c.alias;
    }
}

TEST(KeyNames, CaseIsIgnoredForAsciiLettersOnly)
{
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"bbc_space", 65597},
        {"Bbc_SpAcE", 65597},
        {"bbc_exclaimation", 65565},
        {"volume", 66535},
        {"NoThInG", 66536},
        {"A", 97},
        {"Z", 122},
        {"kp_enter", 271},
        {"f0", 291},
        {"f10", 291},
        {"colon", 39},
        {"lshift", 304},
        {"Return", 13},
        // '@' and '`' differ only in the bit that folds letters, and name
        // different keys.
        {"BBC_@", 65582},
        {"BBC_`", 65559},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyname_to_code(c.name), c.code) << c.name;
}

TEST(KeyNames, SpecialNamesAndCodes)
{
    const struct {
        const char* name;
        int code;
        const char* written;
    } cases[] = {
        {"F0", 291, "F0"},
        {"F10", 291, "F0"},
        {"F11", 292, "F11"},
        {"COLON", 39, "QUOTE"},
        {"QUOTE", 39, "QUOTE"},
        {"SHIFT", 304, "LSHIFT"},
        {"LSHIFT", 304, "LSHIFT"},
        {"CTRL", 306, "LCTRL"},
        {"", 66536, "NOTHING"},
        {"NOTHING", 66536, "NOTHING"},
        {"VOLUME", 66535, "VOLUME"},
        {"UNKNOWN", -1, "UNKNOWN"},
        {"NOSUCHKEY", -1, "UNKNOWN"},
        {"COMPOSE", -1, "UNKNOWN"},
        {"BBC_", -1, "UNKNOWN"},
        {"BBC_SPACE ", -1, "UNKNOWN"},
        {"BBC_SPAC", -1, "UNKNOWN"},
        {"R_A", -1, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyname_to_code(c.name), c.code) << '"' << c.name << '"';
        EXPECT_STREQ(keycode_to_name(c.code), c.written) << '"' << c.name << '"';
    }
    EXPECT_EQ(keyname_to_code(nullptr), KeyCodeNothing);

    // Codes that no name yields.
    const int nameless[] = {-1, -2, 1, 58, 297, 314, 322, 65534, 65537, 65544, 65615, 66534, 66537};
    for (int code : nameless)
        EXPECT_STREQ(keycode_to_name(code), "UNKNOWN") << code;
}

TEST(ButtonNames, BothSetsAndUnknown)
{
    const struct {
        const char* name;
        int code;
    } buttons[] = {
        {"UP", 0},     {"LEFT", 2},  {"DOWN", 4},  {"RIGHT", 6},  {"SELECT", 9},
        {"L", 10},     {"R", 11},    {"A", 12},    {"B", 13},     {"X", 14},
        {"Y", 15},     {"VOLUP", 16}, {"VOLDOWN", 17}, {"CLICK", 18},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(buttonname_to_code(b.name), b.code) << b.name;
        const std::string flipped = std::string("R_") + b.name;
        EXPECT_EQ(buttonname_to_code(flipped.c_str()), b.code + 1000) << flipped;
    }
    const struct {
        const char* name;
        int code;
    } others[] = {
        {"select", 9}, {"r_a", 1012}, {"R_r", 1011}, {"r", 11}, {"VolDown", 17},
        {"START", -1}, {"R_START", -1}, {"UPLEFT", -1}, {"", -1}, {"R_", -1},
        {"R_R_A", -1}, {"RA", -1}, {"BBC_A", -1}, {"A ", -1},
    };
    for (const auto& o : others)
        EXPECT_EQ(buttonname_to_code(o.name), o.code) << '"' << o.name << '"';
    EXPECT_EQ(buttonname_to_code(nullptr), -1);
}

// Where a BBC key name sits in the grid.
void GridPosition(const char* name, int* row, int* column)
{
    *row = *column = -1;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c)
            if (Grid[r][c] && std::string(Grid[r][c]) == name) {
                *row = r;
                *column = c;
            }
}

TEST(KeyTranslation, HostKeysWithABbcLegend)
{
    struct Case {
        int code;
        std::string bbc_name;
    };
    std::vector<Case> cases;
    for (char c = 'a'; c <= 'z'; ++c)
        cases.push_back({c, std::string("BBC_") + static_cast<char>(c - 'a' + 'A')});
    for (char c = '0'; c <= '9'; ++c)
        cases.push_back({c, std::string("BBC_") + c});
    for (int f = 1; f <= 9; ++f)
        cases.push_back({281 + f, "BBC_F" + std::to_string(f)});
    cases.push_back({291, "BBC_F0"});
    for (const Case& c : cases) {
        int want_row, want_column;
        GridPosition(c.bbc_name.c_str(), &want_row, &want_column);
        ASSERT_GE(want_row, 0) << c.bbc_name;
        int row = 99, column = 99;
        EXPECT_TRUE(translate_key(c.code, &row, &column)) << c.code;
        EXPECT_EQ(row, want_row) << c.code;
        EXPECT_EQ(column, want_column) << c.code;
    }
}

TEST(KeyTranslation, OtherKeys)
{
    const struct {
        const char* name;
        int code, row, column;
        bool found;
    } cases[] = {
        {"a", 97, 4, 1, true},
        {"F0", 291, 2, 0, true},
        {"F10", 291, 2, 0, true},
        {"TAB", 9, 6, 0, true},
        {"RETURN", 13, 4, 9, true},
        {"LCTRL", 306, 0, 1, true},
        {"RCTRL", 305, 0, 1, true},
        {"LSHIFT", 304, 0, 0, true},
        {"RSHIFT", 303, 0, 0, true},
        {"CAPSLOCK", 301, 4, 0, true},
        {"LSUPER", 311, 4, 0, true},
        {"ESCAPE", 27, 7, 0, true},
        {"SPACE", 32, 6, 2, true},
        {"LEFT", 276, 1, 9, true},
        {"UP", 273, 3, 9, true},
        {"RIGHT", 275, 7, 9, true},
        {"DOWN", 274, 2, 9, true},
        {"DELETE", 127, 5, 9, true},
        {"BACKSPACE", 8, 5, 9, true},
        {"INSERT", 277, 6, 9, true},
        {"MINUS", 45, 5, 7, true},
        {"COMMA", 44, 6, 6, true},
        {"EQUALS", 61, 1, 7, true},
        {"PERIOD", 46, 6, 7, true},
        {"BACKQUOTE", 96, 2, 8, true},
        {"SEMICOLON", 59, 4, 7, true},
        {"QUOTE", 39, 4, 8, true},
        {"COLON", 39, 4, 8, true},
        {"SLASH", 47, 6, 8, true},
        {"HASH", 35, 1, 8, true},
        {"PAUSE", 19, -2, -2, false},
        {"KP4", 260, -1, -1, false},
        {"KP5", 261, -1, -1, false},
        {"HOME", 278, -1, -1, false},
        {"END", 279, -1, -1, false},
        {"F11", 292, -1, -1, false},
        {"RALT", 307, -1, -1, false},
        {"VOLUME", 66535, -1, -1, false},
        {"NOTHING", 66536, -1, -1, false},
        {"UNKNOWN", -1, -1, -1, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(keyname_to_code(c.name), c.code) << c.name;
        int row = 99, column = 99;
        EXPECT_EQ(translate_key(c.code, &row, &column), c.found) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
    }
    // Codes in the BBC range that are not keys.
    for (int column = 2; column < 10; ++column) {
        int row = 99, col = 99;
        EXPECT_FALSE(translate_key(BbcKeyCode(0, column), &row, &col)) << column;
        EXPECT_EQ(row, -1);
        EXPECT_EQ(col, -1);
    }
}

TEST(KeyTranslation, BbcKeysAreTheirOwnPosition)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c) {
            if (!Grid[r][c])
                continue;
            int row = 99, column = 99;
            EXPECT_TRUE(translate_key(keyname_to_code(Grid[r][c]), &row, &column)) << Grid[r][c];
            EXPECT_EQ(row, r) << Grid[r][c];
            EXPECT_EQ(column, c) << Grid[r][c];
        }
    const KeyTranslationRow& end = KeyTranslation[KeyTranslationSize - 1];
    EXPECT_EQ(end.code, -1);
    EXPECT_EQ(end.row, -1);
    EXPECT_EQ(end.column, -1);
}

class PressKeyCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Where the keys go, not when: the minimum hold has tests of its own.
        SetKeyMinimumHold(0);
        ReleaseAll();
    }
    void TearDown() override
    {
        ReleaseAll();
        SetKeyMinimumHold(KeyMinimumHoldCycles);
    }

    static void ReleaseAll()
    {
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 10; ++column)
                MatrixKeyUp(row, column);
    }

    static int KeysHeld()
    {
        int held = 0;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 10; ++column)
                held += MatrixKeyIsDown(row, column) ? 1 : 0;
        return held;
    }
};

TEST_F(PressKeyCode, PressesAndReleasesTheMatrixKey)
{
    const struct {
        const char* name;
        int row, column;
    } cases[] = {
        {"z", 6, 1},
        {"BBC_SPACE", 6, 2},
        {"COLON", 4, 8},
        {"LSHIFT", 0, 0},
        {"F0", 2, 0},
    };
    for (const auto& c : cases) {
        press_key_code(true, keyname_to_code(c.name));
        EXPECT_TRUE(MatrixKeyIsDown(c.row, c.column)) << c.name;
        EXPECT_EQ(KeysHeld(), 1) << c.name;
        press_key_code(false, keyname_to_code(c.name));
        EXPECT_FALSE(MatrixKeyIsDown(c.row, c.column)) << c.name;
        EXPECT_EQ(KeysHeld(), 0) << c.name;
    }
}

TEST_F(PressKeyCode, CodesWithoutAMatrixKeyDoNothing)
{
    const int codes[] = {19, 261, 278, 292, 66535, 66536, -1, 65537, 0};
    for (int code : codes) {
        press_key_code(true, code);
        EXPECT_EQ(KeysHeld(), 0) << code;
    }

    // Releasing them leaves a held key alone.
    press_key_code(true, keyname_to_code("BBC_A"));
    for (int code : codes)
        press_key_code(false, code);
    EXPECT_TRUE(MatrixKeyIsDown(4, 1));
    EXPECT_EQ(KeysHeld(), 1);
}

// ---- Button mappings ----------------------------------------------------------

// HeldKeySlots as the program starts, taken before any test can rebuild them.
const std::vector<int> SlotsAtStart(HeldKeySlots, HeldKeySlots + ButtonMapSize);

using Key = std::pair<int, int>;  // matrix row, column
using Keys = std::set<Key>;

Keys MatrixKeysDown()
{
    Keys down;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column)
            if (MatrixKeyIsDown(row, column))
                down.insert({row, column});
    return down;
}

// The buttons of the slots, in slot order.
const char* const SlotButtons[14] = {"UP",     "DOWN",  "LEFT", "RIGHT", "A", "B",     "X",
                                     "Y",      "SELECT", "CLICK", "L",   "R", "VOLUP", "VOLDOWN"};

class ButtonMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Where the keys go, not when: the minimum hold has tests of its own.
        SetKeyMinimumHold(0);
        Restore();
    }
    void TearDown() override
    {
        Restore();
        SetKeyMinimumHold(KeyMinimumHoldCycles);
    }

    static void Restore()
    {
        reset_button_map();
        SysViaReset();
        ClearFlipped(CreateFrontEndState());
    }

    // Maps a button by name to a key by name, quietly.
    static void Map(const char* button, const char* key)
    {
        testing::internal::CaptureStdout();
        apply_mapping(buttonname_to_code(button), keyname_to_code(key));
        testing::internal::GetCapturedStdout();
    }

    static std::vector<ButtonMapEntry> Snapshot() { return {ButtonMap, ButtonMap + ButtonMapSize}; }
};

TEST_F(ButtonMapping, DefaultsInTheirFixedOrder)
{
    const struct {
        const char* button;
        int button_code;
        const char* key;
        int key_code;
    } defaults[ButtonMapSize] = {
        {"LEFT", 2, "z", 122},          {"RIGHT", 6, "x", 120},
        {"UP", 0, "QUOTE", 39},         {"DOWN", 4, "SLASH", 47},
        {"R_LEFT", 1002, "z", 122},     {"R_RIGHT", 1006, "x", 120},
        {"R_UP", 1000, "QUOTE", 39},    {"R_DOWN", 1004, "SLASH", 47},
        {"A", 12, "SPACE", 32},         {"B", 13, "RETURN", 13},
        {"X", 14, "n", 110},            {"Y", 15, "y", 121},
        {"SELECT", 9, "F0", 291},       {"CLICK", 18, "1", 49},
        {"L", 10, "2", 50},             {"R", 11, "3", 51},
        {"VOLUP", 16, "VOLUME", 66535}, {"VOLDOWN", 17, "VOLUME", 66535},
        {"R_A", 1012, "SPACE", 32},     {"R_B", 1013, "RETURN", 13},
        {"R_X", 1014, "n", 110},        {"R_Y", 1015, "y", 121},
        {"R_SELECT", 1009, "F0", 291},  {"R_CLICK", 1018, "1", 49},
        {"R_L", 1010, "2", 50},         {"R_R", 1011, "3", 51},
        {"R_VOLUP", 1016, "VOLUME", 66535}, {"R_VOLDOWN", 1017, "VOLUME", 66535},
    };
    for (int i = 0; i < ButtonMapSize; ++i) {
        EXPECT_EQ(ButtonMap[i].gp2xButton, defaults[i].button_code) << i;
        EXPECT_EQ(buttonname_to_code(defaults[i].button), defaults[i].button_code) << i;
        EXPECT_EQ(ButtonMap[i].key, defaults[i].key_code) << i;
        EXPECT_STREQ(keycode_to_name(ButtonMap[i].key), defaults[i].key) << i;
    }

    // The program never goes back to them, but tests do.
    for (int i = 0; i < ButtonMapSize; ++i)
        ButtonMap[i] = {-7, -7};
    reset_button_map();
    for (int i = 0; i < ButtonMapSize; ++i) {
        EXPECT_EQ(ButtonMap[i].gp2xButton, defaults[i].button_code) << i;
        EXPECT_EQ(ButtonMap[i].key, defaults[i].key_code) << i;
    }
}

TEST_F(ButtonMapping, ApplyChangesTheEntriesOfOneButtonAndTracesThem)
{
    const struct {
        int button;
        int index;  // its entry in the defaults
    } cases[] = {{2, 0}, {0, 2}, {1004, 7}, {12, 8}, {18, 13}, {17, 17}, {1012, 18}, {1017, 27}};
    const int key = keyname_to_code("BBC_SPACE");
    for (const auto& c : cases) {
        reset_button_map();
        const std::vector<ButtonMapEntry> before = Snapshot();
        testing::internal::CaptureStdout();
        apply_mapping(c.button, key);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "apply_mapping gp2xButton = " + std::to_string(c.button) + "   [" +
                           std::to_string(c.index) + "][1] = 65597\n");
        for (int i = 0; i < ButtonMapSize; ++i) {
            EXPECT_EQ(ButtonMap[i].gp2xButton, before[i].gp2xButton) << c.button << " " << i;
            EXPECT_EQ(ButtonMap[i].key, i == c.index ? key : before[i].key) << c.button << " " << i;
        }
    }

    // Two entries with the same button both change, each with its line,
    // and the later one is what get_mapping reads.
    reset_button_map();
    ButtonMap[20].gp2xButton = 12;  // "R_X"'s entry now belongs to A too
    ButtonMap[20].key = 'q';
    EXPECT_EQ(get_mapping(12), 'q');
    testing::internal::CaptureStdout();
    apply_mapping(12, 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "apply_mapping gp2xButton = 12   [8][1] = 7\n"
              "apply_mapping gp2xButton = 12   [20][1] = 7\n");
    EXPECT_EQ(ButtonMap[8].key, 7);
    EXPECT_EQ(ButtonMap[20].key, 7);
    ButtonMap[8].key = 8;
    EXPECT_EQ(get_mapping(12), 7);
}

TEST_F(ButtonMapping, AbsentButtonsChangeNothingAndPrintNothing)
{
    const int absent[] = {-1, 1, 3, 5, 7, 8, 19, 1001, 1008, 1019, 2012, 66536};
    for (int button : absent) {
        const std::vector<ButtonMapEntry> before = Snapshot();
        testing::internal::CaptureStdout();
        apply_mapping(button, 65597);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << button;
        for (int i = 0; i < ButtonMapSize; ++i) {
            EXPECT_EQ(ButtonMap[i].gp2xButton, before[i].gp2xButton) << button;
            EXPECT_EQ(ButtonMap[i].key, before[i].key) << button;
        }
        EXPECT_EQ(get_mapping(button), -1) << button;
    }
}

TEST_F(ButtonMapping, ButtonKeysFollowTheOrientation)
{
    // Give the flipped set keys of its own so that the two sets differ.
    const struct {
        const char* button;
        int physical;
        const char* normal;
        const char* flipped;
    } cases[] = {
        {"UP", 0, "QUOTE", "a"},       {"LEFT", 2, "z", "b"},     {"DOWN", 4, "SLASH", "c"},
        {"RIGHT", 6, "x", "d"},        {"SELECT", 9, "F0", "e"},  {"L", 10, "2", "f"},
        {"R", 11, "3", "g"},           {"A", 12, "SPACE", "BBC_Q"}, {"B", 13, "RETURN", "i"},
        {"X", 14, "n", "j"},           {"Y", 15, "y", "k"},       {"VOLUP", 16, "VOLUME", "l"},
        {"VOLDOWN", 17, "VOLUME", "m"}, {"CLICK", 18, "1", "NOTHING"},
    };
    for (const auto& c : cases)
        Map((std::string("R_") + c.button).c_str(), c.flipped);

    FrontEndState* const front_end = FrontEnd;
    for (const auto& c : cases) {
        const int normal = keyname_to_code(c.normal);
        const int flipped = keyname_to_code(c.flipped);
        EXPECT_EQ(get_mapping(c.physical), normal) << c.button;
        EXPECT_EQ(get_mapping(c.physical + 1000), flipped) << c.button;

        ClearFlipped(FrontEnd);
        EXPECT_EQ(get_button_key(c.physical), normal) << c.button;
        SetFlipped(FrontEnd);
        EXPECT_EQ(get_button_key(c.physical), flipped) << c.button;

        // Until the front-end record exists the screen counts as normal.
        FrontEnd = nullptr;
        EXPECT_EQ(get_button_key(c.physical), normal) << c.button;
        FrontEnd = front_end;
    }

    // START and the diagonals have no mapping in either orientation.
    for (int button : {1, 3, 5, 7, 8}) {
        ClearFlipped(FrontEnd);
        EXPECT_EQ(get_button_key(button), -1) << button;
        SetFlipped(FrontEnd);
        EXPECT_EQ(get_button_key(button), -1) << button;
    }
}

TEST_F(ButtonMapping, MappedButtonsPressTheirMatrixKey)
{
    const struct {
        const char* button;
        const char* key;      // as read from a mapping line; null keeps the default
        const char* written;  // as a saved file writes it
        int code;
        Keys down;            // while the button is held
    } cases[] = {
        {"A", "BBC_SPACE", "BBC_SPACE", 65597, {{6, 2}}},
        {"A", "", "NOTHING", 66536, {}},
        {"A", "NOSUCHKEY", "UNKNOWN", -1, {}},
        {"B", nullptr, "RETURN", 13, {{4, 9}}},
        {"X", "COLON", "QUOTE", 39, {{4, 8}}},
        {"X", "QUOTE", "QUOTE", 39, {{4, 8}}},
        {"SELECT", "F10", "F0", 291, {{2, 0}}},
        {"Y", "KP5", "KP5", 261, {}},
        {"L", "VOLUME", "VOLUME", 66535, {}},
    };
    for (const auto& c : cases) {
        reset_button_map();
        SysViaReset();
        if (c.key)
            Map(c.button, c.key);
        const int button = buttonname_to_code(c.button);
        EXPECT_EQ(get_mapping(button), c.code) << c.button << " " << c.written;
        EXPECT_STREQ(keycode_to_name(get_mapping(button)), c.written) << c.button;
        EXPECT_EQ(keyname_to_code(c.written), c.code) << c.written;

        press_key_code(true, get_button_key(button));
        EXPECT_EQ(MatrixKeysDown(), c.down) << c.button << " " << c.written;
        // Another button coming and going leaves it held.
        press_key_code(true, get_button_key(buttonname_to_code("R")));
        press_key_code(false, get_button_key(buttonname_to_code("R")));
        EXPECT_EQ(MatrixKeysDown(), c.down) << c.button << " " << c.written;
        press_key_code(false, get_button_key(button));
        EXPECT_EQ(MatrixKeysDown(), Keys{}) << c.button << " " << c.written;
    }
}

TEST_F(ButtonMapping, FlippedAUsesTheMappingOfRA)
{
    Map("R_A", "BBC_Q");
    SetFlipped(FrontEnd);
    press_key_code(true, get_button_key(12));
    EXPECT_EQ(MatrixKeysDown(), (Keys{{1, 0}}));
    press_key_code(false, get_button_key(12));
    ClearFlipped(FrontEnd);
    press_key_code(true, get_button_key(12));
    EXPECT_EQ(MatrixKeysDown(), (Keys{{6, 2}}));
}

TEST_F(ButtonMapping, HeldSlotsAreAllZeroBeforeTheFirstRebuild)
{
    EXPECT_EQ(SlotsAtStart, std::vector<int>(ButtonMapSize, 0));
}

TEST_F(ButtonMapping, HeldSlotsRebuiltInBothOrientations)
{
    // Distinct keys for the flipped set: letters a, b, c, ... in slot order.
    std::vector<int> normal, flipped;
    const char* const defaults[14] = {"QUOTE", "SLASH", "z", "x", "SPACE",  "RETURN", "n",
                                      "y",     "F0",    "1", "2", "3",      "VOLUME", "VOLUME"};
    for (int i = 0; i < 14; ++i) {
        const std::string letter(1, static_cast<char>('a' + i));
        Map((std::string("R_") + SlotButtons[i]).c_str(), letter.c_str());
        normal.push_back(keyname_to_code(defaults[i]));
        flipped.push_back(keyname_to_code(letter.c_str()));
    }

    std::vector<int> want = normal;
    want.insert(want.end(), flipped.begin(), flipped.end());
    rebuild_held_slots();
    EXPECT_EQ(std::vector<int>(HeldKeySlots, HeldKeySlots + ButtonMapSize), want);

    // Flipped, the first half takes the flipped set too.
    SetFlipped(FrontEnd);
    rebuild_held_slots();
    want = flipped;
    want.insert(want.end(), flipped.begin(), flipped.end());
    EXPECT_EQ(std::vector<int>(HeldKeySlots, HeldKeySlots + ButtonMapSize), want);
}

TEST_F(ButtonMapping, HeldSlotsFollowTheMapOnlyAtARebuild)
{
    rebuild_held_slots();
    const std::vector<int> built(HeldKeySlots, HeldKeySlots + ButtonMapSize);

    Map("A", "BBC_Q");
    Map("R_UP", "k");
    SetFlipped(FrontEnd);
    EXPECT_EQ(std::vector<int>(HeldKeySlots, HeldKeySlots + ButtonMapSize), built);
    ClearFlipped(FrontEnd);

    rebuild_held_slots();
    std::vector<int> want = built;
    want[4] = keyname_to_code("BBC_Q");  // A
    want[14] = keyname_to_code("k");     // R_UP
    EXPECT_EQ(std::vector<int>(HeldKeySlots, HeldKeySlots + ButtonMapSize), want);
}

TEST_F(ButtonMapping, ReleasingHeldSlots)
{
    // Every slot gets a matrix key of its own: rows 1-3 in slot order.
    Keys all;
    std::vector<Key> slot_keys;
    for (int slot = 0; slot < ButtonMapSize; ++slot) {
        const Key k{1 + slot / 10, slot % 10};
        slot_keys.push_back(k);
        all.insert(k);
        const std::string button = (slot < 14 ? std::string() : std::string("R_")) + SlotButtons[slot % 14];
        testing::internal::CaptureStdout();
        apply_mapping(buttonname_to_code(button.c_str()), BbcKeyCode(k.first, k.second));
        testing::internal::GetCapturedStdout();
    }
    rebuild_held_slots();

    const struct {
        void (*release)();
        int first_left;  // slots below this are released
    } cases[] = {{release_stick_face_keys, 8}, {release_held_keys, ButtonMapSize}};
    for (const auto& c : cases) {
        SysViaReset();
        for (int slot = 0; slot < ButtonMapSize; ++slot)
            press_held_slot(true, slot);
        MatrixKeyDown(0, 0);  // a key no slot holds
        Keys want = all;
        want.insert({0, 0});
        ASSERT_EQ(MatrixKeysDown(), want);

        c.release();
        for (int slot = 0; slot < c.first_left; ++slot)
            want.erase(slot_keys[slot]);
        EXPECT_EQ(MatrixKeysDown(), want) << c.first_left;
    }

    // Single slots press and release their own key.
    SysViaReset();
    press_held_slot(true, 17);
    EXPECT_EQ(MatrixKeysDown(), Keys{slot_keys[17]});
    press_held_slot(false, 17);
    EXPECT_EQ(MatrixKeysDown(), Keys{});
}

}  // namespace
