// Stick modes: button-event sequences and the matrix keys they leave down.
#include "controls/stick.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chips/sysvia.h"
#include "controls/keyhold.h"
#include "controls/keymap.h"
#include "core/frontend.h"

namespace {

using Key = std::pair<int, int>;  // matrix row, column
using Keys = std::set<Key>;

// The default direction keys: colon, slash, Z and X.
const Key UpKey{4, 8};
const Key DownKey{6, 8};
const Key LeftKey{6, 1};
const Key RightKey{4, 2};

// Physical stick buttons.
constexpr int UP = 0, UPLEFT = 1, LEFT = 2, DOWNLEFT = 3, DOWN = 4, DOWNRIGHT = 5, RIGHT = 6,
              UPRIGHT = 7;

Keys MatrixKeysDown()
{
    Keys down;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 10; ++column)
            if (MatrixKeyIsDown(row, column))
                down.insert({row, column});
    return down;
}

// What the joystick reports as held, by physical button.
bool Physical[8];
int QueryPhysical(int button) { return Physical[button] ? 1 : 0; }

std::array<int, 12> Flags()
{
    const StickStateRecord& s = StickState;
    return {s.up_key_held,  s.down_key_held,  s.left_key_held,   s.right_key_held,
            s.up_held,      s.down_held,      s.left_held,       s.right_held,
            s.upleft_held,  s.upright_held,   s.downleft_held,   s.downright_held};
}

// One button event and the keys down after it.
struct Step {
    int button;
    bool pressed;
    Keys down;
};

class StickModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Where the keys go, not when: the minimum hold has tests of its own.
        SetKeyMinimumHold(0);
        Start(false);
    }

    void TearDown() override
    {
        SetKeyMinimumHold(KeyMinimumHoldCycles);
        StickButtonQuery = nullptr;
        ClearFlipped(CreateFrontEndState());
        reset_button_map();
        reset_stick_state();
        SysViaReset();
    }

    // As the program starts: default mappings read, no key down, nothing
    // seen from the stick yet.
    static void Start(bool flipped)
    {
        reset_button_map();
        FrontEndState* front_end = CreateFrontEndState();
        if (flipped)
            SetFlipped(front_end);
        else
            ClearFlipped(front_end);
        rebuild_held_slots();
        SysViaReset();
        reset_stick_state();
        StraightSeen = 0;
        for (bool& p : Physical)
            p = false;
        StickButtonQuery = QueryPhysical;
    }

    // Gives the flipped set direction keys of its own: a, b, c and d.
    static void DistinctFlippedDirections()
    {
        testing::internal::CaptureStdout();
        apply_mapping(1000, keyname_to_code("a"));
        apply_mapping(1004, keyname_to_code("b"));
        apply_mapping(1002, keyname_to_code("c"));
        apply_mapping(1006, keyname_to_code("d"));
        testing::internal::GetCapturedStdout();
        rebuild_held_slots();
    }

    // Runs the steps in the normal orientation, then with the screen
    // flipped and every button turned round: the same keys must follow,
    // since the flipped set has the same default keys.
    static void RunBothWays(int mode, const std::vector<Step>& steps, const char* what)
    {
        for (bool flipped : {false, true}) {
            Start(flipped);
            set_stick_mode(mode);
            Run(steps, flipped, what);
        }
    }

    static void Run(const std::vector<Step>& steps, bool flipped, const char* what)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            const int button = flipped ? (steps[i].button + 4) % 8 : steps[i].button;
            Physical[button] = steps[i].pressed;
            testing::internal::CaptureStdout();
            stick_button_event(button, steps[i].pressed);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(MatrixKeysDown(), steps[i].down)
                << what << (flipped ? ", flipped" : "") << ", step " << i;
        }
    }
};

