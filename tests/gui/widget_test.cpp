// The widget record: creation, names and IDs, the stopped rule over painting
// and events, the default and shared callbacks, the helpers kinds start
// their callbacks with, and the payload guard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "gui/box.h"
#include "gui/gui_fixture.h"
#include "gui/label.h"
#include "gui/widget.h"
#include "gui/widget_fixture.h"
#include "gui/window.h"

namespace {

using namespace guitest;

class WidgetTest : public testing::Test {
protected:
    void SetUp() override { ProbeLog().clear(); }
    void TearDown() override
    {
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_TRUE(screen.GuardsIntact());
    }
    GuardedScreen screen;
};

TEST_F(WidgetTest, ANewWidgetIsDetachedShownEnabledAndGrey)
{
    const Uint32 before = EG_Widget_GetIDCounter();
    EG_Widget* widget = EG_Widget_Create("w", 0xCAFEF00D);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->id, before + 1);
    EXPECT_EQ(EG_Widget_GetPayloadType(widget), 0xCAFEF00Du);
    EXPECT_STREQ(EG_Widget_GetName(widget), "w");
    EXPECT_EQ(EG_Widget_GetPayload(widget), nullptr);
    EXPECT_EQ(EG_Widget_GetWindow(widget), nullptr);
    EXPECT_EQ(EG_Widget_GetWindowIndex(widget), -1);
    EXPECT_EQ(EG_Widget_GetVisibleFlag(widget), 1);
    EXPECT_EQ(EG_Widget_GetEnabledFlag(widget), 1);
    EXPECT_EQ(EG_Widget_GetCanGetFocusFlag(widget), 1);
    EXPECT_EQ(EG_Widget_IsStopped(widget), 0);
    EXPECT_EQ(EG_Widget_GetSmartFocusAuto(widget), 1);
    EXPECT_EQ(EG_Widget_GetRaiseSmartFocusEvent(widget), 0);
    const SDL_Color c = EG_Widget_GetBackgroundColor(widget);
    EXPECT_EQ(std::vector<int>({c.r, c.g, c.b, c.unused}), std::vector<int>({127, 127, 127, 0}));
    const SDL_Rect a = EG_Widget_GetDimension(widget);
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h}), std::vector<int>({0, 0, 0, 0}));
    EXPECT_STREQ(EG_Widget_GetStringValue(widget), "");
    Sint32 s1 = -1, s2 = -1;
    EXPECT_TRUE(EG_Widget_GetSpare(widget, &s1, &s2));
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    for (EG_Widget* link : {EG_Widget_GetSmartFocusLeft(widget), EG_Widget_GetSmartFocusRight(widget),
                            EG_Widget_GetSmartFocusUp(widget), EG_Widget_GetSmartFocusDown(widget)})
        EXPECT_EQ(link, nullptr);
    EXPECT_EQ(widget->on_click, nullptr);
    EXPECT_EQ(widget->on_event, nullptr);
    EXPECT_EQ(widget->on_smartfocus_data, nullptr);
    // The second widget gets the next ID.
    EG_Widget* second = EG_Widget_Create("second", 1);
    EXPECT_EQ(second->id, widget->id + 1);
    EG_Widget_FreeStruct(second);
    EG_Widget_FreeStruct(widget);
}

