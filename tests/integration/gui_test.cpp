// The program's message boxes as a script sees and answers them through the
// runner: what --print-gui lists, the box on the screen normal and flipped,
// the buttons and keys that answer it, and a box nobody answers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// A test OS tree whose romimg.rc has a ROM line with a bank out of range:
// start-up shows a "Read ROM error:" box and goes on once it is answered.
// The tree's path is always as long, so the box always has six lines of
// text: the window is (40, 76, 240, 88).
class BadRomTree : public TestOsTree {
public:
    BadRomTree() { WriteText(file("config/romimg.rc"), "OS testos.rom\nROM x.rom 99\n"); }
};

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::string::size_type at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(RunnerBoxes, TheScriptSeesTheBoxAndAnswersIt)
{
    // Each way of pressing the box's button: the stick's buttons, the
    // keyboard's Return, and the virtual pad's key for A.
    for (const char* answer : {"--button A", "--button X", "--host-key RETURN", "--host-key KP0"}) {
        SCOPED_TRACE(answer);
        BadRomTree tree;
        const std::string how(answer);
        const std::string step = how.substr(0, how.find(' ')), name = how.substr(how.find(' ') + 1);
        RunResult r = tree.RunWithErrors({"--print-gui", "--expect-gui",
                                          "button \"1\" \"Continue\" [focus]", step, name,
                                          "--run", "1", "--expect-screen", "Ravlox test OS"});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string& out = r.out;
        EXPECT_NE(out.find("window \"win_msgbox\" (40,76 240x88)\n"
                           "  label \"lab_msgbox\" \"Read ROM error:\"\n"
                           "  box \"box_msgbox\"\n"),
                  std::string::npos)
            << out;
        // (The label's name is its widget number, which depends on how many
        // widgets the program made before.)
        const std::string::size_type line = out.find("\" \"Line 2 of the ROM configuration\"\n");
        ASSERT_NE(line, std::string::npos) << out;
        EXPECT_EQ(out.rfind("  label \"0x", line), out.rfind('\n', line) + 1) << out;
        EXPECT_NE(out.find("\"\\\"ROM x.rom 99\\\"\"\n"), std::string::npos) << out;
        EXPECT_EQ(Count(out, "  button "), 1) << out;
        // Answered once, with its only button, and the machine went on.
        EXPECT_NE(out.find("[*Continue]"), std::string::npos) << out;
        EXPECT_EQ(out.find("left unanswered"), std::string::npos) << out;
    }
}

// A pixel of a screenshot, in logical coordinates (as drawn, before the
// picture is turned round).
Rgb At(const Shot& shot, bool flipped, int x, int y)
{
    return flipped ? shot.at(319 - x, 239 - y) : shot.at(x, y);
}

int InkIn(const Shot& shot, bool flipped, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += At(shot, flipped, x, y) == Black;
    return n;
}

TEST(RunnerBoxes, TheBoxIsDrawnOnTheScreenNormalAndFlipped)
{
    const Rgb grey{96, 96, 96}, lighter{127, 127, 127}, darker{63, 63, 63};
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        BadRomTree tree;
        if (flipped)
            WriteText(tree.file("startup.cnf"), "SET orientation = flipped\n");
        RunResult r = tree.Run({"--screenshot", tree.file("box.bmp"), "--button", "A"});
        ASSERT_EQ(r.status, 0);
        Shot shot(tree.file("box.bmp"));
        ASSERT_TRUE(shot.ok());
        // The window (40, 76, 240, 88): a raised frame around its colour.
        EXPECT_EQ(At(shot, flipped, 40, 76), lighter);
        EXPECT_EQ(At(shot, flipped, 150, 76), lighter);
        EXPECT_EQ(At(shot, flipped, 279, 163), darker);
        EXPECT_EQ(At(shot, flipped, 279, 100), darker);
        EXPECT_EQ(At(shot, flipped, 41, 77), grey);
        // Nothing else on the screen (no field has been drawn yet).
        EXPECT_EQ(At(shot, flipped, 39, 76), Black);
        EXPECT_EQ(At(shot, flipped, 280, 163), Black);
        EXPECT_EQ(At(shot, flipped, 150, 75), Black);
        EXPECT_EQ(At(shot, flipped, 150, 164), Black);
        // The title bar (62, 78, 214, 8): the title's ink, centred.
        EXPECT_GT(InkIn(shot, flipped, 62, 78, 214, 8), 30);
        EXPECT_EQ(InkIn(shot, flipped, 62, 78, 60, 8), 0);
        // The sunken box under the text (62, 89, 213, 56): darker top-left,
        // lighter bottom-right.
        EXPECT_EQ(At(shot, flipped, 62, 89), darker);
        EXPECT_EQ(At(shot, flipped, 274, 144), lighter);
        // The icon, four glyphs of 5x8 at (45, 109).
        EXPECT_GT(InkIn(shot, flipped, 45, 109, 10, 16), 20);
        EXPECT_EQ(InkIn(shot, flipped, 42, 100, 3, 40), 0);
        // The focused button "Continue" (230, 149, 45, 10): a raised frame
        // and its bold caption.
        EXPECT_EQ(At(shot, flipped, 230, 149), lighter);
        EXPECT_EQ(At(shot, flipped, 274, 158), darker);
        EXPECT_GT(InkIn(shot, flipped, 232, 150, 41, 8), 40);
    }
}