TEST_F(StickModes, ModeValues)
{
    const struct {
        int given, stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {7, 1}, {-1, 1}, {100, 1}};
    for (const auto& c : cases) {
        set_stick_mode(StickVertical);
        set_stick_mode(c.given);
        EXPECT_EQ(get_stick_mode(), c.stored) << c.given;
    }

    const struct {
        int mode;
        const char* word;
        const char* text;
    } names[] = {
        {0, "smart", "Smart: Ravlox 0.5 and before stick control."},
        {1, "multi", "Multi-key: Diagonals simulate multiple key presses."},
        {2, "horizontal", "Horizontal: Diagonals favour horizontal movement."},
        {3, "vertical", "Vertical: Diagonals favour vertical movement."},
    };
    for (const auto& n : names) {
        EXPECT_STREQ(stick_mode_word(n.mode), n.word);
        EXPECT_STREQ(stick_mode_text(n.mode), n.text);
    }
    EXPECT_EQ(stick_mode_word(4), nullptr);
    EXPECT_EQ(stick_mode_text(-1), nullptr);
}

TEST_F(StickModes, ClearKeepsTheModeAndResetGoesBackToSmart)
{
    set_stick_mode(StickVertical);
    stick_right(0);
    stick_downright(0);
    stick_up(0);
    ASSERT_NE(Flags(), (std::array<int, 12>{}));

    clear_stick_state();
    EXPECT_EQ(Flags(), (std::array<int, 12>{}));
    EXPECT_EQ(get_stick_mode(), StickVertical);

    stick_left(0);
    reset_stick_state();
    EXPECT_EQ(Flags(), (std::array<int, 12>{}));
    EXPECT_EQ(get_stick_mode(), StickSmart);
}

TEST_F(StickModes, Multi)
{
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a diagonal presses and releases both keys",
         {{UPLEFT, true, {UpKey, LeftKey}}, {UPLEFT, false, {}}}},
        {"a straight key held before the diagonal stays down",
         {{LEFT, true, {LeftKey}},
          {UPLEFT, true, {UpKey, LeftKey}},
          {UPLEFT, false, {LeftKey}},
          {LEFT, false, {}}}},
        {"a straight release while its diagonal is held keeps the key",
         {{UPLEFT, true, {UpKey, LeftKey}},
          {UP, true, {UpKey, LeftKey}},
          {UP, false, {UpKey, LeftKey}},
          {UPLEFT, false, {}}}},
        {"right under down-right",
         {{RIGHT, true, {RightKey}},
          {DOWNRIGHT, true, {DownKey, RightKey}},
          {RIGHT, false, {DownKey, RightKey}},
          {DOWNRIGHT, false, {}}}},
        {"rolling round the stick",
         {{UP, true, {UpKey}},
          {UPRIGHT, true, {UpKey, RightKey}},
          {UP, false, {UpKey, RightKey}},
          {RIGHT, true, {UpKey, RightKey}},
          {UPRIGHT, false, {RightKey}},
          {DOWNRIGHT, true, {DownKey, RightKey}},
          {RIGHT, false, {DownKey, RightKey}},
          {DOWN, true, {DownKey, RightKey}},
          {DOWNRIGHT, false, {DownKey}},
          {DOWNLEFT, true, {DownKey, LeftKey}},
          {DOWN, false, {DownKey, LeftKey}},
          {DOWNLEFT, false, {}}}},
    };
    for (const auto& c : cases)
        RunBothWays(StickMulti, c.steps, c.what);
}

TEST_F(StickModes, Horizontal)
{
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a diagonal presses only its horizontal key",
         {{UPLEFT, true, {LeftKey}}, {UPLEFT, false, {}}}},
        {"releasing up while up-left is held releases the up key",
         {{UPLEFT, true, {LeftKey}},
          {UP, true, {UpKey, LeftKey}},
          {UP, false, {LeftKey}},
          {UPLEFT, false, {}}}},
        {"releasing left while up-left is held keeps the left key",
         {{UPLEFT, true, {LeftKey}},
          {LEFT, true, {LeftKey}},
          {LEFT, false, {LeftKey}},
          {UPLEFT, false, {}}}},
        {"down-right",
         {{DOWNRIGHT, true, {RightKey}}, {DOWN, true, {DownKey, RightKey}},
          {DOWN, false, {RightKey}}, {DOWNRIGHT, false, {}}}},
    };
    for (const auto& c : cases)
        RunBothWays(StickHorizontal, c.steps, c.what);
}

