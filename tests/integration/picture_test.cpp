// The picture as a user sees it, for screen geometries the test OS does not
// use: a small program (tests/asm/videoregs.a) sets the Video ULA and the
// CRTC from a table the test writes, and runner screenshots are checked
// pixel by pixel — in every vertical placement and both orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

const char* const Placements[4] = {"centered", "top", "bottom", "scaled"};

// Where field line `line` lands on the screen, or -1 where it is not shown.
int HostLineOf(int placement, int line)
{
    switch (placement) {
    case 0: return line >= 8 && line < 248 ? line - 8 : -1;
    case 1: return line < 240 ? line : -1;
    case 2: return line >= 16 ? line - 16 : -1;
    default: return line % 16 == 15 ? -1 : line - line / 16;
    }
}

// One screen: the ULA control register, the physical colour of each logical
// colour, CRTC R0-R15 and what goes into screen memory.
struct Screen {
    uint8_t ula;
    std::array<uint8_t, 16> colours;
    std::array<uint8_t, 16> crtc;
    std::vector<uint8_t> memory;
    int address;
};

std::array<uint8_t, 16> AllColour(uint8_t physical)
{
    std::array<uint8_t, 16> c;
    c.fill(physical);
    return c;
}

// A 2-colour palette: colour bit 3 alone decides, as the OS sets it up.
std::array<uint8_t, 16> TwoColours(uint8_t off, uint8_t on)
{
    std::array<uint8_t, 16> c;
    for (int i = 0; i < 16; ++i)
        c[i] = i < 8 ? off : on;
    return c;
}

constexpr int kRed = 1, kBlue = 4, kWhite = 7, kBlack = 0;

// Screen memory from 0x3000; no cursor (R10 bits 6-5 = 01).
constexpr std::array<uint8_t, 16> kFast256 = {127, 80, 98, 0x28, 38, 0, 32, 34,
                                              0,   7,  0x20, 8, 0x06, 0, 0, 0};
constexpr std::array<uint8_t, 16> kSlow40 = {63, 40, 49, 0x24, 38, 0, 32, 34,
                                             0,  7,  0x20, 8, 0x06, 0, 0, 0};
constexpr std::array<uint8_t, 16> kSlow32 = {63, 32, 45, 0x24, 38, 0, 32, 34,
                                             0,  7,  0x20, 8, 0x06, 0, 0, 0};
constexpr std::array<uint8_t, 16> kFast64 = {127, 64, 90, 0x28, 38, 0, 32, 34,
                                             0,   7,  0x20, 8, 0x06, 0, 0, 0};
constexpr std::array<uint8_t, 16> kFast50 = {127, 50, 75, 0x28, 38, 0, 32, 34,
                                             0,   7,  0x20, 8, 0x06, 0, 0, 0};
// Modes 3 and 6: 25 rows of 10 scanlines, the last 2 of each blank.
constexpr std::array<uint8_t, 16> kFast200 = {127, 80, 98, 0x28, 30, 2, 25, 27,
                                              0,   9,  0x20, 8, 0x06, 0, 0, 0};
constexpr std::array<uint8_t, 16> kSlow200 = {63, 40, 49, 0x24, 30, 2, 25, 27,
                                              0,  9,  0x20, 8, 0x06, 0, 0, 0};

constexpr uint8_t kFastTwoColours = 0x1C;  // no cursor bits
constexpr uint8_t kSlowTwoColours = 0x08;

// The old screen: every pixel white, 640 x 256.
const Screen kWhiteScreen = {kFastTwoColours, AllColour(kWhite), kFast256, {}, 0x3000};

// Bytes of 0xF0: the left half of every byte red, the right half blue.
Screen Striped(uint8_t ula, const std::array<uint8_t, 16>& crtc)
{
    return {ula, TwoColours(kBlue, kRed), crtc, std::vector<uint8_t>(0x5000, 0xF0), 0x3000};
}
Rgb SlowStripe(int x) { return x % 8 < 4 ? Red : Blue; }
Rgb FastStripe(int x) { return x % 4 < 2 ? Red : Blue; }  // odd pixels of 11110000

class PictureTree : public TestOsTree {
public:
    PictureTree()
    {
        std::vector<uint8_t> zero(0x10000, 0);
        Write("zero.bin", zero);
    }

