// The list box through the real modal loop: its window's layout, scrolling,
// wrapping and paging over long lists, the initial selection, what is
// chosen and what backs out, the pointer (wheel and double tap), the slide
// bar driving the rows, and its rows on the screen, clipped, normal and
// flipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/services_plain.h"
#include "dialogs/listbox.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/gui_fixture.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/slidebar.h"
#include "gui/widget.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

constexpr int kStickUp = 0, kStickDown = 4, kStart = 8, kSelect = 9, kL = 10, kR = 11, kA = 12;

// ---- Input as the handheld, a keyboard and a pointer make it -----------------------------

void PushButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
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
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void PushMouse(bool down, int x, int y, int button)
{
    SDL_Event event = MouseButton(down, x, y, button);
    SDL_PushEvent(&event);
}

void Click(int x, int y)
{
    PushMouse(true, x, y, SDL_BUTTON_LEFT);
    PushMouse(false, x, y, SDL_BUTTON_LEFT);
}

void Commands(int command, int times)
{
    for (int i = 0; i < times; ++i)
        button_postcommand(command);
}

// ---- What the list looks like ---------------------------------------------------------------

struct Seen {
    int top = -1, cursor = -1, slide = -1;
    std::vector<std::string> captions;
    int focused_row = -1;
    std::vector<int> dark_rows;  // rows in the darker colour
};

const SDL_Color kListColour = {127, 127, 127, 0};

Seen Look(EG_ListBox* list)
{
    Seen s;
    s.top = list->top;
    s.cursor = list->cursor;
    s.slide = list->slidebar ? EG_SlideBar_GetPosition(list->slidebar) : -1;
    for (int i = 0; i < list->rows; ++i) {
        EG_Widget* row = list->row_buttons[i];
        s.captions.push_back(EG_Button_GetCaption(row));
        if (EG_Widget_HasFocus(row))
            s.focused_row = i;
        if (EG_Widget_GetBackgroundColor(row).r != kListColour.r)
            s.dark_rows.push_back(i);
    }
    return s;
}

// A run's script: one step on each idle pass of the list's loop; after the
// last, the list is closed. `seen[i]` is the list as it stood at pass i,
// before step i.
using Step = std::function<void()>;

std::vector<Step> Script;
std::vector<Seen> SeenAt;
EG_ListBox* Current = nullptr;
int Passes = 0;

void IdleHook(EG_Window*)
{
    SeenAt.push_back(Look(Current));
    if (Passes < static_cast<int>(Script.size()))
        Script[Passes]();
    else
        button_postcommand(GUI_CLOSE);
    if (++Passes > 400)
        button_postcommand(GUI_CLOSE);
}

std::string Item(int i) { return "item " + std::to_string(i); }

class ListBoxTest : public testing::Test {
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
        SDL_Surface* bitmap = FontBitmap({{'|', kGlyphBar}, {'A', kGlyphA}});
        const std::string path = TempPath("listbox_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        testing::internal::GetCapturedStdout();
        EG_ModalLoop_IdleHook = IdleHook;
        EG_FlushEvents();
    }
    void TearDown() override
    {
        for (EG_ListBox* list : lists)
            EG_ListBox_Free(list);
        EG_ModalLoop_IdleHook = nullptr;
        Script.clear();
        Current = nullptr;
        EG_FlushEvents();
        EG_Graphics_FreeFont();
        EG_Graphics_ClearFlipped();
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_EQ(EG_ListBox_Running(), nullptr);
        EXPECT_TRUE(screen.GuardsIntact());
    }

    // A list of `count` items "item 0", "item 1", ... (value1 = index,
    // value2 = -index), freed at the end of the test.
    EG_ListBox* Make(int count, const char* title = nullptr)
    {
        EG_ListBox* list = EG_ListBox_New(screen.surface());
        EXPECT_NE(list, nullptr);
        lists.push_back(list);
        EG_ListBox_SetTitle(list, title);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(EG_ListBox_AddItem(list, Item(i).c_str(), i, -i));
        return list;
    }
    // Runs the list with the script; what it printed goes to `out`.
    int Run(EG_ListBox* list, std::vector<Step> script)
    {
        Script = std::move(script);
        SeenAt.clear();
        Passes = 0;
        Current = list;
        testing::internal::CaptureStdout();
        const int result = EG_ListBox_Run(list);
        out = testing::internal::GetCapturedStdout();
        return result;
    }
    Uint8 At(int x, int y) const
    {
        return EG_Graphics_IsFlipped() ? screen.at(319 - x, 239 - y) : screen.at(x, y);
    }

