// The bitmap line renderer: pixel tables, lines through the line maps, the
// keyboard area and the flipped orientation, the picture's place across the
// screen, clipping of wide rows, a row's blank lines, and the clearing of
// host lines no line of a field reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "video/render.h"
#include "video/shades.h"
#include "video/video.h"

namespace {

// A mixed shade's host pixel in these tests: 100 + its number, clear of the
// physical colours' 10-17 and of an untouched pixel.
uint8_t ShadePixel(int shade) { return static_cast<uint8_t>(100 + shade); }

// What a drawn host pixel shows: the physical colour's or the shade's.
uint8_t PixelOfShade(int shade)
{
    for (int c = 0; c < 8; ++c)
        if (PhysicalShade(c) == shade)
            return static_cast<uint8_t>(10 + c);
    return ShadePixel(shade);
}

// Host pixels 10-17 for black ... white, so that every colour differs from
// an untouched screen and from a raw colour number.
constexpr uint8_t Untouched = 0xEE;
const char kColourLetters[] = "krgybmcw";  // black red green yellow blue magenta cyan white

using Palette = std::array<uint8_t, 16>;  // stored form: bits 0-2 colour, bit 3 flash

// Entries not named are black.
Palette PaletteWith(std::initializer_list<std::pair<int, uint8_t>> entries)
{
    Palette p{};
    for (const auto& [index, stored] : entries)
        p[index] = stored;
    return p;
}

// A 2-colour mode's palette as the operating system sets it up: index bit 3
// alone decides between the two.
Palette TwoColours(uint8_t low, uint8_t high)
{
    Palette p;
    for (int i = 0; i < 16; ++i)
        p[i] = i < 8 ? low : high;
    return p;
}

const Palette kTwoTone = TwoColours(0, 7);

constexpr uint8_t kMode0 = 0x9C;  // fast clock, 2 colours
constexpr uint8_t kMode1 = 0xD8;  // fast clock, 4 colours
constexpr uint8_t kMode2 = 0xF4;  // fast clock, 16 colours
constexpr uint8_t kMode4 = 0x88;  // slow clock, 2 colours
constexpr uint8_t kMode5 = 0xC4;  // slow clock, 4 colours
constexpr uint8_t kSlow16 = 0xE0; // slow clock, 16 colours

constexpr int kRowLine = 5;

char Letter(uint8_t pixel)
{
    if (pixel == Untouched)
        return '.';
    if (pixel >= 10 && pixel <= 17)
        return kColourLetters[pixel - 10];
    return '?';
}

std::string Letters(const uint8_t* pixels, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += Letter(pixels[i]);
    return out;
}

std::string HostLine(int line) { return Letters(PlainHost.screen[line], 320); }

std::string Repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

std::string Reversed(std::string s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

// Host lines holding anything but untouched pixels.
std::vector<int> PaintedLines()
{
    std::vector<int> lines;
    for (int line = 0; line < 240; ++line)
        if (HostLine(line) != std::string(320, '.'))
            lines.push_back(line);
    return lines;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHostServices(nullptr);
        ResetPlainHost();
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);

        saved_frontend_ = FrontEnd;
        frontend_ = CreateFrontEndState();
        saved_state_ = *frontend_;
        for (int i = 0; i < 8; ++i)
            frontend_->ColourMap[i] = static_cast<uint8_t>(10 + i);
        for (int shade = 0; shade < ShadeCount; ++shade)
            frontend_->ShadeMap[shade] = ShadePixel(shade);
        frontend_->KeyboardShown = 0;
        frontend_->Flipped = 0;
        // Most cases here are of the right-hand pixel and the dropped line;
        // the blends and mixes set themselves up.
        SetHiresBlend(0);

        saved_ula_ = VideoULA_ControlReg;
        saved_r1_ = CRTC_HorizontalDisplayed;
        saved_r0_ = CRTC_HorizontalTotal;
        saved_r2_ = CRTC_HorizontalSyncPos;
        std::memcpy(saved_palette_, VideoULA_Palette, sizeof saved_palette_);
        saved_scan_ = ScanState;

        VideoULA_ControlReg = kMode0;
        CRTC_HorizontalDisplayed = 80;
        SetPalette(kTwoTone);
        std::memset(row_, 0, sizeof row_);
        ScanState = ScanStateRecord{};
        ScanState.RowData = row_;
        ScanState.RowLine = kRowLine;
        ScanState.FieldLine = 100;
        ScanState.CursorColumn = -1;
        ForgetDrawnLines();
        SetVerticalPlacement(1);  // host line = field line
        PixelTablesValid = 0;
    }

    void TearDown() override
    {
        VideoULA_ControlReg = saved_ula_;
        CRTC_HorizontalDisplayed = saved_r1_;
        CRTC_HorizontalTotal = saved_r0_;
        CRTC_HorizontalSyncPos = saved_r2_;
        std::memcpy(VideoULA_Palette, saved_palette_, sizeof saved_palette_);
        ScanState = saved_scan_;
        SetVerticalPlacement(3);
        SetHiresBlend(1);
        *frontend_ = saved_state_;
        FrontEnd = saved_frontend_;
        PixelTablesValid = 0;
    }

    static void SetPalette(const Palette& p) { std::memcpy(VideoULA_Palette, p.data(), 16); }

