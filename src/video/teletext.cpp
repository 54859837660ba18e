// Mode 7: the teletext character generator drawn onto the host screen.
//
// Each character is a cell of 8 x 9 host pixels, so a 40-column row fills
// the 320-pixel width. A row is drawn in two passes: the control codes are
// interpreted once per row into per-cell glyphs and colours, then each cell
// line is written as one 8-byte masked store. This runs for every displayed
// row of every drawn field, so the drawing path keeps to fixed tables and
// integer work.
#include "video/teletext.h"

#include <cstddef>
#include <cstring>

#include "core/frontend.h"
#include "core/services.h"
#include "video/render.h"
#include "video/video.h"

uint8_t TeletextGlyphs[3][96][9];
uint8_t DoubleHeightPhase[80];
uint8_t TeletextLineOwner[240];

namespace {

// The alphanumeric font, kept as pictures so that it can be read and edited:
// per group of 16 characters, one string per glyph row, 8 characters per
// glyph, "x" for a lit pixel.
// clang-format off
constexpr char FontText[6][9][129] = {
    {   // 0x20-0x2F
        "           xxx   xx xx     xxxx   xxxxx  xx   xx   xxx     xx       xx     xx                                                 xx",
        "          xxxx   xx xx    xx  xx xx x xx xx  xx   xx xx    xx      xx       xx    x x x    xx                                xx ",
        "          xxx    x  x     xx     xx x       xx    xx xx   xx      xx         xx    xxx     xx                               xx  ",
        "          xx              xxxx    xxxxx    xx      xx             xx         xx  xxxxxxx xxxxxx           xxxxx            xx   ",
        "                          xx        x xx  xx     xx xx x          xx         xx    xxx     xx                             xx    ",
        "         xxx              xx     xx x xx xx  xx  xx  xx            xx       xx    x x x    xx      xx              xx    xx     ",
        "         xxx             xxxxxxx  xxxxx xx   xx   xxx xx            xx     xx                      xx              xx   xx      ",
        "                                                                                                  xx                            ",
        "                                                                                                                                ",
    },
    {   // 0x30-0x3F
        "   xxx      x     xxxxx   xxxxx    x xx  xxxxxxx   xxx   xxxxxxx  xxxxx   xxxxx                      xx           xx      xxxx  ",
        "  xx xx    xx    xx   xx xx   xx   x xx  xx       xx     xx   xx xx   xx xx   xx                    xx             xx    xx  xx ",
        " xx  xxx  xxx         xx      xx  xx xx  xxxxx   xx           xx xx   xx xx   xx   xx      xx      xx     xxxxx     xx       xx ",
        " xx x xx   xx      xxxx    xxxx  xx  xx      xx  xxxxxx     xx    xxxxx   xxxxxx   xx      xx     xx                 xx     xx  ",
        " xxx  xx   xx     xx          xx xxxxxxx      xx xx   xx   xx    xx   xx      xx                   xx     xxxxx     xx     xx   ",
        "  xx xx    xx    xx      xx   xx     xx  xx  xx  xx   xx   xx    xx   xx     xx    xx      xx       xx             xx           ",
        "   xxx    xxxx   xxxxxxx  xxxxx      xx   xxxx    xxxxx    xx     xxxxx    xxx     xx      xx        xx           xx       xx   ",
        "                                                                                            x                                   ",
        "                                                                                           x                                    ",
    },
    {   // 0x40-0x4F
        "  xxxxx    xxx   xxxxxx    xxxx  xxxxx   xxxxxxx xxxxxxx   xxxx  xx   xx  xxxx      xxxx xx   xx xx      xx   xx xx   xx   xxx  ",
        " xx   xx  xx xx  xx   xx  xx  xx xx  xx  xx      xx       xx  xx xx   xx   xx         xx xx  xx  xx      xxx xxx xxx  xx  xx xx ",
        " xx xxxx xx   xx xx   xx xx      xx   xx xx      xx      xx      xx   xx   xx         xx xx xx   xx      xxxxxxx xxxx xx xx   xx",
        " xx x xx xxxxxxx xxxxxx  xx      xx   xx xxxxx   xxxx    xx xxxx xxxxxxx   xx         xx xxxx    xx      xx x xx xx xxxx xx   xx",
        " xx xxx  xx   xx xx   xx xx      xx   xx xx      xx      xx   xx xx   xx   xx    xx   xx xx xx   xx      xx   xx xx  xxx xx   xx",
        " xx      xx   xx xx   xx  xx  xx xx  xx  xx      xx       xx  xx xx   xx   xx    xx  xx  xx  xx  xx      xx   xx xx   xx  xx xx ",
        "  xxxx   xx   xx xxxxxx    xxxx  xxxxx   xxxxxxx xx        xxx x xx   xx  xxxx    xxxx   xx   xx xxxxxxx xx   xx xx   xx   xxx  ",
        "                                                                                                                                ",
        "                                                                                                                                ",
    },
    {   // 0x50-0x5F
        " xxxxx     xxx   xxxxx    xxxxx  xxxxxx  xx   xx xx   xx xx   xx xx   xx xx  xx  xxxxxxx         xx                xx     xx xx ",
        " xx  xx   xx xx  xx  xx  xx   xx   xx    xx   xx xx   xx xx   xx  xx xx  xx  xx      xx    x     xx          x    xxxx    xx xx ",
        " xx   xx xx   xx xx   xx  xx       xx    xx   xx xx   xx xx   xx   xxx   xx  xx     xx    xx     xx          xx  xxxxxx  xxxxxxx",
        " xx  xx  xx   xx xx  xx    xxx     xx    xx   xx xx   xx xx x xx   xxx    xxxx     xx    xxxxxxx xx xxx  xxxxxxx   xx     xx xx ",
        " xxxxx   xx   xx xxxxx       xx    xx    xx   xx  xx xx  xxxxxxx  xx xx    xx     xx      xx          xx     xx    xx    xxxxxxx",
        " xx       xx xx  xx  xx  xx   xx   xx    xx   xx  xx xx  xxx xxx xx   xx   xx    xx        x         xx      x     xx     xx xx ",
        " xx        xxx   xx   xx  xxxxx    xx     xxxxx    xxx   xx   xx xx   xx   xx    xxxxxxx            xx             xx     xx xx ",
        "             xxx                                                                                    xxxx                        ",
        "                                                                                                                                ",
    },
    {   // 0x60-0x6F
        "                 xx                   xx           xxxx          xx        xx       xx   xx       xxx                           ",
        "                 xx                   xx          xx  xx         xx                      xx        xx                           ",
        "          xxxxx  xx xxx   xxxxx   xxx xx  xxxxx   xx      xxxx x xxxxxx   xxx      xxx   xx   xx   xx    xxx xx  xx xxx   xxxxx ",
        "  xxxx        xx xxx  xx xx   xx xx  xxx xx   xx xxxxx   xx  xxx xx   xx   xx       xx   xx  xx    xx    xx x xx xxx  xx xx   xx",
        "          xxxxxx xx   xx xx      xx   xx xxxxxxx  xx     xx   xx xx   xx   xx       xx   xxxxx     xx    xx x xx xx   xx xx   xx",
        "         xx   xx xxx  xx xx   xx xx  xxx xx       xx     xx  xxx xx   xx   xx       xx   xx  xx    xx    xx x xx xx   xx xx   xx",
        "          xxxxxx xx xxx   xxxxx   xxx xx  xxxxx   xx      xxx xx xx   xx  xxxx      xx   xx   xx  xxxx   xx   xx xx   xx  xxxxx ",
        "                                                              xx                    xx                                          ",
        "                                                          xxxxx                  xxxx                                           ",
    },
    {   // 0x70-0x7F
        "                                   xx                                                     xx      xx xx  xxx                    ",
        "                                   xx                                                     xx      xx xx    xx       x    xxxxxx ",
        " xx xxx   xxx xx xx xxx   xxxxx   xxxx   xx   xx xx   xx xx   xx xx   xx xx   xx xxxxxxx  xx      xx xx   xx             xxxxxx ",
        " xxx  xx xx  xxx xxx  xx xx        xx    xx   xx xx   xx xx x xx  xx xx  xx   xx     xx   xx  xx  xx xx    xx xx xxxxxxx xxxxxx ",
        " xx   xx xx   xx xx       xxxxx    xx    xx   xx  xx xx  xx x xx   xxx   xx   xx   xxx       xxx  xx xx  xxx xxx         xxxxxx ",
        " xxx  xx xx  xxx xx           xx   xx    xx  xxx  xx xx  xx x xx  xx xx  xx  xxx xx         x xx  xx xx     x xx    x    xxxxxx ",
        " xx xxx   xxx xx xx       xxxxx     xxx   xxx xx   xxx     x xxx xx   xx  xxx xx xxxxxxx   xxxxx  xx xx    xxxxx         xxxxxx ",
        " xx           xx                                                              xx              xx  xx xx       xx         xxxxxx ",
        " xx          xxx                                                          xxxxx                                                 ",
    },
};
// clang-format on

// A short or stray-character string would silently shift every glyph after
// it, so the pictures are checked when the program is compiled.
constexpr bool FontTextWellFormed()
{
    for (int g = 0; g < 6; ++g) {
        for (int j = 0; j < 9; ++j) {
            for (int k = 0; k < 128; ++k) {
                const char c = FontText[g][j][k];
                if (c != 'x' && c != ' ')
                    return false;
            }
        }
    }
    return true;
}
static_assert(FontTextWellFormed(), "every font string holds 128 of 'x' and ' '");

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 240;
constexpr int KeyboardLastLine = 104;  // the virtual keyboard covers the rest
constexpr int CellWidth = 8;
constexpr int CellLines = 9;
constexpr int VisibleColumns = ScreenWidth / CellWidth;

// Which glyph row each cell line shows: normal height, the top half and the
// bottom half of a double-height character.
constexpr uint8_t GlyphRowOfLine[3][CellLines] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {0, 0, 1, 1, 2, 2, 3, 3, 4},
    {4, 5, 5, 6, 6, 7, 7, 8, 8},
};