    GuardedScreen screen;
    std::vector<EG_ListBox*> lists;
    std::string out;
};

std::vector<int> Rect(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }

// ---- The window -------------------------------------------------------------------------------

TEST_F(ListBoxTest, TheWindowIsBuiltForItsItemsAndTitle)
{
    struct Case {
        int count;
        const char* title;
        std::vector<int> window, box;
        int rows;
        std::vector<int> first_row;
        std::vector<int> slidebar;  // empty: none
    };
    const Case cases[] = {
        {3, nullptr, {10, 96, 300, 48}, {12, 101, 296, 39}, 3, {18, 105, 284, 10}, {}},
        {3, "Choose", {10, 92, 300, 56}, {12, 107, 296, 39}, 3, {18, 111, 284, 10}, {}},
        {15, nullptr, {10, 36, 300, 168}, {12, 41, 296, 159}, 15, {18, 45, 284, 10}, {}},
        {16, nullptr, {4, 36, 312, 168}, {6, 41, 308, 159}, 15, {12, 45, 284, 10}, {298, 45, 12, 151}},
        {40, nullptr, {4, 36, 312, 168}, {6, 41, 308, 159}, 15, {12, 45, 284, 10}, {298, 45, 12, 151}},
        {40, "Games", {4, 32, 312, 176}, {6, 47, 308, 159}, 15, {12, 51, 284, 10}, {298, 51, 12, 151}},
        {1, nullptr, {10, 106, 300, 28}, {12, 111, 296, 19}, 1, {18, 115, 284, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.title ? " titled" : ""));
        EG_ListBox* list = Make(c.count, c.title);
        EG_ListBox_SetAlignment(list, 2);
        EXPECT_EQ(Run(list, {}), -1);
        ASSERT_NE(list->window, nullptr);
        EXPECT_STREQ(EG_Window_GetName(list->window), "win_listbox");
        EXPECT_EQ(Rect(EG_Window_GetDimension(list->window)), c.window);
        EXPECT_EQ(list->rows, c.rows);

        // Title, box, slide bar and rows, in that order.
        int index = 0;
        if (c.title) {
            EG_Widget* title = EG_Window_GetWidgetByIndex(list->window, index++);
            EXPECT_STREQ(EG_Widget_GetName(title), "listbox_title");
            EXPECT_STREQ(EG_Label_GetText(title), c.title);
            EXPECT_EQ(EG_Label_GetAlignment(title), 0);
            EXPECT_EQ(Rect(EG_Widget_GetDimension(title)),
                      std::vector<int>({c.window[0] + 2, c.window[1] + 5, c.window[2] - 4, 9}));
        }
        EG_Widget* box = EG_Window_GetWidgetByIndex(list->window, index++);
        EXPECT_STREQ(EG_Widget_GetName(box), "listbox_box");
        EXPECT_EQ(EG_Box_GetStyle(box), 2);
        EXPECT_EQ(Rect(EG_Widget_GetDimension(box)), c.box);
        if (c.slidebar.empty()) {
            EXPECT_EQ(list->slidebar, nullptr);
        } else {
            EG_Widget* bar = EG_Window_GetWidgetByIndex(list->window, index++);
            ASSERT_EQ(bar, list->slidebar);
            EXPECT_STREQ(EG_Widget_GetName(bar), "listbox_slidebar");
            EXPECT_EQ(Rect(EG_Widget_GetDimension(bar)), c.slidebar);
            EXPECT_EQ(EG_SlideBar_GetRange(bar), c.count * 10);
            EXPECT_EQ(static_cast<EG_SlideBar*>(bar->payload_ptr)->step, 10);
        }
        EXPECT_EQ(EG_Window_GetWidgetCount(list->window), index + c.rows);
        for (int i = 0; i < c.rows; ++i) {
            EG_Widget* row = EG_Window_GetWidgetByIndex(list->window, index + i);
            ASSERT_EQ(row, list->row_buttons[i]);
            EXPECT_EQ(EG_Widget_GetName(row), std::to_string(i) + "\n");
            EXPECT_STREQ(EG_Button_GetCaption(row), Item(i).c_str());
            EXPECT_EQ(EG_Button_GetAlignment(row), 2);
            EXPECT_EQ(static_cast<EG_Button*>(row->payload_ptr)->flat, 1);
            std::vector<int> area = c.first_row;
            area[1] += 10 * i;
            EXPECT_EQ(Rect(EG_Widget_GetDimension(row)), area);
        }
        // The cursor on the first row, darker, with the focus.
        ASSERT_FALSE(SeenAt.empty());
        EXPECT_EQ(SeenAt[0].focused_row, 0);
        EXPECT_EQ(SeenAt[0].dark_rows, std::vector<int>({0}));
        // The window stays up after a run.
        EXPECT_FALSE(EG_Window_IsHidden(list->window));
        EXPECT_TRUE(EG_ListBox_Hide(list));
        EXPECT_TRUE(EG_Window_IsHidden(list->window));
    }
}

