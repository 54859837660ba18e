// Bitmap modes 0-6 drawn onto the 320x240 host screen, and the hardware
// cursor.
#pragma once

#include <cstdint>

// Cleared by every ULA write, every write to R1 and every change of
// orientation; the line renderer rebuilds its tables when it finds it clear.
extern int PixelTablesValid;

// The vertical placement: 0 centred, 1 top, 2 bottom, 3 scaled.
extern const uint8_t* LineMap;
extern int VerticalPlacement;
void SetVerticalPlacement(int value);

// The configuration's "disable_cursor": no cursor while set.
extern int CursorDisabled;
extern unsigned CursorBlinkDue;
extern int CursorVisible;

void DrawScanLine();
void DrawCursor();
void BlankBelowPicture();
