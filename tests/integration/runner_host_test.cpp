// The runner as the program's host, end to end on the test OS: host keys
// through the program's own key handling (BREAK, the picture turned round,
// keys reaching the BBC keyboard), the stick's diagonals through the stick
// modes, and sound with no device that plays.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// Row 3 of the test OS: "Keys: SHIFT CTRL xx" from column 1, xx the matrix
// code (row * 16 + column) of the first other key held, or "--".
std::string KeysRow(const std::vector<std::string>& screen, size_t first)
{
    return screen.size() >= first + 25 ? screen[first + 3].substr(1, 19) : "(no screen)";
}

std::vector<std::string> Screen(const TestOsTree& tree, const std::vector<std::string>& steps)
{
    RunResult r = tree.Run(steps);
    EXPECT_EQ(r.status, 0) << r.out;
    return Screens(r.out);
}

// ---- Host keys ------------------------------------------------------------------------------

TEST(RunnerHostKeys, KeysReachTheBbcKeyboardThroughTheKeyTranslation)
{
    struct Case {
        const char* name;
        const char* held;  // row 3 while it is down
    };
    const Case cases[] = {
        {"a", "Keys:            41"},      {"Q", "Keys:            10"},
        {"UP", "Keys:            39"},     {"RETURN", "Keys:            49"},
        {"ESCAPE", "Keys:            70"}, {"LSHIFT", "Keys: SHIFT      --"},
        {"RCTRL", "Keys:       CTRL --"},  {"BACKQUOTE", "Keys:            28"},
        // Keypad 0 is the virtual pad's A, which is mapped to SPACE.
        {"KP0", "Keys:            62"},
    };
    TestOsTree tree;
    std::vector<std::string> steps = {"--run", "0.3"};
    for (const Case& c : cases) {
        const std::string name = c.name;
        steps.insert(steps.end(), {"--host-key", name + ":down", "--run", "0.2", "--print-screen",
                                   "--host-key", name + ":up", "--run", "0.2", "--print-screen"});
    }
    std::vector<std::string> screen = Screen(tree, steps);
    ASSERT_EQ(screen.size(), 50 * (sizeof cases / sizeof cases[0]));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(KeysRow(screen, 50 * i), cases[i].held) << cases[i].name;
        EXPECT_EQ(KeysRow(screen, 50 * i + 25), "Keys:            --") << cases[i].name;
    }
}

TEST(RunnerHostKeys, LettersAreTyped)
{
    TestOsTree tree;
    std::vector<std::string> screen =
        Screen(tree, {"--run", "0.3", "--host-key", "h", "--host-key", "i", "--host-key", "SPACE",
                      "--host-key", "EXCLAIM", "--print-screen"});
    ASSERT_EQ(screen.size(), 25u);
    // EXCLAIM has no BBC key: it types nothing.
    EXPECT_EQ(screen[4].substr(0, 7), "> HI   ");
}

TEST(RunnerHostKeys, PauseIsBreak)
{
    // The OS starts again: the typed line is gone and the timer count
    // starts from 0, with the banner shown again.
    TestOsTree tree;
    std::vector<std::string> screen =
        Screen(tree, {"--run", "1", "--type", "HELLO", "--print-screen", "--host-key", "PAUSE",
                      "--run", "0.3", "--print-screen"});
    ASSERT_EQ(screen.size(), 50u);
    EXPECT_EQ(screen[4].substr(0, 7), "> HELLO");
    const long before = CounterOn(screen[2]);
    EXPECT_GT(before, 100);
    EXPECT_EQ(screen[25].substr(0, 16), "  Ravlox test OS");
    EXPECT_EQ(screen[25 + 4], ">" + std::string(39, ' '));
    const long after = CounterOn(screen[25 + 2]);
    EXPECT_GT(after, 20);
    EXPECT_LT(after, 50);  // 0.36 s since the BREAK
}