TEST_F(ListBoxTest, AnEmptyListChoosesNothingAndShowsNothing)
{
    EG_ListBox* list = Make(0);
    EXPECT_EQ(Run(list, {}), -1);
    EXPECT_EQ(Passes, 0);
    EXPECT_EQ(list->window, nullptr);
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    EXPECT_FALSE(EG_ListBox_Show(list));
    // Emptied after a run: still nothing chosen, and nothing run.
    EG_ListBox* emptied = Make(2);
    Run(emptied, {});
    EG_ListBox_Hide(emptied);
    testing::internal::CaptureStdout();
    EG_ListBox_RemoveLast(emptied);
    EG_ListBox_RemoveLast(emptied);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Deleting last entry\ndeleting only entry\n");
    EXPECT_EQ(Run(emptied, {}), -1);
    EXPECT_EQ(Passes, 0);
    EXPECT_EQ(EG_Window_OpenCount(), 0);
}

// ---- Moving over a long list ------------------------------------------------------------------

TEST_F(ListBoxTest, ALongListScrollsWrapsAndPages)
{
    const Step down = [] { Tap(kStickDown); };
    const Step up = [] { Tap(kStickUp); };
    struct Case {
        const char* what;
        int selection;
        bool flipped;
        std::vector<Step> script;
        int top, cursor, slide;
        const char* printed;  // a line the list wrote, or ""
    };
    const Case cases[] = {
        {"down 14: the last row", 0, false, {[] { Commands(GUI_DOWN, 14); }}, 0, 14, 0, "0 13 500 (13)\n"},
        {"down 20: six scrolled", 0, false, {[] { Commands(GUI_DOWN, 20); }}, 6, 14, 60, ""},
        {"down with the stick", 0, false, {down, down, down}, 0, 3, 0, "0 2 500 (2)\n"},
        {"down 20, up 1", 0, false, {[] { Commands(GUI_DOWN, 20); }, up}, 6, 13, 60, ""},
        {"up on row 0 scrolls", 100, false, {up}, 99, 0, 990, "100 0 500 (100)\n"},
        // The slide bar stops at range - track = 5000 - 151.
        {"up on the first wraps to the last", 0, false, {up}, 485, 14, 4849, "GOTO BOTTOM\n"},
        {"down on the last wraps to the first", 499, false, {down}, 0, 0, 0, "GOTO TOP\n"},
        {"down on the last, then down", 499, false, {down, down}, 0, 1, 0, ""},
        {"R from row 0: the bottom row", 0, false, {[] { Tap(kR); }}, 0, 14, 0, ""},
        {"R twice: 14 more", 0, false, {[] { Tap(kR); }, [] { Tap(kR); }}, 14, 14, 140, ""},
        {"page down key", 0, false, {[] { PushKey(SDLK_PAGEDOWN, true); PushKey(SDLK_PAGEDOWN, false); }},
         0, 14, 0, ""},
        {"R from row 5", 100, false, {[] { Commands(GUI_DOWN, 5); }, [] { Tap(kR); }}, 105, 14, 1050, ""},
        {"R past the end: the last item", 480, false, {[] { Tap(kR); }, [] { Tap(kR); }}, 485, 14, 4849, ""},
        {"L from row 0", 100, false, {[] { Tap(kL); }}, 86, 0, 860, ""},
        {"L from row 5", 100, false, {[] { Commands(GUI_DOWN, 5); }, [] { Tap(kL); }}, 91, 0, 910, ""},
        {"L from the bottom row", 100, false, {[] { Commands(GUI_DOWN, 14); }, [] { Tap(kL); }}, 100, 0, 1000, ""},
        {"L near the start", 5, false, {[] { Tap(kL); }}, 0, 0, 0, ""},
        {"page up key", 100, false, {[] { PushKey(SDLK_PAGEUP, false); }}, 86, 0, 860, ""},
        {"key down alone pages nothing", 100, false, {[] { PushKey(SDLK_PAGEUP, true); }}, 100, 0, 1000, ""},
        // Held upside down, L is on the right and pages down.
        {"flipped: L pages down", 0, true, {[] { Tap(kL); }}, 0, 14, 0, ""},
        {"flipped: R pages up", 100, true, {[] { Tap(kR); }}, 86, 0, 860, ""},
        {"flipped: the stick up moves down", 0, true, {up}, 0, 1, 0, ""},
        {"wheel down three, up one", 0, false,
         {[] {
              for (int i = 0; i < 3; ++i)
                  PushMouse(true, 0, 0, SDL_BUTTON_WHEELDOWN);
              PushMouse(true, 0, 0, SDL_BUTTON_WHEELUP);
          }},
         0, 2, 0, ""},
        {"wheel up on the first wraps", 0, false, {[] { PushMouse(true, 0, 0, SDL_BUTTON_WHEELUP); }},
         485, 14, 4849, "GOTO BOTTOM\n"},
        {"left, right and press go nowhere", 7, false,
         {[] { Commands(GUI_LEFT, 1); Commands(GUI_RIGHT, 1); Commands(GUI_PRESS, 1); }}, 0, 7, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        EG_ListBox* list = Make(500);
        EG_ListBox_SetSelection(list, c.selection);
        EXPECT_EQ(Run(list, c.script), -1);
        ASSERT_EQ(SeenAt.size(), c.script.size() + 1);
        const Seen& s = SeenAt.back();
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.cursor, c.cursor);
        EXPECT_EQ(s.slide, c.slide);
        // The rows show the items from the top, the cursor row darker and
        // focused.
        ASSERT_EQ(s.captions.size(), 15u);
        EXPECT_EQ(s.captions[0], Item(c.top));
        EXPECT_EQ(s.captions[14], Item(c.top + 14));
        EXPECT_EQ(s.dark_rows, std::vector<int>({c.cursor}));
        EXPECT_EQ(s.focused_row, c.cursor);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out.substr(0, 300);
        EG_ListBox_Hide(list);
    }
}

