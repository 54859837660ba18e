// Tick boxes, toggle buttons and radio groups: creation and operations, how
// each paints (checked by pixels of the screen, upright and turned), what
// select and the pointer do to them, and the group's one selected member.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/gui_fixture.h"
#include "gui/label.h"
#include "gui/radiogroup.h"
#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

// Palette entries beyond the fixture's: the widget colour, its dim shade (a
// disabled tick box or toggle button) and the lighter and darker shades of
// both (frames and the selected checkerboard).
enum : Uint8 { kGreen = 40, kGreenLight, kGreenDark, kDim, kDimLight, kDimDark };
const SDL_Color kGreenColour = {100, 200, 50, 0};
const SDL_Color kGreyColour = {127, 127, 127, 0};

// The empty-box and ticked-box symbols of the test font: unlike each other
// and unlike any other glyph.
const GlyphArt kGlyphEmpty = {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####", "....."};
const GlyphArt kGlyphTicked = {"#####", "#...#", "#.#.#", "##.##", "#.#.#", "#...#", "#####", "....."};

// One line of a glyph as drawn: 6 columns, the bold face inking the column
// right of every ink pixel too.
std::string GlyphRow(const GlyphArt& art, int row, bool bold)
{
    std::string s;
    for (int j = 0; j < 6; ++j) {
        bool ink = j < 5 && art[row][j] == '#';
        if (bold && j > 0 && art[row][j - 1] == '#')
            ink = true;
        s += ink ? '#' : '.';
    }
    return s;
}

int InkOf(const GlyphArt& art, bool bold)
{
    int n = 0;
    for (int i = 0; i < 8; ++i)
        for (char c : GlyphRow(art, i, bold))
            n += c == '#';
    return n;
}

// Whether a tick box is ticked or a toggle button selected.
bool IsOn(EG_Widget* widget)
{
    return widget->payload_type == EG_TYPE_TICKBOX ? EG_TickBox_IsTicked(widget) == EG_TRUE
                                                   : EG_ToggleButton_IsSelected(widget) == EG_TRUE;
}

EG_TickBox* TickBoxOf(EG_Widget* widget) { return static_cast<EG_TickBox*>(widget->payload_ptr); }
EG_ToggleButton* ToggleOf(EG_Widget* widget) { return static_cast<EG_ToggleButton*>(widget->payload_ptr); }
EG_RadioGroup* GroupOf(EG_Widget* widget) { return static_cast<EG_RadioGroup*>(widget->payload_ptr); }
int PressedOf(EG_Widget* widget)
{
    return widget->payload_type == EG_TYPE_TICKBOX ? TickBoxOf(widget)->pressed : ToggleOf(widget)->pressed;
}

class ChoiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProbeLog().clear();
        EG_Graphics_ClearFlipped();
        const SDL_Color dim = EG_Color_Dim(kGreenColour);
        SDL_Color extra[] = {kGreenColour,           EG_Color_Lighter(kGreenColour), EG_Color_Darker(kGreenColour),
                             dim,                    EG_Color_Lighter(dim),          EG_Color_Darker(dim)};
        SDL_SetColors(screen.surface(), extra, kGreen, sizeof extra / sizeof extra[0]);

        SDL_Surface* bitmap = FontBitmap({{'|', kGlyphBar}, {'A', kGlyphA}, {14, kGlyphEmpty}, {15, kGlyphTicked}});
        const std::string path = TempPath("choice_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        std::remove(path.c_str());

        window = EG_Window_Create("choice", screen.surface(), kGreyColour, EG_MakeRect(0, 0, 0, 0));
    }
    void TearDown() override
    {
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
        EG_Window_Destroy(window);
        EG_Graphics_FreeFont();
        EG_Graphics_ClearFlipped();
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_TRUE(screen.GuardsIntact());
    }

    // A logical pixel: where the drawing layer puts it in the orientation in force.
    Uint8 Pixel(int x, int y) const
    {
        return EG_Graphics_IsFlipped() ? screen.at(GuardedScreen::kW - 1 - x, GuardedScreen::kH - 1 - y)
                                       : screen.at(x, y);
    }
    std::string Row(int y, int x0, int width, Uint8 ink) const
    {
        std::string s;
        for (int x = x0; x < x0 + width; ++x)
            s += Pixel(x, y) == ink ? '#' : '.';
        return s;
    }
    int CountIn(const SDL_Rect& area, Uint8 value) const
    {
        int n = 0;
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x)
                n += Pixel(x, y) == value;
        return n;
    }

    // What on_click saw.
    struct Clicks {
        int count = 0;
        int on_then = -1;
    };
    static void CountClick(EG_Widget* widget, void* data)
    {
        Clicks* clicks = static_cast<Clicks*>(data);
        ++clicks->count;
        clicks->on_then = IsOn(widget);
    }

    GuardedScreen screen;
    EG_Window* window = nullptr;
};

// ---- Creation and operations ------------------------------------------------------------

TEST_F(ChoiceTest, CreatorsFillInTheirKind)
{
    const SDL_Rect area = EG_MakeRect(1, 2, 30, 40);
    EG_Widget* tickbox = EG_TickBox_Create("t", kGreenColour, "tick", area);
    EG_Widget* toggle = EG_ToggleButton_Create("g", kGreenColour, "toggle", area);
    EG_Widget* group = EG_RadioGroup_Create("r");
    struct Case {
        EG_Widget* widget;
        Uint32 tag;
        int can_get_focus;
        SDL_Rect area;
        SDL_Color colour;
    };
    const Case cases[] = {
        {tickbox, EG_TYPE_TICKBOX, 1, area, kGreenColour},
        {toggle, EG_TYPE_TOGGLEBUTTON, 1, area, kGreenColour},
        // No area or colour of its own.
        {group, EG_TYPE_RADIOGROUP, 0, EG_MakeRect(0, 0, 0, 0), kGreyColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget->name);
        EXPECT_EQ(c.widget->payload_type, c.tag);
        EXPECT_NE(c.widget->payload_ptr, nullptr);
        EXPECT_EQ(c.widget->can_get_focus, c.can_get_focus);
        EXPECT_EQ(std::vector<int>({c.widget->area.x, c.widget->area.y, c.widget->area.w, c.widget->area.h}),
                  std::vector<int>({c.area.x, c.area.y, c.area.w, c.area.h}));
        EXPECT_EQ(std::vector<int>({c.widget->bg_color.r, c.widget->bg_color.g, c.widget->bg_color.b}),
                  std::vector<int>({c.colour.r, c.colour.g, c.colour.b}));
        EXPECT_EQ(c.widget->window_ptr, nullptr);
    }
    const EG_TickBox* t = TickBoxOf(tickbox);
    EXPECT_EQ(std::string(t->text), std::string("\x0E tick"));
    EXPECT_EQ(t->ticked_mark, 15);
    EXPECT_EQ(t->unticked_mark, 14);
    EXPECT_EQ(t->ticked, 0);
    EXPECT_EQ(t->pressed, 0);
    EXPECT_EQ(t->group, nullptr);
    const EG_ToggleButton* g = ToggleOf(toggle);
    EXPECT_STREQ(g->caption, "toggle");
    EXPECT_EQ(g->selected, 0);
    EXPECT_EQ(g->pressed, 0);
    EXPECT_EQ(g->group, nullptr);
    EXPECT_EQ(GroupOf(group)->count, 0);
    EXPECT_EQ(GroupOf(group)->first_selected, -1);
    EG_Widget_Free(tickbox);
    EG_Widget_Free(toggle);
    EG_Widget_Free(group);
}

