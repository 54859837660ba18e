// The BBC keyboard page through the real modal loop, driven by the
// joystick button events the handheld sends: every key's caption, place,
// neighbours and key code against the keyboard's table, where the focus
// starts, choosing and closing, its pixels normal and flipped, a page that
// cannot be built; and "Save game configuration" with its boxes, with and
// without a disc, and when the file cannot be saved.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/config.h"
#include "controls/keymap.h"
#include "core/file_size_limit.h"
#include "core/flush_recorder.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/temp_dir.h"
#include "dialogs/messagebox.h"
#include "disc/discstore.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/gui_fixture.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "pages/keyboardmapper.h"

namespace {

using namespace guitest;

// The keyboard as the page must show it: index, caption, column, row,
// width, height (in 7 x 12 cells), the neighbours left, right, up, down
// (-1: none), the key's name and its code.
struct TableKey {
    int index;
    const char* caption;
    int column, row, width, height;
    int left, right, up, down;
    const char* name;
    int code;
};
const TableKey Table[] = {
    {0, "f0", 10, 0, 2, 1, -1, 1, -1, 13, "BBC_F0", 65555},
    {1, "f1", 12, 0, 2, 1, 0, 2, -1, 14, "BBC_F1", 65606},
    {2, "f2", 14, 0, 2, 1, 1, 3, -1, 15, "BBC_F2", 65607},
    {3, "f3", 16, 0, 2, 1, 2, 4, -1, 16, "BBC_F3", 65608},
    {4, "f4", 18, 0, 2, 1, 3, 5, -1, 17, "BBC_F4", 65549},
    {5, "f5", 20, 0, 2, 1, 4, 6, -1, 18, "BBC_F5", 65609},
    {6, "f6", 22, 0, 2, 1, 5, 7, -1, 19, "BBC_F6", 65610},
    {7, "f7", 24, 0, 2, 1, 6, 8, -1, 20, "BBC_F7", 65551},
    {8, "f8", 26, 0, 2, 1, 7, 9, -1, 21, "BBC_F8", 65611},
    {9, "f9", 28, 0, 2, 1, 8, -1, -1, 22, "BBC_F9", 65612},
    {10, "ESC", 0, 1, 7, 1, -1, 11, -1, 26, "BBC_ESCAPE", 65605},
    {11, "1!", 7, 1, 2, 1, 10, 12, -1, 27, "BBC_1", 65565},
    {12, "2\"", 9, 1, 2, 1, 11, 13, -1, 28, "BBC_2", 65566},
    {13, "3#", 11, 1, 2, 1, 12, 14, 0, 29, "BBC_3", 65546},
    {14, "4$", 13, 1, 2, 1, 13, 15, 1, 30, "BBC_4", 65547},
    {15, "5%", 15, 1, 2, 1, 14, 16, 2, 31, "BBC_5", 65548},
    {16, "6&", 17, 1, 2, 1, 15, 17, 3, 32, "BBC_6", 65569},
    {17, "7'", 19, 1, 2, 1, 16, 18, 4, 33, "BBC_7", 65559},
    {18, "8(", 21, 1, 2, 1, 17, 19, 5, 34, "BBC_8", 65550},
    {19, "9)", 23, 1, 2, 1, 18, 20, 6, 35, "BBC_9", 65561},
    {20, "0", 25, 1, 2, 1, 19, 21, 7, 36, "BBC_0", 65562},
    {21, "=-", 27, 1, 2, 1, 20, 22, 8, 37, "BBC_EQUALS", 65552},
    {22, "~^", 29, 1, 2, 1, 21, 23, 9, 38, "BBC_CARET", 65553},
    {23, "|\\", 31, 1, 2, 1, 22, 24, -1, 39, "BBC_BACKSLASH", 65613},
    {24, "\x04", 33, 1, 3, 1, 23, 25, -1, 40, "BBC_LEFT", 65554},
    {25, "\x03", 36, 1, 3, 1, 24, -1, -1, 41, "BBC_RIGHT", 65614},
    {26, "TAB", 0, 2, 8, 1, -1, 27, 10, 43, "BBC_TAB", 65595},
    {27, "Q", 8, 2, 2, 1, 26, 28, 11, 44, "BBC_Q", 65545},
    {28, "W", 10, 2, 2, 1, 27, 29, 12, 45, "BBC_W", 65556},
    {29, "E", 12, 2, 2, 1, 28, 30, 13, 46, "BBC_E", 65557},
    {30, "R", 14, 2, 2, 1, 29, 31, 14, 47, "BBC_R", 65568},
    {31, "T", 16, 2, 2, 1, 30, 32, 15, 48, "BBC_T", 65558},
    {32, "Y", 18, 2, 2, 1, 31, 33, 16, 49, "BBC_Y", 65579},
    {33, "U", 20, 2, 2, 1, 32, 34, 17, 50, "BBC_U", 65570},
    {34, "I", 22, 2, 2, 1, 33, 35, 18, 51, "BBC_I", 65560},
    {35, "O", 24, 2, 2, 1, 34, 36, 19, 52, "BBC_O", 65571},
    {36, "P", 26, 2, 2, 1, 35, 37, 20, 53, "BBC_P", 65572},
    {37, "@", 28, 2, 2, 1, 36, 38, 21, 54, "BBC_AT", 65582},
    {38, "{[", 30, 2, 2, 1, 37, 39, 22, 55, "BBC_LEFTSBRACKET", 65573},
    {39, "\xA3_", 32, 2, 2, 1, 38, 40, 23, 56, "BBC_UNDERSCORE", 65563},
    {40, "\x01", 34, 2, 3, 1, 39, 41, 24, 56, "BBC_UP", 65574},
    {41, "\x02", 37, 2, 3, 1, 40, -1, 25, 56, "BBC_DOWN", 65564},
    {42, "C-LOCK", 0, 3, 5, 1, -1, 43, 26, 57, "BBC_CAPSLOCK", 65575},
    {43, "CTRL", 5, 3, 4, 1, 42, 44, 26, 58, "BBC_CTRL", 65536},
    {44, "A", 9, 3, 2, 1, 43, 45, 27, 59, "BBC_A", 65576},
    {45, "S", 11, 3, 2, 1, 44, 46, 28, 60, "BBC_S", 65586},
    {46, "D", 13, 3, 2, 1, 45, 47, 29, 61, "BBC_D", 65567},
    {47, "F", 15, 3, 2, 1, 46, 48, 30, 62, "BBC_F", 65578},
    {48, "G", 17, 3, 2, 1, 47, 49, 31, 63, "BBC_G", 65588},
    {49, "H", 19, 3, 2, 1, 48, 50, 32, 64, "BBC_H", 65589},
    {50, "J", 21, 3, 2, 1, 49, 51, 33, 65, "BBC_J", 65580},
    {51, "K", 23, 3, 2, 1, 50, 52, 34, 66, "BBC_K", 65581},
    {52, "L", 25, 3, 2, 1, 51, 53, 35, 67, "BBC_L", 65591},
    {53, "+;", 27, 3, 2, 1, 52, 54, 36, 68, "BBC_PLUS", 65592},
    {54, "*:", 29, 3, 2, 1, 53, 55, 37, 69, "BBC_ASTERIX", 65583},
    {55, "}]", 31, 3, 2, 1, 54, 56, 38, 69, "BBC_RIGHTSBRACKET", 65593},
    {56, "RETURN", 33, 3, 5, 1, 55, -1, 40, 70, "BBC_RETURN", 65584},
    {57, "S-LOCK", 0, 4, 5, 1, -1, 58, 42, -1, "BBC_SHIFTLOCK", 65585},
    {58, "SHIFT", 5, 4, 5, 1, 57, 59, 43, -1, "BBC_SHIFT", 65535},
    {59, "Z", 10, 4, 2, 1, 58, 60, 44, 71, "BBC_Z", 65596},
    {60, "X", 12, 4, 2, 1, 59, 61, 45, 71, "BBC_X", 65577},
    {61, "C", 14, 4, 2, 1, 60, 62, 46, 71, "BBC_C", 65587},
    {62, "V", 16, 4, 2, 1, 61, 63, 47, 71, "BBC_V", 65598},
    {63, "B", 18, 4, 2, 1, 62, 64, 48, 72, "BBC_B", 65599},
    {64, "N", 20, 4, 2, 1, 63, 65, 49, 72, "BBC_N", 65590},
    {65, "M", 22, 4, 2, 1, 64, 66, 50, 72, "BBC_M", 65600},
    {66, "<,", 24, 4, 2, 1, 65, 67, 51, 73, "BBC_COMMA", 65601},
    {67, ">.", 26, 4, 2, 1, 66, 68, 52, 73, "BBC_PERIOD", 65602},
    {68, "?/", 28, 4, 2, 1, 67, 69, 53, 73, "BBC_FORWARDSLASH", 65603},
    {69, "DEL", 30, 4, 4, 1, 68, 70, 54, -1, "BBC_DELETE", 65594},
    {70, "COPY", 34, 4, 4, 1, 69, -1, 56, -1, "BBC_COPY", 65604},
    {71, "SPACE", 10, 5, 8, 1, -1, 72, 61, -1, "BBC_SPACE", 65597},
    {72, "NOTHING", 18, 5, 6, 1, 71, 73, 64, -1, "NOTHING", 66536},
    {73, "VOLUME", 24, 5, 6, 1, 72, -1, 67, -1, "VOLUME", 66535},
};
constexpr int kKeys = 74;
static_assert(sizeof Table / sizeof Table[0] == kKeys, "one row a key");

enum : int { kF0 = 0, kC = 61, kPound = 39, kUpArrow = 40, kSpace = 71, kNothing = 72, kVolume = 73 };

constexpr int kStickUp = 0, kStickLeft = 2, kStickDown = 4, kStickRight = 6, kSelect = 9,
              kButtonA = 12;
constexpr int kQuote = 39;  // a host key: no key of the page stands for it

// The page's colour and its frame's shades, given palette entries of their own.
constexpr Uint8 kPage = 9, kPageLight = 10, kPageDark = 11;

// ---- Input as the handheld makes it ------------------------------------------------------

void PushButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.type = event.type;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

void Tap(int button)
{
    PushButton(button, true);
    PushButton(button, false);
}

// One step per idle pass of the loop: U D L R the stick, A the A button
// (choose), S the select button (close), '.' nothing. After the last step
// the page is closed.
using Step = std::function<void()>;
std::vector<Step> Moves(const std::string& moves)
{
    std::vector<Step> steps;
    for (char c : moves) {
        switch (c) {
        case 'U': steps.push_back([] { Tap(kStickUp); }); break;
        case 'D': steps.push_back([] { Tap(kStickDown); }); break;
        case 'L': steps.push_back([] { Tap(kStickLeft); }); break;
        case 'R': steps.push_back([] { Tap(kStickRight); }); break;
        case 'A': steps.push_back([] { Tap(kButtonA); }); break;
        case 'S': steps.push_back([] { Tap(kSelect); }); break;
        case '.': steps.push_back([] {}); break;
        default: ADD_FAILURE() << "no step " << c; break;
        }
    }
    return steps;
}

// ---- What the page looks like --------------------------------------------------------------

// The index of the page's key widget, -1 for none.
int KeyIndex(EG_Window* window, EG_Widget* widget)
{
    for (int i = 0; widget && i < EG_Window_GetWidgetCount(window); ++i)
        if (EG_Window_GetWidgetByIndex(window, i) == widget)
            return i;
    return -1;
}

int FocusedKey(EG_Window* window)
{
    return window ? KeyIndex(window, EG_Window_GetFocusedWidget(window)) : -1;
}

std::vector<int> Rect(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }
std::vector<int> Colour(const SDL_Color& c) { return {c.r, c.g, c.b}; }

// A box's words: its title, the icon's two glyph codes, the text (its lines
// joined with blanks) and its buttons.
struct BoxSeen {
    std::string title;
    int icon = -1;  // the first glyph of the icon's top half: 16 + 2 x type
    std::string text;
    std::vector<std::string> buttons;
};

BoxSeen LookAtBox(EG_Window* window)
{
    BoxSeen box;
    int label = 0;
    for (int i = 0; i < EG_Window_GetWidgetCount(window); ++i) {
        EG_Widget* w = EG_Window_GetWidgetByIndex(window, i);
        if (EG_Widget_GetPayloadType(w) == EG_TYPE_BUTTON) {
            box.buttons.push_back(EG_Button_GetCaption(w));
        } else if (EG_Widget_GetPayloadType(w) == EG_TYPE_LABEL) {
            const std::string text = EG_Label_GetText(w);
            if (label == 0)
                box.title = text;
            else if (label == 1)
                box.icon = text.empty() ? -1 : static_cast<unsigned char>(text[0]);
            else if (label >= 3)
                box.text += (box.text.empty() ? "" : " ") + text;
            ++label;
        }
    }
    return box;
}

// ---- The harness ----------------------------------------------------------------------------

std::vector<Step> Script;
std::function<void(int pass, EG_Window* window)> OnIdle;
int Passes = 0;
std::vector<int> FocusAt;  // the page's focused key on each idle pass
std::vector<BoxSeen> Boxes;

void IdleHook(EG_Window* window)
{
    if (EG_Window* box = EG_MessageBox_Window()) {
        // Message boxes are read and answered with A.
        if (window == box) {
            Boxes.push_back(LookAtBox(box));
            Tap(kButtonA);
            return;
        }
    }
    FocusAt.push_back(FocusedKey(bbc_keyboard_page_window()));
    if (OnIdle)
        OnIdle(Passes, window);
    if (Passes < static_cast<int>(Script.size()))
        Script[static_cast<size_t>(Passes)]();
    else
        button_postcommand(GUI_CLOSE);
    if (++Passes > 400)
        button_postcommand(GUI_CLOSE);
}

const GlyphArt kGlyphBlank = {".....", ".....", ".....", ".....", ".....", ".....", ".....", "....."};

class KeyboardPageTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        EG_Graphics_ClearFlipped();
        InstallHostServices(nullptr);
        // The up arrow (glyph 1) and the pound sign a bar, A an A: the rest
        // draws nothing.
        SDL_Surface* bitmap = FontBitmap({{1, kGlyphBar}, {163, kGlyphBar}, {'A', kGlyphA},
                                          {16, kGlyphBar}, {'_', kGlyphBlank}});
        const std::string path = TempPath("keyboardmapper_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        SDL_Color colours[3] = {EG_MakeColor(96, 64, 191), EG_Color_Lighter(EG_MakeColor(96, 64, 191)),
                                EG_Color_Darker(EG_MakeColor(96, 64, 191))};
        SDL_SetColors(screen.surface(), colours, kPage, 3);
        EG_ModalLoop_IdleHook = IdleHook;
        FocusAt.clear();
        Passes = 0;
        EXPECT_EQ(bbc_keyboard_page_window(), nullptr);
        EG_FlushEvents();
    }
    void TearDown() override
    {
        destroy_bbc_keyboard_page();
        EXPECT_EQ(bbc_keyboard_page_window(), nullptr);
        EG_ModalLoop_IdleHook = nullptr;
        OnIdle = nullptr;
        Script.clear();
        EG_FlushEvents();
        EG_Graphics_FreeFont();
        EG_Graphics_ClearFlipped();
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_TRUE(screen.GuardsIntact());
    }

    // Runs the page for `present_key` with the moves; returns its result.
    // What it printed is in `out`, the focus on each pass in FocusAt.
    int Run(int present_key, const std::string& moves,
            std::function<void(int, EG_Window*)> on_idle = nullptr)
    {
        Script = Moves(moves);
        OnIdle = std::move(on_idle);
        Passes = 0;
        FocusAt.clear();
        testing::internal::CaptureStdout();
        const int result = run_bbc_keyboard_page(screen.surface(), present_key);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    GuardedScreen screen;
    std::string out;
};