TEST_F(ListBoxTest, TheInitialSelectionPlacesTopAndCursor)
{
    struct Case {
        int count, selection;
        int top, cursor;
        const char* printed;
    };
    const Case cases[] = {
        {40, 30, 25, 5, "****************** 25 5\n"},
        {40, 3, 0, 3, ""},
        {40, 15, 15, 0, ""},
        {40, 24, 24, 0, ""},
        {40, 25, 25, 0, "****************** 25 0\n"},
        {40, 39, 25, 14, "****************** 25 14\n"},
        {40, 99, 25, 14, "****************** 25 14\n"},  // clamped to the last item
        {40, -4, 0, 0, ""},
        {3, 2, 0, 2, ""},
        {3, 7, 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items, selection " + std::to_string(c.selection));
        EG_ListBox* list = Make(c.count);
        EG_ListBox_SetSelection(list, c.selection);
        EXPECT_EQ(Run(list, {[] { Tap(kA); }}), c.top + c.cursor);
        const Seen& s = SeenAt.at(0);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.cursor, c.cursor);
        EXPECT_EQ(s.focused_row, c.cursor);
        EXPECT_EQ(s.dark_rows, std::vector<int>({c.cursor}));
        if (c.count > 15) {
            EXPECT_EQ(s.slide, std::min(c.top * 10, c.count * 10 - 151));
        }
        EXPECT_EQ(out.find("******************") != std::string::npos, c.printed[0] != '\0');
        EXPECT_NE(out.find(c.printed), std::string::npos);
        EG_ListBox_Hide(list);
    }
}

// ---- Choosing and backing out -------------------------------------------------------------------

