// The Video ULA's bitmap modes on the host screen, and the 6845's
// hardware cursor.
//
// Each screen byte becomes its 4 or 8 host pixels through a table
// (PixelTable4, PixelTable8), so a scanline is a run of table copies. The
// table is filled from a fixed one of palette indices and a 16-entry
// colour map (256 pairs when blended): a palette write changes only the
// map, and lines are drawn through it until the palette settles.
// In a 640-pixel mode each host pixel blends the pair of BBC pixels it
// stands for (HiresBlend), through the shades of video/shades.h.
// Field lines (0-255) map to the 240 host lines by the vertical placement
// chosen (LineMaps); the scaled one mixes each pair of lines it merges.
// Drawn a scanline at a time, when the video's poll reaches it.
#include "video/render.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "core/frontend.h"
#include "core/services.h"
#include "video/shades.h"
#include "video/teletext.h"
#include "video/video.h"

int PixelTablesValid = 0;
int PaletteWritten = 0;
alignas(4) uint8_t PixelTable4[256][4];
alignas(8) uint8_t PixelTable8[256][8];
int CursorDisabled = 0;
int HiresBlend = 1;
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
// Line 15 of every 16 goes onto line 14's host line, mixed into it.
constexpr LineMapTable LineMapScaled([](int l) { return l - l / 16 - (l % 16 == 15); });
constexpr LineMapTable LineMapDropped([](int l) { return l % 16 == 15 ? 255 : l - l / 16; });

const LineMapTable* const LineMaps[5] = {&LineMapCentered, &LineMapTop, &LineMapBottom,
                                         &LineMapScaled, &LineMapDropped};

constexpr int PlacementScaled = 3;

// The even mix of every two shades, for the merged lines.
struct ShadeMixTable {
    uint8_t mix[ShadeCount][ShadeCount];
    constexpr ShadeMixTable() : mix()
    {
        for (int a = 0; a < ShadeCount; ++a)
            for (int b = 0; b < ShadeCount; ++b)
                mix[a][b] = static_cast<uint8_t>(MixShades(a, b));
    }
};
constexpr ShadeMixTable ShadeMix;

// The host pixel of every shade, and back: the shade a host pixel of the
// picture shows, or NoShade for one that is no colour of ours. Rebuilt
// whenever the colour maps they come from change.
constexpr uint8_t NoShade = 255;
uint8_t ShadeHost[ShadeCount];
uint8_t HostShade[256];
uint8_t ShadesFrom[8 + ShadeCount];  // the colour maps they were built from
const FrontEndState* ShadesFor = nullptr;
bool ShadesBuilt = false;

constexpr int CursorWidthTable[8] = {2, 1, 0, 0, 4, 2, 0, 4};

// The host pixel of a physical colour (0 black ... 7 white).
uint8_t HostColour(int colour)
{
    return FrontEnd ? FrontEnd->ColourMap[colour] : static_cast<uint8_t>(colour);
}

// Without a front end a mix shows as the physical colour of the guns at
// least half on.
uint8_t LoneShadeHost(int s)
{
    return static_cast<uint8_t>((ShadeRed(s) >= 2) | (ShadeGreen(s) >= 2) << 1 |
                                (ShadeBlue(s) >= 2) << 2);
}

// Called wherever shades are used (a blended table, a merged line, the
// cursor): a look at the colour maps, and a rebuild only when they changed
// (then true).
bool RefreshShades()
{
    const FrontEndState* const f = FrontEnd;
    if (ShadesBuilt && ShadesFor == f &&
        (!f || (std::memcmp(f->ColourMap, ShadesFrom, 8) == 0 &&
                std::memcmp(f->ShadeMap, ShadesFrom + 8, ShadeCount) == 0)))
        return false;
    ShadesFor = f;
    for (int c = 0; c < 8; ++c)
        ShadesFrom[c] = HostColour(c);
    for (int s = 0; s < ShadeCount; ++s)
        ShadesFrom[8 + s] = f ? f->ShadeMap[s] : LoneShadeHost(s);
    for (int s = 0; s < ShadeCount; ++s)
        ShadeHost[s] = ShadesFrom[8 + s];
    for (int c = 0; c < 8; ++c)
        ShadeHost[PhysicalShade(c)] = ShadesFrom[c];
    // Where two shades share a pixel, the one drawn most exactly wins the
    // way back: a physical colour over a mix of two over one of four.
    std::memset(HostShade, NoShade, sizeof HostShade);
    for (int pass = 0; pass < 3; ++pass)
        for (int s = 0; s < ShadeCount; ++s) {
            const int rank = ShadePhysical(s) ? 2 : ShadeOfPair(s) ? 1 : 0;
            if (rank == pass)
                HostShade[ShadeHost[s]] = static_cast<uint8_t>(s);
        }
    ShadesBuilt = true;
    return true;
}

