// Windows: creation, the child list and its limits, painting, show and hide
// over the saved screen, event dispatch, focus moves in list order and
// along the neighbour links, and the widget operations that keep the focus
// consistent.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/gui_fixture.h"
#include "gui/widget.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

const SDL_Color kGreyColour = {127, 127, 127, 0};

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProbeLog().clear();
        EG_Graphics_ClearFlipped();
    }
    void TearDown() override
    {
        for (EG_Window* window : windows_) {
            EG_Window_DestroyAllChildren(window);
            EG_Window_Destroy(window);
        }
        EG_Graphics_ClearFlipped();
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_TRUE(screen.GuardsIntact());
    }
    // A window the fixture destroys with its children.
    EG_Window* MakeWindow(const char* name, SDL_Rect area = {0, 0, 0, 0})
    {
        EG_Window* window = EG_Window_Create(name, screen.surface(), kGreyColour, area);
        windows_.push_back(window);
        return window;
    }
    // Probes named by the letters of `names`, added in that order.
    std::vector<EG_Widget*> AddProbes(EG_Window* window, const std::string& names)
    {
        std::vector<EG_Widget*> widgets;
        for (char name : names) {
            const std::string text(1, name);
            EG_Widget* widget = MakeProbe(text.c_str());
            EXPECT_TRUE(EG_Window_AddChild(window, widget));
            widgets.push_back(widget);
        }
        return widgets;
    }
    static std::string FocusName(EG_Window* window)
    {
        EG_Widget* focused = EG_Window_GetFocusedWidget(window);
        return focused ? focused->name : "-";
    }
    // Fills the screen with a picture no window draws.
    void Scenery()
    {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                static_cast<Uint8*>(screen.surface()->pixels)[y * 320 + x] =
                    static_cast<Uint8>(100 + (x * 7 + y * 13) % 100);
    }
    std::vector<Uint8> Pixels() const
    {
        std::vector<Uint8> pixels;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                pixels.push_back(screen.at(x, y));
        return pixels;
    }

    GuardedScreen screen;

private:
    std::vector<EG_Window*> windows_;
};

// ---- Creation --------------------------------------------------------------------------

TEST_F(WindowTest, CreationTakesTheWholeSurfaceForAnEmptyAreaAndStartsHidden)
{
    struct Case {
        SDL_Rect given, expected;
    };
    for (const Case& c : {Case{{0, 0, 0, 0}, {0, 0, 320, 240}}, Case{{10, 20, 30, 40}, {10, 20, 30, 40}},
                          // Only a sum of 0 means "everything".
                          Case{{0, 0, 0, 1}, {0, 0, 0, 1}}}) {
        EG_Window* window = MakeWindow("w", c.given);
        const SDL_Rect a = EG_Window_GetDimension(window);
        EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.w, c.expected.h}));
        EXPECT_TRUE(EG_Window_IsHidden(window));
        EXPECT_EQ(window->count, 0);
        EXPECT_EQ(window->focus_index, -1);
        EXPECT_EQ(window->focus_lock, 0);
        EXPECT_EQ(window->background_ptr, nullptr);
        EXPECT_EQ(EG_Window_GetSpare(window), 0);
    }
    // Without a surface the area stays as given.
    EG_Window* bare = EG_Window_Create("bare", nullptr, kGreyColour, EG_MakeRect(0, 0, 0, 0));
    EXPECT_EQ(bare->area.w, 0);
    EG_Window_Destroy(bare);

    for (const std::string& name : {std::string("<null>"), std::string(257, 'n')}) {
        EG_Window* window = nullptr;
        EXPECT_EQ(Messages([&] {
                      window = EG_Window_Create(name == "<null>" ? nullptr : name.c_str(), screen.surface(),
                                                kGreyColour, EG_MakeRect(0, 0, 0, 0));
                  }),
                  Lines({"name_ptr string too long or NULL."}));
        EXPECT_EQ(window, nullptr);
    }
    EG_Window* long_name = MakeWindow(std::string(256, 'n').c_str());
    EXPECT_EQ(std::string(EG_Window_GetName(long_name)), std::string(256, 'n'));
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_SetName(long_name, nullptr)); }),
              Lines({"name_ptr string too long or NULL."}));
    EXPECT_TRUE(EG_Window_SetName(long_name, "short"));
    EXPECT_STREQ(EG_Window_GetName(long_name), "short");
}

TEST_F(WindowTest, WindowIDsWrapPastZero)
{
    EG_Window_SetIDCounter(0xFFFFFFFF);
    EG_Window* first = nullptr;
    EXPECT_EQ(Messages([&] { first = MakeWindow("a"); }), Lines({"EG_Window struct ID counter wrapped."}));
    EXPECT_EQ(EG_Window_GetID(first), 1u);
    EXPECT_EQ(EG_Window_GetID(MakeWindow("b")), 2u);
}

TEST_F(WindowTest, AccessorsReadTheArea)
{
    EG_Window* window = MakeWindow("w", EG_MakeRect(-2, 30, 100, 50));
    EXPECT_EQ(EG_Window_GetXPos(window), 0xFFFE);  // unsigned 16-bit
    EXPECT_EQ(EG_Window_GetYPos(window), 30);
    EXPECT_EQ(EG_Window_GetInnerWidth(window), 96);
    EXPECT_EQ(EG_Window_GetInnerHeight(window), 46);
    EXPECT_TRUE(EG_Window_SetSpare(window, -7));
    EXPECT_EQ(EG_Window_GetSpare(window), -7);
    EXPECT_EQ(EG_Window_GetSurface(window), screen.surface());
    EXPECT_EQ(Messages([] {
                  EXPECT_EQ(EG_Window_GetXPos(nullptr), 0);
                  EXPECT_EQ(EG_Window_GetName(nullptr), nullptr);
                  EXPECT_FALSE(EG_Window_Show(nullptr));
              }),
              Lines(3, "EG_Window pointer is NULL."));
}

