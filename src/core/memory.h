// The 64 KB address space, the sixteen sideways banks behind 0x8000-0xBFFF,
// the I/O decoding of 0xFC00-0xFEFF, ROM loading and the screen views.
#pragma once

#include <cstdint>

// What the processor sees: RAM 0x0000-0x7FFF, a copy of the selected bank
// at 0x8000-0xBFFF, the OS ROM at 0xC000-0xFFFF. Two bytes more follow
// 0xFFFF for the interpreter alone: it reads an instruction's operands at
// its address plus one and two, and it copies 0x0000 and 0x0001 there
// before an instruction at 0xFFFE or 0xFFFF (whose operands wrap to page
// zero). Nothing else reads or keeps them, so the machine's memory is
// still MainMemorySize bytes.
constexpr unsigned MainMemorySize = 0x10000;
constexpr unsigned MainMemoryWrapBytes = 2;
extern uint8_t MainMemory[MainMemorySize + MainMemoryWrapBytes];

// Sideways banks, ROM images and RAM alike.
extern uint8_t RomBanks[16][0x4000];

// 1 for sideways RAM; 0 for a bank loaded from a "ROM" line.
extern int RomWritable[16];

// The bank copied into 0x8000-0xBFFF, and whether that copy has been
// written since (and so is newer than the bank).
extern int PagedRomSelect;
extern int PagedRomDirty;

// Counts of the accesses made at 1 MHz since start-up: statistics only (what
// one costs is decided by the phase of the 1 MHz clock, below).
extern unsigned SlowReadCounter;
extern unsigned SlowWriteCounter;

// The accesses the Model B makes at 1 MHz: the 1 MHz bus pages
// (0xFC00-0xFDFF), the CRTC, serial controller and serial ULA
// (0xFE00-0xFE1F), both VIAs (0xFE40-0xFE7F) and the converter
// (0xFEC0-0xFEDF). Everything else runs at 2 MHz: the Video ULA and the
// paged-ROM select (0xFE20-0xFE3F), the 8271 and the network
// (0xFE80-0xFEBF), 0xFEE0-0xFEFF, page 0xFF, RAM and ROM.
constexpr bool IsOneMhzAddress(uint16_t address)
{
    // One bit per 32 bytes from 0xFC00: 0xFC00-0xFE1F, 0xFE40-0xFE7F and
    // 0xFEC0-0xFEDF.
    constexpr uint32_t one_mhz = 0x0000FFFFu | 1u << 16 | 1u << 18 | 1u << 19 | 1u << 22;
    return address >= 0xFC00 && ((one_mhz >> ((address - 0xFC00) >> 5)) & 1) != 0;
}

// A 1 MHz access waits for the 1 MHz clock: the processor's cycle is
// stretched until the end of the next whole 1 MHz cycle. The 1 MHz cycles
// start on even values of CycleCount, so an access that starts on an even
// cycle takes one 1 MHz cycle (one extra 2 MHz cycle) and one that starts on
// an odd cycle waits half a 1 MHz cycle more (two extra).
constexpr int OneMhzStretch(int64_t cycle) { return (cycle & 1) ? 2 : 1; }

// The 2 MHz cycle on which the device sees an access that starts on cycle:
// for a 1 MHz access, the start of the 1 MHz cycle it waits for.
constexpr int64_t OneMhzCycleOf(int64_t cycle) { return cycle + (cycle & 1); }

// The I/O-aware read and write. Reads at 0xFF00 and up, and below 0xFC00,
// are plain MainMemory reads; 0xFC00-0xFEFF are decoded. Writes below
// 0x8000 store; 0x8000-0xBFFF go to the paged bank if it is RAM;
// 0xFC00-0xFEFF are decoded (0xFE30 selects the paged bank); the rest of
// the ROM area ignores them.
//
// A read that no device answers (the CRTC's address register, the serial
// chips, the write-only Video ULA and paged-ROM select) gives the value
// left on the data bus: that of the access on the cycle before when it was
// one of these, otherwise the address's high byte, the processor's last
// fetch. The 1 MHz bus pages read 0.
//
// cycle is the access's cycle within the instruction being executed,
// counted from its first (CycleCount): the processor names each access's
// own. A 1 MHz access adds its stretch to InstrCycles. While the device
// handles the access, CycleCount is the cycle on which it sees it, so a
// chip that keeps time by CycleCount sees the access when it happens.
uint8_t ReadMemory(uint16_t address, int32_t cycle = 0);
void WriteMemory(uint16_t address, uint8_t value, int32_t cycle = 0);

// The status with which a failed ROM load ends the program.
constexpr int RomLoadFailureStatus = 2;

// Reads the ROM configuration file (ROM_CONFIG_LOC) and every image it
// names from ROMS_DIR, then the OS ROM, and selects bank 15. A failure
// reports itself (standard error and a message box) and ends the program.
void LoadRoms();

// Program-start state: all memory and banks zero, every bank writable,
// bank 0 selected and clean, counters zero. (LoadRoms does not do this; a
// machine reset keeps sideways RAM.)
void ResetMemory();

// A contiguous read-only view of length screen bytes from start, following
// the hardware's wrap of addresses past 0x7FFF (by IC32State bits 4-5 for
// the bitmap modes; back by 0x400 for teletext). Valid until the next call
// of the same view. length is at most ScreenViewMax (a row of 255
// characters of 8 bytes fits).
constexpr int ScreenViewMax = 2048;
const uint8_t* ScreenMemoryView(int start, int length);
const uint8_t* TeletextMemoryView(int start, int length);

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// A paged area written since it was selected goes back into its bank first,
// so the bank is what a state saves.
void CopyDirtyPagedBankBack();
// The paged ROM select chunk (the bank, a zero byte), main memory (RAM
// 0x0000-0x7FFF) and one sideways RAM bank (its number, its 16384 bytes).
void SavePagedRomSelectChunk(StateWriter& w);
void SaveMainMemoryChunk(StateWriter& w);
void SaveSidewaysBankChunk(StateWriter& w, int bank);
void RestorePagedRomSelectChunk(StateReader& r);
void RestoreMainMemoryChunk(StateReader& r);
// Returns the bank restored, or -1 when the chunk names none.
int RestoreSidewaysBankChunk(StateReader& r);
// The dirty flag and the slow-access counters.
void SaveMemoryExact(StateWriter& w);
void RestoreMemoryExact(StateReader& r);
