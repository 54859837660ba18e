// Button input through the SDL queue: each raw event is pushed, polled and
// translated as a modal loop does, and the GUI commands it posts are polled
// back; key repeat by ticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/graphics.h"
#include "gui/input.h"

namespace {

using Commands = std::vector<int>;

SDL_Event Key(bool down, SDLKey key)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event Button(bool down, int button)
{
    SDL_Event e{};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.type = e.type;
    e.jbutton.which = 0;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event Quit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    e.quit.type = SDL_QUIT;
    return e;
}

SDL_Event KeyDown(SDLKey key) { return Key(true, key); }
SDL_Event KeyUp(SDLKey key) { return Key(false, key); }
SDL_Event Down(int button) { return Button(true, button); }
SDL_Event Up(int button) { return Button(false, button); }

std::string Describe(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: return "quit";
    case SDL_KEYDOWN: return "key down " + std::to_string(e.key.keysym.sym);
    case SDL_KEYUP: return "key up " + std::to_string(e.key.keysym.sym);
    case SDL_JOYBUTTONDOWN: return "button down " + std::to_string(e.jbutton.button);
    case SDL_JOYBUTTONUP: return "button up " + std::to_string(e.jbutton.button);
    default: return "event " + std::to_string(e.type);
    }
}

class InputTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override { Fresh(false); }
    void TearDown() override { EXPECT_EQ(Drain(false), Commands{}) << "commands left unread"; }

    // Nothing held, no lock, the last orientation the given one, the
    // interval a modal loop's, the queue empty.
    void Fresh(bool flipped)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        button_initrepeat();
        button_setrepeatinterval(GUI_REPEAT_MODAL);
        const SDL_Event nothing = KeyUp(SDLK_F12);
        button_translateevent(&nothing, flipped);
        ASSERT_EQ(Drain(flipped), Commands{});
    }

    // Polls the queue empty as a modal loop does: commands are collected,
    // anything else is translated (and what it posts polled in turn).
    static Commands Drain(bool flipped)
    {
        Commands posted;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            const int command = button_command(event);
            if (command >= 0)
                posted.push_back(command);
            else
                button_translateevent(&event, flipped);
        }
        return posted;
    }

    // One raw event through the queue.
    static Commands Feed(SDL_Event event, bool flipped)
    {
        EXPECT_EQ(SDL_PushEvent(&event), 0);
        return Drain(flipped);
    }

    // One loop pass's tick.
    static Commands Tick(bool flipped = false)
    {
        button_repeattick();
        return Drain(flipped);
    }

    // The ticks (1-based) at which commands were posted, over n ticks.
    static std::vector<std::pair<int, Commands>> TickFor(int n, bool flipped = false)
    {
        std::vector<std::pair<int, Commands>> posts;
        for (int t = 1; t <= n; ++t) {
            Commands c = Tick(flipped);
            if (!c.empty())
                posts.push_back({t, c});
        }
        return posts;
    }
};

// ---- The translation tables, row by row ----------------------------------------------

// After the events before it, one event posts `posted`; then whatever is held
// posts `repeated` at the fifth tick (the interval) and nothing before.
struct Row {
    std::vector<SDL_Event> before;
    SDL_Event event;
    Commands posted;
    Commands repeated;
};

constexpr int Ls = GUI_LEFT, Rs = GUI_RIGHT, Us = GUI_UP, Ds = GUI_DOWN, Pr = GUI_PRESS,
              Cl = GUI_CLOSE, Sp = GUI_SELECT_PRESSED, Sr = GUI_SELECT_RELEASED;

class TranslationTest : public InputTest {
protected:
    void Check(const std::vector<Row>& rows, bool flipped)
    {
        for (const Row& row : rows) {
            std::string name;
            for (const SDL_Event& e : row.before)
                name += Describe(e) + ", ";
            name += Describe(row.event);
            SCOPED_TRACE(name + (flipped ? " (flipped)" : " (normal)"));
            Fresh(flipped);
            for (const SDL_Event& e : row.before)
                Feed(e, flipped);
            EXPECT_EQ(Feed(row.event, flipped), row.posted);
            std::vector<std::pair<int, Commands>> expected;
            if (!row.repeated.empty())
                expected.push_back({GUI_REPEAT_MODAL, row.repeated});
            EXPECT_EQ(TickFor(GUI_REPEAT_MODAL, flipped), expected);
        }
        Fresh(false);
    }
};

