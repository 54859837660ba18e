// Key names, key codes, button names and the key translation.
#include "controls/keymap.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "chips/sysvia.h"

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
    void SetUp() override { ReleaseAll(); }
    void TearDown() override { ReleaseAll(); }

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

}  // namespace