// ---- Children --------------------------------------------------------------------------

TEST_F(WindowTest, AtMost512Children)
{
    EG_Window* window = MakeWindow("full");
    std::vector<EG_Widget*> widgets;
    for (int i = 0; i < 512; ++i) {
        widgets.push_back(MakeProbe(nullptr));
        ASSERT_TRUE(EG_Window_AddWidget(window, widgets.back()));
    }
    EG_Widget* extra = MakeProbe("extra");
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_AddWidget(window, extra)); }),
              Lines({"Cannot add more child widgets to window 'full', max count met."}));
    EXPECT_EQ(EG_Window_GetWidgetCount(window), 512);
    EXPECT_EQ(extra->window_ptr, nullptr);
    EXPECT_EQ(extra->window_index, -1);
    for (int i = 0; i < 512; ++i) {
        EXPECT_EQ(EG_Window_GetWidgetByIndex(window, i), widgets[i]);
        EXPECT_EQ(widgets[i]->window_index, i);
        EXPECT_EQ(widgets[i]->window_ptr, window);
    }
    EXPECT_EQ(Messages([&] { EXPECT_EQ(EG_Window_GetWidgetByIndex(window, 512), nullptr); }),
              Lines({"Tried to access array index out of range."}));
    EG_Widget_Free(extra);
}

// A widget in two places of a list (or in two lists) would see every event
// twice and be freed twice.
TEST_F(WindowTest, AWidgetAlreadyOnAWindowIsNotAddedAgain)
{
    EG_Window* first = MakeWindow("first");
    EG_Window* second = MakeWindow("second");
    EG_Widget* widget = MakeProbe("w");
    ASSERT_TRUE(EG_Window_AddWidget(first, widget));
    for (EG_Window* window : {first, second}) {
        SCOPED_TRACE(window->name);
        ProbeLog().clear();
        for (auto add : {EG_Window_AddWidget, EG_Window_AddChild}) {
            EXPECT_EQ(Messages([&] { EXPECT_FALSE(add(window, widget)); }),
                      Lines({"Widget 'w' is already on window 'first'."}));
        }
        EXPECT_EQ(ProbeCalls(), std::vector<std::string>());  // not told it was attached
        EXPECT_EQ(first->count, 1);
        EXPECT_EQ(second->count, 0);
        EXPECT_EQ(widget->window_ptr, first);
        EXPECT_EQ(widget->window_index, 0);
    }
    // Once removed it may go elsewhere.
    EXPECT_TRUE(EG_Window_RemoveWidget(first, widget));
    EXPECT_TRUE(EG_Window_AddWidget(second, widget));
    EXPECT_EQ(widget->window_ptr, second);
}

TEST_F(WindowTest, AddingAndRemovingTellTheWidget)
{
    EG_Window* window = MakeWindow("w");
    EG_Widget* a = MakeProbe("A");
    EG_Widget* b = MakeProbe("B");
    EXPECT_TRUE(EG_Window_AddWidget(window, a));
    EXPECT_TRUE(EG_Window_AddWidget(window, b));
    EXPECT_TRUE(EG_Window_RemoveWidget(window, a));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"attach:A:1", "attach:B:1", "attach:A:0"}));
    EXPECT_EQ(a->window_ptr, nullptr);
    EXPECT_EQ(a->window_index, -1);
    EXPECT_EQ(b->window_index, 0);
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_RemoveWidget(window, a)); }),
              Lines({"Cannot remove widget from window, not on window"}));
    EXPECT_EQ(Messages([&] { EXPECT_EQ(EG_Window_GetWidgetIndex(window, a), -1); }),
              Lines({"Referenced widget is not on this window!"}));
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Window_RemoveChildAtIndex(window, 1));
                  EXPECT_FALSE(EG_Window_RemoveChildAtIndex(window, -1));
              }),
              Lines(2, "Tried to delete array index out of range."));
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_AddChild(window, nullptr)); }),
              Lines({"EG_Widget pointer is NULL."}));
    EG_Widget_Free(a);
}

