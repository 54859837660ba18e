// Labels, boxes and buttons: creation, their operations, how each paints
// (checked by pixels of the screen) and how a button answers select and the
// pointer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/box.h"
#include "gui/button.h"
#include "gui/gui_fixture.h"
#include "gui/label.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

// Palette entries beyond the fixture's: a button colour, its shadow (a
// disabled button) and the frame shades of both.
enum : Uint8 { kOrange = 7, kOrangeShadow, kOrangeLight, kOrangeDark, kShadowLight, kShadowDark, kBlue };
const SDL_Color kOrangeColour = {200, 100, 50, 0};
const SDL_Color kGreyColour = {127, 127, 127, 0};
const SDL_Color kBlueColour = {0, 0, 200, 0};

class KindsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProbeLog().clear();
        EG_Graphics_ClearFlipped();
        const SDL_Color shadow = EG_Color_Shadow(kOrangeColour);
        SDL_Color extra[] = {kOrangeColour,        shadow,
                             EG_Color_Lighter(kOrangeColour), EG_Color_Darker(kOrangeColour),
                             EG_Color_Lighter(shadow),        EG_Color_Darker(shadow),
                             kBlueColour};
        SDL_SetColors(screen.surface(), extra, kOrange, sizeof extra / sizeof extra[0]);

        SDL_Surface* bitmap = FontBitmap({{'|', kGlyphBar}, {'A', kGlyphA}});
        const std::string path = TempPath("kinds_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        std::remove(path.c_str());

        window = EG_Window_Create("kinds", screen.surface(), kGreyColour, EG_MakeRect(0, 0, 0, 0));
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
    // Counts the clicks a widget reports, and what it looked like then.
    struct Clicks {
        int count = 0;
        int pressed_then = -1;
        int locked_then = -1;
    };
    static void CountClick(EG_Widget* widget, void* data)
    {
        Clicks* clicks = static_cast<Clicks*>(data);
        ++clicks->count;
        clicks->pressed_then = static_cast<EG_Button*>(widget->payload_ptr)->pressed;
        clicks->locked_then = widget->window_ptr->focus_lock;
    }
    static EG_Button* ButtonOf(EG_Widget* widget) { return static_cast<EG_Button*>(widget->payload_ptr); }

    GuardedScreen screen;
    EG_Window* window = nullptr;
};

// ---- Creation and operations ----------------------------------------------------------

TEST_F(KindsTest, CreatorsFillInTheirKind)
{
    const SDL_Rect area = EG_MakeRect(1, 2, 30, 40);
    EG_Widget* label = EG_Label_Create("l", kOrangeColour, 1, "text", area);
    EG_Widget* box = EG_Box_Create("b", 2, kOrangeColour, area);
    EG_Widget* button = EG_Button_Create("u", kOrangeColour, 0, "caption", area);
    struct Case {
        EG_Widget* widget;
        Uint32 tag;
        int can_get_focus;
    };
    for (const Case& c : {Case{label, EG_TYPE_LABEL, 0}, Case{box, EG_TYPE_BOX, 0}, Case{button, EG_TYPE_BUTTON, 1}}) {
        SCOPED_TRACE(c.widget->name);
        EXPECT_EQ(c.widget->payload_type, c.tag);
        EXPECT_NE(c.widget->payload_ptr, nullptr);
        EXPECT_EQ(c.widget->can_get_focus, c.can_get_focus);
        EXPECT_EQ(std::vector<int>({c.widget->area.x, c.widget->area.y, c.widget->area.w, c.widget->area.h}),
                  std::vector<int>({1, 2, 30, 40}));
        EXPECT_EQ(std::vector<int>({c.widget->bg_color.r, c.widget->bg_color.g, c.widget->bg_color.b}),
                  std::vector<int>({200, 100, 50}));
        EXPECT_EQ(c.widget->window_ptr, nullptr);
    }
    EXPECT_STREQ(EG_Label_GetText(label), "text");
    EXPECT_EQ(EG_Label_GetAlignment(label), 1);
    EXPECT_EQ(EG_Box_GetStyle(box), 2);
    EXPECT_STREQ(EG_Button_GetCaption(button), "caption");
    EXPECT_EQ(EG_Button_GetAlignment(button), 0);
    EXPECT_EQ(ButtonOf(button)->pressed, 0);
    EXPECT_EQ(ButtonOf(button)->flat, 0);
    // Labels and boxes never take the focus; the button does.
    for (EG_Widget* w : {label, box, button})
        EG_Window_AddWidget(window, w);
    EG_Window_Show(window);
    EXPECT_EQ(EG_Window_GetFocusedWidget(window), button);
    EXPECT_FALSE(EG_Widget_SetFocus(label));
    EXPECT_EQ(EG_Window_GetFocusedWidget(window), button);
    EXPECT_TRUE(EG_Widget_Disable(label) == EG_FALSE);  // cannot be disabled by the window
    EXPECT_EQ(label->enabled, 1);
}