    // Character i's byte on the drawn scanline is byte_of(i); every other
    // scanline of the row holds `others`, so reading the wrong one shows.
    void PutRow(const std::function<uint8_t(int)>& byte_of, uint8_t others = 0xFF)
    {
        std::memset(row_, others, sizeof row_);
        for (int i = 0; i < 255; ++i)
            row_[8 * i + kRowLine] = byte_of(i);
    }

    // One line drawn as the video's poll draws it: the row shows R1
    // characters, the line period and sync position are the OS's for the
    // clock (the picture at the screen's left edge) unless `r2` moves the
    // sync.
    static void Draw(int r2 = -1)
    {
        const bool fast = (VideoULA_ControlReg & 0x10) != 0;
        CRTC_HorizontalTotal = fast ? 127 : 63;
        CRTC_HorizontalSyncPos = static_cast<uint8_t>(r2 >= 0 ? r2 : fast ? 98 : 49);
        ScanState.RowChars = CRTC_HorizontalDisplayed;
        DrawScanLine();
    }

    // The host line one row draws (line 100, or 139 turned): R1
    // characters of the mode's ULA setting, character i's byte byte_of(i)
    // on the row's line kRowLine, `others` on its other lines.
    std::string DrawnLine(uint8_t ula, uint8_t r1, bool flipped,
                          const std::function<uint8_t(int)>& byte_of, int r2 = -1,
                          uint8_t others = 0xFF)
    {
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        if (flipped)
            SetFlipped(frontend_);
        else
            ClearFlipped(frontend_);
        VideoULA_ControlReg = ula;
        CRTC_HorizontalDisplayed = r1;
        PutRow(byte_of, others);
        Draw(r2);
        return HostLine(flipped ? 139 : 100);
    }

    // One drawn line, and what it printed.
    static std::string DrawCapturingOutput()
    {
        ::testing::internal::CaptureStdout();
        Draw();
        return ::testing::internal::GetCapturedStdout();
    }

    FrontEndState* frontend_ = nullptr;
    uint8_t row_[255 * 8];

private:
    FrontEndState* saved_frontend_ = nullptr;
    FrontEndState saved_state_{};
    uint8_t saved_ula_ = 0;
    uint8_t saved_r1_ = 0;
    uint8_t saved_r0_ = 0;
    uint8_t saved_r2_ = 0;
    uint8_t saved_palette_[16] = {};
    ScanStateRecord saved_scan_{};
};

// ---- Pixel tables --------------------------------------------------------------

