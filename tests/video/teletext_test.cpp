// The mode 7 renderer: glyph tables, control codes, double height, flash,
// clipping and the flipped screen, checked cell by cell on the plain host
// screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "video/render.h"
#include "video/teletext.h"
#include "video/video.h"

namespace {

using Glyph = std::array<uint8_t, 9>;

// Font rows as published for the character generator, top to bottom.
constexpr Glyph kBlank = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr Glyph kA = {0x1C, 0x36, 0x63, 0x7F, 0x63, 0x63, 0x63, 0x00, 0x00};
constexpr Glyph kB = {0x7E, 0x63, 0x63, 0x7E, 0x63, 0x63, 0x7E, 0x00, 0x00};
constexpr Glyph kC = {0x1E, 0x33, 0x60, 0x60, 0x60, 0x33, 0x1E, 0x00, 0x00};
constexpr Glyph kD = {0x7C, 0x66, 0x63, 0x63, 0x63, 0x66, 0x7C, 0x00, 0x00};
constexpr Glyph kX = {0x63, 0x36, 0x1C, 0x1C, 0x36, 0x63, 0x63, 0x00, 0x00};
constexpr Glyph kSmallG = {0x00, 0x00, 0x3D, 0x67, 0x63, 0x67, 0x3B, 0x03, 0x3E};
constexpr Glyph kBox = {0x00, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00};  // 0x7F
constexpr Glyph kHash = {0x36, 0x36, 0x7F, 0x36, 0x7F, 0x36, 0x36, 0x00, 0x00};  // 0x5F
constexpr Glyph kSolid = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph kSeparatedSolid = {0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0x00};
constexpr Glyph kLeftColumn = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};  // 0x35

// Host pixels chosen so that every colour differs from an untouched screen.
constexpr uint8_t Black = 10, Red = 11, Green = 12, Yellow = 13, Blue = 14, Cyan = 16,
                  White = 17;
constexpr uint8_t Untouched = 0xEE;

Glyph StoredGlyph(int set, int c)
{
    Glyph g;
    std::memcpy(g.data(), TeletextGlyphs[set][c - 0x20], 9);
    return g;
}

Glyph TopHalf(const Glyph& g)
{
    Glyph out;
    for (int y = 0; y < 9; ++y)
        out[y] = g[y / 2];
    return out;
}

Glyph BottomHalf(const Glyph& g)
{
    Glyph out;
    for (int y = 0; y < 9; ++y)
        out[y] = g[(y + 1) / 2 + 4];
    return out;
}

std::string Hex(const Glyph& g)
{
    std::string s;
    char buf[4];
    for (uint8_t b : g) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

// ---- Glyph tables ----------------------------------------------------------------

class TeletextGlyphsTest : public ::testing::Test {
protected:
    void SetUp() override { BuildTeletextGlyphs(); }
};

TEST_F(TeletextGlyphsTest, AlphanumericSetMatchesTheFontTable)
{
    struct Case {
        int c;
        Glyph rows;
    };
    const Case cases[] = {
        {0x20, kBlank},
        {0x25, {0x63, 0x66, 0x0C, 0x18, 0x30, 0x66, 0xC6, 0x00, 0x00}},
        {0x2F, {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x00, 0x00}},
        {0x3B, {0x00, 0x00, 0x18, 0x18, 0x00, 0x18, 0x18, 0x08, 0x10}},
        {0x41, kA},
        {0x51, {0x1C, 0x36, 0x63, 0x63, 0x63, 0x36, 0x1C, 0x07, 0x00}},
        {0x5F, kHash},
        {0x67, kSmallG},
        {0x6A, {0x0C, 0x00, 0x1C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x78}},
        {0x7D, {0x70, 0x18, 0x30, 0x1B, 0x77, 0x0B, 0x1F, 0x03, 0x00}},
        {0x7F, kBox},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Hex(StoredGlyph(0, k.c)), Hex(k.rows)) << "character 0x" << std::hex << k.c;
}

TEST_F(TeletextGlyphsTest, CharactersFrom0x40To0x5FAreLettersInEverySet)
{
    for (int c = 0x40; c < 0x60; ++c) {
        EXPECT_EQ(Hex(StoredGlyph(1, c)), Hex(StoredGlyph(0, c))) << "0x" << std::hex << c;
        EXPECT_EQ(Hex(StoredGlyph(2, c)), Hex(StoredGlyph(0, c))) << "0x" << std::hex << c;
    }
    EXPECT_EQ(Hex(StoredGlyph(1, 0x41)), Hex(kA));
    EXPECT_EQ(Hex(StoredGlyph(2, 0x5F)), Hex(kHash));
}

TEST_F(TeletextGlyphsTest, GraphicsCharactersAreSixels)
{
    struct Case {
        int c;
        Glyph contiguous;
        Glyph separated;
    };
    const Case cases[] = {
        {0x20, kBlank, kBlank},
        {0x21, {0xF0, 0xF0, 0xF0, 0, 0, 0, 0, 0, 0}, {0xE0, 0xE0, 0, 0, 0, 0, 0, 0, 0}},
        {0x22, {0x0F, 0x0F, 0x0F, 0, 0, 0, 0, 0, 0}, {0x0E, 0x0E, 0, 0, 0, 0, 0, 0, 0}},
        {0x24, {0, 0, 0, 0xF0, 0xF0, 0xF0, 0, 0, 0}, {0, 0, 0, 0xE0, 0xE0, 0, 0, 0, 0}},
        {0x28, {0, 0, 0, 0x0F, 0x0F, 0x0F, 0, 0, 0}, {0, 0, 0, 0x0E, 0x0E, 0, 0, 0, 0}},
        {0x30, {0, 0, 0, 0, 0, 0, 0xF0, 0xF0, 0xF0}, {0, 0, 0, 0, 0, 0, 0xE0, 0xE0, 0}},
        // Bit 5 only marks the range; bit 6 is the bottom-right sixel.
        {0x60, {0, 0, 0, 0, 0, 0, 0x0F, 0x0F, 0x0F}, {0, 0, 0, 0, 0, 0, 0x0E, 0x0E, 0}},
        {0x3F, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xF0, 0xF0},
         {0xEE, 0xEE, 0, 0xEE, 0xEE, 0, 0xE0, 0xE0, 0}},
        {0x35, kLeftColumn, {0xE0, 0xE0, 0, 0xE0, 0xE0, 0, 0xE0, 0xE0, 0}},
        {0x6A, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F},
         {0x0E, 0x0E, 0, 0x0E, 0x0E, 0, 0x0E, 0x0E, 0}},
        {0x7F, kSolid, kSeparatedSolid},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Hex(StoredGlyph(1, k.c)), Hex(k.contiguous)) << "0x" << std::hex << k.c;
        EXPECT_EQ(Hex(StoredGlyph(2, k.c)), Hex(k.separated)) << "0x" << std::hex << k.c;
    }
}