// Colours of the mode, by ULA control bits 2-4; 0 for a combination that
// is not drawn.
constexpr int ColourCountTable[8] = {16, 4, 2, 0, 0, 16, 4, 2};

// Pixel k (0 leftmost) of screen byte b, as the ULA finds it: shift the byte
// left k times feeding ones in at the bottom, then bits 7, 5, 3 and 1 are the
// palette index.
constexpr int PixelIndex(int b, int k)
{
    const int s = ((b << k) | ((1 << k) - 1)) & 0xFF;
    return (s >> 4 & 8) | (s >> 3 & 4) | (s >> 2 & 2) | (s >> 1 & 1);
}

// The palette index behind each host pixel of every screen byte, for
// 2, 4 and 8 pixels a byte, in unturned order: fixed, so built once. The
// fourth depth of the 4-pixel width is the blended one, each entry a pair
// of indices (left << 4 | right); unblended, eight pixels in four show the
// right-hand one of each pair.
template <int Width>
struct IndexTableSet {
    uint8_t index[4][256][Width];
    constexpr IndexTableSet() : index()
    {
        for (int depth = 0; depth < 3; ++depth) {
            const int pixels = 2 << depth;
            for (int b = 0; b < 256; ++b)
                for (int m = 0; m < Width; ++m) {
                    const int k = pixels > Width ? 2 * m + 1 : m * pixels / Width;
                    index[depth][b][m] = static_cast<uint8_t>(PixelIndex(b, k));
                }
        }
        if (Width == 4)
            for (int b = 0; b < 256; ++b)
                for (int m = 0; m < Width; ++m)
                    index[3][b][m] =
                        static_cast<uint8_t>(PixelIndex(b, 2 * m) << 4 | PixelIndex(b, 2 * m + 1));
    }
};
constexpr IndexTableSet<4> IndexTables4;
constexpr IndexTableSet<8> IndexTables8;
constexpr int BlendedDepth = 3;

// The shade of two physical colours side by side.
struct PairShadeTable {
    uint8_t shade[8][8];
    constexpr PairShadeTable() : shade()
    {
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                shade[a][b] = static_cast<uint8_t>(MixShades(PhysicalShade(a), PhysicalShade(b)));
    }
};
constexpr PairShadeTable PairShade;

// What a palette write changes: the host pixel of each palette index
// (ColourOfIndex), and with the blend that of each pair of indices
// (ColourOfPair, indexed left << 4 | right). The tables of host pixels
// are filled from them, and until they are, a line is drawn through them.
uint8_t PhysicalOfIndex[16];
uint8_t ColourOfIndex[16];
uint8_t ColourOfPair[256];
const uint8_t* TableIndex = &IndexTables4.index[0][0][0];  // the tables' source
const uint8_t* TableColours = ColourOfIndex;
int TableDepth = 0;
bool TableBlended = false;

// Lines drawn through the colour maps since the palette last changed; after
// SteadyLines of them the tables are filled again (that costs a few lines'
// drawing), so a palette rewritten on every line never fills them.
constexpr int SteadyLines = 8;
bool TablesBehind = false;
int LinesSinceWrite = 0;

// The physical colour of palette index i, the flash applied.
int PhysicalColour(int index, uint8_t control)
{
    int c = VideoULA_Palette[index];
    if (c > 7) {
        c &= 7;
        if (control & 1)
            c ^= 7;
    }
    return c;
}

void SetPairColour(int left, int right)
{
    ColourOfPair[left << 4 | right] = ShadeHost[PairShade.shade[PhysicalOfIndex[left]][PhysicalOfIndex[right]]];
}

// Works out the colour maps again. Whole when `all`, else only the indices
// whose colour changed; true when any did.
bool UpdateColourMaps(bool all)
{
    const uint8_t control = VideoULA_ControlReg;
    if (TableBlended && RefreshShades())
        all = true;
    unsigned changed = 0;
    for (int i = 0; i < 16; ++i) {
        const uint8_t c = static_cast<uint8_t>(PhysicalColour(i, control));
        const uint8_t host = HostColour(c);
        if (all || c != PhysicalOfIndex[i] || host != ColourOfIndex[i])
            changed |= 1u << i;
        PhysicalOfIndex[i] = c;
        ColourOfIndex[i] = host;
    }
    if (TableBlended && changed) {
        for (int i = 0; i < 16; ++i) {
            if (!(changed >> i & 1))
                continue;
            for (int j = 0; j < 16; ++j) {
                SetPairColour(i, j);
                SetPairColour(j, i);
            }
        }
    }
    return changed != 0;
}