TEST_F(WindowTest, RemovingAChildClosesTheGap)
{
    struct Case {
        int removed;
        std::string left;  // names in list order
    };
    for (const Case& c : {Case{0, "BC"}, Case{1, "AC"}, Case{2, "AB"}}) {
        SCOPED_TRACE(c.removed);
        EG_Window* window = MakeWindow("w");
        auto widgets = AddProbes(window, "ABC");
        EXPECT_TRUE(EG_Window_RemoveChildAtIndex(window, c.removed));
        ASSERT_EQ(window->count, 2);
        std::string left;
        for (int i = 0; i < window->count; ++i) {
            left += window->children[i]->name;
            EXPECT_EQ(window->children[i]->window_index, i);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(window->children[2], nullptr);
        EXPECT_EQ(widgets[c.removed]->window_ptr, nullptr);
        EXPECT_EQ(widgets[c.removed]->window_index, -1);
        EG_Widget_Free(widgets[c.removed]);
    }
}

// Removing a child below the focused one must not hand the focus to the
// widget that slides into its place.
TEST_F(WindowTest, RemovingAChildKeepsTheFocusOnTheSameWidget)
{
    struct Case {
        const char* focused;
        const char* removed;
        const char* after;
    };
    const Case cases[] = {
        {"C", "A", "C"}, {"C", "B", "C"}, {"D", "A", "D"},
        {"B", "C", "B"},  // above the focus: nothing moves
        {"B", "B", "C"},  // the focused one: on to the next that takes it
        {"D", "D", "A"},  // ... wrapping round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + " focused, " + c.removed + " removed");
        EG_Window* window = MakeWindow("w");
        auto widgets = AddProbes(window, "ABCD");
        EG_Widget* focused = widgets[c.focused[0] - 'A'];
        EG_Widget* removed = widgets[c.removed[0] - 'A'];
        ASSERT_TRUE(EG_Widget_SetFocus(focused));
        EXPECT_TRUE(EG_Window_RemoveWidget(window, removed));
        EXPECT_EQ(FocusName(window), c.after);
        EXPECT_FALSE(EG_Widget_HasFocus(removed));
        EG_Widget_Free(removed);
    }
    // The low-level removal keeps it too, and a removed focused child
    // leaves no focus behind.
    EG_Window* window = MakeWindow("w");
    auto widgets = AddProbes(window, "ABC");
    EG_Window_SetFocusIndexByWidget(window, widgets[2]);
    EXPECT_TRUE(EG_Window_RemoveChildAtIndex(window, 0));
    EXPECT_EQ(FocusName(window), "C");
    EXPECT_TRUE(EG_Window_RemoveChildAtIndex(window, 1));
    EXPECT_EQ(window->focus_index, -1);
    EG_Widget_Free(widgets[0]);
    EG_Widget_Free(widgets[2]);
}

TEST_F(WindowTest, DestroyingAllChildrenDetachesAndFreesThem)
{
    EG_Window* window = MakeWindow("w");
    AddProbes(window, "ABC");
    EG_Window_SetFocusIndex(window, 1);
    ProbeLog().clear();
    EG_Window_DestroyAllChildren(window);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"attach:A:0", "attach:B:0", "attach:C:0"}));
    EXPECT_EQ(window->count, 0);
    EXPECT_EQ(window->focus_index, -1);
    // The leak check sees that they were freed.
}

TEST_F(WindowTest, DestroyingAWindowWithChildrenSaysSoAndLeavesThemDetached)
{
    EG_Window* window = EG_Window_Create("w", screen.surface(), kGreyColour, EG_MakeRect(0, 0, 0, 0));
    EG_Widget* widget = MakeProbe("A");
    EG_Window_AddWidget(window, widget);
    EG_Window_Show(window);
    EXPECT_EQ(Messages([&] { EG_Window_Destroy(window); }), Lines({"Freeing window when children exist"}));
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    EXPECT_EQ(widget->window_ptr, nullptr);
    EXPECT_EQ(widget->window_index, -1);
    EXPECT_FALSE(EG_Widget_HasFocus(widget));
    EG_Widget_Free(widget);
}

// ---- Painting --------------------------------------------------------------------------

TEST_F(WindowTest, RepaintingTheWholeWindowDrawsItsBorderAndAPartOnlyThatPart)
{
    EG_Window* window = MakeWindow("w", EG_MakeRect(20, 30, 40, 20));
    EG_Widget* child = MakeProbe("A", EG_MakeRect(25, 35, 4, 4));
    EG_Widget_SetBackgroundColor(child, EG_MakeColor(255, 0, 0));
    EG_Window_AddWidget(window, child);
    // Hidden: nothing is drawn at all.
    EXPECT_TRUE(EG_Window_Repaint(window));
    EXPECT_EQ(screen.Count(GuardedScreen::kClear), 320 * 240);

    EG_Window_Show(window);
    EXPECT_EQ(screen.at(20, 30), kLight);  // raised: lighter top and left
    EXPECT_EQ(screen.at(40, 30), kLight);
    EXPECT_EQ(screen.at(20, 40), kLight);
    EXPECT_EQ(screen.at(59, 49), kDark);  // darker right and bottom
    EXPECT_EQ(screen.at(59, 40), kDark);
    EXPECT_EQ(screen.at(40, 49), kDark);
    EXPECT_EQ(screen.at(21, 31), kGrey);
    EXPECT_EQ(screen.at(25, 35), kRed);  // the child over it
    EXPECT_EQ(screen.at(19, 30), GuardedScreen::kClear);
    EXPECT_EQ(screen.at(60, 49), GuardedScreen::kClear);
    EXPECT_EQ(screen.Count(kGrey) + screen.Count(kLight) + screen.Count(kDark) + screen.Count(kRed), 40 * 20);

    // A part, in the window's coordinates: filled without a border; the
    // children painted over it.
    screen.Clear();
    ProbeLog().clear();
    EXPECT_TRUE(EG_Window_RepaintArea(window, EG_MakeRect(0, 0, 10, 10)));
    EXPECT_EQ(screen.at(20, 30), kGrey);
    EXPECT_EQ(screen.at(29, 39), kGrey);
    EXPECT_EQ(screen.at(30, 30), GuardedScreen::kClear);
    EXPECT_EQ(screen.Count(kGrey), 100 - 16);
    EXPECT_EQ(screen.Count(kRed), 16);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>({"paint:A"}));

    // A child that says its paint failed is reported.
    Probe(child)->paint_result = EG_FALSE;
    EXPECT_EQ(Messages([&] { EG_Window_Repaint(window); }),
              Lines({"Repainting widget 'A' failed (returned false)."}));
    // A new colour repaints the window.
    Probe(child)->paint_result = EG_TRUE;
    EXPECT_TRUE(EG_Window_SetBackgroundColor(window, EG_MakeColor(255, 255, 255)));
    EXPECT_EQ(screen.at(21, 31), kWhite);
    EG_Window_Hide(window);
}

