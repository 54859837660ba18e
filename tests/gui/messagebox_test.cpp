// The message box through the real modal loop: its layout rules, the button
// chosen with the stick and buttons, a box closed without a choice, and
// its pixels on the screen, normal and flipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/services.h"
#include "dialogs/messagebox.h"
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

// ---- Wrapping --------------------------------------------------------------------------

std::vector<std::string> Wrap(const std::string& text)
{
    std::vector<std::string> lines;
    char line[37];
    for (const char* p = text.c_str(); *p;) {
        p = EG_MessageBox_WrapLine(p, line);
        lines.push_back(line);
        if (lines.size() > 50)
            break;
    }
    return lines;
}

TEST(MessageBoxWrap, LinesOfAtMost35Characters)
{
    const std::string word36(36, 'w');
    const std::string pounds(40, '\xA3');  // bytes above 127 are characters
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Quit Ravlox and return to GP2X menu?", {"Quit Ravlox and return to GP2X", "menu?"}},
        {word36, {word36.substr(0, 35), "w"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"ends with a newline\n", {"ends with a newline"}},
        // Exactly 35 characters, then a blank: the line is full, the blank
        // does not start the next one.
        {std::string(35, 'x') + " y", {std::string(35, 'x'), "y"}},
        {"short", {"short"}},
        {pounds, {pounds.substr(0, 35), pounds.substr(35)}},
        {"price \xA3" "5 each, \xA3" "50 a dozen, or \xA3" "400 for a gross of them",
         {"price \xA3" "5 each, \xA3" "50 a dozen, or \xA3" "400", "for a gross of them"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wrap(c.text), c.lines);
    }
}

// ---- Through the modal loop ----------------------------------------------------------

// What a test does on each idle pass of the box's loop: `pass` counts from
// 0. A test that never answers is closed after 200 passes.
std::function<void(int pass, EG_Window* window)> OnIdle;
int Passes = 0;

void IdleHook(EG_Window* window)
{
    if (OnIdle)
        OnIdle(Passes, window);
    if (++Passes > 200)
        button_postcommand(GUI_CLOSE);
}

void PushButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.type = event.type;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

constexpr int kStickLeft = 2, kStickRight = 6, kButtonA = 12, kSelect = 9;

// One button press and release (A) as the stick and buttons make it.
void PressA()
{
    PushButton(kButtonA, true);
    PushButton(kButtonA, false);
}

struct WidgetSeen {
    std::string name, text;
    SDL_Rect area;
    bool focused;
};

// The box's window and its widgets as they stand.
struct BoxSeen {
    SDL_Rect area{};
    std::vector<WidgetSeen> labels, buttons;
};

BoxSeen Look(EG_Window* window)
{
    BoxSeen seen;
    seen.area = EG_Window_GetDimension(window);
    for (int i = 0; i < EG_Window_GetWidgetCount(window); ++i) {
        EG_Widget* w = EG_Window_GetWidgetByIndex(window, i);
        WidgetSeen s{EG_Widget_GetName(w), "", EG_Widget_GetDimension(w),
                     EG_Widget_HasFocus(w) == EG_TRUE};
        if (EG_Widget_GetPayloadType(w) == EG_TYPE_LABEL) {
            s.text = EG_Label_GetText(w);
            seen.labels.push_back(s);
        } else if (EG_Widget_GetPayloadType(w) == EG_TYPE_BUTTON) {
            s.text = EG_Button_GetCaption(w);
            seen.buttons.push_back(s);
        }
    }
    return seen;
}

class MessageBoxTest : public testing::Test {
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
        SDL_Surface* bitmap = FontBitmap({{'Y', kGlyphA}, {'N', kGlyphI}, {'|', kGlyphBar},
                                          {16, kGlyphBar}, {17, kGlyphBar}});
        const std::string path = TempPath("messagebox_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        Passes = 0;
        OnIdle = nullptr;
        EG_ModalLoop_IdleHook = IdleHook;
        EG_FlushEvents();
    }
    void TearDown() override
    {
        EG_ModalLoop_IdleHook = nullptr;
        OnIdle = nullptr;
        EG_FlushEvents();
        EG_Graphics_FreeFont();
        EG_Graphics_ClearFlipped();
        EXPECT_TRUE(screen.GuardsIntact());
        EXPECT_EQ(EG_MessageBox_Window(), nullptr);
    }

    // Shows a box; `on_idle` answers it. Returns the box's result; what the
    // box looked like on its first idle pass is in `seen`.
    int Show(int type, const char* title, const char* text, const char* b1, const char* b2,
             const char* b3, const char* b4, int default_button,
             std::function<void(int, EG_Window*)> on_idle)
    {
        Passes = 0;
        OnIdle = [this, on_idle](int pass, EG_Window* window) {
            if (pass == 0)
                seen = Look(window);
            on_idle(pass, window);
        };
        testing::internal::CaptureStdout();
        const int result = EG_MessageBox(screen.surface(), type, title, text, b1, b2, b3, b4,
                                         default_button);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    GuardedScreen screen;
    BoxSeen seen;
    std::string out;
};

// Answers with A on the first idle pass.
void AnswerAtOnce(int pass, EG_Window*)
{
    if (pass == 0)
        PressA();
}

TEST_F(MessageBoxTest, TheWindowGrowsWithTheTextUpTo24Lines)
{
    struct Case {
        const char* what;
        std::string text;
        int lines, y, h;
    };
    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "line " + std::to_string(i) + "\n";
    const Case cases[] = {
        {"empty", "", 0, 100, 40},
        {"one line", "Hello", 1, 96, 48},
        {"two lines", "Quit Ravlox and return to GP2X menu?", 2, 92, 56},
        {"30 lines", thirty, 24, 4, 232},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Show(0, "Title", c.text.c_str(), "Continue", nullptr, nullptr, nullptr, 0,
                       AnswerAtOnce),
                  1);
        EXPECT_EQ(out.substr(0, 20), "entered message box\n");
        EXPECT_EQ(seen.area.x, 40);
        EXPECT_EQ(seen.area.y, c.y);
        EXPECT_EQ(seen.area.w, 240);
        EXPECT_EQ(seen.area.h, c.h);
        // The title, the icon's two halves, then one label per line.
        ASSERT_EQ(seen.labels.size(), 3u + c.lines);
        EXPECT_EQ(seen.labels[0].name, "lab_msgbox");
        EXPECT_EQ(seen.labels[0].text, "Title");
        EXPECT_EQ(seen.labels[0].area.y, c.y + 2);
        const int centre = c.y + c.h / 2;
        EXPECT_EQ(seen.labels[1].area.y, centre - 11);
        EXPECT_EQ(seen.labels[2].area.y, centre - 3);
        EXPECT_EQ(seen.labels[1].text, std::string("\x10\x11"));
        EXPECT_EQ(seen.labels[2].text, std::string("\x16\x17"));
        for (int i = 0; i < c.lines; ++i) {
            EXPECT_EQ(seen.labels[3 + i].area.y, c.y + 17 + 8 * i);
            EXPECT_EQ(seen.labels[3 + i].area.x, 65);
        }
        if (c.lines == 24) {
            EXPECT_EQ(seen.labels.back().text, "line 23");
        }
    }
}

TEST_F(MessageBoxTest, ButtonsSitRightToLeftAndTheDefaultHasTheFocus)
{
    struct Case {
        const char* what;
        const char* b[4];
        int default_button;
        std::vector<std::string> captions;  // left to right
        std::vector<int> x, w;
        int focused;  // index in captions
    };
    const Case cases[] = {
        {"yes and no", {"Yes", "No", nullptr, nullptr}, 2, {"Yes", "No"}, {235, 260}, {20, 15}, 1},
        {"default 1", {"Yes", "No", nullptr, nullptr}, 1, {"Yes", "No"}, {235, 260}, {20, 15}, 0},
        {"no default: the right-most", {"Yes", "No", nullptr, nullptr}, 0, {"Yes", "No"},
         {235, 260}, {20, 15}, 1},
        {"no captions", {nullptr, nullptr, nullptr, nullptr}, 0, {"OK"}, {260}, {15}, 0},
        {"only the second", {nullptr, "Continue", nullptr, nullptr}, 0, {"Continue"}, {230},
         {45}, 0},
        {"four", {"A", "BB", "CCC", "DDDD"}, 3, {"A", "BB", "CCC", "DDDD"},
         {190, 205, 225, 250}, {10, 15, 20, 25}, 2},
        // The captions given close up from button 1, whichever are missing.
        {"only the third", {nullptr, nullptr, "Continue", nullptr}, 0, {"Continue"}, {230}, {45}, 0},
        {"only the fourth", {nullptr, nullptr, nullptr, "Continue"}, 0, {"Continue"}, {230}, {45}, 0},
        {"the third and fourth", {nullptr, nullptr, "Yes", "No"}, 2, {"Yes", "No"}, {235, 260},
         {20, 15}, 1},
        {"the first and fourth", {"Yes", nullptr, nullptr, "No"}, 2, {"Yes", "No"}, {235, 260},
         {20, 15}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(1, "Question", "Sure?", c.b[0], c.b[1], c.b[2], c.b[3], c.default_button,
             AnswerAtOnce);
        ASSERT_EQ(seen.buttons.size(), c.captions.size());
        // Created right to left: the window holds them in that order.
        for (size_t i = 0; i < c.captions.size(); ++i) {
            const WidgetSeen& b = seen.buttons[c.captions.size() - 1 - i];
            EXPECT_EQ(b.text, c.captions[i]);
            EXPECT_EQ(b.name, std::to_string(i + 1));
            EXPECT_EQ(b.area.x, c.x[i]) << b.text;
            EXPECT_EQ(b.area.w, c.w[i]) << b.text;
            EXPECT_EQ(b.area.h, 10);
            EXPECT_EQ(b.area.y, seen.area.y + seen.area.h - 15);
            EXPECT_EQ(b.focused, static_cast<int>(i) == c.focused) << b.text;
        }
    }
}

TEST_F(MessageBoxTest, TheOneButtonOfABoxGivenOnlyItsThirdIsNumberOne)
{
    for (const int default_button : {0, 1, 3}) {
        SCOPED_TRACE(default_button);
        EXPECT_EQ(Show(0, "Note", "Done.", nullptr, nullptr, "Continue", nullptr, default_button,
                       [](int pass, EG_Window*) {
                           if (pass == 0)
                               PressA();
                       }),
                  1);
    }
}

TEST_F(MessageBoxTest, TheButtonChosenWithTheStickIsReturned)
{
    struct Case {
        const char* what;
        std::vector<int> moves;  // joystick buttons pressed before A
        int result;
    };
    const Case cases[] = {
        {"A on the default", {}, 2},
        {"left then A", {kStickLeft}, 1},
        {"left, left: no wrap", {kStickLeft, kStickLeft}, 1},
        {"left, right", {kStickLeft, kStickRight}, 2},
        {"right: no wrap", {kStickRight}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = Show(1, "Reset", "Reset the machine?", "Yes", "No", nullptr, nullptr, 2,
                                [&](int pass, EG_Window*) {
                                    // One move a pass, as a user presses them.
                                    if (pass < static_cast<int>(c.moves.size())) {
                                        PushButton(c.moves[pass], true);
                                        PushButton(c.moves[pass], false);
                                    } else if (pass == static_cast<int>(c.moves.size())) {
                                        PressA();
                                    }
                                });
        EXPECT_EQ(result, c.result);
    }
}

// A closed box gives its default, even after the focus moved to another
// button, and never what an earlier box returned.
TEST_F(MessageBoxTest, ABoxClosedWithoutAChoiceReturnsItsDefault)
{
    ASSERT_EQ(Show(1, "Q", "Overwrite?", "Yes", "No", nullptr, nullptr, 2,
                   [](int pass, EG_Window*) {
                       if (pass == 0) {
                           PushButton(kStickLeft, true);
                           PushButton(kStickLeft, false);
                       } else if (pass == 1) {
                           PressA();  // "Yes"
                       }
                   }),
              1);
    struct Case {
        const char* what;
        std::function<void()> close;
        int default_button, result;
        bool quits;
    };
    const Case cases[] = {
        {"SELECT", [] { PushButton(kSelect, true); PushButton(kSelect, false); }, 2, 2, false},
        {"close command", [] { button_postcommand(GUI_CLOSE); }, 2, 2, false},
        {"Escape",
         [] {
             SDL_Event e{};
             e.type = SDL_KEYDOWN;
             e.key.keysym.sym = SDLK_ESCAPE;
             SDL_PushEvent(&e);
         },
         2, 2, false},
        {"quit",
         [] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         },
         2, 2, true},
        {"no default: the right-most", [] { button_postcommand(GUI_CLOSE); }, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = Show(1, "Q", "Overwrite?", "Yes", "No", nullptr, nullptr,
                                c.default_button, [&](int pass, EG_Window*) {
                                    if (pass == 0) {  // the focus to "Yes" first
                                        PushButton(kStickLeft, true);
                                        PushButton(kStickLeft, false);
                                    } else if (pass == 1) {
                                        c.close();
                                    }
                                });
        EXPECT_EQ(result, c.result);
        // A quit still reaches the program once the box has gone.
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event) > 0)
            quit = quit || event.type == SDL_QUIT;
        EXPECT_EQ(quit, c.quits);
    }
}

// The release of a button pressed before the box opened (the key that made
// the program write to a full disc, say) must not answer it unseen.
TEST_F(MessageBoxTest, AReleaseWhosePressCameBeforeTheBoxIsNoChoice)
{
    for (bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "Return" : "A");
        const int result = Show(1, "Q", "Sure?", "Yes", "No", nullptr, nullptr, 2,
                                [&](int pass, EG_Window*) {
                                    if (pass == 0) {
                                        PushButton(kStickLeft, true);  // "Yes"
                                        PushButton(kStickLeft, false);
                                        if (keyboard) {
                                            SDL_Event e{};
                                            e.type = SDL_KEYUP;
                                            e.key.keysym.sym = SDLK_RETURN;
                                            SDL_PushEvent(&e);
                                        } else {
                                            PushButton(kButtonA, false);
                                        }
                                    } else if (pass == 1) {
                                        PushButton(kStickRight, true);  // back to "No"
                                        PushButton(kStickRight, false);
                                    } else if (pass == 2) {
                                        PressA();
                                    }
                                });
        EXPECT_EQ(result, 2);
    }
}