TEST_F(StickModes, Vertical)
{
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a diagonal presses only its vertical key",
         {{DOWNRIGHT, true, {DownKey}}, {DOWNRIGHT, false, {}}}},
        {"releasing right while down-right is held releases the right key",
         {{RIGHT, true, {RightKey}},
          {DOWNRIGHT, true, {DownKey, RightKey}},
          {RIGHT, false, {DownKey}},
          {DOWNRIGHT, false, {}}}},
        {"releasing down while down-right is held keeps the down key",
         {{DOWNRIGHT, true, {DownKey}},
          {DOWN, true, {DownKey}},
          {DOWN, false, {DownKey}},
          {DOWNRIGHT, false, {}}}},
        {"up-left",
         {{UPLEFT, true, {UpKey}}, {LEFT, true, {UpKey, LeftKey}},
          {LEFT, false, {UpKey}}, {UPLEFT, false, {}}}},
    };
    for (const auto& c : cases)
        RunBothWays(StickVertical, c.steps, c.what);
}

TEST_F(StickModes, Smart)
{
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a diagonal with no neighbour down presses and releases both keys",
         {{DOWNRIGHT, true, {DownKey, RightKey}}, {DOWNRIGHT, false, {}}}},
        {"pushing from right into down-right keeps right",
         {{RIGHT, true, {RightKey}},
          {DOWNRIGHT, true, {RightKey}},
          {RIGHT, false, {}},
          {DOWNRIGHT, false, {}}}},
        {"right still down: down-right releases the down key",
         {{DOWNRIGHT, true, {DownKey, RightKey}},
          {RIGHT, true, {DownKey, RightKey}},
          {DOWNRIGHT, false, {RightKey}},
          {RIGHT, false, {}}}},
        {"down still down: down-right releases the right key",
         {{DOWNRIGHT, true, {DownKey, RightKey}},
          {DOWN, true, {DownKey, RightKey}},
          {DOWNRIGHT, false, {DownKey}},
          {DOWN, false, {}}}},
        {"with both neighbours down the horizontal one wins",
         {{RIGHT, true, {RightKey}},
          {DOWN, true, {DownKey, RightKey}},
          {DOWNRIGHT, true, {RightKey}},
          {RIGHT, false, {}},
          {DOWNRIGHT, false, {DownKey}},
          {DOWN, false, {}}}},
        {"pushing from up into up-left keeps up alone",
         {{UP, true, {UpKey}}, {UPLEFT, true, {UpKey}}, {UP, false, {}}, {UPLEFT, false, {}}}},
        {"up-right and down-left",
         {{UPRIGHT, true, {UpKey, RightKey}}, {UPRIGHT, false, {}},
          {DOWNLEFT, true, {DownKey, LeftKey}}, {DOWNLEFT, false, {}}}},
    };
    for (const auto& c : cases)
        RunBothWays(StickSmart, c.steps, c.what);
}

TEST_F(StickModes, SmartWithoutAQueryTakesNeighboursAsUp)
{
    for (bool flipped : {false, true}) {
        Start(flipped);
        StickButtonQuery = nullptr;
        const int right = flipped ? LEFT : RIGHT;
        const int downright = flipped ? UPLEFT : DOWNRIGHT;
        stick_button_event(right, true);
        stick_button_event(downright, true);
        EXPECT_EQ(MatrixKeysDown(), (Keys{DownKey, RightKey})) << flipped;
        stick_button_event(downright, false);
        EXPECT_EQ(MatrixKeysDown(), Keys{}) << flipped;
    }
}

