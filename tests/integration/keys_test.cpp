// Keys end to end through the runner on the test OS: text typed by a fast
// typist (every press and release posted at once) arrives whole and in
// order; a key held while the menu, the on-screen keyboard or a box takes
// the input comes up when that closes, unless it is still held; a state
// saved with a key held does not bring the key back in a new session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;
using Steps = std::vector<std::string>;

Steps Join(std::vector<Steps> parts)
{
    Steps all;
    for (Steps& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Row 3 of the test OS: SHIFT, CTRL and the first other key held, or "--".
std::string KeysRow(const std::vector<std::string>& screen)
{
    return screen.size() >= 25 ? screen[screen.size() - 25 + 3].substr(1, 19) : "(no screen)";
}

// Row 4: the line typed.
std::string TypedRow(const std::vector<std::string>& screen)
{
    if (screen.size() < 25)
        return "(no screen)";
    std::string row = screen[screen.size() - 25 + 4];
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

const char NoKeys[] = "Keys:            --";
const char KeyAHeld[] = "Keys:            41";  // row 4, column 1

class KeysTest : public ::testing::Test {
protected:
    TestOsTree tree;

    std::vector<std::string> Screen(const Steps& steps)
    {
        const RunResult r = tree.Run(Join({steps, {"--print-screen"}}));
        EXPECT_EQ(r.status, 0) << r.out;
        return Screens(r.out);
    }
};

// Typed with no emulated time between the keys: every character arrives,
// a key typed twice running too, capitals as SHIFT and the letter (which,
// with CAPS LOCK on as the machine starts, types small letters).
TEST_F(KeysTest, FastTypingArrivesWholeAndInOrder)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case& c : {Case{"print 1234567", "> PRINT 1234567"},
                          Case{"Hello World", "> hELLO wORLD"},
                          Case{"aabbcc 112233 ,,..", "> AABBCC 112233 ,,.."},
                          Case{"10 \"QUOTED\" (x=y)", "> 10 \"quoted\" (X=Y)"},
                          Case{"the quick brown fox jumps over it", "> THE QUICK BROWN FOX JUMPS OVER IT"}}) {
        const std::vector<std::string> screen = Screen({"--run", "1", "--host-type", c.typed, "--run", "3"});
        EXPECT_EQ(TypedRow(screen), c.shown) << c.typed;
        EXPECT_EQ(KeysRow(screen), NoKeys) << c.typed;
    }
}

// Two lines pasted in one go, RETURN included: the second starts a new line.
TEST_F(KeysTest, PastedLinesArriveWithTheirReturns)
{
    const std::vector<std::string> screen =
        Screen({"--run", "1", "--host-type", "one\\ntwo", "--run", "2"});
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(TypedRow(screen), "> ONE");
    EXPECT_EQ(screen[screen.size() - 25 + 5].substr(0, 4), "TWO ");
}

// A function key pressed and released at the same moment still does what
// it does: f3 is mode 3 (the ULA's teletext bit goes).
TEST_F(KeysTest, AQuickTapOfAFunctionKeyIsSeen)
{
    const RunResult r = tree.Run({"--run", "1", "--host-key", "F3:down", "--host-key", "F3:up",
                                  "--run", "1", "--dump-machine", tree.file("dump.txt")});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> bytes = [&] {
        std::FILE* f = std::fopen(tree.file("dump.txt").c_str(), "rb");
        std::vector<uint8_t> data;
        if (!f)
            return data;
        for (int c; (c = std::fgetc(f)) != EOF;)
            data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        return data;
    }();
    const std::string dump(bytes.begin(), bytes.end());
    const std::string::size_type at = dump.find("\nula control=");
    ASSERT_NE(at, std::string::npos) << dump.substr(0, 400);
    EXPECT_EQ(std::strtol(dump.substr(at + 13, 2).c_str(), nullptr, 16) & 0x02, 0)
        << dump.substr(at, 20);
}

// The host's A held down, then a window takes the input and A comes up
// while it is open (or does not): when the window closes, A is up in the
// machine unless it is still held. The test OS echoes one A either way,
// and shows what is held on its keys row.
TEST_F(KeysTest, AKeyHeldAcrossAWindowIsLetGoWhenItClosesUnlessStillHeld)
{
    struct Case {
        const char* what;
        Steps open, inside, close;
    };
    const Case cases[] = {
        {"the menu (F1)", {"--host-key", "F1"}, {}, {"--host-key", "ESCAPE"}},
        {"the on-screen keyboard (START)", {"--button", "START"}, {"--run", "0.2"}, {"--button", "START"}},
        {"the on-screen keyboard (F11)", {"--host-key", "F11"}, {"--run", "0.2"}, {"--host-key", "F11"}},
        {"the menu over the on-screen keyboard (SELECT)",
         {"--button", "START", "--run", "0.2", "--button", "SELECT"}, {}, {"--button", "SELECT"}},
    };
    for (const Case& c : cases) {
        for (bool released : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (released ? ", A let go inside" : ", A still held"));
            const Steps release = released ? Steps{"--host-key", "a:up"} : Steps{};
            const std::vector<std::string> screen = Screen(Join({
                {"--run", "1", "--host-key", "a:down", "--run", "0.2"},
                c.open, c.inside, release, c.close, {"--run", "1"},
            }));
            EXPECT_EQ(KeysRow(screen), released ? NoKeys : KeyAHeld);
            EXPECT_EQ(TypedRow(screen), "> A");
        }
    }
}