    // The steps that start the machine on an empty memory with the program.
    std::vector<std::string> Start() const
    {
        return {"--ram-image", file("zero.bin"), "--load",
                std::string(RAVLOX_ASM_DIR) + "/videoregs.bin@0x2000"};
    }

    // The steps that show a screen: its table and memory loaded, the
    // program run again, then `seconds` of emulated time. With
    // `after_vsync` the program changes the registers just after a vertical
    // sync, so that no other sync comes before the new screen's first field.
    std::vector<std::string> Show(const Screen& s, double seconds = 0.2, bool after_vsync = false)
    {
        const std::string name = "screen" + std::to_string(screens_++);
        std::vector<uint8_t> table;
        table.push_back(s.ula);
        for (int i = 0; i < 16; ++i)
            table.push_back(static_cast<uint8_t>(i << 4 | (s.colours[i] ^ 7)));
        table.insert(table.end(), s.crtc.begin(), s.crtc.end());
        table.push_back(after_vsync ? 1 : 0);
        Write(name + ".table", table);
        std::vector<std::string> steps = {"--load", file(name + ".table") + "@0x2100"};
        if (!s.memory.empty()) {
            Write(name + ".memory", s.memory);
            steps.insert(steps.end(), {"--load", file(name + ".memory") + "@" +
                                                     std::to_string(s.address)});
        }
        steps.insert(steps.end(), {"--pc", "0x2000", "--run", std::to_string(seconds)});
        return steps;
    }

private:
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::FILE* f = std::fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }

    int screens_ = 0;
};

void Append(std::vector<std::string>& steps, const std::vector<std::string>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
}

// Every pixel of the screenshot: the picture of `span` host pixels from
// host x `left`, by `lines` field lines from field line `top`, through the
// placement's line map, and black everywhere else. With `row_lines` (10 in
// modes 3 and 6) each row's lines 8 and 9 are black too. A flipped picture
// is the whole screen turned by 180 degrees.
struct Area {
    int left, span, top, lines, row_lines;
};

void ExpectOnly(const Shot& shot, const Area& a, int placement, bool flipped, Rgb (*pattern)(int))
{
    std::array<bool, 240> reached{};
    for (int line = 0; line < a.lines; ++line) {
        if (a.row_lines && line % a.row_lines >= 8)
            continue;
        if (a.top + line < 0 || a.top + line > 255)
            continue;  // above the picture's first line or below its last
        const int h = HostLineOf(placement, a.top + line);
        if (h >= 0)
            reached[h] = true;
    }
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        const int h = flipped ? 239 - y : y;
        for (int x = 0; x < 320; ++x) {
            const int px = (flipped ? 319 - x : x) - a.left;  // in the picture
            Rgb want = Black;
            if (reached[h] && px >= 0 && px < a.span)
                want = pattern(px);
            if (!(shot.at(x, y) == want) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << shot.at(x, y)
                              << ", want " << want;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels wrong";
}

void ExpectOnly(const Shot& shot, int span, int lines, int placement, bool flipped,
                Rgb (*pattern)(int))
{
    ExpectOnly(shot, Area{0, span, 0, lines, 0}, placement, flipped, pattern);
}

Rgb AllWhite(int) { return White; }

// ---- A narrower or shorter screen after a full one -----------------------------------

TEST(Picture, NoPixelOfAFullScreenSurvivesANarrowerOrShorterOne)
{
    // Narrower pictures sit where their sync position puts them: 32 columns
    // with R2 = 45 (as Elite sets them) centred, 32 host pixels in; the
    // fast 64 and 50 columns at 32 and 92. Modes 3 and 6 show 25 rows of
    // 10 lines, the last two of each blank, 3 lines lower (their adjust
    // lines come before the first row).
    struct Case {
        const char* what;
        Screen screen;
        Area area;
        Rgb (*pattern)(int);
    };
    const Case cases[] = {
        {"slow clock, 32 columns", Striped(kSlowTwoColours, kSlow32), {32, 256, 0, 256, 0},
         SlowStripe},
        {"fast clock, 64 columns", Striped(kFastTwoColours, kFast64), {32, 256, 0, 256, 0},
         FastStripe},
        {"fast clock, 50 columns", Striped(kFastTwoColours, kFast50), {92, 200, 0, 256, 0},
         FastStripe},
        {"25 rows of 10 lines, fast clock (mode 3)", Striped(kFastTwoColours, kFast200),
         {0, 320, 3, 250, 10}, FastStripe},
        {"25 rows of 10 lines, slow clock (mode 6)", Striped(kSlowTwoColours, kSlow200),
         {0, 320, 3, 250, 10}, SlowStripe},
    };
    for (int placement = 0; placement < 4; ++placement) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(Placements[placement]) + (flipped ? ", flipped" : ""));
            PictureTree tree;
            std::vector<std::string> steps = tree.Start();
            Append(steps, {"--vscale", Placements[placement], "--orientation",
                           flipped ? "flipped" : "normal"});
            for (size_t i = 0; i < std::size(cases); ++i) {
                Append(steps, tree.Show(kWhiteScreen));
                Append(steps, {"--screenshot", tree.file("full" + std::to_string(i) + ".bmp")});
                Append(steps, tree.Show(cases[i].screen));
                Append(steps, {"--screenshot", tree.file("after" + std::to_string(i) + ".bmp")});
            }
            ASSERT_EQ(tree.Run(steps).status, 0);
            for (size_t i = 0; i < std::size(cases); ++i) {
                const Case& k = cases[i];
                SCOPED_TRACE(k.what);
                Shot full(tree.file("full" + std::to_string(i) + ".bmp"));
                ASSERT_TRUE(full.ok());
                ExpectOnly(full, 320, 256, placement, flipped, AllWhite);
                Shot after(tree.file("after" + std::to_string(i) + ".bmp"));
                ASSERT_TRUE(after.ok());
                ExpectOnly(after, k.area, placement, flipped, k.pattern);
            }
        }
    }
}

