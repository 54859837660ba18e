// The machine end to end, as a user drives it: ravlox-headless booting the
// project's test OS, typing on it, and screenshots of what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// ---- What the screen says ---------------------------------------------------------------

TEST(TestOs, BootsToItsBanner)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.5", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_EQ(screen[0].substr(0, 16), "  Ravlox test OS");
    EXPECT_EQ(screen[1].substr(0, 16), "  Ravlox test OS");  // the bottom half
    EXPECT_EQ(screen[2].substr(0, 6), " IRQs:");
    EXPECT_EQ(screen[4].substr(0, 2), "> ");
    // Under the typed text: F1 for the menu, where the Acorn ROMs go.
    EXPECT_EQ(screen[20], " F1 menu. Acorn ROMs: roms/, romimg.rc  ");
    EXPECT_EQ(tree.Run({"--run", "0.5", "--expect-screen", "Ravlox test OS"}).status, 0);
    EXPECT_EQ(tree.Run({"--run", "0.5", "--expect-screen", "BBC Computer"}).status, 4);
}

// Typed lines fill the rows above the hint and start again at the top
// without wiping it.
TEST(TestOs, TypedLinesLeaveTheHintLine)
{
    TestOsTree tree;
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "LINE" + std::to_string(i) + "\\n";
    RunResult r = tree.Run({"--run", "0.3", "--type", lines, "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[4].substr(0, 6), "LINE16");  // 16 rows, then from the top again
    EXPECT_EQ(screen[20], " F1 menu. Acorn ROMs: roms/, romimg.rc  ");
}

TEST(TestOs, TimerInterruptsCount100AnEmulatedSecond)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "1", "--print-screen", "--run", "1", "--print-screen", "--run",
                            "3", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Screens(r.out);
    ASSERT_EQ(lines.size(), 75u);
    long at1 = CounterOn(lines[2]), at2 = CounterOn(lines[25 + 2]), at5 = CounterOn(lines[50 + 2]);
    EXPECT_NEAR(at2 - at1, 100, 1);
    EXPECT_NEAR(at5 - at2, 300, 1);
    EXPECT_NEAR(at1, 100, 2);
}

TEST(TestOs, TimerInterruptsKeepExactTimeOver200Seconds)
{
    // Timer 1 free running from 9998: exactly 10000 ticks of 1 MHz a
    // period, so 200 emulated seconds are 20000 interrupts to the one, with
    // no cycle lost at any reload. Both readings fall a few milliseconds
    // after a tick of the 100 Hz grid (the runner stops at the end of a
    // batch), well clear of the moment the counter row is redrawn.
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "1", "--print-screen", "--run", "200", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Screens(r.out);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(CounterOn(lines[25 + 2]) - CounterOn(lines[2]), 20000)
        << lines[2] << "\n" << lines[25 + 2];
}

TEST(TestOs, TypedTextIsEchoed)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.3", "--type", "PRINT \"Hello\"\\n10 GOTO 10\\n", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[4].substr(0, 15), "> PRINT \"Hello\"");
    EXPECT_EQ(screen[5].substr(0, 10), "10 GOTO 10");
}