// The picture after 0.5 s, two host keys each held 0.1 s (or as long
// without a key), and 0.5 s more. F1 opens the menu, which is closed at
// once (the machine stands still while it is open).
std::vector<Rgb> Picture(const TestOsTree& tree, const std::vector<std::string>& keys)
{
    const std::string path = tree.file("shot.bmp");
    std::vector<std::string> steps = {"--run", "0.5"};
    for (size_t i = 0; i < 2; ++i) {
        if (i < keys.size() && keys[i] == "F1")
            steps.insert(steps.end(), {"--host-key", "F1:down", "--expect-gui", "window \"menu_win\"",
                                       "--button", "SELECT", "--run", "0.1", "--host-key", "F1:up"});
        else if (i < keys.size())
            steps.insert(steps.end(), {"--host-key", keys[i] + ":down", "--run", "0.1",
                                       "--host-key", keys[i] + ":up"});
        else
            steps.insert(steps.end(), {"--run", "0.1"});
    }
    steps.insert(steps.end(), {"--run", "0.5", "--screenshot", path});
    std::vector<Rgb> pixels;
    if (tree.Run(steps).status != 0)
        return pixels;
    Shot shot(path);
    if (!shot.ok())
        return pixels;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            pixels.push_back(shot.at(x, y));
    return pixels;
}

TEST(RunnerHostKeys, F2TurnsThePictureRoundAndBack)
{
    TestOsTree tree;
    const std::vector<Rgb> normal = Picture(tree, {});
    ASSERT_EQ(normal.size(), 320u * 240u);
    ASSERT_EQ(normal[2 * 8 + 1], Yellow);  // the banner's 'R', top left

    const std::vector<Rgb> turned = Picture(tree, {"F2"});
    ASSERT_EQ(turned.size(), normal.size());
    int differ = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differ += !(turned[y * 320 + x] == normal[(239 - y) * 320 + 319 - x]);
    EXPECT_EQ(differ, 0) << "pixels not where the turned picture puts them";

    EXPECT_TRUE(Picture(tree, {"F2", "F2"}) == normal);
}

TEST(RunnerHostKeys, F1AndF11AreTheProgramsOwnAndReachNoBbcKey)
{
    // BBC f1 would switch the test OS to mode 1. F1 opens the menu; once it
    // is left, the picture is drawn again as it was. F11 shows the virtual
    // keyboard and F11 again hides it, and the picture is whole again.
    TestOsTree tree;
    const std::vector<Rgb> untouched = Picture(tree, {});
    ASSERT_EQ(untouched.size(), 320u * 240u);
    EXPECT_TRUE(Picture(tree, {"F1"}) == untouched);
    EXPECT_TRUE(Picture(tree, {"F11", "F11"}) == untouched);
    // F10 is the BBC's f0 key: mode 0.
    const std::vector<Rgb> mode0 = Picture(tree, {"F10"});
    ASSERT_EQ(mode0.size(), untouched.size());
    EXPECT_FALSE(mode0 == untouched);
    EXPECT_EQ(mode0[200], White);  // the test card's bars: black, then white
}

// ---- The stick's diagonals ----------------------------------------------------------------

// A diagonal and the straight directions it is made of.
struct Diagonal {
    const char* name;
    const char* vertical;
    const char* horizontal;
};
constexpr Diagonal UpLeft{"UPLEFT", "UP", "LEFT"}, UpRight{"UPRIGHT", "UP", "RIGHT"},
    DownLeft{"DOWNLEFT", "DOWN", "LEFT"}, DownRight{"DOWNRIGHT", "DOWN", "RIGHT"};

std::string Opposite(const std::string& d)
{
    return d == "UP" ? "DOWN" : d == "DOWN" ? "UP" : d == "LEFT" ? "RIGHT" : "LEFT";
}

// Maps a diagonal's vertical direction to SHIFT and its horizontal one to
// CTRL, the opposite directions to Q (code 10) and W (21); in the set of
// the given prefix ("" or "R_").
std::string MappingFor(const Diagonal& d, const std::string& prefix)
{
    return prefix + d.vertical + "=BBC_SHIFT\n" + prefix + d.horizontal + "=BBC_CTRL\n" + prefix +
           Opposite(d.vertical) + "=BBC_Q\n" + prefix + Opposite(d.horizontal) + "=BBC_W\n";
}