TEST_F(WindowTest, LaterChildrenPaintOverEarlierOnesAndHiddenOnesNotAtAll)
{
    EG_Window* window = MakeWindow("w", EG_MakeRect(0, 0, 100, 100));
    EG_Widget* under = MakeProbe("under", EG_MakeRect(10, 10, 20, 20));
    EG_Widget* over = MakeProbe("over", EG_MakeRect(20, 20, 20, 20));
    EG_Widget* hidden = MakeProbe("hidden", EG_MakeRect(50, 50, 5, 5));
    EG_Widget_SetBackgroundColor(under, EG_MakeColor(255, 0, 0));
    EG_Widget_SetBackgroundColor(over, EG_MakeColor(255, 255, 255));
    EG_Widget_SetBackgroundColor(hidden, EG_MakeColor(255, 0, 0));
    hidden->visible = 0;
    for (EG_Widget* w : {under, over, hidden})
        EG_Window_AddWidget(window, w);
    EG_Window_SetFocusIndexByWidget(window, under);  // no focus paints
    ProbeLog().clear();
    EG_Window_Show(window);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>({"paint:under", "paint:over"}));
    EXPECT_EQ(screen.at(15, 15), kRed);
    EXPECT_EQ(screen.at(25, 25), kWhite);
    EXPECT_EQ(screen.at(52, 52), kGrey);
    EG_Window_Hide(window);
}

// The window is drawn upside down while the toolkit is flipped: every pixel
// lands where the normal picture's mirror image has it.
TEST_F(WindowTest, AFlippedWindowIsTheMirrorImageOfTheNormalOne)
{
    EG_Window* window = MakeWindow("w", EG_MakeRect(10, 20, 50, 30));
    EG_Widget* child = MakeProbe("A", EG_MakeRect(12, 22, 7, 3));
    EG_Widget_SetBackgroundColor(child, EG_MakeColor(255, 0, 0));
    EG_Window_AddWidget(window, child);
    EG_Window_Show(window);
    const std::vector<Uint8> normal = Pixels();
    EG_Window_Hide(window);
    ASSERT_EQ(screen.Count(GuardedScreen::kClear), 320 * 240);

    EG_Graphics_SetFlipped();
    EG_Window_Show(window);
    const std::vector<Uint8> flipped = Pixels();
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            wrong += flipped[y * 320 + x] != normal[(239 - y) * 320 + (319 - x)];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(screen.at(319 - 12, 239 - 22), kRed);
    EXPECT_EQ(screen.at(319 - 10, 239 - 20), kLight);
    // Hiding puts the screen back as it was, whatever the orientation.
    EG_Window_Hide(window);
    EXPECT_EQ(screen.Count(GuardedScreen::kClear), 320 * 240);
}

// ---- Show and hide -------------------------------------------------------------------------