TEST_F(ChoiceTest, CreatorsReleaseEverythingWhenTheWidgetCannotBeMade)
{
    const std::string long_name(257, 'n');
    const SDL_Rect area = EG_MakeRect(0, 0, 1, 1);
    struct Case {
        const char* kind;
        std::function<EG_Widget*()> create;
    };
    const Case cases[] = {
        {"EG_TickBox", [&] { return EG_TickBox_Create(long_name.c_str(), kGreyColour, "", area); }},
        {"EG_ToggleButton", [&] { return EG_ToggleButton_Create(long_name.c_str(), kGreyColour, "", area); }},
        {"EG_RadioGroup", [&] { return EG_RadioGroup_Create(long_name.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EG_Widget* widget = reinterpret_cast<EG_Widget*>(1);
        EXPECT_EQ(Messages([&] { widget = c.create(); }),
                  Lines({"name_ptr string too long or NULL.", std::string("Unable to create ") + c.kind + " widget."}));
        EXPECT_EQ(widget, nullptr);  // and the leak check sees the payload released
    }
}

TEST_F(ChoiceTest, CaptionsAreCutTo62And64Characters)
{
    const std::string seventy(70, 'c');
    EG_Widget* tickbox = EG_TickBox_Create("t", kGreyColour, seventy.c_str(), EG_MakeRect(0, 0, 1, 1));
    EG_Widget* toggle = EG_ToggleButton_Create("g", kGreyColour, seventy.c_str(), EG_MakeRect(0, 0, 1, 1));
    EXPECT_EQ(std::string(EG_TickBox_GetText(tickbox)), "\x0E " + std::string(62, 'c'));
    EXPECT_EQ(std::string(EG_ToggleButton_GetCaption(toggle)), std::string(64, 'c'));

    // A shorter caption leaves no tail of the longer one; null leaves none.
    EXPECT_TRUE(EG_TickBox_SetCaption(tickbox, "ab"));
    EXPECT_EQ(std::string(TickBoxOf(tickbox)->text, sizeof TickBoxOf(tickbox)->text),
              std::string("\x0E" " ab") + std::string(61, '\0'));
    EXPECT_TRUE(EG_TickBox_SetCaption(tickbox, nullptr));
    EXPECT_EQ(std::string(EG_TickBox_GetText(tickbox)), "\x0E ");
    EXPECT_TRUE(EG_ToggleButton_SetCaption(toggle, "ab"));
    EXPECT_EQ(std::string(ToggleOf(toggle)->caption, sizeof ToggleOf(toggle)->caption),
              std::string("ab") + std::string(63, '\0'));
    EXPECT_TRUE(EG_ToggleButton_SetCaption(toggle, nullptr));
    EXPECT_STREQ(EG_ToggleButton_GetCaption(toggle), "");
    // The caption keeps the mark in front of it.
    EG_TickBox_Tick(tickbox);
    EG_TickBox_SetCaption(tickbox, seventy.c_str());
    EXPECT_EQ(std::string(EG_TickBox_GetText(tickbox)), "\x0F " + std::string(62, 'c'));
    EG_Widget_Free(tickbox);
    EG_Widget_Free(toggle);
}

TEST_F(ChoiceTest, TickingSetsTheMarkAndTheMarksCanBeChanged)
{
    EG_Widget* tickbox = EG_TickBox_Create("t", kGreyColour, "x", EG_MakeRect(0, 0, 1, 1));
    EXPECT_EQ(EG_TickBox_GetText(tickbox)[0], 14);
    EXPECT_TRUE(EG_TickBox_Tick(tickbox));
    EXPECT_TRUE(EG_TickBox_IsTicked(tickbox));
    EXPECT_EQ(EG_TickBox_GetText(tickbox)[0], 15);
    EXPECT_TRUE(EG_TickBox_SetMarks(tickbox, 'Y', 'N'));  // refreshed from the state at once
    EXPECT_EQ(EG_TickBox_GetText(tickbox)[0], 'Y');
    EXPECT_TRUE(EG_TickBox_Untick(tickbox));
    EXPECT_FALSE(EG_TickBox_IsTicked(tickbox));
    EXPECT_STREQ(EG_TickBox_GetText(tickbox), "N x");
    EXPECT_TRUE(EG_TickBox_SetMarks(tickbox, 'y', 'n'));
    EXPECT_STREQ(EG_TickBox_GetText(tickbox), "n x");

    EG_Widget* toggle = EG_ToggleButton_Create("g", kGreyColour, "x", EG_MakeRect(0, 0, 1, 1));
    EXPECT_TRUE(EG_ToggleButton_Select(toggle));
    EXPECT_TRUE(EG_ToggleButton_IsSelected(toggle));
    EXPECT_TRUE(EG_ToggleButton_Unselect(toggle));
    EXPECT_FALSE(EG_ToggleButton_IsSelected(toggle));

    EG_Widget* group = EG_RadioGroup_Create("r");
    EXPECT_TRUE(EG_TickBox_SetGroup(tickbox, group));
    EXPECT_EQ(EG_TickBox_GetGroup(tickbox), group);
    EXPECT_TRUE(EG_ToggleButton_SetGroup(toggle, group));
    EXPECT_EQ(EG_ToggleButton_GetGroup(toggle), group);
    EG_TickBox_SetGroup(tickbox, nullptr);
    EG_ToggleButton_SetGroup(toggle, nullptr);

    // Each kind's operations refuse the other kinds.
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_TickBox_Tick(toggle));
                  EXPECT_FALSE(EG_TickBox_IsTicked(group));
                  EXPECT_EQ(EG_TickBox_GetText(nullptr), nullptr);
                  EXPECT_FALSE(EG_ToggleButton_Select(tickbox));
                  EXPECT_EQ(EG_ToggleButton_GetGroup(group), nullptr);
              }),
              Lines({"EG_Widget payload is not of type EG_TickBox.", "EG_Widget payload is not of type EG_TickBox.",
                     "EG_Widget is NULL.", "EG_Widget payload is not of type EG_ToggleButton.",
                     "EG_Widget payload is not of type EG_ToggleButton."}));
    EG_Widget_Free(tickbox);
    EG_Widget_Free(toggle);
    EG_Widget_Free(group);
}