TEST(TestOs, ShiftAndCapsLockMakeTheCase)
{
    TestOsTree tree;
    // The OS starts with CAPS LOCK on: a letter key alone types a capital,
    // with SHIFT a small letter. --type follows the lock either way.
    RunResult r = tree.Run({"--run", "0.3", "--key", "BBC_A", "--key", "BBC_SHIFT:down", "--key",
                            "BBC_B", "--key", "BBC_SHIFT:up", "--type", "cD", "--key",
                            "BBC_CAPSLOCK", "--key", "BBC_E", "--type", "fG!", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[4].substr(0, 10), "> AbcDefG!");
}

// ---- What the screen looks like ------------------------------------------------------------

TEST(TestOs, ScreenshotShowsTheTestCard)
{
    TestOsTree tree;
    const std::string path = tree.file("shot.bmp");
    ASSERT_EQ(tree.Run({"--run", "0.5", "--screenshot", path}).status, 0);
    Shot shot(path);
    ASSERT_TRUE(shot.ok());

    // The banner: yellow double height. 'R' (glyph rows 7C 66 63 66 7C 66 63):
    // the top half shows glyph row y / 2 on cell line y, the bottom half row
    // (y + 1) / 2 + 4.
    ExpectGlyphRow(shot, 2, 0, 0, 0x7C, Yellow, Black);
    ExpectGlyphRow(shot, 2, 0, 2, 0x66, Yellow, Black);
    ExpectGlyphRow(shot, 2, 0, 3, 0x66, Yellow, Black);
    ExpectGlyphRow(shot, 2, 1, 1, 0x66, Yellow, Black);  // glyph row 5
    ExpectGlyphRow(shot, 2, 1, 3, 0x63, Yellow, Black);  // glyph row 6
    ExpectGlyphRow(shot, 0, 0, 4, 0x00, Yellow, Black);  // the control code's cell

    // "IRQs:" in cyan: 'I' is 3C 18 18 ...
    ExpectGlyphRow(shot, 1, 2, 0, 0x3C, Cyan, Black);
    ExpectGlyphRow(shot, 1, 2, 1, 0x18, Cyan, Black);

    // Colour letters: 'R' red, 'G' (1E ...) green, 'Y' (66 ...) yellow, 'B' (7E ...) blue.
    ExpectGlyphRow(shot, 1, 21, 0, 0x7C, Red, Black);
    ExpectGlyphRow(shot, 3, 21, 0, 0x1E, Green, Black);
    ExpectGlyphRow(shot, 5, 21, 0, 0x66, Yellow, Black);
    ExpectGlyphRow(shot, 7, 21, 0, 0x7E, Blue, Black);

    // Graphics: two solid white blocks, then two separated ones with their
    // gaps (cell lines 2, 5, 8 and pixel columns 3 and 7 dark).
    for (int line = 0; line < 9; ++line) {
        ExpectGlyphRow(shot, 1, 22, line, 0xFF, White, Black);
        ExpectGlyphRow(shot, 2, 22, line, 0xFF, White, Black);
        uint8_t separated = (line % 3 == 2) ? 0x00 : 0xEE;
        ExpectGlyphRow(shot, 4, 22, line, separated, White, Black);
        ExpectGlyphRow(shot, 5, 22, line, separated, White, Black);
        // Green contiguous sixels: 0x35 is the left column, 0x6A the right.
        ExpectGlyphRow(shot, 8, 22, line, 0xF0, Green, Black);
        ExpectGlyphRow(shot, 9, 22, line, 0x0F, Green, Black);
    }
    ExpectGlyphRow(shot, 3, 22, 4, 0x00, White, Black);  // the 0x9A code's blank cell

    // A new background: blue from the 0x9D cell on, white letters on it,
    // black again from the 0x9C cell. 'w' is 00 00 63 6B ...
    ExpectGlyphRow(shot, 0, 24, 4, 0x00, Blue, Black);
    ExpectGlyphRow(shot, 1, 24, 4, 0x00, Blue, Blue);
    ExpectGlyphRow(shot, 3, 24, 2, 0x63, White, Blue);
    ExpectGlyphRow(shot, 3, 24, 3, 0x6B, White, Blue);
    ExpectGlyphRow(shot, 16, 24, 4, 0x00, White, Black);
}

TEST(TestOs, FlashingTextAndTheCursorBlink)
{
    TestOsTree tree;
    // Screenshots every 0.1 s over 2.4 s of emulated time.
    std::vector<std::string> steps = {"--run", "0.3"};
    for (int i = 0; i < 24; ++i) {
        steps.insert(steps.end(), {"--run", "0.1", "--screenshot", tree.file("s" + std::to_string(i) + ".bmp")});
    }
    ASSERT_EQ(tree.Run(steps).status, 0);

    int flash_on = 0, flash_off = 0, cursor_on = 0, cursor_off = 0;
    for (int i = 0; i < 24; ++i) {
        Shot shot(tree.file("s" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(shot.ok());
        // 'F' (7F ...) flashes; 'S' of STEADY (3E ...) does not.
        ExpectGlyphRow(shot, 7, 23, 0, 0x3E, White, Black);
        if (shot.cell(1, 23, 1, 0) == White) {
            ExpectGlyphRow(shot, 1, 23, 0, 0x7F, White, Black);
            ++flash_on;
        } else {
            ExpectGlyphRow(shot, 1, 23, 0, 0x00, White, Black);
            ++flash_off;
        }
        // The cursor after "> ": one white bar on the cell's last line.
        if (shot.cell(2, 4, 0, 8) == White) {
            ExpectGlyphRow(shot, 2, 4, 8, 0xFF, White, Black);
            ++cursor_on;
        } else {
            ExpectGlyphRow(shot, 2, 4, 8, 0x00, White, Black);
            ++cursor_off;
        }
        ExpectGlyphRow(shot, 2, 4, 7, 0x00, White, Black);
    }
    // Flash: about 0.5 s each way; cursor: 20 fields (0.4 s) each way.
    EXPECT_GE(flash_on, 6);
    EXPECT_GE(flash_off, 6);
    EXPECT_GE(cursor_on, 6);
    EXPECT_GE(cursor_off, 6);
}

}  // namespace