TEST_F(WindowTest, HidingPutsBackExactlyTheScreenThatWasThereAndPresentsIt)
{
    CountingHost host;
    Scenery();
    const std::vector<Uint8> before = Pixels();
    EG_Window* window = MakeWindow("w", EG_MakeRect(30, 40, 200, 100));
    AddProbes(window, "AB");
    EXPECT_TRUE(EG_Window_Show(window));
    EXPECT_FALSE(EG_Window_IsHidden(window));
    EXPECT_NE(Pixels(), before);
    EXPECT_EQ(screen.at(31, 41), kGrey);
    EXPECT_EQ(FocusName(window), "A");  // the first child that takes it
    EXPECT_EQ(DisplayUpdates(), 0);

    EXPECT_TRUE(EG_Window_Hide(window));
    EXPECT_TRUE(EG_Window_IsHidden(window));
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(DisplayUpdates(), 1);
    EXPECT_EQ(window->background_ptr, nullptr);  // the copy is released
    // Hiding again does nothing more.
    EXPECT_TRUE(EG_Window_Hide(window));
    EXPECT_EQ(DisplayUpdates(), 1);

    // Shown again: a fresh copy, the focus kept.
    EG_Window_FocusNext(window);
    Scenery();
    EXPECT_TRUE(EG_Window_Show(window));
    EXPECT_EQ(FocusName(window), "B");
    EXPECT_TRUE(EG_Window_Show(window));  // already shown
    EG_Window_Hide(window);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(WindowTest, OverlappingWindowsHiddenInReverseOrderRestoreTheScreen)
{
    CountingHost host;
    Scenery();
    const std::vector<Uint8> original = Pixels();
    EG_Window* lower = MakeWindow("lower", EG_MakeRect(20, 20, 150, 100));
    EG_Window* upper = MakeWindow("upper", EG_MakeRect(100, 60, 150, 100));
    EG_Window_SetBackgroundColor(upper, EG_MakeColor(255, 255, 255));

    EG_Window_Show(lower);
    const std::vector<Uint8> with_lower = Pixels();
    EXPECT_EQ(EG_Window_OpenCount(), 1);
    EG_Window_Show(upper);
    EXPECT_EQ(screen.at(120, 80), kWhite);  // the upper window where they overlap
    EXPECT_EQ(EG_Window_OpenCount(), 2);
    EXPECT_EQ(EG_Window_OpenAt(0), upper);
    EXPECT_EQ(EG_Window_OpenAt(1), lower);
    EXPECT_EQ(EG_Window_OpenAt(2), nullptr);
    EXPECT_EQ(EG_Window_OpenAt(-1), nullptr);

    EG_Window_Hide(upper);
    EXPECT_EQ(Pixels(), with_lower);
    EXPECT_EQ(EG_Window_OpenCount(), 1);
    EXPECT_EQ(EG_Window_OpenAt(0), lower);
    EG_Window_Hide(lower);
    EXPECT_EQ(Pixels(), original);
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    EXPECT_EQ(DisplayUpdates(), 2);

    // Shown again, the lower one comes to the top.
    EG_Window_Show(upper);
    EG_Window_Show(lower);
    EXPECT_EQ(EG_Window_OpenAt(0), lower);
    EXPECT_EQ(EG_Window_OpenAt(1), upper);
    // Destroying a window takes it off the screen too.
    EG_Window* passing = EG_Window_Create("passing", screen.surface(), kGreyColour, EG_MakeRect(5, 5, 9, 9));
    EG_Window_Show(passing);
    EXPECT_EQ(EG_Window_OpenAt(0), passing);
    EG_Window_Destroy(passing);
    EXPECT_EQ(EG_Window_OpenCount(), 2);
    EXPECT_EQ(EG_Window_OpenAt(0), lower);
    EG_Window_Hide(lower);
    EG_Window_Hide(upper);
    EXPECT_EQ(Pixels(), original);
}

TEST_F(WindowTest, WithoutASavedScreenHidingBlacksOutTheWindow)
{
    CountingHost host;
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        screen.Clear();
        EG_Window* window = MakeWindow("w", EG_MakeRect(10, 20, 30, 40));
        EG_Window_Show(window);
        EG_Window_FreeBackground(window);
        DisplayUpdates() = 0;
        EG_Window_Hide(window);
        EXPECT_EQ(screen.Count(kBlack), 30 * 40);
        EXPECT_EQ(screen.Count(GuardedScreen::kClear), 320 * 240 - 30 * 40);
        const int x = flipped ? 319 - 10 : 10, y = flipped ? 239 - 20 : 20;
        EXPECT_EQ(screen.at(x, y), kBlack);
        EXPECT_EQ(DisplayUpdates(), 1);
    }
}

TEST_F(WindowTest, ShowingGivesTheFocusToTheFirstChildThatTakesIt)
{
    struct Case {
        const char* refusing;   // names of the children that refuse
        int focus_index;        // set before showing
        const char* focused;
    };
    const Case cases[] = {
        {"", -1, "A"},
        {"A", -1, "B"},
        {"ABC", -1, "-"},
        {"", 2, "C"},    // a focus already set stays
        {"", 7, "A"},    // out of range: as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("refusing ") + c.refusing + " index " + std::to_string(c.focus_index));
        EG_Window* window = MakeWindow("w");
        for (EG_Widget* w : AddProbes(window, "ABC"))
            Probe(w)->accept_focus = std::string(c.refusing).find(w->name[0]) == std::string::npos;
        window->focus_index = c.focus_index;
        const Lines out = Messages([&] { EG_Window_Show(window); });
        EXPECT_EQ(FocusName(window), c.focused);
        if (c.focus_index >= 3) {
            EXPECT_EQ(out, Lines({"Tried to access array index out of range."}));
        }
        EG_Window_Hide(window);
    }
}

// ---- Events ------------------------------------------------------------------------------

TEST_F(WindowTest, EventsGoToEveryEnabledChildInOrderUntilOneConsumesThem)
{
    EG_Window* window = MakeWindow("w", EG_MakeRect(100, 50, 100, 100));
    auto widgets = AddProbes(window, "ABCD");
    widgets[1]->enabled = 0;
    Probe(widgets[2])->consume = EG_TRUE;
    SDL_Event key = Key(SDLK_a);
    // Hidden: nobody sees anything.
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_ProcessEvent(window, &key, 0, 0)); }),
              Lines({"EG_Window is hidden, cannot process SDL event."}));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>());

    EG_Window_Show(window);
    ProbeLog().clear();
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &key, 0, 0));
    const std::string type = std::to_string(SDL_KEYDOWN);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"event:A:" + type, "event:C:" + type}));
    EXPECT_EQ(key.key.keysym.sym, SDLK_a);

    // Pointer positions are moved by the offset while the children look,
    // and given back unchanged.
    ProbeLog().clear();
    SDL_Event click = MouseButton(true, 130, 70);
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &click, 100, 50));
    const std::string down = std::to_string(SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"event:A:" + down + ":30,20", "event:C:" + down + ":30,20"}));
    EXPECT_EQ(click.button.x, 130);
    EXPECT_EQ(click.button.y, 70);
    SDL_Event motion = MouseMotion(5, 6);
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &motion, 10, 10));
    EXPECT_EQ(motion.motion.x, 5);
    EXPECT_EQ(motion.motion.y, 6);
    // A stopped child sees nothing either.
    ProbeLog().clear();
    widgets[0]->stopped = 1;
    EXPECT_TRUE(EG_Window_ProcessEvent(window, &key, 0, 0));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"event:C:" + type}));
    EG_Window_Hide(window);
}

