// The 6502 interpreter and the per-instruction chip step.
//
// This file is the program's hot path. Instruction bytes, zero page, the
// stack and most data accesses go straight to MainMemory; only reads at
// 0xFC00 and up and writes at 0x8000 and up can reach a device, so only
// those call the memory map. Chips are scheduled by plain comparisons
// against their deadlines after every instruction.
#include "core/cpu.h"

#include <cstdio>
#include <cstdlib>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/memory.h"
#include "core/support.h"
#include "disc/disc8271.h"
#include "core/frontend.h"
#include "core/services.h"
#include "sound/soundchip.h"
#include "state/stateio.h"
#include "video/video.h"

#ifndef RAVLOX_SKIP_UNSUPPORTED_OPCODES
#define RAVLOX_SKIP_UNSUPPORTED_OPCODES 1
#endif

uint16_t ProgramCounter;
uint8_t Accumulator;
uint8_t XReg;
uint8_t YReg;
uint8_t StackReg;
uint8_t PSR;

int64_t CycleCount;
int32_t InstrCycles;
uint8_t IrqSources;
uint8_t NmiSources;
int NmiLatch;
int64_t SampleClockBase;

int FrameCounter;
int SleptCount;
uint32_t LastPaceTime;
uint32_t LastStatsSecond;
int64_t CyclesAtLastStats;
int FramesAtLastStats;

int64_t schedule::NextChipStep;
schedule::LineSampled schedule::LastCycleLine;

bool SkipUnsupportedOpcodes = RAVLOX_SKIP_UNSUPPORTED_OPCODES != 0;