TEST_F(TranslationTest, NormalOrientation)
{
    const std::vector<Row> rows = {
        {{}, Quit(), {Cl}, {}},
        {{}, KeyDown(SDLK_ESCAPE), {Cl}, {}},
        {{}, KeyUp(SDLK_ESCAPE), {}, {}},
        // The cursor keys press the keyboard's direction slots.
        {{}, KeyDown(SDLK_LEFT), {Ls}, {Ls}},
        {{}, KeyDown(SDLK_RIGHT), {Rs}, {Rs}},
        {{}, KeyDown(SDLK_UP), {Us}, {Us}},
        {{}, KeyDown(SDLK_DOWN), {Ds}, {Ds}},
        {{KeyDown(SDLK_LEFT)}, KeyUp(SDLK_LEFT), {}, {}},
        {{KeyDown(SDLK_RIGHT)}, KeyUp(SDLK_RIGHT), {}, {}},
        {{KeyDown(SDLK_UP)}, KeyUp(SDLK_UP), {}, {}},
        {{KeyDown(SDLK_DOWN)}, KeyUp(SDLK_DOWN), {}, {}},
        // Return selects without repeating.
        {{}, KeyDown(SDLK_RETURN), {Pr, Sp}, {}},
        {{KeyDown(SDLK_RETURN)}, KeyUp(SDLK_RETURN), {Sr}, {}},
        // The stick.
        {{}, Down(2), {Ls}, {Ls}},
        {{}, Down(6), {Rs}, {Rs}},
        {{}, Down(0), {Us}, {Us}},
        {{}, Down(1), {Us}, {Us}},
        {{}, Down(7), {Us}, {Us}},
        {{}, Down(4), {Ds}, {Ds}},
        {{}, Down(3), {Ds}, {Ds}},
        {{}, Down(5), {Ds}, {Ds}},
        // A second upward (downward) button while the lock is set.
        {{Down(0)}, Down(1), {}, {Us}},
        {{Down(1)}, Down(7), {}, {Us}},
        {{Down(7)}, Down(0), {}, {Us}},
        {{Down(4)}, Down(3), {}, {Ds}},
        {{Down(3)}, Down(5), {}, {Ds}},
        {{Down(5)}, Down(4), {}, {Ds}},
        // The locks are separate: up does not lock down.
        {{Down(0)}, Down(4), {Ds}, {Us, Ds}},
        {{Down(2)}, Up(2), {}, {}},
        {{Down(6)}, Up(6), {}, {}},
        {{Down(0)}, Up(0), {}, {}},
        {{Down(1)}, Up(1), {}, {}},
        {{Down(7)}, Up(7), {}, {}},
        {{Down(4)}, Up(4), {}, {}},
        {{Down(3)}, Up(3), {}, {}},
        {{Down(5)}, Up(5), {}, {}},
        // Up clears its lock: the next press posts again.
        {{Down(0), Up(0)}, Down(1), {Us}, {Us}},
        {{Down(4), Up(4)}, Down(5), {Ds}, {Ds}},
        // Click and the face buttons select without repeating.
        {{}, Down(18), {Pr, Sp}, {}},
        {{}, Down(12), {Pr, Sp}, {}},
        {{}, Down(13), {Pr, Sp}, {}},
        {{}, Down(14), {Pr, Sp}, {}},
        {{}, Down(15), {Pr, Sp}, {}},
        {{Down(18)}, Up(18), {Sr}, {}},
        {{Down(12)}, Up(12), {Sr}, {}},
        {{Down(13)}, Up(13), {Sr}, {}},
        {{Down(14)}, Up(14), {Sr}, {}},
        {{Down(15)}, Up(15), {Sr}, {}},
        {{}, Up(9), {Cl}, {}},
        // Anything else.
        {{}, Down(9), {}, {}},
        {{}, Down(8), {}, {}},
        {{}, Up(8), {}, {}},
        {{}, Down(10), {}, {}},
        {{}, Up(10), {}, {}},
        {{}, Down(11), {}, {}},
        {{}, Up(11), {}, {}},
        {{}, Down(16), {}, {}},
        {{}, Up(16), {}, {}},
        {{}, Down(17), {}, {}},
        {{}, Up(17), {}, {}},
        {{}, KeyDown(SDLK_a), {}, {}},
        {{}, KeyDown(SDLK_SPACE), {}, {}},
        {{}, KeyDown(SDLK_KP_ENTER), {}, {}},
    };
    Check(rows, false);
}

