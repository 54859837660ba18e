// The bitmap line renderer: pixel tables, lines through the line maps, the
// keyboard area and the flipped orientation, clipping of wide rows, and the
// clearing below a picture that got shorter.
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
#include "video/video.h"

namespace {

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
        frontend_->KeyboardShown = 0;
        frontend_->Flipped = 0;

        saved_ula_ = VideoULA_ControlReg;
        saved_r1_ = CRTC_HorizontalDisplayed;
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
        SetVerticalPlacement(1);  // host line = field line
        PixelTablesValid = 0;
    }

    void TearDown() override
    {
        VideoULA_ControlReg = saved_ula_;
        CRTC_HorizontalDisplayed = saved_r1_;
        std::memcpy(VideoULA_Palette, saved_palette_, sizeof saved_palette_);
        ScanState = saved_scan_;
        SetVerticalPlacement(3);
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

    // One drawn line, and what it printed.
    static std::string DrawCapturingOutput()
    {
        ::testing::internal::CaptureStdout();
        DrawScanLine();
        return ::testing::internal::GetCapturedStdout();
    }

    FrontEndState* frontend_ = nullptr;
    uint8_t row_[255 * 8];

private:
    FrontEndState* saved_frontend_ = nullptr;
    FrontEndState saved_state_{};
    uint8_t saved_ula_ = 0;
    uint8_t saved_r1_ = 0;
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
        DrawScanLine();
        EXPECT_EQ(PixelTablesValid, 0);
        EXPECT_EQ(PaintedLines(), std::vector<int>{});
    }
    // Once the ULA selects a mode again the line is drawn.
    VideoULA_ControlReg = kMode0;
    DrawScanLine();
    EXPECT_EQ(PixelTablesValid, 1);
    EXPECT_EQ(HostLine(100), std::string(320, 'w'));
}