// ---- Placed by the sync pulses -------------------------------------------------------

struct Placed {
    const char* what;
    Screen screen;
    Area area;
};

// Each screen shown in turn (0.4 s, time for the monitor to catch a sync
// that moved), then its screenshot checked: white where its area is, black
// elsewhere.
void ExpectPlaced(const std::vector<Placed>& screens, int placement, bool flipped)
{
    PictureTree tree;
    std::vector<std::string> steps = tree.Start();
    Append(steps, {"--vscale", Placements[placement], "--orientation",
                   flipped ? "flipped" : "normal"});
    for (size_t i = 0; i < screens.size(); ++i) {
        Append(steps, tree.Show(screens[i].screen, 0.4));
        Append(steps, {"--screenshot", tree.file("placed" + std::to_string(i) + ".bmp")});
    }
    ASSERT_EQ(tree.Run(steps).status, 0);
    for (size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE(screens[i].what);
        Shot shot(tree.file("placed" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(shot.ok());
        ExpectOnly(shot, screens[i].area, placement, flipped, AllWhite);
    }
}

std::array<uint8_t, 16> With(std::array<uint8_t, 16> crtc, int reg, uint8_t value)
{
    crtc[reg] = value;
    return crtc;
}

TEST(Picture, ThePictureIsPlacedByTheSyncRegisters)
{
    // A white picture: its left edge a fixed time after the horizontal
    // sync starts, its top a fixed number of lines after the vertical
    // sync. Each character less of R2 moves it one character right (4 host
    // pixels fast, 8 slow), each row less of R7 one row (8 lines) down;
    // what falls off the screen is clipped.
    struct Case {
        const char* what;
        uint8_t ula;
        std::array<uint8_t, 16> crtc;
        Area area;
    };
    const Case cases[] = {
        {"the OS's mode 0", kFastTwoColours, kFast256, {0, 320, 0, 256, 0}},
        {"the OS's mode 4", kSlowTwoColours, kSlow40, {0, 320, 0, 256, 0}},
        {"R2 8 less, fast", kFastTwoColours, With(kFast256, 2, 90), {32, 320, 0, 256, 0}},
        {"R2 3 more, slow: off the left", kSlowTwoColours, With(kSlow40, 2, 52),
         {-24, 320, 0, 256, 0}},
        {"R7 4 less", kFastTwoColours, With(kFast256, 7, 30), {0, 320, 32, 256, 0}},
        {"R7 5 less, R2 4 less, slow", kSlowTwoColours, With(With(kSlow40, 7, 29), 2, 45),
         {32, 320, 40, 256, 0}},
        {"the sync on the last row: the top 32 lines above the screen", kFastTwoColours,
         With(kFast256, 7, 38), {0, 320, -32, 256, 0}},
        {"R5 adds lines between the sync and the picture", kFastTwoColours,
         With(kFast256, 5, 4), {0, 320, 5, 256, 0}},
    };
    std::vector<Placed> screens;
    for (const Case& k : cases)
        screens.push_back({k.what, {k.ula, AllColour(kWhite), k.crtc, {}, 0x3000}, k.area});
    for (int placement : {1, 3}) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(Placements[placement]) + (flipped ? ", flipped" : ""));
            ExpectPlaced(screens, placement, flipped);
        }
    }
}