TEST_F(RenderTest, PixelTablesHoldTheHostPixelsOfEveryByte)
{
    struct Case {
        const char* what;
        uint8_t ula;
        Palette palette;
        uint8_t byte;
        std::string want;  // 4 letters: fast clock; 8: slow clock
    };
    const Palette red_at_8 = PaletteWith({{8, 1}, {9, 7}, {10, 7}, {11, 7}, {12, 7}, {13, 7},
                                          {14, 7}, {15, 7}});
    const Palette indices_10_and_5 = PaletteWith({{10, 1}, {5, 2}});
    const Palette indices_3_7_1 = PaletteWith({{3, 4}, {7, 5}, {1, 3}});
    const Palette flashing_red = PaletteWith({{9, 9}, {0, 4}});
    const Palette flashing_black = PaletteWith({{0, 8}});
    const Case cases[] = {
        // Eight pixels in four host pixels: host pixel m shows pixel 2m + 1.
        {"mode 0, 0xF0", kMode0, kTwoTone, 0xF0, "wwkk"},
        {"mode 0, 0x40: host pixel 0 shows pixel 1", kMode0, kTwoTone, 0x40, "wkkk"},
        {"mode 0, 0x80: pixel 0 is not shown", kMode0, kTwoTone, 0x80, "kkkk"},
        {"mode 0, 0x55", kMode0, kTwoTone, 0x55, "wwww"},
        {"mode 0, 0xAA", kMode0, kTwoTone, 0xAA, "kkkk"},
        {"mode 4, 0xA5", kMode4, kTwoTone, 0xA5, "wkwkkwkw"},
        // The low index bits come from the bits that follow, and ones are
        // fed in behind the last pixel.
        {"mode 4, 0x80: index 8", kMode4, red_at_8, 0x80, "rkkkkkkk"},
        {"mode 4, 0xA0: indices 12 and 9", kMode4, red_at_8, 0xA0, "wkwkkkkk"},
        {"mode 4, 0x01: index 15", kMode4, red_at_8, 0x01, "kkkkkkkw"},
        {"mode 1, 0x88: indices 10, 0, 5, 0", kMode1, indices_10_and_5, 0x88, "rkgk"},
        {"mode 1, 0x0A: indices 3, 0, 7, 1", kMode1, indices_3_7_1, 0x0A, "bkmy"},
        {"mode 5, 0x88: pixels doubled", kMode5, indices_10_and_5, 0x88, "rrkkggkk"},
        // Two pixels a byte, each two (fast) or four (slow) host pixels wide.
        {"mode 2, 0x82: indices 9 and 0", kMode2, flashing_red, 0x82, "rrbb"},
        {"mode 2, flash select: red shows cyan", kMode2 | 1, flashing_red, 0x82, "ccbb"},
        {"mode 2, flash select, 0x41: steady blue stays", kMode2 | 1, flashing_red, 0x41, "bbcc"},
        {"mode 2, flashing black", kMode2, flashing_black, 0x00, "kkkk"},
        {"mode 2, flashing black, flash select", kMode2 | 1, flashing_black, 0x00, "wwww"},
        {"slow 16 colours, 0x82", kSlow16, flashing_red, 0x82, "rrrrbbbb"},
        {"slow 16 colours, flash select", kSlow16 | 1, flashing_red, 0x82, "ccccbbbb"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VideoULA_ControlReg = k.ula;
        SetPalette(k.palette);
        PixelTablesValid = 0;
        BuildPixelTables();
        EXPECT_EQ(PixelTablesValid, 1);
        if (k.want.size() == 4)
            EXPECT_EQ(Letters(PixelTable4[k.byte], 4), k.want);
        else
            EXPECT_EQ(Letters(PixelTable8[k.byte], 8), k.want);
    }
}

TEST_F(RenderTest, FlippedTablesHoldEachEntryRightToLeft)
{
    SetFlipped(frontend_);
    VideoULA_ControlReg = kMode0;
    BuildPixelTables();
    EXPECT_EQ(Letters(PixelTable4[0xF0], 4), "kkww");
    EXPECT_EQ(Letters(PixelTable4[0x40], 4), "kkkw");
    VideoULA_ControlReg = kMode4;
    BuildPixelTables();
    EXPECT_EQ(Letters(PixelTable8[0xA0], 8), "kkkkkwkw");
    EXPECT_EQ(Letters(PixelTable8[0xC0], 8), "kkkkkkww");
}

TEST_F(RenderTest, OnlyTheTableOfTheCurrentClockIsRebuilt)
{
    VideoULA_ControlReg = kMode0;
    BuildPixelTables();
    uint8_t fast[256][4];
    std::memcpy(fast, PixelTable4, sizeof fast);

    SetPalette(TwoColours(1, 2));  // red and green
    VideoULA_ControlReg = kMode4;
    PixelTablesValid = 0;
    BuildPixelTables();
    EXPECT_EQ(Letters(PixelTable8[0xF0], 8), "ggggrrrr");
    EXPECT_EQ(std::memcmp(fast, PixelTable4, sizeof fast), 0);
}

TEST_F(RenderTest, CombinationsWithoutColoursDrawNothing)
{
    // ULA bits 4-2 = 011 and 100.
    for (uint8_t ula : {0x8C, 0x90, 0x0C, 0xF3}) {
        SCOPED_TRACE(int(ula));
        VideoULA_ControlReg = ula;
        PutRow([](int) { return 0x55; });
        PixelTablesValid = 0;
        Draw();
        EXPECT_EQ(PixelTablesValid, 0);
        EXPECT_EQ(PaintedLines(), std::vector<int>{});
    }
    // Once the ULA selects a mode again the line is drawn.
    VideoULA_ControlReg = kMode0;
    Draw();
    EXPECT_EQ(PixelTablesValid, 1);
    EXPECT_EQ(HostLine(100), std::string(320, 'w'));
}

TEST_F(RenderTest, TablesAreRebuiltOnlyWhenStale)
{
    PutRow([](int) { return 0x55; });
    Draw();
    EXPECT_EQ(HostLine(100), std::string(320, 'w'));

    // A palette change that nobody announced is not seen...
    SetPalette(TwoColours(0, 2));
    Draw();
    EXPECT_EQ(HostLine(100), std::string(320, 'w'));
    // ...until the tables are stale.
    PixelTablesValid = 0;
    Draw();
    EXPECT_EQ(HostLine(100), std::string(320, 'g'));
}

// A palette write changes only the colour map: the lines drawn at once
// through it, and the tables filled once it has settled, are what tables
// built afresh from the new palette give, in every depth and clock, turned
// or not, blended or not.
TEST_F(RenderTest, APaletteWriteDrawsAsFreshTablesWould)
{
    struct Case {
        const char* what;
        uint8_t ula;
        uint8_t r1;
        bool blend;
    };
    const Case cases[] = {
        {"mode 0, blended", kMode0, 80, true}, {"mode 0, right-hand pixel", kMode0, 80, false},
        {"mode 1", kMode1, 80, false},         {"mode 2", kMode2, 80, false},
        {"mode 4", kMode4, 40, false},         {"mode 5", kMode5, 40, false},
        {"slow 16 colours", kSlow16, 40, false},
    };
    const auto raw = [](int line) {
        return std::string(reinterpret_cast<const char*>(PlainHost.screen[line]), 320);
    };
    for (const Case& k : cases) {
        for (const bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (flipped ? ", flipped" : ""));
            SetHiresBlend(k.blend ? 1 : 0);
            if (flipped)
                SetFlipped(frontend_);
            else
                ClearFlipped(frontend_);
            const int line = flipped ? 139 : 100;
            VideoULA_ControlReg = k.ula;
            CRTC_HorizontalDisplayed = k.r1;
            SetPalette(PaletteWith({{0, 4}, {3, 1}, {5, 6}, {8, 2}, {10, 9}, {15, 7}}));
            PutRow([](int i) { return static_cast<uint8_t>(i * 37 + 11); });
            Draw();
            const std::string before = raw(line);

            // Through the ULA, as the processor writes it: index 8 to
            // yellow, index 0 to flashing cyan, index 15 unchanged.
            for (const auto& [index, stored] : {std::pair{8, 3}, {0, 14}, {15, 7}})
                UlaWrite(1, static_cast<uint8_t>(index << 4 | (stored ^ 7)));
            EXPECT_EQ(PixelTablesValid, 1);
            Draw();
            const std::string through_map = raw(line);
            EXPECT_NE(through_map, before);

            // Lines drawn until the palette has settled fill the tables.
            for (int i = 0; i < 20; ++i)
                Draw();
            EXPECT_EQ(raw(line), through_map);
            uint8_t filled4[256][4], filled8[256][8];
            std::memcpy(filled4, PixelTable4, sizeof filled4);
            std::memcpy(filled8, PixelTable8, sizeof filled8);

            PixelTablesValid = 0;
            Draw();
            EXPECT_EQ(raw(line), through_map);
            if (k.ula & 0x10)
                EXPECT_EQ(std::memcmp(filled4, PixelTable4, sizeof filled4), 0);
            else
                EXPECT_EQ(std::memcmp(filled8, PixelTable8, sizeof filled8), 0);
        }
    }
}