namespace {

using schedule::MustLookNow;
using schedule::NextChipStep;

// While a batch runs, N and Z are kept apart from PSR, as the bytes they
// come from: N is bit 7 of NValue, Z is set when ZValue is 0. An
// instruction that sets both from one result stores that byte twice, and
// nothing has to be masked in. PSR's own N and Z bits are brought up to
// date (LatchNZ) and read back (TakeNZ) by the helpers below, and by
// the instructions that push or load the whole byte.
uint8_t NValue;
uint8_t ZValue;

inline void LatchNZ()
{
    PSR = static_cast<uint8_t>((PSR & ~(FlagN | FlagZ)) | (NValue & FlagN) |
                               (ZValue == 0 ? FlagZ : 0));
}

inline void TakeNZ()
{
    NValue = PSR & FlagN;
    ZValue = (PSR & FlagZ) ? 0 : 1;
}

// The program counter and N/Z live in the interpreter's own copies for the
// length of a batch. Outside a batch, and wherever the interpreter leaves
// its fast path, ProgramCounter and PSR are exact. Three helpers keep that
// rule: TakeIn where a batch starts, GiveBack where it ends, and
// LeaveFastPath around anything the interpreter calls that may look at or
// change ProgramCounter or PSR (the chip step and the interrupts it takes,
// BRK's interrupt entry, the unsupported-opcode report and its memory
// dump). Inside LeaveFastPath's call, ProgramCounter is the one to use.
//
// I/O accesses (ReadMemory, WriteMemory) need none of this: no chip looks
// at the processor's registers.
inline uint16_t TakeIn()
{
    TakeNZ();
    return ProgramCounter;
}

inline void GiveBack(uint16_t pc)
{
    ProgramCounter = pc;
    LatchNZ();
}

template <typename Call>
inline void LeaveFastPath(uint16_t& pc, Call out_of_line)
{
    GiveBack(pc);
    out_of_line();
    pc = TakeIn();
}

constexpr uint16_t NmiVector = 0xFFFA;
constexpr uint16_t ResetVector = 0xFFFC;
constexpr uint16_t IrqVector = 0xFFFE;

// An IRQ or NMI takes seven cycles, as BRK does: two reads of the next
// opcode's address that are thrown away, three pushes and the two vector
// bytes.
constexpr int InterruptCycles = 7;

// ---- When the processor samples its interrupt line
//
// The 6502 decides whether to take an IRQ at the end of the last cycle but
// one of each instruction: a source asserted before the last cycle is taken
// after the instruction, a later one after the next instruction. Three
// things move that moment or what is seen at it:
//
// - an access on the last cycle (to a device, which may change the line
//   after it was sampled): the line as it stood before the access;
// - CLI, SEI and PLP, which change I on their last cycle: the decision is
//   made with I as it was, so an IRQ waiting for CLI comes one instruction
//   after it and one asserted before SEI is still taken (RTI's I counts at
//   once);
// - a taken branch that stays in its page, which samples on its second
//   cycle and not on its third: a source must come a cycle earlier. The
//   step knows it from the opcode and its cost (ShortBranch), so the
//   branches themselves, which are hot, note nothing.
//
// The first is noted with the CycleCount at which its instruction ends, so
// nothing needs clearing: no other instruction ends then. The step knows
// the other two from the opcode it follows.
using schedule::LastCycleLine;
uint8_t OldI;  // I before the last CLI, SEI or PLP

// ---- Memory access -----------------------------------------------------

// Every data access that may reach a device names its cycle, counted back
// from the end of the instruction as it stands (1 is the last cycle): the
// memory map gives the device the cycle it happens on. Cycles added before
// it (a page crossing, an earlier 1 MHz stretch) are in InstrCycles already.
inline uint8_t Read(uint16_t address, int from_end = 1)
{
    return address >= 0xFC00 ? ReadMemory(address, InstrCycles - from_end) : MainMemory[address];
}

inline void Write(uint16_t address, uint8_t value, int from_end = 1)
{
    if (address < 0x8000)
        MainMemory[address] = value;
    else
        WriteMemory(address, value, InstrCycles - from_end);
}

// The reads the processor makes and throws away, at the address before an
// index's carry: only a device can tell they happened.
inline void DummyRead(uint16_t address, int from_end)
{
    if (address >= 0xFC00)
        ReadMemory(address, InstrCycles - from_end);
}

// BRK, an IRQ or NMI and a reset read their vector on their last two
// cycles, counted from the start of the sequence.
inline uint16_t ReadVector(uint16_t address)
{
    return static_cast<uint16_t>(ReadMemory(address, InterruptCycles - 2) |
                                 (ReadMemory(address + 1, InterruptCycles - 1) << 8));
}

inline void Push(uint8_t value) { MainMemory[0x100 + StackReg--] = value; }
inline uint8_t Pull() { return MainMemory[0x100 + ++StackReg]; }

// ---- Addressing modes (operands come straight from MainMemory) ----------
//
// The interpreter keeps the program counter in its own copy, pc, for the
// length of a batch (TakeIn, GiveBack) and hands it to these by reference.

inline uint8_t FetchByte(uint16_t& pc) { return MainMemory[pc++]; }

inline uint16_t FetchWord(uint16_t& pc)
{
    uint16_t lo = MainMemory[pc];
    uint16_t hi = MainMemory[static_cast<uint16_t>(pc + 1)];
    pc = static_cast<uint16_t>(pc + 2);
    return static_cast<uint16_t>(lo | (hi << 8));
}

inline uint8_t AddrZpX(uint16_t& pc) { return static_cast<uint8_t>(FetchByte(pc) + XReg); }
inline uint8_t AddrZpY(uint16_t& pc) { return static_cast<uint8_t>(FetchByte(pc) + YReg); }

// The indexed modes for a read: when the index carries into the high byte
// the processor spends a cycle reading at the address before the carry,
// then reads at the right one on the last cycle.
inline uint16_t BeforeCarry(uint16_t base, uint16_t address)
{
    return static_cast<uint16_t>((base & 0xFF00) | (address & 0x00FF));
}

inline uint16_t IndexForRead(uint16_t base, uint8_t index)
{
    const uint16_t address = static_cast<uint16_t>(base + index);
    if ((address ^ base) & 0xFF00) {
        InstrCycles += 1;
        DummyRead(BeforeCarry(base, address), 2);
    }
    return address;
}

// The indexed modes for a store or a read-modify-write, whose base cost
// has the cycle at the address before the carry, crossing or not: a store
// reads there on its last cycle but one, a read-modify-write four from the
// end (before its read, its write of the old value and of the new).
constexpr int StoreDummyRead = 2;
constexpr int ModifyDummyRead = 4;

inline uint16_t IndexForWrite(uint16_t base, uint8_t index, int dummy_from_end)
{
    const uint16_t address = static_cast<uint16_t>(base + index);
    DummyRead(BeforeCarry(base, address), dummy_from_end);
    return address;
}

inline uint16_t AddrAbsX(uint16_t& pc) { return IndexForRead(FetchWord(pc), XReg); }
inline uint16_t AddrAbsY(uint16_t& pc) { return IndexForRead(FetchWord(pc), YReg); }
inline uint16_t AddrAbsXWrite(uint16_t& pc, int dummy_from_end)
{
    return IndexForWrite(FetchWord(pc), XReg, dummy_from_end);
}
inline uint16_t AddrAbsYWrite(uint16_t& pc, int dummy_from_end)
{
    return IndexForWrite(FetchWord(pc), YReg, dummy_from_end);
}

// The pointer's high byte comes from the next byte of page zero: a pointer
// at 0xFF takes it from 0x00, as the NMOS 6502 does.
inline uint16_t ZeroPagePointer(uint8_t zp)
{
    return static_cast<uint16_t>(MainMemory[zp] | (MainMemory[static_cast<uint8_t>(zp + 1)] << 8));
}

inline uint16_t AddrIndX(uint16_t& pc)
{
    return ZeroPagePointer(static_cast<uint8_t>(FetchByte(pc) + XReg));
}
inline uint16_t AddrIndY(uint16_t& pc) { return IndexForRead(ZeroPagePointer(FetchByte(pc)), YReg); }
inline uint16_t AddrIndYWrite(uint16_t& pc, int dummy_from_end)
{
    return IndexForWrite(ZeroPagePointer(FetchByte(pc)), YReg, dummy_from_end);
}

// SHA, SHX, SHY and TAS store a register ANDed with the base address's
// high byte plus one: the value meets the address's high byte on the
// chip's internal bus as the index is added. So when the index carries
// into the high byte, the stored value replaces that byte in the address
// written too. The read before the carry is made as any store's.
inline void StoreAndHigh(uint16_t base, uint8_t index, uint8_t value)
{
    const uint16_t address = static_cast<uint16_t>(base + index);
    DummyRead(BeforeCarry(base, address), StoreDummyRead);
    const uint8_t stored = static_cast<uint8_t>(value & ((base >> 8) + 1));
    const bool carried = ((address ^ base) & 0xFF00) != 0;
    Write(carried ? static_cast<uint16_t>((stored << 8) | (address & 0x00FF)) : address, stored);
}

// ANE and LXA mix A with a constant that varies from chip to chip (and
// with temperature) before the AND: 0xEE is the value most often measured
// on NMOS parts, and the one the usual test suites expect.
constexpr uint8_t AneLxaConstant = 0xEE;

// ---- Operations ---------------------------------------------------------

inline void SetNZ(uint8_t value) { NValue = ZValue = value; }

inline void SetCarry(bool set) { PSR = static_cast<uint8_t>(set ? (PSR | FlagC) : (PSR & ~FlagC)); }

inline void LoadA(uint8_t v) { SetNZ(Accumulator = v); }
inline void LoadX(uint8_t v) { SetNZ(XReg = v); }
inline void LoadY(uint8_t v) { SetNZ(YReg = v); }

inline void Ora(uint8_t v) { SetNZ(Accumulator |= v); }
inline void And(uint8_t v) { SetNZ(Accumulator &= v); }
inline void Eor(uint8_t v) { SetNZ(Accumulator ^= v); }

inline void Compare(uint8_t reg, uint8_t v)
{
    SetCarry(reg >= v);
    SetNZ(static_cast<uint8_t>(reg - v));
}

inline void Bit(uint8_t v)
{
    PSR = static_cast<uint8_t>((PSR & ~FlagV) | (v & FlagV));
    NValue = v;
    ZValue = Accumulator & v;
}

inline void SetNVZC(bool n, bool v, bool z, bool c)
{
    PSR = static_cast<uint8_t>((PSR & ~(FlagV | FlagC)) | (v ? FlagV : 0) | (c ? FlagC : 0));
    NValue = n ? FlagN : 0;
    ZValue = z ? 0 : 1;
}

// Decimal mode as the NMOS 6502 does it. A and C are the decimal result;
// the other flags come from the stages of the adder: for ADC, Z from the
// binary sum, N and V from the sum after the low digit's adjustment (V by
// the signed-overflow rule on it); for SBC, N, V and Z from the binary
// difference.
void AdcDecimal(uint8_t m)
{
    const int a = Accumulator;
    const int c = PSR & FlagC;
    int lo = (a & 0x0F) + (m & 0x0F) + c;
    int hi = (a & 0xF0) + (m & 0xF0);
    if (lo > 9) {
        lo = (lo + 6) & 0x0F;
        hi += 0x10;
    }
    const bool n = (hi & 0x80) != 0;
    const bool v = (~(a ^ m) & (a ^ hi) & 0x80) != 0;
    bool carry = false;
    if (hi > 0x90) {
        hi = (hi + 0x60) & 0xF0;
        carry = true;
    }
    const bool z = ((a + m + c) & 0xFF) == 0;
    Accumulator = static_cast<uint8_t>(lo | hi);
    SetNVZC(n, v, z, carry);
}

void SbcDecimal(uint8_t m)
{
    const int a = Accumulator;
    const int b = 1 - (PSR & FlagC);
    const uint8_t binary = static_cast<uint8_t>(a - m - b);
    const bool v = ((a ^ m) & (a ^ binary) & 0x80) != 0;
    int lo = (a & 0x0F) - (m & 0x0F) - b;
    int hi = (a & 0xF0) - (m & 0xF0);
    if (lo < 0) {
        lo = (lo - 6) & 0x0F;
        hi -= 0x10;
    }
    bool carry = true;
    if (hi < 0) {
        hi = (hi - 0x60) & 0xF0;
        carry = false;
    }
    Accumulator = static_cast<uint8_t>(lo | hi);
    SetNVZC(binary & 0x80, v, binary == 0, carry);
}

inline void Adc(uint8_t m)
{
    if (PSR & FlagD) {
        AdcDecimal(m);
        return;
    }
    unsigned a = Accumulator;
    unsigned sum = a + m + (PSR & FlagC);
    uint8_t result = static_cast<uint8_t>(sum);
    bool v = (~(a ^ m) & (a ^ result) & 0x80) != 0;
    Accumulator = result;
    SetNVZC(result & 0x80, v, result == 0, sum > 0xFF);
}

inline void Sbc(uint8_t m)
{
    if (PSR & FlagD) {
        SbcDecimal(m);
        return;
    }
    int a = Accumulator;
    int diff = a - m - (1 - (PSR & FlagC));
    uint8_t result = static_cast<uint8_t>(diff);
    bool v = ((a ^ m) & (a ^ result) & 0x80) != 0;
    Accumulator = result;
    SetNVZC(result & 0x80, v, result == 0, diff >= 0);
}

inline uint8_t Asl(uint8_t v)
{
    SetCarry(v & 0x80);
    v = static_cast<uint8_t>(v << 1);
    SetNZ(v);
    return v;
}

inline uint8_t Lsr(uint8_t v)
{
    SetCarry(v & 0x01);
    v = static_cast<uint8_t>(v >> 1);
    SetNZ(v);
    return v;
}

inline uint8_t Rol(uint8_t v)
{
    uint8_t r = static_cast<uint8_t>((v << 1) | (PSR & FlagC));
    SetCarry(v & 0x80);
    SetNZ(r);
    return r;
}

inline uint8_t Ror(uint8_t v)
{
    uint8_t r = static_cast<uint8_t>((v >> 1) | ((PSR & FlagC) << 7));
    SetCarry(v & 0x01);
    SetNZ(r);
    return r;
}

inline uint8_t Inc(uint8_t v)
{
    SetNZ(++v);
    return v;
}

inline uint8_t Dec(uint8_t v)
{
    SetNZ(--v);
    return v;
}

// Read-modify-write: page zero directly; anywhere else through the map.
template <typename Op>
inline void ModifyZeroPage(uint8_t address, Op op)
{
    MainMemory[address] = op(MainMemory[address]);
}

// Elsewhere the processor reads the byte, writes it back unchanged while it
// works out the new value, then writes that: a device sees both writes.
template <typename Op>
inline void Modify(uint16_t address, Op op)
{
    if (address < 0x8000) {
        MainMemory[address] = op(MainMemory[address]);
        return;
    }
    const uint8_t old = Read(address, 3);
    Write(address, old, 2);
    const uint8_t result = op(old);
    Write(address, result, 1);
}

// The undocumented read-modify-write pairs.
inline uint8_t Slo(uint8_t v)
{
    v = Asl(v);
    Ora(v);
    return v;
}

inline uint8_t Rla(uint8_t v)
{
    v = Rol(v);
    And(v);
    return v;
}

inline uint8_t Sre(uint8_t v)
{
    v = Lsr(v);
    Eor(v);
    return v;
}

inline uint8_t Rra(uint8_t v)
{
    v = Ror(v);
    Adc(v);
    return v;
}

inline uint8_t Dcp(uint8_t v)
{
    --v;
    Compare(Accumulator, v);
    return v;
}

inline uint8_t Isc(uint8_t v)
{
    ++v;
    Sbc(v);
    return v;
}

// ARR: AND, then ROR A, with C and V from the adder's view of the result
// (C bit 6, V bit 6 XOR bit 5). In decimal mode the NMOS 6502 also adjusts
// each digit of the rotated value as ADC would, and C says the high digit
// was adjusted; N and Z still come from the plain rotation, and V too.
void Arr(uint8_t m)
{
    const uint8_t t = Accumulator & m;
    uint8_t r = static_cast<uint8_t>((t >> 1) | ((PSR & FlagC) << 7));
    const bool n = (r & 0x80) != 0;
    const bool z = r == 0;
    const bool v = ((r ^ (r << 1)) & 0x40) != 0;
    bool c;
    if (PSR & FlagD) {
        if ((t & 0x0F) + (t & 0x01) > 5)
            r = static_cast<uint8_t>((r & 0xF0) | ((r + 6) & 0x0F));
        c = (t & 0xF0) + (t & 0x10) > 0x50;
        if (c)
            r = static_cast<uint8_t>(r + 0x60);
    } else {
        c = (r & 0x40) != 0;
    }
    Accumulator = r;
    SetNVZC(n, v, z, c);
}

// A taken branch costs one cycle more, and one more again when it lands in
// another page than the instruction after it.
inline void Branch(uint16_t& pc, bool taken)
{
    int8_t offset = static_cast<int8_t>(FetchByte(pc));
    if (taken) {
        const uint16_t target = static_cast<uint16_t>(pc + offset);
        InstrCycles += ((target ^ pc) & 0xFF00) ? 2 : 1;
        pc = target;
    }
}

// Interrupt entry: PC high, PC low, the status byte given, then I set.
// Every status push has bit 5 set: the chip has no storage behind it and
// it reads as 1, which programs (and the standard functional test) rely
// on. PHP and BRK push B set as well; an IRQ or NMI pushes it clear, as B
// exists only in what BRK and PHP push.
inline void EnterInterrupt(uint8_t pushed_status, uint16_t vector)
{
    Push(static_cast<uint8_t>(ProgramCounter >> 8));
    Push(static_cast<uint8_t>(ProgramCounter));
    Push(pushed_status);
    PSR |= FlagI;
    ProgramCounter = ReadVector(vector);
}

// ---- Unsupported opcodes ------------------------------------------------

void DumpMainMemory()
{
    std::fprintf(stderr, "Dumping main memory\n");
    // Both files or neither: a dump that fails part way must not leave the
    // last good pair half replaced.
    const WholeFile dump[2] = {{"memdump_bottom", MainMemory, 0x4000},
                               {"memdump_top", MainMemory + 0x4000, 0x4000}};
    switch (WriteFilesWhole(dump, 2)) {
    case WriteFilesResult::Written: break;
    case WriteFilesResult::CannotOpen:
        std::fprintf(stderr, "Couldn't open memory dump files\n");
        break;
    case WriteFilesResult::CannotWrite:
        std::fprintf(stderr, "Couldn't write memory dump files\n");
        break;
    }
}

void ReportUnsupportedOpcode(uint8_t opcode)
{
    static const char letters[] = "CZIDB-VNczidb-vn";
    std::fprintf(stderr, "Bad instruction handler called:\n");
    std::fprintf(stderr, "  PC=0x%x A=0x%x X=0x%x Y=0x%x S=0x%x PSR=0x%x=", ProgramCounter,
                 Accumulator, XReg, YReg, StackReg, PSR);
    for (int bit = 0; bit < 8; ++bit)
        std::fputc(letters[(PSR & (1 << bit)) ? bit : 8 + bit], stderr);
    std::fputc('\n', stderr);

    DumpMainMemory();

    char text[160];
    std::snprintf(text, sizeof text,
                  "Unsupported 6502 instruction 0x%02X at 0x%04X\n\nSKIP = instruction will be "
                  "skipped\n\nQuit = dump memory and exit",
                  opcode, static_cast<uint16_t>(ProgramCounter - 1));
    int choice = Host->MessageBox(1, "Illegal Instruction:", text, "SKIP", "QUIT", nullptr,
                                  nullptr, 1);
    if (choice == 2)
        EndProgramNow(EXIT_FAILURE);
}

__attribute__((noinline, cold)) void UnsupportedOpcode(uint8_t opcode)
{
    if (!SkipUnsupportedOpcodes) {
        ReportUnsupportedOpcode(opcode);
        // The report's box runs the host's own loop, in the middle of a
        // batch: what it did to the chips is looked at after this opcode.
        ChipsMayHaveChanged();
    }
    ProgramCounter = static_cast<uint16_t>(ProgramCounter + UnsupportedOperandBytes(opcode));
}

// ---- Statistics ----------------------------------------------------------

void StatisticsStep()
{
    uint32_t second = Host->GetTicks() >> 10;
    if (second == LastStatsSecond)
        return;
    LastStatsSecond = second;
    std::printf("frame = %d, second = %d, fps = %d, slept = %d, total cycles = %08x, cycles last "
                "second = %08x, sound buffered = %ld\n",
                FrameCounter, static_cast<int>(second), FrameCounter - FramesAtLastStats,
                SleptCount, static_cast<unsigned>(static_cast<uint32_t>(CycleCount)),
                static_cast<unsigned>(static_cast<uint32_t>(CycleCount - CyclesAtLastStats)),
                static_cast<long>(Host->SoundBufferedCount()));
    CyclesAtLastStats = CycleCount;
    FramesAtLastStats = FrameCounter;
    SleptCount = 0;
}

// The chips the loop polls, in the order it polls them: each one's
// deadline and its poll. This list is the poll order; the earliest-deadline
// computation and the chip step both walk it. A deadline is passed by
// reference, so each is read as it stands when its turn comes (a poll may
// move a later chip's). Everything here is inlined: the walk costs what the
// six comparisons written out would.
template <typename Visit>
inline void ForEachChip(Visit visit)
{
    visit(VideoTrigger, PollVideo);
    visit(SysViaTrigger, PollSystemVia);
    visit(UserViaTrigger, PollUserVia);
    visit(Disc8271Trigger, PollDisc8271);
    visit(AdcTrigger, CompleteAdcConversion);
    visit(SampleTrigger, GenerateSamples);
}

// The earliest moment any chip wants polling.
inline int64_t EarliestDeadline()
{
    // Written so that it compiles to what the six comparisons written out
    // did (measured with callgrind): <= gives the same minimum, and against
    // NoDeadline the first comparison always holds.
    int64_t t = NoDeadline;
    ForEachChip([&t](const int64_t& deadline, void (*)()) {
        t = deadline <= t ? deadline : t;
    });
    return t;
}

inline bool IrqWanted() { return IrqSources && !(PSR & FlagI); }

// After an instruction that may clear I (CLI, PLP, RTI): with a source
// already asserted, the step after it looks at the line.
inline void MayLetIrqIn()
{
    if (IrqSources)
        NextChipStep = MustLookNow;
}

void ForgetSamples()
{
    LastCycleLine.end = NoDeadline;
}

}  // namespace