TEST(Picture, R1BeyondR0RepeatsTheFirstRowDownTheScreen)
{
    // R1 = 255 in a 64-character line: the row never ends, so every row
    // starts at the screen's start and the display stays on all line.
    // The first row's first 4 characters are white and the rest of its 64
    // black; the memory after it is white too, and must not show.
    std::vector<uint8_t> memory(0x5000, 0xFF);
    std::fill(memory.begin() + 8 * 4, memory.begin() + 8 * 64, 0x00);
    const Screen screen = {kSlowTwoColours, TwoColours(kBlack, kWhite), With(kSlow40, 1, 255),
                           memory, 0x3000};
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        ExpectPlaced({{"R1 = 255", screen, Area{0, 32, 0, 256, 0}}}, 1, flipped);
    }
}

TEST(Picture, FourCrtcFramesAFieldShowEachFramesRowsAtFullSpeed)
{
    // A demo's short frames: 9 rows of 8 lines and 6 adjust lines, the
    // sync on the last row, 8 rows shown. The monitor takes every fourth
    // pulse: one field holds four frames' rows, 78 lines apart, the first
    // at picture line -26. The machine runs at its own speed: 50 fields
    // and 2 000 000 cycles a second (the runner's clock counts what the
    // pacing waits).
    std::array<uint8_t, 16> crtc = kFast256;
    crtc[4] = 8;
    crtc[5] = 5;
    crtc[6] = 8;
    crtc[7] = 8;
    const Screen screen = {kFastTwoColours, AllColour(kWhite), crtc, {}, 0x3000};
    PictureTree tree;
    std::vector<std::string> steps = tree.Start();
    Append(steps, {"--vscale", "top"});
    Append(steps, tree.Show(screen, 3.2));
    Append(steps, {"--screenshot", tree.file("frames.bmp")});
    const RunResult r = tree.Run(steps);
    ASSERT_EQ(r.status, 0);
    Shot shot(tree.file("frames.bmp"));
    ASSERT_TRUE(shot.ok());
    for (int y = 0; y < 240; ++y) {
        const bool lit = y <= 37 || (y >= 52 && y <= 115) || (y >= 130 && y <= 193) || y >= 208;
        for (int x : {0, 160, 319})
            ASSERT_EQ(shot.at(x, y), lit ? White : Black) << "(" << x << ", " << y << ")";
    }
    // The statistics line of each second after the first.
    int seconds = 0;
    size_t at = 0;
    while ((at = r.out.find("fps = ", at)) != std::string::npos) {
        const int fps = std::atoi(r.out.c_str() + at + 6);
        const size_t cycles_at = r.out.find("cycles last second = ", at);
        ASSERT_NE(cycles_at, std::string::npos);
        const long cycles = std::strtol(r.out.c_str() + cycles_at + 21, nullptr, 16);
        at = cycles_at;
        if (++seconds == 1)
            continue;  // the start-up's second
        EXPECT_GE(fps, 48) << r.out;
        EXPECT_LE(fps, 51) << r.out;
        EXPECT_GE(cycles, 1900000) << r.out;
    }
    EXPECT_GE(seconds, 3);
}

// ---- The cursor ---------------------------------------------------------------------

// A black screen with one red character, row 2 column 3, and the cursor on
// it on the character's last scanline only (R10 to R11: field line 23),
// where it inverts the red to cyan.
Screen CursorScreen(uint8_t ula, std::array<uint8_t, 16> crtc, uint8_t r10)
{
    const int r1 = crtc[1];
    crtc[10] = r10;
    crtc[11] = r10 & 0x1F;
    const int cursor = 0x600 + 2 * r1 + 3;
    crtc[14] = static_cast<uint8_t>(cursor >> 8);
    crtc[15] = static_cast<uint8_t>(cursor);
    std::vector<uint8_t> memory(0x5000, 0x00);
    for (int i = 0; i < 8; ++i)
        memory[8 * (2 * r1 + 3) + i] = 0xFF;
    return {ula, TwoColours(kBlack, kRed), crtc, memory, 0x3000};
}