TEST_F(MessageBoxTest, BlanksAreCleanedToSingleSpaces)
{
    Show(0, "T", "  two   words  ", "Continue", nullptr, nullptr, nullptr, 0, AnswerAtOnce);
    ASSERT_EQ(seen.labels.size(), 4u);
    EXPECT_EQ(seen.labels[3].text, "two words");
    Show(0, "T", "a \t\n b", "Continue", nullptr, nullptr, nullptr, 0, AnswerAtOnce);
    ASSERT_EQ(seen.labels.size(), 5u);
    EXPECT_EQ(seen.labels[3].text, "a");
    EXPECT_EQ(seen.labels[4].text, "b");
}

TEST_F(MessageBoxTest, NullArgumentsShowNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(EG_MessageBox(nullptr, 0, "T", "x", "OK", nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(EG_MessageBox(screen.surface(), 0, nullptr, "x", "OK", nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(EG_MessageBox(screen.surface(), 0, "T", nullptr, "OK", nullptr, nullptr, nullptr, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Passes, 0);
}

// On the screen: the frame, the title, the icon and the focused button, then
// the screen under the box put back.
TEST_F(MessageBoxTest, TheBoxIsDrawnOverTheScreenAndTakenAwayAgain)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        // Something under the box to be put back.
        screen.Paint([](int x, int y) { return (x + y) % 5 + 10; });
        const std::vector<Uint8> before = screen.Pixels();

        std::vector<Uint8> shown;
        Show(0, "|||", "N", "Y", nullptr, nullptr, nullptr, 0, [&](int pass, EG_Window*) {
            if (pass == 0) {
                shown = screen.Pixels();
                PressA();
            }
        });
        // Logical (x, y) is stored at (319 - x, 239 - y) when flipped.
        auto at = [&](int x, int y) {
            return flipped ? shown[(239 - y) * 320 + 319 - x] : shown[y * 320 + x];
        };
        const Uint8 fill = kDialog, light = kGrey, dark = kDialogDark;
        // One line of text: the window is (40, 96, 240, 48).
        EXPECT_EQ(at(40, 96), light);     // raised frame: top-left lighter
        EXPECT_EQ(at(279, 143), dark);    // bottom-right darker
        EXPECT_EQ(at(150, 120), fill);    // inside
        EXPECT_EQ(at(39, 96), before[(flipped ? (239 - 96) * 320 + 319 - 39 : 96 * 320 + 39)]);
        // The title "|||" centred in (62, 98, 214, 8): ink at 161, 166, 171.
        EXPECT_EQ(at(161, 98), kBlack);
        EXPECT_EQ(at(166, 105), kBlack);
        EXPECT_EQ(at(160, 98), fill);
        // The icon: glyphs 16 and 17 (bars) at x 45 and 50 from y 109.
        EXPECT_EQ(at(45, 109), kBlack);
        EXPECT_EQ(at(50, 116), kBlack);
        // The focused button "Y" (x 265, w 10, y 129) is bold and
        // inverted: its glyph (an A, drawn from x 267, y 130) is smeared a
        // pixel right, its second row "#..#." becoming "##.##", in white on
        // a black band from x 266 to 272.
        EXPECT_EQ(at(266, 131), kBlack);
        EXPECT_EQ(at(267, 131), kWhite);
        EXPECT_EQ(at(268, 131), kWhite);
        EXPECT_EQ(at(269, 131), kBlack);
        EXPECT_EQ(at(272, 131), kBlack);
        EXPECT_EQ(at(273, 131), fill);
        EXPECT_EQ(at(265, 129), light);  // the button's raised frame
        // Afterwards the screen is as it was.
        EXPECT_EQ(screen.Pixels(), before);
    }
}

}  // namespace
