// The on-screen keyboard end to end, through the runner on the test OS:
// shown with START, typed on with the stick and A only, Ctrl and Shift
// latched, CAPS LOCK's LED, the pictures at the bottom and, turned round,
// at the top of the screen, and the keys it lets go of.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// The stick (and A) as steps: "U" up, "D" down, "L" left, "R" right, "A"
// a press and release of A.
std::vector<std::string> Buttons(const std::string& moves)
{
    std::vector<std::string> steps;
    for (char c : moves) {
        const char* name = c == 'U' ? "UP" : c == 'D' ? "DOWN" : c == 'L' ? "LEFT" : c == 'R' ? "RIGHT" : "A";
        steps.insert(steps.end(), {"--button", name});
    }
    return steps;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The test OS's line of keys held down: "--" when there are none.
const char NoKeysHeld[] = " Keys:            --";

TEST(VirtualKeyboard, StartShowsItAndTheStickAndATypeHelloAndReturn)
{
    TestOsTree tree;
    // From the space bar: up to N, up to H; left to G, F, D, up to E; down
    // (back) to D, right to F, G, H, J, K, L; up to O; right to P, @, {, _,
    // down to RETURN.
    RunResult r = tree.Run(Join({
        {"--run", "0.5", "--expect-keyboard", "keyboard hidden", "--button", "START",
         "--expect-keyboard", "keyboard shown selected=\"Space\""},
        Buttons("UU"), {"--expect-keyboard", "selected=\"H\""}, Buttons("A"),
        Buttons("LLLU"), {"--expect-keyboard", "selected=\"E\""}, Buttons("A"),
        Buttons("DRRRRRR"), {"--expect-keyboard", "selected=\"L\""}, Buttons("AA"),
        Buttons("U"), {"--expect-keyboard", "selected=\"O\""}, Buttons("A"),
        {"--run", "0.2", "--expect-screen", "> HELLO", "--expect-screen", NoKeysHeld},
        Buttons("RRRRD"), {"--expect-keyboard", "selected=\"Return\""}, Buttons("A"),
        // Then left to the "]" key, typed on the new line.
        Buttons("LA"), {"--run", "0.3", "--print-screen", "--expect-keyboard", "pressed=[]"},
    }));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> screen = Screens(r.out);
    ASSERT_GE(screen.size(), 25u);
    // RETURN took the typing to a new line.
    EXPECT_EQ(screen[screen.size() - 25 + 4].substr(0, 8), "> HELLO ") << r.out;
    EXPECT_EQ(screen[screen.size() - 25 + 5].substr(0, 2), "] ") << r.out;
}

TEST(VirtualKeyboard, ALatchedShiftTypesAShiftedCharacter)
{
    TestOsTree tree;
    // Space, up to N, left to B, V, C, X, Z, Shift1: A latches it. Up to
    // Ctrl, Tab, Escape, right to 1: A types "!" and lets SHIFT go.
    RunResult r = tree.Run(Join({
        {"--run", "0.5", "--button", "START"},
        Buttons("ULLLLLL"), {"--expect-keyboard", "selected=\"Shift1\""}, Buttons("A"),
        {"--expect-keyboard", "held=[Shift1,Shift2] pressed=[] ctrl=- shift=latched",
         "--run", "0.2", "--expect-screen", " Keys: SHIFT"},
        Buttons("UUUR"), {"--expect-keyboard", "selected=\"1\""}, Buttons("A"),
        {"--run", "0.2", "--expect-screen", "> !", "--expect-screen", NoKeysHeld,
         "--expect-keyboard", "held=[] pressed=[] ctrl=- shift=-"},
    }));
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(VirtualKeyboard, ALatchedCtrlIsHeldUntilTheNextKeyComesUp)
{
    TestOsTree tree;
    // Space, up to N, H, Y, 6; left to 5, 4, 3, 2, 1, Escape; down to Tab,
    // Caps-Lock, right to Ctrl.
    RunResult r = tree.Run(Join({
        {"--run", "0.5", "--button", "START"},
        Buttons("UUUULLLLLLDDR"), {"--expect-keyboard", "selected=\"Ctrl\""}, Buttons("A"),
        {"--run", "0.2", "--expect-screen", "CTRL", "--expect-keyboard", "ctrl=latched"},
        // Hidden and shown again, Ctrl stays down for the next key.
        {"--button", "START", "--run", "0.2", "--expect-screen", "CTRL", "--button", "START"},
        Buttons("R"), Buttons("A"),
        {"--run", "0.2", "--expect-screen", NoKeysHeld, "--expect-keyboard", "ctrl=-"},
    }));
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(VirtualKeyboard, HidingItOrOpeningTheMenuLetsGoOfAPressedKey)
{
    TestOsTree tree;
    RunResult r = tree.Run({
        // A held on the space bar, START: the space bar comes up with it.
        "--run", "0.5", "--button", "START", "--button", "A:down", "--run", "0.2",
        "--expect-keyboard", "pressed=[Space]", "--expect-screen", " Keys:            62",
        "--button", "START", "--run", "0.2", "--expect-keyboard", "keyboard hidden",
        "--expect-keyboard", "pressed=[]", "--expect-screen", NoKeysHeld, "--button", "A:up",
        // Shown again with F11, A held, SELECT: the menu opens with nothing
        // held; left, the keyboard is hidden.
        "--host-key", "F11", "--expect-keyboard", "keyboard shown", "--button", "A:down",
        "--run", "0.2", "--expect-screen", " Keys:            62", "--button", "SELECT",
        "--expect-gui", "window \"menu_win\"", "--expect-keyboard", "pressed=[]",
        "--button", "SELECT", "--run", "0.2", "--expect-keyboard", "keyboard hidden",
        "--expect-screen", NoKeysHeld, "--button", "A:up",
        // F11 hides it too.
        "--host-key", "F11", "--expect-keyboard", "keyboard shown", "--host-key", "F11",
        "--expect-keyboard", "keyboard hidden",
    });
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(VirtualKeyboard, BreakOnItResetsTheMachineAsTheHostsBreakDoes)
{
    TestOsTree tree;
    // Something typed, then Break (from the space bar: up to N, H, Y, 6, 7,
    // 8, 9 ... the f keys row: up from 6 to f4, right to f5 ... f9, Break).
    RunResult r = tree.Run(Join({
        {"--run", "0.5", "--type", "AB", "--expect-screen", "> AB", "--button", "START"},
        Buttons("UUUUURRRRRR"), {"--expect-keyboard", "selected=\"Break\""},
        {"--trace-keyboard"}, Buttons("A"), {"--run", "0.5"},
    }));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("RESET\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("user event 10\n"), std::string::npos) << r.out;
    // The test OS started again: its typed line is empty.
    EXPECT_EQ(r.out.find("> AB", r.out.find("RESET\n")), std::string::npos);
}

TEST(VirtualKeyboard, CapsLockOnItChangesItsLed)
{
    TestOsTree tree;
    const std::string shown = tree.file("caps-on.bmp"), toggled = tree.file("caps-off.bmp");
    // Space, up to N, H, Y, 6; left to 5, 4, 3, 2, 1, Escape; down to Tab,
    // Caps-Lock.
    RunResult r = tree.Run(Join({
        {"--run", "0.5", "--button", "START", "--run", "0.1", "--expect-keyboard",
         "leds tape=off caps=on shiftlock=off", "--screenshot", shown},
        Buttons("UUUULLLLLLDD"), {"--expect-keyboard", "selected=\"Caps-Lock\""}, Buttons("A"),
        {"--run", "0.2", "--expect-keyboard", "leds tape=off caps=off shiftlock=off",
         "--screenshot", toggled},
        Buttons("A"), {"--run", "0.2", "--expect-keyboard", "caps=on"},
    }));
    ASSERT_EQ(r.status, 0) << r.out;
    // The caps lock lamp (48 + 8, 112 + 3 of the keyboard): lit red, then dark red.
    Shot on(shown), off(toggled);
    ASSERT_TRUE(on.ok() && off.ok());
    EXPECT_EQ(on.at(56, 105 + 115), Red);
    EXPECT_EQ(off.at(56, 105 + 115), (Rgb{148, 0, 0}));
    // The tape lamp is off in both.
    EXPECT_EQ(on.at(38, 105 + 115), (Rgb{148, 0, 0}));
}

// The face of a key (2 pixels in from its left, 3 up from its bottom) at
// its place on the screen, normal or turned round.
Rgb KeyFace(const Shot& shot, int x, int y, int h, bool flipped)
{
    const int fx = x + 2, fy = 105 + y + h - 3;
    return flipped ? shot.at(319 - fx, 239 - fy) : shot.at(fx, fy);
}

TEST(VirtualKeyboard, DrawnAtTheBottomAndTurnedRoundAtTheTop)
{
    const Rgb KeyGrey{96, 96, 96};
    for (bool flipped : {false, true}) {
        TestOsTree tree;
        const std::string first = tree.file("first.bmp"), moved = tree.file("moved.bmp");
        RunResult r = tree.Run({"--orientation", flipped ? "flipped" : "normal", "--run", "0.5",
                                "--button", "START", "--run", "0.1", "--screenshot", first,
                                // Upside down, the stick's down is the user's up.
                                "--button", flipped ? "DOWN" : "UP", "--run", "0.1",
                                "--screenshot", moved});
        ASSERT_EQ(r.status, 0) << r.out;
        Shot a(first), b(moved);
        ASSERT_TRUE(a.ok() && b.ok());
        // The space bar (87, 111) highlighted, N (155, 94) not; after the
        // move the other way about.
        EXPECT_EQ(KeyFace(a, 87, 111, 16, flipped), Yellow) << flipped;
        EXPECT_EQ(KeyFace(a, 155, 94, 16, flipped), KeyGrey) << flipped;
        EXPECT_EQ(KeyFace(b, 87, 111, 16, flipped), KeyGrey) << flipped;
        EXPECT_EQ(KeyFace(b, 155, 94, 16, flipped), Yellow) << flipped;
        // The caps lock LED lit (the test OS starts with CAPS LOCK on): at
        // (48, 217), or at (255, 7) turned round; shift lock's dark.
        const int cx = flipped ? 255 + 16 - 8 : 48 + 8, cy = flipped ? 7 + 15 - 3 : 217 + 3;
        const int sx = flipped ? 237 + 16 - 8 : 66 + 8;
        EXPECT_EQ(a.at(cx, cy), Red) << flipped;
        EXPECT_EQ(a.at(sx, cy), (Rgb{148, 0, 0})) << flipped;
        // The test OS's banner is still drawn where the keyboard is not:
        // yellow 'R' at the top left, or turned round at the bottom right.
        EXPECT_EQ(flipped ? a.at(319 - 17, 239 - 1) : a.at(17, 1), Yellow) << flipped;
    }
}

// A direction held repeats while the keyboard is shown (every 50 batches),
// up to the edge of the keyboard; a tap moves once.
TEST(VirtualKeyboard, AHeldDirectionRepeatsToTheEdge)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.5", "--button", "START", "--button", "UP",
                            "--expect-keyboard", "selected=\"N\"", "--button", "RIGHT",
                            "--expect-keyboard", "selected=\"M\"", "--button", "RIGHT:down",
                            "--run", "0.3", "--print-keyboard", "--run", "1", "--button",
                            "RIGHT:up", "--expect-keyboard", "selected=\"Copy\"", "--run", "0.3",
                            "--expect-keyboard", "selected=\"Copy\""});
    ASSERT_EQ(r.status, 0) << r.out;
    // On the way: past the next key, short of the edge.
    const size_t at = r.out.find("keyboard shown selected=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string midway = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_EQ(midway.find("selected=\"<\""), std::string::npos) << midway;
    EXPECT_EQ(midway.find("selected=\"Copy\""), std::string::npos) << midway;
}

// Upside down the face buttons move (A right, B left, X up, Y down) and a
// volume button presses.
TEST(VirtualKeyboard, UpsideDownTheFaceButtonsMoveAndAVolumeButtonPresses)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--orientation", "flipped", "--run", "0.5", "--button", "START",
                            "--button", "X", "--expect-keyboard", "selected=\"N\"",
                            "--button", "A", "--expect-keyboard", "selected=\"M\"",
                            "--button", "B", "--button", "X", "--expect-keyboard",
                            "selected=\"H\"", "--button", "Y", "--expect-keyboard",
                            "selected=\"N\"", "--button", "VOLUP", "--run", "0.2",
                            "--expect-screen", "> N", "--expect-keyboard", "pressed=[]"});
    EXPECT_EQ(r.status, 0) << r.out;
}

