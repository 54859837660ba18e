// Slide bars and progress bars: the slide bar's layout, limits, steps,
// on_change at the tick and automatic moves; the progress bar's fixed-point
// fractions, its busy block and its tick; both painted at chosen pixels,
// normal, flipped and disabled.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/services_plain.h"
#include "gui/gui_fixture.h"
#include "gui/progressbar.h"
#include "gui/slidebar.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

// Palette entries beyond the fixture's: the shadow grey's frame shades (a
// disabled slide bar) and a bar colour with its own.
enum : Uint8 { kShadowLight = 9, kShadowDark, kOrange, kOrangeLight, kOrangeDark };
const SDL_Color kGreyColour = {127, 127, 127, 0};
const SDL_Color kOrangeColour = {200, 100, 50, 0};
const SDL_Color kWindowColour = {255, 0, 0, 0};

// The grip (font code 10): one column of ink, in the glyph's third column.
const GlyphArt kGlyphGrip = {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};

std::vector<int> Rect(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }

class BarsTest : public testing::Test {
protected:
    void SetUp() override
    {
        EG_Graphics_ClearFlipped();
        InstallHostServices(nullptr);
        PlainHost.waited_ms = 1000;
        const SDL_Color shadow = EG_Color_Shadow(kGreyColour);
        SDL_Color extra[] = {EG_Color_Lighter(shadow), EG_Color_Darker(shadow), kOrangeColour,
                             EG_Color_Lighter(kOrangeColour), EG_Color_Darker(kOrangeColour)};
        SDL_SetColors(screen.surface(), extra, kShadowLight, sizeof extra / sizeof extra[0]);

        SDL_Surface* bitmap = FontBitmap({{10, kGlyphGrip}});
        const std::string path = TempPath("bars_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        std::remove(path.c_str());

        window = EG_Window_Create("bars", screen.surface(), kWindowColour, EG_MakeRect(0, 0, 0, 0));
    }
    void TearDown() override
    {
        EG_Window_Hide(window);
        EG_Window_DestroyAllChildren(window);
        EG_Window_Destroy(window);
        EG_Graphics_FreeFont();
        EG_Graphics_ClearFlipped();
        PlainHost.waited_ms = 0;
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_TRUE(screen.GuardsIntact());
    }

    EG_Widget* Add(EG_Widget* widget)
    {
        EXPECT_TRUE(EG_Window_AddWidget(window, widget));
        return widget;
    }
    // A window tick as the modal loop delivers it; whether it was consumed.
    EG_BOOL Tick(EG_Widget* widget)
    {
        SDL_Event tick = UserCode(EG_EVENT_TICK);
        return EG_Widget_CallEvent(widget, &tick);
    }
    // The stored pixel of logical (x, y).
    Uint8 At(int x, int y) const
    {
        return EG_Graphics_IsFlipped() ? screen.at(319 - x, 239 - y) : screen.at(x, y);
    }

    GuardedScreen screen;
    EG_Window* window = nullptr;
};

EG_SlideBar* SlideOf(EG_Widget* widget) { return static_cast<EG_SlideBar*>(widget->payload_ptr); }

// ---- Slide bar: layout ------------------------------------------------------------------

TEST_F(BarsTest, SlideBarKnobFollowsRangeAndPosition)
{
    struct Case {
        const char* what;
        int orientation;
        SDL_Rect area;
        int range, position;
        int range_after, position_after;
        std::vector<int> trough, knob;
    };
    const Case cases[] = {
        {"101 high, range 400", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 0, 400, 0,
         {100, 66, 12, 69}, {100, 66, 12, 17}},
        {"to the end", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 1000, 400, 299,
         {100, 66, 12, 69}, {100, 118, 12, 17}},
        // 52 x 150 / 299 = 26.09
        {"in between", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 150, 400, 150,
         {100, 66, 12, 69}, {100, 92, 12, 17}},
        {"range below the track", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 50, 30, 101, 0,
         {100, 66, 12, 69}, {100, 66, 12, 69}},
        {"range equal to the track", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 101, 0, 101, 0,
         {100, 66, 12, 69}, {100, 66, 12, 69}},
        // The list box's: 119 x 151 / 400 = 44.9.
        {"a list of 40", EG_SLIDEBAR_VERTICAL, {298, 45, 12, 151}, 400, 249, 400, 249,
         {298, 61, 12, 119}, {298, 136, 12, 44}},
        {"never under a pixel", EG_SLIDEBAR_VERTICAL, {0, 0, 10, 40}, 100000, 99960, 100000,
         99960, {0, 16, 10, 8}, {0, 23, 10, 1}},
        // 168 x 200 / 1000 = 33.6; (168 - 33) x 400 / 800 = 67.5.
        {"horizontal", EG_SLIDEBAR_HORIZONTAL, {20, 200, 200, 12}, 1000, 400, 1000, 400,
         {36, 200, 168, 12}, {103, 200, 33, 12}},
        {"horizontal, negative position", EG_SLIDEBAR_HORIZONTAL, {20, 200, 200, 12}, 1000, -7,
         1000, 0, {36, 200, 168, 12}, {36, 200, 33, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Widget* bar = EG_SlideBar_Create("s", kGreyColour, c.orientation, c.area);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(EG_SlideBar_SetRange(bar, c.range));
        EXPECT_TRUE(EG_SlideBar_SetPosition(bar, c.position));
        EXPECT_EQ(EG_SlideBar_GetRange(bar), c.range_after);
        EXPECT_EQ(EG_SlideBar_GetPosition(bar), c.position_after);
        EXPECT_EQ(Rect(SlideOf(bar)->trough), c.trough);
        EXPECT_EQ(Rect(SlideOf(bar)->knob), c.knob);
        EG_Widget_Free(bar);
    }
}

TEST_F(BarsTest, SlideBarIsMadeWithItsEndZonesCaptionsAndDefaults)
{
    struct Case {
        int orientation;
        SDL_Rect area;
        std::vector<int> first, second;
        char arrows[2];
        int range;
    };
    const Case cases[] = {
        {EG_SLIDEBAR_VERTICAL, {10, 20, 12, 100}, {10, 20, 12, 16}, {10, 104, 12, 16}, {1, 2}, 100},
        {EG_SLIDEBAR_HORIZONTAL, {10, 20, 100, 12}, {10, 20, 16, 12}, {94, 20, 16, 12}, {4, 3}, 100},
        {7, {10, 20, 12, 60}, {10, 20, 12, 16}, {10, 64, 12, 16}, {1, 2}, 60},  // unknown: vertical
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        EG_Widget* bar = EG_SlideBar_Create(nullptr, kOrangeColour, c.orientation, c.area);
        ASSERT_NE(bar, nullptr);
        const EG_SlideBar* s = SlideOf(bar);
        EXPECT_EQ(bar->payload_type, EG_TYPE_SLIDEBAR);
        EXPECT_EQ(bar->can_get_focus, 0);
        EXPECT_EQ(Rect(s->arrow_area[0]), c.first);
        EXPECT_EQ(Rect(s->arrow_area[1]), c.second);
        EXPECT_EQ(s->arrow_caption[0][0], c.arrows[0]);
        EXPECT_EQ(s->arrow_caption[1][0], c.arrows[1]);
        EXPECT_EQ(s->arrow_caption[0][1], 0);
        EXPECT_EQ(s->knob_caption[0], 10);
        EXPECT_EQ(s->knob_caption[1], 0);
        EXPECT_EQ(s->range, c.range);
        EXPECT_EQ(s->position, 0);
        EXPECT_EQ(s->step, 1);
        EXPECT_EQ(s->snap, 0);
        EXPECT_EQ(s->move_up + s->move_down, 0);
        EG_Widget_Free(bar);
    }
    // Another kind's widget is refused by every operation.
    EG_Widget* other = EG_ProgressBar_Create("p", kGreyColour, kGreyColour, EG_MakeRect(0, 0, 9, 9));
    const Lines said = Messages([&] {
        EXPECT_FALSE(EG_SlideBar_SetPosition(other, 3));
        EXPECT_EQ(EG_SlideBar_GetPosition(nullptr), 0);
    });
    EXPECT_EQ(said, Lines({"EG_Widget payload is not of type EG_SlideBar.", "EG_Widget is NULL."}));
    EG_Widget_Free(other);
}

// ---- Slide bar: limits, steps and on_change -------------------------------------------------

struct ChangeLog {
    std::vector<int> positions;  // GetPosition at each on_change
};

void RecordChange(EG_Widget* widget, void* data)
{
    static_cast<ChangeLog*>(data)->positions.push_back(EG_SlideBar_GetPosition(widget));
}

TEST_F(BarsTest, SlideBarMovesStayInsideTheRange)
{
    // Track 101, range 400: positions 0 ... 299.
    struct Case {
        const char* what;
        std::function<void(EG_Widget*)> act;
        int position;
        std::vector<int> changes;  // on_change calls the action made at once
    };
    const Case cases[] = {
        {"move on", [](EG_Widget* b) { EG_SlideBar_Move(b, 25); }, 125, {}},
        {"move back", [](EG_Widget* b) { EG_SlideBar_Move(b, -30); }, 70, {}},
        {"move past the end", [](EG_Widget* b) { EG_SlideBar_Move(b, 1000); }, 299, {}},
        {"move past 0", [](EG_Widget* b) { EG_SlideBar_Move(b, -1000); }, 0, {}},
        {"huge moves", [](EG_Widget* b) { EG_SlideBar_Move(b, 0x7FFFFFFF); }, 299, {}},
        {"set below 0", [](EG_Widget* b) { EG_SlideBar_SetPosition(b, -1); }, 0, {}},
        {"snap to the step",
         [](EG_Widget* b) {
             EG_SlideBar_SetStep(b, 30);
             EG_SlideBar_SetSnap(b, EG_TRUE);
         },
         90, {}},
        {"snap without a step",
         [](EG_Widget* b) {
             EG_SlideBar_SetStep(b, 0);
             EG_SlideBar_SetSnap(b, EG_TRUE);
         },
         100, {}},
        {"snap off again",
         [](EG_Widget* b) {
             EG_SlideBar_SetStep(b, 30);
             EG_SlideBar_SetSnap(b, EG_TRUE);
             EG_SlideBar_SetSnap(b, EG_FALSE);
         },
         100, {}},
        // A shorter range pulls the position back and says so.
        {"a shorter range", [](EG_Widget* b) { EG_SlideBar_SetRange(b, 150); }, 49, {49}},
        {"a longer range", [](EG_Widget* b) { EG_SlideBar_SetRange(b, 4000); }, 100, {}},
        {"a range the position fits", [](EG_Widget* b) { EG_SlideBar_SetRange(b, 201); }, 100, {}},
        // A taller bar: track 201, range raised to it, position to 0.
        {"a taller area",
         [](EG_Widget* b) { EG_SlideBar_SetDimension(b, EG_MakeRect(100, 20, 12, 401)); }, 0, {}},
        {"a shorter area",
         [](EG_Widget* b) { EG_SlideBar_SetDimension(b, EG_MakeRect(100, 20, 12, 51)); }, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Widget* bar = Add(EG_SlideBar_Create("s", kGreyColour, EG_SLIDEBAR_VERTICAL,
                                                EG_MakeRect(100, 50, 12, 101)));
        EG_SlideBar_SetRange(bar, 400);
        EG_SlideBar_SetPosition(bar, 100);
        ChangeLog log;
        EG_Widget_SetOnChange(bar, RecordChange, &log);
        c.act(bar);
        EXPECT_EQ(EG_SlideBar_GetPosition(bar), c.position);
        EXPECT_EQ(log.positions, c.changes);
        EXPECT_GE(EG_SlideBar_GetRange(bar), 101);
        EG_Window_RemoveWidget(window, bar);
        EG_Widget_Free(bar);
    }
    // A taller area keeps the range at least its track.
    EG_Widget* bar = EG_SlideBar_Create("s", kGreyColour, EG_SLIDEBAR_VERTICAL, EG_MakeRect(0, 0, 12, 101));
    EG_SlideBar_SetDimension(bar, EG_MakeRect(0, 0, 12, 401));
    EXPECT_EQ(EG_SlideBar_GetRange(bar), 401);
    EXPECT_EQ(Rect(SlideOf(bar)->trough), std::vector<int>({0, 16, 12, 369}));
    EG_Widget_Free(bar);
}

TEST_F(BarsTest, SlideBarReportsAMoveAtTheNextTick)
{
    EG_Widget* bar = Add(EG_SlideBar_Create("s", kGreyColour, EG_SLIDEBAR_VERTICAL,
                                            EG_MakeRect(100, 50, 12, 101)));
    EG_SlideBar_SetRange(bar, 400);
    ChangeLog log;
    EG_Widget_SetOnChange(bar, RecordChange, &log);

    EG_SlideBar_SetPosition(bar, 40);  // set, not moved: nothing to report
    EXPECT_EQ(Tick(bar), EG_FALSE);    // the tick is not consumed
    EXPECT_TRUE(log.positions.empty());
    EG_SlideBar_Move(bar, 10);
    EXPECT_TRUE(log.positions.empty());  // not until the tick
    Tick(bar);
    EXPECT_EQ(log.positions, std::vector<int>({50}));
    Tick(bar);  // once only
    EXPECT_EQ(log.positions, std::vector<int>({50}));
    EG_SlideBar_Move(bar, 0);  // no change, no report
    Tick(bar);
    EXPECT_EQ(log.positions.size(), 1u);

    // Other user events are taken without effect; other events are not.
    SDL_Event user = UserCode(EG_EVENT_SELECT_UP);
    EXPECT_EQ(EG_Widget_CallEvent(bar, &user), EG_TRUE);
    SDL_Event key = Key(SDLK_DOWN);
    EXPECT_EQ(EG_Widget_CallEvent(bar, &key), EG_FALSE);
    SDL_Event click = MouseButton(true, 105, 60);
    EXPECT_EQ(EG_Widget_CallEvent(bar, &click), EG_FALSE);
    EXPECT_EQ(EG_SlideBar_GetPosition(bar), 50);
}

TEST_F(BarsTest, SlideBarMovesByItselfEvery100MillisecondsWhenTold)
{
    struct Case {
        const char* what;
        int up, down, step;
        std::vector<int> positions;  // after ticks 0, 50, 100, 150, 200, 300 ms on
    };
    const Case cases[] = {
        {"up", 1, 0, 5, {105, 105, 110, 110, 115, 120}},
        {"down", 0, 1, 7, {93, 93, 86, 86, 79, 72}},
        {"both", 1, 1, 5, {100, 100, 100, 100, 100, 100}},
        {"neither", 0, 0, 5, {100, 100, 100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainHost.waited_ms = 1000;
        EG_Widget* bar = Add(EG_SlideBar_Create("s", kGreyColour, EG_SLIDEBAR_VERTICAL,
                                                EG_MakeRect(100, 50, 12, 101)));
        EG_SlideBar_SetRange(bar, 400);
        EG_SlideBar_SetPosition(bar, 100);
        EG_SlideBar_SetStep(bar, c.step);
        SlideOf(bar)->move_up = c.up;
        SlideOf(bar)->move_down = c.down;
        PlainHost.waited_ms = 1200;  // long after the creation
        std::vector<int> seen;
        for (int t : {0, 50, 100, 150, 200, 300}) {
            PlainHost.waited_ms = 1200 + t;
            Tick(bar);
            seen.push_back(EG_SlideBar_GetPosition(bar));
        }
        EXPECT_EQ(seen, c.positions);
        EG_Window_RemoveWidget(window, bar);
        EG_Widget_Free(bar);
    }
}

// ---- Slide bar: painting ------------------------------------------------------------------

TEST_F(BarsTest, SlideBarPaintsATroughAndARaisedKnob)
{
    struct Pixel {
        int x, y;
        Uint8 value;
    };
    struct Case {
        const char* what;
        int orientation;
        SDL_Rect area;
        int range, position;
        bool enabled, focused, flipped;
        std::vector<Pixel> pixels;
    };
    // The vertical bar (100, 50, 12, 101), range 400: the knob (17 high) is
    // drawn 3 in from the sides and 13 longer at each end.
    const std::vector<Pixel> top_knob = {
        {100, 50, kDark}, {111, 150, kLight}, {101, 51, kGrey},   // the sunken trough
        {103, 53, kLight}, {107, 53, kLight}, {103, 94, kLight},  // the knob's raised frame
        {108, 53, kDark}, {103, 95, kDark}, {108, 95, kDark}, {104, 95, kDark}, {108, 54, kDark},
        {104, 54, kGrey}, {102, 60, kGrey}, {109, 60, kGrey}, {104, 96, kGrey},
        {105, 70, kBlack}, {105, 77, kBlack}, {105, 69, kGrey},   // the grip, centred
        {106, 70, kGrey},
    };
    const std::vector<Pixel> bottom_knob = {
        {103, 104, kGrey}, {103, 105, kLight}, {108, 147, kDark}, {103, 148, kGrey},
        {105, 122, kBlack}, {105, 121, kGrey},
    };
    const Case cases[] = {
        {"at the top", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 0, true, false, false, top_knob},
        {"at the top, flipped", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 0, true, false, true,
         top_knob},
        {"at the end", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 299, true, false, false,
         bottom_knob},
        {"at the end, flipped", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 299, true, false,
         true, bottom_knob},
        // Focused: the knob framed in black, its grip bold and inverted
        // (white on a black band across the knob, lines 70-77).
        {"focused: a black frame, an inverted bold grip", EG_SLIDEBAR_VERTICAL,
         {100, 50, 12, 101}, 400, 0, true, true, false,
         {{105, 70, kWhite}, {106, 70, kWhite}, {107, 70, kBlack}, {103, 77, kBlack},
          {108, 77, kBlack}, {105, 69, kGrey}, {105, 78, kGrey}, {103, 53, kBlack},
          {108, 53, kBlack}, {103, 95, kBlack}, {108, 95, kBlack}, {104, 54, kGrey},
          {100, 50, kDark}}},
        {"disabled: the shadow colour", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 0, false,
         false, false,
         {{100, 50, kShadowDark}, {111, 150, kShadowLight}, {101, 51, kShadow},
          {103, 53, kShadowLight}, {108, 95, kShadowDark}, {104, 54, kShadow}}},
        {"disabled, flipped", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 400, 0, false, false, true,
         {{100, 50, kShadowDark}, {104, 54, kShadow}, {108, 95, kShadowDark}}},
        {"the knob fills the trough", EG_SLIDEBAR_VERTICAL, {100, 50, 12, 101}, 101, 0, true,
         false, false, {{103, 53, kLight}, {108, 147, kDark}, {104, 146, kGrey}}},
        // (20, 200, 200, 12), range 1000: the knob (36, 200, 33, 12) is drawn
        // at (23, 203, 59, 6).
        {"horizontal", EG_SLIDEBAR_HORIZONTAL, {20, 200, 200, 12}, 1000, 0, true, false, false,
         {{20, 200, kDark}, {219, 211, kLight}, {23, 203, kLight}, {81, 208, kDark},
          {82, 205, kGrey}, {22, 205, kGrey}, {24, 204, kGrey}}},
        {"horizontal, flipped", EG_SLIDEBAR_HORIZONTAL, {20, 200, 200, 12}, 1000, 0, true, false,
         true, {{23, 203, kLight}, {81, 208, kDark}, {82, 205, kGrey}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        screen.Clear();
        EG_Widget* bar = Add(EG_SlideBar_Create("s", kGreyColour, c.orientation, c.area));
        EG_SlideBar_SetRange(bar, c.range);
        EG_SlideBar_SetPosition(bar, c.position);
        if (!c.enabled)
            EG_Widget_Disable(bar);
        EG_Window_Show(window);
        if (c.focused) {
            ASSERT_TRUE(EG_Widget_SetFocus(bar));
        } else {
            EG_Window_ClearFocus(window);
        }
        EG_Widget_Repaint(bar);
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(At(p.x, p.y), p.value) << p.x << "," << p.y;
        EG_Window_Hide(window);
        EG_Window_RemoveWidget(window, bar);
        EG_Widget_Free(bar);
    }
}

// A bar shorter than its two 16-pixel end zones (a list box squeezed into
// a small window) paints inside its own area and nowhere else, whatever
// its range and position; its knob is still drawn where there is room.
TEST_F(BarsTest, ASlideBarShorterThanItsEndZonesPaintsOnlyInsideItself)
{
    struct Case {
        int orientation;
        SDL_Rect area;
        int range, position;
    };
    const Case cases[] = {
        {EG_SLIDEBAR_VERTICAL, {100, 50, 12, 31}, 31, 0},
        {EG_SLIDEBAR_VERTICAL, {100, 50, 12, 20}, 400, 0},
        {EG_SLIDEBAR_VERTICAL, {100, 50, 12, 20}, 400, 380},
        {EG_SLIDEBAR_VERTICAL, {100, 50, 12, 8}, 50, 10},
        {EG_SLIDEBAR_VERTICAL, {100, 50, 12, 1}, 5, 0},
        {EG_SLIDEBAR_HORIZONTAL, {20, 200, 24, 12}, 1000, 500},
        {EG_SLIDEBAR_HORIZONTAL, {20, 200, 10, 12}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Rect(c.area)[2] << "x" << Rect(c.area)[3] << " range "
                                        << c.range << " at " << c.position);
        EG_Widget* bar = Add(EG_SlideBar_Create("s", kGreyColour, c.orientation, c.area));
        EG_SlideBar_SetRange(bar, c.range);
        EG_SlideBar_SetPosition(bar, c.position);
        EG_Window_Show(window);
        screen.Clear();
        EG_Widget_Repaint(bar);
        int outside = 0, inside = 0;
        for (int y = 0; y < GuardedScreen::kH; ++y)
            for (int x = 0; x < GuardedScreen::kW; ++x) {
                const bool in = x >= c.area.x && x < c.area.x + c.area.w && y >= c.area.y &&
                                y < c.area.y + c.area.h;
                if (screen.at(x, y) != GuardedScreen::kClear)
                    ++(in ? inside : outside);
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(inside, c.area.w * c.area.h);  // the trough itself is painted
        EG_Window_Hide(window);
        EG_Window_RemoveWidget(window, bar);
        EG_Widget_Free(bar);
    }
}

// ---- Progress bar: fractions ----------------------------------------------------------------

TEST_F(BarsTest, ProgressFractionsAreTenThousandthsClampedToTheBar)
{
    EG_Widget* bar = EG_ProgressBar_Create("p", kGreyColour, kOrangeColour, EG_MakeRect(66, 120, 188, 9));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->payload_type, EG_TYPE_PROGRESSBAR);
    EXPECT_EQ(bar->can_get_focus, 0);
    EXPECT_EQ(EG_ProgressBar_GetFraction(bar), 0);
    EXPECT_FALSE(EG_ProgressBar_IsBusy(bar));
    struct Case {
        int set, stored;
    };
    // 1.5 is stored as 1.0, -0.2 as 0.
    for (const Case& c : {Case{0, 0}, Case{10000, 10000}, Case{5000, 5000}, Case{1, 1},
                          Case{9999, 9999}, Case{15000, 10000}, Case{-2000, 0},
                          Case{0x7FFFFFFF, 10000}, Case{-0x7FFFFFFF, 0}}) {
        SCOPED_TRACE(c.set);
        EXPECT_TRUE(EG_ProgressBar_SetFraction(bar, c.set));
        EXPECT_EQ(EG_ProgressBar_GetFraction(bar), c.stored);
    }
    struct Part {
        int64_t done, total;
        int stored;
    };
    for (const Part& p : {Part{1, 7, 1428}, Part{6, 7, 8571}, Part{7, 7, 10000}, Part{8, 7, 10000},
                          Part{-1, 7, 0}, Part{3000000000000000LL, 6000000000000000LL, 5000},
                          Part{1, 3, 3333}}) {
        SCOPED_TRACE(std::to_string(p.done) + "/" + std::to_string(p.total));
        EXPECT_TRUE(EG_ProgressBar_SetFractionOf(bar, p.done, p.total));
        EXPECT_EQ(EG_ProgressBar_GetFraction(bar), p.stored);
    }
    // No total: refused, the fraction stays.
    Messages([&] { EXPECT_FALSE(EG_ProgressBar_SetFractionOf(bar, 1, 0)); });
    EXPECT_EQ(EG_ProgressBar_GetFraction(bar), 3333);

    // A fraction ends busy mode.
    EG_ProgressBar_SetBusy(bar);
    EXPECT_TRUE(EG_ProgressBar_IsBusy(bar));
    EXPECT_EQ(EG_ProgressBar_GetFraction(bar), 0);
    EG_ProgressBar_SetFraction(bar, 2500);
    EXPECT_FALSE(EG_ProgressBar_IsBusy(bar));
    EXPECT_EQ(EG_ProgressBar_GetFraction(bar), 2500);

    EXPECT_TRUE(EG_ProgressBar_SetBarColor(bar, kGreyColour));
    EXPECT_EQ(EG_ProgressBar_GetBarColor(bar).r, 127);
    const Lines said = Messages([&] { EXPECT_FALSE(EG_ProgressBar_SetFraction(nullptr, 1)); });
    EXPECT_EQ(said, Lines({"EG_Widget is NULL."}));
    EG_Widget_Free(bar);
}

// ---- Progress bar: painting ---------------------------------------------------------------

// The first column of row y, from x, that is not `value`; -1 when none.
int FirstNot(const GuardedScreen& screen, int y, int x0, int x1, Uint8 value, bool flipped)
{
    for (int x = x0; x < x1; ++x)
        if ((flipped ? screen.at(319 - x, 239 - y) : screen.at(x, y)) != value)
            return x;
    return -1;
}

TEST_F(BarsTest, ProgressBarPaintsTheFractionOfItsInsideInARaisedBar)
{
    // The progress dialog's bar: (66, 120, 188, 9), an inside 184 wide.
    struct Case {
        const char* what;
        int fraction;
        int width;  // of the bar drawn; 0: none
        bool flipped;
    };
    const Case cases[] = {
        {"nothing yet", 0, 0, false},
        {"0.005: under 2 pixels, no bar", 50, 0, false},
        {"one pixel: no bar", 55, 0, false},
        {"two pixels", 109, 2, false},
        {"half", 5000, 92, false},
        {"half, flipped", 5000, 92, true},
        {"a seventh", 1428, 26, false},
        {"all", 10000, 184, false},
        {"all, flipped", 10000, 184, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        screen.Clear();
        EG_Widget* bar = Add(EG_ProgressBar_Create("p", kGreyColour, kOrangeColour,
                                                   EG_MakeRect(66, 120, 188, 9)));
        EG_ProgressBar_SetFraction(bar, c.fraction);
        EG_Window_Show(window);
        EXPECT_EQ(At(66, 120), kDark);    // the sunken frame
        EXPECT_EQ(At(253, 128), kLight);
        EXPECT_EQ(At(67, 121), kGrey);
        if (c.width == 0) {
            EXPECT_EQ(FirstNot(screen, 124, 67, 253, kGrey, c.flipped), -1);
        } else {
            const int right = 68 + c.width - 1;
            EXPECT_EQ(At(68, 122), kOrangeLight);  // raised: lighter top-left
            EXPECT_EQ(At(right, 126), kOrangeDark);
            EXPECT_EQ(At(right, 122), kOrangeDark);
            EXPECT_EQ(At(68, 125), kOrangeLight);
            EXPECT_EQ(At(68, 126), kOrangeDark);  // the bottom edge wins the corner
            if (c.width > 2) {
                EXPECT_EQ(At(69, 124), kOrange);
            }
            // Grey after the bar's end.
            EXPECT_EQ(FirstNot(screen, 124, right + 1, 253, kGrey, c.flipped), -1);
        }
        EG_Window_Hide(window);
        EG_Window_RemoveWidget(window, bar);
        EG_Widget_Free(bar);
    }
}

TEST_F(BarsTest, BusyBlockMovesATenthPerPaintAndTurnsAtNineTenthsAndAt0)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        EG_Widget* bar = Add(EG_ProgressBar_Create("p", kGreyColour, kOrangeColour,
                                                   EG_MakeRect(66, 120, 188, 9)));
        EG_Window_Show(window);
        EG_ProgressBar_SetFraction(bar, 7000);
        EG_ProgressBar_SetBusy(bar);  // paints the block at 0
        std::vector<int> tenths, lefts, widths;
        auto look = [&] {
            const int left = FirstNot(screen, 124, 67, 253, kGrey, flipped);
            const int end = FirstNot(screen, 124, left + 1, 253, kOrange, flipped);
            lefts.push_back(left);
            widths.push_back(end - left + 1);  // from the light edge to the dark one
        };
        look();
        for (int i = 0; i < 21; ++i) {
            tenths.push_back(EG_ProgressBar_GetFraction(bar) / 1000);
            screen.Clear();
            EG_Widget_Repaint(bar);
            look();
        }
        // Nine tenths is reached and turned from at once; 0 is painted twice,
        // the turn there coming one paint later.
        EXPECT_EQ(tenths, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                            0, 1, 2}));
        // x = 68 + 184 x tenths / 10, 18 wide.
        EXPECT_EQ(std::vector<int>(lefts.begin(), lefts.begin() + 11),
                  std::vector<int>({68, 86, 104, 123, 141, 160, 178, 196, 215, 233, 215}));
        EXPECT_EQ(lefts[18], 68);
        EXPECT_EQ(lefts[19], 68);
        for (int w : widths)
            EXPECT_EQ(w, 18);
        EXPECT_TRUE(EG_ProgressBar_IsBusy(bar));
        EG_Window_Hide(window);
        EG_Window_RemoveWidget(window, bar);
        EG_Widget_Free(bar);
    }
}

TEST_F(BarsTest, ProgressBarRepaintsOnTheTickAtMostEvery100Milliseconds)
{
    EG_Widget* bar = Add(EG_ProgressBar_Create("p", kGreyColour, kOrangeColour,
                                               EG_MakeRect(66, 120, 188, 9)));
    EG_Window_Show(window);
    EG_ProgressBar_SetBusy(bar);  // at 1 tenth after its first paint
    // Each repaint moves the block on: the fraction counts them.
    std::vector<int> tenths;
    for (int t : {0, 50, 99, 100, 150, 230, 240, 400}) {
        PlainHost.waited_ms = 2000 + t;
        EXPECT_EQ(Tick(bar), EG_FALSE);  // never consumed
        tenths.push_back(EG_ProgressBar_GetFraction(bar) / 1000);
    }
    EXPECT_EQ(tenths, std::vector<int>({2, 2, 2, 3, 3, 4, 4, 5}));

    // A fraction set is shown at the next tick's repaint, not before.
    EG_ProgressBar_SetFraction(bar, 5000);
    EXPECT_NE(At(100, 124), kOrange);
    PlainHost.waited_ms = 2600;
    Tick(bar);
    EXPECT_EQ(At(100, 124), kOrange);
    // Other events change nothing.
    SDL_Event user = UserCode(EG_EVENT_SELECT_UP);
    EXPECT_EQ(EG_Widget_CallEvent(bar, &user), EG_FALSE);
}

}  // namespace