TEST_F(TranslationTest, FlippedOrientation)
{
    const std::vector<Row> rows = {
        {{}, Quit(), {Cl}, {}},
        {{}, KeyDown(SDLK_ESCAPE), {Cl}, {}},
        // Each cursor key moves the other way.
        {{}, KeyDown(SDLK_RIGHT), {Ls}, {Ls}},
        {{}, KeyDown(SDLK_LEFT), {Rs}, {Rs}},
        {{}, KeyDown(SDLK_DOWN), {Us}, {Us}},
        {{}, KeyDown(SDLK_UP), {Ds}, {Ds}},
        {{KeyDown(SDLK_RIGHT)}, KeyUp(SDLK_RIGHT), {}, {}},
        {{KeyDown(SDLK_LEFT)}, KeyUp(SDLK_LEFT), {}, {}},
        {{KeyDown(SDLK_DOWN)}, KeyUp(SDLK_DOWN), {}, {}},
        {{KeyDown(SDLK_UP)}, KeyUp(SDLK_UP), {}, {}},
        {{}, KeyDown(SDLK_RETURN), {Pr, Sp}, {}},
        {{KeyDown(SDLK_RETURN)}, KeyUp(SDLK_RETURN), {Sr}, {}},
        // The stick, reversed.
        {{}, Down(6), {Ls}, {Ls}},
        {{}, Down(2), {Rs}, {Rs}},
        {{}, Down(4), {Us}, {Us}},
        {{}, Down(5), {Us}, {Us}},
        {{}, Down(3), {Us}, {Us}},
        {{}, Down(0), {Ds}, {Ds}},
        {{}, Down(7), {Ds}, {Ds}},
        {{}, Down(1), {Ds}, {Ds}},
        {{Down(4)}, Down(5), {}, {Us}},
        {{Down(5)}, Down(3), {}, {Us}},
        {{Down(3)}, Down(4), {}, {Us}},
        {{Down(0)}, Down(7), {}, {Ds}},
        {{Down(7)}, Down(1), {}, {Ds}},
        {{Down(1)}, Down(0), {}, {Ds}},
        {{Down(6)}, Up(6), {}, {}},
        {{Down(2)}, Up(2), {}, {}},
        {{Down(4)}, Up(4), {}, {}},
        {{Down(5)}, Up(5), {}, {}},
        {{Down(3)}, Up(3), {}, {}},
        {{Down(0)}, Up(0), {}, {}},
        {{Down(7)}, Up(7), {}, {}},
        {{Down(1)}, Up(1), {}, {}},
        {{Down(4), Up(4)}, Down(3), {Us}, {Us}},
        {{Down(0), Up(0)}, Down(1), {Ds}, {Ds}},
        // Click selects; the volume buttons select with a repeating press.
        {{}, Down(18), {Pr, Sp}, {}},
        {{}, Down(16), {Pr, Sp}, {Pr}},
        {{}, Down(17), {Pr, Sp}, {Pr}},
        {{Down(18)}, Up(18), {Sr}, {}},
        {{Down(16)}, Up(16), {Sr}, {}},
        {{Down(17)}, Up(17), {Sr}, {}},
        // Click shares the volume buttons' slot: its release stops their repeat.
        {{Down(16)}, Up(18), {Sr}, {}},
        {{}, Up(9), {Cl}, {}},
        // The face buttons are a direction pad: no select, and their up
        // events post nothing.
        {{}, Down(12), {Rs}, {Rs}},
        {{}, Down(13), {Ls}, {Ls}},
        {{}, Down(14), {Us}, {Us}},
        {{}, Down(15), {Ds}, {Ds}},
        {{Down(12)}, Up(12), {}, {}},
        {{Down(13)}, Up(13), {}, {}},
        {{Down(14)}, Up(14), {}, {}},
        {{Down(15)}, Up(15), {}, {}},
        // The face buttons set no lock.
        {{Down(14)}, Down(4), {Us}, {Us}},
        // Anything else.
        {{}, Down(9), {}, {}},
        {{}, Down(8), {}, {}},
        {{}, Up(8), {}, {}},
        {{}, Down(10), {}, {}},
        {{}, Up(10), {}, {}},
        {{}, Down(11), {}, {}},
        {{}, Up(11), {}, {}},
        {{}, KeyDown(SDLK_a), {}, {}},
    };
    Check(rows, true);
}