const Rgb kCyan{0, 255, 255};

// Screenshots every 0.1 s; each must show the red character at host x
// x0 .. x0 + width - 1 and either the cyan bar on its line 23, all of it,
// or none of it; nothing else. Flipped, the screen is turned by 180
// degrees.
void CheckCursorShots(const PictureTree& tree, int shots, int x0, int width, bool flipped,
                      std::vector<int>& on)
{
    for (int i = 0; i < shots; ++i) {
        SCOPED_TRACE("screenshot " + std::to_string(i));
        Shot shot(tree.file("cursor" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(shot.ok());
        const bool bar = shot.at(flipped ? 319 - x0 : x0, flipped ? 239 - 23 : 23) == kCyan;
        on.push_back(bar);
        int wrong = 0;
        for (int y = 0; y < 240; ++y) {
            const int line = flipped ? 239 - y : y;
            for (int x = 0; x < 320; ++x) {
                const int px = flipped ? 319 - x : x;
                const bool character = px >= x0 && px < x0 + width && line >= 16 && line < 24;
                Rgb want = character && line == 23 && bar ? kCyan : character ? Red : Black;
                if (!(shot.at(x, y) == want) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << shot.at(x, y)
                                  << ", want " << want;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels wrong";
    }
}

std::vector<int> RunCursor(const Screen& screen, bool flipped, int x0, int width)
{
    PictureTree tree;
    std::vector<std::string> steps = tree.Start();
    Append(steps, {"--vscale", "top", "--orientation", flipped ? "flipped" : "normal"});
    Append(steps, tree.Show(screen));
    const int shots = 12;
    for (int i = 0; i < shots; ++i)
        Append(steps, {"--run", "0.1", "--screenshot", tree.file("cursor" + std::to_string(i) + ".bmp")});
    std::vector<int> on;
    EXPECT_EQ(tree.Run(steps).status, 0);
    CheckCursorShots(tree, shots, x0, width, flipped, on);
    return on;
}

int Count(const std::vector<int>& v, int value)
{
    int n = 0;
    for (int x : v)
        n += x == value;
    return n;
}

TEST(Picture, R10ShowsASteadyCursorNoneOrABlinkingOne)
{
    // 40 slow columns (mode 4): the character and the cursor at host x 24-31.
    struct Case {
        const char* what;
        uint8_t r10;
        int min_on, min_off;
    };
    const Case cases[] = {
        {"steady", 0x07, 12, 0},
        {"none", 0x27, 0, 12},
        {"blinking", 0x47, 3, 3},
        {"blinking fast", 0x67, 3, 3},
    };
    for (const Case& k : cases) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (flipped ? ", flipped" : ""));
            const std::vector<int> on =
                RunCursor(CursorScreen(0x88, kSlow40, k.r10), flipped, 24, 8);
            EXPECT_GE(Count(on, 1), k.min_on);
            EXPECT_GE(Count(on, 0), k.min_off);
        }
    }
}

TEST(Picture, TheCursorSitsOnItsCharacterWhateverR1)
{
    // Blinking, so that only the position differs from a full-width screen.
    // The picture draws a character as 8 host pixels with the slow clock
    // (ULA 0x88), as 4 with the fast one (0x9C); the cursor is one
    // character wide in both. Both pictures start 32 host pixels in.
    struct Case {
        const char* what;
        uint8_t ula;
        std::array<uint8_t, 16> crtc;
        int x0, width;
    };
    const Case cases[] = {
        {"slow clock, 32 columns", 0x88, kSlow32, 32 + 24, 8},
        {"fast clock, 64 columns", 0x9C, kFast64, 32 + 12, 4},
    };
    for (const Case& k : cases) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (flipped ? ", flipped" : ""));
            const std::vector<int> on =
                RunCursor(CursorScreen(k.ula, k.crtc, 0x47), flipped, k.x0, k.width);
            EXPECT_GE(Count(on, 1), 3);
            EXPECT_GE(Count(on, 0), 3);
        }
    }
}

