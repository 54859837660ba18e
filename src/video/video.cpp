// The 6845 CRTC and the Video ULA: registers and the beam's progress
// through a field.
//
// Registers: the CRTC's address register (0xFE00) and R0-R17 (0xFE01),
// named in video.h; the ULA's control register (0xFE20) and its palette
// (0xFE21: a logical colour in the top four bits, its physical colour
// inverted in the low three).
//
// Timing: by the line, not by the pixel. Each poll consumes one scanline of
// a bitmap field or one character row of a teletext field, draws it
// (render.cpp, teletext.cpp) and moves VideoTrigger on by its duration.
// Vertical sync goes to the System VIA's CA1.
#include "video/video.h"

#include <climits>
#include <cstdlib>

#include "chips/sysvia.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/services.h"
#include "video/render.h"
#include "video/teletext.h"

uint8_t CRTC_HorizontalTotal = 127;
uint8_t CRTC_HorizontalDisplayed = 80;
uint8_t CRTC_HorizontalSyncPos = 98;
uint8_t CRTC_SyncWidth = 0x28;
uint8_t CRTC_VerticalTotal = 38;
uint8_t CRTC_VerticalTotalAdjust = 0;
uint8_t CRTC_VerticalDisplayed = 32;
uint8_t CRTC_VerticalSyncPos = 34;
uint8_t CRTC_InterlaceAndDelay = 0;
uint8_t CRTC_ScanLinesPerChar = 7;
uint8_t CRTC_CursorStart = 0;
uint8_t CRTC_CursorEnd = 0;
uint8_t CRTC_ScreenStartHigh = 6;
uint8_t CRTC_ScreenStartLow = 0;
uint8_t CRTC_CursorPosHigh = 0;
uint8_t CRTC_CursorPosLow = 0;
uint8_t CRTC_LightPenHigh = 0;
uint8_t CRTC_LightPenLow = 0;
uint8_t CRTC_Control = 0;

uint8_t VideoULA_ControlReg = 0x9C;
uint8_t VideoULA_Palette[16];

ScanStateRecord ScanState = {0, 0, 255, 0, nullptr, 0, 0, 0, 0};

int64_t VideoTrigger = 9999;
int VideoRefreshFreq = 1;
int RefreshCountdown = 0;
int ExtraLineToggle = 0;
int TeletextFlashCounter = 25;
int TeletextFlashPhase = 1;
int TeletextVSyncPending = 0;