std::string KeyLine(int index, int code)
{
    return "key = " + std::to_string(index) + " " + std::to_string(code) + "\n";
}

// ---- The page against the table -----------------------------------------------------------

TEST_F(KeyboardPageTest, EveryKeyAsTheTableGivesIt)
{
    // The names and codes of the table are the key map's own.
    for (const TableKey& key : Table) {
        SCOPED_TRACE(key.index);
        EXPECT_EQ(keyname_to_code(key.name), key.code);
        EXPECT_STREQ(keycode_to_name(key.code), key.name);
    }

    std::string window_name;
    std::vector<int> window_area, window_colour;
    int count = -1;
    struct Seen {
        std::string name, caption;
        std::vector<int> area, colour;
        int alignment = -1;
        int left = -2, right = -2, up = -2, down = -2;
    };
    std::vector<Seen> keys;
    EXPECT_EQ(Run(-1, "S", [&](int pass, EG_Window* w) {
                  if (pass != 0)
                      return;
                  EXPECT_EQ(w, bbc_keyboard_page_window());
                  window_name = EG_Window_GetName(w);
                  window_area = Rect(EG_Window_GetDimension(w));
                  window_colour = Colour(EG_Window_GetBackgroundColor(w));
                  count = EG_Window_GetWidgetCount(w);
                  for (int i = 0; i < count; ++i) {
                      EG_Widget* key = EG_Window_GetWidgetByIndex(w, i);
                      Seen s;
                      s.name = EG_Widget_GetName(key);
                      s.caption = EG_Button_GetCaption(key) ? EG_Button_GetCaption(key) : "(not a button)";
                      s.area = Rect(EG_Widget_GetDimension(key));
                      s.colour = Colour(EG_Widget_GetBackgroundColor(key));
                      s.alignment = EG_Button_GetAlignment(key);
                      s.left = KeyIndex(w, EG_Widget_GetSmartFocusLeft(key));
                      s.right = KeyIndex(w, EG_Widget_GetSmartFocusRight(key));
                      s.up = KeyIndex(w, EG_Widget_GetSmartFocusUp(key));
                      s.down = KeyIndex(w, EG_Widget_GetSmartFocusDown(key));
                      keys.push_back(s);
                  }
              }),
              -1);
    EXPECT_EQ(window_name, "bbc_keyboard_win");
    EXPECT_EQ(window_area, std::vector<int>({16, 80, 288, 80}));
    EXPECT_EQ(window_colour, std::vector<int>({96, 64, 191}));
    ASSERT_EQ(count, kKeys);
    ASSERT_EQ(keys.size(), static_cast<size_t>(kKeys));
    for (const TableKey& key : Table) {
        SCOPED_TRACE("key " + std::to_string(key.index) + " " + key.name);
        const Seen& s = keys[static_cast<size_t>(key.index)];
        EXPECT_EQ(s.name, "bbc_keyboard");
        EXPECT_EQ(s.caption, key.caption);
        EXPECT_EQ(s.area, std::vector<int>({20 + 7 * key.column, 85 + 12 * key.row, 7 * key.width,
                                            12 * key.height}));
        EXPECT_EQ(s.colour, std::vector<int>({96, 64, 191}));
        EXPECT_EQ(s.alignment, 0);  // centred
        EXPECT_EQ(s.left, key.left);
        EXPECT_EQ(s.right, key.right);
        EXPECT_EQ(s.up, key.up);
        EXPECT_EQ(s.down, key.down);
    }
    // A few on the screen, worked out by hand.
    EXPECT_EQ(keys[kSpace].area, std::vector<int>({90, 145, 56, 12}));
    EXPECT_EQ(keys[kPound].caption, "\xA3_");
    EXPECT_EQ(keys[kUpArrow].area, std::vector<int>({258, 109, 21, 12}));
}

