// The on-screen text entry through the real modal loop, driven by the
// joystick button events the handheld (and the runner) sends: its window
// and keys, where the stick goes from each key, typing, shift, delete and
// the cursor keys, the length limit, accepting and cancelling, a real
// keyboard's keys, the blinking cursor (also with defaults of 54 and more
// characters), its pixels normal and flipped, and a window that cannot be
// built.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/services_plain.h"
#include "dialogs/textentry.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/gui_fixture.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace {

using namespace guitest;

constexpr int kStickUp = 0, kStickLeft = 2, kStickDown = 4, kStickRight = 6, kSelect = 9,
              kButtonA = 12, kStickClick = 18;
constexpr int kKeys = 43;
constexpr char kBlock = '\x1F';  // the cursor

// Key indices the tests name.
enum : int {
    kOne = 0, kZero = 9, kBackspace = 10, kQ = 11, kP = 20, kA = 21, kL = 29, kShift = 30,
    kZ = 31, kB = 35, kCursorLeft = 38, kCursorRight = 39, kBar = 40, kCancel = 41, kAccept = 42,
};

// ---- Input as the handheld and a keyboard make it ---------------------------------------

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

void PushKey(SDLKey key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void TypeKey(SDLKey key)
{
    PushKey(key, true);
    PushKey(key, false);
}

// A run's script: one step on each idle pass of the keyboard's loop. After
// the last, the keyboard is closed (which accepts).
using Step = std::function<void()>;

// One step per character: U D L R the stick, A the A button, C the stick's
// click, S the select button (close), '.' a pass with nothing pressed.
std::vector<Step> Stick(const std::string& moves)
{
    std::vector<Step> steps;
    for (char c : moves) {
        switch (c) {
        case 'U': steps.push_back([] { Tap(kStickUp); }); break;
        case 'D': steps.push_back([] { Tap(kStickDown); }); break;
        case 'L': steps.push_back([] { Tap(kStickLeft); }); break;
        case 'R': steps.push_back([] { Tap(kStickRight); }); break;
        case 'A': steps.push_back([] { Tap(kButtonA); }); break;
        case 'C': steps.push_back([] { Tap(kStickClick); }); break;
        case 'S': steps.push_back([] { Tap(kSelect); }); break;
        case '.': steps.push_back([] {}); break;
        default: ADD_FAILURE() << "no step " << c; break;
        }
    }
    return steps;
}

// ---- What the keyboard looks like ----------------------------------------------------------

EG_Widget* KeyWidget(EG_Window* window, int key)
{
    return EG_Window_GetWidgetByIndex(window, 2 + key);  // after the border and the label
}

struct Seen {
    std::string text;  // the label's
    int focus = -1;    // the focused key
    std::vector<std::string> captions;
    std::vector<Uint8> pixels;
};

Seen Look(EG_Window* window, const GuardedScreen& screen)
{
    Seen s;
    s.text = EG_Label_GetText(EG_Window_GetWidgetByIndex(window, 1));
    for (int i = 0; i < kKeys; ++i) {
        EG_Widget* key = KeyWidget(window, i);
        s.captions.push_back(EG_Button_GetCaption(key));
        if (EG_Widget_HasFocus(key))
            s.focus = i;
    }
    s.pixels = screen.Pixels();
    return s;
}

std::vector<Step> Script;
std::vector<Seen> SeenAt;
const GuardedScreen* Screen = nullptr;
std::vector<EG_Window*> Windows;  // SaveAs_Window() on each pass
int Passes = 0;

void IdleHook(EG_Window* window)
{
    Windows.push_back(SaveAs_Window());
    SeenAt.push_back(Look(window, *Screen));
    if (Passes < static_cast<int>(Script.size()))
        Script[Passes]();
    else
        button_postcommand(GUI_CLOSE);
    if (++Passes > 400)
        button_postcommand(GUI_CLOSE);
}

// The label's text: the name padded with blanks to 55 characters (a full
// name and the place after it), with the cursor block at `cursor` (-1: not
// shown).
std::string Shown(const std::string& name, int cursor = -1)
{
    std::string s = name + std::string(55 - name.size(), ' ');
    if (cursor >= 0)
        s[cursor] = kBlock;
    return s;
}

const GlyphArt kGlyphBlock = {".....", "####.", "####.", "####.", "####.", "####.", "####.", "####."};

class TextEntryTest : public testing::Test {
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
        // 'a' looks like an I and 'A' like an A, so that shift shows.
        SDL_Surface* bitmap = FontBitmap(
            {{'a', kGlyphI}, {'A', kGlyphA}, {'|', kGlyphBar}, {kBlock, kGlyphBlock}});
        const std::string path = TempPath("textentry_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        EG_ModalLoop_IdleHook = IdleHook;
        Screen = &screen;
        Passes = 0;
        EG_FlushEvents();
    }
    void TearDown() override
    {
        EG_ModalLoop_IdleHook = nullptr;
        Script.clear();
        Screen = nullptr;
        EG_FlushEvents();
        EG_Graphics_FreeFont();
        EG_Graphics_ClearFlipped();
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_EQ(SaveAs_Window(), nullptr);
        EXPECT_TRUE(screen.GuardsIntact());
    }

    // Runs the keyboard with the default name and the script; null when it
    // was cancelled. What it wrote to standard output goes to `out`.
    std::optional<std::string> Run(const char* default_name, std::vector<Step> script)
    {
        Script = std::move(script);
        SeenAt.clear();
        Windows.clear();
        Passes = 0;
        testing::internal::CaptureStdout();
        const char* result = SaveAs_EnterName(screen.surface(), default_name);
        out = testing::internal::GetCapturedStdout();
        if (!result)
            return std::nullopt;
        return std::string(result);
    }
    std::optional<std::string> Run(const char* default_name, const std::string& moves)
    {
        return Run(default_name, Stick(moves));
    }

    GuardedScreen screen;
    std::string out;
};

std::vector<int> Rect(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }

// ---- The window --------------------------------------------------------------------------

TEST_F(TextEntryTest, TheWindowHoldsTheLineAndTheKeysInTheirRows)
{
    std::vector<EG_Window*> window_at_start;
    std::vector<int> window_area, border_area, label_area;
    std::vector<std::vector<int>> key_areas;
    std::vector<std::string> names;
    int border_style = -1, label_alignment = -1, count = 0;
    SDL_Color colour{};
    ASSERT_EQ(Run("games", {[&] {
                  EG_Window* w = SaveAs_Window();
                  window_at_start.push_back(w);
                  colour = EG_Window_GetBackgroundColor(w);
                  names.push_back(EG_Window_GetName(w));
                  count = EG_Window_GetWidgetCount(w);
                  window_area = Rect(EG_Window_GetDimension(w));
                  EG_Widget* border = EG_Window_GetWidgetByIndex(w, 0);
                  EG_Widget* label = EG_Window_GetWidgetByIndex(w, 1);
                  names.push_back(EG_Widget_GetName(border));
                  names.push_back(EG_Widget_GetName(label));
                  border_area = Rect(EG_Widget_GetDimension(border));
                  label_area = Rect(EG_Widget_GetDimension(label));
                  border_style = EG_Box_GetStyle(border);
                  label_alignment = EG_Label_GetAlignment(label);
                  for (int i = 0; i < kKeys; ++i) {
                      EG_Widget* key = KeyWidget(w, i);
                      names.push_back(EG_Widget_GetName(key));
                      key_areas.push_back(Rect(EG_Widget_GetDimension(key)));
                  }
              }}),
              "games");
    ASSERT_FALSE(window_at_start.empty());
    EXPECT_NE(window_at_start[0], nullptr);
    EXPECT_EQ(names[0], "save_as_keyboard_win");
    EXPECT_EQ(window_area, std::vector<int>({16, 77, 288, 85}));
    EXPECT_EQ(colour.r, 96);
    EXPECT_EQ(colour.g, 96);
    EXPECT_EQ(colour.b, 96);
    EXPECT_EQ(count, 2 + kKeys);
    EXPECT_EQ(names[1], "border");
    EXPECT_EQ(border_style, EG_BOX_SUNKEN);
    EXPECT_EQ(border_area, std::vector<int>({20, 82, 280, 14}));
    EXPECT_EQ(names[2], "text");
    EXPECT_EQ(label_area, std::vector<int>({22, 84, 276, 10}));
    EXPECT_NE(label_alignment, 0);  // left: neither centred
    EXPECT_NE(label_alignment, 1);  // nor right

    // The rows as laid out: first key, how many, left edge, top; 14 pixels
    // from key to key, 12 x 10 but p (11 wide), the bar, Cancel and Accept.
    struct Row {
        int first, count, x, y;
    };
    const Row rows[] = {{0, 11, 68, 24}, {11, 10, 75, 36}, {21, 9, 82, 48}, {30, 10, 75, 60}};
    std::vector<std::vector<int>> expected(kKeys);
    for (const Row& r : rows)
        for (int i = 0; i < r.count; ++i)
            expected[r.first + i] = {r.x + 14 * i, r.y, r.first + i == kP ? 11 : 12, 10};
    expected[kBar] = {89, 72, 110, 10};
    expected[kCancel] = {4, 24, 60, 10};
    expected[kAccept] = {224, 24, 60, 10};
    ASSERT_EQ(key_areas.size(), static_cast<size_t>(kKeys));
    for (int i = 0; i < kKeys; ++i) {
        SCOPED_TRACE("key " + std::to_string(i));
        const std::vector<int>& k = expected[i];
        // One pixel of frame round the key's own rectangle.
        EXPECT_EQ(key_areas[i], std::vector<int>({16 + k[0] - 1, 77 + k[1] - 1, k[2] + 2, k[3] + 2}));
        EXPECT_EQ(names[3 + i], "save_as_keyboard");
    }
    // A few where they are on the screen.
    EXPECT_EQ(key_areas[kOne], std::vector<int>({83, 100, 14, 12}));
    EXPECT_EQ(key_areas[kP], std::vector<int>({216, 112, 13, 12}));
    EXPECT_EQ(key_areas[kBar], std::vector<int>({104, 148, 112, 12}));
    EXPECT_EQ(key_areas[kAccept], std::vector<int>({239, 100, 62, 12}));

    // The captions; the line shows the default; Accept has the focus.
    ASSERT_FALSE(SeenAt.empty());
    const Seen& first = SeenAt[0];
    std::string captions;
    for (int i = 0; i <= kBar; ++i)
        captions += first.captions[i];
    EXPECT_EQ(captions, "1234567890\x1C" "qwertyuiop" "asdfghjkl" "\x1E" "zxcvbnm\x04\x03" "_");
    EXPECT_EQ(first.captions[kCancel], "Cancel");
    EXPECT_EQ(first.captions[kAccept], "Accept");
    EXPECT_EQ(first.text, Shown("games"));
    EXPECT_EQ(first.focus, kAccept);
}

// The links as built, checked against the rows on the screen: left and right
// go along a row (the letter rows wrapping round, the top row ending at
// Cancel and Accept); up and down to a key of the next row, the rows being
// staggered by half a key: below and to the right, above and to the left,
// the nearest at a row's end.
TEST_F(TextEntryTest, TheLinksFollowTheRows)
{
    struct Links {
        std::vector<int> x, y, w, left, right, up, down;
    } links;
    Run("", {[&] {
            EG_Window* w = SaveAs_Window();
            auto index = [w](EG_Widget* target) {
                for (int i = 0; i < kKeys; ++i)
                    if (target && KeyWidget(w, i) == target)
                        return i;
                return -1;
            };
            for (int i = 0; i < kKeys; ++i) {
                EG_Widget* key = KeyWidget(w, i);
                const SDL_Rect area = EG_Widget_GetDimension(key);
                links.x.push_back(area.x);
                links.y.push_back(area.y);
                links.w.push_back(area.w);
                links.left.push_back(index(EG_Widget_GetSmartFocusLeft(key)));
                links.right.push_back(index(EG_Widget_GetSmartFocusRight(key)));
                links.up.push_back(index(EG_Widget_GetSmartFocusUp(key)));
                links.down.push_back(index(EG_Widget_GetSmartFocusDown(key)));
            }
        }});
    ASSERT_EQ(links.x.size(), static_cast<size_t>(kKeys));

    // The examples: "1" between Cancel and "2" with "q" below; backspace
    // and Accept side by side; the bar up to "b"; Cancel and Accept linked
    // to their row alone.
    EXPECT_EQ(links.left[kOne], kCancel);
    EXPECT_EQ(links.right[kOne], 1);
    EXPECT_EQ(links.down[kOne], kQ);
    EXPECT_EQ(links.right[kBackspace], kAccept);
    EXPECT_EQ(links.left[kAccept], kBackspace);
    EXPECT_EQ(links.up[kBar], kB);
    EXPECT_EQ((std::vector<int>{links.left[kCancel], links.right[kCancel], links.up[kCancel],
                                links.down[kCancel]}),
              (std::vector<int>{-1, kOne, -1, -1}));
    EXPECT_EQ((std::vector<int>{links.left[kAccept], links.right[kAccept], links.up[kAccept],
                                links.down[kAccept]}),
              (std::vector<int>{kBackspace, -1, -1, -1}));

    // The rows by their keys' tops, left to right, without Cancel and Accept.
    std::vector<std::vector<int>> rows;
    for (int top : {100, 112, 124, 136, 148}) {
        std::vector<int> row;
        for (int i = 0; i < kKeys; ++i)
            if (links.y[i] == top && i != kCancel && i != kAccept)
                row.push_back(i);
        std::sort(row.begin(), row.end(), [&](int a, int b) { return links.x[a] < links.x[b]; });
        rows.push_back(row);
    }
    ASSERT_EQ(rows[0].size(), 11u);
    ASSERT_EQ(rows[4], std::vector<int>({kBar}));
    // Of the keys of a row that overlap `from` from side to side, the
    // right-most going down, the left-most going up; with none overlapping,
    // the nearest by their middles.
    auto below_or_above = [&](int from, const std::vector<int>& row, bool going_down) {
        int best = -1;
        for (int k : row) {
            const bool overlaps = links.x[k] < links.x[from] + links.w[from] &&
                                  links.x[from] < links.x[k] + links.w[k];
            if (overlaps && (best < 0 || (going_down ? links.x[k] > links.x[best]
                                                     : links.x[k] < links.x[best])))
                best = k;
        }
        if (best >= 0)
            return best;
        auto middle2 = [&](int i) { return 2 * links.x[i] + links.w[i]; };  // twice the middle
        for (int k : row)
            if (best < 0 || std::abs(middle2(k) - middle2(from)) < std::abs(middle2(best) - middle2(from)))
                best = k;
        return best;
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<int>& row = rows[r];
        const bool letters = r >= 1 && r <= 3;
        for (size_t j = 0; j < row.size(); ++j) {
            const int k = row[j];
            SCOPED_TRACE("row " + std::to_string(r) + " key " + std::to_string(k));
            if (r == 4) {
                EXPECT_EQ(links.left[k], -1);
                EXPECT_EQ(links.right[k], -1);
            } else {
                const int left = j > 0 ? row[j - 1] : letters ? row.back() : kCancel;
                const int right = j + 1 < row.size() ? row[j + 1] : letters ? row.front() : kAccept;
                EXPECT_EQ(links.left[k], left);
                EXPECT_EQ(links.right[k], right);
            }
            EXPECT_EQ(links.down[k], r + 1 < rows.size() ? below_or_above(k, rows[r + 1], true) : -1);
            if (r != 4) {
                EXPECT_EQ(links.up[k], r > 0 ? below_or_above(k, rows[r - 1], false) : -1);
            }
        }
    }
}

// The stick moves the focus along the links; a move back goes the way it
// came (the toolkit writes the reverse link on each move).
TEST_F(TextEntryTest, TheStickMovesTheFocus)
{
    struct Case {
        const char* moves;
        int focus;
    };
    const Case cases[] = {
        {"", kAccept},
        {"R", kAccept},            // Accept is the end of its row
        {"U", kAccept},
        {"D", kAccept},
        {"L", kBackspace},
        {"LU", kBackspace},        // nothing above the top row
        {"LD", kP},
        {"LDU", kBackspace},       // back the way it came ...
        {"LLD", kP},
        {"LLDU", kZero},           // ... from "0" as well
        {"LLLLLLLLLLLL", kCancel},
        {"LLLLLLLLLLLLL", kCancel},  // no wrap past Cancel
        {"LLLLLLLLLLLLD", kCancel},
        {"LLLLLLLLLLLLR", kOne},
        {"LLLLLLLLLLLD", kQ},      // "1" down
        {"LLLLLLLLLLLDL", kP},     // q left wraps to p
        {"LLDR", kQ},              // p right wraps to q
        {"LLDDR", kA},             // l right wraps to a
        {"LLDDRL", kL},
        {"LLDDD", kCursorRight},
        {"LLDDDR", kShift},        // the cursor-right key wraps to shift
        {"LLDDDRU", kA},           // shift up: a
        {"LLDDDRD", kBar},
        {"LLDDDD", kBar},
        {"LLDDDDD", kBar},         // nothing below the bar
        {"LLDDDDL", kBar},
        {"LLDDDDR", kBar},
        {"LLDDDDU", kCursorRight},  // back where it came from
        {"LLDDRD", kZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        Run("", c.moves);
        ASSERT_GT(SeenAt.size(), std::string(c.moves).size());
        EXPECT_EQ(SeenAt[std::string(c.moves).size()].focus, c.focus);
    }
}

// ---- Typing -------------------------------------------------------------------------------

TEST_F(TextEntryTest, TypingWithTheStick)
{
    const std::string x53(53, 'x'), y54(54, 'y'), long60 = std::string(50, 'n') + "0123456789";
    struct Case {
        const char* what;
        const char* default_name;
        std::string moves;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"a five-letter default accepted at once", "games", "A", "games"},
        {"Accept after moving there", "games", "LRA", "games"},
        {"close keeps the default", "games", "S", "games"},
        {"no default", nullptr, "A", ""},
        {"blanks inside kept", "a b ", "A", "a b "},
        {"Cancel", "games", "LLLLLLLLLLLLA", std::nullopt},
        {"a digit", "", "LLAS", "0"},
        {"a, then b", "", "LLDDRADRRRRAS", "ab"},
        {"close accepts the name as typed", "disc", "LLDDRAS", "disca"},
        {"shift a", "", "LLDDDRAUAS", "A"},
        {"shift on and off again", "", "LLDDDRAAUAS", "a"},
        {"the bar", "", "LLDDDDAS", "_"},
        {"the bar shifted: a blank", "", "LLDDDRADAS", " "},
        {"backspace", "abc", "LAS", "ab"},
        {"backspace past the start", "abc", "LAAAAAS", ""},
        {"cursor left, then a letter goes in before", "abc", "LLDDDLAAUAS", "akbc"},
        {"cursor right stops after the end", "abc", "LLDDDALAARAUAS", "ablc"},
        {"backspace at the start does nothing", "abc", "LLDDDLAAAUUURRRAS", "abc"},
        {"backspace in the middle", "abc", "LLDDDLAUUURRRAS", "ac"},
        {"the 54th character goes in", x53.c_str(), "LLDDRAS", x53 + "a"},
        {"a 55th does not", x53.c_str(), "LLDDRAAAS", x53 + "a"},
        {"a full default takes nothing more", y54.c_str(), "LLDDRAS", y54},
        {"nor in its middle", y54.c_str(), "LLDDDLAAUAS", y54},
        {"and deletes", y54.c_str(), "LAS", y54.substr(0, 53)},
        {"a longer default is cut to 54", long60.c_str(), "A", long60.substr(0, 54)},
        {"room again after a delete", y54.c_str(), "LALLDDRAS", y54.substr(0, 53) + "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.default_name, c.moves), c.result);
    }
}

TEST_F(TextEntryTest, ShiftRelabelsTheLettersAndTheBar)
{
    Run("", "LLDDDRA.A.");  // shift on, a pass, off, a pass
    ASSERT_GE(SeenAt.size(), 10u);
    const Seen& before = SeenAt[6];
    const Seen& shifted = SeenAt[7];
    const Seen& after = SeenAt[9];
    const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
    const int letter_keys[26] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37};
    for (int i = 0; i < 26; ++i) {
        SCOPED_TRACE(letters.substr(i, 1));
        EXPECT_EQ(before.captions[letter_keys[i]], letters.substr(i, 1));
        EXPECT_EQ(shifted.captions[letter_keys[i]], std::string(1, letters[i] - 32));
        EXPECT_EQ(after.captions[letter_keys[i]], letters.substr(i, 1));
    }
    EXPECT_EQ(before.captions[kBar], "_");
    EXPECT_EQ(shifted.captions[kBar], " ");
    EXPECT_EQ(after.captions[kBar], "_");
    // The rest keep theirs.
    for (int key : {kOne, kZero, kBackspace, kShift, kCursorLeft, kCursorRight, kCancel, kAccept})
        EXPECT_EQ(shifted.captions[key], before.captions[key]) << key;
}

// A real keyboard's key-downs press the keys on the screen; its key-ups
// press nothing; Return chooses the focused key, Escape closes.
TEST_F(TextEntryTest, ARealKeyboardPressesTheKeys)
{
    struct Case {
        const char* what;
        std::vector<SDLKey> keys;  // each pressed and released
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"letters, digits, space, backspace, shift, caps lock and the page keys",
         {SDLK_h, SDLK_i, SDLK_SPACE, SDLK_4, SDLK_2, SDLK_BACKSPACE, SDLK_LSHIFT, SDLK_x,
          SDLK_CAPSLOCK, SDLK_PAGEDOWN, SDLK_y, SDLK_PAGEUP, SDLK_q, SDLK_RETURN},
         "hi_4yXq"},
        {"right shift, space shifted", {SDLK_RSHIFT, SDLK_SPACE, SDLK_z, SDLK_RETURN}, " Z"},
        {"Escape accepts", {SDLK_0, SDLK_ESCAPE}, "0"},
        {"keys with no key on the screen", {SDLK_F1, SDLK_TAB, SDLK_PERIOD, SDLK_RETURN}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> steps;
        for (SDLKey key : c.keys)
            steps.push_back([key] { TypeKey(key); });
        EXPECT_EQ(Run("", steps), c.result);
    }
    // Key-ups alone type nothing.
    EXPECT_EQ(Run("", {[] { PushKey(SDLK_a, false); }, [] { TypeKey(SDLK_RETURN); }}), "");
}

// ---- The cursor ------------------------------------------------------------------------------

// Each idle pass the cursor block and the character under it take turns; a
// cursor moved takes the block along and leaves the name as it was.
TEST_F(TextEntryTest, TheCursorBlinksOnEachIdlePass)
{
    const auto result = Run("abc", Stick("......LLDDDLA......"));
    EXPECT_EQ(result, "abc");
    ASSERT_GE(SeenAt.size(), 19u);
    for (int pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(SeenAt[pass].text, pass % 2 ? Shown("abc", 3) : Shown("abc"));
    }
    // The cursor moved left at pass 12; from 13 on it blinks over the c.
    for (int pass = 13; pass < 19; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(SeenAt[pass].text, pass % 2 ? Shown("abc", 2) : Shown("abc"));
    }
    // On the screen: the block at the fourth character's place (x 37), on
    // every other pass; the line is at (22, 84), its text a pixel lower.
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(SeenAt[pass].pixels[86 * 320 + 37], pass % 2 ? kBlack : kDialog);
    }
}

