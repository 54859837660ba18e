// The Video ULA's bitmap modes on the host screen, and the 6845's
// hardware cursor.
//
// Each screen byte becomes its 4 or 8 host pixels through a table built
// from the ULA's control register and palette (PixelTable4, PixelTable8;
// rebuilt when either changes), so a scanline is a run of table copies.
// Field lines (0-255) map to the 240 host lines by the vertical placement
// chosen (LineMaps). Drawn a scanline at a time, when the video's poll
// reaches it.
#include "video/render.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "core/frontend.h"
#include "core/services.h"
#include "video/video.h"

int PixelTablesValid = 0;
alignas(4) uint8_t PixelTable4[256][4];
alignas(8) uint8_t PixelTable8[256][8];
int CursorDisabled = 0;
unsigned CursorBlinkDue = 0;
int CursorVisible = 0;

namespace {

// Field line (0-255) to host line (0-239), or 255 for a line not shown.
struct LineMapTable {
    uint8_t line[256];
    template <typename Rule>
    constexpr explicit LineMapTable(Rule rule) : line()
    {
        for (int l = 0; l < 256; ++l)
            line[l] = static_cast<uint8_t>(rule(l));
    }
};

constexpr LineMapTable LineMapCentered([](int l) { return l < 8 || l > 247 ? 255 : l - 8; });
constexpr LineMapTable LineMapTop([](int l) { return l < 240 ? l : 255; });
constexpr LineMapTable LineMapBottom([](int l) { return l < 16 ? 255 : l - 16; });
constexpr LineMapTable LineMapScaled([](int l) { return l % 16 == 15 ? 255 : l - l / 16; });

const LineMapTable* const LineMaps[4] = {&LineMapCentered, &LineMapTop, &LineMapBottom,
                                         &LineMapScaled};

constexpr int CursorWidthTable[8] = {2, 1, 0, 0, 4, 2, 0, 4};

// The host pixel of a physical colour (0 black ... 7 white).
uint8_t HostColour(int colour)
{
    return FrontEnd ? FrontEnd->ColourMap[colour] : static_cast<uint8_t>(colour);
}

// Colours of the mode, by ULA control bits 2-4; 0 for a combination that
// is not drawn.
constexpr int ColourCountTable[8] = {16, 4, 2, 0, 0, 16, 4, 2};

// Pixel k (0 leftmost) of screen byte b, as the ULA finds it: shift the byte
// left k times feeding ones in at the bottom, then bits 7, 5, 3 and 1 are the
// palette index.
uint8_t BytePixel(int b, int k, uint8_t control)
{
    const int s = ((b << k) | ((1 << k) - 1)) & 0xFF;
    const int index = (s >> 4 & 8) | (s >> 3 & 4) | (s >> 2 & 2) | (s >> 1 & 1);
    int colour = VideoULA_Palette[index];
    if (colour > 7) {
        colour &= 7;
        if (control & 1)
            colour ^= 7;
    }
    return HostColour(colour);
}

// Spreads the `pixels` pixels of every byte over Width host pixels. Stored
// mirrored for the flipped orientation, so that drawing stays a plain copy.
template <int Width>
void FillPixelTable(uint8_t (*table)[Width], int pixels, uint8_t control, bool mirrored)
{
    for (int b = 0; b < 256; ++b) {
        uint8_t colour[8];
        for (int k = 0; k < pixels; ++k)
            colour[k] = BytePixel(b, k, control);
        for (int m = 0; m < Width; ++m) {
            // Eight pixels in four host pixels: the right-hand one of each
            // pair is the one seen.
            const int k = pixels > Width ? 2 * m + 1 : m * pixels / Width;
            table[b][mirrored ? Width - 1 - m : m] = colour[k];
        }
    }
}

template <int Width>
const uint8_t (*PixelTable())[Width]
{
    if constexpr (Width == 4)
        return PixelTable4;
    else
        return PixelTable8;
}

// One table entry per character, taken from the character's byte on this
// scanline (bytes are 8 apart). Aligned lets the compiler use word stores:
// the handheld's processor has no unaligned ones, so a plain memcpy would
// go byte by byte there.
template <int Width, bool Mirrored, bool Aligned>
inline void CopyEntries(uint8_t* out, const uint8_t* bytes, int count)
{
    const uint8_t (*table)[Width] = PixelTable<Width>();
    for (int i = 0; i < count; ++i) {
        uint8_t* at = out + Width * (Mirrored ? count - 1 - i : i);
        void* to = Aligned ? __builtin_assume_aligned(at, 4) : at;
        std::memcpy(to, table[bytes[8 * i]], Width);
    }
}

// A row of r1 characters onto one host line, clipped to the 320 pixels.
template <int Width, bool Mirrored>
void RenderLine(uint8_t* line, const uint8_t* bytes, int r1)
{
    constexpr int most = 320 / Width;
    if (Width == 4 && r1 > most && r1 % 4 == 0)
        std::puts("LowLevelDoScanLineNarrow: Scanline too wide...");
    const int count = r1 < most ? r1 : most;
    if (reinterpret_cast<uintptr_t>(line) % 4 == 0)
        CopyEntries<Width, Mirrored, true>(line, bytes, count);
    else
        CopyEntries<Width, Mirrored, false>(line, bytes, count);
    // A narrow row leaves the rest of the line black (flipped too: its span
    // is mirrored in place), or a wider picture's pixels would stay there.
    if (count < most) {
        const int span = Width * count;
        std::memset(line + span, HostColour(0), static_cast<size_t>(320 - span));
    }
}

using Renderer = void (*)(uint8_t* line, const uint8_t* bytes, int r1);

// Picked with the table it draws from; the start matches the ULA's initial
// fast clock.
Renderer LineRenderer = RenderLine<4, false>;

}  // namespace