// Each key, opened with its own code, has the focus, and choosing it gives
// that code and the line that says so.
TEST_F(KeyboardPageTest, EachKeyOpensFocusedAndGivesItsCode)
{
    for (const TableKey& key : Table) {
        SCOPED_TRACE("key " + std::to_string(key.index) + " " + key.name);
        EXPECT_EQ(Run(key.code, "A"), key.code);
        ASSERT_FALSE(FocusAt.empty());
        EXPECT_EQ(FocusAt[0], key.index);
        EXPECT_EQ(out, KeyLine(key.index, key.code));
        EXPECT_TRUE(EG_Window_IsHidden(bbc_keyboard_page_window()));
    }
}

// ---- Where the focus starts and goes --------------------------------------------------------

TEST_F(KeyboardPageTest, TheFocusStartsOnThePresentKeyOrStaysWhereItWas)
{
    // The first time, a host key finds no key: the first key has the focus.
    EXPECT_EQ(Run(kQuote, "S"), -1);
    EXPECT_EQ(FocusAt.at(0), kF0);
    EG_Window* built = bbc_keyboard_page_window();
    ASSERT_NE(built, nullptr);

    EXPECT_EQ(Run(keyname_to_code("BBC_SPACE"), "S"), -1);
    EXPECT_EQ(FocusAt.at(0), kSpace);
    EXPECT_EQ(Run(kQuote, "S"), -1);  // stays on SPACE
    EXPECT_EQ(FocusAt.at(0), kSpace);
    // Moved to NOTHING and closed: the next run for a host key starts there.
    EXPECT_EQ(Run(keyname_to_code("BBC_SPACE"), "RS"), -1);
    EXPECT_EQ(FocusAt.at(1), kNothing);
    EXPECT_EQ(Run(kQuote, "S"), -1);
    EXPECT_EQ(FocusAt.at(0), kNothing);
    EXPECT_EQ(Run(-1, "S"), -1);
    EXPECT_EQ(FocusAt.at(0), kNothing);
    // NOTHING and VOLUME are keys of the page too.
    EXPECT_EQ(Run(KeyCodeVolume, "S"), -1);
    EXPECT_EQ(FocusAt.at(0), kVolume);
    EXPECT_EQ(Run(KeyCodeNothing, "S"), -1);
    EXPECT_EQ(FocusAt.at(0), kNothing);
    // The one window, built once.
    EXPECT_EQ(bbc_keyboard_page_window(), built);
}