TEST_F(StickModes, SmartFirstDiagonalReleasesTheFaceKeys)
{
    // A, B, X, Y held (slots 4-7), SELECT and CLICK (slots 8 and 9) too.
    const Keys face = {{6, 2}, {4, 9}, {5, 5}, {4, 4}};
    const Keys others = {{2, 0}, {3, 0}};
    for (bool flipped : {false, true}) {
        Start(flipped);
        for (int button : {12, 13, 14, 15, 9, 18})
            press_key_code(true, get_button_key(button));
        Keys want = face;
        want.insert(others.begin(), others.end());
        ASSERT_EQ(MatrixKeysDown(), want);

        stick_button_event(flipped ? UPLEFT : DOWNRIGHT, true);
        want = others;
        want.insert({DownKey, RightKey});
        EXPECT_EQ(MatrixKeysDown(), want) << flipped;
        EXPECT_EQ(StraightSeen, 0);

        // Once a straight direction has come, diagonals leave them alone.
        SysViaReset();
        stick_button_event(flipped ? RIGHT : LEFT, true);
        stick_button_event(flipped ? RIGHT : LEFT, false);
        EXPECT_EQ(StraightSeen, 1);
        press_key_code(true, get_button_key(12));
        stick_button_event(flipped ? UPLEFT : DOWNRIGHT, true);
        EXPECT_EQ(MatrixKeysDown(), (Keys{{6, 2}, DownKey, RightKey})) << flipped;
    }
}

TEST_F(StickModes, SmartDiagonalsUseTheSlotsOfTheLastRebuild)
{
    testing::internal::CaptureStdout();
    apply_mapping(6, keyname_to_code("BBC_A"));  // RIGHT, after the rebuild
    testing::internal::GetCapturedStdout();
    stick_button_event(RIGHT, true);
    EXPECT_EQ(MatrixKeysDown(), (Keys{{4, 1}}));
    stick_button_event(RIGHT, false);
    stick_button_event(DOWNRIGHT, true);
    EXPECT_EQ(MatrixKeysDown(), (Keys{DownKey, RightKey}));
    stick_button_event(DOWNRIGHT, false);

    rebuild_held_slots();
    stick_button_event(DOWNRIGHT, true);
    EXPECT_EQ(MatrixKeysDown(), (Keys{DownKey, {4, 1}}));
}

TEST_F(StickModes, FlippedButtonsUseTheFlippedSet)
{
    // The flipped set: "R_UP" a, "R_DOWN" b, "R_LEFT" c, "R_RIGHT" d.
    const Key RUp{4, 1}, RDown{6, 4}, RLeft{5, 2}, RRight{3, 2};
    const struct {
        int button;
        Keys normal;
        Keys flipped;
    } cases[] = {
        {UP, {UpKey}, {RDown}},
        {UPLEFT, {UpKey, LeftKey}, {RDown, RRight}},
        {LEFT, {LeftKey}, {RRight}},
        {DOWNLEFT, {DownKey, LeftKey}, {RUp, RRight}},
        {DOWN, {DownKey}, {RUp}},
        {DOWNRIGHT, {DownKey, RightKey}, {RUp, RLeft}},
        {RIGHT, {RightKey}, {RLeft}},
        {UPRIGHT, {UpKey, RightKey}, {RDown, RLeft}},
    };
    // Smart mode with no neighbour down gives the same keys as multi.
    for (int mode : {StickMulti, StickSmart})
        for (bool flipped : {false, true})
            for (const auto& c : cases) {
                Start(flipped);
                DistinctFlippedDirections();
                set_stick_mode(mode);
                testing::internal::CaptureStdout();
                stick_button_event(c.button, true);
                EXPECT_EQ(MatrixKeysDown(), flipped ? c.flipped : c.normal)
                    << "mode " << mode << (flipped ? " flipped" : "") << " button " << c.button;
                stick_button_event(c.button, false);
                testing::internal::GetCapturedStdout();
                EXPECT_EQ(MatrixKeysDown(), Keys{})
                    << "mode " << mode << (flipped ? " flipped" : "") << " button " << c.button;
            }
}