// F2 while it is shown turns it round with the picture: it is drawn again
// at the top, and turned back at the bottom.
TEST(VirtualKeyboard, F2WhileShownRedrawsItAtTheOtherEnd)
{
    TestOsTree tree;
    const std::string turned = tree.file("turned.bmp"), back = tree.file("back.bmp");
    RunResult r = tree.Run({"--run", "0.5", "--button", "START", "--button", "UP",
                            "--host-key", "F2", "--run", "0.1", "--screenshot", turned,
                            "--host-key", "F2", "--run", "0.1", "--screenshot", back});
    ASSERT_EQ(r.status, 0) << r.out;
    Shot a(turned), b(back);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(KeyFace(a, 155, 94, 16, true), Yellow);
    EXPECT_EQ(KeyFace(a, 155, 94, 16, false), Black);  // nothing left at the bottom
    EXPECT_EQ(KeyFace(b, 155, 94, 16, false), Yellow);
    EXPECT_EQ(KeyFace(b, 155, 94, 16, true), Black);
}

TEST(VirtualKeyboard, WithoutItsPictureTheProgramEndsWithStatus1)
{
    TestOsTree tree;
    ASSERT_EQ(std::remove(tree.file("resources/newvirtualkeyboard.bmp").c_str()), 0);
    const RunResult run = tree.RunProgram({}, "KILL", 20, true);
    const std::string& out = run.out;
    ASSERT_NE(run.status, -1) << out;
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_NE(out.find("-> Loading keyboard image [" + tree.dir() +
                       "/resources/newvirtualkeyboard.bmp]."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Couldn't initialize the virtual keyboard."), std::string::npos) << out;
    EXPECT_NE(out.find("running at_exit."), std::string::npos) << out;
}

}  // namespace