// The stick follows the neighbours; where there is none the focus stays.
TEST_F(KeyboardPageTest, TheStickMovesAlongTheNeighbours)
{
    struct Case {
        const char* from;  // the key's name
        const char* moves;
        int focus;
    };
    const Case cases[] = {
        {"BBC_SPACE", "U", kC},           {"BBC_SPACE", "L", kSpace},
        {"BBC_SPACE", "D", kSpace},       {"BBC_SPACE", "RR", kVolume},
        {"BBC_SPACE", "RRR", kVolume},    {"BBC_F0", "U", kF0},
        {"BBC_F0", "L", kF0},             {"BBC_F0", "D", 13},
        {"BBC_F0", "DU", kF0},            {"BBC_ESCAPE", "DDDD", 58},
        {"BBC_DOWN", "D", 56},            {"BBC_RETURN", "U", kUpArrow},
        {"BBC_RIGHT", "R", 25},           {"BBC_COPY", "D", 70},
        {"BBC_UNDERSCORE", "R", kUpArrow}, {"BBC_UNDERSCORE", "L", 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.moves);
        destroy_bbc_keyboard_page();  // the links as built
        EXPECT_EQ(Run(keyname_to_code(c.from), c.moves), -1);
        ASSERT_GT(FocusAt.size(), std::strlen(c.moves));
        EXPECT_EQ(FocusAt[std::strlen(c.moves)], c.focus);
    }
}