// The flash bit is the control register's: a write to it rebuilds, and a
// flashing entry written meanwhile shows its flashed colour.
TEST_F(RenderTest, APaletteWriteAfterTheFlashShowsTheFlashedColour)
{
    VideoULA_ControlReg = kMode2 | 1;
    PutRow([](int) { return 0x82; });  // indices 9 and 0
    SetPalette(PaletteWith({{0, 4}}));
    Draw();
    EXPECT_EQ(HostLine(100), Repeat("kkbb", 80));
    UlaWrite(1, static_cast<uint8_t>(9 << 4 | (9 ^ 7)));  // flashing red
    Draw();
    EXPECT_EQ(HostLine(100), Repeat("ccbb", 80));
    UlaWrite(0, kMode2);
    Draw();
    EXPECT_EQ(HostLine(100), Repeat("rrbb", 80));
}

// ---- Lines ----------------------------------------------------------------------

TEST_F(RenderTest, LinesGoThroughTheLineMapKeyboardAndFlip)
{
    struct Case {
        int placement;
        int field_line;
        int keyboard, flipped;
        int host_line;  // -1: not drawn
    };
    const Case cases[] = {
        // Dropped: every sixteenth line is not shown.
        {4, 0, 0, 0, 0},
        {4, 14, 0, 0, 14},
        {4, 15, 0, 0, -1},
        {4, 16, 0, 0, 15},
        {4, 254, 0, 0, 239},
        {4, 255, 0, 0, -1},
        // Scaled: it shares the line before's host line (alone here, so
        // drawn as it is).
        {3, 15, 0, 0, 14},
        {3, 16, 0, 0, 15},
        {3, 255, 0, 0, 239},
        {0, 7, 0, 0, -1},
        {0, 8, 0, 0, 0},
        {0, 247, 0, 0, 239},
        {0, 248, 0, 0, -1},
        {1, 0, 0, 0, 0},
        {1, 239, 0, 0, 239},
        {1, 240, 0, 0, -1},
        {2, 15, 0, 0, -1},
        {2, 16, 0, 0, 0},
        {2, 255, 0, 0, 239},
        // Past the last field line nothing is drawn, whatever the map.
        {1, 256, 0, 0, -1},
        {3, 300, 0, 0, -1},
        // The keyboard takes host lines 105-239, counted before the flip.
        {1, 104, 1, 0, 104},
        {1, 105, 1, 0, -1},
        {1, 105, 0, 0, 105},
        {4, 110, 1, 0, 104},
        {4, 111, 1, 0, -1},
        {3, 111, 1, 0, 104},
        {3, 112, 1, 0, -1},
        {1, 104, 1, 1, 135},
        {1, 105, 1, 1, -1},
        {1, 0, 0, 1, 239},
        {3, 16, 0, 1, 224},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "placement " << k.placement << " field line "
                                          << k.field_line << " keyboard " << k.keyboard
                                          << " flipped " << k.flipped);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        SetVerticalPlacement(k.placement);
        frontend_->KeyboardShown = k.keyboard;
        if (k.flipped)
            SetFlipped(frontend_);
        else
            ClearFlipped(frontend_);
        PutRow([](int) { return 0x55; });
        ScanState.FieldLine = k.field_line;
        Draw();
        const std::vector<int> want =
            k.host_line < 0 ? std::vector<int>{} : std::vector<int>{k.host_line};
        ASSERT_EQ(PaintedLines(), want);
        if (k.host_line >= 0) {
            EXPECT_EQ(HostLine(k.host_line), std::string(320, 'w'));
        }
    }
}