// The visible cells of the row being drawn, as the control codes left them:
// each cell's glyph row per cell line and its two colours. A double-height
// cell's rows are built in CellDoubleRows; any other cell points straight
// at its glyph.
const uint8_t* CellRows[VisibleColumns];
uint8_t CellDoubleRows[VisibleColumns][CellLines];
uint8_t CellLit[VisibleColumns];
uint8_t CellBack[VisibleColumns];
int FirstCell;  // the row's character on the first painted column

// What a row's pixels on the screen were drawn from, so that a row drawn
// from the same again is left as it is (most of a teletext screen stays
// the same from field to field). Kept for the first RowSlots rows of a
// field; a host line's owner (TeletextLineOwner) is the slot + 1 of the row
// last painted there, so a row whose lines something else has painted
// since is drawn again.
constexpr int RowSlots = 32;
constexpr int MaxColumns = 80;

struct RowKey {
    int field_line;
    int columns;
    int shift;
    int cursor_column;    // -1: no cursor on the row
    uint8_t cursor_lines[2];
    uint8_t keyboard;
    uint8_t flipped;
    uint8_t colour[8];
    uint8_t bytes[MaxColumns];
    uint8_t phase[MaxColumns];  // DoubleHeightPhase before the row
};

struct RowSlot {
    bool valid;
    bool flashes;      // some cell flashes: the flash phase matters
    int flash_phase;
    RowKey key;
    uint8_t phase_after[MaxColumns];
};

