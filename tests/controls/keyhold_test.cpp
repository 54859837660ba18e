// The keys from the host on their way to the matrix: the minimum hold, the
// order kept, and which keys a closing window lets go of.
#include "controls/keyhold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "core/cpu.h"
#include "core/frontend.h"

namespace {

constexpr int64_t Hold = KeyMinimumHoldCycles;

struct Key {
    int row, column;
};
constexpr Key A{4, 1}, B{6, 4}, Shift{0, 0}, Ctrl{0, 1}, Space{6, 2};

class KeyHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        SysViaReset();
        CycleCount = 1000000;
        ForgetHostKeyQueue();
        ForgetHostInputs();
        StickButtonQuery = nullptr;
        CreateFrontEndState()->BootShiftHeld = 0;
        reset_button_map();
    }
    void TearDown() override
    {
        ForgetHostKeyQueue();
        ForgetHostInputs();
        StickButtonQuery = nullptr;
        SysViaReset();
    }

    static void Press(Key k, bool down) { HostMatrixKey(k.row, k.column, down); }
    static bool Down(Key k) { return MatrixKeyIsDown(k.row, k.column); }
    // Emulated time passing, as the event loop's batches bring it.
    static void After(int64_t cycles)
    {
        CycleCount += cycles;
        PumpHostKeys();
    }
    static SDL_Event HostKey(SDLKey sym, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = sym;
        return event;
    }
};

TEST_F(KeyHold, APressIsAppliedAtOnceAndAnEarlyReleaseWhenTheHoldEnds)
{
    Press(A, true);
    EXPECT_TRUE(Down(A));
    Press(A, false);
    EXPECT_TRUE(Down(A));
    EXPECT_EQ(HostKeysQueued(), 1);
    EXPECT_FALSE(HostMatrixKeyWillBeDown(A.row, A.column));
    After(Hold - 1);
    EXPECT_TRUE(Down(A));
    After(1);
    EXPECT_FALSE(Down(A));
    EXPECT_EQ(HostKeysQueued(), 0);
    // A release after the hold is applied at once.
    After(Hold);
    Press(B, true);
    After(Hold + 5);
    Press(B, false);
    EXPECT_FALSE(Down(B));
}

// Each row: the events, all at one moment, and the matrix after each hold
// (Hold, 2 Hold, ...): which of A, B and SHIFT are down.
TEST_F(KeyHold, EventsThatArriveTogetherArePlayedOutInOrder)
{
    struct Event {
        Key key;
        bool down;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> after_each_hold;  // at 0, Hold, 2 Hold, ...
    };
    const Case cases[] = {
        {"the same key twice: its second press waits for its release to be seen",
         {{A, true}, {A, false}, {A, true}, {A, false}},
         {"A", "-", "A", "-"}},
        {"two keys: the second goes down as the first comes up",
         {{A, true}, {A, false}, {B, true}, {B, false}},
         {"A", "B", "-"}},
        {"SHIFT with a key: down together, up together, before the next key",
         {{Shift, true}, {A, true}, {A, false}, {Shift, false}, {B, true}, {B, false}},
         {"A SHIFT", "B", "-"}},
        {"a second key pressed while the first is held waits for the first's hold",
         {{A, true}, {B, true}, {B, false}, {A, false}},
         {"A", "A B", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const Event& e : c.events)
            Press(e.key, e.down);
        for (size_t i = 0; i < c.after_each_hold.size(); ++i) {
            if (i > 0)
                After(Hold);
            std::string down;
            for (auto [key, name] : {std::pair{A, "A"}, std::pair{B, "B"}, std::pair{Shift, "SHIFT"}})
                if (Down(key))
                    down += std::string(down.empty() ? "" : " ") + name;
            EXPECT_EQ(down.empty() ? "-" : down, c.after_each_hold[i]) << "after " << i << " holds";
        }
        EXPECT_EQ(HostKeysQueued(), 0);
    }
}

// A state from earlier in the machine's life puts the clock back: what
// waits moves with it instead of waiting for the old time to come again.
TEST_F(KeyHold, TheClockGoingBackDoesNotHoldAKeyForEver)
{
    Press(A, true);
    Press(A, false);
    CycleCount -= 500000;
    PumpHostKeys();  // the next batch
    EXPECT_TRUE(Down(A));
    After(Hold);
    EXPECT_FALSE(Down(A));
}

// Closing a window lets go of what nothing held keeps down: a host key,
// a button's key, a latch and the boot SHIFT each keep theirs.
TEST_F(KeyHold, ReleaseUnheldKeysKeepsOnlyWhatIsHeld)
{
    static bool ButtonAHeld;  // the pad's A, button 12
    struct Case {
        const char* what;
        bool host_a_held, button_a_held, boot_shift;
        Latches latches;
        std::vector<Key> stay;
    };
    const Case cases[] = {
        {"nothing held", false, false, false, Latches::Keep, {}},
        {"the host's A held", true, false, false, Latches::Keep, {A}},
        {"the pad's A held: its key, the space bar", false, true, false, Latches::Keep, {Space}},
        {"the boot SHIFT", false, false, true, Latches::Release, {Shift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        StickButtonQuery = [](int button) { return button == 12 && ButtonAHeld ? 1 : 0; };
        for (Key k : {A, B, Shift, Ctrl, Space})
            MatrixKeyDown(k.row, k.column);
        NoteHostInput(HostKey(SDLK_a, true));
        if (!c.host_a_held)
            NoteHostInput(HostKey(SDLK_a, false));
        ButtonAHeld = c.button_a_held;
        FrontEnd->BootShiftHeld = c.boot_shift ? 1 : 0;
        ReleaseUnheldKeys(c.latches);
        for (Key k : {A, B, Shift, Ctrl, Space}) {
            bool stays = false;
            for (Key s : c.stay)
                stays = stays || (s.row == k.row && s.column == k.column);
            EXPECT_EQ(Down(k), stays) << "row " << k.row << " column " << k.column;
        }
    }
    ButtonAHeld = false;
}

// A key pressed just before the window opened still gets its hold.
TEST_F(KeyHold, AWindowClosingLetsAFreshPressHaveItsHold)
{
    Press(A, true);
    ReleaseUnheldKeys(Latches::Release);
    EXPECT_TRUE(Down(A));
    After(Hold);
    EXPECT_FALSE(Down(A));
}

}  // namespace