TEST_F(RenderTest, EachCharacterDrawsItsByteOfTheScanline)
{
    const std::string mode0_pattern = "wwkk" "wkkk" "wwww" "kkkk";
    const std::string mode4_pattern = "wwkkkkkk" "wwwwwwww" "kkkkkkkk" "wkwkkwkw";
    const auto mode0_bytes = [](int i) {
        return std::array<uint8_t, 4>{0xF0, 0x40, 0x55, 0xAA}[i % 4];
    };
    const auto mode4_bytes = [](int i) {
        return std::array<uint8_t, 4>{0xC0, 0xFF, 0x00, 0xA5}[i % 4];
    };
    const auto first_two = [](int i) { return i == 0 ? 0xFF : i == 1 ? 0xC0 : 0x00; };
    const auto first_one = [](int i) { return i == 0 ? 0xF0 : 0xAA; };
    struct Case {
        const char* what;
        uint8_t ula, r1;
        int flipped;
        std::function<uint8_t(int)> byte_of;
        std::string want;
    };
    const Case cases[] = {
        {"mode 0", kMode0, 80, 0, mode0_bytes, Repeat(mode0_pattern, 20)},
        {"mode 0 flipped", kMode0, 80, 1, mode0_bytes, Reversed(Repeat(mode0_pattern, 20))},
        {"mode 4", kMode4, 40, 0, mode4_bytes, Repeat(mode4_pattern, 10)},
        {"mode 4 flipped", kMode4, 40, 1, mode4_bytes, Reversed(Repeat(mode4_pattern, 10))},
        // A narrow row is black beyond its width; turned, the whole line is
        // mirrored about the screen's centre. The row's bytes are white
        // beyond its width.
        {"slow, 20 characters", kMode4, 20, 0, first_two,
         "wwwwwwww" "wwkkkkkk" + std::string(144, 'k') + std::string(160, 'k')},
        {"slow, 20 characters flipped", kMode4, 20, 1, first_two,
         Reversed("wwwwwwww" "wwkkkkkk" + std::string(144, 'k') + std::string(160, 'k'))},
        {"slow, 32 characters", kMode4, 32, 0, first_two,
         "wwwwwwww" "wwkkkkkk" + std::string(240, 'k') + std::string(64, 'k')},
        {"fast, 40 characters", kMode0, 40, 0, first_one,
         "wwkk" + std::string(156, 'k') + std::string(160, 'k')},
        {"fast, 40 characters flipped", kMode0, 40, 1, first_one,
         Reversed("wwkk" + std::string(156, 'k') + std::string(160, 'k'))},
        {"fast, 79 characters", kMode0, 79, 0, first_one,
         "wwkk" + std::string(312, 'k') + "kkkk"},
        {"slow, one character", kMode4, 1, 0, first_two, "wwwwwwww" + std::string(312, 'k')},
        {"slow, one character flipped", kMode4, 1, 1, first_two,
         std::string(312, 'k') + "wwwwwwww"},
        {"no characters", kMode0, 0, 0, first_one, std::string(320, 'k')},
        {"no characters flipped", kMode4, 0, 1, first_one, std::string(320, 'k')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(DrawnLine(k.ula, k.r1, k.flipped,
                            [&k](int i) { return i < k.r1 ? k.byte_of(i) : 0xFF; }),
                  k.want);
        EXPECT_EQ(PaintedLines(), std::vector<int>{k.flipped ? 139 : 100});
    }
}

TEST_F(RenderTest, ThePictureStartsAFixedTimeAfterTheSyncPulse)
{
    // Every character white: the line shows where the row lands. The OS's
    // sync positions (98 fast, 49 slow) put it at the left edge; each
    // character less moves it right by one character.
    const std::string k8(8, 'k');
    struct Case {
        const char* what;
        uint8_t ula, r1, r2;
        int flipped;
        std::string want;
    };
    const Case cases[] = {
        {"fast, the OS's place", kMode0, 80, 98, 0, std::string(320, 'w')},
        {"fast, 8 characters earlier sync", kMode0, 80, 90, 0,
         std::string(32, 'k') + std::string(288, 'w')},
        {"fast, 64 characters centred", kMode0, 64, 90, 0,
         std::string(32, 'k') + std::string(256, 'w') + std::string(32, 'k')},
        {"slow, 32 characters centred (R2 45)", kMode4, 32, 45, 0,
         std::string(32, 'k') + std::string(256, 'w') + std::string(32, 'k')},
        {"slow, later sync: the left 3 characters are off the screen", kMode4, 40, 52, 0,
         std::string(296, 'w') + std::string(24, 'k')},
        {"slow, far right: one character left on the screen", kMode4, 40, 10, 0,
         std::string(312, 'k') + std::string(8, 'w')},
        {"slow, past the right edge", kMode4, 40, 5, 0, std::string(320, 'k')},
        {"no sync pulse in the line (R2 > R0): where the OS has it", kMode4, 40, 70, 0,
         std::string(320, 'w')},
        {"slow, centred, turned", kMode4, 32, 45, 1,
         std::string(32, 'k') + std::string(256, 'w') + std::string(32, 'k')},
        {"fast, 8 characters earlier, turned", kMode0, 80, 90, 1,
         std::string(288, 'w') + std::string(32, 'k')},
        {"slow, later sync, turned", kMode4, 40, 52, 1,
         std::string(24, 'k') + std::string(296, 'w')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(DrawnLine(k.ula, k.r1, k.flipped, [](int) { return 0xFF; }, k.r2), k.want);
    }
}

TEST_F(RenderTest, ARowsLinesEightToFifteenAreBlank)
{
    // The ULA blanks the lines where the 6845's RA3 is set: the gap under
    // each text row of modes 3 and 6; line 16 on shows the bytes again.
    struct Case {
        int row_line;
        char shown;
    };
    const Case cases[] = {{0, 'w'}, {7, 'w'}, {8, 'k'}, {9, 'k'}, {15, 'k'}, {16, 'w'}, {21, 'w'}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row_line);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        std::memset(row_, 0xFF, sizeof row_);
        ScanState.RowLine = k.row_line;
        Draw();
        EXPECT_EQ(HostLine(100), std::string(320, k.shown));
    }
}

TEST_F(RenderTest, TheCursorInvertsItsCharactersOnItsLines)
{
    // A black row with the cursor on character 2 from R10's start line to
    // R11: white there (the inverse of black), one character wide in modes
    // 0 and 4, two in mode 1; over white it is black.
    struct Case {
        const char* what;
        uint8_t ula;
        uint8_t r1, r10, r11;
        int row_line, flipped;
        uint8_t bytes;
        std::string want;
    };
    const std::string w4(4, 'w'), w8(8, 'w');
    const Case cases[] = {
        {"mode 0, its one line", kMode0, 80, 0x05, 0x05, 5, 0, 0x00,
         std::string(8, 'k') + w4 + std::string(308, 'k')},
        {"mode 0, a line above it", kMode0, 80, 0x05, 0x06, 4, 0, 0x00, std::string(320, 'k')},
        {"mode 0, a line below it", kMode0, 80, 0x02, 0x04, 5, 0, 0x00, std::string(320, 'k')},
        {"mode 0, end before start: none", kMode0, 80, 0x06, 0x04, 5, 0, 0x00,
         std::string(320, 'k')},
        {"mode 0 over white", kMode0, 80, 0x05, 0x05, 5, 0, 0xFF,
         std::string(8, 'w') + std::string(4, 'k') + std::string(308, 'w')},
        {"mode 4", kMode4, 40, 0x00, 0x07, 5, 0, 0x00,
         std::string(16, 'k') + w8 + std::string(296, 'k')},
        {"mode 1: two characters", kMode1, 80, 0x05, 0x05, 5, 0, 0x00,
         std::string(8, 'k') + w8 + std::string(304, 'k')},
        {"mode 4 turned", kMode4, 40, 0x05, 0x05, 5, 1, 0x00,
         std::string(296, 'k') + w8 + std::string(16, 'k')},
        {"R10 bits 6-5 = 01: no cursor", kMode0, 80, 0x25, 0x05, 5, 0, 0x00,
         std::string(320, 'k')},
        {"in a blank line (modes 3 and 6's gap)", kMode0, 80, 0x07, 0x09, 9, 0, 0x00,
         std::string(8, 'k') + w4 + std::string(308, 'k')},
        {"the ULA's cursor bits clear", 0x1C, 80, 0x05, 0x05, 5, 0, 0x00, std::string(320, 'k')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CRTC_CursorStart = k.r10;
        CRTC_CursorEnd = k.r11;
        SetPalette(k.ula == kMode1 ? PaletteWith({}) : kTwoTone);
        ScanState.RowLine = k.row_line;
        ScanState.CursorColumn = 2;
        const uint8_t bytes = k.bytes;
        EXPECT_EQ(DrawnLine(k.ula, k.r1, k.flipped, [bytes](int) { return bytes; }, -1, bytes),
                  k.want);
    }
    CRTC_CursorStart = CRTC_CursorEnd = 0;
}

TEST_F(RenderTest, WideRowsAreClippedAndReported)
{
    const std::string report = "LowLevelDoScanLineNarrow: Scanline too wide...\n";
    struct Case {
        uint8_t ula, r1;
        int flipped;
        bool reported;
    };
    const Case cases[] = {
        {kMode0, 80, 0, false}, {kMode0, 81, 0, false}, {kMode0, 82, 0, false},
        {kMode0, 84, 0, true},  {kMode0, 88, 0, true},  {kMode0, 252, 0, true},
        {kMode0, 255, 0, false}, {kMode0, 84, 1, true}, {kMode0, 82, 1, false},
        {kMode2, 100, 0, true},
        // The slow clock clips at 40 characters and never reports.
        {kMode4, 40, 0, false}, {kMode4, 41, 0, false}, {kMode4, 84, 0, false},
        {kMode4, 41, 1, false}, {kMode5, 80, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "ULA " << int(k.ula) << " R1 " << int(k.r1)
                                          << " flipped " << k.flipped);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        if (k.flipped)
            SetFlipped(frontend_);
        else
            ClearFlipped(frontend_);
        VideoULA_ControlReg = k.ula;
        CRTC_HorizontalDisplayed = k.r1;
        // Black as far as the screen reaches, white beyond it.
        const int shown = (k.ula & 0x10) ? 80 : 40;
        PutRow([shown](int i) { return i < shown ? 0x00 : 0x55; }, 0x00);
        EXPECT_EQ(DrawCapturingOutput(), k.reported ? report : "");
        const int line = k.flipped ? 139 : 100;
        EXPECT_EQ(HostLine(line), std::string(320, 'k'));
        EXPECT_EQ(PaintedLines(), std::vector<int>{line});
    }
}

TEST_F(RenderTest, TheReportComesWithEveryDrawnLineOnly)
{
    const std::string report = "LowLevelDoScanLineNarrow: Scanline too wide...\n";
    CRTC_HorizontalDisplayed = 84;
    SetVerticalPlacement(4);
    std::string printed;
    ::testing::internal::CaptureStdout();
    for (int field_line = 13; field_line <= 17; ++field_line) {
        ScanState.FieldLine = field_line;
        Draw();
    }
    printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, Repeat(report, 4));  // field line 15 is not shown
}

TEST_F(RenderTest, WithoutAFrontEndColoursAreTheirOwnNumbers)
{
    FrontEnd = nullptr;
    SetPalette(TwoColours(4, 7));  // blue and white
    CRTC_HorizontalDisplayed = 1;
    PutRow([](int) { return 0xF0; });
    Draw();
    const uint8_t want[5] = {7, 7, 4, 4, 0};  // black beyond the one character
    EXPECT_EQ(std::memcmp(PlainHost.screen[100], want, sizeof want), 0);

    for (int h = 0; h < 230; ++h)
        MarkLineDrawn(h);
    BlankUndrawnLines();
    EXPECT_EQ(PlainHost.screen[229][0], Untouched);
    EXPECT_EQ(PlainHost.screen[230][0], 0);
    EXPECT_EQ(PlainHost.screen[239][319], 0);
}

// ---- Clearing what no line reached ---------------------------------------------------

TEST_F(RenderTest, LinesNoFrameReachedAreMadeBlackAtTheFieldsEnd)
{
    struct Case {
        const char* what;
        int first, last;  // host lines drawn, before turning; first > last: none
        int keyboard, flipped;
        std::vector<int> cleared;  // runs of lines, inclusive pairs, as on the screen
    };
    const Case cases[] = {
        {"the whole screen drawn", 0, 239, 0, 0, {}},
        {"a picture lowered by 32 lines", 32, 239, 0, 0, {0, 31}},
        {"a short picture", 0, 199, 0, 0, {200, 239}},
        {"a band in the middle", 50, 149, 0, 0, {0, 49, 150, 239}},
        {"nothing drawn", 1, 0, 0, 0, {0, 239}},
        {"turned", 32, 239, 0, 1, {208, 239}},
        {"never behind the keyboard", 50, 79, 1, 0, {0, 49, 80, 104}},
        {"never behind the keyboard, turned", 50, 79, 1, 1, {135, 159, 190, 239}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        frontend_->KeyboardShown = k.keyboard;
        frontend_->Flipped = k.flipped;
        ForgetDrawnLines();
        for (int h = k.first; h <= k.last; ++h)
            MarkLineDrawn(h);
        BlankUndrawnLines();
        for (int line = 0; line < 240; ++line) {
            bool cleared = false;
            for (size_t i = 0; i + 1 < k.cleared.size(); i += 2)
                cleared = cleared || (line >= k.cleared[i] && line <= k.cleared[i + 1]);
            ASSERT_EQ(HostLine(line), std::string(320, cleared ? 'k' : '.')) << "line " << line;
        }
    }
    // Forgotten for the next field: everything is cleared again.
    frontend_->KeyboardShown = 0;
    frontend_->Flipped = 0;
    ForgetDrawnLines();
    BlankUndrawnLines();
    EXPECT_EQ(HostLine(0), std::string(320, 'k'));
    EXPECT_EQ(HostLine(239), std::string(320, 'k'));
}

}  // namespace

namespace {

// ---- 640-pixel modes blended, merged lines mixed -------------------------------

// Host pixel x of host line `line`.
uint8_t At(int line, int x) { return PlainHost.screen[line][x]; }

TEST_F(RenderTest, BlendedEveryPairOfColoursShowsItsMix)
{
    SetHiresBlend(1);
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            SCOPED_TRACE("colours " + std::to_string(a) + " and " + std::to_string(b));
            SetPalette(TwoColours(static_cast<uint8_t>(a), static_cast<uint8_t>(b)));
            // 0x80: pixel 0 is b, pixel 1 a (index bit 3 picks b); 0x40 the
            // other way round: either way the pair shows its mix.
            const std::string line = DrawnLine(kMode0, 80, false, [](int i) {
                return static_cast<uint8_t>(i % 2 ? 0x40 : 0x80);
            });
            const uint8_t mix = PixelOfShade(MixShades(PhysicalShade(a), PhysicalShade(b)));
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(At(100, 4 * i), mix) << "character " << i;
                EXPECT_EQ(At(100, 4 * i + 1), PixelOfShade(PhysicalShade(a))) << "character " << i;
            }
        }
    }
}