TEST(RunnerBoxes, AMissingDiscShowsItsBoxThenTheBootFails)
{
    TestOsTree tree;
    RunResult r = tree.RunWithErrors({"--run", "0.2", "--boot-disc", tree.file("discs/Missing.ssd"),
                                      "--expect-gui", "label \"lab_msgbox\" \"Loading disc image failed:\"",
                                      "--button", "A", "--run", "1"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("[message box] Loading disc image failed:"), std::string::npos) << r.out;
}

TEST(RunnerBoxes, ABoxNobodyAnswersIsAnsweredWithItsFocusedButton)
{
    // The next step needs the emulation: after 1000 idle passes (40 s of
    // virtual time) the runner answers the box for the script and goes on.
    BadRomTree tree;
    RunResult r = tree.RunWithErrors({"--run", "1", "--expect-screen", "Ravlox test OS"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("the message box was left unanswered; answering it with its focused "
                         "button 'Continue'"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[*Continue]"), std::string::npos) << r.out;
}

TEST(RunnerBoxes, WaitingKeepsTheBoxOpenAndAnEndedScriptLeavesItUnanswered)
{
    BadRomTree tree;
    // 60 s of virtual time is longer than the runner waits for an answer,
    // but a --wait is the script's own time: the box is still there.
    RunResult r = tree.RunWithErrors({"--wait", "60000", "--expect-gui", "win_msgbox", "--button",
                                      "A", "--print-cpu"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("left unanswered"), std::string::npos) << r.out;
    // The machine stood still meanwhile: it has not run a cycle yet.
    EXPECT_NE(r.out.find("CYCLES=0\n"), std::string::npos) << r.out;

    // A script that has no steps left while the box is open leaves it
    // unanswered: it is answered for the script, and start-up goes on.
    r = tree.RunWithErrors({"--print-gui"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("window \"win_msgbox\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("left unanswered"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[*Continue]"), std::string::npos) << r.out;

    // An expectation about the box that fails ends the runner with 4.
    r = tree.RunWithErrors({"--expect-gui", "No such caption"});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("the open windows do not show 'No such caption'"), std::string::npos)
        << r.out;
}

// F2 turns the toolkit with the picture: a box shown afterwards is the
// normal one turned round, pixel for pixel.
TEST(RunnerBoxes, F2TurnsTheBoxWithThePicture)
{
    TestOsTree tree;
    const std::vector<std::string> box = {"--boot-disc", tree.file("discs/Missing.ssd"),
                                          "--screenshot", "", "--button", "A"};
    std::vector<std::string> normal = box, turned = {"--host-key", "F2:down"};  // no emulation
    normal[3] = tree.file("normal.bmp");
    turned.insert(turned.end(), box.begin(), box.end());
    turned[5] = tree.file("turned.bmp");
    ASSERT_EQ(tree.Run(normal).status, 2);
    ASSERT_EQ(tree.Run(turned).status, 2);
    Shot a(tree.file("normal.bmp")), b(tree.file("turned.bmp"));
    ASSERT_TRUE(a.ok() && b.ok());
    int wrong = 0, grey = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            wrong += !(a.at(x, y) == b.at(319 - x, 239 - y));
            grey += a.at(x, y) == Rgb{96, 96, 96};
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(grey, 10000);  // the box is there
}

// The program cannot run its menus without the toolkit's font: it says so,
// runs its shutdown sequence and ends with status 1.
TEST(Program, WithoutItsFontTheProgramEndsWithStatus1)
{
    TestOsTree tree;
    ASSERT_EQ(std::remove(tree.file("resources/font5x8.bmp").c_str()), 0);
    const RunResult run = tree.RunProgram({}, "KILL", 20, true);
    const std::string& out = run.out;
    ASSERT_NE(run.status, -1) << out;
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_NE(out.find("Could not load font [" + tree.dir() + "/resources/font5x8.bmp]."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("EG failed to initialize! Quitting."), std::string::npos) << out;
    EXPECT_NE(out.find("running at_exit."), std::string::npos) << out;
    EXPECT_NE(out.find("loading GP2X menu."), std::string::npos) << out;
}

// ---- The runner's demonstration page and list ------------------------------------------

TEST(RunnerWidgets, ThePageOfEveryKindIsDrivenWithTheStickAndButtons)
{
    TestOsTree tree;
    RunResult r = tree.RunWithErrors({
        "--demo-page",
        "--expect-gui", "button \"demo_button\" \"Press me\" [focus]",
        "--expect-gui", "togglebutton \"demo_one\" \"One\" [selected]\n",
        "--expect-gui", "slidebar \"demo_slide\" position=100 range=400",
        "--expect-gui", "progressbar \"demo_progress\" fraction=5000/10000",
        "--button", "A",                   // the button: a click
        "--button", "DOWN", "--button", "A",  // the tick box
        "--expect-gui", "tickbox \"demo_tick\" \"Tick me\" [ticked] [focus]",
        "--button", "DOWN", "--button", "RIGHT", "--button", "A",  // the second toggle
        "--expect-gui", "togglebutton \"demo_one\" \"One\"\n",
        "--expect-gui", "togglebutton \"demo_two\" \"Two\" [selected] [focus]",
        "--button", "UP", "--button", "A",  // the tick box again: not ticked
        "--button", "SELECT"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("demo page: 2 clicks, tick box not ticked, selected 'Two', focus on "
                         "'demo_tick'"),
              std::string::npos)
        << r.out;
}

TEST(RunnerWidgets, ThePageOnTheScreenNormalAndTurnedRound)
{
    TestOsTree tree;
    // Held upside down, the stick's directions are the other way round.
    auto drive = [&](bool upside_down, const std::string& shot) {
        const char* down = upside_down ? "UP" : "DOWN";
        const char* right = upside_down ? "LEFT" : "RIGHT";
        std::vector<std::string> steps;
        if (upside_down)
            steps = {"--orientation", "flipped"};
        for (const char* step : {"--demo-page", "--button", down, "--button", "CLICK", "--button",
                                 down, "--button", right, "--button", "CLICK", "--screenshot"})
            steps.push_back(step);
        steps.push_back(tree.file(shot));
        return steps;
    };
    const std::vector<std::string> normal = drive(false, "normal.bmp"),
                                   turned = drive(true, "turned.bmp");
    ASSERT_EQ(tree.Run(normal).status, 0);
    ASSERT_EQ(tree.Run(turned).status, 0);
    Shot shot(tree.file("normal.bmp")), flipped(tree.file("turned.bmp"));
    ASSERT_TRUE(shot.ok() && flipped.ok());
    const Rgb grey{191, 191, 191}, light{254, 254, 254}, purple{96, 64, 191};
    // The ticked tick box (20, 44, 100, 10): its mark, the font's ticked
    // box, drawn from x 22, then its caption.
    EXPECT_GT(InkIn(shot, false, 22, 45, 5, 8), 8);
    EXPECT_GT(InkIn(shot, false, 32, 45, 35, 8), 20);
    // The selected toggle "Two" (68, 62, 44, 12): a checkerboard of the
    // lighter and the normal colour inside its sunken frame.
    EXPECT_EQ(shot.at(70, 64), light);
    EXPECT_EQ(shot.at(71, 64), grey);
    EXPECT_EQ(shot.at(70, 65), grey);
    // "One" is no longer selected: plain.
    EXPECT_EQ(shot.at(22, 64), grey);
    EXPECT_EQ(shot.at(23, 64), grey);
    // The progress bar at one half: the bar colour from x 22 to 119.
    EXPECT_EQ(shot.at(30, 108), purple);
    EXPECT_EQ(shot.at(118, 108), purple);
    EXPECT_EQ(shot.at(130, 108), grey);
    // The image: its red and blue quarters centred in (234, 24, 72, 72), its
    // white border showing the widget's colour.
    EXPECT_EQ(shot.at(260, 50), Red);
    EXPECT_EQ(shot.at(275, 50), Blue);
    EXPECT_EQ(shot.at(255, 45), grey);
    // Turned round, every pixel is the normal one's turned round.
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            wrong += !(flipped.at(x, y) == shot.at(319 - x, 239 - y));
    EXPECT_EQ(wrong, 0);
}

TEST(RunnerWidgets, AListOf500ItemsScrollsWrapsAndPages)
{
    TestOsTree tree;
    RunResult r = tree.RunWithErrors({
        "--demo-list", "500",
        "--expect-gui", "window \"win_listbox\" (4,32 312x176)",
        "--expect-gui", "slidebar \"listbox_slidebar\" position=0 range=5000",
        "--expect-gui", "\"Item 0000\" [focus]",
        "--button", "UP", "--expect-gui", "\"Item 0499\" [focus]",   // wraps to the end
        "--expect-gui", "position=4849 range=5000",  // as far as the bar goes
        "--button", "DOWN", "--expect-gui", "\"Item 0000\" [focus]", // and back
        "--button", "R", "--expect-gui", "button \"14\\x0A\" \"Item 0014\" [focus]",
        "--button", "R", "--expect-gui", "button \"14\\x0A\" \"Item 0028\" [focus]",
        "--button", "L", "--expect-gui", "button \"0\\x0A\" \"Item 0014\" [focus]",
        "--button", "DOWN", "--button", "A"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("demo list: chose 15\n"), std::string::npos) << r.out;

    struct Case {
        std::vector<std::string> steps;
        const char* result;
    };
    const Case cases[] = {
        {{"--demo-list", "500", "--button", "SELECT"}, "demo list: chose -1\n"},
        {{"--demo-list", "500", "--button", "START"}, "demo list: chose -1\n"},
        {{"--demo-list", "500", "--host-key", "ESCAPE"}, "demo list: chose -1\n"},
        // Page Down pages in a list (it is VOL- only outside the windows).
        {{"--demo-list", "500", "--host-key", "PAGEDOWN", "--button", "A"}, "demo list: chose 14\n"},
        {{"--demo-list", "500", "--host-key", "PAGEDOWN", "--host-key", "PAGEDOWN", "--host-key",
          "PAGEUP", "--button", "A"},
         "demo list: chose 14\n"},
        // An empty list chooses nothing and shows nothing.
        {{"--demo-list", "0", "--expect-gui", ""}, "demo list: chose -1\n"},
        // Turned round, L pages down.
        // (The face buttons are directions then: the stick press chooses.)
        {{"--orientation", "flipped", "--demo-list", "500", "--button", "L", "--button", "CLICK"},
         "demo list: chose 14\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps[1]);
        r = tree.RunWithErrors(c.steps);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
    }
}

// ---- The file selector and the text entry through the runner --------------------------------

// A folder of four disc images and a folder below it.
void DiscFolder(const TestOsTree& tree)
{
    mkdir(tree.file("discs").c_str(), 0755);
    mkdir(tree.file("discs/More").c_str(), 0755);
    for (const char* name : {"Alpha.ssd", "Beta.dsd", "Delta.ssd", "Gamma.ssd", "notes.txt"})
        WriteText(tree.file(std::string("discs/") + name), "image");
    WriteText(tree.file("discs/More/Inner.ssd"), "image");
}

TEST(RunnerFiles, TheThirdDiscImageIsChosenWithTheStick)
{
    TestOsTree tree;
    DiscFolder(tree);
    const std::string folder = tree.file("discs/");
    // (Cancel), (Parent), More, Alpha.ssd, Beta.dsd, Delta.ssd, Gamma.ssd.
    RunResult r = tree.RunWithErrors({
        "--demo-files", tree.file("discs"),
        "--expect-gui", "  folder \"" + folder + "\"\n",
        "--expect-gui", "\"\\x09 Gamma.ssd\"",
        "--button", "DOWN", "--button", "DOWN", "--button", "A",  // into More
        "--expect-gui", "  folder \"" + folder + "More/\"\n",
        "--expect-gui", "\"\\x09 Inner.ssd\"",
        "--button", "DOWN", "--button", "A",                      // (Parent)
        "--expect-gui", "  folder \"" + folder + "\"\n",
        "--button", "DOWN", "--button", "DOWN", "--button", "DOWN", "--button", "A"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("demo files: chose " + folder + "Delta.ssd\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
}

TEST(RunnerFiles, ANewNameIsTypedForSaveAs)
{
    TestOsTree tree;
    DiscFolder(tree);
    const std::string folder = tree.file("discs/");
    // (Cancel), (Save as new .uef), ...: down once, then the text entry.
    RunResult r = tree.RunWithErrors({
        "--demo-save", tree.file("discs"),
        "--button", "DOWN", "--button", "A",
        "--expect-gui", "window \"save_as_keyboard_win\"",
        "--host-key", "g", "--host-key", "a", "--host-key", "m", "--host-key", "e",
        "--expect-gui", "  entry \"game\" cursor=4\n",
        // Page Down and Up move the cursor (they are the volume only
        // outside the windows).
        "--host-key", "PAGEDOWN", "--host-key", "PAGEDOWN",
        "--expect-gui", "  entry \"game\" cursor=2\n",
        "--host-key", "PAGEUP", "--host-key", "PAGEUP",
        "--expect-gui", "  entry \"game\" cursor=4\n",
        // Backspace on the screen's keys: up from Accept is nothing, so
        // left to the backspace key, then A.
        "--button", "LEFT", "--button", "A",
        "--expect-gui", "  entry \"gam\" cursor=3\n",
        "--button", "RIGHT", "--button", "A"});  // Accept
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("demo save: chose " + folder + "gam.uef\n"), std::string::npos) << r.out;
    struct stat st;
    EXPECT_NE(stat(tree.file("discs/gam.uef").c_str(), &st), 0) << "the selector wrote";
}

}  // namespace