TEST_F(ListBoxTest, SelectChoosesTheCursorItemAndEveryWayBackChoosesNothing)
{
    struct Case {
        const char* what;
        Step finish;
        int result;
        bool ends, quits;
    };
    const Case cases[] = {
        {"A", [] { Tap(kA); }, 23, true, false},
        {"Return", [] { PushKey(SDLK_RETURN, true); PushKey(SDLK_RETURN, false); }, 23, true, false},
        // Its press came before: no choice, and the list goes on.
        {"select released without its press", [] { PushButton(kA, false); }, -1, false, false},
        {"SELECT", [] { Tap(kSelect); }, -1, true, false},
        {"START", [] { Tap(kStart); }, -1, true, false},
        {"START released alone", [] { PushButton(kStart, false); }, -1, true, false},
        {"Escape released", [] { PushKey(SDLK_ESCAPE, false); }, -1, true, false},
        {"Escape pressed", [] { PushKey(SDLK_ESCAPE, true); }, -1, true, false},
        {"close", [] { button_postcommand(GUI_CLOSE); }, -1, true, false},
        {"quit",
         [] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         },
         -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_ListBox* list = Make(500);
        // Nine down and a page down: item 23 (row 14 of a page from 9).
        const int result = Run(list, {[] { Commands(GUI_DOWN, 9); }, [] { Tap(kR); }, c.finish,
                                      [] { Commands(GUI_DOWN, 1); }});
        EXPECT_EQ(result, c.result);
        // A finish that ends the list leaves the step after it unrun.
        EXPECT_EQ(SeenAt.size(), c.ends ? 3u : 5u);
        EXPECT_EQ(list->top + list->cursor, c.ends ? 23 : 24);
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event) > 0)
            quit = quit || event.type == SDL_QUIT;
        EXPECT_EQ(quit, c.quits);
        EG_ListBox_Hide(list);
    }
}

// A mouse event carries no key symbol: whatever its bytes hold where a key
// event's symbol would be, it neither pages nor closes the list.
TEST_F(ListBoxTest, AMouseButtonIsNeverReadAsAKey)
{
    for (SDLKey key : {SDLK_ESCAPE, SDLK_PAGEDOWN, SDLK_PAGEUP}) {
        SCOPED_TRACE(key);
        EG_ListBox* list = Make(40);
        EG_ListBox_SetSelection(list, 20);
        const int result = Run(list, {[key] {
                                          SDL_Event event{};
                                          event.key.keysym.sym = key;  // left in the union
                                          event.type = SDL_MOUSEBUTTONDOWN;
                                          event.button.button = SDL_BUTTON_MIDDLE;
                                          event.button.state = SDL_PRESSED;
                                          event.button.x = 1;
                                          event.button.y = 1;
                                          ASSERT_EQ(event.key.keysym.sym, key);
                                          SDL_PushEvent(&event);
                                      },
                                      [] { Tap(kA); }});
        EXPECT_EQ(result, 20);
        EG_ListBox_Hide(list);
    }
}