// ---- Teletext --------------------------------------------------------------------------

constexpr std::array<uint8_t, 16> kMode7 = {63, 40, 51, 0x24, 30, 2, 25, 27,
                                            0x93, 18, 0x20, 0x13, 0x28, 0, 0x28, 0};

Screen Teletext(const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> memory(1000, 0x20);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            memory[40 * r + c] = rows[r][c];
    return {0x4B, AllColour(kBlack), kMode7, memory, 0x7C00};
}

struct Cell {
    int column, row;
    uint8_t rows[9];
    Rgb lit, back;
};

void ExpectCells(const Shot& shot, const std::vector<Cell>& cells)
{
    for (const Cell& c : cells)
        for (int line = 0; line < 9; ++line)
            ExpectGlyphRow(shot, c.column, c.row, line, c.rows[line], c.lit, c.back);
}

#define SOLID {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}
#define SEPARATED {0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0x00}
#define BLANK {0, 0, 0, 0, 0, 0, 0, 0, 0}

// Mode 7's 25 rows end at host line 224: a full bitmap screen before it
// must not stay visible in the 15 lines below.
TEST(Picture, NoPixelOfABitmapScreenSurvivesBelowTeletext)
{
    for (int placement = 0; placement < 4; ++placement) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(Placements[placement]) + (flipped ? ", flipped" : ""));
            PictureTree tree;
            std::vector<std::string> steps = tree.Start();
            Append(steps, {"--vscale", Placements[placement], "--orientation",
                           flipped ? "flipped" : "normal"});
            Append(steps, tree.Show(kWhiteScreen));
            Append(steps, {"--screenshot", tree.file("full.bmp")});
            // 25 rows of spaces, all black; switched to at once, as a bitmap
            // field between the two would clear below its own picture.
            Append(steps, tree.Show(Teletext({}), 0.3, true));
            Append(steps, {"--screenshot", tree.file("teletext.bmp")});
            ASSERT_EQ(tree.Run(steps).status, 0);
            Shot full(tree.file("full.bmp"));
            ASSERT_TRUE(full.ok());
            ExpectOnly(full, 320, 256, placement, flipped, AllWhite);
            Shot teletext(tree.file("teletext.bmp"));
            ASSERT_TRUE(teletext.ok());
            ExpectOnly(teletext, 0, 0, placement, flipped, AllWhite);
        }
    }
}

TEST(Picture, TheTeletextPictureIsPlacedByTheSyncRegistersToo)
{
    // Every row: white graphics, then 39 solid blocks; the picture's lit
    // part starts at its second cell. R2 two less moves it two cells (16
    // host pixels) right, R7 two less two rows (18 lines) down.
    std::vector<std::vector<uint8_t>> rows(25, std::vector<uint8_t>(40, 0xFF));
    for (auto& row : rows)
        row[0] = 0x97;
    struct Case {
        const char* what;
        std::array<uint8_t, 16> crtc;
        Area area;
    };
    const Case cases[] = {
        {"the OS's mode 7", kMode7, {8, 312, 0, 225, 0}},
        {"R2 two less", With(kMode7, 2, 49), {24, 312, 0, 225, 0}},
        {"R7 two less", With(kMode7, 7, 25), {8, 312, 18, 225, 0}},
    };
    std::vector<Placed> screens;
    for (const Case& k : cases) {
        Screen screen = Teletext(rows);
        screen.crtc = k.crtc;
        screens.push_back({k.what, screen, k.area});
    }
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        ExpectPlaced(screens, 1, flipped);  // teletext lines are host lines
    }
}