// ---- Choosing and closing ----------------------------------------------------------------------

TEST_F(KeyboardPageTest, ChoosingAKeyGivesItsCodeAndClosingGivesNone)
{
    struct Case {
        const char* what;
        int present;
        const char* moves;
        int result;
        std::string out;
    };
    const Case cases[] = {
        {"NOTHING", keyname_to_code("BBC_SPACE"), "RA", KeyCodeNothing, KeyLine(kNothing, 66536)},
        {"VOLUME", keyname_to_code("BBC_SPACE"), "RRA", KeyCodeVolume, KeyLine(kVolume, 66535)},
        {"a letter", keyname_to_code("BBC_SPACE"), "UA", keyname_to_code("BBC_C"), KeyLine(kC, 65587)},
        {"the pound sign", keyname_to_code("BBC_UP"), "LA", 65563, KeyLine(kPound, 65563)},
        {"closed at once", keyname_to_code("BBC_SPACE"), "S", -1, ""},
        {"closed after moving", keyname_to_code("BBC_SPACE"), "URS", -1, ""},
        {"closed by the script's end", KeyCodeVolume, "...", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.present, c.moves), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(EG_Window_IsHidden(bbc_keyboard_page_window()));
        EXPECT_EQ(EG_Window_OpenCount(), 0);
    }
}