// The VIAs' interrupts come at exact cycles: their time-outs are brought up
// to the moment the line is sampled.
__attribute__((noinline)) void CatchUpViasTo(int64_t sampled_at)
{
    const int64_t now = CycleCount;
    CycleCount = sampled_at;
    if (SysViaTrigger <= sampled_at)
        PollSystemVia();
    if (UserViaTrigger <= sampled_at)
        PollUserVia();
    CycleCount = now;
}

namespace {

inline void KeepOldI()
{
    OldI = PSR;
    MayLetIrqIn();
}

// CLI, SEI and PLP: the step after them decides with I as it was.
inline bool ChangesIOnItsLastCycle(uint8_t opcode)
{
    return opcode == 0x58 || opcode == 0x78 || opcode == 0x28;
}

// The step after an instruction, when something may be due: an IRQ the
// processor sampled before the instruction's last cycle (with the VIAs'
// time-outs up to then), each chip whose deadline has come in ForEachChip's
// order, then an NMI that rose meanwhile. NMI sources change only here or
// in an I/O access (which the instruction has already made), so this is
// the only place an NMI can start.
//
// Between these steps nothing can be due: every deadline is later, and an
// IRQ can only become takeable when IrqSources changes (in a poll, an I/O
// access, or between batches) or when CLI, PLP or RTI clear I with a source
// already asserted; each of those brings NextChipStep forward to now.
// A taken branch that stays in its page: three cycles (a branch makes no
// access that could stretch it).
inline bool ShortBranch(uint8_t opcode)
{
    return Opcodes[opcode].mode == AddressingMode::Relative && InstrCycles == 3;
}

__attribute__((noinline)) void ChipStep(int64_t now, uint8_t opcode)
{
    uint8_t line;
    if (LastCycleLine.end == now) {
        line = LastCycleLine.sources;
    } else {
        if (SysViaTrigger <= now - 2 || UserViaTrigger <= now - 2)
            CatchUpViasTo(now - (ShortBranch(opcode) ? 3 : 2));
        line = IrqSources;
    }
    if (line && !((ChangesIOnItsLastCycle(opcode) ? OldI : PSR) & FlagI)) {
        EnterInterrupt(static_cast<uint8_t>((PSR & ~FlagB) | FlagU), IrqVector);
        now = CycleCount += InterruptCycles;
    }
    // After an I/O access usually nothing is due yet.
    int64_t due = EarliestDeadline();
    if (now >= due) {
        const uint8_t old_nmi = NmiSources;
        ForEachChip([now](const int64_t& deadline, void (*poll)()) {
            if (now >= deadline)
                poll();
        });
        if (NmiSources && !old_nmi) {
            EnterInterrupt(static_cast<uint8_t>((PSR & ~FlagB) | FlagU), NmiVector);
            NmiLatch = 1;
            CycleCount += InterruptCycles;
        }
        due = EarliestDeadline();
    }
    NextChipStep = IrqWanted() ? MustLookNow : due;
}

}  // namespace

