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
#include "core/stateio.h"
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

ScanStateRecord ScanState = {0, 0, 255, 0, nullptr, 0, 0, 0, 0, 0, -1};

int64_t VideoTrigger = 9999;
int VideoRefreshFreq = 1;
int RefreshCountdown = 0;
int ExtraLineToggle = 0;
int TeletextFlashCounter = 25;
int TeletextFlashPhase = 1;
int TeletextVSyncPending = 0;
int MonitorElapsed = MonitorCaptureOpens;
unsigned CrtcFrameCounter = 0;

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

inline int TopMargin(int teletext) { return teletext ? TeletextTopMargin : BitmapTopMargin; }

// The monitor's flyback: the field it drew is finished (the host lines no
// frame reached are black, as a monitor shows them) and paced, and the
// next one starts at the top of the screen.
void MonitorRetrace()
{
    ScanStateRecord& s = ScanState;
    if (FieldIsDrawn()) {
        BlankUndrawnLines();
        FieldToPresent = true;
    }
    ForgetDrawnLines();

    PaceFrame();

    if (RefreshCountdown-- == 0)
        RefreshCountdown = VideoRefreshFreq - 1;

    MonitorElapsed = 0;
    s.LastFieldLines = s.FieldLine;
    s.FieldLine = -TopMargin(s.TeletextField);
}

// A vertical sync pulse: it pulls the monitor in only near the end of its
// own period.
inline void MonitorSyncPulse()
{
    if (MonitorElapsed >= MonitorCaptureOpens)
        MonitorRetrace();
}

// Time moves on by `cycles`; past its free-running period the monitor
// retraces by itself.
inline void AdvanceVideo(int cycles)
{
    VideoTrigger += cycles;
    MonitorElapsed += cycles;
}

inline void MonitorFreeRunCheck()
{
    if (MonitorElapsed >= MonitorFreeRun)
        MonitorRetrace();
}

// The start of a CRTC frame (not a monitor field: a program may run
// several in one).
void StartField()
{
    ScanStateRecord& s = ScanState;
    ++CrtcFrameCounter;
    if (CRTC_VerticalTotalAdjust == 0) {
        s.CharRow = 0;
        s.RowLinesLeft = CRTC_ScanLinesPerChar;
    } else {
        s.CharRow = -1;
        s.RowLinesLeft = CRTC_VerticalTotalAdjust;
    }
    s.RowLine = 0;
    const int teletext = (VideoULA_ControlReg >> 1) & 1;
    // Teletext rows count 9 picture lines, bitmap lines 1: a change of kind
    // keeps the picture's line where the monitor's beam is.
    s.FieldLine += TopMargin(s.TeletextField) - TopMargin(teletext);
    s.TeletextField = teletext;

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

    // Frames are alternately one line short and one line long.
    ExtraLineToggle ^= 1;
    AdvanceVideo((ExtraLineToggle ? 2 : 1) * LinePeriod());
}

// A displayed row's characters: with R1 beyond R0 the row's end is never
// reached, so the display stays on the whole line and the next row starts
// where this one did.
inline int DisplayedChars()
{
    return CRTC_HorizontalDisplayed > CRTC_HorizontalTotal ? CRTC_HorizontalTotal + 1
                                                           : CRTC_HorizontalDisplayed;
}
inline int RowAdvance()
{
    return CRTC_HorizontalDisplayed > CRTC_HorizontalTotal ? 0 : CRTC_HorizontalDisplayed;
}

// Where in a row starting at `row_address` (of `chars` characters) the
// 6845 meets its cursor address, or -1.
inline int CursorColumnIn(int row_address, int cursor, int chars)
{
    const int column = (cursor - row_address) & 0x3FFF;  // the 6845's 14-bit addresses
    return column < chars ? column : -1;
}

