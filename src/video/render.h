// Bitmap modes 0-6 drawn onto the 320x240 host screen, and the hardware
// cursor.
#pragma once

#include <cstdint>

// Cleared by every write to the ULA's control register, every write to R1
// and every change of orientation; the line renderer rebuilds its tables
// when it finds it clear.
extern int PixelTablesValid;

// Set by a palette write that changes an entry: the next line drawn works
// out the colours of the indices again, and draws through them until the
// palette has stayed alike for a few lines (then the tables are filled).
extern int PaletteWritten;

// Host pixels of every screen byte: 4 per byte with the fast clock (ULA
// control bit 4 set), 8 with the slow clock. Entries are kept in the order
// they are written to the host line, so when built for the flipped
// orientation each entry is stored right to left.
alignas(4) extern uint8_t PixelTable4[256][4];
alignas(8) extern uint8_t PixelTable8[256][8];

// Fills the table for the current clock from the ULA control register,
// the palette, the colour map and the orientation, and picks the matching
// line renderer. Sets PixelTablesValid unless the ULA selects a combination
// with no colours. DrawScanLine calls it whenever the tables are stale.
void BuildPixelTables();

// The vertical placement: 0 centred, 1 top, 2 bottom, 3 scaled (line 15
// of every 16 mixed into line 14), 4 scaled by dropping line 15.
extern const uint8_t* LineMap;
extern int VerticalPlacement;
void SetVerticalPlacement(int value);

// The configuration's "hires": in a 640-pixel mode each host pixel blends
// its two BBC pixels (1, the default), or shows the right-hand one (0).
extern int HiresBlend;
void SetHiresBlend(int on);

// Mixes the host line `other` into `line`, pixel by pixel (the merged
// lines of the scaled placement): each pixel the even mix of both.
void MixLineInto(uint8_t* line, const uint8_t* other);

// The configuration's "disable_cursor": no cursor while set.
extern int CursorDisabled;

// Draws the line at ScanState.FieldLine: the row's byte line, blank in a
// row's lines 8-15, and the cursor inverted over its characters.
void DrawScanLine();

// Host lines (before turning) drawn in the current field; at its end the
// others are made black. Marked for every line drawn, so kept inline.
extern uint8_t LineDrawn[240];
inline void MarkLineDrawn(int h)
{
    if (h >= 0 && h < 240)
        LineDrawn[h] = 1;
}
void BlankUndrawnLines();
void ForgetDrawnLines();

// The 6845's cursor: on now (R10's mode, the ULA's cursor bits, the
// configuration), and on the row's line `row_line` (R10's start line to
// R11). Its bar is CursorBarWidth host pixels wide; InvertCursorBar turns
// the colours under it on a host line, from unturned x, clipped.
bool CursorShown();
bool CursorOnLine(int row_line);
int CursorBarWidth();
void InvertCursorBar(uint8_t* line, int x, bool flipped);