// ---- Painting -------------------------------------------------------------------------------

TEST_F(ChoiceTest, TickBoxesShowTheirMarkAndCaption)
{
    // Area (100, 100, 60, 12): the text from (102, 102), the mark then a
    // blank then the caption "A".
    struct Case {
        const char* what;
        bool ticked, focused, disabled;
        Uint8 fill;
        const GlyphArt* mark;
    };
    const Case cases[] = {
        {"unticked", false, false, false, kGreen, &kGlyphEmpty},
        {"ticked", true, false, false, kGreen, &kGlyphTicked},
        {"focused: bold", true, true, false, kGreen, &kGlyphTicked},
        {"unticked and focused", false, true, false, kGreen, &kGlyphEmpty},
        {"disabled: x 0.9", false, false, true, kDim, &kGlyphEmpty},
    };
    SDL_Color dim_colour;
    SDL_GetRGB(kDim, screen.surface()->format, &dim_colour.r, &dim_colour.g, &dim_colour.b);
    EXPECT_EQ(std::vector<int>({dim_colour.r, dim_colour.g, dim_colour.b}), std::vector<int>({90, 180, 45}));
    const SDL_Rect area = EG_MakeRect(100, 100, 60, 12);
    for (bool flipped : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flipped ? ", flipped" : ""));
            if (flipped)
                EG_Graphics_SetFlipped();
            else
                EG_Graphics_ClearFlipped();
            screen.Clear();
            EG_Widget* other = MakeProbe("other");
            EG_Widget* tickbox = EG_TickBox_Create("t", kGreenColour, "A", area);
            EG_Window_AddWidget(window, other);
            EG_Window_AddWidget(window, tickbox);
            if (c.ticked)
                EG_TickBox_Tick(tickbox);
            if (c.disabled)
                EG_Widget_Disable(tickbox);
            EG_Window_Show(window);  // the focus goes to `other`, the first
            if (c.focused)
                EG_Widget_SetFocus(tickbox);
            EXPECT_EQ(EG_Widget_HasFocus(tickbox), c.focused ? EG_TRUE : EG_FALSE);

            // Focused, the text is inverted: white on a black band from
            // x 102 (where the text area starts) to 117 (three characters
            // and the bold smear), 8 high.
            const Uint8 ink_colour = c.focused ? kWhite : kBlack;
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(Row(102 + i, 102, 6, ink_colour), GlyphRow(*c.mark, i, c.focused)) << i;
                EXPECT_EQ(Row(102 + i, 108, 4, kBlack), c.focused ? "####" : "....") << i;  // the blank
                EXPECT_EQ(Row(102 + i, 112, 6, ink_colour), GlyphRow(kGlyphA, i, c.focused)) << i;
                EXPECT_EQ(Pixel(101, 102 + i), c.fill) << i;
                EXPECT_EQ(Pixel(118, 102 + i), c.fill) << i;
            }
            const int ink = InkOf(*c.mark, c.focused) + InkOf(kGlyphA, c.focused);
            const int band = c.focused ? 16 * 8 : ink;
            EXPECT_EQ(CountIn(area, ink_colour), ink);
            EXPECT_EQ(CountIn(area, kBlack), c.focused ? band - ink : ink);
            EXPECT_EQ(CountIn(area, c.fill), 60 * 12 - band);  // everything else the fill
            EXPECT_EQ(Pixel(99, 100), kGrey);                 // and nothing outside
            EXPECT_EQ(Pixel(160, 111), kGrey);
            EG_Window_Hide(window);
            EG_Window_DestroyAllChildren(window);
        }
    }
}

TEST_F(ChoiceTest, ToggleButtonsShowTheirStateInTheirPaint)
{
    // Area (60, 100, 41, 14): the bar centred in the text area (62, 37
    // wide) at column 78, from line 103.
    struct Case {
        const char* what;
        bool selected, pressed, focused, disabled;
        Uint8 base, light, top_left, bottom_right;
    };
    const Case cases[] = {
        {"raised", false, false, false, false, kGreen, kGreen, kGreenLight, kGreenDark},
        {"selected: checkerboard, sunken", true, false, false, false, kGreen, kGreenLight, kGreenDark, kGreenLight},
        {"pressed: sunken", false, true, false, false, kGreen, kGreen, kGreenDark, kGreenLight},
        {"selected and pressed", true, true, false, false, kGreen, kGreenLight, kGreenDark, kGreenLight},
        {"focused: bold", false, false, true, false, kGreen, kGreen, kGreenLight, kGreenDark},
        {"selected and focused", true, false, true, false, kGreen, kGreenLight, kGreenDark, kGreenLight},
        {"disabled: x 0.9", false, false, false, true, kDim, kDim, kDimLight, kDimDark},
        {"disabled and selected", true, false, false, true, kDim, kDimLight, kDimDark, kDimLight},
    };
    const SDL_Rect area = EG_MakeRect(60, 100, 41, 14);
    for (bool flipped : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flipped ? ", flipped" : ""));
            if (flipped)
                EG_Graphics_SetFlipped();
            else
                EG_Graphics_ClearFlipped();
            screen.Clear();
            EG_Widget* other = MakeProbe("other");
            EG_Widget* toggle = EG_ToggleButton_Create("g", kGreenColour, "|", area);
            EG_Window_AddWidget(window, other);
            EG_Window_AddWidget(window, toggle);
            ToggleOf(toggle)->selected = c.selected;
            ToggleOf(toggle)->pressed = c.pressed;
            if (c.disabled)
                EG_Widget_Disable(toggle);
            EG_Window_Show(window);
            if (c.focused)
                EG_Widget_SetFocus(toggle);
            EXPECT_EQ(EG_Widget_HasFocus(toggle), c.focused ? EG_TRUE : EG_FALSE);
            // Painted again over a patterned state, which it puts back.
            EG_Graphics_SetPattern(3);
            EG_Graphics_SetForeground(kRed);
            EG_Graphics_SetBackground(kWhite);
            EXPECT_TRUE(EG_Widget_Repaint(toggle));
            EXPECT_EQ(EG_Graphics_GetPattern(), 3);
            EXPECT_EQ(EG_Graphics_GetForeground(), kRed);
            EXPECT_EQ(EG_Graphics_GetBackground(), kWhite);

            // The frame, without its corners.
            for (int y = 101; y < 113; ++y) {
                EXPECT_EQ(Pixel(60, y), c.top_left) << y;
                EXPECT_EQ(Pixel(100, y), c.bottom_right) << y;
            }
            for (int x = 61; x < 100; ++x) {
                EXPECT_EQ(Pixel(x, 100), c.top_left) << x;
                EXPECT_EQ(Pixel(x, 113), c.bottom_right) << x;
            }
            // The caption: the bar at column 78 (and 79 when bold), lines 103-110.
            // Focused, it is white on a black band, columns 77-83.
            auto ink = [&](int x, int y) { return y >= 103 && y < 111 && (x == 78 || (c.focused && x == 79)); };
            auto band = [&](int x, int y) { return c.focused && y >= 103 && y < 111 && x >= 77 && x < 84; };
            // Inside: the light colour where x + y is even when selected,
            // the base colour everywhere else.
            int wrong = 0;
            for (int y = 101; y < 113; ++y)
                for (int x = 61; x < 100; ++x) {
                    const Uint8 expected = ink(x, y)    ? Uint8{c.focused ? kWhite : kBlack}
                                           : band(x, y) ? Uint8{kBlack}
                                           : (x + y) % 2 == 0 ? c.light
                                                              : c.base;
                    wrong += Pixel(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(CountIn(area, kBlack), c.focused ? 7 * 8 - 16 : 8);
            EG_Window_Hide(window);
            EG_Window_DestroyAllChildren(window);
        }
    }
}