TEST_F(WindowTest, SelectGoesToTheFocusedChildOnly)
{
    EG_Window* window = MakeWindow("w");
    auto widgets = AddProbes(window, "AB");
    EXPECT_FALSE(EG_Window_SelectDown(window));  // no focus: nothing
    EXPECT_FALSE(EG_Window_SelectUp(window));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    EG_Window_SetFocusIndexByWidget(window, widgets[1]);
    Probe(widgets[1])->consume = EG_TRUE;
    EXPECT_TRUE(EG_Window_SelectDown(window));
    EXPECT_TRUE(EG_Window_SelectUp(window));
    const std::string user = std::to_string(SDL_USEREVENT);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"event:B:" + user + ":16", "event:B:" + user + ":17"}));
}

// The tick needs SDL's event queue, so this suite brings SDL up with its
// dummy video driver.
class WindowTickTest : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
};

TEST_F(WindowTickTest, ANullEventPostsATickForTheNextPoll)
{
    EG_Window* window = MakeWindow("w");
    AddProbes(window, "A");
    EG_FlushEvents();
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_ProcessEvent(window, nullptr, 0, 0)); }),
              Lines({"EG_Window is hidden, cannot process SDL event."}));
    SDL_Event event;
    EXPECT_EQ(SDL_PollEvent(&event), 0);

    EG_Window_Show(window);
    ProbeLog().clear();
    EXPECT_TRUE(EG_Window_ProcessEvent(window, nullptr, 0, 0));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>());  // nobody is offered anything now
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_USEREVENT);
    EXPECT_EQ(event.user.code, EG_EVENT_TICK);
    EXPECT_EQ(event.user.data1, nullptr);
    EXPECT_EQ(event.user.data2, nullptr);
    EXPECT_EQ(SDL_PollEvent(&event), 0);
    EG_Window_Hide(window);
}

// ---- Focus in list order ---------------------------------------------------------------------

TEST_F(WindowTest, MovingTheFocusSkipsRefusersAndWraps)
{
    struct Case {
        const char* what;
        const char* refusing;
        const char* from;  // "-" for no focus
        int step;
        const char* to;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"next", "", "A", 1, "B", {"lost:A", "got:B"}},
        {"previous", "", "B", -1, "A", {"lost:B", "got:A"}},
        {"next wraps", "", "C", 1, "A", {"lost:C", "got:A"}},
        {"previous wraps", "", "A", -1, "C", {"lost:A", "got:C"}},
        {"previous without focus starts at 0", "", "-", -1, "A", {"got:A"}},
        {"next without focus starts at 0", "A", "-", 1, "B", {"got:A", "got:B"}},
        {"wraps to a refuser and on", "A", "C", 1, "B", {"lost:C", "got:A", "got:B"}},
        {"back to itself", "AB", "C", 1, "C", {"lost:C", "got:A", "got:B", "got:C"}},
        {"all refuse", "ABC", "-", 1, "-", {"got:A", "got:B", "got:C"}},
        {"all refuse backwards", "ABC", "-", -1, "-", {"got:A", "got:C", "got:B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Window* window = MakeWindow("w");
        auto widgets = AddProbes(window, "ABC");
        for (EG_Widget* w : widgets)
            Probe(w)->accept_focus = std::string(c.refusing).find(w->name[0]) == std::string::npos;
        if (c.from[0] != '-')
            EG_Window_SetFocusIndexByWidget(window, widgets[c.from[0] - 'A']);
        ProbeLog().clear();
        EXPECT_TRUE(c.step > 0 ? EG_Window_FocusNext(window) : EG_Window_FocusPrevious(window));
        EXPECT_EQ(FocusName(window), c.to);
        EXPECT_EQ(ProbeCalls(), c.calls);
        if (c.to[0] == '-') {
            EXPECT_EQ(window->focus_index, -1);
        }
    }
    EG_Window* empty = MakeWindow("empty");
    EXPECT_TRUE(EG_Window_MoveFocus(empty, 1));
    EXPECT_EQ(empty->focus_index, -1);
}

TEST_F(WindowTest, SettingTheFocusTellsBothWidgetsOrPutsItBack)
{
    EG_Window* window = MakeWindow("w");
    auto widgets = AddProbes(window, "ABC");
    EG_Widget* stray = MakeProbe("stray");
    EXPECT_FALSE(EG_Widget_SetFocus(stray));  // on no window
    EG_Widget_Free(stray);

    EXPECT_TRUE(EG_Widget_SetFocus(widgets[0]));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"got:A"}));
    ProbeLog().clear();
    EXPECT_TRUE(EG_Widget_SetFocus(widgets[2]));
    EXPECT_EQ(FocusName(window), "C");
    EXPECT_TRUE(EG_Widget_HasFocus(widgets[2]));
    EXPECT_FALSE(EG_Widget_HasFocus(widgets[0]));
    // The old one hears of it twice: once as it is cleared, once after.
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"lost:A", "got:C", "lost:A"}));

    // Refused: the focus index goes back to the old widget, no more calls.
    Probe(widgets[1])->accept_focus = EG_FALSE;
    ProbeLog().clear();
    EXPECT_FALSE(EG_Widget_SetFocus(widgets[1]));
    EXPECT_EQ(FocusName(window), "C");
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"lost:C", "got:B"}));

    // Clearing tells the old one and leaves no focus.
    ProbeLog().clear();
    EXPECT_TRUE(EG_Window_ClearFocus(window));
    EXPECT_EQ(window->focus_index, -1);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"lost:C"}));
    EXPECT_TRUE(EG_Window_ClearFocus(window));
    EXPECT_EQ(ProbeCalls().size(), 1u);
    // An index beyond the list is reported and dropped.
    window->focus_index = 9;
    EXPECT_EQ(Messages([&] { EXPECT_EQ(EG_Window_GetFocusedWidget(window), nullptr); }),
              Lines({"Tried to access array index out of range."}));
    EXPECT_EQ(Messages([&] { EG_Window_ClearFocus(window); }), Lines({"Tried to access array index out of range."}));
    EXPECT_EQ(window->focus_index, -1);
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Window_SetFocusIndexByWidget(window, nullptr)); }),
              Lines({"EG_Widget pointer is NULL."}));
}