TEST_F(KindsTest, CreatorsReleaseEverythingWhenTheWidgetCannotBeMade)
{
    const std::string long_name(257, 'n');
    const SDL_Rect area = EG_MakeRect(0, 0, 1, 1);
    struct Case {
        const char* kind;
        std::function<EG_Widget*()> create;
    };
    const Case cases[] = {
        {"EG_Label", [&] { return EG_Label_Create(long_name.c_str(), kGreyColour, 0, "", area); }},
        {"EG_Box", [&] { return EG_Box_Create(long_name.c_str(), 0, kGreyColour, area); }},
        {"EG_Button", [&] { return EG_Button_Create(long_name.c_str(), kGreyColour, 0, "", area); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EG_Widget* widget = reinterpret_cast<EG_Widget*>(1);
        EXPECT_EQ(Messages([&] { widget = c.create(); }),
                  Lines({"name_ptr string too long or NULL.", std::string("Unable to create ") + c.kind + " widget."}));
        EXPECT_EQ(widget, nullptr);  // and the leak check sees the payload released
    }
}

TEST_F(KindsTest, TextsAreCutTo256Characters)
{
    EG_Widget* label = EG_Label_Create("l", kGreyColour, 0, std::string(300, 'x').c_str(), EG_MakeRect(0, 0, 1, 1));
    EG_Widget* button = EG_Button_Create("b", kGreyColour, 0, std::string(300, 'y').c_str(), EG_MakeRect(0, 0, 1, 1));
    EXPECT_EQ(std::string(EG_Label_GetText(label)), std::string(256, 'x'));
    EXPECT_EQ(std::string(EG_Button_GetCaption(button)), std::string(256, 'y'));
    EXPECT_TRUE(EG_Label_SetText(label, "short"));
    EXPECT_STREQ(EG_Label_GetText(label), "short");
    EXPECT_TRUE(EG_Label_SetText(label, nullptr));
    EXPECT_STREQ(EG_Label_GetText(label), "");
    // No tail of the longer text is left behind.
    const EG_Label* payload = static_cast<const EG_Label*>(label->payload_ptr);
    EXPECT_EQ(std::string(payload->text, sizeof payload->text), std::string(257, '\0'));
    EXPECT_TRUE(EG_Button_SetCaption(button, nullptr));
    EXPECT_STREQ(EG_Button_GetCaption(button), "");
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Button_SetCaption(label, "x"));
                  EXPECT_FALSE(EG_Button_SetFlat(label));
                  EXPECT_EQ(EG_Label_GetText(button), nullptr);
              }),
              Lines({"EG_Widget payload is not of type EG_Button.", "EG_Widget payload is not of type EG_Button.",
                     "EG_Widget payload is not of type EG_Label."}));
    EG_Widget_Free(label);
    EG_Widget_Free(button);
}

// ---- Painting -----------------------------------------------------------------------------