// ---- Input ------------------------------------------------------------------------------------

// One thing done to a widget: an event through the window, or the window's
// select pressed / released for its focused child.
struct Step {
    enum Kind { Event, SelectDown, SelectUp } kind;
    SDL_Event event;
};
Step Through(const SDL_Event& event) { return {Step::Event, event}; }
const Step kSelectDown = {Step::SelectDown, {}};
const Step kSelectUp = {Step::SelectUp, {}};

struct InputCase {
    const char* what;
    bool focused;              // the widget has the focus first
    std::vector<Step> steps;
    std::vector<int> on_after;  // ticked / selected after each step
    std::vector<int> pressed_after;
    int clicks;
    int on_at_click;           // the state on_click saw (-1: none)
    bool focused_after;
    int later_saw;             // events the child after it still saw
};

// A widget at (100, 100, 40, 20) between a focusable first child and a probe.
void RunInputCase(EG_Window* window, EG_Widget* widget, const InputCase& c)
{
    EG_Widget* first = MakeProbe("first");
    EG_Widget* after = MakeProbe("after");
    int clicks = 0, on_at_click = -1;
    struct Seen {
        int* clicks;
        int* on;
    } seen = {&clicks, &on_at_click};
    EG_Widget_SetOnClick(widget, [](EG_Widget* w, void* data) {
        Seen* s = static_cast<Seen*>(data);
        ++*s->clicks;
        *s->on = IsOn(w);
    }, &seen);
    for (EG_Widget* w : {first, widget, after})
        EG_Window_AddWidget(window, w);
    EG_Window_Show(window);
    if (c.focused)
        EG_Widget_SetFocus(widget);
    ASSERT_EQ(EG_Widget_HasFocus(widget), c.focused ? EG_TRUE : EG_FALSE);
    ProbeLog().clear();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE(i);
        SDL_Event event = c.steps[i].event;
        switch (c.steps[i].kind) {
        case Step::Event: EG_Window_ProcessEvent(window, &event, 0, 0); break;
        case Step::SelectDown: EG_Window_SelectDown(window); break;
        case Step::SelectUp: EG_Window_SelectUp(window); break;
        }
        EXPECT_EQ(IsOn(widget), c.on_after[i] == 1);
        EXPECT_EQ(PressedOf(widget), c.pressed_after[i]);
        // The focus is held exactly while the widget is pressed.
        EXPECT_EQ(EG_Window_IsFocusLocked(window), c.pressed_after[i] ? EG_TRUE : EG_FALSE);
    }
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(on_at_click, c.on_at_click);
    EXPECT_EQ(EG_Widget_HasFocus(widget), c.focused_after ? EG_TRUE : EG_FALSE);
    int later = 0;
    for (const std::string& entry : ProbeCalls())
        later += entry.compare(0, 12, "event:after:") == 0;
    EXPECT_EQ(later, c.later_saw);
    EG_Window_Hide(window);
    EG_Window_DestroyAllChildren(window);
}

const SDL_Event kSelectPressed = UserCode(EG_EVENT_SELECT_DOWN);
const SDL_Event kSelectReleased = UserCode(EG_EVENT_SELECT_UP);

TEST_F(ChoiceTest, ATickBoxChangesOnRelease)
{
    const InputCase cases[] = {
        {"select through the window, focused", true,
         {Through(kSelectPressed), Through(kSelectReleased)}, {0, 1}, {1, 0}, 1, 1, true, 1},
        {"the window's select, focused", true, {kSelectDown, kSelectUp}, {0, 1}, {1, 0}, 1, 1, true, 0},
        {"flips back on the next release", true,
         {kSelectDown, kSelectUp, kSelectDown, kSelectUp}, {0, 1, 1, 0}, {1, 0, 1, 0}, 2, 0, true, 0},
        {"a release without its press", true, {kSelectUp}, {1}, {0}, 1, 1, true, 0},
        {"select through the window, not focused", false,
         {Through(kSelectPressed), Through(kSelectReleased)}, {0, 0}, {0, 0}, 0, -1, false, 2},
        {"pointer inside, inside", false,
         {Through(MouseButton(true, 100, 100)), Through(MouseButton(false, 139, 119))}, {0, 1}, {1, 0}, 1, 1, true, 2},
        {"pointer inside, outside", false,
         {Through(MouseButton(true, 110, 110)), Through(MouseButton(false, 140, 110))}, {0, 0}, {1, 0}, 0, -1, false, 2},
        {"pointer outside, inside", false,
         {Through(MouseButton(true, 99, 110)), Through(MouseButton(false, 110, 110))}, {0, 0}, {0, 0}, 0, -1, false, 2},
        {"right button", false,
         {Through(MouseButton(true, 110, 110, SDL_BUTTON_RIGHT)), Through(MouseButton(false, 110, 110, SDL_BUTTON_RIGHT))},
         {0, 0}, {0, 0}, 0, -1, false, 2},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunInputCase(window, EG_TickBox_Create("t", kGreenColour, "A", EG_MakeRect(100, 100, 40, 20)), c);
    }
}