TEST_F(ListBoxTest, ASecondTapOnARowWithin200MillisecondsChoosesIt)
{
    // 40 items: rows at (12, 45 + 10 i, 284, 10). Each idle pass is 40 ms.
    const Step row3 = [] { Click(100, 80); };
    const Step row5 = [] { Click(100, 100); };
    const Step nothing = [] {};
    struct Case {
        const char* what;
        std::vector<Step> script;
        int result, cursor;
    };
    const Case cases[] = {
        {"two taps at once", {[] { Click(100, 80); Click(100, 80); }}, 23, 3},
        {"160 ms apart", {row3, nothing, nothing, nothing, row3}, 23, 3},
        {"200 ms apart: two single taps", {row3, nothing, nothing, nothing, nothing, row3}, -1, 3},
        {"and a third soon after", {row3, nothing, nothing, nothing, nothing, row3, row3}, 23, 3},
        {"another row", {row3, row5}, -1, 5},
        {"one tap", {row5}, -1, 5},
        {"a tap outside the rows", {[] { Click(100, 30); Click(100, 30); }}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_ListBox* list = Make(40);
        EG_ListBox_SetSelection(list, 20);  // top 20, cursor 0
        EXPECT_EQ(Run(list, c.script), c.result);
        EXPECT_EQ(list->top, 20);
        EXPECT_EQ(list->cursor, c.cursor);
        EXPECT_EQ(Look(list).dark_rows, std::vector<int>({c.cursor}));
        EG_ListBox_Hide(list);
    }
}

TEST_F(ListBoxTest, TheRowsFollowTheSlideBar)
{
    EG_ListBox* list = Make(40);
    const int result = Run(list, {[list] { EG_SlideBar_Move(list->slidebar, 100); }, [] {},
                                  [list] { EG_SlideBar_Move(list->slidebar, 1000); }, [] {}});
    EXPECT_EQ(result, -1);
    ASSERT_EQ(SeenAt.size(), 5u);
    // The move is reported at the next tick: (100 + 1) / 10.
    EXPECT_EQ(SeenAt[2].top, 10);
    EXPECT_EQ(SeenAt[2].captions[0], Item(10));
    EXPECT_EQ(SeenAt[2].dark_rows, std::vector<int>({0}));
    // The end, 249: (249 + 1) / 10 is the last top.
    EXPECT_EQ(SeenAt[4].top, 25);
    EXPECT_EQ(SeenAt[4].captions[14], Item(39));
    EG_ListBox_Hide(list);
}

TEST_F(ListBoxTest, ALaterRunKeepsItsPlaceAndItsRows)
{
    EG_ListBox* list = Make(40);
    EXPECT_EQ(Run(list, {[] { Commands(GUI_DOWN, 20); }}), -1);
    EXPECT_EQ(EG_Window_OpenCount(), 1);
    EG_Window* window = list->window;
    // Items added later are reached by moving; the rows stay 15.
    EG_ListBox_AddItem(list, "late", 0, 0);
    EXPECT_EQ(Run(list, {[] { Commands(GUI_UP, 1); }, [] { Tap(kA); }}), 19);
    EXPECT_EQ(list->window, window);
    EXPECT_EQ(SeenAt[0].top, 6);
    EXPECT_EQ(SeenAt[0].cursor, 14);
    EXPECT_EQ(Run(list, {[] { Commands(GUI_UP, 20); }, [] { Tap(kA); }}), 40);
    EXPECT_EQ(list->rows, 15);
    EXPECT_STREQ(EG_Button_GetCaption(list->row_buttons[14]), "late");
    EXPECT_EQ(EG_Window_OpenCount(), 1);
    // Hidden by its owner, shown again by the next run.
    EG_ListBox_Hide(list);
    EXPECT_EQ(Run(list, {[] { Tap(kA); }}), 40);
    EXPECT_FALSE(EG_Window_IsHidden(list->window));
    EG_ListBox_Hide(list);
}

// ---- Items --------------------------------------------------------------------------------------

TEST_F(ListBoxTest, ItemsAreKeptSortedAndReadBack)
{
    EG_ListBox* list = EG_ListBox_New(screen.surface());
    lists.push_back(list);
    EXPECT_EQ(list->colour.r, 127);
    EXPECT_EQ(EG_ListBox_GetCount(list), 0);
    struct Added {
        const char* text;
        int v1, v2;
    };
    for (const Added& a : {Added{"beta", 1, 10}, Added{"Alpha", 2, 20}, Added{"alpha", 3, 30},
                           Added{"BETA", 4, 40}, Added{"_x", 5, 50}, Added{"\xA3" "5", 6, 60},
                           Added{"Zed", 7, 70}})
        EXPECT_TRUE(EG_ListBox_AddItem(list, a.text, a.v1, a.v2));
    EG_ListBox_Sort(list);
    // Case ignored, letters folded to lower case (so '_', 95, comes before
    // them); equal texts keep their order; bytes above 127 last.
    const std::vector<std::string> texts = {"_x", "Alpha", "alpha", "beta", "BETA", "Zed", "\xA3" "5"};
    const std::vector<int> values = {5, 2, 3, 1, 4, 7, 6};
    ASSERT_EQ(EG_ListBox_GetCount(list), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(EG_ListBox_GetItemText(list, i), texts[i]);
        EXPECT_EQ(EG_ListBox_GetItemValue1(list, i), values[i]);
        EXPECT_EQ(EG_ListBox_GetItemValue2(list, i), values[i] * 10);
    }
    EXPECT_EQ(EG_ListBox_GetItemText(list, 7), nullptr);
    EXPECT_EQ(EG_ListBox_GetItemText(list, -1), nullptr);
    EXPECT_EQ(EG_ListBox_GetItemValue1(list, 7), 0);
    EXPECT_EQ(EG_ListBox_GetItemValue2(list, -1), 0);

    // Texts and titles are cut to their limits.
    const std::string long_text(300, 'x');
    EG_ListBox_AddItem(list, long_text.c_str(), 0, 0);
    EXPECT_EQ(EG_ListBox_GetItemText(list, 7), long_text.substr(0, 256));
    EG_ListBox_AddItem(list, nullptr, 0, 0);
    EXPECT_STREQ(EG_ListBox_GetItemText(list, 8), "");
    EG_ListBox_SetTitle(list, long_text.c_str());
    EXPECT_EQ(std::string(list->title), long_text.substr(0, 64));
    // Null lists are reported, not followed.
    const Lines said = Messages([] {
        EXPECT_EQ(EG_ListBox_Run(nullptr), -1);
        EXPECT_EQ(EG_ListBox_GetCount(nullptr), 0);
    });
    EXPECT_EQ(said, Lines({"EG_ListBox pointer is NULL.", "EG_ListBox pointer is NULL."}));
}

TEST_F(ListBoxTest, ThousandsOfItemsAreAddedAndSorted)
{
    EG_ListBox* list = EG_ListBox_New(screen.surface());
    lists.push_back(list);
    for (int i = 2000; i > 0; --i) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%04d", i % 2 ? "GAME" : "game", i);
        ASSERT_TRUE(EG_ListBox_AddItem(list, text, i, 0));
    }
    EG_ListBox_Sort(list);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(EG_ListBox_GetItemValue1(list, i), i + 1);
}