// ---- Smart focus -------------------------------------------------------------------------------

TEST_F(WindowTest, SmartFocusFollowsTheLinkAndWritesTheWayBack)
{
    struct Case {
        const char* what;
        EG_BOOL (*move)(EG_Window*);
        EG_Widget* EG_Widget::*link;
        EG_Widget* EG_Widget::*reverse;
    };
    const Case cases[] = {
        {"left", EG_Window_SmartFocusLeft, &EG_Widget::smartfocus_left, &EG_Widget::smartfocus_right},
        {"right", EG_Window_SmartFocusRight, &EG_Widget::smartfocus_right, &EG_Widget::smartfocus_left},
        {"up", EG_Window_SmartFocusUp, &EG_Widget::smartfocus_up, &EG_Widget::smartfocus_down},
        {"down", EG_Window_SmartFocusDown, &EG_Widget::smartfocus_down, &EG_Widget::smartfocus_up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Window* window = MakeWindow("w");
        auto w = AddProbes(window, "XYZ");
        EG_Widget *x = w[0], *y = w[1], *z = w[2];
        x->*c.link = y;
        y->*c.reverse = z;  // the page builder's link, overwritten by the way taken
        EG_Widget_SetFocus(x);
        EXPECT_TRUE(c.move(window));
        EXPECT_EQ(FocusName(window), "Y");
        EXPECT_EQ(y->*c.reverse, x);
        // Every other link is left as it was.
        EXPECT_EQ(x->*c.reverse, nullptr);
        EXPECT_EQ(y->*c.link, nullptr);
        // The way back.
        const Case& back = cases[&c - cases + ((&c - cases) % 2 == 0 ? 1 : -1)];
        EXPECT_TRUE(back.move(window));
        EXPECT_EQ(FocusName(window), "X");
        // At an edge (no link) the focus stays.
        ProbeLog().clear();
        x->*c.link = nullptr;
        EXPECT_TRUE(c.move(window));
        EXPECT_EQ(FocusName(window), "X");
        EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    }
}

TEST_F(WindowTest, SmartFocusStaysWhenTheNeighbourRefusesOrTheFocusIsLocked)
{
    EG_Window* window = MakeWindow("w");
    auto w = AddProbes(window, "XY");
    EG_Widget *x = w[0], *y = w[1];
    x->smartfocus_right = y;
    EG_Widget_SetFocus(x);

    // Refused: back on X, and no way back written on Y.
    Probe(y)->accept_focus = EG_FALSE;
    ProbeLog().clear();
    EG_Window_SmartFocusRight(window);
    EXPECT_EQ(FocusName(window), "X");
    EXPECT_EQ(y->smartfocus_left, nullptr);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"lost:X", "got:Y", "lost:X", "got:X", "lost:X"}));

    // Locked (a button holds select pressed): nothing at all.
    Probe(y)->accept_focus = EG_TRUE;
    EG_Window_LockFocus(window);
    EXPECT_TRUE(EG_Window_IsFocusLocked(window));
    ProbeLog().clear();
    for (auto move : {EG_Window_SmartFocusLeft, EG_Window_SmartFocusRight, EG_Window_SmartFocusUp,
                      EG_Window_SmartFocusDown})
        move(window);
    EXPECT_EQ(FocusName(window), "X");
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    EG_Window_UnlockFocus(window);
    EXPECT_FALSE(EG_Window_IsFocusLocked(window));
    EG_Window_SmartFocusRight(window);
    EXPECT_EQ(FocusName(window), "Y");
    // Showing the window clears a lock left behind.
    EG_Window_LockFocus(window);
    EG_Window_Show(window);
    EXPECT_FALSE(EG_Window_IsFocusLocked(window));
    EG_Window_Hide(window);

    // No focused child: nothing.
    EG_Window_ClearFocus(window);
    ProbeLog().clear();
    EG_Window_SmartFocusLeft(window);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    EXPECT_EQ(Messages([] { EXPECT_FALSE(EG_Window_SmartFocusUp(nullptr)); }),
              Lines({"EG_Window pointer is NULL."}));
}