TEST_F(ChoiceTest, AToggleButtonChangesOnPress)
{
    const InputCase cases[] = {
        {"select through the window, focused", true,
         {Through(kSelectPressed), Through(kSelectReleased)}, {1, 1}, {1, 0}, 1, 1, true, 1},
        {"the window's select, focused", true, {kSelectDown, kSelectUp}, {1, 1}, {1, 0}, 1, 1, true, 0},
        {"flips back on the next press", true,
         {kSelectDown, kSelectUp, kSelectDown, kSelectUp}, {1, 1, 0, 0}, {1, 0, 1, 0}, 2, 0, true, 0},
        {"a release without its press clicks, changes nothing", true, {kSelectUp}, {0}, {0}, 1, 0, true, 0},
        {"select through the window, not focused", false,
         {Through(kSelectPressed), Through(kSelectReleased)}, {0, 0}, {0, 0}, 0, -1, false, 2},
        {"pointer inside, inside: on release", false,
         {Through(MouseButton(true, 100, 100)), Through(MouseButton(false, 139, 119))}, {0, 1}, {1, 0}, 1, 1, true, 2},
        {"pointer inside, outside", false,
         {Through(MouseButton(true, 110, 110)), Through(MouseButton(false, 140, 110))}, {0, 0}, {1, 0}, 0, -1, false, 2},
        {"pointer outside, inside", false,
         {Through(MouseButton(true, 99, 110)), Through(MouseButton(false, 110, 110))}, {0, 0}, {0, 0}, 0, -1, false, 2},
        {"right button", false,
         {Through(MouseButton(true, 110, 110, SDL_BUTTON_RIGHT)), Through(MouseButton(false, 110, 110, SDL_BUTTON_RIGHT))},
         {0, 0}, {0, 0}, 0, -1, false, 2},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunInputCase(window, EG_ToggleButton_Create("g", kGreenColour, "A", EG_MakeRect(100, 100, 40, 20)), c);
    }
}

TEST_F(ChoiceTest, OnEventHearsThePointerInsideOnly)
{
    for (bool toggle : {false, true}) {
        SCOPED_TRACE(toggle ? "toggle button" : "tick box");
        EG_Widget* widget = toggle ? EG_ToggleButton_Create("w", kGreenColour, "", EG_MakeRect(10, 10, 20, 20))
                                   : EG_TickBox_Create("w", kGreenColour, "", EG_MakeRect(10, 10, 20, 20));
        std::vector<int> heard;
        EG_Widget_SetOnEvent(widget, [](EG_Widget*, SDL_Event* e, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(e->type);
        }, &heard);
        EG_Window_AddWidget(window, widget);
        EG_Window_Show(window);
        SDL_Event events[] = {MouseMotion(10, 10), MouseMotion(30, 10), MouseButton(true, 29, 29),
                              MouseButton(false, 10, 30), UserCode(EG_EVENT_SELECT_DOWN), Key(SDLK_a)};
        for (SDL_Event& e : events)
            EG_Window_ProcessEvent(window, &e, 0, 0);
        EXPECT_EQ(heard, std::vector<int>({SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN}));
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
    }
}

TEST_F(ChoiceTest, DisabledAndStoppedChoicesDoNotChange)
{
    for (bool toggle : {false, true}) {
        for (auto disable : {EG_Widget_Disable, EG_Widget_Stop}) {
            SCOPED_TRACE(toggle ? "toggle button" : "tick box");
            EG_Widget* widget = toggle ? EG_ToggleButton_Create("w", kGreenColour, "", EG_MakeRect(10, 10, 20, 20))
                                       : EG_TickBox_Create("w", kGreenColour, "", EG_MakeRect(10, 10, 20, 20));
            Clicks clicks;
            EG_Widget_SetOnClick(widget, CountClick, &clicks);
            EG_Window_AddWidget(window, widget);
            EG_Window_Show(window);
            Messages([&] { disable(widget); });
            EG_Window_SetFocusIndexByWidget(window, widget);  // even if it held the focus
            SDL_Event down = MouseButton(true, 15, 15), up = MouseButton(false, 15, 15);
            EG_Window_ProcessEvent(window, &down, 0, 0);
            EG_Window_ProcessEvent(window, &up, 0, 0);
            EG_Window_SelectDown(window);
            EXPECT_FALSE(EG_Window_SelectUp(window));
            EXPECT_EQ(clicks.count, 0);
            EXPECT_FALSE(IsOn(widget));
            EXPECT_EQ(PressedOf(widget), 0);
            EG_Window_Hide(window);
            EG_Window_DestroyAllChildren(window);
        }
    }
}

// ---- Radio groups ------------------------------------------------------------------------------

EG_Widget* MakeMember(bool toggle, const std::string& name, int y)
{
    const SDL_Rect area = EG_MakeRect(10, y, 60, 12);
    return toggle ? EG_ToggleButton_Create(name.c_str(), kGreenColour, "A", area)
                  : EG_TickBox_Create(name.c_str(), kGreenColour, "A", area);
}

EG_Widget* GroupPointerOf(EG_Widget* member)
{
    return member->payload_type == EG_TYPE_TICKBOX ? TickBoxOf(member)->group : ToggleOf(member)->group;
}