TEST_F(KindsTest, LabelsFillTheirAreaAndPlaceTheirText)
{
    struct Case {
        int alignment;
        int ink_x;  // the bar's column
    };
    // The bar glyph is one column of 8 lines; area (10, 20, 30, 12): text at
    // line 22 ((12 - 8) / 2 down).
    for (const Case& c : {Case{0, 10 + (30 - 5) / 2}, Case{1, 10 + 30 - 5}, Case{2, 10}}) {
        SCOPED_TRACE(c.alignment);
        screen.Clear();
        EG_Widget* label = EG_Label_Create("l", kOrangeColour, c.alignment, "|", EG_MakeRect(10, 20, 30, 12));
        EG_Window_AddWidget(window, label);
        EG_Window_Show(window);
        for (int y = 22; y < 30; ++y)
            EXPECT_EQ(screen.at(c.ink_x, y), kBlack) << y;
        EXPECT_EQ(screen.Count(kBlack), 8);
        EXPECT_EQ(screen.Count(kOrange), 30 * 12 - 8);
        EXPECT_EQ(screen.at(c.ink_x, 21), kOrange);
        EG_Window_Hide(window);
        EG_Window_RemoveWidget(window, label);
        EG_Widget_Free(label);
    }
    // Changing the text or the alignment repaints it at once.
    EG_Widget* label = EG_Label_Create("l", kOrangeColour, 2, "|", EG_MakeRect(10, 20, 30, 12));
    EG_Window_AddWidget(window, label);
    EG_Window_Show(window);
    EG_Label_SetAlignment(label, 1);
    EXPECT_EQ(screen.at(35, 22), kBlack);
    EXPECT_EQ(screen.at(10, 22), kOrange);
    EG_Label_SetText(label, "");
    EXPECT_EQ(screen.Count(kBlack), 0);
}

