// The 6845 CRTC and the Video ULA: registers, field and scanline timing,
// vertical sync to the System VIA.
#pragma once

#include <cstdint>

// CRTC registers R0-R17 and the address register.
extern uint8_t CRTC_HorizontalTotal;      // R0
extern uint8_t CRTC_HorizontalDisplayed;  // R1
extern uint8_t CRTC_HorizontalSyncPos;    // R2
extern uint8_t CRTC_SyncWidth;            // R3
extern uint8_t CRTC_VerticalTotal;        // R4
extern uint8_t CRTC_VerticalTotalAdjust;  // R5
extern uint8_t CRTC_VerticalDisplayed;    // R6
extern uint8_t CRTC_VerticalSyncPos;      // R7
extern uint8_t CRTC_InterlaceAndDelay;    // R8
extern uint8_t CRTC_ScanLinesPerChar;     // R9
extern uint8_t CRTC_CursorStart;          // R10
extern uint8_t CRTC_CursorEnd;            // R11
extern uint8_t CRTC_ScreenStartHigh;      // R12
extern uint8_t CRTC_ScreenStartLow;       // R13
extern uint8_t CRTC_CursorPosHigh;        // R14
extern uint8_t CRTC_CursorPosLow;         // R15
extern uint8_t CRTC_LightPenHigh;         // R16
extern uint8_t CRTC_LightPenLow;          // R17
extern uint8_t CRTC_Control;              // register selected for data access

// The Video ULA: control register and palette. A palette entry holds the
// written low nibble XOR 7: bits 0-2 the physical colour, bit 3 flash.
extern uint8_t VideoULA_ControlReg;
extern uint8_t VideoULA_Palette[16];

struct ScanStateRecord {
    int RowAddress;       // CRTC address of the next row to fetch
    int FieldLine;        // displayed lines since the last vertical sync
    int LastFieldLines;   // FieldLine at the previous vertical sync
    int TeletextField;    // ULA bit 1 as latched at the field start
    const uint8_t* RowData;  // the current row's screen bytes
    int CharRow;          // current character row; -1 in the adjust lines
    int RowLinesLeft;     // scanlines still to come in the row
    int RowLine;          // scanline number within the row
    int VSyncLinesLeft;   // polls until a bitmap field's sync pulse ends
};
extern ScanStateRecord ScanState;

// CycleCount at which the next video poll is due.
extern int64_t VideoTrigger;
extern int VideoRefreshFreq;   // draw one field in this many
extern int RefreshCountdown;   // 0 in the fields that are drawn
extern int ExtraLineToggle;
extern int TeletextFlashCounter;
extern int TeletextFlashPhase; // 1: flashing characters shown
extern int TeletextVSyncPending;

uint8_t CrtcRead(int reg);
void CrtcWrite(int reg, uint8_t value);
void UlaWrite(int reg, uint8_t value);
void PollVideo();
void VideoInit();
// VideoInit, and what it carries over (the beam's row, the teletext flash
// and double-height phases, the cursor blink, the extra line): everything
// at its power-on value first, so that a state load gives the same picture
// whatever ran before it.
void VideoResetForLoad();

// Cycles in one scanline for the registers as they stand.
int LinePeriod();

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The video chunk: R0-R17, the ULA control register, the 16 palette entries
// as the processor wrote them, the CRTC address register and zero padding.
// Restoring ends with VideoInit, which restarts the field.
void SaveVideoChunk(StateWriter& w);
void RestoreVideoChunk(StateReader& r);
// The beam's place in the field, the field and flash counters, the cursor
// blink and the row being drawn, exactly.
void SaveVideoExact(StateWriter& w);
void RestoreVideoExact(StateReader& r);