// ---- Key repeat --------------------------------------------------------------------

TEST_F(InputTest, HeldDirectionPostsAtOnceThenEveryIntervalUntilReleased)
{
    struct Case {
        const char* name;
        SDL_Event down, up;
        int command;
    };
    const Case cases[] = {
        {"stick down", Down(4), Up(4), GUI_DOWN},
        {"stick left", Down(2), Up(2), GUI_LEFT},
        {"cursor up", KeyDown(SDLK_UP), KeyUp(SDLK_UP), GUI_UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(false);
        EXPECT_EQ(Feed(c.down, false), Commands{c.command});
        const std::vector<std::pair<int, Commands>> every_fifth = {
            {5, {c.command}}, {10, {c.command}}, {15, {c.command}}, {20, {c.command}}};
        EXPECT_EQ(TickFor(20), every_fifth);
        EXPECT_EQ(Feed(c.up, false), Commands{});
        EXPECT_EQ(TickFor(50), (std::vector<std::pair<int, Commands>>{}));
    }
}

TEST_F(InputTest, TheEmulationLoopsIntervalRepeatsEvery50Ticks)
{
    button_initrepeat();
    EXPECT_EQ(Feed(KeyDown(SDLK_RIGHT), false), Commands{GUI_RIGHT});
    const std::vector<std::pair<int, Commands>> expected = {{50, {GUI_RIGHT}}, {100, {GUI_RIGHT}}};
    EXPECT_EQ(TickFor(120), expected);
    Feed(KeyUp(SDLK_RIGHT), false);
}

TEST_F(InputTest, RollingTheStickOntoADiagonalPostsTheVerticalOnce)
{
    struct Case {
        const char* name;
        bool flipped;
        std::vector<SDL_Event> roll;
        int command;
    };
    const Case cases[] = {
        {"down to down-left", false, {Down(4), Down(3), Up(4)}, GUI_DOWN},
        {"down to down-right", false, {Down(4), Down(5), Up(4)}, GUI_DOWN},
        {"down-left to down", false, {Down(3), Down(4), Up(3)}, GUI_DOWN},
        {"up to up-left", false, {Down(0), Down(1), Up(0)}, GUI_UP},
        {"up to up-right", false, {Down(0), Down(7), Up(0)}, GUI_UP},
        {"flipped: stick down to down-left (screen up)", true, {Down(4), Down(3), Up(4)}, GUI_UP},
        {"flipped: stick up to up-right (screen down)", true, {Down(0), Down(7), Up(0)}, GUI_DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.flipped);
        Commands posted;
        for (const SDL_Event& e : c.roll)
            for (int command : Feed(e, c.flipped))
                posted.push_back(command);
        EXPECT_EQ(posted, Commands{c.command});
    }
    Fresh(false);
}

TEST_F(InputTest, ReturnPostsPressThenSelectAndNeverRepeats)
{
    EXPECT_EQ(Feed(KeyDown(SDLK_RETURN), false), (Commands{GUI_PRESS, GUI_SELECT_PRESSED}));
    EXPECT_EQ(TickFor(200), (std::vector<std::pair<int, Commands>>{}));
    EXPECT_EQ(Feed(KeyUp(SDLK_RETURN), false), Commands{GUI_SELECT_RELEASED});
}

TEST_F(InputTest, ChangingTheOrientationClearsBothLocks)
{
    // Normal: up and down locked. The next call, flipped, must not swallow
    // either vertical press (4 is up and 0 down when flipped).
    Feed(Down(0), false);
    Feed(Down(4), false);
    EXPECT_EQ(Feed(Down(4), true), Commands{GUI_UP});
    EXPECT_EQ(Feed(Down(0), true), Commands{GUI_DOWN});
    // And back: both locks set flipped, cleared by the first normal call.
    EXPECT_EQ(Feed(Down(1), false), Commands{GUI_UP});
    EXPECT_EQ(Feed(Down(3), false), Commands{GUI_DOWN});
    // Any event clears them, not only a button.
    Feed(KeyUp(SDLK_F12), true);
    EXPECT_EQ(Feed(Down(5), true), Commands{GUI_UP});
    EXPECT_EQ(Feed(Down(7), true), Commands{GUI_DOWN});
    // With the same orientation the locks hold.
    EXPECT_EQ(Feed(Down(3), true), Commands{});
    EXPECT_EQ(Feed(Down(1), true), Commands{});
    button_resetrepeat();
    Fresh(false);
}

TEST_F(InputTest, TheSelectButtonsReleaseTheVolumeSlotAfterTheScreenTurns)
{
    // A volume button held upside down repeats the press command; turned
    // back, click and the face buttons let go of that slot as they come up,
    // Return does not (it has a slot of its own).
    struct Case {
        SDL_Event release;
        bool stops;
    };
    const Case cases[] = {
        {Up(18), true}, {Up(12), true}, {Up(15), true}, {KeyUp(SDLK_RETURN), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.release));
        Fresh(true);
        EXPECT_EQ(Feed(Down(16), true), (Commands{GUI_PRESS, GUI_SELECT_PRESSED}));
        EXPECT_EQ(Feed(c.release, false), Commands{GUI_SELECT_RELEASED});
        std::vector<std::pair<int, Commands>> expected;
        if (!c.stops)
            expected.push_back({5, {GUI_PRESS}});
        EXPECT_EQ(TickFor(5), expected);
    }
    Fresh(false);
}