TEST_F(WidgetTest, NamesUpTo256CharactersAndGeneratedFromTheID)
{
    struct Case {
        const char* what;
        std::string name;  // "<null>" for none
        bool created;
        const char* stored;  // null: the name itself
    };
    const Case cases[] = {
        {"null", "<null>", true, "0x0000002A"},
        {"empty", "", true, nullptr},
        {"256 characters", std::string(256, 'n'), true, nullptr},
        {"257 characters", std::string(257, 'n'), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EG_Widget_SetIDCounter(41);  // the next widget is 42
        EG_Widget* widget = nullptr;
        const Lines out = Messages([&] {
            widget = EG_Widget_Create(c.name == "<null>" ? nullptr : c.name.c_str(), 7);
        });
        if (!c.created) {
            EXPECT_EQ(widget, nullptr);
            EXPECT_EQ(out, Lines({"name_ptr string too long or NULL."}));
            continue;
        }
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(out, Lines());
        EXPECT_EQ(widget->id, 42u);
        EXPECT_EQ(std::string(widget->name), c.stored ? std::string(c.stored) : c.name);
        EG_Widget_FreeStruct(widget);
    }

    // Renaming: a null name takes the ID again; a long one leaves the old name.
    EG_Widget_SetIDCounter(0xABCDEF00);
    EG_Widget* widget = EG_Widget_Create("old", 7);
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Widget_SetName(widget, std::string(300, 'x').c_str())); }),
              Lines({"name_ptr string too long or NULL."}));
    EXPECT_STREQ(widget->name, "old");
    EXPECT_TRUE(EG_Widget_SetName(widget, nullptr));
    EXPECT_STREQ(widget->name, "0xABCDEF01");
    EG_Widget_FreeStruct(widget);
}

TEST_F(WidgetTest, TheIDCounterSkipsZeroWhenItWraps)
{
    EG_Widget_SetIDCounter(0xFFFFFFFE);
    std::vector<Uint32> ids;
    const Lines out = Messages([&] {
        for (int i = 0; i < 3; ++i) {
            EG_Widget* widget = EG_Widget_Create(nullptr, 1);
            ids.push_back(widget->id);
            EG_Widget_FreeStruct(widget);
        }
    });
    EXPECT_EQ(ids, std::vector<Uint32>({0xFFFFFFFF, 1, 2}));
    EXPECT_EQ(out, Lines({"EG_Widget struct ID counter wrapped."}));
}

// The stopped flag overrides visible and enabled without changing them.
TEST_F(WidgetTest, StoppedWidgetsAreNeitherVisibleNorEnabledNorPaintedNorReached)
{
    struct Case {
        int visible, enabled, stopped;
        bool is_visible, is_enabled, painted, reached;
    };
    const Case cases[] = {
        {1, 1, 0, true, true, true, true},
        {1, 1, 1, false, false, false, false},
        {0, 1, 0, false, true, false, true},
        {1, 0, 0, true, false, true, false},
        {0, 0, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.visible) + std::to_string(c.enabled) + std::to_string(c.stopped));
        ProbeLog().clear();
        EG_Widget* widget = MakeProbe("p");
        EG_Widget_SetVisibleFlag(widget, c.visible);
        EG_Widget_SetEnabledFlag(widget, c.enabled);
        EG_Widget_SetStoppedFlag(widget, c.stopped);
        EXPECT_EQ(EG_Widget_IsVisible(widget), c.is_visible ? EG_TRUE : EG_FALSE);
        EXPECT_EQ(EG_Widget_IsEnabled(widget), c.is_enabled ? EG_TRUE : EG_FALSE);
        EXPECT_EQ(EG_Widget_CanGetFocus(widget), c.stopped ? EG_FALSE : EG_TRUE);
        // The flags read as they were written.
        EXPECT_EQ(EG_Widget_GetVisibleFlag(widget), c.visible);
        EXPECT_EQ(EG_Widget_GetEnabledFlag(widget), c.enabled);

        // A skipped paint is a success; the probe's own paint says false.
        Probe(widget)->paint_result = EG_FALSE;
        Probe(widget)->consume = EG_TRUE;
        EXPECT_EQ(EG_Widget_Repaint(widget), c.painted ? EG_FALSE : EG_TRUE);
        EXPECT_EQ(EG_Widget_CallPaint(widget, EG_MakeRect(1, 2, 3, 4)), c.painted ? EG_FALSE : EG_TRUE);
        SDL_Event event = UserCode(99);
        EXPECT_EQ(EG_Widget_CallEvent(widget, &event), c.reached ? EG_TRUE : EG_FALSE);
        std::vector<std::string> expected;
        if (c.painted)
            expected = {"paint:p", "paint:p"};
        if (c.reached)
            expected.push_back("event:p:" + std::to_string(SDL_USEREVENT) + ":99");
        EXPECT_EQ(ProbeLog(), expected);
        EG_Widget_Free(widget);
    }
}

