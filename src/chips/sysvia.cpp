// The System VIA (0xFE40-0xFE5F), the model of via.cpp with the machine's
// wiring on its ports.
//
// Port A is the slow data bus: the keyboard's column and row select
// (bits 0-3, 4-6) with the selected key read back on bit 7, and the byte
// the sound chip takes. Port B's low bits write the addressable latch IC32
// (bits 0-2 pick a latch bit, bit 3 is its level): sound write enable,
// keyboard auto-scan, the screen size and the two LEDs (Ic32... in
// sysvia.h). CA1 is vertical sync from the video; CA2 is the keyboard's
// interrupt, raised when a key is down in the scanned column (or any
// column while the keyboard scans itself). The timers are the VIA's own.
#include "chips/sysvia.h"

#include <cstring>

#include "core/cpu.h"
#include "core/frontend.h"
#include "sound/soundchip.h"
#include "core/stateio.h"

ViaState SysVia;
int64_t SysViaTrigger = NoDeadline;
const ViaKind SysViaKind = {IrqSystemVia, &SysViaTrigger};

uint8_t IC32State;
uint8_t KeyMatrix[10 * 8];
int KeysDown;
int KeyColumn;
int KeyRow;
uint8_t SlowDataBus;

namespace {

inline bool KeyDown(int column, int row) { return KeyMatrix[column * 8 + row] != 0; }

bool AnyKeyInColumn(int column)
{
    for (int row = 1; row < 8; ++row)
        if (KeyDown(column, row))
            return true;
    return false;
}

// CA2 is the keyboard's interrupt when the OS set it as a positive-edge input.
inline bool KeyboardInterruptArmed()
{
    return KeysDown > 0 && (SysVia.pcr & (ViaPcrCA2Output | ViaPcrCA2Rising)) == ViaPcrCA2Rising;
}

void RaiseKeyboardInterrupt()
{
    SysVia.ifr |= ViaIntCA2;
    ViaRefreshInterrupt(SysVia, SysViaKind);
}

void KeyboardInterruptCheck()
{
    if (IC32State & Ic32KeyboardScan)
        RaiseKeyboardInterrupt();  // auto-scan: any key down interrupts
    else if (KeyColumn <= 9 && AnyKeyInColumn(KeyColumn))
        RaiseKeyboardInterrupt();
}

// Port A's bit 7 reads the selected key.
uint8_t KeyBit() { return (KeyColumn <= 9 && KeyDown(KeyColumn, KeyRow)) ? 0x80 : 0x00; }

void WriteLatch(uint8_t value)
{
    const uint8_t old = IC32State;
    // Bits 0-2 of the byte pick the latch bit, bit 3 is its new level.
    const uint8_t bit = static_cast<uint8_t>(1 << (value & 7));
    if (value & 0x08)
        IC32State |= bit;
    else
        IC32State &= static_cast<uint8_t>(~bit);

    // The sound chip takes the byte on the bus as its enable goes high.
    if (!(old & Ic32SoundWrite) && (IC32State & Ic32SoundWrite))
        SoundChipWrite(SlowDataBus);
    if (KeyboardInterruptArmed())
        KeyboardInterruptCheck();
    SysViaRefreshLeds();
}

void WritePortA(uint8_t value)
{
    SlowDataBus = value;
    SysVia.ora = value;
    if (!(IC32State & Ic32KeyboardScan)) {
        KeyRow = (value >> 4) & 7;
        KeyColumn = value & 15;
        if (KeyboardInterruptArmed() && KeyColumn <= 9 && AnyKeyInColumn(KeyColumn))
            RaiseKeyboardInterrupt();
    }
    if (!(IC32State & Ic32SoundWrite))
        SoundChipWrite(value);
}

}  // namespace

// A register access sees the timers as they are on its own cycle.
inline void CatchUpSysVia()
{
    if (CycleCount >= SysViaTrigger)
        PollSystemVia();
}

uint8_t SysViaRead(int reg)
{
    CatchUpSysVia();
    switch (reg) {
    case 0: return static_cast<uint8_t>((SysVia.orb & SysVia.ddrb) | 0xF0);
    case 1:
        ViaPortAAccessed(SysVia, SysViaKind);
        return static_cast<uint8_t>((SysVia.ora & SysVia.ddra) | KeyBit());
    case 15: return static_cast<uint8_t>((SysVia.ora & SysVia.ddra) | KeyBit());
    default: return ViaReadCommon(SysVia, SysViaKind, reg);
    }
}