TEST(RunnerStick, DiagonalsPressTheirKeysByTheStickMode)
{
    struct Mode {
        const char* name;
        const char* held;  // row 3 while the diagonal is down
    };
    const Mode modes[] = {
        {"multi", "Keys: SHIFT CTRL --"},
        {"horizontal", "Keys:       CTRL --"},
        {"vertical", "Keys: SHIFT      --"},
        {"smart", "Keys: SHIFT CTRL --"},  // with neither neighbour held
    };
    TestOsTree tree;
    for (const Mode& m : modes) {
        for (const Diagonal& d : {UpLeft, UpRight, DownLeft, DownRight}) {
            SCOPED_TRACE(std::string(m.name) + " " + d.name);
            WriteText(tree.file("startup.cnf"),
                  std::string("SET stick = ") + m.name + "\n" + MappingFor(d, ""));
            std::vector<std::string> screen =
                Screen(tree, {"--run", "0.3", "--button", std::string(d.name) + ":down", "--run",
                              "0.2", "--print-screen", "--button", std::string(d.name) + ":up",
                              "--run", "0.2", "--print-screen"});
            ASSERT_EQ(screen.size(), 50u);
            EXPECT_EQ(KeysRow(screen, 0), m.held);
            EXPECT_EQ(KeysRow(screen, 25), "Keys:            --");
        }
    }
}

TEST(RunnerStick, TurnedRoundADiagonalIsTheOppositeOne)
{
    // Physical up-left is down-right of the flipped set.
    TestOsTree tree;
    WriteText(tree.file("startup.cnf"),
          "SET stick = multi\nSET orientation = flipped\n" + MappingFor(DownRight, "R_"));
    std::vector<std::string> screen = Screen(
        tree, {"--run", "0.3", "--button", "UPLEFT:down", "--run", "0.2", "--print-screen"});
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(KeysRow(screen, 0), "Keys: SHIFT CTRL --");
}

TEST(RunnerStick, SmartDiagonalsFollowTheStraightNeighbourHeld)
{
    // Pushing on from a straight direction into a diagonal keeps that
    // direction's key and lets the other go.
    struct Case {
        const char* straight;
        const char* held;
    };
    TestOsTree tree;
    WriteText(tree.file("startup.cnf"), "SET stick = smart\n" + MappingFor(UpLeft, ""));
    for (const Case& c : {Case{"LEFT", "Keys:       CTRL --"}, Case{"UP", "Keys: SHIFT      --"}}) {
        SCOPED_TRACE(c.straight);
        const std::string straight = c.straight;
        std::vector<std::string> screen =
            Screen(tree, {"--run", "0.3", "--button", straight + ":down", "--button",
                          "UPLEFT:down", "--run", "0.2", "--print-screen", "--button", "UPLEFT:up",
                          "--button", straight + ":up", "--run", "0.2", "--print-screen"});
        ASSERT_EQ(screen.size(), 50u);
        EXPECT_EQ(KeysRow(screen, 0), c.held);
        EXPECT_EQ(KeysRow(screen, 25), "Keys:            --");
    }
}

// ---- Events through the program's own loop --------------------------------------------------

// Loop passes of tests/asm/keytime.a before SPACE is down and while it is held.
struct SpaceTimes {
    long before = -1, held = -1;
};