void PollBitmapField()
{
    ScanStateRecord& s = ScanState;
    const int r9 = CRTC_ScanLinesPerChar;

    if (s.CharRow != -1 && s.CharRow < CRTC_VerticalDisplayed) {
        if (s.RowLinesLeft == r9) {
            s.RowChars = DisplayedChars();
            s.RowData = ScreenMemoryView(s.RowAddress * 8, s.RowChars * 8);
            s.CursorColumn = CursorColumnIn(
                s.RowAddress, CRTC_CursorPosHigh * 256 + CRTC_CursorPosLow, s.RowChars);
            s.RowAddress += RowAdvance();
        }
        if (FieldIsDrawn())
            DrawScanLine();
    }
    // Every line moves the beam down, displayed or not.
    s.FieldLine += 1;
    s.RowLinesLeft -= 1;
    s.RowLine += 1;

    if (s.VSyncLinesLeft != 0 && --s.VSyncLinesLeft == 0)
        SystemViaCA1(0);

    if (s.RowLinesLeft < 0) {
        s.CharRow += 1;
        // A row past R4 only ends the frame; the sync row must be one that
        // is scanned, so R7 = R4 + 1 gives no sync at all.
        if (s.VSyncLinesLeft == 0 && s.CharRow == CRTC_VerticalSyncPos &&
            s.CharRow <= CRTC_VerticalTotal) {
            SystemViaCA1(1);
            s.VSyncLinesLeft = 3;
            MonitorSyncPulse();
        }
        s.RowLine = 0;
        s.RowLinesLeft = r9;
    }

    if (s.CharRow > CRTC_VerticalTotal)
        StartField();
    else
        AdvanceVideo(LinePeriod());
    MonitorFreeRunCheck();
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
        s.FieldLine += 1;
    } else {
        if (s.CharRow < CRTC_VerticalDisplayed) {
            s.RowChars = DisplayedChars();
            s.RowData = TeletextMemoryView(s.RowAddress, s.RowChars);
            const int cursor =
                (((CRTC_CursorPosHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_CursorPosLow;
            const int column = cursor - s.RowAddress;
            s.CursorColumn = column >= 0 && column < s.RowChars ? column : -1;
            s.RowAddress += RowAdvance();
            if (FieldIsDrawn())
                DrawTeletextRow();
        }
        s.FieldLine += 9;
    }
    if (next_row) {
        s.CharRow += 1;
        s.RowLinesLeft = CRTC_ScanLinesPerChar;
        s.RowLine = 0;
        if (s.CharRow == CRTC_VerticalSyncPos && s.CharRow <= CRTC_VerticalTotal) {
            SystemViaCA1(1);
            TeletextVSyncPending = 1;  // the pulse lasts one poll
            MonitorSyncPulse();
        }
    }

    if (s.CharRow > CRTC_VerticalTotal) {
        StartField();
    } else if (s.CharRow == -1) {
        AdvanceVideo(LinePeriod());
    } else {
        // The period of the row the next poll consumes.
        AdvanceVideo(LinePeriod() * (s.CharRow == 1 ? 9 : 10));
    }
    MonitorFreeRunCheck();
}

}  // namespace

int PictureLeft(int pitch, bool teletext)
{
    // Without a sync pulse in the line the monitor's line oscillator runs
    // free and the picture stays where it was.
    if (CRTC_HorizontalSyncPos > CRTC_HorizontalTotal)
        return 0;
    return (CRTC_HorizontalTotal + 1 - CRTC_HorizontalSyncPos) * pitch - (teletext ? 104 : 120);
}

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
    if (reg & 1) {
        // Only the entry's colour changes: the tables need not be rebuilt.
        uint8_t& entry = VideoULA_Palette[value >> 4];
        const uint8_t colour = static_cast<uint8_t>((value & 0x0F) ^ 7);
        if (entry != colour) {
            entry = colour;
            PaletteWritten = 1;
        }
    } else {
        VideoULA_ControlReg = value;
        PixelTablesValid = 0;
    }
}

namespace {
bool DisplayLocked = false;
}