TEST_F(RenderTest, ABlendFollowsTheFlash)
{
    // Flashing red (stored 9) and steady blue: red shows cyan while the
    // ULA's flash bit is set, and its blends with blue follow.
    SetHiresBlend(1);
    SetPalette(TwoColours(4, 9));
    for (const bool flash : {false, true}) {
        SCOPED_TRACE(flash ? "flash bit set" : "flash bit clear");
        const uint8_t ula = static_cast<uint8_t>(kMode0 | (flash ? 1 : 0));
        DrawnLine(ula, 80, false, [](int) { return 0x80; });
        const int lit = flash ? 6 : 1;
        EXPECT_EQ(At(100, 0), PixelOfShade(MixShades(PhysicalShade(lit), PhysicalShade(4))));
        EXPECT_EQ(At(100, 1), PixelOfShade(PhysicalShade(4)));
        EXPECT_EQ(PixelTable4[0xC0][0], PixelOfShade(PhysicalShade(lit)));
    }
}

TEST_F(RenderTest, AOnePixelLineAtAnEvenOrOddPixelStaysVisible)
{
    // A white line one BBC pixel wide on black, at each of the 640 pixels'
    // first eight places, normal and turned, in modes 0 and 3 (the ULA's
    // setting is the same), blended and by the right-hand rule.
    const uint8_t grey = PixelOfShade(ShadeOf(2, 2, 2));
    const uint8_t black = PixelOfShade(PhysicalShade(0));
    for (const bool blend : {true, false}) {
        SetHiresBlend(blend);
        for (const bool flipped : {false, true}) {
            for (int bit = 0; bit < 8; ++bit) {
                SCOPED_TRACE(std::string(blend ? "blend" : "right") + (flipped ? ", flipped" : "") +
                             ", BBC pixel " + std::to_string(bit));
                DrawnLine(kMode0, 80, flipped, [bit](int i) {
                    return static_cast<uint8_t>(i == 3 ? 0x80 >> bit : 0);
                });
                const int line = flipped ? 139 : 100;
                const int host = 12 + bit / 2;  // character 3, the pair's host pixel
                const int x = flipped ? 319 - host : host;
                const bool shown = blend || bit % 2 == 1;
                const uint8_t white = 17;
                EXPECT_EQ(At(line, x), shown ? (blend ? grey : white) : black);
                // Nothing else on the line is lit.
                for (int other = 0; other < 320; ++other) {
                    if (other != x) {
                        ASSERT_EQ(At(line, other), black) << "x " << other;
                    }
                }
            }
        }
    }
}