TEST_F(TeletextGlyphsTest, RebuildingGivesTheSameTables)
{
    uint8_t first[3][96][9];
    std::memcpy(first, TeletextGlyphs, sizeof first);
    std::memset(TeletextGlyphs, 0x5A, sizeof TeletextGlyphs);
    BuildTeletextGlyphs();
    EXPECT_EQ(std::memcmp(first, TeletextGlyphs, sizeof first), 0);
}

// ---- Drawing rows ----------------------------------------------------------------

class TeletextRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHostServices(nullptr);
        ResetPlainHost();
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        ForgetTeletextRows();  // the screen was wiped behind the video's back
        saved_frontend_ = FrontEnd;
        frontend_ = CreateFrontEndState();
        saved_state_ = *frontend_;
        for (int i = 0; i < 8; ++i)
            frontend_->ColourMap[i] = static_cast<uint8_t>(10 + i);
        frontend_->KeyboardShown = 0;
        frontend_->Flipped = 0;
        saved_r1_ = CRTC_HorizontalDisplayed;
        saved_r0_ = CRTC_HorizontalTotal;
        saved_r2_ = CRTC_HorizontalSyncPos;
        // Mode 7's line and sync position: the row at the screen's left.
        CRTC_HorizontalTotal = 63;
        CRTC_HorizontalSyncPos = 51;
        saved_scan_ = ScanState;
        saved_phase_ = TeletextFlashPhase;
        TeletextFlashPhase = 1;
        BuildTeletextGlyphs();
        ResetTeletextField();
    }

    void TearDown() override
    {
        *frontend_ = saved_state_;
        FrontEnd = saved_frontend_;
        CRTC_HorizontalDisplayed = saved_r1_;
        CRTC_HorizontalTotal = saved_r0_;
        CRTC_HorizontalSyncPos = saved_r2_;
        ScanState = saved_scan_;
        TeletextFlashPhase = saved_phase_;
    }

    // Draws bytes as a row of R1 = bytes.size() at a field line.
    void DrawExact(const std::vector<uint8_t>& bytes, int field_line)
    {
        row_ = bytes;
        ScanState.RowData = row_.data();
        ScanState.FieldLine = field_line;
        CRTC_HorizontalDisplayed = static_cast<uint8_t>(row_.size());
        ScanState.RowChars = static_cast<int>(row_.size());
        ScanState.CursorColumn = -1;
        DrawTeletextRow();
    }

    // Draws a 40-column row: the bytes given, then spaces.
    void Draw(std::vector<uint8_t> bytes, int field_line = 0)
    {
        bytes.resize(40, 0x20);
        DrawExact(bytes, field_line);
    }

    static uint8_t At(int x, int line) { return PlainHost.screen[line][x]; }

    // Where a pixel of the unflipped picture shows up on the screen.
    static uint8_t Shown(int x, int line, bool flipped)
    {
        return flipped ? At(319 - x, 239 - line) : At(x, line);
    }

    // Cell lines first..last of a column drawn as glyph rows in lit on back.
    static ::testing::AssertionResult CellIs(int column, int field_line, const Glyph& rows,
                                             uint8_t lit, uint8_t back, bool flipped = false,
                                             int first = 0, int last = 8)
    {
        for (int y = first; y <= last; ++y) {
            for (int k = 0; k < 8; ++k) {
                const uint8_t want = (rows[y] & (0x80 >> k)) ? lit : back;
                const uint8_t got = Shown(8 * column + k, field_line + y, flipped);
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "column " << column << " cell line " << y << " pixel " << k
                           << ": got " << int(got) << ", want " << int(want);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Every pixel of x0..x1 on lines line0..line1 (inclusive) is colour.
    static ::testing::AssertionResult AreaIs(int x0, int x1, int line0, int line1, uint8_t colour)
    {
        for (int line = line0; line <= line1; ++line)
            for (int x = x0; x <= x1; ++x)
                if (At(x, line) != colour)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << line << ") is " << int(At(x, line))
                           << ", want " << int(colour);
        return ::testing::AssertionSuccess();
    }

    FrontEndState* frontend_ = nullptr;

private:
    std::vector<uint8_t> row_;
    FrontEndState* saved_frontend_ = nullptr;
    FrontEndState saved_state_{};
    uint8_t saved_r1_ = 0;
    uint8_t saved_r0_ = 0;
    uint8_t saved_r2_ = 0;
    ScanStateRecord saved_scan_{};
    int saved_phase_ = 1;
};

TEST_F(TeletextRowTest, FortySpacesPaintOnlyBlackOverTheirNineLines)
{
    for (int field_line : {0, 18, 225}) {
        SCOPED_TRACE(field_line);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        Draw({}, field_line);
        EXPECT_TRUE(AreaIs(0, 319, field_line, field_line + 8, Black));
        if (field_line > 0) {
            EXPECT_TRUE(AreaIs(0, 319, 0, field_line - 1, Untouched));
        }
        if (field_line + 9 < 240) {
            EXPECT_TRUE(AreaIs(0, 319, field_line + 9, 239, Untouched));
        }
    }
}

TEST_F(TeletextRowTest, ColourCodeThenLetters)
{
    Draw({0x81, 'A', 'B'});
    EXPECT_TRUE(CellIs(0, 0, kBlank, Red, Black));
    EXPECT_TRUE(CellIs(1, 0, kA, Red, Black));
    EXPECT_TRUE(CellIs(2, 0, kB, Red, Black));
    EXPECT_TRUE(AreaIs(24, 319, 0, 8, Black));
}

TEST_F(TeletextRowTest, NewBackgroundColoursItsOwnCellAndTheRestOfTheRow)
{
    Draw({0x84, 0x9D, 0x83, 'A'});
    EXPECT_TRUE(CellIs(0, 0, kBlank, Blue, Black));
    EXPECT_TRUE(AreaIs(8, 23, 0, 8, Blue));
    EXPECT_TRUE(CellIs(3, 0, kA, Yellow, Blue));
    EXPECT_TRUE(AreaIs(32, 319, 0, 8, Blue));
}

// Cells after each control sequence: glyph, lit colour, background.
TEST_F(TeletextRowTest, ControlCodes)
{
    struct Expect {
        int column;
        Glyph rows;
        uint8_t lit;
        uint8_t back;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<Expect> cells;
    };
    const Case cases[] = {
        {"black background restores black, keeps the foreground",
         {0x84, 0x9D, 0x9C, 'A'},
         {{1, kBlank, Blue, Blue}, {2, kBlank, Blue, Black}, {3, kA, Blue, Black}}},
        {"conceal hides the text until the next colour code",
         {0x82, 0x9D, 0x98, 'A', 0x81, 'B'},
         {{2, kBlank, Green, Green}, {3, kBlank, Green, Green}, {5, kB, Red, Green}}},
        {"conceal on black",
         {0x98, 'A'},
         {{1, kBlank, White, Black}}},
        {"codes without an effect, and hold among letters, are black blanks",
         {0x81, 0x80, 0x8A, 0x8B, 0x8E, 0x8F, 0x90, 0x9B, 0x9E, 0x9F, 'A'},
         {{1, kBlank, Red, Black}, {5, kBlank, Red, Black}, {9, kBlank, Red, Black},
          {10, kA, Red, Black}}},
        // The character generator sees 7 bits: 0x00-0x1F are control codes.
        {"bytes below 0x20 are the control codes",
         {0x01, 'A', 0x17, 0x7F, 0x04, 0x1D, 0x07, 'B', 0x1C, 0x00, 'C'},
         {{0, kBlank, Red, Black}, {1, kA, Red, Black}, {2, kBlank, White, Black},
          {3, kSolid, White, Black}, {4, kBlank, Blue, Black}, {5, kBlank, Blue, Blue},
          {7, kB, White, Blue}, {8, kBlank, White, Black}, {9, kBlank, White, Black},
          {10, kC, White, Black}}},
        {"0x1E holds and 0x1A separates as 0x9E and 0x9A do",
         {0x17, 0x1E, 0x7F, 0x12, 0x1A, 0x7F},
         {{3, kSolid, Green, Black}, {4, kSolid, Green, Black},
          {5, kSeparatedSolid, Green, Black}}},
        {"bytes from 0xA0 are characters without bit 7",
         {0xC1, 0xE7, 0xFF},
         {{0, kA, White, Black}, {1, kSmallG, White, Black}, {2, kBox, White, Black}}},
        {"graphics code: 0x7F is a solid block, 'A' still a letter",
         {0x97, 0x7F, 'A', 0x5F},
         {{0, kBlank, White, Black}, {1, kSolid, White, Black}, {2, kA, White, Black},
          {3, kHash, White, Black}}},
        {"graphics sixels in the graphics colour",
         {0x96, 0x35},
         {{1, kLeftColumn, Cyan, Black}}},
        {"alphanumeric colour code ends graphics",
         {0x91, 0x81, 0x7F},
         {{2, kBox, Red, Black}}},
        {"separated survives colour codes, contiguous ends it",
         {0x9A, 0x92, 0x7F, 0x81, 0x94, 0x7F, 0x99, 0x7F},
         {{2, kSeparatedSolid, Green, Black}, {5, kSeparatedSolid, Blue, Black},
          {7, kSolid, Blue, Black}}},
        {"separated on its own does not start graphics",
         {0x9A, 0x7F},
         {{1, kBox, White, Black}}},
        {"a row starts white on black whatever the previous row did",
         {'A'},
         {{0, kA, White, Black}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        // A row that leaves every attribute changed, which must not carry over.
        Draw({0x9A, 0x93, 0x9D, 0x88, 0x98, 0x9E, 0x7F}, 0);
        Draw(k.bytes, 9);
        for (const Expect& e : k.cells)
            EXPECT_TRUE(CellIs(e.column, 9, e.rows, e.lit, e.back)) << "column " << e.column;
    }
}

// Hold graphics, as the character generator does it: while hold is on a
// control code's cell shows the held character (the last mosaic since it
// was cleared) instead of a blank.
TEST_F(TeletextRowTest, HoldGraphics)
{
    struct Expect {
        int column;
        Glyph rows;
        uint8_t lit;
        uint8_t back;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<Expect> cells;
    };
    const Case cases[] = {
        {"control cells repeat the held mosaic, in the colour as it stands",
         {0x97, 0x9E, 0x7F, 0x91, 0x93, 0x9D, 0x94},
         {{1, kBlank, White, Black}, {2, kSolid, White, Black}, {3, kSolid, Red, Black},
          {4, kSolid, Yellow, Black}, {5, kBlank, Yellow, Yellow}, {6, kSolid, Blue, Yellow}}},
        {"without hold they are blanks",
         {0x97, 0x7F, 0x91},
         {{2, kBlank, Red, Black}}},
        {"hold takes effect in its own cell",
         {0x97, 0x7F, 0x9E},
         {{2, kSolid, White, Black}}},
        {"release takes effect after its cell",
         {0x97, 0x9E, 0x7F, 0x9F, 0x92},
         {{3, kSolid, White, Black}, {4, kBlank, Green, Black}}},
        {"release keeps the held character",
         {0x97, 0x9E, 0x7F, 0x9F, 0x92, 0x9E},
         {{4, kBlank, Green, Black}, {5, kSolid, Green, Black}}},
        {"the most recent mosaic is held",
         {0x97, 0x9E, 0x7F, 0x35, 0x92},
         {{4, kLeftColumn, Green, Black}}},
        {"a space is a mosaic too",
         {0x97, 0x9E, 0x7F, 0x20, 0x92},
         {{4, kBlank, Green, Black}}},
        {"blast-through capitals are not held",
         {0x97, 0x9E, 0x35, 'A', 0x5F, 0x92},
         {{3, kA, White, Black}, {5, kLeftColumn, Green, Black}}},
        {"mosaics are remembered while hold is off",
         {0x97, 0x7F, 0x92, 0x9E},
         {{2, kBlank, Green, Black}, {3, kSolid, Green, Black}}},
        {"held contiguous stays contiguous",
         {0x97, 0x9E, 0x7F, 0x9A, 0x92, 0x7F, 0x94},
         {{3, kSolid, White, Black}, {4, kSolid, Green, Black},
          {5, kSeparatedSolid, Green, Black}, {6, kSeparatedSolid, Blue, Black}}},
        {"held separated stays separated",
         {0x97, 0x9A, 0x9E, 0x7F, 0x99, 0x92},
         {{4, kSeparatedSolid, White, Black}, {5, kSeparatedSolid, Green, Black}}},
        {"a change to alphanumerics clears it",
         {0x97, 0x9E, 0x7F, 0x81, 0x92, 0x93},
         {{3, kBlank, Red, Black}, {4, kBlank, Green, Black}, {5, kBlank, Yellow, Black}}},
        {"so does a change of size",
         {0x97, 0x9E, 0x7F, 0x8D, 0x92, 0x7F, 0x8C, 0x93},
         {{3, kBlank, White, Black}, {4, kBlank, Green, Black}, {6, kBlank, Green, Black},
          {7, kBlank, Yellow, Black}}},
        {"a size code that changes nothing keeps it",
         {0x97, 0x9E, 0x7F, 0x8C, 0x92},
         {{3, kSolid, White, Black}, {4, kSolid, Green, Black}}},
        {"a row starts with hold off",
         {0x97, 0x92},
         {{1, kBlank, Green, Black}}},
        {"and with nothing held",
         {0x97, 0x9E, 0x92},
         {{1, kBlank, White, Black}, {2, kBlank, Green, Black}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        // A row that ends holding a solid block, which must not carry over.
        Draw({0x97, 0x9E, 0x7F}, 0);
        Draw(k.bytes, 9);
        for (const Expect& e : k.cells)
            EXPECT_TRUE(CellIs(e.column, 9, e.rows, e.lit, e.back)) << "column " << e.column;
    }
}

TEST_F(TeletextRowTest, SolidGraphicsBlock)
{
    Draw({0x97, 0x7F});
    EXPECT_TRUE(AreaIs(8, 15, 0, 8, White));
    EXPECT_TRUE(AreaIs(0, 7, 0, 8, Black));
    EXPECT_TRUE(AreaIs(16, 319, 0, 8, Black));
}

TEST_F(TeletextRowTest, SeparatedGraphicsLeaveGaps)
{
    const std::vector<uint8_t> orders[] = {{0x9A, 0x97, 0x7F}, {0x97, 0x9A, 0x7F}};
    for (const auto& bytes : orders) {
        SCOPED_TRACE(int(bytes[0]));
        Draw(bytes);
        int lit = 0;
        for (int y = 0; y < 9; ++y) {
            for (int k = 0; k < 8; ++k) {
                const bool gap = y % 3 == 2 || k == 3 || k == 7;
                EXPECT_EQ(At(16 + k, y), gap ? Black : White) << "pixel " << k << " line " << y;
                lit += !gap;
            }
        }
        EXPECT_EQ(lit, 6 * 3 * 2);
    }
}

TEST_F(TeletextRowTest, FlashFollowsThePhase)
{
    struct Case {
        int phase;
        std::vector<uint8_t> bytes;
        int column;
        Glyph rows;
        uint8_t lit;
        uint8_t back;
    };
    const Case cases[] = {
        {1, {0x88, 'X'}, 1, kX, White, Black},
        {0, {0x88, 'X'}, 1, kBlank, White, Black},
        {0, {0x88, 0x89, 'X'}, 2, kX, White, Black},
        {0, {0x81, 0x9D, 0x83, 0x88, 'X'}, 4, kBlank, Yellow, Red},
        {1, {0x81, 0x9D, 0x83, 0x88, 'X'}, 4, kX, Yellow, Red},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.phase);
        TeletextFlashPhase = k.phase;
        Draw(k.bytes);
        EXPECT_TRUE(CellIs(k.column, 0, k.rows, k.lit, k.back));
    }
}

TEST_F(TeletextRowTest, ResetTeletextFieldSetsEveryColumnToTheTopHalf)
{
    std::memset(DoubleHeightPhase, 0, sizeof DoubleHeightPhase);
    ResetTeletextField();
    for (int p = 0; p < 80; ++p)
        EXPECT_EQ(DoubleHeightPhase[p], 1) << "column " << p;
}

TEST_F(TeletextRowTest, DoubleHeightOverTwoRowsShowsTopThenBottom)
{
    Draw({0x8D, 'A'}, 0);
    EXPECT_TRUE(CellIs(1, 0, TopHalf(kA), White, Black));
    EXPECT_EQ(DoubleHeightPhase[0], 0);
    EXPECT_EQ(DoubleHeightPhase[1], 0);
    EXPECT_EQ(DoubleHeightPhase[39], 0);

    // The lower row shows the bottom half of its own character.
    Draw({0x8D, 'B'}, 9);
    EXPECT_TRUE(CellIs(1, 9, BottomHalf(kB), White, Black));
    EXPECT_EQ(DoubleHeightPhase[1], 1);

    // A third double-height row starts over with a top half.
    Draw({0x8D, 'C'}, 18);
    EXPECT_TRUE(CellIs(1, 18, TopHalf(kC), White, Black));
}

TEST_F(TeletextRowTest, NormalHeightInBetweenRestartsWithTheTopHalf)
{
    Draw({0x8D, 'A'}, 0);
    Draw({0x20, 'C'}, 9);
    EXPECT_TRUE(CellIs(1, 9, kC, White, Black));
    EXPECT_EQ(DoubleHeightPhase[1], 1);
    Draw({0x8D, 'D'}, 18);
    EXPECT_TRUE(CellIs(1, 18, TopHalf(kD), White, Black));
}

TEST_F(TeletextRowTest, NormalHeightCodeEndsDoubleHeightWithinTheRow)
{
    Draw({0x8D, 'A', 0x8C, 'B'}, 0);
    EXPECT_TRUE(CellIs(1, 0, TopHalf(kA), White, Black));
    EXPECT_TRUE(CellIs(3, 0, kB, White, Black));
    EXPECT_EQ(DoubleHeightPhase[1], 0);
    EXPECT_EQ(DoubleHeightPhase[2], 1);
    EXPECT_EQ(DoubleHeightPhase[3], 1);
    Draw({0x8D, 'B', 0x20, 0x8D, 'A'}, 9);
    EXPECT_TRUE(CellIs(1, 9, BottomHalf(kB), White, Black));
    EXPECT_TRUE(CellIs(4, 9, TopHalf(kA), White, Black));
}

TEST_F(TeletextRowTest, MoreThanEightyColumnsDrawNothing)
{
    std::vector<uint8_t> bytes(81, 0x8D);
    bytes[0] = 0x84;
    bytes[1] = 0x9D;
    DrawExact(bytes, 0);
    EXPECT_TRUE(AreaIs(0, 319, 0, 239, Untouched));
    for (int p = 0; p < 80; ++p)
        EXPECT_EQ(DoubleHeightPhase[p], 1) << "column " << p;
}

TEST_F(TeletextRowTest, ColumnsBeyondTheScreenWidthAreNotDrawn)
{
    // Columns 40-49 would paint white; nothing of them may appear, not even
    // spilling onto the next line.
    std::vector<uint8_t> bytes(50, 0x20);
    bytes[40] = 0x87;
    bytes[41] = 0x9D;
    bytes[42] = 0x8D;
    for (int field_line : {0, 100}) {
        SCOPED_TRACE(field_line);
        DrawExact(bytes, field_line);
        EXPECT_TRUE(AreaIs(0, 319, field_line, field_line + 8, Black));
        EXPECT_TRUE(AreaIs(0, 319, field_line + 9, field_line + 9, Untouched));
    }
    // Columns past the screen still keep their double-height phase.
    EXPECT_EQ(DoubleHeightPhase[45], 1);
    DrawExact(bytes, 200);
    EXPECT_EQ(DoubleHeightPhase[45], 0);
}

TEST_F(TeletextRowTest, NarrowRowsAreBlackBeyondTheirColumns)
{
    // Flipped, the row is mirrored over the whole width, its black with it.
    DrawExact({0x84, 0x9D, 0x20}, 0);
    EXPECT_TRUE(AreaIs(0, 7, 0, 8, Black));
    EXPECT_TRUE(AreaIs(8, 23, 0, 8, Blue));
    EXPECT_TRUE(AreaIs(24, 319, 0, 8, Black));
    EXPECT_TRUE(AreaIs(0, 319, 9, 239, Untouched));
    frontend_->Flipped = 1;
    DrawExact({0x84, 0x9D, 0x20}, 9);
    EXPECT_TRUE(AreaIs(0, 295, 222, 230, Black));
    EXPECT_TRUE(AreaIs(296, 311, 222, 230, Blue));
    EXPECT_TRUE(AreaIs(312, 319, 222, 230, Black));
    EXPECT_TRUE(AreaIs(0, 319, 231, 239, Untouched));
    EXPECT_TRUE(AreaIs(0, 319, 9, 221, Untouched));
    frontend_->Flipped = 0;
    DrawExact({}, 18);
    EXPECT_TRUE(AreaIs(0, 319, 18, 26, Black));
    EXPECT_TRUE(AreaIs(0, 319, 27, 221, Untouched));
}

TEST_F(TeletextRowTest, LinesBelowTheScreenAreNotDrawn)
{
    // 'g' has ink on its last rows: line 239 must show row 5, not a later row
    // squeezed onto the bottom line. Clipped lines are no painting error.
    ::testing::internal::CaptureStdout();
    Draw({'g'}, 234);
    EXPECT_TRUE(CellIs(0, 234, kSmallG, White, Black, false, 0, 5));
    EXPECT_TRUE(AreaIs(8, 319, 234, 239, Black));
    EXPECT_TRUE(AreaIs(0, 319, 0, 233, Untouched));
    Draw({'g'}, 240);
    EXPECT_TRUE(CellIs(0, 234, kSmallG, White, Black, false, 0, 5));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(TeletextRowTest, KeyboardShownClipsBelowLine104)
{
    struct Case {
        int keyboard;
        int flipped;
        int field_line;
        int last_cell_line;  // -1: nothing drawn
    };
    const Case cases[] = {
        {0, 0, 99, 8},
        {1, 0, 99, 5},
        {1, 0, 96, 8},
        {1, 0, 105, -1},
        {1, 1, 99, 5},
        {0, 1, 99, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "keyboard " << k.keyboard << " flipped "
                                          << k.flipped << " line " << k.field_line);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        frontend_->KeyboardShown = k.keyboard;
        frontend_->Flipped = k.flipped;
        Draw({0x82, 'g'}, k.field_line);
        const bool flipped = k.flipped != 0;
        if (k.last_cell_line >= 0) {
            EXPECT_TRUE(CellIs(1, k.field_line, kSmallG, Green, Black, flipped, 0,
                               k.last_cell_line));
        }
        for (int y = k.last_cell_line + 1; y < 9; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(Shown(x, k.field_line + y, flipped), Untouched)
                    << "x " << x << " cell line " << y;
    }
}

TEST_F(TeletextRowTest, FlippedScreenMirrorsTheWholeWidth)
{
    frontend_->Flipped = 1;
    Draw({'g', 0x81, 'A'}, 0);
    // Column 0 of the first row lands in the bottom right corner.
    EXPECT_TRUE(CellIs(0, 0, kSmallG, White, Black, true));
    EXPECT_EQ(At(319 - 7, 239 - 2), White);  // row 2 of 'g' is 0x3D: pixel 7 set
    EXPECT_EQ(At(319 - 6, 239 - 2), Black);  // ... and pixel 6 clear
    EXPECT_TRUE(CellIs(2, 0, kA, Red, Black, true));
    EXPECT_TRUE(CellIs(1, 0, kBlank, Red, Black, true));
    EXPECT_TRUE(AreaIs(0, 319 - 24, 231, 239, Black));
    EXPECT_TRUE(AreaIs(0, 319, 0, 230, Untouched));

    Draw({0x84, 0x9D}, 18);
    EXPECT_TRUE(AreaIs(304, 311, 239 - 26, 239 - 18, Blue));
    EXPECT_TRUE(AreaIs(312, 319, 239 - 26, 239 - 18, Black));
    EXPECT_TRUE(AreaIs(0, 303, 239 - 26, 239 - 18, Blue));
}

TEST_F(TeletextRowTest, WithoutAFrontEndColoursAreThePhysicalNumbers)
{
    FrontEnd = nullptr;
    Draw({0x81, 'A', 0x96, 0x7F}, 99);
    EXPECT_TRUE(CellIs(0, 99, kBlank, 1, 0));
    EXPECT_TRUE(CellIs(1, 99, kA, 1, 0));
    EXPECT_TRUE(CellIs(3, 99, kSolid, 6, 0));
    EXPECT_TRUE(AreaIs(32, 319, 99, 107, 0));
}

// The video never starts a row above the screen, but a row that did is
// clipped by the same cell painter: the cell lines above line 0 are left
// out, the rest show their own glyph rows, a narrow row is black beyond its
// columns, and nothing is reported.
TEST_F(TeletextRowTest, ARowStartingAboveTheScreenIsClipped)
{
    struct Case {
        int flipped;
        int field_line;
    };
    const Case cases[] = {{0, -3}, {1, -3}, {0, -8}, {1, -1}, {0, -9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "flipped " << k.flipped << " line " << k.field_line);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        frontend_->Flipped = k.flipped;
        const bool flipped = k.flipped != 0;
        ::testing::internal::CaptureStdout();
        DrawExact({'g', 0x84, 0x9D, 0x20}, k.field_line);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        const int first = -k.field_line;  // the first cell line on the screen
        const int last_line = k.field_line + 8;  // the last host line of the row
        if (first <= 8) {
            EXPECT_TRUE(CellIs(0, k.field_line, kSmallG, White, Black, flipped, first, 8));
            EXPECT_TRUE(CellIs(1, k.field_line, kBlank, Blue, Black, flipped, first, 8));
            EXPECT_TRUE(CellIs(2, k.field_line, kBlank, Blue, Blue, flipped, first, 8));
            EXPECT_TRUE(CellIs(3, k.field_line, kBlank, Blue, Blue, flipped, first, 8));
            for (int line = 0; line <= last_line; ++line)
                for (int x = 32; x < 320; ++x)
                    ASSERT_EQ(Shown(x, line, flipped), Black) << "x " << x << " line " << line;
        }
        for (int line = last_line + 1; line < 240; ++line)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(Shown(x, line, flipped), Untouched) << "x " << x << " line " << line;
    }
}

}  // namespace

// A row drawn from the same as last time (its bytes, the double-height
// phase it starts from, the flash phase where it flashes, the cursor, its
// place, the keyboard, the turn, the colours) is left as the screen holds
// it; anything else draws it again, exactly as a first drawing would. The
// screen is wiped behind the video's back between the two drawings, so a
// row left alone shows as untouched.
TEST_F(TeletextRowTest, AnUnchangedRowIsLeftAndAnyChangeDrawsItAgain)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(std::vector<uint8_t>&)> change;
        bool drawn_again;
    };
    const std::vector<uint8_t> flashing = {0x8D, 'A', 0x88, 'B', 0x81, 'C'};
    const std::vector<uint8_t> steady = {0x8D, 'A', 0x82, 'B'};
    const uint8_t saved_ula = VideoULA_ControlReg, saved_r10 = CRTC_CursorStart,
                  saved_r11 = CRTC_CursorEnd;
    const int saved_disabled = CursorDisabled;
    const auto draw = [](std::vector<uint8_t>& bytes, int row, int field_line) {
        bytes.resize(40, 0x20);
        ScanState.RowData = bytes.data();
        ScanState.RowChars = 40;
        CRTC_HorizontalDisplayed = 40;
        ScanState.CharRow = row;
        ScanState.FieldLine = field_line;
        DrawTeletextRow();
    };
    const auto wipe = [] { std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen); };
    const Case cases[] = {
        {"nothing", flashing, [](std::vector<uint8_t>&) {}, false},
        {"a byte", flashing, [](std::vector<uint8_t>& b) { b[5] = 'D'; }, true},
        {"the flash phase, the row flashing", flashing,
         [](std::vector<uint8_t>&) { TeletextFlashPhase = 0; }, true},
        {"the flash phase, nothing flashing", steady,
         [](std::vector<uint8_t>&) { TeletextFlashPhase = 0; }, false},
        {"the double-height phase", steady,
         [](std::vector<uint8_t>&) { DoubleHeightPhase[1] = 0; }, true},
        {"the cursor shown on it", steady,
         [](std::vector<uint8_t>&) { ScanState.CursorColumn = 3; }, true},
        {"the cursor moved", steady,
         [](std::vector<uint8_t>&) { ScanState.CursorColumn = 3; }, true},
        {"the cursor's lines", steady,
         [](std::vector<uint8_t>&) { CRTC_CursorEnd = 12; }, true},
        {"the cursor gone", steady, [](std::vector<uint8_t>&) { CursorDisabled = 1; }, true},
        {"the cursor's lines, the cursor on another row", steady,
         [](std::vector<uint8_t>&) { CRTC_CursorEnd = 12; }, false},
        {"the keyboard shown", steady,
         [this](std::vector<uint8_t>&) { frontend_->KeyboardShown = 1; }, true},
        {"the screen turned", steady, [this](std::vector<uint8_t>&) { SetFlipped(frontend_); },
         true},
        {"the sync position", steady,
         [](std::vector<uint8_t>&) { CRTC_HorizontalSyncPos = 50; }, true},
        {"the colour map", steady,
         [this](std::vector<uint8_t>&) { frontend_->ColourMap[2] = 40; }, true},
        {"its place", steady, [](std::vector<uint8_t>&) { ScanState.FieldLine = 28; }, true},
        {"another row painted its lines", steady,
         [&](std::vector<uint8_t>&) {
             std::vector<uint8_t> other = {'Z'};
             draw(other, 4, 27);
             wipe();
         },
         true},
        {"its lines blanked at a field's end", steady,
         [&](std::vector<uint8_t>&) {
             ForgetDrawnLines();
             BlankUndrawnLines();
             wipe();
         },
         true},
        {"the rows forgotten", steady, [](std::vector<uint8_t>&) { ForgetTeletextRows(); }, true},
    };
    // Both drawings of a case: the cursor on row 3's column 1 or 3, or
    // nowhere on the row.
    const auto set_up = [this](int cursor_column) {
        ForgetTeletextRows();
        ClearFlipped(frontend_);
        frontend_->KeyboardShown = 0;
        frontend_->ColourMap[2] = 12;
        CRTC_HorizontalSyncPos = 51;
        TeletextFlashPhase = 1;
        VideoULA_ControlReg = 0x4B;  // mode 7, the cursor's bit set
        CRTC_CursorStart = 0;
        CRTC_CursorEnd = 9;
        CursorDisabled = 0;
        ScanState.CursorColumn = cursor_column;
        ResetTeletextField();
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const bool cursor_first = std::string(k.what) == "the cursor moved" ||
                                  std::string(k.what) == "the cursor's lines" ||
                                  std::string(k.what) == "the cursor gone";
        const int first_cursor = cursor_first ? 1 : -1;

        // What a first drawing of the changed row gives.
        set_up(first_cursor);
        std::vector<uint8_t> bytes = k.bytes;
        wipe();
        k.change(bytes);
        const int line = ScanState.FieldLine == 28 ? 28 : 27;
        ScanState.FieldLine = line;
        ForgetTeletextRows();
        draw(bytes, 3, line);
        std::vector<uint8_t> want(&PlainHost.screen[0][0], &PlainHost.screen[0][0] + 240 * 320);
        const std::vector<uint8_t> want_phase(DoubleHeightPhase, DoubleHeightPhase + 40);

        // Drawn, wiped, changed and drawn again.
        set_up(first_cursor);
        bytes = k.bytes;
        draw(bytes, 3, 27);
        wipe();
        ResetTeletextField();
        ScanState.FieldLine = 27;
        k.change(bytes);
        draw(bytes, 3, ScanState.FieldLine);
        const std::vector<uint8_t> got(&PlainHost.screen[0][0],
                                       &PlainHost.screen[0][0] + 240 * 320);
        if (k.drawn_again)
            EXPECT_TRUE(got == want);
        else
            EXPECT_TRUE(got == std::vector<uint8_t>(240 * 320, Untouched));
        EXPECT_EQ(std::vector<uint8_t>(DoubleHeightPhase, DoubleHeightPhase + 40), want_phase);
    }
    ClearFlipped(frontend_);
    VideoULA_ControlReg = saved_ula;
    CRTC_CursorStart = saved_r10;
    CRTC_CursorEnd = saved_r11;
    CursorDisabled = saved_disabled;
}