TEST_F(WidgetTest, DefaultCallbacksSayWhichSlotWasCalled)
{
    EG_Widget* widget = EG_Widget_Create("plain", 1);
    SDL_Event event = UserCode(1);
    struct Case {
        const char* message;
        std::function<EG_BOOL()> call;
    };
    const Case cases[] = {
        {"EG_Widget Callback_Paint function called", [&] { return EG_Widget_Repaint(widget); }},
        {"EG_Widget Callback_Event function called", [&] { return EG_Widget_CallEvent(widget, &event); }},
        {"EG_Widget Callback_Visible called", [&] { return EG_Widget_CallVisible(widget, 0); }},
        {"EG_Widget Callback_Enabled called", [&] { return EG_Widget_CallEnabled(widget, 0); }},
        {"EG_Widget Callback_GotFocus called", [&] { return EG_Widget_CallGotFocus(widget); }},
        {"EG_Widget Callback_LostFocus called", [&] { return EG_Widget_CallLostFocus(widget); }},
        {"EG_Widget Callback_Stopped called", [&] { return EG_Widget_CallStopped(widget, 1); }},
        {"EG_Widget Callback_Attached called",
         [&] { return EG_Widget_CallAttach(widget, EG_TYPE_WINDOW, nullptr, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EG_BOOL result = EG_TRUE;
        EXPECT_EQ(Messages([&] { result = c.call(); }), Lines({c.message}));
        EXPECT_EQ(result, EG_FALSE);
        EXPECT_EQ(widget->stopped, 0);  // the defaults change nothing
        EXPECT_EQ(widget->visible, 1);
    }
    // The default destroy releases the record (the leak check sees it) but
    // not a payload it knows nothing of.
    char payload[8];
    widget->payload_ptr = payload;
    EXPECT_EQ(Messages([&] { EG_Widget_Free(widget); }),
              Lines({"EG_Widget Callback_Destroy function called"}));
}

TEST_F(WidgetTest, EmptySlotsDoNothingAndAWidgetWithoutDestroyIsNotFreed)
{
    EG_Widget* widget = MakeProbe("p");
    EG_Widget_SetCallback_Paint(widget, nullptr);
    EG_Widget_SetCallback_Event(widget, nullptr);
    EG_Widget_SetCallback_GotFocus(widget, nullptr);
    SDL_Event event = UserCode(1);
    const Lines out = Messages([&] {
        EXPECT_FALSE(EG_Widget_Repaint(widget));
        EXPECT_FALSE(EG_Widget_CallEvent(widget, &event));
        EXPECT_FALSE(EG_Widget_CallGotFocus(widget));
    });
    EXPECT_EQ(out, Lines());

    EG_Widget_SetCallback_Destroy(widget, nullptr);
    EXPECT_EQ(Messages([&] { EG_Widget_Free(widget); }),
              Lines({"EG_Widget.func_destroy_ptr = NULL, widget not freed!"}));
    // Still there to be used and released.
    EXPECT_STREQ(widget->name, "p");
    EG_SharedCallback_Destroy(widget);
}

TEST_F(WidgetTest, NullWidgetsAreReportedAndGiveFailures)
{
    EXPECT_EQ(Messages([] {
                  EXPECT_FALSE(EG_Widget_IsVisible(nullptr));
                  EXPECT_FALSE(EG_Widget_SetDimension(nullptr, EG_MakeRect(1, 1, 1, 1)));
                  EXPECT_EQ(EG_Widget_GetName(nullptr), nullptr);
                  EXPECT_EQ(EG_Widget_GetID(nullptr), 0u);
                  const SDL_Color c = EG_Widget_GetBackgroundColor(nullptr);
                  EXPECT_EQ(c.r + c.g + c.b, 0);
                  EXPECT_FALSE(EG_Widget_SetOnClick(nullptr, nullptr, nullptr));
                  EXPECT_FALSE(EG_Widget_CallPaint(nullptr, EG_MakeRect(0, 0, 1, 1)));
              }),
              Lines(7, "EG_Widget pointer is NULL."));
    EXPECT_EQ(Messages([] { EG_Widget_Free(nullptr); }), Lines({"EG_Widget pointer is NULL."}));
    EXPECT_EQ(Messages([] { EG_SharedCallback_Destroy(nullptr); }),
              Lines({"Tried to Destroy Box with widget_ptr=NULL"}));
}

TEST_F(WidgetTest, StringValuesUpTo1024Characters)
{
    EG_Widget* widget = EG_Widget_Create("s", 1);
    EXPECT_TRUE(EG_Widget_SetStringValue(widget, std::string(1024, 'v').c_str()));
    EXPECT_EQ(std::string(EG_Widget_GetStringValue(widget)), std::string(1024, 'v'));
    for (const char* refused : {static_cast<const char*>(nullptr), "1025"}) {
        const std::string text = refused ? std::string(1025, 'w') : std::string();
        EXPECT_EQ(Messages([&] {
                      EXPECT_FALSE(EG_Widget_SetStringValue(widget, refused ? text.c_str() : nullptr));
                  }),
                  Lines({"New widget string value is too long"}));
        EXPECT_EQ(std::string(EG_Widget_GetStringValue(widget)), std::string(1024, 'v'));
    }
    EG_Widget_FreeStruct(widget);
}

TEST_F(WidgetTest, UserCallbacksGetTheirDataUntilCleared)
{
    struct Seen {
        std::vector<std::string> calls;
    } seen;
    EG_Widget* widget = EG_Widget_Create("u", 1);
    auto plain = [](EG_Widget* w, void* data) {
        static_cast<Seen*>(data)->calls.push_back(std::string("plain:") + w->name);
    };
    EG_Widget_SetOnChange(widget, plain, &seen);
    EG_Widget_SetOnClick(widget, plain, &seen);
    EG_Widget_SetOnFocus(widget, plain, &seen);
    EG_Widget_SetOnSpare(widget, plain, &seen);
    EG_Widget_SetOnEvent(widget, [](EG_Widget*, SDL_Event* e, void* data) {
        static_cast<Seen*>(data)->calls.push_back("event:" + std::to_string(e->user.code));
    }, &seen);
    EG_Widget_SetOnSmartFocus(widget, [](EG_Widget*, int direction, void* data) {
        static_cast<Seen*>(data)->calls.push_back("smart:" + std::to_string(direction));
    }, &seen);
    SDL_Event event = UserCode(5);
    auto call_all = [&] {
        EG_Widget_CallOnChange(widget);
        EG_Widget_CallOnClick(widget);
        EG_Widget_CallOnFocus(widget);
        EG_Widget_CallOnSpare(widget);
        EG_Widget_CallOnEvent(widget, &event);
        EG_Widget_CallOnSmartFocus(widget, 3);
    };
    call_all();
    EXPECT_EQ(seen.calls, std::vector<std::string>({"plain:u", "plain:u", "plain:u", "plain:u",
                                                    "event:5", "smart:3"}));
    seen.calls.clear();
    EG_Widget_ClearOnChange(widget);
    EG_Widget_ClearOnClick(widget);
    EG_Widget_ClearOnFocus(widget);
    EG_Widget_ClearOnSpare(widget);
    EG_Widget_ClearOnEvent(widget);
    EG_Widget_ClearOnSmartFocus(widget);
    call_all();
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_EQ(widget->on_click_data, nullptr);
    EG_Widget_FreeStruct(widget);
}

// A position is inside when area.x <= x < area.x + area.w (likewise y), with
// the area's corner compared as a signed value; only mouse events have one.
TEST_F(WidgetTest, EventsAreInsideByTheirPointerPosition)
{
    struct Case {
        const char* what;
        SDL_Rect area;
        SDL_Event event;
        bool inside;
    };
    const Case cases[] = {
        {"left edge", {10, 20, 30, 40}, MouseButton(true, 10, 20), true},
        {"right edge + 1", {10, 20, 30, 40}, MouseButton(true, 40, 20), false},
        {"last column", {10, 20, 30, 40}, MouseButton(false, 39, 59), true},
        {"bottom edge + 1", {10, 20, 30, 40}, MouseButton(false, 39, 60), false},
        {"above", {10, 20, 30, 40}, MouseMotion(15, 19), false},
        {"motion inside", {10, 20, 30, 40}, MouseMotion(15, 21), true},
        {"left of the corner", {10, 20, 30, 40}, MouseMotion(9, 30), false},
        {"area off the left of the screen", {-10, -10, 20, 20}, MouseButton(true, 0, 0), true},
        {"a key", {0, 0, 320, 240}, Key(SDLK_a), false},
        {"a user event", {0, 0, 320, 240}, UserCode(16), false},
    };
    EG_Window* window = EG_Window_Create("w", screen.surface(), EG_MakeColor(127, 127, 127),
                                         EG_MakeRect(0, 0, 0, 0));
    EG_Widget* widget = MakeProbe("p");
    EG_Window_AddChild(window, widget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        widget->area = c.area;
        SDL_Event event = c.event;
        EG_BOOL inside = !c.inside;
        EG_Window* got_window = nullptr;
        void* payload = nullptr;
        EXPECT_TRUE(EG_Widget_GetEventContext(widget, &event, &payload, &got_window, &inside));
        EXPECT_EQ(inside, c.inside ? EG_TRUE : EG_FALSE);
        EXPECT_EQ(got_window, window);
        EXPECT_EQ(payload, widget->payload_ptr);
        EXPECT_EQ(EG_Widget_EventInside(c.area, &event), c.inside ? EG_TRUE : EG_FALSE);
    }
    EG_Window_DestroyAllChildren(window);
    EG_Window_Destroy(window);
}

TEST_F(WidgetTest, PaintAndEventContextsRefuseWhatCannotBeDrawnOrReached)
{
    EG_Window* window = EG_Window_Create("w", screen.surface(), EG_MakeColor(127, 127, 127),
                                         EG_MakeRect(0, 0, 0, 0));
    EG_Widget* widget = MakeProbe("p", EG_MakeRect(5, 6, 7, 8));
    EG_Widget_SetBackgroundColor(widget, EG_MakeColor(255, 0, 0));
    SDL_Event event = UserCode(1);

    // Detached: no window, quietly for painting, with a message for events.
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Widget_GetPaintContext(widget, nullptr, nullptr, nullptr, nullptr, nullptr));
              }),
              Lines());
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Widget_GetEventContext(widget, &event, nullptr, nullptr, nullptr)); }),
              Lines({"Tried to process an SDL event for 'p', even though it has no window (!), riddle me "
                     "this batman!"}));
    EG_Window_AddChild(window, widget);
    // On a hidden window: nothing to draw on, quietly.
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Widget_GetPaintContext(widget, nullptr, nullptr, nullptr, nullptr, nullptr));
              }),
              Lines());
    EG_Window_Show(window);
    SDL_Rect area;
    void* payload;
    EG_Window* got_window;
    SDL_Color colour;
    SDL_Surface* surface;
    ASSERT_TRUE(EG_Widget_GetPaintContext(widget, &area, &payload, &got_window, &colour, &surface));
    EXPECT_EQ(std::vector<int>({area.x, area.y, area.w, area.h}), std::vector<int>({5, 6, 7, 8}));
    EXPECT_EQ(payload, widget->payload_ptr);
    EXPECT_EQ(got_window, window);
    EXPECT_EQ(std::vector<int>({colour.r, colour.g, colour.b}), std::vector<int>({255, 0, 0}));
    EXPECT_EQ(surface, screen.surface());

    EG_Widget_SetVisibleFlag(widget, 0);
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Widget_GetPaintContext(widget, &area, nullptr, nullptr, nullptr, nullptr));
              }),
              Lines({"Tried to render 'p', even though EG_Widget_IsVisible == EG_FALSE."}));
    EXPECT_EQ(Messages([&] {
                  EXPECT_FALSE(EG_Widget_GetPaintContext(nullptr, &area, nullptr, nullptr, nullptr, nullptr));
                  EXPECT_FALSE(EG_Widget_GetEventContext(nullptr, &event, nullptr, nullptr, nullptr));
                  EXPECT_FALSE(EG_Widget_GetEventContext(widget, nullptr, nullptr, nullptr, nullptr));
              }),
              Lines({"Tried to render NULL widget.", "Tried to process SDL Event for a NULL widget.",
                     "Tried to process a NULL SDL Event'p'"}));
    EG_Window_Hide(window);
    EG_Window_DestroyAllChildren(window);
    EG_Window_Destroy(window);
}