RowSlot RowSlots_[RowSlots];

bool SameKey(const RowKey& a, const RowKey& b)
{
    const size_t head = offsetof(RowKey, bytes);
    return std::memcmp(&a, &b, head) == 0 &&
           std::memcmp(a.bytes, b.bytes, static_cast<size_t>(a.columns)) == 0 &&
           std::memcmp(a.phase, b.phase, static_cast<size_t>(a.columns)) == 0;
}

// The host lines from..to-1 the row paints, as PaintRow works them out:
// none above the screen, below it or, with the keyboard shown, below the
// picture's part.
struct LineSpan {
    int from, to;
};
LineSpan RowLines(bool keyboard)
{
    const int top = ScanState.FieldLine;
    const int bottom = keyboard ? KeyboardLastLine + 1 : ScreenHeight;
    return {top < 0 ? 0 : top, top + CellLines < bottom ? top + CellLines : bottom};
}

// Whether the row's lines still hold what its slot painted.
bool LinesStillOwned(int owner, bool keyboard)
{
    const LineSpan span = RowLines(keyboard);
    for (int line = span.from; line < span.to; ++line)
        if (TeletextLineOwner[line] != owner)
            return false;
    return true;
}

void MarkRowLines(int owner, bool keyboard)
{
    const LineSpan span = RowLines(keyboard);
    for (int line = span.from; line < span.to; ++line) {
        MarkLineDrawn(line);
        TeletextLineOwner[line] = static_cast<uint8_t>(owner);
    }
}