TEST_F(WindowTest, SmartFocusHandedToTheWidgetWhenItAsksForIt)
{
    struct Case {
        const char* what;
        EG_BOOL (*move)(EG_Window*);
        int code, direction;
        const char* warning;  // written for the left direction only
    };
    const Case cases[] = {
        {"left", EG_Window_SmartFocusLeft, 12, 0,
         "*** WARNING: Calling RaiseSmartFocusSDLEvent, smart-focus will not be called."},
        {"right", EG_Window_SmartFocusRight, 13, 1, nullptr},
        {"up", EG_Window_SmartFocusUp, 14, 2, nullptr},
        {"down", EG_Window_SmartFocusDown, 15, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Window* window = MakeWindow("w");
        auto w = AddProbes(window, "XY");
        EG_Widget *x = w[0], *y = w[1];
        x->smartfocus_left = x->smartfocus_right = x->smartfocus_up = x->smartfocus_down = y;
        EG_Widget_SetFocus(x);

        // As an SDL user event to the focused widget, and no move.
        x->raise_smartfocus_event = 1;
        ProbeLog().clear();
        const Lines out = Messages([&] { c.move(window); });
        EXPECT_EQ(out, c.warning ? Lines({c.warning}) : Lines());
        EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"event:X:" + std::to_string(SDL_USEREVENT) + ":" +
                                                          std::to_string(c.code)}));
        EXPECT_EQ(FocusName(window), "X");

        // To on_smartfocus with the direction's number, and no move.
        x->raise_smartfocus_event = 0;
        x->smartfocus_auto = 0;
        std::vector<int> directions;
        EG_Widget_SetOnSmartFocus(x, [](EG_Widget*, int direction, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(direction);
        }, &directions);
        ProbeLog().clear();
        c.move(window);
        EXPECT_EQ(directions, std::vector<int>({c.direction}));
        EXPECT_EQ(FocusName(window), "X");
        EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    }
}

// ---- Widget state operations -------------------------------------------------------------------

TEST_F(WindowTest, HidingOrDisablingTheFocusedWidgetMovesTheFocusOn)
{
    struct Case {
        const char* what;
        EG_BOOL (*operation)(EG_Widget*);
        const char* others_refusing;
        const char* focused_after;
    };
    const Case cases[] = {
        {"hide", EG_Widget_Hide, "", "B"},
        {"disable", EG_Widget_Disable, "", "B"},
        {"hide, none other takes it", EG_Widget_Hide, "BC", "-"},
        {"disable, none other takes it", EG_Widget_Disable, "BC", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Window* window = MakeWindow("w");
        auto w = AddProbes(window, "ABC");
        // The probe refuses the focus unless enabled and visible, as the
        // shared callback does.
        for (EG_Widget* widget : w) {
            Probe(widget)->accept_focus = std::string(c.others_refusing).find(widget->name[0]) == std::string::npos;
            EG_Widget_SetCallback_GotFocus(widget, [](EG_Widget* widget) -> EG_BOOL {
                ProbeGotFocus(widget);
                return Probe(widget)->accept_focus && EG_Widget_IsEnabled(widget) && EG_Widget_IsVisible(widget);
            });
        }
        EG_Widget_SetFocus(w[0]);
        EXPECT_TRUE(c.operation(w[0]));
        EXPECT_EQ(FocusName(window), c.focused_after);
        EXPECT_FALSE(EG_Widget_HasFocus(w[0]));
        // Already in that state: nothing more happens.
        ProbeLog().clear();
        EXPECT_TRUE(c.operation(w[0]));
        EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    }
}

TEST_F(WindowTest, ShowingOrEnablingAWidgetGivesItTheFocusWhenNoneHasIt)
{
    for (auto [hide, show] : {std::pair{EG_Widget_Hide, EG_Widget_Show}, std::pair{EG_Widget_Disable, EG_Widget_Enable}}) {
        EG_Window* window = MakeWindow("w");
        auto w = AddProbes(window, "AB");
        hide(w[1]);
        EXPECT_TRUE(show(w[1]));
        EXPECT_EQ(FocusName(window), "B");  // none had it
        hide(w[0]);
        EXPECT_TRUE(show(w[0]));
        EXPECT_EQ(FocusName(window), "B");  // B keeps it
        EXPECT_EQ(w[0]->visible + w[0]->enabled, 2);
        ProbeLog().clear();
        EXPECT_TRUE(show(w[0]));  // already: no callbacks
        EXPECT_EQ(ProbeCalls(), std::vector<std::string>());
    }
    // A widget whose visible callback fails stays hidden.
    EG_Widget* stubborn = MakeProbe("s");
    stubborn->visible = 0;
    EG_Widget_SetCallback_Visible(stubborn, [](EG_Widget*, EG_BOOL) -> EG_BOOL { return EG_FALSE; });
    EXPECT_FALSE(EG_Widget_Show(stubborn));
    EG_Widget_Free(stubborn);
}

TEST_F(WindowTest, StoppingClearsTheFocusAndContinuingRestores)
{
    EG_Window* window = MakeWindow("w");
    auto w = AddProbes(window, "AB");
    EG_Widget_SetFocus(w[0]);
    ProbeLog().clear();
    EXPECT_EQ(Messages([&] { EXPECT_TRUE(EG_Widget_Stop(w[0])); }),
              Lines({"got in stop 1", "got in stop to calling callback 2"}));
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>({"lost:A"}));
    EXPECT_EQ(window->focus_index, -1);
    EXPECT_TRUE(EG_Widget_IsStopped(w[0]));
    EXPECT_FALSE(EG_Widget_IsVisible(w[0]));
    EXPECT_EQ(w[0]->visible, 1);
    // Stopping again only writes its first line.
    EXPECT_EQ(Messages([&] { EXPECT_TRUE(EG_Widget_Stop(w[0])); }), Lines({"got in stop 1"}));
    EXPECT_TRUE(EG_Widget_Continue(w[0]));
    EXPECT_FALSE(EG_Widget_IsStopped(w[0]));
    EXPECT_TRUE(EG_Widget_IsVisible(w[0]));
    EXPECT_TRUE(EG_Widget_Continue(w[0]));  // not stopped: nothing to do
    // Stopping a widget without the focus leaves the focus alone.
    EG_Widget_SetFocus(w[1]);
    Messages([&] { EG_Widget_Stop(w[0]); });
    EXPECT_EQ(FocusName(window), "B");
}

}  // namespace