void ResetCpu()
{
    ProgramCounter = ReadVector(ResetVector);
    StackReg = 0xFF;
    PSR = FlagI;
    Accumulator = XReg = YReg = 0;
    NmiLatch = 0;
    // IrqSources and NmiSources are left alone: they are the chips' lines,
    // which each chip keeps equal to its own interrupt output, and resetting
    // the processor does not change the chips (BREAK resets the 8271 too,
    // and that reset takes its own line down).
}

void PaceFrame()
{
    ++FrameCounter;
    if (!(FrameCounter & 1) || !FrontEnd)
        return;
    int32_t elapsed = static_cast<int32_t>(Host->GetTicks() - LastPaceTime);
    int32_t wait = 40 - elapsed;
    if (wait > 40) {  // the clock went backwards
        Host->WaitMilliseconds(40);
        SleptCount += 40;
    } else if (wait >= 1) {
        Host->WaitMilliseconds(static_cast<uint32_t>(wait));
        SleptCount += wait;
    }
    LastPaceTime = Host->GetTicks();
}

void RunInstructions(int count)
{
    // Anything may have changed between batches.
    NextChipStep = MustLookNow;
    ForgetSamples();
    uint16_t pc = TakeIn();
    for (; count > 0; --count) {
        const uint8_t opcode = MainMemory[pc++];
        InstrCycles = CycleTable[opcode];

        switch (opcode) {
        // ---- Loads and stores
        case 0xA9: LoadA(FetchByte(pc)); break;
        case 0xA5: LoadA(MainMemory[FetchByte(pc)]); break;
        case 0xB5: LoadA(MainMemory[AddrZpX(pc)]); break;
        case 0xAD: LoadA(Read(FetchWord(pc))); break;
        case 0xBD: LoadA(Read(AddrAbsX(pc))); break;
        case 0xB9: LoadA(Read(AddrAbsY(pc))); break;
        case 0xA1: LoadA(Read(AddrIndX(pc))); break;
        case 0xB1: LoadA(Read(AddrIndY(pc))); break;

        case 0xA2: LoadX(FetchByte(pc)); break;
        case 0xA6: LoadX(MainMemory[FetchByte(pc)]); break;
        case 0xB6: LoadX(MainMemory[AddrZpY(pc)]); break;
        case 0xAE: LoadX(Read(FetchWord(pc))); break;
        case 0xBE: LoadX(Read(AddrAbsY(pc))); break;

        case 0xA0: LoadY(FetchByte(pc)); break;
        case 0xA4: LoadY(MainMemory[FetchByte(pc)]); break;
        case 0xB4: LoadY(MainMemory[AddrZpX(pc)]); break;
        case 0xAC: LoadY(Read(FetchWord(pc))); break;
        case 0xBC: LoadY(Read(AddrAbsX(pc))); break;

        case 0x85: MainMemory[FetchByte(pc)] = Accumulator; break;
        case 0x95: MainMemory[AddrZpX(pc)] = Accumulator; break;
        case 0x8D: Write(FetchWord(pc), Accumulator); break;
        case 0x9D: Write(AddrAbsXWrite(pc, StoreDummyRead), Accumulator); break;
        case 0x99: Write(AddrAbsYWrite(pc, StoreDummyRead), Accumulator); break;
        case 0x81: Write(AddrIndX(pc), Accumulator); break;
        case 0x91: Write(AddrIndYWrite(pc, StoreDummyRead), Accumulator); break;

        case 0x86: MainMemory[FetchByte(pc)] = XReg; break;
        case 0x96: MainMemory[AddrZpY(pc)] = XReg; break;
        case 0x8E: Write(FetchWord(pc), XReg); break;

        case 0x84: MainMemory[FetchByte(pc)] = YReg; break;
        case 0x94: MainMemory[AddrZpX(pc)] = YReg; break;
        case 0x8C: Write(FetchWord(pc), YReg); break;

        // ---- Transfers and stack
        case 0xAA: LoadX(Accumulator); break;
        case 0xA8: LoadY(Accumulator); break;
        case 0x8A: LoadA(XReg); break;
        case 0x98: LoadA(YReg); break;
        case 0xBA: LoadX(StackReg); break;
        case 0x9A: StackReg = XReg; break;
        case 0x48: Push(Accumulator); break;
        case 0x68: LoadA(Pull()); break;
        case 0x08:
            LatchNZ();
            Push(PSR | FlagB | FlagU);
            break;
        case 0x28:
            KeepOldI();
            PSR = Pull();
            TakeNZ();
            break;

        // ---- Logic and arithmetic
        case 0x09: Ora(FetchByte(pc)); break;
        case 0x05: Ora(MainMemory[FetchByte(pc)]); break;
        case 0x15: Ora(MainMemory[AddrZpX(pc)]); break;
        case 0x0D: Ora(Read(FetchWord(pc))); break;
        case 0x1D: Ora(Read(AddrAbsX(pc))); break;
        case 0x19: Ora(Read(AddrAbsY(pc))); break;
        case 0x01: Ora(Read(AddrIndX(pc))); break;
        case 0x11: Ora(Read(AddrIndY(pc))); break;

        case 0x29: And(FetchByte(pc)); break;
        case 0x25: And(MainMemory[FetchByte(pc)]); break;
        case 0x35: And(MainMemory[AddrZpX(pc)]); break;
        case 0x2D: And(Read(FetchWord(pc))); break;
        case 0x3D: And(Read(AddrAbsX(pc))); break;
        case 0x39: And(Read(AddrAbsY(pc))); break;
        case 0x21: And(Read(AddrIndX(pc))); break;
        case 0x31: And(Read(AddrIndY(pc))); break;

        case 0x49: Eor(FetchByte(pc)); break;
        case 0x45: Eor(MainMemory[FetchByte(pc)]); break;
        case 0x55: Eor(MainMemory[AddrZpX(pc)]); break;
        case 0x4D: Eor(Read(FetchWord(pc))); break;
        case 0x5D: Eor(Read(AddrAbsX(pc))); break;
        case 0x59: Eor(Read(AddrAbsY(pc))); break;
        case 0x41: Eor(Read(AddrIndX(pc))); break;
        case 0x51: Eor(Read(AddrIndY(pc))); break;

        case 0x69: Adc(FetchByte(pc)); break;
        case 0x65: Adc(MainMemory[FetchByte(pc)]); break;
        case 0x75: Adc(MainMemory[AddrZpX(pc)]); break;
        case 0x6D: Adc(Read(FetchWord(pc))); break;
        case 0x7D: Adc(Read(AddrAbsX(pc))); break;
        case 0x79: Adc(Read(AddrAbsY(pc))); break;
        case 0x61: Adc(Read(AddrIndX(pc))); break;
        case 0x71: Adc(Read(AddrIndY(pc))); break;

        case 0xE9: Sbc(FetchByte(pc)); break;
        case 0xE5: Sbc(MainMemory[FetchByte(pc)]); break;
        case 0xF5: Sbc(MainMemory[AddrZpX(pc)]); break;
        case 0xED: Sbc(Read(FetchWord(pc))); break;
        case 0xFD: Sbc(Read(AddrAbsX(pc))); break;
        case 0xF9: Sbc(Read(AddrAbsY(pc))); break;
        case 0xE1: Sbc(Read(AddrIndX(pc))); break;
        case 0xF1: Sbc(Read(AddrIndY(pc))); break;

        case 0xC9: Compare(Accumulator, FetchByte(pc)); break;
        case 0xC5: Compare(Accumulator, MainMemory[FetchByte(pc)]); break;
        case 0xD5: Compare(Accumulator, MainMemory[AddrZpX(pc)]); break;
        case 0xCD: Compare(Accumulator, Read(FetchWord(pc))); break;
        case 0xDD: Compare(Accumulator, Read(AddrAbsX(pc))); break;
        case 0xD9: Compare(Accumulator, Read(AddrAbsY(pc))); break;
        case 0xC1: Compare(Accumulator, Read(AddrIndX(pc))); break;
        case 0xD1: Compare(Accumulator, Read(AddrIndY(pc))); break;

        case 0xE0: Compare(XReg, FetchByte(pc)); break;
        case 0xE4: Compare(XReg, MainMemory[FetchByte(pc)]); break;
        case 0xEC: Compare(XReg, Read(FetchWord(pc))); break;
        case 0xC0: Compare(YReg, FetchByte(pc)); break;
        case 0xC4: Compare(YReg, MainMemory[FetchByte(pc)]); break;
        case 0xCC: Compare(YReg, Read(FetchWord(pc))); break;

        case 0x24: Bit(MainMemory[FetchByte(pc)]); break;
        case 0x2C: Bit(Read(FetchWord(pc))); break;

        // ---- Increments and decrements
        case 0xE8: LoadX(static_cast<uint8_t>(XReg + 1)); break;
        case 0xC8: LoadY(static_cast<uint8_t>(YReg + 1)); break;
        case 0xCA: LoadX(static_cast<uint8_t>(XReg - 1)); break;
        case 0x88: LoadY(static_cast<uint8_t>(YReg - 1)); break;

#define RMW_OPCODES(zp, zpx, abs, absx, op)                                                     \
    case zp: ModifyZeroPage(FetchByte(pc), op); break;                                            \
    case zpx: ModifyZeroPage(AddrZpX(pc), op); break;                                             \
    case abs: Modify(FetchWord(pc), op); break;                                                   \
    case absx: Modify(AddrAbsXWrite(pc, ModifyDummyRead), op); break;

        RMW_OPCODES(0xE6, 0xF6, 0xEE, 0xFE, Inc)
        RMW_OPCODES(0xC6, 0xD6, 0xCE, 0xDE, Dec)

        // ---- Shifts and rotates
        RMW_OPCODES(0x06, 0x16, 0x0E, 0x1E, Asl)
        RMW_OPCODES(0x46, 0x56, 0x4E, 0x5E, Lsr)
        RMW_OPCODES(0x26, 0x36, 0x2E, 0x3E, Rol)
        RMW_OPCODES(0x66, 0x76, 0x6E, 0x7E, Ror)
        case 0x0A: Accumulator = Asl(Accumulator); break;
        case 0x4A: Accumulator = Lsr(Accumulator); break;
        case 0x2A: Accumulator = Rol(Accumulator); break;
        case 0x6A: Accumulator = Ror(Accumulator); break;

        // ---- Jumps, subroutines, interrupts
        case 0x4C: pc = FetchWord(pc); break;
        case 0x6C: {
            uint16_t pointer = FetchWord(pc);
            // The high byte comes from the next byte of the same page: JMP
            // (0x12FF) reads 0x12FF and 0x1200, as the NMOS 6502 does.
            const uint16_t high = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
            const uint8_t low = Read(pointer, 2);
            pc = static_cast<uint16_t>(low | (Read(high, 1) << 8));
        } break;
        case 0x20: {
            // The target's high byte is fetched last, after the pushes of
            // the return address (its own address): an operand where the
            // pushes land is the pushed byte.
            const uint8_t low = FetchByte(pc);
            Push(static_cast<uint8_t>(pc >> 8));
            Push(static_cast<uint8_t>(pc));
            pc = static_cast<uint16_t>(low | (MainMemory[pc] << 8));
        } break;
        case 0x60: {
            const uint16_t lo = Pull();
            const uint16_t hi = Pull();
            const uint16_t pulled = static_cast<uint16_t>(lo | (hi << 8));
            DummyRead(pulled, 1);  // the last cycle reads there, then adds one
            pc = static_cast<uint16_t>(pulled + 1);
        } break;
        case 0x00:
            ++pc;  // BRK skips its padding byte
            LeaveFastPath(pc, [] {
                EnterInterrupt(PSR | FlagB | FlagU, IrqVector);
                PSR |= FlagB;
            });
            break;
        case 0x40: {
            PSR = Pull();
            TakeNZ();
            uint16_t lo = Pull();
            uint16_t hi = Pull();
            pc = static_cast<uint16_t>(lo | (hi << 8));
            NmiLatch = 0;
            MayLetIrqIn();
        } break;

        // ---- Branches
        case 0x10: Branch(pc, !(NValue & FlagN)); break;
        case 0x30: Branch(pc, NValue & FlagN); break;
        case 0x50: Branch(pc, !(PSR & FlagV)); break;
        case 0x70: Branch(pc, PSR & FlagV); break;
        case 0x90: Branch(pc, !(PSR & FlagC)); break;
        case 0xB0: Branch(pc, PSR & FlagC); break;
        case 0xD0: Branch(pc, ZValue != 0); break;
        case 0xF0: Branch(pc, ZValue == 0); break;

        // ---- Flags
        case 0x18: PSR &= static_cast<uint8_t>(~FlagC); break;
        case 0x38: PSR |= FlagC; break;
        case 0x58:
            KeepOldI();
            PSR &= static_cast<uint8_t>(~FlagI);
            break;
        case 0x78:
            KeepOldI();
            PSR |= FlagI;
            break;
        case 0xB8: PSR &= static_cast<uint8_t>(~FlagV); break;
        case 0xD8: PSR &= static_cast<uint8_t>(~FlagD); break;
        case 0xF8: PSR |= FlagD; break;

        case 0xEA: break;

        // ---- The stable undocumented opcodes of the NMOS 6502
        // A read-modify-write and an operation on A with the new value, in
        // the seven modes of each (x0 is the row: 0x03, 0x07, 0x0F, 0x13,
        // 0x17, 0x1B, 0x1F and so on), at the read-modify-write's cost.
#define UNDOCUMENTED_RMW_OPCODES(row, op)                                                       \
    case row + 0x03: Modify(AddrIndX(pc), op); break;                                             \
    case row + 0x07: ModifyZeroPage(FetchByte(pc), op); break;                                    \
    case row + 0x0F: Modify(FetchWord(pc), op); break;                                            \
    case row + 0x13: Modify(AddrIndYWrite(pc, ModifyDummyRead), op); break;                       \
    case row + 0x17: ModifyZeroPage(AddrZpX(pc), op); break;                                      \
    case row + 0x1B: Modify(AddrAbsYWrite(pc, ModifyDummyRead), op); break;                       \
    case row + 0x1F: Modify(AddrAbsXWrite(pc, ModifyDummyRead), op); break;

        UNDOCUMENTED_RMW_OPCODES(0x00, Slo)
        UNDOCUMENTED_RMW_OPCODES(0x20, Rla)
        UNDOCUMENTED_RMW_OPCODES(0x40, Sre)
        UNDOCUMENTED_RMW_OPCODES(0x60, Rra)
        UNDOCUMENTED_RMW_OPCODES(0xC0, Dcp)
        UNDOCUMENTED_RMW_OPCODES(0xE0, Isc)
#undef UNDOCUMENTED_RMW_OPCODES
#undef RMW_OPCODES

        // SAX stores A AND X; LAX loads A and X alike.
        case 0x83: Write(AddrIndX(pc), Accumulator & XReg); break;
        case 0x87: MainMemory[FetchByte(pc)] = Accumulator & XReg; break;
        case 0x8F: Write(FetchWord(pc), Accumulator & XReg); break;
        case 0x97: MainMemory[AddrZpY(pc)] = Accumulator & XReg; break;
        case 0xA3: LoadX(Accumulator = Read(AddrIndX(pc))); break;
        case 0xA7: LoadX(Accumulator = MainMemory[FetchByte(pc)]); break;
        case 0xAF: LoadX(Accumulator = Read(FetchWord(pc))); break;
        case 0xB3: LoadX(Accumulator = Read(AddrIndY(pc))); break;
        case 0xB7: LoadX(Accumulator = MainMemory[AddrZpY(pc)]); break;
        case 0xBF: LoadX(Accumulator = Read(AddrAbsY(pc))); break;

        // The operations on an immediate byte.
        case 0x0B:
        case 0x2B:  // ANC: AND, and C is the result's bit 7
            And(FetchByte(pc));
            SetCarry(Accumulator & 0x80);
            break;
        case 0x4B: {  // ALR: AND, then LSR A
            uint8_t t = Accumulator & FetchByte(pc);
            SetCarry(t & 0x01);
            LoadA(static_cast<uint8_t>(t >> 1));
        } break;
        case 0x6B: Arr(FetchByte(pc)); break;
        case 0xCB: {  // SBX: X = (A AND X) - imm, C and N, Z as a compare
            const uint8_t t = Accumulator & XReg;
            const uint8_t m = FetchByte(pc);
            SetCarry(t >= m);
            LoadX(static_cast<uint8_t>(t - m));
        } break;
        case 0xEB: Sbc(FetchByte(pc)); break;
        case 0x8B:  // ANE: A = (A OR constant) AND X AND imm
            LoadA(static_cast<uint8_t>((Accumulator | AneLxaConstant) & XReg & FetchByte(pc)));
            break;
        case 0xAB:  // LXA: A = X = (A OR constant) AND imm
            Accumulator = static_cast<uint8_t>((Accumulator | AneLxaConstant) & FetchByte(pc));
            LoadX(Accumulator);
            break;

        // LAS: A, X and S all become the operand AND S.
        case 0xBB: LoadX(Accumulator = StackReg = Read(AddrAbsY(pc)) & StackReg); break;
        // The stores of a register AND the base's high byte plus one.
        case 0x9F: StoreAndHigh(FetchWord(pc), YReg, Accumulator & XReg); break;
        case 0x93: StoreAndHigh(ZeroPagePointer(FetchByte(pc)), YReg, Accumulator & XReg); break;
        case 0x9E: StoreAndHigh(FetchWord(pc), YReg, XReg); break;
        case 0x9C: StoreAndHigh(FetchWord(pc), XReg, YReg); break;
        case 0x9B:  // TAS: S = A AND X, stored as SHA stores
            StackReg = Accumulator & XReg;
            StoreAndHigh(FetchWord(pc), YReg, StackReg);
            break;

        // The NOPs: each reads what its mode reads (which a device can see)
        // and changes nothing.
        case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: break;
        case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: ++pc; break;
        case 0x04: case 0x44: case 0x64: ++pc; break;
        case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: ++pc; break;
        case 0x0C: Read(FetchWord(pc)); break;
        case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
            Read(AddrAbsX(pc));
            break;

        // ---- The jams, which stop the NMOS chip dead: the opcodes Opcodes
        // (opcodes.h) marks unsupported, a test checks. Every byte has a
        // case above or here, so the switch needs no range check.
        case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52: case 0x62: case 0x72:
        case 0x92: case 0xB2: case 0xD2: case 0xF2:
            LeaveFastPath(pc, [opcode] { UnsupportedOpcode(opcode); });
            break;
        default: __builtin_unreachable();
        }

        // ---- The step after every instruction
        const int64_t now = CycleCount += InstrCycles;
        if (now >= NextChipStep)  // an interrupt, or a reset from the menu, moves PC
            LeaveFastPath(pc, [now, opcode] { ChipStep(now, opcode); });
    }
    GiveBack(pc);
}

