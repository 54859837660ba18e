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
    int FieldLine;        // the picture's line: counts every line since the
                          // monitor's retrace, from -(its top margin)
    int LastFieldLines;   // FieldLine at the previous retrace
    int TeletextField;    // ULA bit 1 as latched at the field start
    const uint8_t* RowData;  // the current row's screen bytes
    int CharRow;          // current character row; -1 in the adjust lines
    int RowLinesLeft;     // scanlines still to come in the row
    int RowLine;          // scanline number within the row
    int VSyncLinesLeft;   // polls until a bitmap field's sync pulse ends
    int RowChars;         // characters the current row shows
    int CursorColumn;     // the cursor's character in the row, or -1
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

// The monitor: its field oscillator runs free and a vertical sync pulse
// restarts it only once most of a field has gone by, so several short
// CRTC frames make one field, as on a television. Times in 2 MHz cycles.
constexpr int MonitorCaptureOpens = 36000;  // 18 ms: earlier pulses are ignored
constexpr int MonitorFreeRun = 44000;       // 22 ms: it retraces by itself
// The lines between a retrace and the picture's top edge: those of the
// OS's own modes, so that their pictures start on the first line.
constexpr int BitmapTopMargin = 40;
constexpr int TeletextTopMargin = 39;  // 9 lines a teletext row, 1 an adjust line
extern int MonitorElapsed;     // cycles since the monitor last retraced
// The 6845's own frame count, which its cursor blinks by.
extern unsigned CrtcFrameCounter;

// Host pixels from the left of the screen to a row's first character, for
// a character `pitch` host pixels wide: the monitor puts the picture a
// fixed time after the horizontal sync pulse starts, the time the OS's
// modes give (15 us bitmap, 13 us teletext) drawing at pixel 0.
int PictureLeft(int pitch, bool teletext);
// The monitor's phase for a machine just started or a state without one:
// the next vertical sync pulse the registers give is caught.
int MonitorPhaseForNextPulse();

uint8_t CrtcRead(int reg);
void CrtcWrite(int reg, uint8_t value);
void UlaWrite(int reg, uint8_t value);
void PollVideo();

// Line y of the host's screen, for the poll's drawing to write. The first
// call in a poll locks the display, and the poll unlocks it at its end: a
// poll that draws nothing (most, with fields skipped) does not lock it.
uint8_t* DrawingLine(int y);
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
// Restoring ends with VideoInit, which restarts the frame.
void SaveVideoChunk(StateWriter& w);
void RestoreVideoChunk(StateReader& r);
// The beam's place in the field, the field and flash counters, the cursor
// blink and the row being drawn, exactly.
void SaveVideoExact(StateWriter& w);
void RestoreVideoExact(StateReader& r);
// Version 2 of our chunk adds, at its end: the monitor's phase, the 6845's
// frame count and the current row's width and cursor column.
void SaveVideoMonitor(StateWriter& w);
void RestoreVideoMonitor(StateReader& r);