TEST_F(WidgetTest, TheKindGuardChecksWidgetTagAndPayloadInThatOrder)
{
    EG_Widget* box = EG_Box_Create("b", 1, EG_MakeColor(127, 127, 127), EG_MakeRect(0, 0, 4, 4));
    EG_Widget* empty = EG_Widget_Create("e", EG_TYPE_LABEL);
    struct Case {
        const char* what;
        EG_Widget* widget;
        const char* message;
    };
    const Case cases[] = {
        {"null", nullptr, "EG_Widget is NULL."},
        {"a box", box, "EG_Widget payload is not of type EG_Label."},
        {"a label without payload", empty, "EG_Widget payload is NULL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Messages([&] {
                      EXPECT_FALSE(EG_Label_SetText(c.widget, "x"));
                      EXPECT_EQ(EG_Label_GetText(c.widget), nullptr);
                  }),
                  Lines(2, c.message));
    }
    // The box's own operations take it, and refuse a label-tagged widget.
    EXPECT_TRUE(EG_Box_SetStyle(box, 2));
    EXPECT_EQ(EG_Box_GetStyle(box), 2);
    EXPECT_EQ(Messages([&] { EXPECT_FALSE(EG_Box_SetStyle(empty, 1)); }),
              Lines({"EG_Widget payload is not of type EG_Box."}));
    EG_Widget_Free(box);
    EG_Widget_FreeStruct(empty);
}