// A default of 54 characters or more leaves the cursor after the 54th, in
// the place after the name: the block goes there and nowhere beyond.
TEST_F(TextEntryTest, TheCursorAfterAFullNameStaysInsideTheLine)
{
    for (int length : {53, 54, 60}) {
        SCOPED_TRACE(length);
        const std::string name(static_cast<size_t>(length), 'n');
        const std::string kept = name.substr(0, 54);
        const int cursor = static_cast<int>(kept.size());
        const auto result = Run(name.c_str(), ".....A");  // accepted as the block shows
        EXPECT_EQ(result, kept);
        ASSERT_GE(SeenAt.size(), 6u);
        for (int pass = 0; pass < 6; ++pass) {
            SCOPED_TRACE(pass);
            EXPECT_EQ(SeenAt[pass].text, pass % 2 ? Shown(kept, cursor) : Shown(kept));
        }
        // The block at x 22 + 5 x 54 = 292, inside the line (to x 297).
        if (length >= 54) {
            EXPECT_EQ(SeenAt[1].pixels[86 * 320 + 292], kBlack);
            EXPECT_EQ(SeenAt[2].pixels[86 * 320 + 292], kDialog);
        }
    }
}

// ---- On the screen -----------------------------------------------------------------------

TEST_F(TextEntryTest, TheKeyboardIsDrawnOverTheScreenAndTakenAwayAgain)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        screen.Paint([](int x, int y) { return (x + y) % 5 + 10; });
        const std::vector<Uint8> before = screen.Pixels();
        // Shift on at the last step. Upside down the stick's directions are
        // reversed and A is a direction: the click selects.
        Run("|", flipped ? "RRUUULC" : "LLDDDRA");
        ASSERT_GE(SeenAt.size(), 8u);
        auto at = [&](int pass, int x, int y) {
            const std::vector<Uint8>& p = SeenAt[pass].pixels;
            return flipped ? p[(239 - y) * 320 + 319 - x] : p[y * 320 + x];
        };
        auto under = [&](int x, int y) {
            return flipped ? before[(239 - y) * 320 + 319 - x] : before[y * 320 + x];
        };
        const Uint8 fill = kDialog, light = kGrey, dark = kDialogDark;
        // The window (16, 77, 288, 85), raised.
        EXPECT_EQ(at(0, 16, 77), light);
        EXPECT_EQ(at(0, 303, 161), dark);
        EXPECT_EQ(at(0, 15, 77), under(15, 77));
        EXPECT_EQ(at(0, 304, 161), under(304, 161));
        // The line's sunken border (20, 82, 280, 14) and its text "|" from
        // (22, 85).
        EXPECT_EQ(at(0, 20, 82), dark);
        EXPECT_EQ(at(0, 299, 95), light);
        EXPECT_EQ(at(0, 22, 85), kBlack);
        EXPECT_EQ(at(0, 23, 85), fill);
        // Key "1" (83, 100, 14, 12) raised, the window between it and Cancel.
        EXPECT_EQ(at(0, 83, 100), light);
        EXPECT_EQ(at(0, 96, 111), dark);
        EXPECT_EQ(at(0, 82, 105), fill);
        // The bar (104, 148, 112, 12).
        EXPECT_EQ(at(0, 104, 148), light);
        EXPECT_EQ(at(0, 215, 159), dark);
        EXPECT_EQ(at(0, 216, 159), fill);
        // The a key (97, 124, 14, 12): its caption drawn from (101, 126);
        // the second glyph row is ".#..." for a, "#..#." for A once shifted.
        EXPECT_EQ(at(0, 101, 127), fill);
        EXPECT_EQ(at(0, 102, 127), kBlack);
        EXPECT_EQ(at(7, 101, 127), kBlack);
        EXPECT_EQ(at(7, 102, 127), fill);
        EXPECT_EQ(at(7, 104, 127), kBlack);
        // Afterwards the screen is as it was.
        EXPECT_EQ(screen.Pixels(), before);
    }
}

TEST_F(TextEntryTest, AWindowThatCannotBeBuiltIsSaidAndGivesNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(SaveAs_EnterName(nullptr, "games"), nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("textentry.cpp:"), std::string::npos) << said;
    EXPECT_NE(said.find(": Unable to create Save As Keyboard page!\n"), std::string::npos) << said;
    EXPECT_EQ(Passes, 0);
}

// The keyboard's window is there while it runs, and the loop's.
TEST_F(TextEntryTest, TheWindowIsKnownWhileItRuns)
{
    Run("", "..A");
    ASSERT_EQ(Windows.size(), 3u);
    EXPECT_NE(Windows[0], nullptr);
    EXPECT_EQ(Windows[1], Windows[0]);
}

}  // namespace
