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
#include <cstring>

#include "chips/sysvia.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/services.h"
#include "state/stateio.h"
#include "video/render.h"
#include "video/teletext.h"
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
        // Only a row's first eight scanlines reach the host screen (the row's
        // bytes hold eight; RowLine also bounds them when R9 is made shorter
        // in the middle of a row).
        if (s.RowLinesLeft > r9 - 8 && s.RowLine < 8) {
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

void VideoResetForLoad()
{
    ScanState = {0, 0, 255, 0, nullptr, 0, 0, 0, 0};
    ExtraLineToggle = 0;
    TeletextFlashCounter = 25;
    TeletextFlashPhase = 1;
    TeletextVSyncPending = 0;
    std::memset(DoubleHeightPhase, 0, sizeof DoubleHeightPhase);
    CursorBlinkDue = 0;
    CursorVisible = 0;
    VideoInit();
}

// ---- Save states

void SaveVideoChunk(StateWriter& w)
{
    for (const uint8_t* reg : CrtcRegisters)
        w.U8(*reg);
    w.U8(VideoULA_ControlReg);
    // The palette is held as the written nibble XOR 7; the chunk holds the
    // nibble as written.
    for (uint8_t entry : VideoULA_Palette)
        w.U8((entry ^ 7) & 0x0F);
    w.Zeros(2 + 4);
    w.U8(CRTC_Control);
    w.Zeros(1 + 4);
}

void RestoreVideoChunk(StateReader& r)
{
    for (uint8_t* reg : CrtcRegisters)
        r.Get8(*reg);
    CRTC_CursorPosHigh &= 0x3F;  // as a write to R14 keeps it
    r.Get8(VideoULA_ControlReg);
    uint32_t v;
    for (uint8_t& entry : VideoULA_Palette)
        if (r.Read8(v))
            entry = static_cast<uint8_t>((v & 0x0F) ^ 7);
    r.Skip(2 + 4);
    if (r.Read8(v))
        CRTC_Control = static_cast<uint8_t>(v & 0x1F);
    VideoInit();
}

namespace {

// The row of screen bytes a restored bitmap row goes on drawing from when
// the saved one had been joined in a view's scratch copy (its run passed
// the top of RAM); the tail keeps any line of the row (RowLine up to 255)
// in bounds.
uint8_t RestoredRow[ScreenViewMax + 256];

enum RowKind : uint8_t { RowNone = 0, RowInMemory = 1, RowCopied = 2 };

}  // namespace

void SaveVideoExact(StateWriter& w)
{
    const ScanStateRecord& s = ScanState;
    const int32_t fields[8] = {s.RowAddress, s.FieldLine,    s.LastFieldLines, s.TeletextField,
                               s.CharRow,    s.RowLinesLeft, s.RowLine,        s.VSyncLinesLeft};
    for (int32_t v : fields)
        w.I32(v);
    // The row being drawn is a view: a place in RAM, or a joined copy.
    const uint8_t* row = s.RowData;
    if (!row) {
        w.U8(RowNone);
        w.U32(0);
        w.Zeros(ScreenViewMax);
    } else if (row >= MainMemory && row < MainMemory + 0x8000) {
        w.U8(RowInMemory);
        w.U32(static_cast<uint32_t>(row - MainMemory));
        w.Zeros(ScreenViewMax);
    } else {
        w.U8(RowCopied);
        w.U32(0);
        w.Bytes(row, ScreenViewMax);
    }
    w.I64(VideoTrigger);
    w.I32(RefreshCountdown);
    w.I32(ExtraLineToggle);
    w.I32(TeletextFlashCounter);
    w.I32(TeletextFlashPhase);
    w.I32(TeletextVSyncPending);
    w.Bytes(DoubleHeightPhase, sizeof DoubleHeightPhase);
    w.U32(CursorBlinkDue);
    w.I32(CursorVisible);
}

void RestoreVideoExact(StateReader& r)
{
    int32_t f[8] = {};
    for (int32_t& v : f)
        r.ReadI32(v);
    uint32_t kind = 0, offset = 0;
    r.Read8(kind);
    r.Read32(offset);
    uint8_t row[ScreenViewMax] = {};
    r.ReadBytes(row, sizeof row);
    int64_t trigger = VideoTrigger;
    int32_t countdown = 0, toggle = 0, flash_counter = 0, flash_phase = 0, vsync_pending = 0,
            cursor_visible = 0;
    uint8_t double_height[sizeof DoubleHeightPhase] = {};
    uint32_t blink_due = 0;
    r.ReadI64(trigger);
    r.ReadI32(countdown);
    r.ReadI32(toggle);
    r.ReadI32(flash_counter);
    r.ReadI32(flash_phase);
    r.ReadI32(vsync_pending);
    r.ReadBytes(double_height, sizeof double_height);
    r.Read32(blink_due);
    if (!r.ReadI32(cursor_visible))
        return;  // our own chunk is checked for its full length before use

    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    // Each field within the values the beam can reach with 8-bit registers:
    // a row address moves on by R1 a row from a 16-bit start; the lines
    // left and the line within a row or the adjust lines go up to R9 or R5;
    // a picture without vertical sync keeps counting its lines.
    ScanStateRecord& s = ScanState;
    s.RowAddress = clamp(f[0], 0, 0x40000);
    s.FieldLine = clamp(f[1], 0, INT32_MAX);
    s.LastFieldLines = clamp(f[2], 0, INT32_MAX);
    s.TeletextField = f[3] ? 1 : 0;
    s.CharRow = clamp(f[4], -1, 256);
    s.RowLinesLeft = clamp(f[5], -1, 255);
    s.RowLine = clamp(f[6], 0, 255);
    s.VSyncLinesLeft = clamp(f[7], 0, 3);
    if (kind == RowInMemory && offset < 0x8000) {
        s.RowData = MainMemory + offset;
    } else if (kind == RowCopied) {
        std::memcpy(RestoredRow, row, sizeof row);
        s.RowData = RestoredRow;
    }
    // A line takes at most 512 cycles and a field at most 128 rows of 32.
    VideoTrigger = ClampDeadline(trigger, CycleCount, 0x10000, 1 << 22);
    if (VideoTrigger == NoDeadline)
        VideoTrigger = CycleCount;
    RefreshCountdown = clamp(countdown, 0, VideoRefreshFreq);
    ExtraLineToggle = toggle ? 1 : 0;
    TeletextFlashCounter = clamp(flash_counter, 0, 25);
    TeletextFlashPhase = flash_phase ? 1 : 0;
    TeletextVSyncPending = vsync_pending ? 1 : 0;
    for (size_t i = 0; i < sizeof DoubleHeightPhase; ++i)
        DoubleHeightPhase[i] = double_height[i] ? 1 : 0;
    CursorBlinkDue = blink_due;
    CursorVisible = cursor_visible ? 1 : 0;
}