// ---- The shared callbacks --------------------------------------------------------------

TEST_F(WidgetTest, SharedGotFocusAcceptsOnlyEnabledVisibleWidgets)
{
    struct Case {
        int visible, enabled, stopped;
        bool accepted;
    };
    for (const Case& c : {Case{1, 1, 0, true}, Case{0, 1, 0, false}, Case{1, 0, 0, false},
                          Case{1, 1, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.visible) + std::to_string(c.enabled) + std::to_string(c.stopped));
        EG_Widget* widget = EG_Widget_Create("f", 1);
        int focus_calls = 0;
        EG_Widget_SetOnFocus(widget, [](EG_Widget*, void* data) { ++*static_cast<int*>(data); },
                             &focus_calls);
        widget->visible = c.visible;
        widget->enabled = c.enabled;
        widget->stopped = c.stopped;
        EG_BOOL result = EG_FALSE;
        const Lines out = Messages([&] { result = EG_SharedCallback_GotFocus(widget); });
        EXPECT_EQ(result, c.accepted ? EG_TRUE : EG_FALSE);
        EXPECT_EQ(focus_calls, c.accepted ? 1 : 0);
        EXPECT_EQ(out, c.accepted ? Lines()
                                  : Lines({"Tried to set focus to widget 'f' and it's either disabled, "
                                           "stopped or non-visible."}));
        EG_SharedCallback_LostFocus(widget);
        EXPECT_EQ(focus_calls, c.accepted ? 2 : 1);
        EG_Widget_FreeStruct(widget);
    }
    // The refusing and accepting ones do nothing but answer.
    EG_Widget* widget = EG_Widget_Create("r", 1);
    EXPECT_FALSE(EG_SharedCallback_RefuseEnabled(widget, 1));
    EXPECT_FALSE(EG_SharedCallback_RefuseGotFocus(widget));
    EXPECT_TRUE(EG_SharedCallback_AcceptLostFocus(widget));
    EXPECT_TRUE(EG_SharedCallback_AcceptAttached(widget, EG_TYPE_WINDOW, nullptr, 1));
    EXPECT_EQ(widget->enabled, 1);
    EG_Widget_FreeStruct(widget);
}