namespace {

uint8_t* const CrtcRegisters[18] = {
    &CRTC_HorizontalTotal,   &CRTC_HorizontalDisplayed, &CRTC_HorizontalSyncPos,
    &CRTC_SyncWidth,         &CRTC_VerticalTotal,       &CRTC_VerticalTotalAdjust,
    &CRTC_VerticalDisplayed, &CRTC_VerticalSyncPos,     &CRTC_InterlaceAndDelay,
    &CRTC_ScanLinesPerChar,  &CRTC_CursorStart,         &CRTC_CursorEnd,
    &CRTC_ScreenStartHigh,   &CRTC_ScreenStartLow,      &CRTC_CursorPosHigh,
    &CRTC_CursorPosLow,      &CRTC_LightPenHigh,        &CRTC_LightPenLow,
};

// A field is shown when it is odd and the refresh countdown has run out.
inline bool FieldIsDrawn() { return RefreshCountdown == 0 && (FrameCounter & 1); }

// A drawn field has just been finished; it is shown once the display is
// unlocked again, as a locked surface must not be updated.
bool FieldToPresent = false;

void StartField()
{
    if (FieldIsDrawn())
        FieldToPresent = true;

    PaceFrame();

    if (RefreshCountdown-- == 0)
        RefreshCountdown = VideoRefreshFreq - 1;

    ScanStateRecord& s = ScanState;
    if (CRTC_VerticalTotalAdjust == 0) {
        s.CharRow = 0;
        s.RowLinesLeft = CRTC_ScanLinesPerChar;
    } else {
        s.CharRow = -1;
        s.RowLinesLeft = CRTC_VerticalTotalAdjust;
    }
    s.RowLine = 0;
    s.TeletextField = (VideoULA_ControlReg >> 1) & 1;

    if (s.TeletextField) {
        s.RowAddress = (((CRTC_ScreenStartHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_ScreenStartLow;
        if (--TeletextFlashCounter < 0) {
            TeletextFlashCounter = 25;
            TeletextFlashPhase ^= 1;
        }
        ResetTeletextField();
    } else {
        s.RowAddress = CRTC_ScreenStartHigh * 256 + CRTC_ScreenStartLow;
    }

    // Fields are alternately one line short and one line long.
    ExtraLineToggle ^= 1;
    VideoTrigger += (ExtraLineToggle ? 2 : 1) * LinePeriod();
}

void PollBitmapField()
{
    ScanStateRecord& s = ScanState;
    const int r9 = CRTC_ScanLinesPerChar;

    if (s.CharRow != -1 && s.CharRow < CRTC_VerticalDisplayed) {
        if (s.RowLinesLeft == r9) {
            s.RowData = ScreenMemoryView(s.RowAddress * 8, CRTC_HorizontalDisplayed * 8);
            s.RowAddress += CRTC_HorizontalDisplayed;
        }
        // Only a row's first eight scanlines reach the host screen.
        if (s.RowLinesLeft > r9 - 8) {
            if (FieldIsDrawn())
                DrawScanLine();
            s.FieldLine += 1;
        }
    }
    s.RowLinesLeft -= 1;
    s.RowLine += 1;

    if (s.VSyncLinesLeft != 0 && --s.VSyncLinesLeft == 0)
        SystemViaCA1(0);

    if (s.RowLinesLeft < 0) {
        s.CharRow += 1;
        // A row past R4 only ends the field; the sync row must be one that
        // is scanned, so R7 = R4 + 1 gives no sync at all.
        if (s.VSyncLinesLeft == 0 && s.CharRow == CRTC_VerticalSyncPos &&
            s.CharRow <= CRTC_VerticalTotal) {
            BlankBelowPicture();
            s.LastFieldLines = s.FieldLine;
            s.FieldLine = 0;
            SystemViaCA1(1);
            s.VSyncLinesLeft = 3;
        }
        s.RowLine = 0;
        s.RowLinesLeft = r9;
    }

    if (s.CharRow > CRTC_VerticalTotal)
        StartField();
    else
        VideoTrigger += LinePeriod();

    DrawCursor();
}

void PollTeletextField()
{
    ScanStateRecord& s = ScanState;

    if (TeletextVSyncPending) {
        SystemViaCA1(0);
        TeletextVSyncPending = 0;
    }

    bool next_row = true;
    if (s.CharRow == -1) {
        // The vertical-adjust lines, one scanline per poll.
        s.RowLinesLeft -= 1;
        s.RowLine += 1;
        next_row = s.RowLinesLeft < 0;
    } else if (s.CharRow < CRTC_VerticalDisplayed) {
        s.RowData = TeletextMemoryView(s.RowAddress, CRTC_HorizontalDisplayed);
        s.RowAddress += CRTC_HorizontalDisplayed;
        if (FieldIsDrawn())
            DrawTeletextRow();
        s.FieldLine += 9;
    }
    if (next_row) {
        s.CharRow += 1;
        s.RowLinesLeft = CRTC_ScanLinesPerChar;
        s.RowLine = 0;
    }

    if (s.CharRow > CRTC_VerticalTotal) {
        // Below 25 rows of mode 7 a taller bitmap picture would stay.
        BlankBelowPicture();
        StartField();
        s.LastFieldLines = s.FieldLine;
        s.FieldLine = 0;
        SystemViaCA1(1);
        TeletextVSyncPending = 1;  // the pulse lasts one poll
    } else if (s.CharRow == -1) {
        VideoTrigger += LinePeriod();
    } else {
        // The period of the row the next poll consumes.
        VideoTrigger += LinePeriod() * (s.CharRow == 1 ? 9 : 10);
    }

    DrawCursor();
}

}  // namespace

int LinePeriod() { return (CRTC_HorizontalTotal + 1) * ((VideoULA_ControlReg & 0x10) ? 1 : 2); }

void CrtcWrite(int reg, uint8_t value)
{
    if (!(reg & 1)) {
        CRTC_Control = value & 0x1F;
        return;
    }
    if (CRTC_Control >= 16)
        return;  // R16 and R17 are read-only; 18-31 do not exist
    if (CRTC_Control == 14)
        value &= 0x3F;
    *CrtcRegisters[CRTC_Control] = value;
    if (CRTC_Control == 1)
        PixelTablesValid = 0;
}

uint8_t CrtcRead(int reg)
{
    if (!(reg & 1))
        return 0;
    if (CRTC_Control >= 14 && CRTC_Control <= 17)
        return *CrtcRegisters[CRTC_Control];
    return 0;
}

void UlaWrite(int reg, uint8_t value)
{
    if (reg & 1)
        VideoULA_Palette[value >> 4] = (value & 0x0F) ^ 7;
    else
        VideoULA_ControlReg = value;
    PixelTablesValid = 0;
}

uint8_t UlaRead(int reg) { return static_cast<uint8_t>(reg); }

void PollVideo()
{
    Host->LockDisplay();
    if (ScanState.TeletextField)
        PollTeletextField();
    else
        PollBitmapField();
    Host->UnlockDisplay();
    if (FieldToPresent) {
        FieldToPresent = false;
        Host->UpdateDisplay();
    }
}

void VideoInit()
{
    // StartField moves the trigger on from where it is; whatever it held
    // before the reset (NoDeadline, say) must not take part.
    VideoTrigger = CycleCount;
    StartField();
    ScanState.RowData = ScreenMemoryView(0x3000, 640);
    VideoTrigger = CycleCount + 99;
    PixelTablesValid = 0;
    BuildTeletextGlyphs();

    if (const char* text = std::getenv("TolmVideoRefreshFreq")) {
        // No number at all reads as 0; like it, anything that is not a
        // positive int (past INT_MAX too) takes the default.
        const long value = std::strtol(text, nullptr, 10);
        VideoRefreshFreq = value >= 1 && value <= INT_MAX ? static_cast<int>(value) : 1;
    }
    if (VideoRefreshFreq <= 0)
        VideoRefreshFreq = 1;

    RefreshCountdown = VideoRefreshFreq;
    ScanState.LastFieldLines = 255;
    ScanState.FieldLine = 0;
}