// ---- Pixels --------------------------------------------------------------------------------------

TEST_F(KeyboardPageTest, TheKeysOnTheScreenNormalAndFlipped)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        screen.Paint([](int x, int y) { return (x + 2 * y) % 5 + 20; });
        const std::vector<Uint8> before = screen.Pixels();
        std::vector<Uint8> shown;
        // The up arrow has the focus; closed with the close command in
        // either orientation.
        Run(keyname_to_code("BBC_UP"), "", [&](int pass, EG_Window*) {
            if (pass == 0)
                shown = screen.Pixels();
        });
        ASSERT_FALSE(shown.empty());
        auto at = [&](int x, int y) {
            return flipped ? shown[static_cast<size_t>((239 - y) * 320 + 319 - x)]
                           : shown[static_cast<size_t>(y * 320 + x)];
        };
        auto was = [&](int x, int y) {
            return flipped ? before[static_cast<size_t>((239 - y) * 320 + 319 - x)]
                           : before[static_cast<size_t>(y * 320 + x)];
        };
        // The window (16, 80, 288, 80): raised frame, then its colour where
        // no key is; the screen round it untouched.
        EXPECT_EQ(at(16, 80), kPageLight);
        EXPECT_EQ(at(303, 159), kPageDark);
        EXPECT_EQ(at(30, 150), kPage);
        EXPECT_EQ(at(15, 80), was(15, 80));
        EXPECT_EQ(at(304, 159), was(304, 159));
        EXPECT_EQ(at(16, 79), was(16, 79));
        EXPECT_EQ(at(16, 160), was(16, 160));
        // SPACE (90, 145, 56, 12): raised frame, its colour, and the A of its
        // caption centred: "SPACE" from x 105, the A at 115, one row down.
        EXPECT_EQ(at(90, 145), kPageLight);
        EXPECT_EQ(at(145, 156), kPageDark);
        EXPECT_EQ(at(91, 146), kPage);
        EXPECT_EQ(at(116, 147), kBlack);
        EXPECT_EQ(at(115, 147), kPage);
        EXPECT_EQ(at(115, 148), kBlack);
        // The pound sign (a bar here) centred in (244, 109, 14, 12): x 246
        // from y 111; not focused, so one pixel wide.
        EXPECT_EQ(at(246, 111), kBlack);
        EXPECT_EQ(at(246, 118), kBlack);
        EXPECT_EQ(at(247, 114), kPage);
        EXPECT_EQ(at(245, 114), kPage);
        // The focused up arrow (a bar) in (258, 109, 21, 12): x 266, bold,
        // inverted: white on a black band, x 265-271, y 111-118.
        EXPECT_EQ(at(266, 111), kWhite);
        EXPECT_EQ(at(267, 114), kWhite);
        EXPECT_EQ(at(268, 114), kBlack);
        EXPECT_EQ(at(265, 114), kBlack);
        EXPECT_EQ(at(271, 118), kBlack);
        EXPECT_EQ(at(272, 114), kPage);
        EXPECT_EQ(at(266, 110), kPage);
        // Afterwards the screen is as it was.
        EXPECT_EQ(screen.Pixels(), before);
    }
}