TEST_F(WidgetTest, SharedEventHandsPointerEventsInsideToOnEventAndNeverConsumes)
{
    EG_Window* window = EG_Window_Create("w", screen.surface(), EG_MakeColor(127, 127, 127),
                                         EG_MakeRect(0, 0, 0, 0));
    EG_Widget* label = EG_Label_Create("l", EG_MakeColor(127, 127, 127), 0, "", EG_MakeRect(10, 10, 10, 10));
    std::vector<int> seen;
    EG_Widget_SetOnEvent(label, [](EG_Widget*, SDL_Event* e, void* data) {
        static_cast<std::vector<int>*>(data)->push_back(e->button.x);
    }, &seen);
    SDL_Event in = MouseButton(true, 12, 12), out = MouseButton(true, 25, 12);
    // Not on a window: nothing.
    EXPECT_FALSE(EG_SharedCallback_Event(label, &in));
    EXPECT_TRUE(seen.empty());
    EG_Window_AddChild(window, label);
    EXPECT_FALSE(EG_SharedCallback_Event(label, &in));
    EXPECT_FALSE(EG_SharedCallback_Event(label, &out));
    EXPECT_EQ(seen, std::vector<int>({12}));
    EG_Window_DestroyAllChildren(window);
    EG_Window_Destroy(window);
}