TEST_F(StickModes, ChangingModeKeepsTheFlags)
{
    set_stick_mode(StickMulti);
    testing::internal::CaptureStdout();
    stick_button_event(UPLEFT, true);
    stick_button_event(UP, true);
    const std::array<int, 12> held = Flags();
    const int modes[] = {StickHorizontal, StickVertical, StickSmart, 7};
    for (int mode : modes) {
        set_stick_mode(mode);
        EXPECT_EQ(Flags(), held) << mode;
        EXPECT_EQ(MatrixKeysDown(), (Keys{UpKey, LeftKey})) << mode;
    }

    // Now horizontal: the up key goes with UP despite UP-LEFT.
    set_stick_mode(StickHorizontal);
    stick_button_event(UP, false);
    EXPECT_EQ(MatrixKeysDown(), Keys{LeftKey});
    stick_button_event(UPLEFT, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(MatrixKeysDown(), Keys{});
    EXPECT_EQ(Flags(), (std::array<int, 12>{}));
}

TEST_F(StickModes, KeyLeftFlaggedPressesNothingUntilReleasedOnce)
{
    // The virtual keyboard let go of the held keys but not of the flags,
    // and took the stick's button-up.
    set_stick_mode(StickMulti);
    testing::internal::CaptureStdout();
    stick_button_event(UP, true);
    release_held_keys();
    ASSERT_EQ(MatrixKeysDown(), Keys{});
    EXPECT_EQ(StickState.up_key_held, 1);

    stick_button_event(UP, true);
    EXPECT_EQ(MatrixKeysDown(), Keys{});
    stick_button_event(UP, false);
    EXPECT_EQ(MatrixKeysDown(), Keys{});
    stick_button_event(UP, true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(MatrixKeysDown(), Keys{UpKey});
}

TEST_F(StickModes, DirectionMappedToNothingKeepsItsFlags)
{
    testing::internal::CaptureStdout();
    apply_mapping(0, KeyCodeNothing);
    set_stick_mode(StickMulti);
    stick_button_event(UPLEFT, true);
    EXPECT_EQ(MatrixKeysDown(), Keys{LeftKey});
    EXPECT_EQ(StickState.up_key_held, 1);
    EXPECT_EQ(StickState.upleft_held, 1);
    stick_button_event(UPLEFT, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Flags(), (std::array<int, 12>{}));
}

TEST_F(StickModes, OnlyStickButtonsAreHandled)
{
    for (int mode : {StickSmart, StickMulti})
        for (int button : {-1, 8, 12}) {
            set_stick_mode(mode);
            testing::internal::CaptureStdout();
            stick_button_event(button, true);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << button;
            EXPECT_EQ(MatrixKeysDown(), Keys{}) << button;
            EXPECT_EQ(Flags(), (std::array<int, 12>{})) << button;
        }
}

TEST_F(StickModes, TraceLines)
{
    const struct {
        int button;
        bool pressed;
        const char* out;
    } steps[] = {
        {UP, true, "---> UP called with PRESSED.\n---> Tolm UP key pressed.\n"},
        {UPLEFT, true, "---> UP-LEFT called with PRESSED.\n---> Tolm LEFT key pressed.\n"},
        {UPLEFT, false, "---> UP-LEFT called with RELEASED.\n---> Tolm LEFT key released.\n"},
        {UP, false, "---> UP called with RELEASED.\n---> Tolm UP key released.\n"},
        {UP, false, "---> UP called with RELEASED.\n"},
        {DOWNRIGHT, true,
         "---> DOWN-RIGHT called with PRESSED.\n---> Tolm DOWN key pressed.\n"
         "---> Tolm RIGHT key pressed.\n"},
        {DOWNLEFT, true,
         "---> DOWN-LEFT called with PRESSED.\n---> Tolm LEFT key pressed.\n"},
        {UPRIGHT, false,
         "---> UP-RIGHT called with RELEASED.\n---> Tolm RIGHT key released.\n"},
    };
    set_stick_mode(StickMulti);
    for (const auto& s : steps) {
        testing::internal::CaptureStdout();
        stick_button_event(s.button, s.pressed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.out) << s.button << " " << s.pressed;
    }

    // Flipped, the handler of the turned direction speaks.
    Start(true);
    set_stick_mode(StickMulti);
    testing::internal::CaptureStdout();
    stick_button_event(DOWNLEFT, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "---> UP-RIGHT called with PRESSED.\n---> Tolm UP key pressed.\n"
              "---> Tolm RIGHT key pressed.\n");

    // The smart mode keeps no flags and says nothing.
    Start(false);
    testing::internal::CaptureStdout();
    stick_button_event(UP, true);
    stick_button_event(UPLEFT, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Flags(), (std::array<int, 12>{}));
}

}  // namespace