TEST_F(InputTest, StartPostsNothing)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        Fresh(flipped);
        EXPECT_EQ(Feed(Down(8), flipped), Commands{});
        EXPECT_EQ(TickFor(60, flipped), (std::vector<std::pair<int, Commands>>{}));
        EXPECT_EQ(Feed(Up(8), flipped), Commands{});
    }
    Fresh(false);
}

TEST_F(InputTest, ANullEventIsIgnored)
{
    button_translateevent(nullptr, EG_FALSE);
    button_translateevent(nullptr, EG_TRUE);
    EXPECT_EQ(Drain(false), Commands{});
}

// ---- Reset and interval ------------------------------------------------------------

TEST_F(InputTest, ResetLetsGoOfEverySlotAndKeepsTheCommands)
{
    Feed(KeyDown(SDLK_LEFT), false);
    Feed(Down(6), false);
    Feed(Down(0), false);
    Feed(Down(4), false);
    EXPECT_EQ(Tick(), Commands{});
    button_resetrepeat();
    EXPECT_EQ(TickFor(60), (std::vector<std::pair<int, Commands>>{}));
    // The slots still post their own commands.
    EXPECT_EQ(Feed(KeyDown(SDLK_LEFT), false), Commands{GUI_LEFT});
    EXPECT_EQ(Feed(Down(6), false), Commands{GUI_RIGHT});
    const std::vector<std::pair<int, Commands>> expected = {{5, {GUI_LEFT, GUI_RIGHT}}};
    EXPECT_EQ(TickFor(5), expected);
    button_resetrepeat();
}