void SysViaWrite(int reg, uint8_t value)
{
    CatchUpSysVia();
    switch (reg) {
    case 0:
        SysVia.orb = value;
        // Clearing CA2 first lets a keyboard interrupt the latch raises stand.
        ViaPortBWritten(SysVia, SysViaKind);
        WriteLatch(value);
        break;
    case 1:
        WritePortA(value);
        ViaPortAAccessed(SysVia, SysViaKind);
        break;
    case 15: WritePortA(value); break;
    default: ViaWriteCommon(SysVia, SysViaKind, reg, value); break;
    }
}

void PollSystemVia() { ViaPollTimers(SysVia, SysViaKind); }

void SysViaReset()
{
    ViaReset(SysVia, SysViaKind);
    std::memset(KeyMatrix, 0, sizeof KeyMatrix);
    KeysDown = 0;
}

void SystemViaCA1(int level)
{
    if (level == (SysVia.pcr & ViaPcrCA1Rising)) {
        SysVia.ifr |= ViaIntCA1;
        ViaRefreshInterrupt(SysVia, SysViaKind);
    }
}

void MatrixKeyDown(int row, int column)
{
    if (row < 0 || row > 7 || column < 0 || column > 9)
        return;
    if (row != 0 && !KeyDown(column, row))
        KeysDown += 1;
    KeyMatrix[column * 8 + row] = 1;
    if (KeyboardInterruptArmed())
        KeyboardInterruptCheck();
}

void MatrixKeyUp(int row, int column)
{
    if (row < 0 || row > 7 || column < 0 || column > 9)
        return;
    if (row != 0 && KeyDown(column, row))
        KeysDown -= 1;
    KeyMatrix[column * 8 + row] = 0;
}

bool MatrixKeyIsDown(int row, int column)
{
    return row >= 0 && row <= 7 && column >= 0 && column <= 9 && KeyDown(column, row);
}

void SysViaRefreshLeds()
{
    if (FrontEnd) {
        SetCapsLockLed(FrontEnd, !(IC32State & Ic32CapsLockLed));
        SetShiftLockLed(FrontEnd, !(IC32State & Ic32ShiftLockLed));
    }
}

// ---- Save states

void SaveSysViaChunk(StateWriter& w) { SaveViaChunk(w, SysVia, IC32State); }

void RestoreSysViaChunk(StateReader& r)
{
    uint8_t latch;
    if (RestoreViaChunk(r, SysVia, SysViaKind, &latch))
        IC32State = latch;
}

namespace {

// The keyboard's part of our own chunk, after the VIA's, both ways; the
// restore's copy.
struct KeyboardSaved {
    uint8_t matrix[sizeof KeyMatrix];
    uint32_t column, row, bus;
};

template <class Io> bool KeyboardExactFields(Io& io, KeyboardSaved& t)
{
    return io.Bytes(KeyMatrix, t.matrix, sizeof KeyMatrix) && io.U8(KeyColumn, t.column) &&
           io.U8(KeyRow, t.row) && io.U8(SlowDataBus, t.bus);
}

}  // namespace

void SaveSysViaExact(StateWriter& w)
{
    SaveViaExact(w, SysVia);
    StateSave io(w);
    KeyboardSaved t{};
    KeyboardExactFields(io, t);
}

void RestoreSysViaExact(StateReader& r)
{
    RestoreViaExact(r, SysVia, SysViaKind);
    StateLoad io(r);
    KeyboardSaved t{};
    if (!KeyboardExactFields(io, t))
        return;
    // KeysDown counts the keys down in rows 1-7: rebuilt, not read.
    KeysDown = 0;
    for (int i = 0; i < 10 * 8; ++i) {
        KeyMatrix[i] = t.matrix[i] ? 1 : 0;
        if (KeyMatrix[i] && i % 8 != 0)
            ++KeysDown;
    }
    KeyColumn = static_cast<int>(t.column & 15);  // a port A nibble
    KeyRow = static_cast<int>(t.row & 7);
    SlowDataBus = static_cast<uint8_t>(t.bus);
}
