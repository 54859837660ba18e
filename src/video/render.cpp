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
uint8_t LineDrawn[240];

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
// scanline (bytes are 8 apart), written at `step` bytes apart (negative
// when mirrored). Aligned lets the compiler use word stores: the
// handheld's processor has no unaligned ones, so a plain memcpy would go
// byte by byte there.
template <int Width, bool Mirrored, bool Aligned>
inline void CopyEntries(uint8_t* out, const uint8_t* bytes, int count)
{
    const uint8_t (*table)[Width] = PixelTable<Width>();
    for (int i = 0; i < count; ++i) {
        uint8_t* at = out + (Mirrored ? -Width * i : Width * i);
        void* to = Aligned ? __builtin_assume_aligned(at, 4) : at;
        std::memcpy(to, table[bytes[8 * i]], Width);
    }
}

// A row of `chars` characters onto one host line, its first character
// `left` host pixels from the screen's left edge (negative: off it). What
// falls outside the screen is clipped and the rest of the line is black, as
// a monitor shows the time outside the display. Mirrored, the whole line is
// turned about the screen's centre.
template <int Width, bool Mirrored>
void RenderLine(uint8_t* line, const uint8_t* bytes, int chars, int left)
{
    constexpr int most = 320 / Width;
    if (Width == 4 && CRTC_HorizontalDisplayed > most && CRTC_HorizontalDisplayed % 4 == 0)
        std::puts("LowLevelDoScanLineNarrow: Scanline too wide...");
    // left is a multiple of Width: whole characters only are clipped.
    const int first = left < 0 ? -left / Width : 0;
    int end = (320 - left) / Width;
    if (end > chars)
        end = chars;
    const uint8_t black = HostColour(0);
    if (end <= first) {
        std::memset(line, black, 320);
        return;
    }
    const int from = left + Width * first;      // unturned, the drawn span
    const int to = left + Width * end;
    const int span_lo = Mirrored ? 320 - to : from;
    const int span_hi = Mirrored ? 320 - from : to;
    // (Most pictures fill the line: no call for an empty margin.)
    if (span_lo > 0)
        std::memset(line, black, static_cast<size_t>(span_lo));
    uint8_t* out = line + (Mirrored ? span_hi - Width : span_lo);
    if (reinterpret_cast<uintptr_t>(line) % 4 == 0)
        CopyEntries<Width, Mirrored, true>(out, bytes + 8 * first, end - first);
    else
        CopyEntries<Width, Mirrored, false>(out, bytes + 8 * first, end - first);
    if (span_hi < 320)
        std::memset(line + span_hi, black, static_cast<size_t>(320 - span_hi));
}

using Renderer = void (*)(uint8_t* line, const uint8_t* bytes, int chars, int left);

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
    const ScanStateRecord& s = ScanState;
    const int field_line = s.FieldLine;
    if (field_line < 0 || field_line > 255)
        return;
    int h = LineMap[field_line];
    if (h == 255)
        return;
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    if (FrontEnd && FrontEnd->KeyboardShown && h > 104)
        return;
    LineDrawn[h] = 1;
    uint8_t* line = Host->HostLinePointer(flipped ? 239 - h : h);
    const int pitch = (VideoULA_ControlReg & 0x10) ? 4 : 8;
    const int left = PictureLeft(pitch, false);
    // The ULA blanks a row's lines 8-15 (the 6845's RA3): the gap below
    // each text row of modes 3 and 6.
    if (s.RowLine & 8)
        std::memset(line, HostColour(0), 320);
    else
        LineRenderer(line, s.RowData + (s.RowLine & 7), s.RowChars, left);
    if (s.CursorColumn >= 0 && CursorOnLine(s.RowLine))
        InvertCursorBar(line, left + s.CursorColumn * pitch, flipped);
}

void ForgetDrawnLines() { std::memset(LineDrawn, 0, sizeof LineDrawn); }

void BlankUndrawnLines()
{
    // What no frame of the field reached is black, as on a monitor: above
    // a lowered picture, beside a narrow one, below a short one.
    const bool keyboard = FrontEnd && FrontEnd->KeyboardShown;
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    const int last = keyboard ? 104 : 239;
    const uint8_t black = HostColour(0);
    for (int h = 0; h <= last; ++h)
        if (!LineDrawn[h])
            std::memset(Host->HostLinePointer(flipped ? 239 - h : h), black, 320);
}

bool CursorShown()
{
    // R10 bits 6-5: 00 steady, 01 none, 10 blinking every 16 of the
    // 6845's frames, 11 every 32.
    const int display = CRTC_CursorStart & 0x60;
    if (CursorDisabled || !(VideoULA_ControlReg & 0xE0) || display == 0x20)
        return false;
    if (display == 0x40)
        return (CrtcFrameCounter & 8) == 0;
    if (display == 0x60)
        return (CrtcFrameCounter & 16) == 0;
    return true;
}

bool CursorOnLine(int row_line)
{
    return row_line >= (CRTC_CursorStart & 0x1F) && row_line <= (CRTC_CursorEnd & 0x1F) &&
           CursorShown();
}

int CursorBarWidth()
{
    const uint8_t control = VideoULA_ControlReg;
    return (control & 0x80) ? 4 * CursorWidthTable[(control >> 4) & 7] : 8;
}

void InvertCursorBar(uint8_t* line, int x, bool flipped)
{
    int width = CursorBarWidth();
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (x + width > 320)
        width = 320 - x;
    if (width <= 0)
        return;
    if (flipped)
        x = 320 - x - width;
    // The ULA inverts the colour under the cursor: each host pixel goes to
    // the host pixel of the complementary physical colour.
    uint8_t host[8];
    for (int c = 0; c < 8; ++c)
        host[c] = HostColour(c);
    for (uint8_t* p = line + x; p < line + x + width; ++p) {
        for (int c = 0; c < 8; ++c) {
            if (*p == host[c]) {
                *p = host[c ^ 7];
                break;
            }
        }
    }
}
