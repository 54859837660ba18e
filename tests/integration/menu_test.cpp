// The menu end to end through the runner, over the project's test OS: F1
// opens it, the stick and buttons drive it, and after each action the
// machine is looked at (its screen, its disc controller through the test
// OS's disc monitor, its output, screenshots): a new game boots, a disc
// change reaches the 8271, each option takes effect, the volume and stick
// pages change what they own, a blank disc is made, reset and quit ask
// first, and leaving the menu goes back to the machine exactly where it
// stood. Then each page on the screen, normal and turned round.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disc/disc_builder.h"
#include "integration/runner_support.h"

namespace {

using namespace runner;
using Steps = std::vector<std::string>;

Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The main menu's entries, top to bottom; the focus starts on the last.
enum Entry {
    RunNewGame, LoadState, SaveState, ChangeDisc0, ChangeDisc1, GameOptions, GameButtons,
    SaveConfiguration, BlankDisc, Volume, StickMode, Reset, Quit, ReturnToEmulator
};

Steps Press(const std::string& button, int times = 1)
{
    Steps steps;
    for (int i = 0; i < times; ++i)
        steps.insert(steps.end(), {"--button", button});
    return steps;
}

// F1, then down to the entry from where the focus is (the menu keeps it
// from one time to the next: "Return to emulator" the first time), and A.
Steps Choose(Entry entry, Entry from = ReturnToEmulator)
{
    return Steps{"--host-key", "F1"} + Press("DOWN", (entry - from + 14) % 14) + Press("A");
}

// A single-sided disc with this title in its catalogue (the first bytes of
// track 0, sector 0) and one file.
void MakeDisc(const std::string& path, const std::string& title)
{
    disc_builder::Side side;
    disc_builder::Catalogue catalogue;
    catalogue.title = title;
    catalogue.Add("FILE", std::vector<uint8_t>(300, 0x5A));
    side.WriteCatalogue(catalogue);
    ASSERT_TRUE(disc_builder::SaveImage(path, disc_builder::SingleSidedImage(side)));
}

std::string Hex(const std::string& text)
{
    std::string hex;
    for (unsigned char c : text) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", hex.empty() ? "" : " ", c);
        hex += two;
    }
    return hex;
}

// The screen line after the one that holds `command`, in the last screen
// printed that has it.
std::string AnswerTo(const std::vector<std::string>& screens, const std::string& command)
{
    for (size_t i = screens.size(); i-- > 1;)
        if (screens[i - 1].find(command) != std::string::npos)
            return screens[i].substr(0, screens[i].find_last_not_of(' ') + 1);
    return "(no " + command + " on the screen)";
}

// Row 3 of the test OS, "Keys: SHIFT CTRL xx", and its interrupt counter
// on row 2, of screen n.
std::string KeysRow(const std::vector<std::string>& screens, size_t n)
{
    return screens.size() >= 25 * (n + 1) ? screens[25 * n + 3].substr(1, 19) : "(no screen)";
}
long Counter(const std::vector<std::string>& screens, size_t n)
{
    return screens.size() >= 25 * (n + 1) ? CounterOn(screens[25 * n + 2]) : -1;
}

long Cycles(const std::string& out, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i <= n; ++i) {
        at = out.find("CYCLES=", at);
        if (at == std::string::npos)
            return -1;
        at += 7;
    }
    return std::strtol(out.c_str() + at, nullptr, 10);
}

bool Has(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }

// Pixels of text ink (black) in an area of a screenshot.
int InkCount(const Shot& shot, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += shot.at(x, y) == Black;
    return n;
}

class MenuTest : public ::testing::Test {
protected:
    TestOsTree tree;

    void SetUp() override
    {
        mkdir(tree.file("discs").c_str(), 0755);
        std::string copy = "cp " + Quote(RAVLOX_OWL_BMP) + " " + Quote(tree.file("resources/owl.bmp"));
        ASSERT_EQ(std::system(copy.c_str()), 0);
    }

    RunResult Run(const Steps& steps) { return tree.RunWithErrors(steps); }
};

// ---- Run a new game; change discs ------------------------------------------------------------

