// The drawing layer: fills, patterns, lines and frames, the font and text,
// normal and flipped, and that nothing is written outside the surface.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/gui_fixture.h"
#include "gui/graphics.h"

namespace {

using namespace guitest;

class GraphicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        EG_Graphics_ClearFlipped();
        EG_Graphics_SetPattern(0);
        EG_Graphics_SetClipRect(nullptr);
        EG_Graphics_SetForeground(kRed);
        EG_Graphics_SetBackground(kBlack);
    }
    void TearDown() override
    {
        EG_Graphics_ClearFlipped();
        EG_Graphics_SetPattern(0);
        EG_Graphics_FreeFont();
        EXPECT_TRUE(screen.GuardsIntact()) << "a write outside the surface's pixels";
    }
    // Loads a font made of the given glyphs through a BMP file.
    void UseFont(const std::vector<std::pair<unsigned char, GlyphArt>>& glyphs)
    {
        SDL_Surface* bitmap = FontBitmap(glyphs);
        const std::string path = TempPath("graphics_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, path.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Building font.\n");
        std::remove(path.c_str());
        EG_Graphics_SetForeground(kRed);
    }

    GuardedScreen screen;
};

// ---- Fills, patterns, lines, frames ----------------------------------------------------

TEST_F(GraphicsTest, FillsLandMirroredWhenFlipped)
{
    struct Case {
        bool flipped;
        SDL_Rect fill;
        SDL_Rect expected;  // where the pixels are stored
    };
    const Case cases[] = {
        {false, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {true, {0, 0, 10, 10}, {310, 230, 10, 10}},
        {true, {100, 50, 20, 5}, {200, 185, 20, 5}},
        // Partly off the surface: only what is on it, nothing beyond.
        {false, {-5, 235, 20, 20}, {0, 235, 15, 5}},
        {true, {-5, 235, 20, 20}, {305, 0, 15, 5}},
        {false, {315, -3, 100, 8}, {315, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fill.x) + "," + std::to_string(c.fill.y) +
                     (c.flipped ? " flipped" : ""));
        screen.Clear();
        if (c.flipped)
            EG_Graphics_SetFlipped();
        else
            EG_Graphics_ClearFlipped();
        EG_Graphics_FillRect(screen.surface(), c.fill.x, c.fill.y, c.fill.w, c.fill.h);
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool in = x >= c.expected.x && x < c.expected.x + c.expected.w &&
                                y >= c.expected.y && y < c.expected.y + c.expected.h;
                wrong += screen.at(x, y) != (in ? Uint8{kRed} : GuardedScreen::kClear);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GraphicsTest, PatternsPickForegroundOrBackgroundByPosition)
{
    // Pattern 7, a checkerboard: foreground where x + y is even.
    EG_Graphics_SetPattern(7 + 16);  // kept to four bits
    EXPECT_EQ(EG_Graphics_GetPattern(), 7);
    EG_Graphics_FillRect(screen.surface(), 10, 20, 8, 3);
    EXPECT_EQ(screen.Row(20, 10, 8, kRed), "#.#.#.#.");
    EXPECT_EQ(screen.Row(21, 10, 8, kRed), ".#.#.#.#");
    EXPECT_EQ(screen.Row(21, 10, 8, kBlack), "#.#.#.#.");
    // Pattern 1: byte x mod 8 (FF FD FF DF ...), bit y mod 8.
    screen.Clear();
    EG_Graphics_SetPattern(1);
    EG_Graphics_FillRect(screen.surface(), 0, 0, 8, 8);
    EXPECT_EQ(screen.Row(1, 0, 8, kBlack), ".#...#..");  // 0xFD lacks bit 1
    EXPECT_EQ(screen.Row(5, 0, 8, kBlack), "...#...#");  // 0xDF lacks bit 5
    // A line takes its colours from the pattern as well.
    screen.Clear();
    EG_Graphics_SetPattern(7);
    EG_Graphics_DrawLine(screen.surface(), 0, 30, 7, 30);
    EXPECT_EQ(screen.Row(30, 0, 8, kRed), "#.#.#.#.");
}

TEST_F(GraphicsTest, LinesIncludeBothEndsAndClipToTheSurface)
{
    // Slope 1/3 from (0, 5): y rounds to 0, 0, 1, 1, 1, 2, 2 lines down.
    EG_Graphics_DrawLine(screen.surface(), 0, 5, 6, 7);
    EXPECT_EQ(screen.Row(5, 0, 8, kRed), "##......");
    EXPECT_EQ(screen.Row(6, 0, 8, kRed), "..###...");
    EXPECT_EQ(screen.Row(7, 0, 8, kRed), ".....##.");
    EXPECT_EQ(screen.Count(kRed), 7);
    // The same pixels drawn the other way round.
    screen.Clear();
    EG_Graphics_DrawLine(screen.surface(), 6, 7, 0, 5);
    EXPECT_EQ(screen.Row(6, 0, 8, kRed), "..###...");
    screen.Clear();
    EG_Graphics_DrawLine(screen.surface(), -50, 120, 400, 120);  // across and beyond
    EXPECT_EQ(screen.Count(kRed), 320);
    screen.Clear();
    EG_Graphics_SetFlipped();
    EG_Graphics_DrawLine(screen.surface(), 0, 0, 3, 0);
    EXPECT_EQ(screen.Row(239, 316, 4, kRed), "####");
}

TEST_F(GraphicsTest, FramesUseShadesOfTheirColour)
{
    const SDL_Color grey = EG_MakeColor(127, 127, 127);
    const SDL_Rect area = EG_MakeRect(10, 10, 6, 4);
    struct Case {
        int style;
        Uint8 top_left, bottom_right;
    };
    const Case cases[] = {
        {0, kGrey, kGrey}, {1, kLight, kDark}, {2, kDark, kLight}, {3, kShadow, kShadow}, {9, kBlack, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        screen.Clear();
        EG_Draw_Border(screen.surface(), &area, &grey, c.style);
        EXPECT_EQ(screen.at(10, 10), c.top_left);
        EXPECT_EQ(screen.at(12, 10), c.top_left);  // top edge
        EXPECT_EQ(screen.at(10, 12), c.top_left);  // left edge
        EXPECT_EQ(screen.at(15, 13), c.bottom_right);
        EXPECT_EQ(screen.at(15, 11), c.bottom_right);  // right edge
        EXPECT_EQ(screen.at(12, 13), c.bottom_right);  // bottom edge
        EXPECT_EQ(screen.at(12, 11), GuardedScreen::kClear);  // inside untouched
        EXPECT_EQ(EG_Graphics_GetForeground(), c.bottom_right);  // left at the second colour
    }
    // The box primitive shades the foreground and then restores it.
    screen.Clear();
    EG_Graphics_SetForeground(kGrey);
    EG_Graphics_SetPattern(7);
    EG_Graphics_DrawBox(screen.surface(), 10, 10, 6, 4, 1);
    EXPECT_EQ(screen.at(10, 10), kLight);
    EXPECT_EQ(screen.at(11, 10), kLight);  // solid, whatever the pattern
    EXPECT_EQ(screen.at(15, 13), kDark);
    EXPECT_EQ(EG_Graphics_GetForeground(), kGrey);
    EXPECT_EQ(EG_Graphics_GetPattern(), 7);
}

TEST_F(GraphicsTest, ShadesAreTheToolkitsFactorsInIntegers)
{
    // The toolkit's own examples: a disabled button x 0.7, a disabled tick
    // box x 0.9.
    SDL_Color c = EG_Color_Shadow(EG_MakeColor(200, 100, 50));
    EXPECT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({140, 70, 35}));
    c = EG_Color_Dim(EG_MakeColor(100, 200, 50));
    EXPECT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({90, 180, 45}));
    struct Case {
        Uint8 in, lighter, darker;
    };
    for (const Case& k : {Case{127, 169, 84}, Case{96, 127, 63}, Case{191, 254, 127},
                          Case{255, 255, 169}, Case{0, 0, 0}, Case{200, 255, 133}}) {
        EXPECT_EQ(EG_Shade_Lighter(k.in), k.lighter) << int(k.in);
        EXPECT_EQ(EG_Shade_Darker(k.in), k.darker) << int(k.in);
    }
}

TEST_F(GraphicsTest, PixelsReadBackAndOutsideReadsZero)
{
    EG_Graphics_FillRect(screen.surface(), 319, 239, 1, 1);
    EXPECT_EQ(EG_Graphics_GetPixel(screen.surface(), 319, 239), kRed);
    EXPECT_EQ(EG_Graphics_GetPixel(screen.surface(), 320, 0), 0u);
    EXPECT_EQ(EG_Graphics_GetPixel(screen.surface(), 0, -1), 0u);
    EXPECT_EQ(EG_Graphics_GetPixel(nullptr, 0, 0), 0u);
    SDL_Surface* deep = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    EG_Draw_PutPixel(deep, 1, 2, 0x123456);
    EXPECT_EQ(EG_Draw_GetPixel(deep, 1, 2), 0x123456u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(EG_Graphics_GetPixel(deep, 1, 2), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EG_Graphics_GetPixel: 24bit is not supported...\n");
    EG_Draw_PutPixel(deep, 4, 0, 1);  // ignored
    SDL_FreeSurface(deep);
}

// ---- Font and text ----------------------------------------------------------------------

TEST_F(GraphicsTest, GlyphsInEachStyle)
{
    UseFont({{'A', kGlyphA}, {'|', kGlyphBar}});
    const EG_Font* font = EG_Graphics_GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cell_width, 5);
    EXPECT_EQ(font->cell_height, 8);
    EXPECT_EQ(font->row_stride, 4);
    EXPECT_EQ(font->advance['A'], 5);
    EXPECT_STREQ(font->name, "ASCII");
    EXPECT_EQ(font->name_hash, ((('A' * 31u + 'S') * 31 + 'C') * 31 + 'I') * 31 + 'I');

    struct Case {
        const char* what;
        int flags;
        std::vector<std::string> rows;  // lines y .. y + 9 at x .. x + 7
    };
    const Case cases[] = {
        {"plain", 0,
         {".##.....", "#..#....", "#..#....", "####....", "#..#....", "#..#....", "#..#....",
          "........", "........", "........"}},
        // Bold smears one pixel right: 6 columns of ink.
        {"bold", EG_FONT_BOLD,
         {".###....", "##.##...", "##.##...", "#####...", "##.##...", "##.##...", "##.##...",
          "........", "........", "........"}},
        // Italic shifts rows by (8 - i) / 4: 2, 1, 1, 1, 1, 0, 0, 0.
        {"italic", EG_FONT_ITALIC,
         {"...##...", ".#..#...", ".#..#...", ".####...", ".#..#...", "#..#....", "#..#....",
          "........", "........", "........"}},
        // Underline: one blank line below the cell, then the advance's width.
        {"underline", EG_FONT_UNDERLINE,
         {".##.....", "#..#....", "#..#....", "####....", "#..#....", "#..#....", "#..#....",
          "........", "........", "#####..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.Clear();
        EG_Font_DrawGlyph(EG_Graphics_GetFont(), screen.surface(), 'A', 20, 30, c.flags);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(screen.Row(30 + i, 20, 8, kBlack), c.rows[i]) << "line " << i;
    }
    // Bold text still advances 5: the next glyph starts 5 pixels on.
    screen.Clear();
    EG_Graphics_DrawString(screen.surface(), 0, 0, "||", EG_FONT_BOLD);
    EXPECT_EQ(screen.Row(3, 0, 8, kBlack), "##...##.");
}

TEST_F(GraphicsTest, TextIsFlippedAndClippedInLogicalCoordinates)
{
    UseFont({{'|', kGlyphBar}});
    EG_Graphics_SetFlipped();
    EG_Graphics_DrawString(screen.surface(), 0, 0, "|", 0);
    // Logical (0, 0..7) is stored at (319, 239..232).
    for (int y = 232; y < 240; ++y)
        EXPECT_EQ(screen.at(319, y), kBlack) << y;
    EXPECT_EQ(screen.Count(kBlack), 8);

    // Text running off the right and bottom edges, normal and flipped:
    // nothing is written outside the pixels (the guards check it).
    for (bool flipped : {false, true}) {
        screen.Clear();
        flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped();
        EG_Graphics_DrawString(screen.surface(), 310, 236, "||||||||||||", EG_FONT_BOLD | EG_FONT_UNDERLINE);
        EG_Graphics_DrawString(screen.surface(), -12, -5, "||||", EG_FONT_ITALIC);
        // Two bold bars of 4 lines at the bottom right, one bar of 3 lines at
        // the top left; the underline falls below the screen.
        EXPECT_EQ(screen.Count(kBlack), 2 * 2 * 4 + 3) << flipped;
    }
}

TEST_F(GraphicsTest, AlignedStringsInAnArea)
{
    UseFont({{'|', kGlyphBar}});
    const SDL_Color colour = EG_MakeColor(127, 127, 127);
    struct Case {
        const char* text;
        SDL_Rect area;
        int alignment;
        int first_x;   // where the first glyph's ink column lands
        int last_x;    // the right-most ink column drawn
        int top;       // the first ink line
    };
    const Case cases[] = {
        {"||", {100, 0, 50, 8}, 0, 120, 125, 0},     // centred: width 10, x 120
        {"||", {100, 0, 50, 8}, 1, 140, 145, 0},     // right: x 140
        {"||", {100, 0, 50, 8}, -1, 100, 105, 0},    // left
        {"||", {100, 10, 50, 20}, -1, 100, 105, 16},  // centred vertically: (20 - 8) / 2
        // 12 characters (60 pixels) in 40: from the left edge, clipped at 40.
        {"||||||||||||", {100, 0, 40, 8}, 0, 100, 135, 0},
        {"||||||||||||", {100, 0, 40, 8}, 1, 100, 135, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " alignment " + std::to_string(c.alignment));
        screen.Clear();
        EG_Draw_String(screen.surface(), &colour, EG_FALSE, &c.area, c.alignment, c.text);
        int first = -1, last = -1;
        for (int x = 0; x < 320; ++x)
            if (screen.at(x, c.top) == kBlack) {
                if (first < 0)
                    first = x;
                last = x;
            }
        EXPECT_EQ(first, c.first_x);
        EXPECT_EQ(last, c.last_x);
        EXPECT_NE(screen.at(c.first_x, c.top), GuardedScreen::kClear);
        if (c.top > 0) {
            EXPECT_EQ(screen.at(c.first_x, c.top - 1), GuardedScreen::kClear);
        }
    }
    EXPECT_EQ(EG_Graphics_GetForeground(), kBlack);  // a colour makes the foreground black
}

// ---- Loading the font ----------------------------------------------------------------------

TEST_F(GraphicsTest, FontFilesThatCannotBeUsedAreRefused)
{
    const std::string dir = testing::TempDir();
    std::FILE* junk = std::fopen((dir + "/junk.bmp").c_str(), "wb");
    std::fputs("not a picture", junk);
    std::fclose(junk);
    mkdir((dir + "/folder.bmp").c_str(), 0755);
    for (const std::string& path : {dir + "/missing.bmp", dir + "/junk.bmp", dir + "/folder.bmp",
                                    std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(EG_Graphics_LoadFont(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load font [" + path + "].\n");
        EXPECT_EQ(EG_Graphics_GetFont(), nullptr);
    }
}

// A font saved as a 24-bit picture (a common way to save one) gives the
// same glyphs, not 256 solid ones.
TEST_F(GraphicsTest, ATwentyFourBitFontBitmapGivesTheSameGlyphs)
{
    SDL_Surface* bitmap = FontBitmap({{'A', kGlyphA}, {'I', kGlyphI}});
    SDL_Surface* deep = SDL_CreateRGBSurface(SDL_SWSURFACE, 80, 128, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_EQ(SDL_BlitSurface(bitmap, nullptr, deep, nullptr), 0);
    const std::string path = TempPath("graphics_test_font24.bmp");
    ASSERT_EQ(SDL_SaveBMP(deep, path.c_str()), 0);
    SDL_FreeSurface(deep);
    SDL_FreeSurface(bitmap);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(EG_Graphics_LoadFont(path.c_str()));
    testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    EG_Graphics_DrawString(screen.surface(), 0, 0, "AI ", 0);
    EXPECT_EQ(screen.Row(0, 0, 15, kBlack), ".##..###.......");
    EXPECT_EQ(screen.Row(3, 0, 15, kBlack), "####..#........");
    EXPECT_EQ(screen.Count(kBlack), 16 + 11);
}

// ---- Messages ---------------------------------------------------------------------------------

TEST(GraphicsMessages, WriterAndLevelledLog)
{
    testing::internal::CaptureStdout();
    EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
    EG_Say(EG_LOG_ERROR, "%sname '%s'\n", "x");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 17), "graphics_test.cpp");
    EXPECT_NE(out.find(": EG_Widget pointer is NULL.\n"), std::string::npos) << out;
    EXPECT_NE(out.find(": name 'x'\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n\n"), std::string::npos) << out;

    std::FILE* log = std::tmpfile();
    EG_Log_SetStream(log);
    EG_Log_Fatal("a");
    EG_Log_Info("b %d", 1);
    EG_Log_Error("c\n");
    EG_Log_Warn("d");
    EG_Log_SetStream(nullptr);
    std::rewind(log);
    char buffer[256] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(buffer, got), "[FATAL] a\n[INFO]  b 1\n[ERROR] c\n[WARN]  d\n");
}

}  // namespace