// keytime.a from a RAM image: 0.01 s, then the steps that press SPACE, then
// on to the program's stop.
SpaceTimes TimeSpace(const TestOsTree& tree, const std::vector<std::string>& press)
{
    const std::string image = tree.file("zero.img");
    if (std::FILE* f = std::fopen(image.c_str(), "wb")) {
        static const std::vector<char> zeros(0x10000, 0);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> steps = {"--ram-image", image, "--load",
                                      std::string(RAVLOX_ASM_DIR) + "/keytime.bin@0x2000",
                                      "--pc", "0x2000", "--run", "0.01"};
    steps.insert(steps.end(), press.begin(), press.end());
    steps.insert(steps.end(), {"--run-until-loop", "1", "--print-cpu"});
    RunResult r = tree.Run(steps);
    EXPECT_EQ(r.status, 0) << r.out;
    SpaceTimes times;
    unsigned a, x, y, s;
    const size_t at = r.out.find(" A=");
    if (at != std::string::npos &&
        std::sscanf(r.out.c_str() + at, " A=%x X=%x Y=%x S=%x", &a, &x, &y, &s) == 4) {
        times.before = s * 256 + a;
        times.held = y * 256 + x;
    }
    return times;
}

// Passes of keytime.a's loop for a key held that many cycles: a pass takes
// 11 to 13 (the VIA's bus is slower), and the key may stay down for up to
// one batch more (2048 instructions of at most 7 cycles).
void ExpectPassesFor(long passes, long cycles)
{
    EXPECT_GE(passes, cycles / 13);
    EXPECT_LE(passes, (cycles + 2048 * 7) / 11);
}

TEST(RunnerEvents, ButtonsAndHostKeysTakeEffectAtTheMomentOfTheirStep)
{
    // Button A (mapped to SPACE), the host's SPACE and the virtual pad's A
    // (keypad 0) are posted to SDL's queue and reach the program's handler
    // through its event loop; --key puts SPACE on the matrix directly. Each
    // goes down and up at the same emulated cycle, so the program counts the
    // same passes before and while it is held.
    struct Case {
        const char* name;
        std::vector<std::string> press;
    };
    const Case taps[] = {
        {"--button A", {"--button", "A"}},
        {"--host-key SPACE", {"--host-key", "SPACE"}},
        {"--host-key KP0", {"--host-key", "KP0"}},
    };
    const Case holds[] = {
        {"--button A:down/:up", {"--button", "A:down", "--run", "0.05", "--button", "A:up"}},
        {"--host-key SPACE:down/:up",
         {"--host-key", "SPACE:down", "--run", "0.05", "--host-key", "SPACE:up"}},
    };
    TestOsTree tree;
    const SpaceTimes tap = TimeSpace(tree, {"--key", "BBC_SPACE"});
    EXPECT_GT(tap.before, 0);
    ExpectPassesFor(tap.held, 120000);  // held 60 ms
    for (const Case& c : taps) {
        const SpaceTimes times = TimeSpace(tree, c.press);
        EXPECT_EQ(times.before, tap.before) << c.name;
        EXPECT_EQ(times.held, tap.held) << c.name;
    }
    const SpaceTimes hold =
        TimeSpace(tree, {"--key", "BBC_SPACE:down", "--run", "0.05", "--key", "BBC_SPACE:up"});
    EXPECT_EQ(hold.before, tap.before);
    ExpectPassesFor(hold.held, 100000);  // held 50 ms
    for (const Case& c : holds) {
        const SpaceTimes times = TimeSpace(tree, c.press);
        EXPECT_EQ(times.before, hold.before) << c.name;
        EXPECT_EQ(times.held, hold.held) << c.name;
    }
}

TEST(RunnerEvents, AHostKeyIsHandledBeforeTheNextStep)
{
    // F2 down turns the picture and clears the display at once: the next
    // step sees the cleared display, with no emulation between.
    TestOsTree tree;
    const std::string before = tree.file("before.bmp"), after = tree.file("after.bmp");
    RunResult r = tree.Run({"--run", "0.5", "--print-cpu", "--screenshot", before, "--host-key",
                            "F2:down", "--screenshot", after, "--print-cpu"});
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t first = r.out.find("CYCLES="), second = r.out.find("CYCLES=", first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(first, r.out.find('\n', first) - first),
              r.out.substr(second, r.out.find('\n', second) - second));
    Shot shown(before), cleared(after);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(cleared.ok());
    EXPECT_EQ(shown.at(2 * 8 + 1, 0), Yellow);  // the banner's 'R'
    int lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            lit += !(cleared.at(x, y) == Black);
    EXPECT_EQ(lit, 0);
}

// ---- Sound ----------------------------------------------------------------------------------

long FileSize(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

TEST(RunnerSound, WithoutADeviceThatPlaysTheRingNeverOverruns)
{
    // SDL's dummy device (the runner's own choice, or the caller's) never
    // plays; a driver that is not there opens no device at all. Either way
    // the sound is the WAV capture, whole, and nothing overruns.
    TestOsTree tree;
    for (const char* env : {"", "SDL_AUDIODRIVER=dummy ", "SDL_AUDIODRIVER=no-such-driver "}) {
        SCOPED_TRACE(env);
        const std::string wav = tree.file("tone.wav");
        RunResult r = tree.RunWithErrors(
            {"--audio", wav, "--run", "0.3", "--key", "BBC_F8", "--run", "30"}, env);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("SOUND BUFFER OVERRUN"), std::string::npos);
        EXPECT_EQ(r.out.find("Dumping"), std::string::npos);
        EXPECT_EQ(r.out.find("starting sound"), std::string::npos);
        // 30.42 s of samples at 44100 a second after the 44-byte header.
        EXPECT_NEAR(FileSize(wav) - 44, 30.42 * 44100, 44100 * 0.01);
    }
}

}  // namespace
