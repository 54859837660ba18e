// The 6502 processor and the emulation loop that drives every chip.
//
// One processor, so its registers and the machine-wide counters are plain
// globals. All counts are 2 MHz cycles.
#pragma once

#include <cstdint>

#include "core/opcodes.h"

// CycleCount and every deadline kept as a CycleCount value are 64-bit, so
// they never wrap in the life of the program (2^63 cycles is 146 000 years).
// "No deadline" is the largest value, which the counter never reaches.
//
// After every instruction the loop compares CycleCount with one deadline
// per chip (the video, the two VIAs, the 8271, the converter and the sample
// clock; ForEachChip in cpu.cpp is their order) and polls the chip whose
// deadline has come. A chip whose state runs down with time (the VIAs'
// counters, the sample clock) keeps the CycleCount at which its poll falls
// due rather than counting down itself. The loop keeps the earliest of the
// deadlines (NextChipStep) and looks at the chips only when that has come.
constexpr int64_t NoDeadline = INT64_MAX;

// Processor status bits.
enum : uint8_t {
    FlagC = 0x01,
    FlagZ = 0x02,
    FlagI = 0x04,
    FlagD = 0x08,
    FlagB = 0x10,
    FlagU = 0x20,  // unused, but real storage in PSR
    FlagV = 0x40,
    FlagN = 0x80,
};

extern uint16_t ProgramCounter;
extern uint8_t Accumulator;
extern uint8_t XReg;
extern uint8_t YReg;
extern uint8_t StackReg;
extern uint8_t PSR;

// The interrupt lines' bits in IrqSources and NmiSources.
enum : uint8_t {
    IrqSystemVia = 0x01,
    IrqUserVia = 0x02,
    NmiDisc8271 = 0x01,
};

extern int64_t CycleCount;   // cycles since program start; never reset
extern int32_t InstrCycles;  // cycles charged to the current instruction
extern uint8_t IrqSources;   // IrqSystemVia, IrqUserVia
extern uint8_t NmiSources;   // NmiDisc8271
extern int NmiLatch;         // 1 from an NMI being taken until the next RTI

// The cycles counted for sample generation since the sound was last reset.
// Every instruction's cycles go into CycleCount and into this count alike,
// so it is kept as an offset from CycleCount rather than as a second sum.
extern int64_t SampleClockBase;
inline uint64_t SampleClock() { return static_cast<uint64_t>(CycleCount - SampleClockBase); }

// Pacing and statistics.
extern int FrameCounter;        // fields started
extern int SleptCount;          // ms waited since the last statistics line
extern uint32_t LastPaceTime;   // clock after the previous pacing wait
extern uint32_t LastStatsSecond;
extern int64_t CyclesAtLastStats;
extern int FramesAtLastStats;

// The scheduler's own state: the next CycleCount at which the loop must
// look at the chips and the interrupt lines. It is the earliest chip
// deadline, or MustLookNow after an access to the I/O pages that changed the
// IRQ line or an instruction that may let a pending IRQ in. Only
// cpu.cpp and ChipsMayHaveChanged below touch it; it is here so that
// ChipsMayHaveChanged can be inline.
namespace schedule {
extern int64_t NextChipStep;
constexpr int64_t MustLookNow = INT64_MIN;
}  // namespace schedule

// The scheduler's entry for the rest of the machine, to be called by
// anything that may move a chip's deadline or change an interrupt line in
// the middle of a batch (the memory map when an access to the I/O pages
// changed the IRQ line): the loop looks at the chips and the lines
// again after the current instruction. Between batches nothing need be said: every batch
// starts by looking.
inline void ChipsMayHaveChanged() { schedule::NextChipStep = schedule::MustLookNow; }

// The cheaper entry, for a change that left the IRQ line alone (the memory
// map after most accesses to the I/O pages): the loop looks at the chips
// when the earliest of their deadlines, as they now stand, has come.
void ChipDeadlinesMayHaveMoved();

// The processor samples its IRQ line before the last cycle of each
// instruction: an interrupt asserted before then is taken after the
// instruction, one asserted later after the next. The chips' own deadlines
// say when they assert it. An access to a device on an instruction's last
// cycle may change the line after the processor has looked at it, so the
// memory map notes the line as it stood before such an access, with the
// VIAs' time-outs up to then (CatchUpViasTo).
namespace schedule {
struct LineSampled {
    int64_t end;  // the CycleCount at which the instruction ends
    uint8_t sources;
};
extern LineSampled LastCycleLine;
}  // namespace schedule
void CatchUpViasTo(int64_t cycle);

// Unsupported opcodes are skipped silently while this is true (the default,
// set at build time by RAVLOX_SKIP_UNSUPPORTED_OPCODES); otherwise each one
// is reported, memory is dumped and the user is asked whether to go on.
extern bool SkipUnsupportedOpcodes;

// Processor reset: PC from the reset vector, S = 0xFF, PSR = 0x04, A, X, Y
// and NmiLatch cleared. CycleCount, the chips' deadlines and their
// interrupt lines (IrqSources, NmiSources) are left alone: the chips keep
// driving them, so a reset that keeps the chips (BREAK) finds a pending
// interrupt still asked for.
void ResetCpu();

// Runs exactly 2048 instructions, each followed by its interrupt and chip
// step, then the once-a-second statistics line.
void ExecuteInstructions();

// Runs count instructions, each with its step, and nothing else: the body
// of ExecuteInstructions, for tests and tools that need a finer grain.
void RunInstructions(int count);

// Real-time pacing, called by the video at the start of every field: every
// second field waits until 40 ms have passed since the previous wait.
void PaceFrame();

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The processor chunk: PC, A, X, Y, S, PSR, the low 32 bits of CycleCount,
// IrqSources, NmiSources, NmiLatch and two zero bytes.
void SaveCpuChunk(StateWriter& w);
void RestoreCpuChunk(StateReader& r);

// What the processor chunk cannot hold: the whole 64-bit CycleCount, the
// sample clock's base and the field count. Restoring sets CycleCount back
// (or on) to the saved moment, so every deadline the chips restore after it
// is exact.
void SaveCpuExact(StateWriter& w);
void RestoreCpuExact(StateReader& r);