TEST_F(InputTest, ResetClearsTheVerticalLocks)
{
    // A stick held up when a page closed lets go where no translation sees
    // it; the next page must still take the first press.
    Feed(Down(0), false);
    Feed(Down(4), false);
    button_resetrepeat();
    EXPECT_EQ(Feed(Down(0), false), Commands{GUI_UP});
    EXPECT_EQ(Feed(Down(4), false), Commands{GUI_DOWN});
    button_initrepeat();
    EXPECT_EQ(Feed(Down(1), false), Commands{GUI_UP});
    EXPECT_EQ(Feed(Down(3), false), Commands{GUI_DOWN});
    button_resetrepeat();
}

TEST_F(InputTest, IntervalIsSetReadAndRestoredAsAModalLoopDoes)
{
    button_initrepeat();
    EXPECT_EQ(button_getrepeatinterval(), GUI_REPEAT_DEFAULT);
    const int saved = button_getrepeatinterval();
    button_setrepeatinterval(GUI_REPEAT_MODAL);
    EXPECT_EQ(button_getrepeatinterval(), 5);
    button_setrepeatinterval(saved);
    EXPECT_EQ(button_getrepeatinterval(), 50);
    button_setrepeatinterval(7);
    button_initrepeat();
    EXPECT_EQ(button_getrepeatinterval(), 50);
}

TEST_F(InputTest, IntervalTakesEffectAtTheNextReload)
{
    struct Case {
        int at_press, later;
        std::vector<int> ticks;  // when the held direction posts, over 20 ticks
    };
    const Case cases[] = {
        {5, 5, {5, 10, 15, 20}},
        {3, 3, {3, 6, 9, 12, 15, 18}},
        {1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        // The countdown running at the change finishes first.
        {5, 2, {5, 7, 9, 11, 13, 15, 17, 19}},
        {2, 8, {2, 10, 18}},
        // No interval: the press posts, nothing repeats.
        {0, 0, {}},
        {-3, -3, {}},
        {5, 0, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at_press) + " then " + std::to_string(c.later));
        Fresh(false);
        button_setrepeatinterval(c.at_press);
        EXPECT_EQ(Feed(Down(2), false), Commands{GUI_LEFT});
        button_setrepeatinterval(c.later);
        std::vector<int> ticks;
        for (const auto& [t, commands] : TickFor(20)) {
            EXPECT_EQ(commands, Commands{GUI_LEFT});
            ticks.push_back(t);
        }
        EXPECT_EQ(ticks, c.ticks);
        Feed(Up(2), false);
    }
}

// ---- The command event -------------------------------------------------------------

TEST_F(InputTest, CommandEventsAreUserEventsWithCode100)
{
    for (int command : {GUI_LEFT, GUI_RIGHT, GUI_UP, GUI_DOWN, GUI_PRESS, GUI_CLOSE,
                        GUI_SELECT_PRESSED, GUI_SELECT_RELEASED}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(button_postcommand(command));
        SDL_Event event;
        ASSERT_EQ(SDL_PollEvent(&event), 1);
        EXPECT_EQ(event.type, SDL_USEREVENT);
        EXPECT_EQ(event.user.code, 100);
        EXPECT_EQ(reinterpret_cast<intptr_t>(event.user.data1), command);
        EXPECT_EQ(button_command(event), command);
    }
    // Anything else is no command.
    SDL_Event other{};
    other.type = SDL_USEREVENT;
    other.user.code = 101;
    other.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(GUI_LEFT));
    EXPECT_EQ(button_command(other), -1);
    EXPECT_EQ(button_command(KeyDown(SDLK_LEFT)), -1);
    EXPECT_EQ(button_command(Down(2)), -1);
    EXPECT_EQ(button_command(Quit()), -1);
}

TEST_F(InputTest, PostingIntoAFullQueueIsRefused)
{
    int posted = 0;
    while (button_postcommand(GUI_UP) && posted < 100000)
        ++posted;
    ASSERT_LT(posted, 100000) << "the queue never filled";
    EXPECT_GT(posted, 0);
    EXPECT_FALSE(button_postcommand(GUI_DOWN));
    int polled = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        EXPECT_EQ(button_command(event), GUI_UP);
        ++polled;
    }
    EXPECT_EQ(polled, posted);
}

}  // namespace