// The group never has the focus itself: hiding or disabling it must move
// the focus off a member that has it (to the next widget that can take it),
// or the window would go on sending commands to a hidden member.
TEST_F(ChoiceTest, HidingOrDisablingAGroupTakesTheFocusOffItsMembers)
{
    struct Case {
        const char* what;
        EG_BOOL (*change)(EG_Widget*);
        bool with_other;  // a button after the group, to take the focus
    };
    const Case cases[] = {
        {"hidden, a button after it", EG_Widget_Hide, true},
        {"hidden, nothing else", EG_Widget_Hide, false},
        {"disabled, a button after it", EG_Widget_Disable, true},
        {"disabled, nothing else", EG_Widget_Disable, false},
    };
    for (bool toggle : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (toggle ? ", toggle buttons" : ", tick boxes"));
            EG_Widget* group = EG_RadioGroup_Create("r");
            std::vector<EG_Widget*> members;
            for (int i = 0; i < 3; ++i) {
                members.push_back(MakeMember(toggle, "m" + std::to_string(i), 10 + 15 * i));
                ASSERT_TRUE(EG_RadioGroup_AddButton(group, members.back()));
            }
            ASSERT_TRUE(EG_Window_AddWidget(window, group));
            EG_Widget* other = nullptr;
            if (c.with_other) {
                other = EG_Button_Create("other", kGreyColour, 0, "B", EG_MakeRect(10, 100, 60, 12));
                ASSERT_TRUE(EG_Window_AddWidget(window, other));
            }
            EG_Window_Show(window);
            ASSERT_TRUE(EG_Widget_SetFocus(members[1]));
            ASSERT_TRUE(c.change(group));
            for (EG_Widget* m : members)
                EXPECT_FALSE(EG_Widget_HasFocus(m)) << m->name;
            if (other) {
                EXPECT_TRUE(EG_Widget_HasFocus(other));
            }
            EG_Window_Hide(window);
            EG_Window_DestroyAllChildren(window);
        }
    }
}

TEST_F(ChoiceTest, TheFirstMemberAddedIsSelected)
{
    for (bool toggle : {false, true}) {
        SCOPED_TRACE(toggle ? "toggle buttons" : "tick boxes");
        EG_Widget* group = EG_RadioGroup_Create("r");
        std::vector<EG_Widget*> members;
        for (int i = 0; i < 3; ++i) {
            members.push_back(MakeMember(toggle, "m" + std::to_string(i), 10 + 15 * i));
            EXPECT_TRUE(EG_RadioGroup_AddButton(group, members.back()));
            EXPECT_EQ(GroupPointerOf(members.back()), group);
        }
        EXPECT_EQ(GroupOf(group)->count, 3);
        EXPECT_EQ(GroupOf(group)->first_selected, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(GroupOf(group)->buttons[i], members[i]);
            EXPECT_EQ(IsOn(members[i]), i == 0) << i;
        }
        EG_Widget_Free(group);
        for (EG_Widget* m : members)
            EG_Widget_Free(m);
    }
}

TEST_F(ChoiceTest, AGroupRefusesA257thMemberAndOtherKinds)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    std::vector<EG_Widget*> members;
    for (int i = 0; i < 256; ++i) {
        members.push_back(MakeMember(i % 2 == 0, "m" + std::to_string(i), 0));
        ASSERT_TRUE(EG_RadioGroup_AddButton(group, members.back())) << i;
    }
    EG_Widget* extra = MakeMember(true, "extra", 0);
    EG_Widget* label = EG_Label_Create("l", kGreyColour, 0, "", EG_MakeRect(0, 0, 1, 1));
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_RadioGroup_AddButton(group, extra)); }),
              Lines({"Can't add button to EG_RadioGroup: Would exceed max button count."}));
    EXPECT_EQ(GroupOf(group)->count, 256);
    EXPECT_EQ(ToggleOf(extra)->group, nullptr);

    EG_Widget* other = EG_RadioGroup_Create("other");
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_RadioGroup_AddButton(other, label));
                  EXPECT_FALSE(EG_RadioGroup_AddButton(nullptr, extra));
                  EXPECT_FALSE(EG_RadioGroup_AddButton(label, extra));
                  EXPECT_FALSE(EG_RadioGroup_AddButton(other, nullptr));
              }),
              Lines({"Can't attach child to EG_RadioGroup: It's not of correct type.", "EG_Widget pointer is NULL.",
                     "EG_Widget payload is not of type EG_RadioGroup.", "EG_Widget pointer is NULL."}));
    EXPECT_EQ(GroupOf(other)->count, 0);
    EXPECT_EQ(GroupOf(other)->first_selected, -1);
    EXPECT_FALSE(IsOn(extra));
    // A refused first member selects nothing; the first one taken is selected.
    EXPECT_TRUE(EG_RadioGroup_AddButton(other, extra));
    EXPECT_TRUE(IsOn(extra));
    for (EG_Widget* w : {group, other, extra, label})
        EG_Widget_Free(w);
    for (EG_Widget* m : members)
        EG_Widget_Free(m);
}

TEST_F(ChoiceTest, SelectButtonRefusesWhatIsNotAMemberOfItsGroup)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    EG_Widget* member = MakeMember(true, "member", 10);
    EG_RadioGroup_AddButton(group, member);
    EG_Widget* label = EG_Label_Create("l", kGreyColour, 0, "", EG_MakeRect(0, 0, 1, 1));
    EG_Widget* loose_toggle = MakeMember(true, "loose toggle", 0);
    EG_Widget* loose_tick = MakeMember(false, "loose tick", 0);
    EG_Widget* stranger = MakeMember(false, "stranger", 0);
    EG_TickBox_SetGroup(stranger, group);  // pointing at the group, not on its list
    struct Case {
        EG_Widget* button;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "EG_Widget pointer is NULL."},
        {label, "Button l is not of valid type."},
        {loose_toggle, "EG_ToggleButton is not associated with an EG_RadioGroup."},
        {loose_tick, "EG_RadioButton is not associated with an EG_RadioGroup."},
        {stranger, "Button not on EG_RadioGroup list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_RadioGroup_SelectButton(c.button)); }), Lines({c.message}));
    }
    // Nothing changed.
    EXPECT_TRUE(IsOn(member));
    EXPECT_FALSE(IsOn(stranger));
    EG_TickBox_SetGroup(stranger, nullptr);
    for (EG_Widget* w : {group, member, label, loose_toggle, loose_tick, stranger})
        EG_Widget_Free(w);
}