uint8_t SixelRow(int c, int row, bool separated)
{
    // Sixel bits top left, top right, middle left, ...; the last one is
    // character bit 6 because bit 5 only selects the graphics range.
    static constexpr int SixelBit[6] = {0, 1, 2, 3, 4, 6};
    const int band = row / 3;
    if (separated && row % 3 == 2)
        return 0;
    uint8_t value = 0;
    if (c & (1 << SixelBit[2 * band]))
        value |= separated ? 0xE0 : 0xF0;
    if (c & (1 << SixelBit[2 * band + 1]))
        value |= separated ? 0x0E : 0x0F;
    return value;
}

// Each glyph row byte as eight bytes of 0xFF (pixel lit) or 0x00, the
// leftmost pixel first in memory; and the same mirrored, for the turned
// screen. A cell line is then one masked 8-byte store.
struct MaskTables {
    uint64_t normal[256];
    uint64_t mirrored[256];
    constexpr MaskTables() : normal(), mirrored()
    {
        for (int g = 0; g < 256; ++g) {
            for (int k = 0; k < 8; ++k) {
                if (g & (0x80 >> k)) {
                    normal[g] |= uint64_t{0xFF} << (8 * k);
                    mirrored[g] |= uint64_t{0xFF} << (8 * (7 - k));
                }
            }
        }
    }
};
constexpr MaskTables Masks;

inline uint64_t Spread(uint8_t colour) { return colour * uint64_t{0x0101010101010101}; }

// Each cell line is written as eight pixels at once, cell by cell, so that
// a cell's colours and glyph stay at hand for its lines. out[y] is the host
// line of cell line first + y. Lines is the count when it is known at
// compile time (a whole row), 0 when it is lines. Aligned: every out[y] is
// 8-byte aligned, so each cell line is two word stores (the handheld has no
// unaligned ones, and a memcpy there would go a byte at a time).
template <int Lines, bool Aligned>
inline void PaintCells(uint8_t* const* out, int first, int lines, int from, int to, bool flipped)
{
    const uint64_t* masks = flipped ? Masks.mirrored : Masks.normal;
    for (int p = from; p < to; ++p) {
        const uint64_t back = Spread(CellBack[p]);
        const uint64_t diff = back ^ Spread(CellLit[p]);
        const uint8_t* rows = CellRows[p] + first;
        const int x = flipped ? ScreenWidth - CellWidth * (p + 1) : CellWidth * p;
#pragma GCC unroll 9
        for (int y = 0; y < (Lines ? Lines : lines); ++y) {
            const uint64_t pixels = back ^ (diff & masks[rows[y]]);
            uint8_t* const at = out[y] + x;
            std::memcpy(Aligned ? __builtin_assume_aligned(at, 8) : at, &pixels, sizeof pixels);
        }
    }
}

// The row's cell lines that land on the screen: none above its top, none
// below its bottom or, with the keyboard shown, below the picture's part.
// Screen columns from..to-1 hold the row's cells; the rest is black.
void PaintRow(int from, int to, uint8_t black, bool keyboard, bool flipped)
{
    uint8_t* out[CellLines];
    const int first = ScanState.FieldLine < 0 ? -ScanState.FieldLine : 0;
    int lines = 0;
    uintptr_t misaligned = 0;
    for (int y = first; y < CellLines; ++y, ++lines) {
        const int line = ScanState.FieldLine + y;
        if (line >= ScreenHeight || (keyboard && line > KeyboardLastLine))
            break;
        MarkLineDrawn(line);
        out[lines] = DrawingLine(flipped ? ScreenHeight - 1 - line : line);
        misaligned |= reinterpret_cast<uintptr_t>(out[lines]) % 8;
    }
    if (to > from) {
        if (lines == CellLines && !misaligned)
            PaintCells<CellLines, true>(out, 0, lines, from, to, flipped);
        else if (lines == CellLines)
            PaintCells<CellLines, false>(out, 0, lines, from, to, flipped);
        else
            PaintCells<0, false>(out, first, lines, from, to, flipped);
    } else {
        from = to = 0;
    }
    // Outside the row's cells the line is black (mirrored when flipped), or
    // a wider or differently placed picture's pixels would stay there.
    const int lo = CellWidth * from, hi = CellWidth * to;
    if (lo > 0)
        for (int y = 0; y < lines; ++y)
            std::memset(out[y] + (flipped ? ScreenWidth - lo : 0), black, static_cast<size_t>(lo));
    if (hi < ScreenWidth)
        for (int y = 0; y < lines; ++y)
            std::memset(out[y] + (flipped ? 0 : hi), black, static_cast<size_t>(ScreenWidth - hi));
    // The cursor on the cell lines its R10-R11 lines fall on: a row's ten
    // scanlines in a field are drawn as nine, the last two on one.
    if (ScanState.CursorColumn >= 0 && CursorShown()) {
        int top = (CRTC_CursorStart & 0x1F) >> 1, bottom = (CRTC_CursorEnd & 0x1F) >> 1;
        top = top < CellLines ? top : CellLines - 1;
        bottom = bottom < CellLines ? bottom : CellLines - 1;
        const int x = CellWidth * (from + ScanState.CursorColumn - FirstCell);
        for (int y = 0; y < lines; ++y)
            if (first + y >= top && first + y <= bottom)
                InvertCursorBar(out[y], x, flipped);
    }
}

}  // namespace