const uint8_t* LineMap = LineMapScaled.line;
int VerticalPlacement = 3;

void SetVerticalPlacement(int value)
{
    if (value < 0 || value > 3)
        return;
    VerticalPlacement = value;
    LineMap = LineMaps[value]->line;
}

void BuildPixelTables()
{
    const uint8_t control = VideoULA_ControlReg;
    const bool fast = (control & 0x10) != 0;
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    if (fast)
        LineRenderer = flipped ? RenderLine<4, true> : RenderLine<4, false>;
    else
        LineRenderer = flipped ? RenderLine<8, true> : RenderLine<8, false>;

    const int colours = ColourCountTable[(control >> 2) & 7];
    if (colours == 0)
        return;  // stays stale: nothing is drawn until the ULA changes
    const int pixels = colours == 16 ? 2 : colours == 4 ? 4 : 8;
    if (fast)
        FillPixelTable<4>(PixelTable4, pixels, control, flipped);
    else
        FillPixelTable<8>(PixelTable8, pixels, control, flipped);
    PixelTablesValid = 1;
}

void DrawScanLine()
{
    if (!PixelTablesValid) {
        BuildPixelTables();
        if (!PixelTablesValid)
            return;
    }
    const int field_line = ScanState.FieldLine;
    if (field_line < 0 || field_line > 255)
        return;
    int h = LineMap[field_line];
    if (h == 255)
        return;
    if (FrontEnd) {
        if (FrontEnd->KeyboardShown && h > 104)
            return;
        if (FrontEnd->Flipped)
            h = 239 - h;
    }
    LineRenderer(Host->HostLinePointer(h), ScanState.RowData + ScanState.RowLine,
                 CRTC_HorizontalDisplayed);
}

void BlankBelowPicture()
{
    const ScanStateRecord& s = ScanState;
    if (s.FieldLine >= s.LastFieldLines)
        return;  // the picture did not get shorter
    // The last host line this picture reached. Teletext lines are host
    // lines; a bitmap picture's last field line goes through the line map
    // and may land well above the host line of that number.
    int reached = -1;
    if (s.TeletextField) {
        reached = s.FieldLine - 1;
    } else {
        for (int l = (s.FieldLine < 256 ? s.FieldLine : 256) - 1; l >= 0; --l) {
            if (LineMap[l] != 255) {
                reached = LineMap[l];
                break;
            }
        }
    }
    // Everything below it goes, down to the bottom of the screen: what a
    // taller picture left there may have come through another line map, or
    // from a field of the other kind.
    const bool keyboard = FrontEnd && FrontEnd->KeyboardShown;
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    const int last = keyboard ? 104 : 239;
    const uint8_t black = HostColour(0);
    for (int h = reached + 1; h <= last; ++h)
        std::memset(Host->HostLinePointer(flipped ? 239 - h : h), black, 320);
}

