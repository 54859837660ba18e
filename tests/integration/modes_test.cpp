// The bitmap modes end to end: the test OS's test card in modes 0, 1, 2 and
// 4, screenshot through the runner, checked at chosen pixels — upright and
// turned round, and in two vertical placements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// What the test card shows, by mode. The card: character rows 0-3 hold a
// bar of each logical colour, rows 4-5 rings and crosses by turns, rows
// 6-7 a one-pixel checkerboard (bytes 0xAA and 0x55 on alternate lines).
struct Mode {
    int number;
    const char* key;
    int glyph_width;  // host pixels across one 8-pixel glyph
    Rgb (*bar)(int x);
    int (*glyph_pixel)(int x);        // which of a glyph's 8 pixels host x shows
    bool (*checker_even_lit)(int x);  // lit on the 0xAA lines
};

Rgb TwoColourBar(int x) { return x < 160 ? Black : White; }
Rgb FourColourBar(int x)
{
    // The OS's mode 1 and 5 palette: black, red, yellow, white.
    static const Rgb colours[4] = {Black, Red, Yellow, White};
    return colours[x / 80];
}
Rgb SixteenColourBar(int x)
{
    // Colours 8-15 flash; with the flash bit clear they show as 0-7.
    static const Rgb colours[8] = {Black, Red, Green, Yellow, Blue, Rgb{255, 0, 255}, Cyan, White};
    return colours[(x / 20) & 7];
}

// A fast-clock 2-colour byte shows its odd pixels only.
int Mode0Pixel(int x) { return 2 * (x % 4) + 1; }
int EightPixels(int x) { return x % 8; }
int Mode2Pixel(int x) { return (x % 16) / 2; }

bool Mode0Checker(int) { return false; }  // 0xAA's odd pixels are all dark
bool AlternatePixels(int x) { return x % 2 == 0; }
bool AlternatePairs(int x) { return x % 4 < 2; }

const Mode Modes[] = {
    {0, "BBC_F0", 4, TwoColourBar, Mode0Pixel, Mode0Checker},
    {1, "BBC_F1", 8, FourColourBar, EightPixels, AlternatePixels},
    {2, "BBC_F2", 16, SixteenColourBar, Mode2Pixel, AlternatePairs},
    {4, "BBC_F4", 8, TwoColourBar, EightPixels, AlternatePixels},
};

const uint8_t Ring[8] = {0x3C, 0x66, 0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x3C};
const uint8_t Cross[8] = {0xC3, 0x66, 0x3C, 0x18, 0x18, 0x3C, 0x66, 0xC3};

Rgb GlyphColour(const Mode& m, int x, int glyph_line)
{
    const uint8_t* glyph = (x / m.glyph_width) % 2 ? Cross : Ring;
    return (glyph[glyph_line] >> (7 - m.glyph_pixel(x))) & 1 ? White : Black;
}

// Field line L of the card to a host line, for the scaled and top maps.
int Scaled(int field_line) { return field_line - field_line / 16; }
int Top(int field_line) { return field_line; }

// Checks the card's three bands on the given host lines, reading pixel
// (x, y) of the picture through `at` (so that a turned picture can be read
// the right way round).
template <typename At>
void ExpectCard(const Mode& m, At at, int (*map)(int))
{
    SCOPED_TRACE("mode " + std::to_string(m.number));
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(at(x, map(0)), m.bar(x)) << "bar, x " << x;
        ASSERT_EQ(at(x, map(17)), m.bar(x)) << "bar, x " << x;
        for (int line : {0, 2, 3}) {  // glyph rows of character row 4
            ASSERT_EQ(at(x, map(32 + line)), GlyphColour(m, x, line))
                << "glyph line " << line << ", x " << x;
        }
        ASSERT_EQ(at(x, map(48)), m.checker_even_lit(x) ? White : Black) << "checker, x " << x;
        ASSERT_EQ(at(x, map(49)), m.checker_even_lit(x) ? Black : White) << "checker, x " << x;
        ASSERT_EQ(at(x, map(70)), Black) << "below the card, x " << x;
    }
}