void ExecuteInstructions()
{
    RunInstructions(2048);
    StatisticsStep();
}

// ---- Save states

void SaveCpuChunk(StateWriter& w)
{
    // Outside a batch PSR holds N and Z exactly (see LatchNZ).
    w.U16(ProgramCounter);
    w.U8(Accumulator);
    w.U8(XReg);
    w.U8(YReg);
    w.U8(StackReg);
    w.U8(PSR);
    // CycleCount is 64-bit here; the chunk holds its low 32 bits only.
    w.U32(static_cast<uint32_t>(CycleCount));
    w.U8(IrqSources);
    w.U8(NmiSources);
    w.U8(NmiLatch ? 1 : 0);
    w.Zeros(2);
}

void RestoreCpuChunk(StateReader& r)
{
    r.Get16(ProgramCounter);
    r.Get8(Accumulator);
    r.Get8(XReg);
    r.Get8(YReg);
    r.Get8(StackReg);
    r.Get8(PSR);
    uint32_t v;
    // The stored CycleCount is not used: the count keeps running (our own
    // chunk, when present, sets the exact count).
    r.Read32(v);
    // The interrupt lines are the chips' and are recomputed from them once
    // every chunk is in; these two bytes are read and not used (a bit no
    // chip owns would otherwise stay set for good).
    r.Read8(v);
    r.Read8(v);
    if (r.Read8(v))
        NmiLatch = v ? 1 : 0;
}

void SaveCpuExact(StateWriter& w)
{
    w.I64(CycleCount);
    w.I64(CycleCount - SampleClockBase);
    w.I32(FrameCounter);
}

void RestoreCpuExact(StateReader& r)
{
    int64_t cycles = 0, sample_clock = 0;
    int32_t frames = 0;
    r.ReadI64(cycles);
    r.ReadI64(sample_clock);
    r.ReadI32(frames);
    // Within 2^62 cycles (73 000 years) every deadline CycleCount + n fits.
    constexpr int64_t Limit = int64_t{1} << 62;
    CycleCount = cycles < 0 ? 0 : cycles > Limit ? Limit : cycles;
    if (sample_clock < 0 || sample_clock > CycleCount)
        sample_clock = 0;
    SampleClockBase = CycleCount - sample_clock;
    FrameCounter = frames;
    // The statistics line counts from here; the next batch looks at every
    // chip first (as every batch does).
    CyclesAtLastStats = CycleCount;
    FramesAtLastStats = FrameCounter;
    NextChipStep = MustLookNow;
    InstrCycles = 0;
}