uint8_t* DrawingLine(int y)
{
    if (!DisplayLocked) {
        Host->LockDisplay();
        DisplayLocked = true;
    }
    return Host->HostLinePointer(y);
}

void PollVideo()
{
    if (ScanState.TeletextField)
        PollTeletextField();
    else
        PollBitmapField();
    if (DisplayLocked) {
        Host->UnlockDisplay();
        DisplayLocked = false;
    }
    if (FieldToPresent) {
        FieldToPresent = false;
        Host->UpdateDisplay();
    }
}

int MonitorPhaseForNextPulse()
{
    // A monitor that has been waiting: the next pulse the registers give
    // lands in the middle of its capture window, so the picture is locked
    // from the first field.
    const ScanStateRecord& s = ScanState;
    const int r4 = CRTC_VerticalTotal, r7 = CRTC_VerticalSyncPos;
    if (r7 > r4)
        return 0;  // no pulse: it runs free from here
    const int row = s.CharRow < 0 ? 0 : s.CharRow;
    const int rows = row < r7 ? r7 - row : r4 + 1 - row + r7;
    const int row_cycles =
        LinePeriod() * (s.TeletextField ? 10 : CRTC_ScanLinesPerChar + 1);
    const int aim = (MonitorCaptureOpens + MonitorFreeRun) / 2 - rows * row_cycles;
    return aim > 0 ? aim : 0;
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
    ForgetTeletextRows();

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
    ScanState.CursorColumn = -1;
    MonitorElapsed = MonitorPhaseForNextPulse();
    ForgetDrawnLines();
}

void VideoResetForLoad()
{
    ScanState = {0, 0, 255, 0, nullptr, 0, 0, 0, 0, 0, -1};
    ExtraLineToggle = 0;
    TeletextFlashCounter = 25;
    TeletextFlashPhase = 1;
    TeletextVSyncPending = 0;
    std::memset(DoubleHeightPhase, 0, sizeof DoubleHeightPhase);
    CrtcFrameCounter = 0;  // the cursor's blink
    FieldToPresent = false;
    VideoInit();  // and the monitor's phase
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
    w.Zeros(4 + 4);  // once the cursor's blink; its frame count now follows the monitor
}

void SaveVideoMonitor(StateWriter& w)
{
    w.I32(MonitorElapsed);
    w.U32(CrtcFrameCounter);
    w.I32(ScanState.RowChars);
    w.I32(ScanState.CursorColumn);
}

void RestoreVideoMonitor(StateReader& r)
{
    int32_t elapsed = 0, chars = 0, column = -1;
    uint32_t frames = 0;
    r.ReadI32(elapsed);
    r.Read32(frames);
    r.ReadI32(chars);
    if (!r.ReadI32(column))
        return;  // our own chunk is checked for its full length before use
    // The oscillator retraces by itself at MonitorFreeRun; a row shows at
    // most R0 + 1 characters and the cursor is on one of them.
    MonitorElapsed = elapsed < 0 ? 0 : elapsed > MonitorFreeRun ? MonitorFreeRun : elapsed;
    CrtcFrameCounter = frames;
    ScanState.RowChars = chars < 0 ? 0 : chars > 256 ? 256 : chars;
    ScanState.CursorColumn = column < -1 || column >= ScanState.RowChars ? -1 : column;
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
    // (Version 1's cursor blink: the cursor now blinks by the 6845's frames.)
    (void)blink_due;
    (void)cursor_visible;

    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    // Each field within the values the beam can reach with 8-bit registers:
    // a row address moves on by R1 a row from a 16-bit start; the lines
    // left and the line within a row or the adjust lines go up to R9 or R5;
    // a picture without vertical sync is retraced by the monitor.
    ScanStateRecord& s = ScanState;
    s.RowAddress = clamp(f[0], 0, 0x40000);
    // The picture's line starts each field at minus the top margin.
    s.FieldLine = clamp(f[1], -BitmapTopMargin, INT32_MAX);
    s.LastFieldLines = clamp(f[2], -BitmapTopMargin, INT32_MAX);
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
}