// The table of host pixels from the index table and the colour map. Stored
// mirrored for the flipped orientation, so that drawing stays a plain copy.
template <int Width>
void FillPixelTable(uint8_t (*table)[Width], bool mirrored)
{
    const uint8_t (*index)[Width] = reinterpret_cast<const uint8_t (*)[Width]>(TableIndex);
    const uint8_t* colours = TableColours;
    for (int b = 0; b < 256; ++b)
        for (int m = 0; m < Width; ++m)
            table[b][mirrored ? Width - 1 - m : m] = colours[index[b][m]];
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
    // Unrolled: a line is 40 or 80 entries, and the loop's own count and
    // branch would otherwise be a third of the work.
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) {
        uint8_t* at = out + (Mirrored ? -Width * i : Width * i);
        void* to = Aligned ? __builtin_assume_aligned(at, 4) : at;
        std::memcpy(to, table[bytes[8 * i]], Width);
    }
}

// The same while the tables are behind the palette: each host pixel looked
// up through the colour map, as the table would hold it.
template <int Width, bool Mirrored, bool Aligned>
inline void CopyMapped(uint8_t* out, const uint8_t* bytes, int count)
{
    const uint8_t (*index)[Width] = reinterpret_cast<const uint8_t (*)[Width]>(TableIndex);
    const uint8_t* colours = TableColours;
    for (int i = 0; i < count; ++i) {
        const uint8_t* from = index[bytes[8 * i]];
        uint8_t entry[Width];
        for (int m = 0; m < Width; ++m)
            entry[Mirrored ? Width - 1 - m : m] = colours[from[m]];
        uint8_t* at = out + (Mirrored ? -Width * i : Width * i);
        void* to = Aligned ? __builtin_assume_aligned(at, 4) : at;
        std::memcpy(to, entry, Width);
    }
}

// A row of `chars` characters onto one host line, its first character
// `left` host pixels from the screen's left edge (negative: off it). What
// falls outside the screen is clipped and the rest of the line is black, as
// a monitor shows the time outside the display. Mirrored, the whole line is
// turned about the screen's centre.
template <int Width, bool Mirrored, bool Mapped>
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
    const bool aligned = reinterpret_cast<uintptr_t>(line) % 4 == 0;
    if (Mapped && aligned)
        CopyMapped<Width, Mirrored, true>(out, bytes + 8 * first, end - first);
    else if (Mapped)
        CopyMapped<Width, Mirrored, false>(out, bytes + 8 * first, end - first);
    else if (aligned)
        CopyEntries<Width, Mirrored, true>(out, bytes + 8 * first, end - first);
    else
        CopyEntries<Width, Mirrored, false>(out, bytes + 8 * first, end - first);
    if (span_hi < 320)
        std::memset(line + span_hi, black, static_cast<size_t>(320 - span_hi));
}

// Most of two neighbouring lines is alike (a text's background, a filled
// area): four pixels are compared at a time (word loads when aligned, as
// the handheld has no unaligned ones), and what is alike stays as it is.
template <bool Aligned>
void MixLine(uint8_t* line, const uint8_t* other)
{
    for (int x = 0; x < 320; x += 4) {
        uint32_t four, other_four;
        const void* from = Aligned ? __builtin_assume_aligned(line + x, 4) : line + x;
        const void* other_from = Aligned ? __builtin_assume_aligned(other + x, 4) : other + x;
        std::memcpy(&four, from, 4);
        std::memcpy(&other_four, other_from, 4);
        if (four == other_four)
            continue;
        for (int i = x; i < x + 4; ++i) {
            const uint8_t a = HostShade[line[i]], b = HostShade[other[i]];
            // A pixel that is none of our colours (nothing of the
            // picture's) gives way to the other line's.
            if (a == NoShade)
                line[i] = other[i];
            else if (b != NoShade)
                line[i] = ShadeHost[ShadeMix.mix[a][b]];
        }
    }
}

using Renderer = void (*)(uint8_t* line, const uint8_t* bytes, int chars, int left);

// Picked with the table it draws from, and its twin drawing through the
// colour maps; the start matches the ULA's initial fast clock.
Renderer LineRenderer = RenderLine<4, false, false>;
Renderer MappedRenderer = RenderLine<4, false, true>;