TEST(TestOsModes, TestCardInModes0124)
{
    TestOsTree tree;
    for (const Mode& m : Modes) {
        const std::string path = tree.file("mode" + std::to_string(m.number) + ".bmp");
        ASSERT_EQ(tree.Run({"--run", "0.3", "--key", m.key, "--run", "0.3", "--screenshot", path})
                      .status,
                  0);
        Shot shot(path);
        ASSERT_TRUE(shot.ok());
        ExpectCard(m, [&](int x, int y) { return shot.at(x, y); }, Scaled);
    }
}

TEST(TestOsModes, TurnedRoundTheCardIsMirroredBothWays)
{
    TestOsTree tree;
    for (const Mode& m : {Modes[1], Modes[3]}) {  // a fast and a slow mode
        const std::string path = tree.file("flipped.bmp");
        ASSERT_EQ(tree.Run({"--orientation", "flipped", "--run", "0.3", "--key", m.key, "--run",
                            "0.3", "--screenshot", path})
                      .status,
                  0);
        Shot shot(path);
        ASSERT_TRUE(shot.ok());
        ExpectCard(m, [&](int x, int y) { return shot.at(319 - x, 239 - y); }, Scaled);
    }
}

TEST(TestOsModes, TopPlacementShowsEveryLineFromTheTop)
{
    TestOsTree tree;
    const std::string path = tree.file("top.bmp");
    ASSERT_EQ(tree.Run({"--vscale", "top", "--run", "0.3", "--key", "BBC_F1", "--run", "0.3",
                        "--screenshot", path})
                  .status,
              0);
    Shot shot(path);
    ASSERT_TRUE(shot.ok());
    ExpectCard(Modes[1], [&](int x, int y) { return shot.at(x, y); }, Top);
    // Scaled, field line 15 would not be shown; at the top it is, on host 15.
    EXPECT_EQ(shot.at(200, 15), Yellow);
}

TEST(TestOsModes, BackToMode7ShowsTheBanner)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.3", "--key", "BBC_F2", "--run", "0.3", "--key", "BBC_F7",
                            "--run", "0.3", "--expect-screen", "Ravlox test OS"});
    EXPECT_EQ(r.status, 0);
}

TEST(TestOsModes, CursorBlinksInABitmapMode)
{
    // Mode 0: the cursor at row 10, column 3 is one character (4 host
    // pixels) wide from host x 12, on the row's line 7 (R10 = 0x67; R11 = 8
    // is past the row's 8 lines): field line 87, host line 82. It inverts
    // the black under it.
    TestOsTree tree;
    std::vector<std::string> steps = {"--run", "0.3", "--key", "BBC_F0"};
    for (int i = 0; i < 12; ++i)
        steps.insert(steps.end(), {"--run", "0.1", "--screenshot", tree.file(std::to_string(i) + ".bmp")});
    ASSERT_EQ(tree.Run(steps).status, 0);
    int on = 0, off = 0;
    for (int i = 0; i < 12; ++i) {
        Shot shot(tree.file(std::to_string(i) + ".bmp"));
        ASSERT_TRUE(shot.ok());
        if (shot.at(12, 82) == White) {
            for (int x = 12; x < 16; ++x) {
                EXPECT_EQ(shot.at(x, 82), White);
                EXPECT_EQ(shot.at(x, 81), Black);  // one line, as R10-R11 give
                EXPECT_EQ(shot.at(x, 83), Black);
            }
            ++on;
        } else {
            ++off;
        }
        EXPECT_EQ(shot.at(16, 82), Black);  // only one character wide
        EXPECT_EQ(shot.at(11, 82), Black);
    }
    EXPECT_GE(on, 3);
    EXPECT_GE(off, 3);
}

}  // namespace