TEST_F(MenuTest, ANewGameFromTheMenuResetsTheMachineAndBootsTheChosenDisc)
{
    MakeDisc(tree.file("discs/Game.ssd"), "MENUGAME");
    WriteText(tree.file("discs/Game.kbd"), "A=BBC_Q\n");
    // The list: (Cancel), (Parent), Game.ssd.
    RunResult r = Run(Steps{"--run", "1", "--print-screen"} + Choose(RunNewGame) +
                      Steps{"--expect-gui", "\"\\x09 Game.ssd\""} + Press("DOWN", 2) + Press("A") +
                      Steps{"--run", "0.5", "--print-screen",
                            // The first button lets SHIFT go; then the disc monitor.
                            "--button", "Y", "--type", "*R000001\\n", "--run", "1",
                            "--button", "A:down", "--run", "0.2", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> screens = Screens(r.out);
    ASSERT_EQ(screens.size(), 75u) << r.out;
    EXPECT_TRUE(Has(r.out, "Reset.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Trying to load disc image: '" + tree.file("discs/Game.ssd") + "'")) << r.out;
    EXPECT_TRUE(Has(r.out, "Loaded mapping file '" + tree.file("discs/Game.kbd") + "'")) << r.out;
    // Reset: the counter started again; SHIFT held for the boot.
    EXPECT_GT(Counter(screens, 0), 90);
    EXPECT_LT(Counter(screens, 1), 70);  // 0.62 s since
    EXPECT_EQ(KeysRow(screens, 1), "Keys: SHIFT      --");
    // The disc is in drive 0, and its mapping file in force.
    EXPECT_EQ(AnswerTo(screens, "*R000001").substr(0, 6), "RES 00");
    EXPECT_EQ(AnswerTo(screens, "*R000001").substr(16), Hex("MENU")) << r.out;
    EXPECT_EQ(KeysRow(screens, 2), "Keys:            10");  // Q: row 1, column 0
    EXPECT_FALSE(Has(r.out, "window \"menu_win\""));
}

TEST_F(MenuTest, ADiscChangedInEitherDriveIsReadByTheController)
{
    MakeDisc(tree.file("discs/First.ssd"), "FIRSTDSC");
    MakeDisc(tree.file("discs/Second.ssd"), "SECONDDS");
    // (Cancel), (Parent), First.ssd, Second.ssd: the second disc into drive
    // 1, the menu stays open, and is closed.
    RunResult r = Run(Steps{"--disc", tree.file("discs/First.ssd"), "--run", "1"} +
                      Choose(ChangeDisc1) + Press("DOWN", 3) + Press("A") +
                      Steps{"--expect-gui", "button \"menu_change1\" \"Change disc in drive 1\" [focus]"} +
                      Press("SELECT") +
                      Steps{"--type", "*D1\\n*R000001\\n*D0\\n*R000001\\n", "--run", "1.5", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    std::vector<std::string> answers;
    for (size_t i = 0; i + 1 < screen.size(); ++i)
        if (screen[i].find("*R000001") != std::string::npos)
            answers.push_back(screen[i + 1].substr(16, 11));
    EXPECT_EQ(answers, (std::vector<std::string>{Hex("SECO"), Hex("FIRS")})) << r.out;
    // Only the disc changed: no reset, no mapping files.
    EXPECT_FALSE(Has(r.out, "Reset.\n"));
    EXPECT_FALSE(Has(r.out, "Trying to load disc image"));

    // And into drive 0 the same way, in place of the first.
    r = Run(Steps{"--disc", tree.file("discs/First.ssd"), "--run", "1"} + Choose(ChangeDisc0) +
            Press("DOWN", 3) + Press("A") + Press("SELECT") +
            Steps{"--type", "*R000001\\n", "--run", "1", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(AnswerTo(Screens(r.out), "*R000001").substr(16, 11), Hex("SECO")) << r.out;
}

// ---- The game options -------------------------------------------------------------------------

// From "Back to menu" on the options page.
Steps Options(const Steps& then) { return Choose(GameOptions) + then; }

// The lowest line of the screen with a lit line's worth of pixels: where
// the placement puts the test card's last bar (the blinking cursor below
// it does not count).
int LowestLitLine(const std::string& path)
{
    Shot shot(path);
    if (!shot.ok())
        return -1;
    for (int y = 239; y >= 0; --y) {
        int lit = 0;
        for (int x = 0; x < 320; ++x)
            lit += !(shot.at(x, y) == Black);
        if (lit > 100)
            return y;
    }
    return -1;
}

// Lit pixels below the test card's bars (where only its cursor shows), in
// shots taken every 0.13 s for a second.
int CursorPixels(const TestOsTree& tree, const Steps& before, RunResult& r)
{
    Steps steps = Steps{"--run", "0.5"} + before + Steps{"--host-key", "F10"};
    for (int i = 0; i < 8; ++i)
        steps = steps + Steps{"--run", "0.13", "--screenshot", tree.file("cursor" + std::to_string(i) + ".bmp")};
    r = tree.RunWithErrors(steps);
    int lit = 0;
    for (int i = 0; i < 8; ++i) {
        Shot shot(tree.file("cursor" + std::to_string(i) + ".bmp"));
        if (!shot.ok())
            return -1;
        for (int y = 70; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                lit += !(shot.at(x, y) == Black);
    }
    return lit;
}

TEST_F(MenuTest, TheClockSpeedIsSetAndRecorded)
{
    // Up to Top, up to 200, right to 230.
    RunResult r = Run(Options(Steps{"--expect-gui", "label \"game_options_1_speed_lbl\" \"Clock speed (MHz):\""} +
                              Press("UP", 6) + Press("RIGHT", 3) + Press("A") + Press("SELECT")) +
                      Steps{"--run", "0.1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "[230]\nSetting processor speed to 230\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Processor clock 230 MHz: FPLL setting")) << r.out;
}

TEST_F(MenuTest, ThePlacementChosenMovesThePicture)
{
    // Mode 0's test card (BBC f0 is the host's F10), shot after each way of
    // setting the placement.
    const Steps card = {"--host-key", "F10", "--run", "0.5", "--screenshot", ""};
    auto lowest = [&](const Steps& before, const std::string& name) {
        Steps steps = Steps{"--run", "0.5"} + before + card;
        steps.back() = tree.file(name);
        RunResult r = Run(steps);
        EXPECT_EQ(r.status, 0) << r.out;
        return LowestLitLine(tree.file(name));
    };
    struct Case {
        const char* placement;
        int ups, rights;  // from Back: up to Top, then right
    };
    for (const Case& c : {Case{"top", 5, 0}, Case{"centered", 5, 1}, Case{"bottom", 5, 2}}) {
        SCOPED_TRACE(c.placement);
        const int reference = lowest({"--vscale", c.placement}, "reference.bmp");
        const int scaled = lowest({}, "scaled.bmp");
        ASSERT_NE(reference, scaled);
        EXPECT_EQ(lowest(Options(Press("UP", c.ups) + Press("RIGHT", c.rights) + Press("A") +
                                 Press("SELECT")),
                         "menu.bmp"),
                  reference);
    }
}

TEST_F(MenuTest, TheFlippedBoxTurnsThePictureAndTheButtons)
{
    // Up to the flipped box; then, the page turned round, its up is the
    // stick's down.
    RunResult r = Run(Options(Press("UP", 4) + Press("A") +
                              Steps{"--expect-gui", "tickbox \"game_options_1_flipped\" "
                                                    "\"Use flipped mode (A, B, X & Y become a d-pad).\" "
                                                    "[ticked] [focus]"} +
                              Press("SELECT")) +
                      Steps{"--run", "0.5", "--screenshot", tree.file("turned.bmp")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "Setting screen orientation to flipped.\n")) << r.out;
    Shot shot(tree.file("turned.bmp"));
    ASSERT_TRUE(shot.ok());
    // The banner's yellow R (host pixel 17, 1) turned round.
    EXPECT_EQ(shot.at(319 - 17, 239 - 1), Yellow);
    EXPECT_EQ(shot.at(17, 1), Black);
}

TEST_F(MenuTest, TheCursorBoxHidesTheCursor)
{
    RunResult r;
    EXPECT_GT(CursorPixels(tree, {}, r), 0) << r.out;  // it blinks
    // Up to the cursor box.
    EXPECT_EQ(CursorPixels(tree, Options(Press("UP", 3) + Press("A") + Press("SELECT")), r), 0)
        << r.out;
    EXPECT_TRUE(Has(r.out, "Setting hardware cursor to: DISABLED\n")) << r.out;
}

TEST_F(MenuTest, TheCursorBoxSetsTheFlagAndTheTabsLetTheDriveWrite)
{
    std::vector<uint8_t> blank(80 * 2560);
    blank[256 + 6] = 0x03;
    blank[256 + 7] = 0x20;
    {
        std::FILE* f = std::fopen(tree.file("discs/Data.ssd").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(blank.data(), 1, blank.size(), f);
        std::fclose(f);
    }
    // Up to floppy 0 R/O, left to R/W, A; up to the cursor box, A. Opened
    // again, the page shows both as the settings now stand.
    RunResult r = Run(Steps{"--disc", tree.file("discs/Data.ssd"), "--run", "0.5"} +
                      Options(Press("UP", 2) + Press("LEFT") + Press("A") + Press("UP") + Press("A") +
                              Press("SELECT")) +
                      Choose(GameOptions, GameOptions) +
                      Steps{"--expect-gui", "tickbox \"game_options_1_cursor\" \"Disable hardware cursor.\" [ticked]",
                            "--expect-gui", "togglebutton \"game_options_1_protection_0_rw\" \"R/W\" [selected]",
                            "--expect-gui", "togglebutton \"game_options_1_protection_1_ro\" \"R/O\" [selected]"} +
                      Press("SELECT") + Steps{"--type", "*W0305\\n", "--run", "1.5", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "Setting DF0 R/W tab to Read/Write.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Setting hardware cursor to: DISABLED\n")) << r.out;
    EXPECT_EQ(AnswerTo(Screens(r.out), "*W0305"), "RES 00") << r.out;
    std::FILE* f = std::fopen(tree.file("discs/Data.ssd").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> after(blank.size());
    ASSERT_EQ(std::fread(after.data(), 1, after.size(), f), after.size());
    std::fclose(f);
    EXPECT_EQ(after[3 * 2560 + 5 * 256 + 1], static_cast<uint8_t>(1 + 3 * 7 + 5 * 13));
}

// ---- Volume, stick mode ------------------------------------------------------------------------

TEST_F(MenuTest, TheVolumePageSetsTheLevelAndClosingItLeavesAWorkingMenu)
{
    WriteText(tree.file("startup.cnf"), "SET volume = 40\n");
    RunResult r = Run(Choose(Volume) +
                      Steps{"--expect-gui", "togglebutton \"volume_40\" \"4\" [selected] [focus]",
                            "--expect-gui", "window \"menu_win\""} +  // under it
                      Press("RIGHT", 2) + Press("A") +
                      Steps{"--expect-gui", "button \"menu_volume\" \"Change volume\" [focus]", "--print-gui"} +
                      Press("SELECT"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "Setting volume to 60\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Volume changed to 60.")) << r.out;
    EXPECT_FALSE(Has(r.out, "window \"volume_win\"\n")) << r.out;

    // The volume page closed with SELECT ends the menu; the next F1 shows
    // the menu drawn, not a grey screen.
    r = Run(Choose(Volume) + Press("SELECT") + Steps{"--run", "0.2", "--print-gui", "--host-key", "F1",
                                                     "--screenshot", tree.file("again.bmp")} +
            Press("SELECT"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "window \"")) << r.out;  // nothing open between
    Shot shot(tree.file("again.bmp"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(6, 7), (Rgb{223, 0, 0}));          // the title's band
    EXPECT_EQ(shot.at(4, 215), (Rgb{254, 254, 254}));    // "Return to emulator"'s frame
    EXPECT_GT(InkCount(shot, 10, 25, 144, 9), 20);        // "Run new game"
}

TEST_F(MenuTest, TheStickModeChosenChangesWhatTheDiagonalsPress)
{
    // The diagonal's vertical key is SHIFT, its horizontal one CTRL.
    WriteText(tree.file("startup.cnf"), "SET stick = multi\nUP=BBC_SHIFT\nLEFT=BBC_CTRL\n");
    const Steps held = {"--button", "UPLEFT:down", "--run", "0.2", "--print-screen", "--button",
                        "UPLEFT:up", "--run", "0.2"};
    // The list: Smart, Multi, Horizontal, Vertical, opening on Multi.
    RunResult r = Run(Steps{"--run", "0.3"} + held + Choose(StickMode) +
                      Steps{"--expect-gui", "\"Multi-key: Diagonals simulate multiple key presses.\" [focus]"} +
                      Press("DOWN") + Press("A") + Press("SELECT") + held +
                      Choose(StickMode, StickMode) + Press("DOWN") + Press("A") + Press("SELECT") + held);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> screens = Screens(r.out);
    ASSERT_EQ(screens.size(), 75u) << r.out;
    EXPECT_EQ(KeysRow(screens, 0), "Keys: SHIFT CTRL --");  // multi: both
    EXPECT_EQ(KeysRow(screens, 1), "Keys:       CTRL --");  // horizontal
    EXPECT_EQ(KeysRow(screens, 2), "Keys: SHIFT      --");  // vertical
}

// ---- A blank disc ---------------------------------------------------------------------------------

TEST_F(MenuTest, ABlankDiscIsMadeUnderTheTypedNameAndInserted)
{
    // (Cancel), (Save as new .dsd), (Save as new .ssd), (Parent): the
    // second save-as entry, the name typed on the keyboard, A on the
    // entry's accept key; the box saying it was made is answered.
    RunResult r = Run(Choose(BlankDisc) + Press("DOWN", 2) + Press("A") +
                      Steps{"--expect-gui", "window \"save_as_keyboard_win\"", "--host-key", "b",
                            "--host-key", "l", "--host-key", "a", "--host-key", "n", "--host-key", "k",
                            "--expect-gui", "  entry \"blank\" cursor=5\n"} +
                      Press("A") + Steps{"--expect-gui", "label \"lab_msgbox\" \"Disc image:\"", "--expect-gui",
                                   "\"Blank disc image successfully\""} +
                      Press("A") + Steps{"--expect-gui", "window \"menu_win\""} + Press("SELECT") +
                      Steps{"--type", "*R000101\\n", "--run", "1", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string path = tree.file("discs/blank.ssd");
    EXPECT_TRUE(Has(r.out, "Creating blank image: '" + path + "'\n")) << r.out;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << r.out;
    EXPECT_EQ(st.st_size, 512);
    // Byte for byte: two zero sectors but the catalogue's sector count,
    // 800 (0x0320), at bytes 6-7 of sector 1.
    std::vector<uint8_t> expected(512, 0);
    expected[262] = 0x03;
    expected[263] = 0x20;
    std::vector<uint8_t> bytes(1024);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    EXPECT_EQ(bytes, expected);
    // In drive 0: sector 1 holds the size of an 80-track disc, 800 sectors.
    EXPECT_EQ(AnswerTo(Screens(r.out), "*R000101"), "RES 00 SUM 0023 00 00 00 00") << r.out;
}

// Made on a drive set read only (the default), the blank disc takes a
// write at once; the next disc in the drive is read only again.
TEST_F(MenuTest, ABlankDiscTakesWritesAtOnceAndTheNextDiscHasTheDrivesTab)
{
    MakeDisc(tree.file("discs/a.ssd"), "OTHERDSC");
    RunResult r = Run(Choose(BlankDisc) + Press("DOWN", 2) + Press("A") +
                      Steps{"--expect-gui", "button \"save_as_keyboard\" \"Accept\" [focus]",
                            "--host-key", "b", "--host-key", "l", "--host-key", "a", "--host-key", "n",
                            "--host-key", "k"} +
                      Press("A") +
                      Steps{"--expect-gui", "\"created and inserted in drive 0,\"",
                            "--expect-gui", "\"writable, so files can be saved to\"",
                            "--expect-gui", "\"The next disc inserted in the drive\""} +
                      Press("A") + Press("SELECT") +
                      Steps{"--type", "*W0305\\n", "--run", "1.5", "--print-screen"} +
                      // (Cancel), (Parent), a.ssd, blank.ssd.
                      Choose(ChangeDisc0, BlankDisc) + Press("DOWN", 2) +
                      Steps{"--expect-gui", "\\x09 a.ssd\" [focus]"} + Press("A") + Press("SELECT") +
                      Steps{"--type", "*W0305\\n", "--run", "1.5", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> screens = Screens(r.out);
    ASSERT_EQ(screens.size(), 50u) << r.out;
    const std::vector<std::string> first(screens.begin(), screens.begin() + 25);
    EXPECT_EQ(AnswerTo(first, "*W0305"), "RES 00") << r.out;
    EXPECT_EQ(AnswerTo(screens, "*W0305"), "RES 12 Disc fault") << r.out;
    // The sector is in the blank disc's file, the other disc untouched.
    std::FILE* f = std::fopen(tree.file("discs/blank.ssd").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(4 * 2560 + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    ASSERT_EQ(bytes.size(), 4u * 2560u);
    EXPECT_EQ(bytes[3 * 2560 + 5 * 256 + 1], static_cast<uint8_t>(1 + 3 * 7 + 5 * 13));
    EXPECT_EQ(bytes[262], 0x03);  // its catalogue as made
    EXPECT_EQ(bytes[263], 0x20);
}

// ---- A button mapped on the BBC keyboard page, kept beside the disc -----------------------------

TEST_F(MenuTest, AButtonMappedOnTheKeyboardPageIsSavedAndMapsItAgainAfterARestart)
{
    MakeDisc(tree.file("discs/Game.ssd"), "KEYS");
    const Steps boot = {"--run", "1", "--boot-disc", tree.file("discs/Game.ssd")};
    // The disc has no mapping file yet: its box is answered. On the
    // buttons page B is up, left, left, up from "Back to menu"; the
    // keyboard page opens on f0 (B's host key RETURN is not on it), and
    // down three times is D (row 3, column 2).
    RunResult first = Run(boot + Steps{"--expect-gui", "No associated mapping file"} + Press("A") +
                          Choose(GameButtons) + Press("UP") + Press("LEFT", 2) + Press("UP") + Press("A") +
                          Steps{"--expect-gui", "window \"bbc_keyboard_win\""} + Press("DOWN", 3) +
                          Press("A") + Steps{"--expect-gui", "\"game_options_2_b_but\" \"D\" [focus]"} +
                          Press("SELECT") + Choose(SaveConfiguration, GameButtons) +
                          Steps{"--expect-gui", "\"Save config SUCCEEDED:\"",
                                "--expect-gui", "\"image's configuration to disc.\""} +
                          Press("A") + Press("SELECT") +
                          Steps{"--button", "Y", "--button", "B:down", "--run", "0.2", "--print-screen"});
    ASSERT_EQ(first.status, 0) << first.out;
    std::FILE* f = std::fopen(tree.file("discs/Game.kbd").c_str(), "r");
    ASSERT_NE(f, nullptr) << first.out;
    std::string kbd(4096, '\0');
    kbd.resize(std::fread(&kbd[0], 1, kbd.size(), f));
    std::fclose(f);
    EXPECT_TRUE(Has(kbd, "\nB=BBC_D\n")) << kbd;
    EXPECT_TRUE(Has(kbd, "\nR_B=RETURN\n")) << kbd;  // the flipped set as it was
    // In force at once: B holds D.
    EXPECT_EQ(KeysRow(Screens(first.out), 0), "Keys:            32") << first.out;

    // A new process: the disc's own file maps B to D again, with no box.
    RunResult second = Run(boot + Steps{"--run", "0.5", "--button", "Y", "--button", "B:down", "--run", "0.2",
                                        "--print-screen"});
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_TRUE(Has(second.out, "Loaded mapping file '" + tree.file("discs/Game.kbd") + "'")) << second.out;
    EXPECT_FALSE(Has(second.out, "No associated mapping file")) << second.out;
    EXPECT_EQ(KeysRow(Screens(second.out), 0), "Keys:            32") << second.out;
}

// ---- Where the focus is -------------------------------------------------------------------------

int CountIn(const Shot& shot, const SDL_Rect& area, const Rgb& colour)
{
    int n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            n += shot.at(x, y) == colour;
    return n;
}

// Every kind of widget the pages and dialogs focus shows the focus by its
// caption inverted (white on a black band), beside the bold text: on the
// screen, the focused widget has white text and the one it left has none.
TEST_F(MenuTest, TheFocusedWidgetShowsItsCaptionInverted)
{
    struct Focus {
        const char* what;
        SDL_Rect focused, other;  // the focused widget, and one that is not
    };
    const SDL_Rect run_new_game = {10, 25, 144, 9}, return_to_emulator = {4, 215, 312, 19},
                   back = {239, 220, 77, 14}, drive1_ro = {211, 175, 99, 14},
                   drive1_rw = {110, 175, 99, 14}, cursor_box = {10, 120, 300, 9},
                   volume_10 = {258, 105, 20, 19}, volume_9 = {236, 105, 20, 19},
                   accept = {239, 100, 62, 12}, cancel = {19, 100, 62, 12};
    const Focus shots[] = {
        {"menu: Return to emulator", return_to_emulator, run_new_game},
        {"menu: Run new game, a button", run_new_game, return_to_emulator},
        {"options: Back to menu", back, drive1_ro},
        {"options: R/O, a toggle button", drive1_ro, drive1_rw},
        {"options: the cursor's tick box", cursor_box, drive1_ro},
        {"volume: 10, a two-letter toggle", volume_10, volume_9},
        {"text entry: its Accept key", accept, cancel},
        {"text entry: backspace", {0, 0, 0, 0}, accept},
    };
    const Steps steps[] = {
        {"--host-key", "F1"},
        Press("DOWN"),
        Press("SELECT") + Choose(GameOptions, RunNewGame),
        Press("UP"),
        Press("UP", 2),
        Press("SELECT") + Choose(Volume, GameOptions),
        Press("SELECT") + Choose(BlankDisc, Volume) + Press("DOWN", 2) + Press("A"),
        Press("LEFT"),
    };
    Steps script;
    for (size_t i = 0; i < std::size(shots); ++i)
        script = script + steps[i] + Steps{"--screenshot", tree.file("focus" + std::to_string(i) + ".bmp")};
    RunResult r = Run(script);
    ASSERT_EQ(r.status, 0) << r.out;
    for (size_t i = 0; i < std::size(shots); ++i) {
        SCOPED_TRACE(shots[i].what);
        Shot shot(tree.file("focus" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(shot.ok());
        // White text, and the black band round it at least as much again
        // as text alone would have.
        if (shots[i].focused.w) {
            EXPECT_GT(CountIn(shot, shots[i].focused, White), 6);
            EXPECT_GT(CountIn(shot, shots[i].focused, Black), CountIn(shot, shots[i].focused, White));
        }
        EXPECT_EQ(CountIn(shot, shots[i].other, White), 0);
        EXPECT_GT(CountIn(shot, shots[i].other, Black), 6);  // its caption, in black
    }
}

// ---- Reset and quit ------------------------------------------------------------------------------

TEST_F(MenuTest, ResetAsksFirstAndNoChangesNothing)
{
    // No (the focus), then Yes (left of it).
    RunResult r = Run(Steps{"--run", "1"} + Choose(Reset) +
                      Steps{"--expect-gui", "label \"lab_msgbox\" \"Reset BBC:\"",
                            "--expect-gui", "button \"2\" \"No\" [focus]"} +
                      Press("A") + Steps{"--expect-gui", "window \"menu_win\""} + Press("SELECT") +
                      Steps{"--run", "0.5", "--print-screen"} + Choose(Reset, Reset) + Press("LEFT") +
                      Press("A") + Steps{"--run", "0.5", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> screens = Screens(r.out);
    ASSERT_EQ(screens.size(), 50u) << r.out;
    EXPECT_TRUE(Has(r.out, "[message box] Reset BBC: Reset the emulated BBC? [Yes *No]")) << r.out;
    EXPECT_TRUE(Has(r.out, "[message box] Reset BBC: Reset the emulated BBC? [*Yes No]")) << r.out;
    EXPECT_GT(Counter(screens, 0), 140);  // 1.6 s and counting: no reset
    EXPECT_LT(Counter(screens, 1), 70);   // reset 0.6 s before
    // Reset once, after the Yes.
    const size_t reset = r.out.find("Reset.\n");
    EXPECT_NE(reset, std::string::npos);
    EXPECT_GT(reset, r.out.find("[Yes *No]"));
}

TEST_F(MenuTest, QuitAsksFirstAndYesEndsTheProgramThroughItsShutdown)
{
    // On a desktop the title and the question name no handheld menu.
    RunResult r = Run(Steps{"--run", "0.5"} + Choose(Quit) +
                      Steps{"--expect-gui", "label \"menu_title\" \"Ravlox 0.5-1\"\n",
                            "--expect-gui", "label \"lab_msgbox\" \"Quit Ravlox:\"",
                            "--expect-gui", "\"Quit Ravlox?\""} + Press("A") +
                      Steps{"--expect-gui", "button \"menu_quit\" \"Quit\" [focus]"} + Press("SELECT") +
                      Steps{"--print-cpu"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "PC=")) << r.out;
    EXPECT_FALSE(Has(r.out, "running at_exit.")) << r.out;

    r = Run(Steps{"--run", "0.5"} + Choose(Quit) + Press("LEFT") + Press("A") +
            Steps{"--print-cpu", "--run", "5"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "[*Yes No]")) << r.out;
    EXPECT_TRUE(Has(r.out, "running at_exit.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "loading GP2X menu.\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "PC=")) << r.out;  // the steps after it did not run
}

// Closing the window while a page, or a dialog over it, is open closes
// them and ends the program through its shutdown.
TEST_F(MenuTest, ClosingTheWindowInAPageOrDialogQuitsThroughTheShutdown)
{
    MakeDisc(tree.file("discs/Game.ssd"), "MENUGAME");
    const Steps inside[] = {
        Choose(GameOptions),
        Choose(Volume),
        Choose(RunNewGame) + Steps{"--expect-gui", "\"\\x09 Game.ssd\""},  // the file selector
        Choose(Reset),                                                     // the question
    };
    for (const Steps& steps : inside) {
        SCOPED_TRACE(steps.size());
        RunResult r = Run(Steps{"--run", "0.5"} + steps + Steps{"--close-window", "--print-cpu"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Has(r.out, "running at_exit.\n")) << r.out;
        EXPECT_FALSE(Has(r.out, "Reset.\n")) << r.out;  // the question was not answered Yes
        EXPECT_FALSE(Has(r.out, "Freeing window when children exist")) << r.out;
        EXPECT_FALSE(Has(r.out, "PC=")) << r.out;
    }
}

// ---- Leaving the menu --------------------------------------------------------------------------

TEST_F(MenuTest, LeavingTheMenuGoesBackToTheMachineWhereItStood)
{
    const Steps leave[] = {Press("A"), Press("SELECT"), {"--host-key", "ESCAPE"}};
    for (const Steps& how : leave) {
        SCOPED_TRACE(how[1]);
        // 5 s in the menu, then the picture again after a tenth of a second.
        RunResult r = Run(Steps{"--run", "1", "--print-cpu", "--print-screen", "--host-key", "F1",
                                "--wait", "5000", "--expect-gui", "window \"menu_win\""} +
                          how + Steps{"--print-cpu", "--run", "0.1", "--print-screen", "--screenshot",
                                      tree.file("back.bmp")});
        ASSERT_EQ(r.status, 0) << r.out;
        // The machine ran only while F1 went down and up (60 ms each).
        const long before = Cycles(r.out, 0), after = Cycles(r.out, 1);
        EXPECT_GE(after - before, 240000);
        EXPECT_LT(after - before, 260000);
        const std::vector<std::string> screens = Screens(r.out);
        ASSERT_EQ(screens.size(), 50u);
        EXPECT_GE(Counter(screens, 1) - Counter(screens, 0), 20);  // 0.22 s later
        EXPECT_LE(Counter(screens, 1) - Counter(screens, 0), 24);
        Shot shot(tree.file("back.bmp"));
        ASSERT_TRUE(shot.ok());
        EXPECT_EQ(shot.at(17, 1), Yellow);  // the banner is drawn again
        EXPECT_EQ(shot.at(100, 225), Black);  // and no menu grey is left
    }
}

// ---- The pages on the screen ---------------------------------------------------------------------

// The same steps for the screen held upside down: the stick's directions
// the other way round, and the stick's press (A is a direction then) to
// choose.
Steps Turned(const Steps& steps)
{
    Steps turned = steps;
    for (size_t i = 1; i < turned.size(); ++i) {
        if (turned[i - 1] != "--button")
            continue;
        std::string& b = turned[i];
        b = b == "UP" ? "DOWN" : b == "DOWN" ? "UP" : b == "LEFT" ? "RIGHT" : b == "RIGHT" ? "LEFT"
            : b == "A" ? "CLICK" : b;
    }
    return turned;
}

// The steps that show each page, and pixels of it (logical positions: as
// drawn before the picture is turned round).
struct PagePixel {
    int x, y;
    Rgb colour;
};
struct PageShot {
    const char* page;
    Steps steps;
    std::vector<PagePixel> pixels;
    SDL_Rect ink;     // a caption's area, which has ink
    SDL_Rect differs; // what shows the orientation itself, or nothing
};

const Rgb MenuGrey{191, 191, 191}, Light{254, 254, 254}, Dark{127, 127, 127}, Red{223, 0, 0},
    VolumeGrey{127, 127, 127}, VolumeLight{169, 169, 169}, VolumeDark{84, 84, 84};

TEST_F(MenuTest, EachPageIsDrawnNormalAndTurnedRound)
{
    const std::vector<PageShot> pages = {
        {"main menu", {"--host-key", "F1"},
         {{0, 0, Light}, {319, 239, Dark}, {6, 7, Red}, {4, 20, Dark}, {159, 208, Light},
          // The owl (from 174, 28): the background keyed out, an eye, the branch.
          {175, 29, MenuGrey}, {217, 74, Yellow}, {224, 75, Black}, {240, 185, {93, 46, 23}},
          // The focused "Return to emulator": a raised frame.
          {4, 215, Light}, {315, 233, Dark}},
         {10, 25, 144, 9}, {0, 0, 0, 0}},
        {"game options", Choose(GameOptions),
         // "200" selected: its checkerboard of the lighter grey where x + y
         // is even; "Scaled" too.
         {{12, 42, Light}, {13, 42, MenuGrey}, {237, 87, Light}, {238, 87, MenuGrey},
          {4, 20, Dark}, {239, 220, Light}, {12, 27, MenuGrey}},
         {4, 5, 312, 9}, {10, 105, 10, 9}},  // the flipped box's tick
        {"game buttons", Choose(GameButtons),
         {{4, 15, Dark}, {4, 120, Dark}, {10, 30, Light}, {239, 220, Light}},
         {10, 20, 74, 9}, {0, 0, 0, 0}},
        {"volume", Choose(Volume),
         // Over the menu: its grey round the page's window.
         {{32, 80, VolumeLight}, {33, 81, VolumeGrey}, {5, 100, MenuGrey}, {36, 100, VolumeDark},
          {6, 7, Red}},
         {36, 85, 248, 9}, {0, 0, 0, 0}},
    };
    for (const PageShot& page : pages) {
        SCOPED_TRACE(page.page);
        std::string shots[2];
        for (int flipped = 0; flipped < 2; ++flipped) {
            shots[flipped] = tree.file(std::string(flipped ? "turned" : "normal") + ".bmp");
            WriteText(tree.file("startup.cnf"), flipped ? "SET orientation = flipped\n" : "");
            RunResult r = Run((flipped ? Turned(page.steps) : page.steps) +
                              Steps{"--screenshot", shots[flipped]});
            ASSERT_EQ(r.status, 0) << r.out;
        }
        Shot normal(shots[0]), turned(shots[1]);
        ASSERT_TRUE(normal.ok() && turned.ok());
        for (const PagePixel& p : page.pixels) {
            EXPECT_EQ(normal.at(p.x, p.y), p.colour) << p.x << "," << p.y;
            EXPECT_EQ(turned.at(319 - p.x, 239 - p.y), p.colour) << p.x << "," << p.y << " turned";
        }
        EXPECT_GT(InkCount(normal, page.ink.x, page.ink.y, page.ink.w, page.ink.h), 20);
        // Turned round, every pixel is the normal one's, turned round.
        const SDL_Rect& d = page.differs;
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (!(x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h))
                    wrong += !(normal.at(x, y) == turned.at(319 - x, 239 - y));
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