TEST_F(WidgetTest, SharedVisibleAndEnabledRepaintOnAWindow)
{
    EG_Window* window = EG_Window_Create("w", screen.surface(), EG_MakeColor(127, 127, 127),
                                         EG_MakeRect(100, 100, 50, 50));
    EG_Widget* widget = MakeProbe("p", EG_MakeRect(110, 110, 10, 10));
    EG_Widget_SetBackgroundColor(widget, EG_MakeColor(255, 0, 0));
    EG_Window_AddChild(window, widget);
    EG_Window_Show(window);
    EXPECT_EQ(screen.at(115, 115), kRed);
    // Hidden: the window paints its background over where the widget was.
    EXPECT_TRUE(EG_SharedCallback_Visible(widget, 0));
    EXPECT_EQ(widget->visible, 0);
    EXPECT_EQ(screen.at(110, 110), kGrey);
    EXPECT_EQ(screen.at(119, 119), kGrey);
    EXPECT_EQ(screen.at(120, 115), kGrey);  // the window's own fill around it
    EXPECT_EQ(screen.Count(kRed), 0);
    // Shown again: the widget paints itself.
    ProbeLog().clear();
    EXPECT_TRUE(EG_SharedCallback_Visible(widget, 1));
    EXPECT_EQ(ProbeLog(), std::vector<std::string>({"paint:p"}));
    EXPECT_EQ(screen.Count(kRed), 100);
    // Enabled and colour changes repaint it; stopping does not.
    ProbeLog().clear();
    EXPECT_TRUE(EG_SharedCallback_Enabled(widget, 0));
    EXPECT_EQ(widget->enabled, 0);
    EXPECT_TRUE(EG_Widget_SetBackgroundColor(widget, EG_MakeColor(255, 255, 255)));
    EXPECT_EQ(screen.Count(kWhite), 100);
    EXPECT_TRUE(EG_SharedCallback_Stopped(widget, 1));
    EXPECT_EQ(widget->stopped, 1);
    EXPECT_TRUE(EG_Widget_SetBackgroundColor(widget, EG_MakeColor(255, 0, 0)));  // stopped: not painted
    EXPECT_EQ(ProbeLog(), std::vector<std::string>({"paint:p", "paint:p"}));
    EXPECT_EQ(Messages([] {
                  EXPECT_FALSE(EG_SharedCallback_Visible(nullptr, 1));
                  EXPECT_FALSE(EG_SharedCallback_Enabled(nullptr, 1));
              }),
              Lines({"EG_Widget pointer is NULL.", "Changing widget '' visible state failed (returned false).",
                     "EG_Widget pointer is NULL.", "Changing widget '' enabled state failed (returned false)."}));
    EG_Window_Hide(window);
    EG_Window_DestroyAllChildren(window);
    EG_Window_Destroy(window);
}

}  // namespace