TEST(Picture, TeletextHoldGraphicsFillsControlCells)
{
    PictureTree tree;
    std::vector<std::string> steps = tree.Start();
    Append(steps, tree.Show(Teletext({
                      // A bar in four colours without gaps; release after its cell.
                      {0x97, 0x9E, 0x7F, 0x93, 0x94, 0x9F, 0x95, 0x96},
                      // Held separated stays separated.
                      {0x97, 0x9A, 0x9E, 0x7F, 0x99, 0x92, 0x7F},
                      // A change to alphanumerics clears the held character.
                      {0x97, 0x9E, 0x7F, 0x81, 0x92},
                      // Blast-through capitals are not held.
                      {0x97, 0x9E, 0x35, 'A', 0x92},
                  }),
                  0.3));
    Append(steps, {"--screenshot", tree.file("hold.bmp")});
    ASSERT_EQ(tree.Run(steps).status, 0);
    Shot shot(tree.file("hold.bmp"));
    ASSERT_TRUE(shot.ok());
    const Rgb magenta{255, 0, 255};
    ExpectCells(shot, {
                          {1, 0, BLANK, White, Black},
                          {2, 0, SOLID, White, Black},
                          {3, 0, SOLID, Yellow, Black},
                          {4, 0, SOLID, Blue, Black},
                          {5, 0, SOLID, Blue, Black},
                          {6, 0, BLANK, magenta, Black},
                          {3, 1, SEPARATED, White, Black},
                          {4, 1, SEPARATED, White, Black},
                          {5, 1, SEPARATED, Green, Black},
                          {6, 1, SOLID, Green, Black},
                          {2, 2, SOLID, White, Black},
                          {3, 2, BLANK, Red, Black},
                          {4, 2, BLANK, Green, Black},
                          {4, 3, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, Green,
                           Black},
                      });
}

TEST(Picture, TeletextBytesBelow0x20AreControlCodes)
{
    PictureTree tree;
    std::vector<std::string> steps = tree.Start();
    Append(steps, tree.Show(Teletext({
                      {0x01, 'A', 0x17, 0x7F, 0x04, 0x1D, 0x07, 'B', 0x1C, 'C'},
                      {0x17, 0x1E, 0x7F, 0x12, 0x1F, 0x13},
                  }),
                  0.3));
    Append(steps, {"--screenshot", tree.file("low.bmp")});
    ASSERT_EQ(tree.Run(steps).status, 0);
    Shot shot(tree.file("low.bmp"));
    ASSERT_TRUE(shot.ok());
    ExpectCells(shot, {
                          {0, 0, BLANK, Red, Black},
                          {1, 0, {0x1C, 0x36, 0x63, 0x7F, 0x63, 0x63, 0x63, 0x00, 0x00}, Red,
                           Black},
                          {3, 0, SOLID, White, Black},
                          {5, 0, BLANK, Blue, Blue},
                          {7, 0, {0x7E, 0x63, 0x63, 0x7E, 0x63, 0x63, 0x7E, 0x00, 0x00}, White,
                           Blue},
                          {9, 0, {0x1E, 0x33, 0x60, 0x60, 0x60, 0x33, 0x1E, 0x00, 0x00}, White,
                           Black},
                          {3, 1, SOLID, Green, Black},
                          {4, 1, SOLID, Green, Black},
                          {5, 1, BLANK, Yellow, Black},
                      });
}

#undef SOLID
#undef SEPARATED
#undef BLANK

// ---- The refresh frequency -----------------------------------------------------------

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, got);
        std::fclose(f);
    }
    return bytes;
}

TEST(Picture, ARefreshFrequencyThatIsNoPositiveIntDrawsEveryField)
{
    // Every other field is drawn by default: one in each 0.04 s. The test
    // OS's interrupt counter changes 100 times a second, so every screenshot
    // 0.04 s after the last differs from it, and shows the banner (the
    // yellow double-height 'R' at column 2, glyph row 7C).
    // -4294967293 and -4294967294 read as longs end in 3 and 2 as ints.
    for (const char* value :
         {"1", "-4294967293", "-4294967294", "4294967298", "0", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        TestOsTree tree;
        std::vector<std::string> steps = {"--run", "0.5"};
        const int shots = 6;
        for (int i = 0; i < shots; ++i)
            Append(steps, {"--run", "0.04", "--screenshot", tree.file(std::to_string(i) + ".bmp")});
        ASSERT_EQ(tree.Run(steps, std::string("TolmVideoRefreshFreq=") + value + " ").status, 0);
        for (int i = 0; i < shots; ++i) {
            Shot shot(tree.file(std::to_string(i) + ".bmp"));
            ASSERT_TRUE(shot.ok());
            ExpectGlyphRow(shot, 2, 0, 0, 0x7C, Yellow, Black);
            if (i > 0) {
                EXPECT_NE(FileBytes(tree.file(std::to_string(i) + ".bmp")),
                          FileBytes(tree.file(std::to_string(i - 1) + ".bmp")))
                    << "no field drawn between screenshots " << i - 1 << " and " << i;
            }
        }
    }
}

}  // namespace
