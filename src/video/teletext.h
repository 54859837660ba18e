// Mode 7: the teletext character generator drawn onto the host screen.
#pragma once

#include <cstdint>

// Glyphs of characters 0x20-0x7F, nine rows each (bit 7 leftmost), in the
// alphanumeric (0), contiguous graphics (1) and separated graphics (2) sets.
extern uint8_t TeletextGlyphs[3][96][9];

// Per column: 1 when the next double-height character shows its top half.
extern uint8_t DoubleHeightPhase[80];

// Per host line (before turning): 1 + the slot of the teletext row last
// painted there, 0 when anything else was. Whoever else paints a line of
// the picture clears its entry (or calls ForgetTeletextRows), so that the
// row is drawn again rather than left as it was.
extern uint8_t TeletextLineOwner[240];

// Every row drawn again in the next field: for whatever paints over the
// picture from outside the video (a cleared screen, a state loaded).
void ForgetTeletextRows();

// Builds the three glyph sets from the font text. Called by VideoInit.
void BuildTeletextGlyphs();

// Per-field state, reset at the start of every teletext field.
void ResetTeletextField();

// Draws the current row (ScanState.RowData, R1 bytes) at host line
// ScanState.FieldLine, unless the screen already shows it as it would be
// drawn.
void DrawTeletextRow();
