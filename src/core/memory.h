// The 64 KB address space, the sixteen sideways banks behind 0x8000-0xBFFF,
// the I/O decoding of 0xFC00-0xFEFF, ROM loading and the screen views.
#pragma once

#include <cstdint>

// What the processor sees: RAM 0x0000-0x7FFF, a copy of the selected bank
// at 0x8000-0xBFFF, the OS ROM at 0xC000-0xFFFF.
extern uint8_t MainMemory[0x10000];

// Sideways banks, ROM images and RAM alike.
extern uint8_t RomBanks[16][0x4000];

// 1 for sideways RAM; 0 for a bank loaded from a "ROM" line.
extern int RomWritable[16];

// The bank copied into 0x8000-0xBFFF, and whether that copy has been
// written since (and so is newer than the bank).
extern int PagedRomSelect;
extern int PagedRomDirty;

// Counts of slow (1 MHz bus) accesses; bit 3 alternates their extra cost.
extern unsigned SlowReadCounter;
extern unsigned SlowWriteCounter;

// The I/O-aware read and write. Reads at 0xFF00 and up, and below 0xFC00,
// are plain MainMemory reads; 0xFC00-0xFEFF are slow and decoded. Writes
// below 0x8000 store; 0x8000-0xBFFF go to the paged bank if it is RAM;
// 0xC000 and up are slow and decoded (0xFE30 selects the paged bank).
uint8_t ReadMemory(uint16_t address);
void WriteMemory(uint16_t address, uint8_t value);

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