// ---- A page that cannot be built -------------------------------------------------------------

TEST_F(KeyboardPageTest, APageThatCannotBeBuiltIsSaidAndGivesNone)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_bbc_keyboard_page(nullptr, keyname_to_code("BBC_SPACE")), -1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.rfind("keyboardmapper.cpp:", 0), 0u) << said;
    EXPECT_NE(said.find(": Unable to create BBC Keyboard page - exiting!\n"), std::string::npos) << said;
    EXPECT_EQ(bbc_keyboard_page_window(), nullptr);
    EXPECT_EQ(FocusAt.size(), 0u);  // no loop ran
    EXPECT_EQ(EG_Window_OpenCount(), 0);

    // Built afterwards all the same; destroying twice is harmless.
    EXPECT_EQ(Run(keyname_to_code("BBC_SPACE"), "A"), keyname_to_code("BBC_SPACE"));
    EXPECT_NE(bbc_keyboard_page_window(), nullptr);
    destroy_bbc_keyboard_page();
    destroy_bbc_keyboard_page();
    EXPECT_EQ(bbc_keyboard_page_window(), nullptr);
}

// ---- Save game configuration -----------------------------------------------------------------

const BoxSeen kSaved = {"Save config SUCCEEDED:", 16 + 2 * 2,
                        "Successfully saved this disc image's configuration to disc.", {"Continue"}};
const BoxSeen kNotSaved = {"Save config FAILED:", 16,
                           "Could not save configuration as no disc is currently in drive 0!", {"Continue"}};

void ExpectBoxes(const std::vector<BoxSeen>& expected)
{
    ASSERT_EQ(Boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Boxes[i].title, expected[i].title);
        EXPECT_EQ(Boxes[i].icon, expected[i].icon);
        EXPECT_EQ(Boxes[i].text, expected[i].text);
        EXPECT_EQ(Boxes[i].buttons, expected[i].buttons);
    }
}

// The host's box wrapper as the program's is: the toolkit's box on the
// screen, counted, so that a box shown any other way is seen as such.
SDL_Surface* WrapperScreen = nullptr;
int WrapperBoxes = 0;
int WrappedBox(int type, const char* title, const char* text, const char* b1, const char* b2,
               const char* b3, const char* b4, int default_button)
{
    ++WrapperBoxes;
    return EG_MessageBox(WrapperScreen, type, title, text, b1, b2, b3, b4, default_button);
}