template <int Width>
void SelectRenderers(bool flipped)
{
    LineRenderer = flipped ? RenderLine<Width, true, false> : RenderLine<Width, false, false>;
    MappedRenderer = flipped ? RenderLine<Width, true, true> : RenderLine<Width, false, true>;
}

void FillTables()
{
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    if (VideoULA_ControlReg & 0x10)
        FillPixelTable<4>(PixelTable4, flipped);
    else
        FillPixelTable<8>(PixelTable8, flipped);
    TablesBehind = false;
}

}  // namespace

const uint8_t* LineMap = LineMapScaled.line;
int VerticalPlacement = 3;

void SetVerticalPlacement(int value)
{
    if (value < 0 || value > 4)
        return;
    VerticalPlacement = value;
    LineMap = LineMaps[value]->line;
}

void SetHiresBlend(int on)
{
    HiresBlend = on != 0;
    PixelTablesValid = 0;
}

void BuildPixelTables()
{
    const uint8_t control = VideoULA_ControlReg;
    const bool fast = (control & 0x10) != 0;
    const bool flipped = FrontEnd && FrontEnd->Flipped;
    if (fast)
        SelectRenderers<4>(flipped);
    else
        SelectRenderers<8>(flipped);

    const int colours = ColourCountTable[(control >> 2) & 7];
    if (colours == 0)
        return;  // stays stale: nothing is drawn until the ULA changes
    const int depth = colours == 16 ? 0 : colours == 4 ? 1 : 2;
    TableBlended = fast && depth == 2 && HiresBlend;
    TableDepth = TableBlended ? BlendedDepth : depth;
    TableIndex = fast ? &IndexTables4.index[TableDepth][0][0] : &IndexTables8.index[TableDepth][0][0];
    TableColours = TableBlended ? ColourOfPair : ColourOfIndex;
    UpdateColourMaps(true);
    PaletteWritten = 0;
    FillTables();
    PixelTablesValid = 1;
}

void DrawScanLine()
{
    if (!PixelTablesValid) {
        BuildPixelTables();
        if (!PixelTablesValid)
            return;
    } else if (PaletteWritten) {
        PaletteWritten = 0;
        if (UpdateColourMaps(false)) {
            TablesBehind = true;
            LinesSinceWrite = 0;
        }
    }
    if (TablesBehind && ++LinesSinceWrite > SteadyLines)
        FillTables();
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
    // The second of two merged lines is drawn aside and mixed into the
    // first, when the first was drawn in this field.
    const bool merged = VerticalPlacement == PlacementScaled && (field_line & 15) == 15 &&
                        LineDrawn[h];
    LineDrawn[h] = 1;
    TeletextLineOwner[h] = 0;
    uint8_t* const host_line = DrawingLine(flipped ? 239 - h : h);
    alignas(4) static uint8_t aside[320];
    uint8_t* const line = merged ? aside : host_line;
    const int pitch = (VideoULA_ControlReg & 0x10) ? 4 : 8;
    const int left = PictureLeft(pitch, false);
    // The ULA blanks a row's lines 8-15 (the 6845's RA3): the gap below
    // each text row of modes 3 and 6.
    if (s.RowLine & 8)
        std::memset(line, HostColour(0), 320);
    else
        (TablesBehind ? MappedRenderer : LineRenderer)(line, s.RowData + (s.RowLine & 7),
                                                       s.RowChars, left);
    if (s.CursorColumn >= 0 && CursorOnLine(s.RowLine))
        InvertCursorBar(line, left + s.CursorColumn * pitch, flipped);
    if (merged)
        MixLineInto(host_line, aside);
}

void MixLineInto(uint8_t* line, const uint8_t* other)
{
    RefreshShades();
    if (reinterpret_cast<uintptr_t>(line) % 4 == 0 && reinterpret_cast<uintptr_t>(other) % 4 == 0)
        MixLine<true>(line, other);
    else
        MixLine<false>(line, other);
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
        if (!LineDrawn[h]) {
            std::memset(DrawingLine(flipped ? 239 - h : h), black, 320);
            TeletextLineOwner[h] = 0;
        }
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
    // the host pixel of the complementary colours, mixed as it was mixed.
    RefreshShades();
    for (uint8_t* p = line + x; p < line + x + width; ++p) {
        const uint8_t shade = HostShade[*p];
        if (shade != NoShade)
            *p = ShadeHost[InverseShade(shade)];
    }
}