TEST_F(ChoiceTest, AGroupOnAWindowAddsItsMembersAfterIt)
{
    EG_Widget* before = MakeProbe("before");
    EG_Widget* group = EG_RadioGroup_Create("r");
    std::vector<EG_Widget*> members = {MakeMember(true, "a", 10), MakeMember(false, "b", 30),
                                       MakeMember(true, "c", 50)};
    for (EG_Widget* m : members)
        EG_RadioGroup_AddButton(group, m);
    EG_Window_AddWidget(window, before);
    EXPECT_TRUE(EG_Window_AddWidget(window, group));
    ASSERT_EQ(EG_Window_GetWidgetCount(window), 5);
    EXPECT_EQ(EG_Window_GetWidgetByIndex(window, 0), before);
    EXPECT_EQ(EG_Window_GetWidgetByIndex(window, 1), group);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EG_Window_GetWidgetByIndex(window, 2 + i), members[i]);
        EXPECT_EQ(members[i]->window_ptr, window);
        EXPECT_EQ(members[i]->window_index, 2 + i);
    }
    // The group never takes the focus; its members do.
    ProbeLog().clear();
    EG_Widget_SetCallback_GotFocus(before, EG_SharedCallback_RefuseGotFocus);
    EG_Window_Show(window);
    EXPECT_EQ(EG_Window_GetFocusedWidget(window), members[0]);
    EXPECT_FALSE(EG_Widget_SetFocus(group));
    EXPECT_EQ(EG_Window_GetFocusedWidget(window), members[0]);

    // Taken off the window, the group leaves its members there.
    EXPECT_TRUE(EG_Window_RemoveWidget(window, group));
    EXPECT_EQ(EG_Window_GetWidgetCount(window), 4);
    EXPECT_EQ(members[0]->window_ptr, window);
    EG_Widget_Free(group);
}

TEST_F(ChoiceTest, TheWindowsDestroyAllFreesTheGroupBeforeItsMembers)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    for (int i = 0; i < 3; ++i)
        EG_RadioGroup_AddButton(group, MakeMember(i != 1, "m" + std::to_string(i), 10 + 20 * i));
    EG_Window_AddWidget(window, MakeProbe("before"));
    EG_Window_AddWidget(window, group);
    EG_Window_Show(window);
    // The group comes first in the list, so its destroy still finds its
    // members alive (the sanitizer build sees any use after free, and the
    // leak check every record).
    EXPECT_EQ(Messages([&] { EG_Window_DestroyAllChildren(window); }), Lines());
    EXPECT_EQ(EG_Window_GetWidgetCount(window), 0);
}

TEST_F(ChoiceTest, ExactlyOneMemberIsSelectedWhateverIsDone)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    std::vector<EG_Widget*> members;
    for (int i = 0; i < 5; ++i) {
        members.push_back(MakeMember(i % 2 == 0, "m" + std::to_string(i), 10 + 20 * i));
        EG_RadioGroup_AddButton(group, members.back());
    }
    EG_Window_AddWidget(window, group);
    EG_Window_Show(window);
    std::vector<int> clicks(members.size(), 0);
    for (size_t i = 0; i < members.size(); ++i)
        EG_Widget_SetOnClick(members[i], [](EG_Widget*, void* data) { ++*static_cast<int*>(data); }, &clicks[i]);

    // A fixed sequence of selects by every way there is: the group's own
    // operation, the window's select on the focused member, the pointer.
    std::mt19937 random(12);
    int expected_selected = 0;
    for (int step = 0; step < 300; ++step) {
        const int target = static_cast<int>(random() % members.size());
        const int how = static_cast<int>(random() % 3);
        SCOPED_TRACE("step " + std::to_string(step) + ": member " + std::to_string(target) + " by " +
                     std::to_string(how));
        EG_Widget* m = members[target];
        const std::vector<int> clicks_before = clicks;
        // A selected toggle button clicked with the pointer only reports
        // the click: the focus stays where it was.
        EG_Widget* focus_after = how == 2 && m->payload_type == EG_TYPE_TOGGLEBUTTON && IsOn(m)
                                     ? EG_Window_GetFocusedWidget(window)
                                     : m;
        if (how == 0) {
            EXPECT_TRUE(EG_RadioGroup_SelectButton(m));
        } else if (how == 1) {
            EG_Widget_SetFocus(m);
            EG_Window_SelectDown(window);
            // A toggle button is selected on the press, before the release.
            if (m->payload_type == EG_TYPE_TOGGLEBUTTON) {
                EXPECT_TRUE(IsOn(m));
            }
            EXPECT_TRUE(EG_Window_SelectUp(window));
        } else {
            SDL_Event down = MouseButton(true, m->area.x + 1, m->area.y + 1);
            SDL_Event up = MouseButton(false, m->area.x + 1, m->area.y + 1);
            EG_Window_ProcessEvent(window, &down, 0, 0);
            EG_Window_ProcessEvent(window, &up, 0, 0);
        }
        expected_selected = target;
        int on = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            on += IsOn(members[i]);
            // Select and the pointer click once; the group's operation does not.
            EXPECT_EQ(clicks[i] - clicks_before[i], static_cast<int>(i) == target && how != 0 ? 1 : 0) << i;
        }
        EXPECT_EQ(on, 1);
        EXPECT_TRUE(IsOn(members[expected_selected]));
        EXPECT_EQ(EG_Window_GetFocusedWidget(window), focus_after);
        EXPECT_FALSE(EG_Window_IsFocusLocked(window));
    }
}

TEST_F(ChoiceTest, SelectPressedOnAToggleInAGroupSelectsItAtOnce)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    EG_Widget* a = MakeMember(true, "a", 10);
    EG_Widget* b = MakeMember(true, "b", 30);
    EG_RadioGroup_AddButton(group, a);
    EG_RadioGroup_AddButton(group, b);
    EG_Window_AddWidget(window, group);
    EG_Window_Show(window);
    Clicks clicks;
    EG_Widget_SetOnClick(b, CountClick, &clicks);
    EG_Widget_SetFocus(b);
    screen.Clear();
    EXPECT_FALSE(EG_Window_SelectDown(window));  // not consumed
    EXPECT_TRUE(IsOn(b));
    EXPECT_FALSE(IsOn(a));
    EXPECT_EQ(ToggleOf(b)->pressed, 1);
    EXPECT_EQ(clicks.count, 0);
    // Both repainted: a raised again, b sunken.
    EXPECT_EQ(screen.at(10, 15), kGreenLight);
    EXPECT_EQ(screen.at(10, 35), kGreenDark);
    EXPECT_TRUE(EG_Window_SelectUp(window));
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(clicks.on_then, 1);
    EXPECT_EQ(ToggleOf(b)->pressed, 0);
    // Selecting the selected one again leaves it selected.
    EG_Window_SelectDown(window);
    EG_Window_SelectUp(window);
    EXPECT_TRUE(IsOn(b));
    EXPECT_FALSE(IsOn(a));
    EXPECT_EQ(clicks.count, 2);
}