TEST_F(RenderTest, TablesAreRebuiltOnlyWhenStale)
{
    PutRow([](int) { return 0x55; });
    DrawScanLine();
    EXPECT_EQ(HostLine(100), std::string(320, 'w'));

    // A palette change that nobody announced is not seen...
    SetPalette(TwoColours(0, 2));
    DrawScanLine();
    EXPECT_EQ(HostLine(100), std::string(320, 'w'));
    // ...until the tables are stale.
    PixelTablesValid = 0;
    DrawScanLine();
    EXPECT_EQ(HostLine(100), std::string(320, 'g'));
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
        // Scaled: every sixteenth line is dropped.
        {3, 0, 0, 0, 0},
        {3, 14, 0, 0, 14},
        {3, 15, 0, 0, -1},
        {3, 16, 0, 0, 15},
        {3, 254, 0, 0, 239},
        {3, 255, 0, 0, -1},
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
        {3, 110, 1, 0, 104},
        {3, 111, 1, 0, -1},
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
        DrawScanLine();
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
        // A narrow row is mirrored within its own width, and black beyond it
        // in both orientations. The row's bytes are white beyond its width.
        {"slow, 20 characters", kMode4, 20, 0, first_two,
         "wwwwwwww" "wwkkkkkk" + std::string(144, 'k') + std::string(160, 'k')},
        {"slow, 20 characters flipped", kMode4, 20, 1, first_two,
         std::string(144, 'k') + "kkkkkkww" "wwwwwwww" + std::string(160, 'k')},
        {"slow, 32 characters", kMode4, 32, 0, first_two,
         "wwwwwwww" "wwkkkkkk" + std::string(240, 'k') + std::string(64, 'k')},
        {"fast, 40 characters", kMode0, 40, 0, first_one,
         "wwkk" + std::string(156, 'k') + std::string(160, 'k')},
        {"fast, 40 characters flipped", kMode0, 40, 1, first_one,
         std::string(156, 'k') + "kkww" + std::string(160, 'k')},
        {"fast, 79 characters", kMode0, 79, 0, first_one,
         "wwkk" + std::string(312, 'k') + "kkkk"},
        {"slow, one character", kMode4, 1, 0, first_two, "wwwwwwww" + std::string(312, 'k')},
        {"slow, one character flipped", kMode4, 1, 1, first_two,
         "wwwwwwww" + std::string(312, 'k')},
        {"no characters", kMode0, 0, 0, first_one, std::string(320, 'k')},
        {"no characters flipped", kMode4, 0, 1, first_one, std::string(320, 'k')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        if (k.flipped)
            SetFlipped(frontend_);
        else
            ClearFlipped(frontend_);
        VideoULA_ControlReg = k.ula;
        CRTC_HorizontalDisplayed = k.r1;
        PutRow([&k](int i) { return i < k.r1 ? k.byte_of(i) : 0xFF; });
        DrawScanLine();
        const int line = k.flipped ? 139 : 100;
        EXPECT_EQ(HostLine(line), k.want);
        EXPECT_EQ(PaintedLines(), std::vector<int>{line});
    }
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
    SetVerticalPlacement(3);
    std::string printed;
    ::testing::internal::CaptureStdout();
    for (int field_line = 13; field_line <= 17; ++field_line) {
        ScanState.FieldLine = field_line;
        DrawScanLine();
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
    DrawScanLine();
    const uint8_t want[5] = {7, 7, 4, 4, 0};  // black beyond the one character
    EXPECT_EQ(std::memcmp(PlainHost.screen[100], want, sizeof want), 0);

    ScanState.FieldLine = 230;
    ScanState.LastFieldLines = 232;
    BlankBelowPicture();
    EXPECT_EQ(PlainHost.screen[229][0], Untouched);
    EXPECT_EQ(PlainHost.screen[230][0], 0);
    EXPECT_EQ(PlainHost.screen[239][319], 0);
}

// ---- Clearing below the picture -------------------------------------------------------

TEST_F(RenderTest, BlankBelowPictureClearsBelowTheLastHostLineThePictureReached)
{
    enum { Centred, Top, Bottom, Scaled };
    struct Case {
        int placement;
        int field_line, last_field_lines;
        int keyboard, flipped;
        int first, last;  // host lines cleared, inclusive; first > last: none
    };
    const Case cases[] = {
        // 200 lines after 256: field line 199 lands on host 191, 199, 183, 187.
        {Centred, 200, 256, 0, 0, 192, 239},
        {Top, 200, 256, 0, 0, 200, 239},
        {Bottom, 200, 256, 0, 0, 184, 239},
        {Scaled, 200, 256, 0, 0, 188, 239},
        {Centred, 200, 256, 0, 1, 0, 47},
        {Top, 200, 256, 0, 1, 0, 39},
        {Bottom, 200, 256, 0, 1, 0, 55},
        {Scaled, 200, 256, 0, 1, 0, 51},
        // Down to the bottom whatever the taller picture reached: it may have
        // come through another map, or been a teletext field.
        {Top, 100, 150, 0, 0, 100, 239},
        {Top, 100, 150, 0, 1, 0, 139},
        {Scaled, 240, 256, 0, 0, 225, 239},  // 239 is not shown, 238 is on 224
        {Centred, 240, 256, 0, 0, 232, 239},
        {Scaled, 16, 255, 0, 0, 15, 239},  // field line 15 is not shown
        {Centred, 8, 255, 0, 0, 0, 239},    // nor are 0-7
        {Top, 0, 300, 0, 0, 0, 239},
        // Not shorter: nothing to clear.
        {Top, 150, 150, 0, 0, 1, 0},
        {Scaled, 200, 100, 0, 0, 1, 0},
        // A picture that reaches the last host line leaves nothing below.
        {Top, 240, 256, 0, 0, 1, 0},
        {Bottom, 256, 300, 0, 0, 1, 0},
        {Bottom, 255, 256, 0, 0, 239, 239},
        {Top, 300, 310, 0, 0, 1, 0},
        // Never behind the keyboard.
        {Top, 100, 255, 1, 0, 100, 104},
        {Centred, 100, 255, 1, 0, 92, 104},
        {Top, 110, 255, 1, 0, 1, 0},
        {Scaled, 200, 256, 1, 0, 1, 0},
        {Top, 100, 255, 1, 1, 135, 139},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "placement " << k.placement << " from "
                                          << k.field_line << " to " << k.last_field_lines
                                          << " keyboard " << k.keyboard << " flipped "
                                          << k.flipped);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        SetVerticalPlacement(k.placement);
        frontend_->KeyboardShown = k.keyboard;
        frontend_->Flipped = k.flipped;
        ScanState.FieldLine = k.field_line;
        ScanState.LastFieldLines = k.last_field_lines;
        BlankBelowPicture();
        for (int line = 0; line < 240; ++line) {
            const bool cleared = line >= k.first && line <= k.last;
            ASSERT_EQ(HostLine(line), std::string(320, cleared ? 'k' : '.')) << "line " << line;
        }
        EXPECT_EQ(ScanState.FieldLine, k.field_line);
        EXPECT_EQ(ScanState.LastFieldLines, k.last_field_lines);
    }
}

}  // namespace