// A box (the menu's Reset question, answered "No") takes the input as the
// menu does: A let go while it is open is up afterwards, A still held
// stays down.
TEST_F(KeysTest, AKeyHeldAcrossABoxIsLetGoWhenItClosesUnlessStillHeld)
{
    for (bool released : {true, false}) {
        SCOPED_TRACE(released ? "A let go inside" : "A still held");
        const Steps release = released ? Steps{"--host-key", "a:up"} : Steps{};
        // F1; up to Quit, up to Reset; A asks; A on "No" (the default).
        const std::vector<std::string> screen = Screen(Join({
            {"--run", "1", "--host-key", "a:down", "--run", "0.2", "--host-key", "F1", "--button",
             "UP", "--button", "UP", "--button", "A", "--expect-gui", "No"},
            release, {"--button", "A", "--host-key", "ESCAPE", "--run", "1"},
        }));
        EXPECT_EQ(KeysRow(screen), released ? NoKeys : KeyAHeld);
        EXPECT_EQ(TypedRow(screen), "> A");
    }
}

// Saved with K held; loaded in a new process where nothing is held, K is
// up (it neither stays down nor types again). Held there too, it stays.
TEST_F(KeysTest, AStateSavedWithAKeyHeldLoadsWithOnlyTheKeysHeldNow)
{
    const std::string state = tree.file("held.uef");
    const RunResult saved = tree.Run({"--run", "1", "--host-type", "ab", "--run", "0.5",
                                      "--host-key", "k:down", "--run", "0.3", "--save-state", state,
                                      "--print-screen"});
    ASSERT_EQ(saved.status, 0) << saved.out;
    const std::vector<std::string> at_save = Screens(saved.out);
    EXPECT_EQ(KeysRow(at_save), "Keys:            46");
    EXPECT_EQ(TypedRow(at_save), "> ABK");

    const std::vector<std::string> loaded = Screen({"--load-state", state, "--run", "1.5"});
    EXPECT_EQ(KeysRow(loaded), NoKeys);
    EXPECT_EQ(TypedRow(loaded), "> ABK");

    const std::vector<std::string> held =
        Screen({"--host-key", "k:down", "--load-state", state, "--run", "1.5"});
    EXPECT_EQ(KeysRow(held), "Keys:            46");
    EXPECT_EQ(TypedRow(held), "> ABK");
}

// The on-screen keyboard's Ctrl latched, then a state without it loaded:
// the latch goes, with its picture, and the key is up in the machine.
TEST_F(KeysTest, ALoadedStateTakesTheOnScreenLatchesWithIt)
{
    const std::string state = tree.file("plain.uef");
    Steps steps = {"--run", "0.5", "--save-state", state, "--button", "START"};
    // From the space bar: up to N, H, Y, 6; left to 5 ... Escape; down to
    // Tab, Caps Lock; right to Ctrl.
    for (const char* move : {"UP", "UP", "UP", "UP", "LEFT", "LEFT", "LEFT", "LEFT", "LEFT", "LEFT",
                             "DOWN", "DOWN", "RIGHT", "A"})
        steps.insert(steps.end(), {"--button", move});
    steps.insert(steps.end(), {"--run", "0.2", "--expect-keyboard", "ctrl=latched",
                               "--expect-screen", "CTRL", "--load-state", state, "--run", "0.3",
                               "--expect-keyboard", "held=[] pressed=[] ctrl=- shift=-",
                               "--expect-keyboard", "keyboard shown"});
    const std::vector<std::string> screen = Screen(steps);
    EXPECT_EQ(KeysRow(screen), NoKeys);
}

}  // namespace