void BuildTeletextGlyphs()
{
    for (int i = 0; i < 96; ++i) {
        for (int j = 0; j < CellLines; ++j) {
            const char* pixels = &FontText[i / 16][j][CellWidth * (i % 16)];
            uint8_t value = 0;
            for (int k = 0; k < CellWidth; ++k) {
                if (pixels[k] != ' ')
                    value |= static_cast<uint8_t>(0x80 >> k);
            }
            TeletextGlyphs[0][i][j] = value;
            TeletextGlyphs[1][i][j] = value;
            TeletextGlyphs[2][i][j] = value;
        }
    }
    // 0x40-0x5F (the capitals among them) keep their letters in graphics mode.
    for (int c = 0x20; c < 0x80; ++c) {
        if (c >= 0x40 && c < 0x60)
            continue;
        for (int j = 0; j < CellLines; ++j) {
            TeletextGlyphs[1][c - 0x20][j] = SixelRow(c, j, false);
            TeletextGlyphs[2][c - 0x20][j] = SixelRow(c, j, true);
        }
    }
}

void ResetTeletextField()
{
    std::memset(DoubleHeightPhase, 1, sizeof DoubleHeightPhase);
}

void DrawTeletextRow()
{
    const int columns = ScanState.RowChars;
    if (columns > 80)
        return;
    // Whole cells: a teletext character is 8 host pixels, and so is the
    // slow clock's character the sync position counts in.
    const int shift = PictureLeft(CellWidth, true) / CellWidth;

    uint8_t colour[8];
    for (int i = 0; i < 8; ++i)
        colour[i] = FrontEnd ? FrontEnd->ColourMap[i] : static_cast<uint8_t>(i);
    const bool keyboard = FrontEnd && FrontEnd->KeyboardShown;
    const bool flipped = FrontEnd && FrontEnd->Flipped;

    // The row as it would be drawn: when its slot holds the same and its
    // lines are as the slot left them, only the double-height phase moves on.
    const int slot = ScanState.CharRow;
    RowSlot* const cached = slot >= 0 && slot < RowSlots ? &RowSlots_[slot] : nullptr;
    RowKey key;
    if (cached) {
        std::memset(&key, 0, offsetof(RowKey, bytes));
        key.field_line = ScanState.FieldLine;
        key.columns = columns;
        key.shift = shift;
        if (ScanState.CursorColumn >= 0 && CursorShown()) {
            key.cursor_column = ScanState.CursorColumn;
            key.cursor_lines[0] = CRTC_CursorStart & 0x1F;
            key.cursor_lines[1] = CRTC_CursorEnd & 0x1F;
        } else {
            key.cursor_column = -1;
        }
        key.keyboard = keyboard;
        key.flipped = flipped;
        std::memcpy(key.colour, colour, sizeof colour);
        std::memcpy(key.bytes, ScanState.RowData, static_cast<size_t>(columns));
        std::memcpy(key.phase, DoubleHeightPhase, static_cast<size_t>(columns));
        if (cached->valid && (!cached->flashes || cached->flash_phase == TeletextFlashPhase) &&
            SameKey(key, cached->key) && LinesStillOwned(slot + 1, keyboard)) {
            std::memcpy(DoubleHeightPhase, cached->phase_after, static_cast<size_t>(columns));
            MarkRowLines(slot + 1, keyboard);
            return;
        }
    }
    bool flashes = false;

    // Row state: every row starts white on black, steady, normal height,
    // alphanumeric.
    uint8_t foreground = colour[7];
    uint8_t background = colour[0];
    bool flash = false;
    bool double_height = false;
    bool graphics = false;
    bool separated = false;
    int set = 0;

    // Hold graphics: while on, control-code cells repeat the held character,
    // the last mosaic character since it was last cleared, in the form
    // (contiguous or separated) it was shown in.
    bool hold = false;
    int held_glyph = 0;
    int held_set = 0;

    const uint8_t* row = ScanState.RowData;
    for (int p = 0; p < columns; ++p) {
        // The character generator sees 7 bits: bytes 0x00-0x1F are the
        // control codes as much as 0x80-0x9F.
        const int c = row[p] & 0x7F;
        int glyph = 0;
        int cell_set = set;
        if (c >= 0x20) {
            glyph = c - 0x20;
            if (graphics && (c & 0x20)) {  // a mosaic, not a blast-through capital
                held_glyph = glyph;
                held_set = set;
            }
        } else {
            bool release = false;
            switch (c | 0x80) {
            case 0x81: case 0x82: case 0x83: case 0x84:
            case 0x85: case 0x86: case 0x87:
                foreground = colour[c];
                if (graphics)
                    held_glyph = 0;
                graphics = false;
                break;
            case 0x88: flash = flashes = true; break;
            case 0x89: flash = false; break;
            case 0x8C:
                if (double_height)
                    held_glyph = 0;
                double_height = false;
                break;
            case 0x8D:
                if (!double_height)
                    held_glyph = 0;
                double_height = true;
                break;
            case 0x91: case 0x92: case 0x93: case 0x94:
            case 0x95: case 0x96: case 0x97:
                foreground = colour[c - 0x10];
                if (!graphics)
                    held_glyph = 0;
                graphics = true;
                break;
            case 0x98: foreground = background; break;
            case 0x99: separated = false; break;
            case 0x9A: separated = true; break;
            case 0x9C: background = colour[0]; break;
            case 0x9D: background = foreground; break;
            // Hold takes effect in its own cell, release after its cell.
            case 0x9E: hold = true; break;
            case 0x9F: release = true; break;
            default: break;  // box and escape are not interpreted
            }
            set = graphics ? (separated ? 2 : 1) : 0;
            cell_set = set;
            if (hold) {
                glyph = held_glyph;
                cell_set = held_set;
            }
            if (release)
                hold = false;
        }

        // Kept for every column, drawn or not, so that the next row's
        // double-height characters pick the right half.
        int half = 0;
        if (double_height) {
            half = DoubleHeightPhase[p] ? 1 : 2;
            DoubleHeightPhase[p] ^= 1;
        } else {
            DoubleHeightPhase[p] = 1;
        }

        const unsigned at = static_cast<unsigned>(p + shift);  // its screen column
        if (at >= static_cast<unsigned>(VisibleColumns))
            continue;  // off the screen (left of it too: at wraps round)
        const uint8_t* bits = TeletextGlyphs[cell_set][glyph];
        if (half) {
            for (int y = 0; y < CellLines; ++y)
                CellDoubleRows[at][y] = bits[GlyphRowOfLine[half][y]];
            bits = CellDoubleRows[at];
        }
        CellRows[at] = bits;
        CellLit[at] = (flash && TeletextFlashPhase == 0) ? background : foreground;
        CellBack[at] = background;
    }

    // The row's cells on the screen's columns, placed by the sync pulse.
    const int from = shift > 0 ? shift : 0;
    int to = columns + shift;
    to = to < VisibleColumns ? to : VisibleColumns;
    FirstCell = from - shift;
    PaintRow(from, to > from ? to : from, colour[0], keyboard, flipped);
    if (cached) {
        cached->valid = true;
        cached->flashes = flashes;
        cached->flash_phase = TeletextFlashPhase;
        cached->key = key;
        std::memcpy(cached->phase_after, DoubleHeightPhase, static_cast<size_t>(columns));
        MarkRowLines(slot + 1, keyboard);
    } else {
        MarkRowLines(0, keyboard);
    }
}

void ForgetTeletextRows()
{
    std::memset(TeletextLineOwner, 0, sizeof TeletextLineOwner);
    for (RowSlot& slot : RowSlots_)
        slot.valid = false;
}