class SaveConfigurationTest : public KeyboardPageTest {
protected:
    void SetUp() override
    {
        KeyboardPageTest::SetUp();
        static HostServices wrapped = *PlainHostServices();
        wrapped.MessageBox = WrappedBox;
        InstallHostServices(&wrapped);
        WrapperScreen = screen.surface();
        WrapperBoxes = 0;
        Boxes.clear();
        CreateFrontEndState();
        reset_button_map();
        DriveImagePath[0][0] = '\0';
        ASSERT_EQ(mkdir((dir / "discs").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        // Every box the save showed went through the host's wrapper.
        EXPECT_EQ(WrapperBoxes, static_cast<int>(Boxes.size()));
        InstallHostServices(nullptr);
        DriveImagePath[0][0] = '\0';
        reset_button_map();
        Boxes.clear();
        KeyboardPageTest::TearDown();
    }

    std::string Save()
    {
        Passes = 0;
        testing::internal::CaptureStdout();
        save_game_configuration(screen.surface());
        return testing::internal::GetCapturedStdout();
    }

    TempDir dir;
};

std::string Text(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(SaveConfigurationTest, WithADiscTheMappingIsSavedBesideIt)
{
    const std::string image = dir / "discs/Elite.ssd";
    std::strcpy(DriveImagePath[0], image.c_str());
    apply_mapping(13, KeyCodeNothing);  // B
    testing::internal::CaptureStdout();
    apply_mapping(12, keyname_to_code("BBC_SPACE"));  // A
    testing::internal::GetCapturedStdout();
    const std::string said = Save();
    EXPECT_EQ(said.find("No disc in drive 0"), std::string::npos);
    ExpectBoxes({kSaved});
    const std::string text = Text(dir / "discs/Elite.kbd");
    EXPECT_EQ(text.rfind("# !Ravlox-2x-kbd-config-file (v=0.5-1)\n# \n# For: Elite.ssd\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nA=BBC_SPACE\nB=NOTHING\n"), std::string::npos) << text;
    EXPECT_EQ(FolderNames(dir / "discs"), std::vector<std::string>{"Elite.kbd"});
    EXPECT_EQ(EG_Window_OpenCount(), 0);
}

TEST_F(SaveConfigurationTest, WithoutADiscNothingIsWritten)
{
    const std::string said = Save();
    EXPECT_NE(said.find("No disc in drive 0, nothing to map against.\n"), std::string::npos) << said;
    ExpectBoxes({kNotSaved});
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"discs"});
    EXPECT_EQ(FolderNames(dir / "discs"), std::vector<std::string>{});
}

// Whatever stops the save, the old file stays whole with nothing beside it,
// and the box says it failed.
TEST_F(SaveConfigurationTest, AFailedSaveLeavesTheOldFileWhole)
{
    const std::string older = "# the old mappings\nA=BBC_Q\n";
    const struct {
        const char* what;
        std::string image;  // under the directory
        std::function<void(const TempDir&)> prepare;
        rlim_t size_limit;  // 0: none
        bool flush_refused;
        std::string line;   // on standard output; %s the .kbd's path
        const char* reason;  // in the box, as the system says it
    } cases[] = {
        {"the card is full", "discs/Elite.ssd", [](const TempDir&) {}, 200, false,
         "Unable to write '%s'\n", "could not be written: File too large"},
        {"the flush to the card fails", "discs/Elite.ssd", [](const TempDir&) {}, 0, true,
         "Unable to write '%s'\n", "could not be written: "},
        {"a folder has the name", "discs/Folder.ssd",
         [](const TempDir& d) { ASSERT_EQ(mkdir((d / "discs/Folder.kbd").c_str(), 0755), 0); }, 0,
         false, "Unable to open/create '%s'\n", "could not be created: Is a directory"},
        {"the disc's folder is now a file", "gone/Elite.ssd", [](const TempDir& d) { d.Write("gone", "x"); },
         0, false, "Unable to open/create '%s'\n", "could not be created: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes.clear();
        WrapperBoxes = 0;
        ASSERT_EQ(std::system(("rm -rf '" + dir / "discs" + "' '" + dir / "gone" + "'").c_str()), 0);
        ASSERT_EQ(mkdir((dir / "discs").c_str(), 0755), 0);
        dir.Write("discs/Elite.kbd", older);
        c.prepare(dir);
        const std::vector<std::string> names = FolderNames(dir / "discs");
        const std::vector<std::string> top = FolderNames(dir.path());
        const std::string image = dir / c.image;
        std::strcpy(DriveImagePath[0], image.c_str());
        const std::string kbd = image.substr(0, image.size() - 4) + ".kbd";

        std::string said;
        {
            FlushRecorder flushes(c.flush_refused);
            if (c.size_limit) {
                FileSizeLimit limit(c.size_limit);
                said = Save();
            } else {
                said = Save();
            }
        }
        std::vector<char> line(c.line.size() + kbd.size() + 1);
        std::snprintf(line.data(), line.size(), c.line.c_str(), kbd.c_str());
        EXPECT_NE(said.find(line.data()), std::string::npos) << said;
        EXPECT_EQ(said.find("No disc in drive 0"), std::string::npos);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].title, "Save config FAILED:");
        EXPECT_NE(Boxes[0].text.find(c.reason), std::string::npos) << Boxes[0].text;
        EXPECT_NE(Boxes[0].text.find("The old mapping file, if there was one, is as it was."),
                  std::string::npos)
            << Boxes[0].text;
        EXPECT_EQ(Text(dir / "discs/Elite.kbd"), older);
        EXPECT_EQ(FolderNames(dir / "discs"), names);
        EXPECT_EQ(FolderNames(dir.path()), top);
    }
}

}  // namespace