TEST_F(RenderTest, ScaledMixesTheLinesItMergesAndDroppedKeepsTheFirst)
{
    const uint8_t k = 10, w = 17, grey = PixelOfShade(ShadeOf(2, 2, 2));
    const uint8_t quarter = PixelOfShade(ShadeOf(1, 1, 1));
    struct Case {
        const char* what;
        int placement;
        bool blend;
        uint8_t ula, first, second;
        std::vector<uint8_t> want;  // the first 8 host pixels
    };
    const Case cases[] = {
        // A one-line detail (the second line) stays visible, half bright.
        {"scaled, mode 1: a line of white under black", 3, false, kMode1, 0x00, 0xFF,
         {grey, grey, grey, grey, grey, grey, grey, grey}},
        {"scaled, mode 4", 3, false, kMode4, 0xF0, 0x00, {grey, grey, grey, grey, k, k, k, k}},
        {"scaled, same lines stay as they are", 3, false, kMode4, 0xF0, 0xF0,
         {w, w, w, w, k, k, k, k}},
        // Blended and merged: four BBC pixels a host pixel.
        {"scaled and blended: one pixel of four", 3, true, kMode0, 0x80, 0x00,
         {quarter, k, k, k, quarter, k, k, k}},
        {"scaled and blended: three of four", 3, true, kMode0, 0xC0, 0x40,
         {PixelOfShade(ShadeOf(3, 3, 3)), k, k, k, PixelOfShade(ShadeOf(3, 3, 3)), k, k, k}},
        {"scaled and blended: one of each line", 3, true, kMode0, 0x80, 0x40,
         {grey, k, k, k, grey, k, k, k}},
        // The rule before: the second line is not shown at all.
        {"dropped, mode 1", 4, false, kMode1, 0x00, 0xFF, {k, k, k, k, k, k, k, k}},
        {"dropped, mode 4", 4, false, kMode4, 0xF0, 0x00, {w, w, w, w, k, k, k, k}},
    };
    // Field lines 30 and 31 share host line 29 when scaled: the second is
    // drawn after the first and mixed in.
    auto merged_line = [this](uint8_t ula, uint8_t first, uint8_t second) {
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        ForgetDrawnLines();
        VideoULA_ControlReg = ula;
        CRTC_HorizontalDisplayed = (ula & 0x10) ? 80 : 40;
        for (const auto& [field, byte] : {std::pair<int, uint8_t>{30, first}, {31, second}}) {
            PutRow([byte = byte](int) { return byte; });
            ScanState.FieldLine = field;
            Draw();
        }
        return std::vector<uint8_t>(PlainHost.screen[29], PlainHost.screen[29] + 8);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetVerticalPlacement(c.placement);
        SetHiresBlend(c.blend);
        SetPalette(c.ula == kMode1 ? PaletteWith({{15, 7}}) : kTwoTone);
        EXPECT_EQ(merged_line(c.ula, c.first, c.second), c.want);
    }
}

TEST_F(RenderTest, TheCursorOverABlendInvertsBothColours)
{
    // Red and black blended, inverted: cyan and white blended.
    SetHiresBlend(1);
    SetPalette(TwoColours(0, 1));
    CRTC_CursorStart = 0;
    CRTC_CursorEnd = 7;
    ScanState.CursorColumn = 2;  // one character, host pixels 8-11
    DrawnLine(kMode0, 80, false, [](int) { return 0x80; });
    EXPECT_EQ(At(100, 4), PixelOfShade(ShadeOf(2, 0, 0)));
    EXPECT_EQ(At(100, 8), PixelOfShade(ShadeOf(2, 4, 4)));
    EXPECT_EQ(At(100, 9), 17);  // black under it shows white
    EXPECT_EQ(At(100, 12), PixelOfShade(ShadeOf(2, 0, 0)));
}

}  // namespace
