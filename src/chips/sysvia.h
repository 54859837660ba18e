// The System VIA (0xFE40-0xFE5F): the keyboard matrix, the addressable
// latch, vertical sync on CA1 and the sound chip's data bus.
#pragma once

#include <cstdint>

#include "chips/via.h"

extern ViaState SysVia;

// The first CycleCount at which one of this VIA's counters has run below
// zero: the processor loop calls the poll from then on.
extern int64_t SysViaTrigger;
extern const ViaKind SysViaKind;

// The addressable latch: sound write enable, keyboard auto-scan, screen
// size (bits 4-5), caps-lock and shift-lock LEDs. Not changed by reset.
extern uint8_t IC32State;
enum : uint8_t {
    Ic32SoundWrite = 0x01,    // low: the sound chip takes the data bus
    Ic32KeyboardScan = 0x08,  // high: the keyboard scans itself; low: port A reads keys
    Ic32ScreenSize = 0x30,    // the screen's size, for the wrap of its addresses
    Ic32CapsLockLed = 0x40,   // low: the LED is lit
    Ic32ShiftLockLed = 0x80,  // low: the LED is lit
};

// The keyboard: 10 columns x 8 rows, index column * 8 + row, 1 = down.
// Row 0 holds SHIFT and CTRL, which never interrupt and are not counted.
extern uint8_t KeyMatrix[10 * 8];
extern int KeysDown;     // keys down in rows 1-7
extern int KeyColumn;    // key selected by the last port A write
extern int KeyRow;
extern uint8_t SlowDataBus;  // last byte written to port A

// Key presses from the host; rows outside 0-7 and columns outside 0-9 are
// ignored.
void MatrixKeyDown(int row, int column);
void MatrixKeyUp(int row, int column);
bool MatrixKeyIsDown(int row, int column);

// The vertical-sync input (CA1).
void SystemViaCA1(int level);

uint8_t SysViaRead(int reg);
void SysViaWrite(int reg, uint8_t value);
void PollSystemVia();
void SysViaReset();

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The System VIA's chunk after its number byte; the last byte is IC32State.
void SaveSysViaChunk(StateWriter& w);
void RestoreSysViaChunk(StateReader& r);
// The VIA exactly, the keyboard matrix, the key selected and the data bus.
void SaveSysViaExact(StateWriter& w);
void RestoreSysViaExact(StateReader& r);
// The caps-lock and shift-lock LEDs from the latch as it stands.
void SysViaRefreshLeds();