// ---- On the screen --------------------------------------------------------------------------------

TEST_F(ListBoxTest, TheCursorRowIsDarkerOnTheScreen)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        EG_ListBox* list = Make(3);
        EG_ListBox_SetSelection(list, 1);
        // Rows at (18, 105 + 10 i, 284, 10); the box (12, 101, 296, 39).
        std::vector<std::vector<Uint8>> rows;
        auto look = [&] { rows.push_back({At(19, 106), At(19, 116), At(19, 126)}); };
        Run(list, {look, [] { Commands(GUI_DOWN, 1); }, look});
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], std::vector<Uint8>({kGrey, kShadow, kGrey}));
        EXPECT_EQ(rows[1], std::vector<Uint8>({kGrey, kGrey, kShadow}));
        EXPECT_EQ(At(12, 101), kDark);  // the sunken box
        EXPECT_EQ(At(307, 139), kLight);
        EXPECT_EQ(At(10, 96), kLight);  // the raised window
        EXPECT_EQ(At(309, 143), kDark);
        EG_ListBox_Hide(list);
    }
}

TEST_F(ListBoxTest, AnItemLongerThanItsRowIsClipped)
{
    const std::string bars(256, '|');
    struct Case {
        const char* what;
        int count, alignment;
        bool flipped;
        int row_y, last_ink, row_end;  // the long item's row; ink; where the row ends
    };
    const Case cases[] = {
        // One '|' every 5 pixels from x 18: the last that fits starts at 298.
        {"3 items", 3, 2, false, 115, 298, 302},
        {"3 items, flipped", 3, 2, true, 115, 298, 302},
        {"3 items, centred", 3, 0, false, 115, 298, 302},
        {"3 items, right-aligned", 3, 1, true, 115, 298, 302},
        // With the slide bar the rows start at 12 and end at 296.
        {"40 items", 40, 2, false, 55, 292, 296},
        {"40 items, flipped", 40, 2, true, 55, 292, 296},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        EG_ListBox* list = EG_ListBox_New(screen.surface());
        lists.push_back(list);
        EG_ListBox_SetAlignment(list, c.alignment);
        for (int i = 0; i < c.count; ++i)
            EG_ListBox_AddItem(list, i == 1 ? bars.c_str() : "", 0, 0);
        screen.Clear();
        std::vector<int> ink_after, ink_at;
        Run(list, {[&] {
            for (int y = 0; y < 240; ++y) {
                for (int x = c.row_end; x < 320; ++x)
                    if (At(x, y) == kBlack)
                        ink_after.push_back(x);
            }
            ink_at.push_back(At(c.last_ink, c.row_y + 2) == kBlack);
            ink_at.push_back(At(c.last_ink - 5, c.row_y + 2) == kBlack);
        }});
        EXPECT_TRUE(ink_after.empty()) << ink_after.size() << " ink pixels, first at x " << ink_after[0];
        EXPECT_EQ(ink_at, std::vector<int>({1, 1}));
        EXPECT_TRUE(screen.GuardsIntact());
        EG_ListBox_Hide(list);
    }
}

}  // namespace