TEST_F(KindsTest, BoxesFillAndFrameByStyle)
{
    struct Case {
        int style;
        Uint8 top_left, bottom_right;
    };
    const Case cases[] = {
        {0, kOrange, kOrange}, {1, kOrangeLight, kOrangeDark}, {2, kOrangeDark, kOrangeLight}, {7, kOrange, kOrange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EG_Widget* box = EG_Box_Create("b", c.style, kOrangeColour, EG_MakeRect(40, 50, 20, 10));
        EG_Window_AddWidget(window, box);
        EG_Window_Show(window);
        // Painted again over a patterned state, which it puts back.
        EG_Graphics_SetPattern(7);
        EG_Graphics_SetForeground(kBlue);
        EXPECT_TRUE(EG_Widget_Repaint(box));
        EXPECT_EQ(EG_Graphics_GetPattern(), 7);
        EXPECT_EQ(EG_Graphics_GetForeground(), kBlue);
        EXPECT_EQ(screen.at(40, 50), c.top_left);
        EXPECT_EQ(screen.at(40, 55), c.top_left);
        EXPECT_EQ(screen.at(50, 50), c.top_left);
        EXPECT_EQ(screen.at(59, 59), c.bottom_right);
        EXPECT_EQ(screen.at(59, 55), c.bottom_right);
        EXPECT_EQ(screen.at(50, 59), c.bottom_right);
        // Solid inside, whatever pattern was set.
        EXPECT_EQ(screen.Row(55, 41, 18, kOrange), std::string(18, '#'));
        if (c.top_left == kOrange) {
            EXPECT_EQ(screen.Count(kOrange), 200);  // a plain filled rectangle
        }
        EG_Window_Hide(window);
        EG_Window_RemoveWidget(window, box);
        EG_Widget_Free(box);
        EG_Graphics_SetPattern(0);
    }
}

TEST_F(KindsTest, ButtonsShowTheirStateInTheirPaint)
{
    // Area (50, 60, 40, 16): the bar centred at column 67 from line 64.
    struct Case {
        const char* what;
        bool focused, pressed, disabled, flat;
        Uint8 fill, top_left, bottom_right;
        int ink_x, ink_y;
        bool bold;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, kOrange, kOrangeLight, kOrangeDark, 67, 64, false},
        {"focused: bold", true, false, false, false, kOrange, kOrangeLight, kOrangeDark, 67, 64, true},
        {"pressed: sunken, moved", true, true, false, false, kOrange, kOrangeDark, kOrangeLight, 68, 65, true},
        {"disabled: x 0.7", false, false, true, false, kOrangeShadow, kShadowLight, kShadowDark, 67, 64, false},
        {"flat: no frame", false, false, false, true, kOrange, kOrange, kOrange, 67, 64, false},
        {"flat and pressed: not moved", false, true, false, true, kOrange, kOrange, kOrange, 67, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.Clear();
        EG_Widget* button = EG_Button_Create("b", kOrangeColour, 0, "|", EG_MakeRect(50, 60, 40, 16));
        EG_Widget* other = EG_Button_Create("o", kOrangeColour, 0, "", EG_MakeRect(0, 0, 10, 10));
        EG_Window_AddWidget(window, other);
        EG_Window_AddWidget(window, button);
        ButtonOf(button)->pressed = c.pressed;
        ButtonOf(button)->flat = c.flat;
        if (c.disabled)
            EG_Widget_Disable(button);
        EG_Window_Show(window);  // the focus goes to `other`, the first
        if (c.focused)
            EG_Widget_SetFocus(button);
        EXPECT_EQ(EG_Widget_HasFocus(button), c.focused ? EG_TRUE : EG_FALSE);

        EXPECT_EQ(screen.at(52, 62), c.fill);
        EXPECT_EQ(screen.at(50, 60), c.top_left);
        EXPECT_EQ(screen.at(50, 70), c.top_left);
        EXPECT_EQ(screen.at(70, 60), c.top_left);
        EXPECT_EQ(screen.at(89, 75), c.bottom_right);
        EXPECT_EQ(screen.at(89, 65), c.bottom_right);
        EXPECT_EQ(screen.at(60, 75), c.bottom_right);
        // The caption: 8 lines at ink_x from ink_y, one column wider when
        // bold. Focused, it is inverted: white on a black band of 7 columns
        // (the cell, its bold smear and one before) from ink_x - 1.
        const Uint8 ink_colour = c.focused ? kWhite : kBlack;
        for (int y = c.ink_y; y < c.ink_y + 8; ++y) {
            EXPECT_EQ(screen.Row(y, c.ink_x - 1, 4, ink_colour), c.bold ? ".##." : ".#..") << y;
            EXPECT_EQ(screen.Row(y, c.ink_x - 4, 8, kBlack), c.focused ? "...#..##" : "....#...") << y;
        }
        EXPECT_EQ(screen.Row(c.ink_y - 1, c.ink_x - 4, 8, kBlack), "........");
        EXPECT_EQ(screen.Row(c.ink_y + 8, c.ink_x - 4, 8, kBlack), "........");
        int ink = 0, black = 0;
        for (int y = 60; y < 76; ++y)
            for (int x = 50; x < 90; ++x) {
                ink += screen.at(x, y) == ink_colour;
                black += screen.at(x, y) == kBlack;
            }
        EXPECT_EQ(ink, c.bold ? 16 : 8);
        EXPECT_EQ(black, c.focused ? 7 * 8 - 16 : 8);
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
    }
}

// ---- Button input --------------------------------------------------------------------------

TEST_F(KindsTest, SelectClicksTheFocusedButtonOnRelease)
{
    EG_Widget* first = EG_Button_Create("first", kOrangeColour, 0, "A", EG_MakeRect(10, 10, 40, 16));
    EG_Widget* second = EG_Button_Create("second", kOrangeColour, 0, "A", EG_MakeRect(10, 30, 40, 16));
    EG_Widget* watcher = MakeProbe("watcher");
    Clicks first_clicks, second_clicks;
    EG_Widget_SetOnClick(first, CountClick, &first_clicks);
    EG_Widget_SetOnClick(second, CountClick, &second_clicks);
    first->smartfocus_down = second;
    for (EG_Widget* w : {first, second, watcher})
        EG_Window_AddWidget(window, w);
    EG_Window_Show(window);
    ASSERT_EQ(EG_Window_GetFocusedWidget(window), first);
    ProbeLog().clear();

    // Through the window's dispatch, every child sees select; only the
    // focused button takes it.
    SDL_Event press = UserCode(EG_EVENT_SELECT_DOWN), release = UserCode(EG_EVENT_SELECT_UP);
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &press, 0, 0));
    EXPECT_EQ(ButtonOf(first)->pressed, 1);
    EXPECT_EQ(ButtonOf(second)->pressed, 0);  // without the focus: nothing
    EXPECT_TRUE(EG_Window_IsFocusLocked(window));
    const std::string user = std::to_string(SDL_USEREVENT);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"event:watcher:" + user + ":16"}));  // not consumed
    // Drawn pressed: sunken.
    EXPECT_EQ(screen.at(10, 10), kOrangeDark);

    // The directions cannot take the focus away while it is held.
    EG_Window_SmartFocusDown(window);
    EXPECT_EQ(EG_Window_GetFocusedWidget(window), first);

    ProbeLog().clear();
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &release, 0, 0));
    EXPECT_EQ(first_clicks.count, 1);
    EXPECT_EQ(first_clicks.pressed_then, 0);  // released before on_click
    EXPECT_EQ(first_clicks.locked_then, 0);
    EXPECT_EQ(second_clicks.count, 0);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>());  // consumed by the button
    EXPECT_FALSE(EG_Window_IsFocusLocked(window));
    EXPECT_EQ(screen.at(10, 10), kOrangeLight);  // raised again

    // Now the focus moves; the window's select goes to the new one only.
    EG_Window_SmartFocusDown(window);
    EXPECT_EQ(EG_Window_GetFocusedWidget(window), second);
    EXPECT_FALSE(EG_Window_SelectDown(window));  // pressed, not consumed
    EXPECT_EQ(ButtonOf(second)->pressed, 1);
    EXPECT_EQ(ButtonOf(first)->pressed, 0);
    EXPECT_TRUE(EG_Window_SelectUp(window));
    EXPECT_EQ(second_clicks.count, 1);
    // A release without the press being seen still clicks.
    EXPECT_TRUE(EG_Window_SelectUp(window));
    EXPECT_EQ(second_clicks.count, 2);
    EXPECT_EQ(first_clicks.count, 1);
    // A release without the focus does nothing.
    EG_Widget_SetFocus(watcher);
    SDL_Event late = UserCode(EG_EVENT_SELECT_UP);
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &late, 0, 0));
    EXPECT_EQ(first_clicks.count + second_clicks.count, 3);
}