namespace {

// The bars of a cursor at `offset` characters from the screen start. Kept
// out of line so that DrawCursor, called after every poll, returns cheaply
// while there is no cursor to draw.
__attribute__((noinline)) void DrawCursorBars(int offset, int r1, bool teletext,
                                              uint8_t control)
{
    // The width in a 640-pixel-wide space, halved to host pixels below.
    const int width = (control & 0x80) ? 8 * CursorWidthTable[(control >> 4) & 7] : 16;
    int first, last, height;
    if (teletext) {
        first = (CRTC_CursorStart & 0x1F) >> 1;
        last = CRTC_CursorEnd >> 1;
        height = 9;
    } else {
        first = CRTC_CursorStart & 0x1F;
        last = CRTC_CursorEnd;
        height = 8;
    }

    // On its character as the picture draws it: 8 host pixels a character
    // with the slow clock and in teletext, 4 with the fast clock. The bar
    // stays within the picture's span, the width a bitmap line mirrors in
    // when flipped; a teletext row mirrors over the whole screen.
    const int pitch = !teletext && (control & 0x10) ? 4 : 8;
    const int shown = 320 / pitch;
    const int span = teletext ? 320 : pitch * (r1 < shown ? r1 : shown);
    const int host_x = (offset % r1) * pitch;
    const int bar = host_x + width / 2 <= span ? width / 2 : span - host_x;
    if (bar <= 0)
        return;
    if (last > 9)
        last = 9;
    if (first > last)
        return;
    const int y = (offset / r1) * height + first;
    if (y > 255)
        return;

    const bool keyboard = FrontEnd && FrontEnd->KeyboardShown;
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    const int bar_x = flipped ? span - host_x - bar : host_x;
    const uint8_t white = HostColour(7);

    // The bar sits one line above the scanline R10 names.
    for (int s = first; s <= last; ++s) {
        const int line = y + (s - first) - 1;
        if (line + 1 > 255)
            break;
        if (line < 0)
            continue;
        int h = teletext ? line : LineMap[line & 0xFF];
        if (h > 239)
            continue;
        if (keyboard && h > 104)
            continue;
        if (flipped)
            h = 239 - h;
        std::memset(Host->HostLinePointer(h) + bar_x, white, static_cast<size_t>(bar));
    }
}

}  // namespace

void DrawCursor()
{
    const uint8_t control = VideoULA_ControlReg;
    // R10 bits 6-5: 00 a steady cursor, 01 none, 10 and 11 blinking.
    const int display = CRTC_CursorStart & 0x60;
    if (CursorDisabled || !(control & 0xE0) || display == 0x20)
        return;

    if (display != 0) {
        // Blink: 20 fields on, 20 off, whatever R10's rate bit says.
        if (CursorBlinkDue <= static_cast<unsigned>(FrameCounter)) {
            CursorBlinkDue = static_cast<unsigned>(FrameCounter) + 20;
            CursorVisible ^= 1;
        }
        if (!CursorVisible)
            return;  // nothing else here changes any state
    }

    // Where the cursor is, first: most polls of a machine that has not
    // placed it yet end here.
    const bool teletext = ScanState.TeletextField != 0;
    int offset;
    if (teletext) {
        offset = ((((CRTC_CursorPosHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_CursorPosLow) -
                 ((((CRTC_ScreenStartHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_ScreenStartLow);
    } else {
        offset = (CRTC_CursorPosHigh * 256 + CRTC_CursorPosLow) -
                 (CRTC_ScreenStartHigh * 256 + CRTC_ScreenStartLow);
    }
    const int r1 = CRTC_HorizontalDisplayed;
    if (offset < 0 || r1 == 0)
        return;
    DrawCursorBars(offset, r1, teletext, control);
}