TEST_F(ChoiceTest, ATickBoxInAGroupOnlyEverBecomesTicked)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    EG_Widget* a = MakeMember(false, "a", 10);
    EG_Widget* b = MakeMember(false, "b", 30);
    EG_RadioGroup_AddButton(group, a);
    EG_RadioGroup_AddButton(group, b);
    EG_Window_AddWidget(window, group);
    EG_Window_Show(window);
    ASSERT_TRUE(EG_Widget_HasFocus(a));
    for (int i = 0; i < 3; ++i) {
        EG_Window_SelectDown(window);
        EXPECT_TRUE(EG_Window_SelectUp(window));
        EXPECT_TRUE(IsOn(a)) << i;
        EXPECT_FALSE(IsOn(b)) << i;
    }
    EG_Widget_SetFocus(b);
    EG_Window_SelectDown(window);
    EXPECT_FALSE(IsOn(b));  // a tick box waits for the release
    EG_Window_SelectUp(window);
    EXPECT_TRUE(IsOn(b));
    EXPECT_FALSE(IsOn(a));
    // The marks drawn follow: a's empty box, b's ticked box.
    EXPECT_EQ(Row(12, 12, 5, kBlack), "#####");
    EXPECT_EQ(Row(14, 12, 5, kBlack), GlyphRow(kGlyphEmpty, 2, false).substr(0, 5));
    EXPECT_EQ(Row(34, 12, 6, kWhite), GlyphRow(kGlyphTicked, 2, true));  // focused: inverted
}

TEST_F(ChoiceTest, TheGroupPassesItsStateOnToItsMembers)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    std::vector<EG_Widget*> members = {MakeMember(true, "a", 10), MakeMember(false, "b", 30)};
    for (EG_Widget* m : members)
        EG_RadioGroup_AddButton(group, m);
    EG_Window_AddWidget(window, group);
    EG_Window_Show(window);

    EXPECT_TRUE(EG_Widget_Hide(group));
    for (EG_Widget* m : members)
        EXPECT_EQ(m->visible, 0) << m->name;
    EXPECT_EQ(group->visible, 0);
    EXPECT_EQ(screen.at(10, 35), kGrey);  // the window shows through where they were
    EXPECT_TRUE(EG_Widget_Show(group));
    for (EG_Widget* m : members)
        EXPECT_EQ(m->visible, 1) << m->name;
    EXPECT_EQ(screen.at(15, 40), kGreen);

    EXPECT_TRUE(EG_Widget_Disable(group));
    for (EG_Widget* m : members)
        EXPECT_EQ(m->enabled, 0) << m->name;
    EXPECT_EQ(screen.at(15, 40), kDim);  // repainted disabled
    EXPECT_TRUE(EG_Widget_Enable(group));
    for (EG_Widget* m : members)
        EXPECT_EQ(m->enabled, 1) << m->name;

    // Stopping writes the members' flags; their own stopped callbacks are
    // not called.
    for (EG_Widget* m : members)
        EG_Widget_SetCallback_Stopped(m, [](EG_Widget* w, EG_BOOL) {
            ProbeLog().push_back(std::string("stopped:") + w->name);
            return EG_TRUE;
        });
    ProbeLog().clear();
    Messages([&] { EXPECT_TRUE(EG_Widget_Stop(group)); });
    for (EG_Widget* m : members)
        EXPECT_EQ(m->stopped, 1) << m->name;
    EXPECT_EQ(group->stopped, 1);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>());
    EXPECT_TRUE(EG_Widget_Continue(group));
    for (EG_Widget* m : members)
        EXPECT_EQ(m->stopped, 0) << m->name;

    // Painting the group paints its members and nothing of its own.
    screen.Clear();
    EXPECT_TRUE(EG_Widget_Repaint(group));
    EXPECT_NE(screen.at(15, 20), GuardedScreen::kClear);
    EXPECT_EQ(screen.at(15, 40), kGreen);
    EXPECT_EQ(screen.Count(GuardedScreen::kClear), 320 * 240 - 2 * 60 * 12);
}

TEST_F(ChoiceTest, DestroyingTheGroupLeavesItsMembersOnTheirOwn)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    std::vector<EG_Widget*> members = {MakeMember(true, "a", 10), MakeMember(false, "b", 30)};
    for (EG_Widget* m : members)
        EG_RadioGroup_AddButton(group, m);
    EG_Window_AddWidget(window, group);
    EG_Window_Show(window);
    EXPECT_TRUE(EG_Window_RemoveWidget(window, group));
    EXPECT_EQ(Messages([&] { EG_Widget_Free(group); }), Lines());
    for (EG_Widget* m : members)
        EXPECT_EQ(GroupPointerOf(m), nullptr) << m->name;
    // The members are still the window's and work alone now.
    EXPECT_EQ(EG_Window_GetWidgetCount(window), 2);
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_RadioGroup_SelectButton(members[0])); }),
              Lines({"EG_ToggleButton is not associated with an EG_RadioGroup."}));
    EG_Widget_SetFocus(members[1]);
    EG_Window_SelectDown(window);
    EG_Window_SelectUp(window);
    EXPECT_TRUE(IsOn(members[0]));
    EXPECT_TRUE(IsOn(members[1]));  // no group to untick the other
    EG_Window_SelectDown(window);
    EG_Window_SelectUp(window);
    EXPECT_FALSE(IsOn(members[1]));
}

TEST_F(ChoiceTest, TheGroupsDestroyRefusesOtherWidgets)
{
    EG_Widget* group = EG_RadioGroup_Create("r");
    EG_Widget* label = EG_Label_Create("l", kGreyColour, 0, "", EG_MakeRect(0, 0, 1, 1));
    EG_Widget* member = MakeMember(true, "m", 0);
    EG_RadioGroup_AddButton(group, member);
    const EG_Callback_Destroy destroy = group->func_destroy_ptr;
    EXPECT_EQ(Messages([&] {
                  destroy(nullptr);
                  destroy(label);  // not released: the label is freed below
              }),
              Lines({"Tried to Destroy Radio Group with widget_ptr=NULL",
                     "EG_RadioGroup Destroy callback called for a widget that is not an EG_RadioGroup."}));
    // A member of another kind slipped onto the list is named.
    GroupOf(group)->buttons[GroupOf(group)->count++] = label;
    EXPECT_EQ(Messages([&] { EG_Widget_Free(group); }), Lines({"Widget l is of incorrect type."}));
    EXPECT_EQ(ToggleOf(member)->group, nullptr);
    EG_Widget_Free(label);
    EG_Widget_Free(member);
}

}  // namespace