TEST_F(KindsTest, PointerPressAndReleaseOnTheButtonClickAndTakeTheFocus)
{
    struct Case {
        const char* what;
        SDL_Event down, up;
        bool pressed_between;  // after the press
        int clicks;
        bool focused_after;
    };
    // The button sits at (100, 100, 40, 20) on a window at (0, 0).
    const Case cases[] = {
        {"inside, inside", MouseButton(true, 100, 100), MouseButton(false, 139, 119), true, 1, true},
        {"inside, outside", MouseButton(true, 110, 110), MouseButton(false, 140, 110), true, 0, false},
        {"outside, inside", MouseButton(true, 99, 110), MouseButton(false, 110, 110), false, 0, false},
        {"right button", MouseButton(true, 110, 110, SDL_BUTTON_RIGHT),
         MouseButton(false, 110, 110, SDL_BUTTON_RIGHT), false, 0, false},
        {"left down, right up", MouseButton(true, 110, 110), MouseButton(false, 110, 110, SDL_BUTTON_RIGHT), true, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Widget* first = EG_Button_Create("first", kOrangeColour, 0, "", EG_MakeRect(0, 0, 10, 10));
        EG_Widget* button = EG_Button_Create("b", kOrangeColour, 0, "", EG_MakeRect(100, 100, 40, 20));
        EG_Widget* after = MakeProbe("after");
        Clicks clicks;
        EG_Widget_SetOnClick(button, CountClick, &clicks);
        std::vector<int> inside_events;
        EG_Widget_SetOnEvent(button, [](EG_Widget*, SDL_Event* e, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(e->type);
        }, &inside_events);
        for (EG_Widget* w : {first, button, after})
            EG_Window_AddWidget(window, w);
        EG_Window_Show(window);
        ProbeLog().clear();

        SDL_Event down = c.down, up = c.up;
        EG_Window_ProcessEvent(window, &down, 0, 0);
        EXPECT_EQ(ButtonOf(button)->pressed, c.pressed_between ? 1 : 0);
        EXPECT_EQ(EG_Window_IsFocusLocked(window), c.pressed_between ? EG_TRUE : EG_FALSE);
        EG_Window_ProcessEvent(window, &up, 0, 0);
        EXPECT_EQ(clicks.count, c.clicks);
        EXPECT_EQ(EG_Widget_HasFocus(button), c.focused_after ? EG_TRUE : EG_FALSE);
        EXPECT_EQ(ButtonOf(button)->pressed, c.pressed_between && c.up.button.button != SDL_BUTTON_LEFT ? 1 : 0);
        if (ButtonOf(button)->pressed == 0) {
            EXPECT_FALSE(EG_Window_IsFocusLocked(window));
        }
        // Pointer events are never consumed: the later child saw both.
        EXPECT_EQ(ProbeCalls().size(), 2u);
        // on_event hears the events inside the button.
        std::vector<int> expected;
        for (const SDL_Event* e : {&c.down, &c.up})
            if (EG_Widget_EventInside(button->area, e))
                expected.push_back(e->type);
        EXPECT_EQ(inside_events, expected);
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
    }
}

TEST_F(KindsTest, APointerReleaseInsideAMovedWindowCountsInItsCoordinates)
{
    EG_Widget* button = EG_Button_Create("b", kOrangeColour, 0, "", EG_MakeRect(10, 10, 20, 20));
    Clicks clicks;
    EG_Widget_SetOnClick(button, CountClick, &clicks);
    EG_Window_AddWidget(window, button);
    EG_Window_Show(window);
    // The application hands the window positions offset by (100, 50).
    SDL_Event down = MouseButton(true, 115, 65), up = MouseButton(false, 115, 65);
    EG_Window_ProcessEvent(window, &down, 100, 50);
    EG_Window_ProcessEvent(window, &up, 100, 50);
    EXPECT_EQ(clicks.count, 1);
}

TEST_F(KindsTest, DisabledAndStoppedButtonsDoNotClick)
{
    for (auto disable : {EG_Widget_Disable, EG_Widget_Stop}) {
        EG_Widget* button = EG_Button_Create("b", kOrangeColour, 0, "", EG_MakeRect(10, 10, 20, 20));
        Clicks clicks;
        EG_Widget_SetOnClick(button, CountClick, &clicks);
        EG_Window_AddWidget(window, button);
        EG_Window_Show(window);
        EG_Window_SetFocusIndexByWidget(window, button);  // even if it held the focus
        Messages([&] { disable(button); });
        EG_Window_SetFocusIndexByWidget(window, button);
        SDL_Event down = MouseButton(true, 15, 15), up = MouseButton(false, 15, 15);
        EG_Window_ProcessEvent(window, &down, 0, 0);
        EG_Window_ProcessEvent(window, &up, 0, 0);
        EXPECT_FALSE(EG_Window_SelectUp(window));
        EXPECT_EQ(clicks.count, 0);
        EXPECT_EQ(ButtonOf(button)->pressed, 0);
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
    }
}

}  // namespace
