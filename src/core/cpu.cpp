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
#include <cstring>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/memory.h"
#include "core/support.h"
#include "disc/disc8271.h"
#include "core/frontend.h"
#include "core/services.h"
#include "sound/soundchip.h"
#include "core/stateio.h"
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

// The interpreter's helpers are always inlined: the state they are handed
// by reference can then stay in registers.
#define Hot inline __attribute__((always_inline))

// ---- The interpreter's own state
//
// For the length of a batch the processor's registers live in a local
// Core, which the compiler keeps in machine registers: the globals cost an
// address load and a store each on the handheld's ARM. Outside a batch,
// and wherever the interpreter leaves its fast path, ProgramCounter, A, X,
// Y, S, PSR, InstrCycles and CycleCount are exact. Three helpers keep that
// rule: TakeIn where a batch starts, GiveBack where it ends, and
// LeaveFastPath around anything the interpreter calls that may look at or
// change them (the chip step and the interrupts it takes, BRK's interrupt
// entry, the unsupported-opcode report and its memory dump). I/O accesses
// publish only the cycle counts (IoRead, IoWrite): no chip looks at the
// processor's registers.
//
// N and Z are kept as one word, nz, set from the result they come from: Z
// is set when its low byte is 0 and N when bit 7 or bit 8 is (bit 8 holds
// an N that comes with a zero low byte, from a pulled status byte or BIT).
//
// The 64-bit CycleCount is not counted on every instruction: left is the
// number of cycles from the instruction's start to BatchLast, counted down
// by each instruction's cycles, and CycleCount is BatchLast - left.
// BatchLast is the cycle before NextChipStep (no more than LongestRun
// away), so the step is due when left goes below zero: a sign test that
// the subtract itself sets, with no compare of its own.
struct Core {
    uintptr_t pc;  // pointer-wide: it indexes MainMemory as it is; 0-0xFFFF
                   // where an instruction starts, up to 0x10002 at its end
    uint32_t nz;
    uint8_t a, x, y, s;
    uint8_t p;     // PSR; its N and Z bits are nz's while a batch runs
    int32_t ic;    // the current instruction's cycles as they stand
    int32_t left;  // cycles from the instruction's start to BatchLast
};

constexpr int32_t LongestRun = 1 << 30;
int64_t BatchLast;
int32_t LeftAtRebase;  // BatchLast - CycleCount after Rebase

// BatchLast from NextChipStep and CycleCount; MustLookNow (or any moment
// already past) makes the deadline now, so the step follows the instruction.
inline void Rebase()
{
    const int64_t now = CycleCount;
    const int64_t step = NextChipStep;
    const int64_t deadline = step <= now ? now : step - now > LongestRun ? now + LongestRun : step;
    BatchLast = deadline - 1;
    LeftAtRebase = static_cast<int32_t>(deadline - now) - 1;
}

Hot uint8_t StatusOf(const Core& c)
{
    return static_cast<uint8_t>((c.p & ~(FlagN | FlagZ)) | ((c.nz & 0x180) ? FlagN : 0) |
                                ((c.nz & 0xFF) == 0 ? FlagZ : 0));
}

Hot void SetStatus(Core& c, uint8_t status)
{
    c.p = status;
    c.nz = static_cast<uint32_t>(((status & FlagN) << 1) | ((status & FlagZ) ? 0 : 1));
}

Hot void TakeIn(Core& c)
{
    c.pc = ProgramCounter;
    c.a = Accumulator;
    c.x = XReg;
    c.y = YReg;
    c.s = StackReg;
    SetStatus(c, PSR);
    c.ic = InstrCycles;
    Rebase();
    c.left = LeftAtRebase;
}

Hot void GiveBack(const Core& c)
{
    ProgramCounter = static_cast<uint16_t>(c.pc);
    Accumulator = c.a;
    XReg = c.x;
    YReg = c.y;
    StackReg = c.s;
    PSR = StatusOf(c);
    InstrCycles = c.ic;
    CycleCount = BatchLast - c.left;
}

template <typename Call>
Hot void LeaveFastPath(Core& c, Call out_of_line)
{
    GiveBack(c);
    out_of_line();
    TakeIn(c);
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
//   step knows it from the end of the loop the branches go to and the
//   cost (ShortBranch), so the branches themselves, which are hot, note
//   nothing.
//
// The first is noted with the CycleCount at which its instruction ends, so
// nothing needs clearing: no other instruction ends then. The step knows
// the other two from the end of the loop the instruction went to (After).
using schedule::LastCycleLine;
uint8_t OldI;  // I before the last CLI, SEI or PLP

// ---- Memory access -----------------------------------------------------

// After an access the count is back at the instruction's start. When the
// access left NextChipStep alone (most do) and it is BatchLast + 1, a
// Rebase would give the same deadline and the same left: the left the
// instruction started with is still the count (it is 0 or more and less
// than LongestRun).
inline void RebaseAfterAccess(int32_t left)
{
    if (NextChipStep == BatchLast + 1)
        LeftAtRebase = left;
    else
        Rebase();
}

// Every data access that may reach a device names its cycle, counted back
// from the end of the instruction as it stands (1 is the last cycle): the
// memory map gives the device the cycle it happens on. Cycles added before
// it (a page crossing, an earlier 1 MHz stretch) are in c.ic already.
//
// The memory map sees the cycle counts as globals: IoRead and IoWrite,
// out of line so that the interpreter's state stays in registers, publish
// them and take back what the access changed (a 1 MHz stretch, a moved
// deadline).
__attribute__((noinline)) uint8_t IoRead(uint16_t address, int32_t cycle, int32_t ic, int32_t left)
{
    CycleCount = BatchLast - left;
    InstrCycles = ic;
    const uint8_t value = ReadMemory(address, cycle);
    RebaseAfterAccess(left);
    return value;
}

__attribute__((noinline)) void IoWrite(uint16_t address, uint8_t value, int32_t cycle, int32_t ic,
                                       int32_t left)
{
    CycleCount = BatchLast - left;
    InstrCycles = ic;
    WriteMemory(address, value, cycle);
    RebaseAfterAccess(left);
}

Hot void TakeBackCycles(Core& c)
{
    c.ic = InstrCycles;
    c.left = LeftAtRebase;
}

Hot uint8_t Read(Core& c, uint16_t address, int from_end = 1)
{
    if (address < 0xFC00)
        return MainMemory[address];
    const uint8_t value = IoRead(address, c.ic - from_end, c.ic, c.left);
    TakeBackCycles(c);
    return value;
}

Hot void Write(Core& c, uint16_t address, uint8_t value, int from_end = 1)
{
    if (address < 0x8000) {
        MainMemory[address] = value;
        return;
    }
    IoWrite(address, value, c.ic - from_end, c.ic, c.left);
    TakeBackCycles(c);
}

// The reads the processor makes and throws away, at the address before an
// index's carry: only a device can tell they happened.
Hot void DummyRead(Core& c, uint16_t address, int from_end)
{
    if (address >= 0xFC00) {
        IoRead(address, c.ic - from_end, c.ic, c.left);
        TakeBackCycles(c);
    }
}

// BRK, an IRQ or NMI and a reset read their vector on their last two
// cycles, counted from the start of the sequence.
inline uint16_t ReadVector(uint16_t address)
{
    return static_cast<uint16_t>(ReadMemory(address, InterruptCycles - 2) |
                                 (ReadMemory(address + 1, InterruptCycles - 1) << 8));
}

Hot void Push(Core& c, uint8_t value) { MainMemory[0x100 + c.s--] = value; }
Hot uint8_t Pull(Core& c) { return MainMemory[0x100 + ++c.s]; }

// ---- Addressing modes (operands come straight from MainMemory) ----------
//
// The program counter is c.pc. An instruction starts at 0-0xFFFF, and its
// operand bytes are read at c.pc as it moves on, with no wrap: at most
// 0x10001, where MainMemory has the two bytes of page zero an instruction
// at 0xFFFE or 0xFFFF reads (AtTheTopOfMemory puts them there before such
// an instruction). The count past 0xFFFF is taken back before the next
// instruction, and anything that keeps or pushes the program counter keeps
// its low 16 bits, so the 6502's wrap from 0xFFFF to 0x0000 is exact.
Hot uint8_t FetchByte(Core& c)
{
    const uint8_t value = MainMemory[c.pc];
    c.pc += 1;
    return value;
}

Hot uint16_t FetchWord(Core& c)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The 6502's order: one 16-bit load where the processor allows it at
    // any address (the handheld's ARM does not, and its compiler makes
    // the two byte loads of the portable form of it).
    uint16_t word;
    std::memcpy(&word, &MainMemory[c.pc], sizeof word);
#else
    const uint16_t word =
        static_cast<uint16_t>(MainMemory[c.pc] | (MainMemory[c.pc + 1] << 8));
#endif
    c.pc += 2;
    return word;
}

// The interpreter calls AtTheTopOfMemory before an instruction at this
// address or later. It must be 0xFFFE or lower; on the handheld's ARM it is
// 0xFF00, which fits in the compare instruction (0xFFFE would be a load
// from memory before every instruction), so the OS's entry points in its
// last page take the call too, which costs them a little and changes
// nothing else.
#if defined(__arm__)
constexpr uintptr_t TopOfMemoryCheck = 0xFF00;
#else
constexpr uintptr_t TopOfMemoryCheck = 0xFFFE;
#endif

// Before an instruction at 0xFFFE or later: the program counter back in
// 0-0xFFFF, and page zero's first two bytes after 0xFFFF for the operands
// that wrap there (an instruction reads its operands before it writes).
__attribute__((noinline, cold)) uintptr_t AtTheTopOfMemory(uintptr_t pc)
{
    MainMemory[MainMemorySize] = MainMemory[0];
    MainMemory[MainMemorySize + 1] = MainMemory[1];
    return pc & 0xFFFF;
}

Hot uint8_t AddrZpX(Core& c) { return static_cast<uint8_t>(FetchByte(c) + c.x); }
Hot uint8_t AddrZpY(Core& c) { return static_cast<uint8_t>(FetchByte(c) + c.y); }

// The indexed modes for a read: when the index carries into the high byte
// the processor spends a cycle reading at the address before the carry,
// then reads at the right one on the last cycle.
inline uint16_t BeforeCarry(uint16_t base, uint16_t address)
{
    return static_cast<uint16_t>((base & 0xFF00) | (address & 0x00FF));
}

Hot uint16_t IndexForRead(Core& c, uint16_t base, uint8_t index)
{
    const uint16_t address = static_cast<uint16_t>(base + index);
    if ((address ^ base) & 0xFF00) {
        c.ic += 1;
        DummyRead(c, BeforeCarry(base, address), 2);
    }
    return address;
}

// The indexed modes for a store or a read-modify-write, whose base cost
// has the cycle at the address before the carry, crossing or not: a store
// reads there on its last cycle but one, a read-modify-write four from the
// end (before its read, its write of the old value and of the new).
constexpr int StoreDummyRead = 2;
constexpr int ModifyDummyRead = 4;

Hot uint16_t IndexForWrite(Core& c, uint16_t base, uint8_t index, int dummy_from_end)
{
    const uint16_t address = static_cast<uint16_t>(base + index);
    DummyRead(c, BeforeCarry(base, address), dummy_from_end);
    return address;
}

Hot uint16_t AddrAbsX(Core& c) { return IndexForRead(c, FetchWord(c), c.x); }
Hot uint16_t AddrAbsY(Core& c) { return IndexForRead(c, FetchWord(c), c.y); }
Hot uint16_t AddrAbsXWrite(Core& c, int dummy_from_end)
{
    return IndexForWrite(c, FetchWord(c), c.x, dummy_from_end);
}
Hot uint16_t AddrAbsYWrite(Core& c, int dummy_from_end)
{
    return IndexForWrite(c, FetchWord(c), c.y, dummy_from_end);
}

// The pointer's high byte comes from the next byte of page zero: a pointer
// at 0xFF takes it from 0x00, as the NMOS 6502 does.
inline uint16_t ZeroPagePointer(uint8_t zp)
{
    return static_cast<uint16_t>(MainMemory[zp] | (MainMemory[static_cast<uint8_t>(zp + 1)] << 8));
}

Hot uint16_t AddrIndX(Core& c)
{
    return ZeroPagePointer(static_cast<uint8_t>(FetchByte(c) + c.x));
}
Hot uint16_t AddrIndY(Core& c) { return IndexForRead(c, ZeroPagePointer(FetchByte(c)), c.y); }
Hot uint16_t AddrIndYWrite(Core& c, int dummy_from_end)
{
    return IndexForWrite(c, ZeroPagePointer(FetchByte(c)), c.y, dummy_from_end);
}

// SHA, SHX, SHY and TAS store a register ANDed with the base address's
// high byte plus one: the value meets the address's high byte on the
// chip's internal bus as the index is added. So when the index carries
// into the high byte, the stored value replaces that byte in the address
// written too. The read before the carry is made as any store's.
Hot void StoreAndHigh(Core& c, uint16_t base, uint8_t index, uint8_t value)
{
    const uint16_t address = static_cast<uint16_t>(base + index);
    DummyRead(c, BeforeCarry(base, address), StoreDummyRead);
    const uint8_t stored = static_cast<uint8_t>(value & ((base >> 8) + 1));
    const bool carried = ((address ^ base) & 0xFF00) != 0;
    Write(c, carried ? static_cast<uint16_t>((stored << 8) | (address & 0x00FF)) : address, stored);
}

// ANE and LXA mix A with a constant that varies from chip to chip (and
// with temperature) before the AND: 0xEE is the value most often measured
// on NMOS parts, and the one the usual test suites expect.
constexpr uint8_t AneLxaConstant = 0xEE;

// ---- Operations ---------------------------------------------------------

Hot void SetNZ(Core& c, uint8_t value) { c.nz = value; }

Hot void SetCarry(Core& c, bool set) { c.p = static_cast<uint8_t>(set ? (c.p | FlagC) : (c.p & ~FlagC)); }

Hot void LoadA(Core& c, uint8_t v) { SetNZ(c, c.a = v); }
Hot void LoadX(Core& c, uint8_t v) { SetNZ(c, c.x = v); }
Hot void LoadY(Core& c, uint8_t v) { SetNZ(c, c.y = v); }

Hot void Ora(Core& c, uint8_t v) { SetNZ(c, c.a |= v); }
Hot void And(Core& c, uint8_t v) { SetNZ(c, c.a &= v); }
Hot void Eor(Core& c, uint8_t v) { SetNZ(c, c.a ^= v); }

Hot void Compare(Core& c, uint8_t reg, uint8_t v)
{
    SetCarry(c, reg >= v);
    SetNZ(c, static_cast<uint8_t>(reg - v));
}

Hot void Bit(Core& c, uint8_t v)
{
    c.p = static_cast<uint8_t>((c.p & ~FlagV) | (v & FlagV));
    c.nz = static_cast<uint32_t>((c.a & v) | ((v & FlagN) << 1));
}

Hot void SetNVZC(Core& c, bool n, bool v, bool z, bool carry)
{
    c.p = static_cast<uint8_t>((c.p & ~(FlagV | FlagC)) | (v ? FlagV : 0) | (carry ? FlagC : 0));
    c.nz = (n ? 0x100u : 0u) | (z ? 0u : 1u);
}

// The decimal modes are out of line and see the state as values, so that
// it stays in registers: they return A, PSR and nz packed in one word.
struct Packed {
    static uint32_t Of(const Core& c) { return c.a | (c.p << 8) | (c.nz << 16); }
    static void Into(Core& c, uint32_t packed)
    {
        c.a = static_cast<uint8_t>(packed);
        c.p = static_cast<uint8_t>(packed >> 8);
        c.nz = packed >> 16;
    }
};

// Decimal mode as the NMOS 6502 does it. A and C are the decimal result;
// the other flags come from the stages of the adder: for ADC, Z from the
// binary sum, N and V from the sum after the low digit's adjustment (V by
// the signed-overflow rule on it); for SBC, N, V and Z from the binary
// difference.
__attribute__((noinline)) uint32_t AdcDecimal(uint32_t state, uint8_t m)
{
    Core c;
    Packed::Into(c, state);
    const int a = c.a;
    const int carry_in = c.p & FlagC;
    int lo = (a & 0x0F) + (m & 0x0F) + carry_in;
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
    const bool z = ((a + m + carry_in) & 0xFF) == 0;
    c.a = static_cast<uint8_t>(lo | hi);
    SetNVZC(c, n, v, z, carry);
    return Packed::Of(c);
}

__attribute__((noinline)) uint32_t SbcDecimal(uint32_t state, uint8_t m)
{
    Core c;
    Packed::Into(c, state);
    const int a = c.a;
    const int b = 1 - (c.p & FlagC);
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
    c.a = static_cast<uint8_t>(lo | hi);
    SetNVZC(c, binary & 0x80, v, binary == 0, carry);
    return Packed::Of(c);
}

Hot void Adc(Core& c, uint8_t m)
{
    if (c.p & FlagD) {
        Packed::Into(c, AdcDecimal(Packed::Of(c), m));
        return;
    }
    unsigned a = c.a;
    unsigned sum = a + m + (c.p & FlagC);
    uint8_t result = static_cast<uint8_t>(sum);
    bool v = (~(a ^ m) & (a ^ result) & 0x80) != 0;
    c.a = result;
    SetNVZC(c, result & 0x80, v, result == 0, sum > 0xFF);
}

Hot void Sbc(Core& c, uint8_t m)
{
    if (c.p & FlagD) {
        Packed::Into(c, SbcDecimal(Packed::Of(c), m));
        return;
    }
    int a = c.a;
    int diff = a - m - (1 - (c.p & FlagC));
    uint8_t result = static_cast<uint8_t>(diff);
    bool v = ((a ^ m) & (a ^ result) & 0x80) != 0;
    c.a = result;
    SetNVZC(c, result & 0x80, v, result == 0, diff >= 0);
}

Hot uint8_t Asl(Core& c, uint8_t v)
{
    SetCarry(c, v & 0x80);
    v = static_cast<uint8_t>(v << 1);
    SetNZ(c, v);
    return v;
}

Hot uint8_t Lsr(Core& c, uint8_t v)
{
    SetCarry(c, v & 0x01);
    v = static_cast<uint8_t>(v >> 1);
    SetNZ(c, v);
    return v;
}

Hot uint8_t Rol(Core& c, uint8_t v)
{
    uint8_t r = static_cast<uint8_t>((v << 1) | (c.p & FlagC));
    SetCarry(c, v & 0x80);
    SetNZ(c, r);
    return r;
}

Hot uint8_t Ror(Core& c, uint8_t v)
{
    uint8_t r = static_cast<uint8_t>((v >> 1) | ((c.p & FlagC) << 7));
    SetCarry(c, v & 0x01);
    SetNZ(c, r);
    return r;
}

Hot uint8_t Inc(Core& c, uint8_t v)
{
    SetNZ(c, ++v);
    return v;
}

Hot uint8_t Dec(Core& c, uint8_t v)
{
    SetNZ(c, --v);
    return v;
}

// The operation of a read-modify-write, as an object whose call is inlined
// (a pointer to the function would be called through, with the state).
#define OpOf(op) [](Core& k, uint8_t v) __attribute__((always_inline)) { return op(k, v); }

// Read-modify-write: page zero directly; anywhere else through the map.
template <typename Op>
Hot void ModifyZeroPage(Core& c, uint8_t address, Op op)
{
    MainMemory[address] = op(c, MainMemory[address]);
}

// Elsewhere the processor reads the byte, writes it back unchanged while it
// works out the new value, then writes that: a device sees both writes.
template <typename Op>
Hot void Modify(Core& c, uint16_t address, Op op)
{
    if (address < 0x8000) {
        MainMemory[address] = op(c, MainMemory[address]);
        return;
    }
    const uint8_t old = Read(c, address, 3);
    Write(c, address, old, 2);
    const uint8_t result = op(c, old);
    Write(c, address, result, 1);
}

// The undocumented read-modify-write pairs.
Hot uint8_t Slo(Core& c, uint8_t v)
{
    v = Asl(c, v);
    Ora(c, v);
    return v;
}

Hot uint8_t Rla(Core& c, uint8_t v)
{
    v = Rol(c, v);
    And(c, v);
    return v;
}

Hot uint8_t Sre(Core& c, uint8_t v)
{
    v = Lsr(c, v);
    Eor(c, v);
    return v;
}

Hot uint8_t Rra(Core& c, uint8_t v)
{
    v = Ror(c, v);
    Adc(c, v);
    return v;
}

Hot uint8_t Dcp(Core& c, uint8_t v)
{
    --v;
    Compare(c, c.a, v);
    return v;
}

Hot uint8_t Isc(Core& c, uint8_t v)
{
    ++v;
    Sbc(c, v);
    return v;
}

// ARR: AND, then ROR A, with C and V from the adder's view of the result
// (C bit 6, V bit 6 XOR bit 5). In decimal mode the NMOS 6502 also adjusts
// each digit of the rotated value as ADC would, and C says the high digit
// was adjusted; N and Z still come from the plain rotation, and V too.
__attribute__((noinline)) uint32_t Arr(uint32_t state, uint8_t m)
{
    Core c;
    Packed::Into(c, state);
    const uint8_t t = c.a & m;
    uint8_t r = static_cast<uint8_t>((t >> 1) | ((c.p & FlagC) << 7));
    const bool n = (r & 0x80) != 0;
    const bool z = r == 0;
    const bool v = ((r ^ (r << 1)) & 0x40) != 0;
    bool carry;
    if (c.p & FlagD) {
        if ((t & 0x0F) + (t & 0x01) > 5)
            r = static_cast<uint8_t>((r & 0xF0) | ((r + 6) & 0x0F));
        carry = (t & 0xF0) + (t & 0x10) > 0x50;
        if (carry)
            r = static_cast<uint8_t>(r + 0x60);
    } else {
        carry = (r & 0x40) != 0;
    }
    c.a = r;
    SetNVZC(c, n, v, z, carry);
    return Packed::Of(c);
}

// A taken branch costs one cycle more, and one more again when it lands in
// another page than the instruction after it.
Hot void Branch(Core& c, bool taken)
{
    int8_t offset = static_cast<int8_t>(FetchByte(c));
    if (taken) {
        const uintptr_t target = (c.pc + offset) & 0xFFFF;
        c.ic += ((target ^ c.pc) & 0xFF00) ? 2 : 1;
        c.pc = target;
    }
}

// Interrupt entry: PC high, PC low, the status byte given, then I set.
// Every status push has bit 5 set: the chip has no storage behind it and
// it reads as 1, which programs (and the standard functional test) rely
// on. PHP and BRK push B set as well; an IRQ or NMI pushes it clear, as B
// exists only in what BRK and PHP push. It runs outside the fast path, on
// the globals.
inline void PushGlobal(uint8_t value) { MainMemory[0x100 + StackReg--] = value; }

inline void EnterInterrupt(uint8_t pushed_status, uint16_t vector)
{
    PushGlobal(static_cast<uint8_t>(ProgramCounter >> 8));
    PushGlobal(static_cast<uint8_t>(ProgramCounter));
    PushGlobal(pushed_status);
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
// already asserted, the step after it looks at the line (the deadline
// becomes the instruction's start, so it is due at its end).
Hot void MayLetIrqIn(Core& c)
{
    if (IrqSources) {
        NextChipStep = MustLookNow;
        BatchLast -= c.left + 1;
        c.left = -1;
    }
}

void ForgetSamples()
{
    LastCycleLine.end = NoDeadline;
}

}  // namespace

// A step when nothing is due and no line has changed would only work out
// the same earliest deadline again, so the access's own moves are enough.
void ChipDeadlinesMayHaveMoved()
{
    const int64_t due = EarliestDeadline();
    if (due < NextChipStep)
        NextChipStep = due;
}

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

Hot void KeepOldI(Core& c)
{
    OldI = c.p;
    MayLetIrqIn(c);
}

// What the step needs to know of the instruction it follows. Each kind has
// its own end of the loop (the branches' and CLI, SEI and PLP's are
// reached by goto), so no instruction has to keep its opcode for the step.
enum class After : uint8_t {
    Other,
    Branch,   // a branch, taken or not
    IChange,  // CLI, SEI or PLP: the step decides with I as it was
};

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
inline bool ShortBranch(After after)
{
    return after == After::Branch && InstrCycles == 3;
}

__attribute__((noinline)) void ChipStep(int64_t now, After after)
{
    uint8_t line;
    if (LastCycleLine.end == now) {
        line = LastCycleLine.sources;
    } else {
        if (SysViaTrigger <= now - 2 || UserViaTrigger <= now - 2)
            CatchUpViasTo(now - (ShortBranch(after) ? 3 : 2));
        line = IrqSources;
    }
    if (line && !((after == After::IChange ? OldI : PSR) & FlagI)) {
        EnterInterrupt(static_cast<uint8_t>((PSR & ~FlagB) | FlagU), IrqVector);
        now = CycleCount += InterruptCycles;
    }
    // Each chip's deadline is looked at once, as it stands when its turn
    // comes; the NMI line can only rise in a poll.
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
    NextChipStep = IrqWanted() ? MustLookNow : EarliestDeadline();
}

// Past BatchLast: the step when NextChipStep has come (BatchLast may be
// only LongestRun on from the last one).
__attribute__((noinline)) void StepIfDue(After after)
{
    const int64_t now = CycleCount;
    if (now >= NextChipStep)
        ChipStep(now, after);
}

// The end of every instruction: its cycles come off the count, and the
// step follows when the count goes below zero.
Hot void EndInstruction(Core& c, After after)
{
    // c.ic is hidden from the compiler here: it then subtracts once, for
    // every case, and branches on that subtract's sign (with each case's
    // constant known it copies the subtract into every case, and has to
    // test again where they meet).
    asm("" : "+r"(c.ic));
    c.left -= c.ic;
    if (c.left < 0)  // an interrupt, or a reset from the menu, moves PC
        LeaveFastPath(c, [after] { StepIfDue(after); });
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
    Core c;
    TakeIn(c);
    // Each case charges its opcode's cycles as a constant: no table load.
    //
    // With GCC and clang each case has a label too, and the opcode jumps
    // straight to its case through a table of their addresses: one
    // indirect jump, where the switch's position-independent table is a
    // load, an add and the jump (and a compare and a second branch on the
    // handheld's ARM). The switch stays the portable form of the same
    // dispatch; with the table it is never entered at the top.
#if defined(__GNUC__)
#define RAVLOX_OPCODE_LABELS 1
#define OP(code) case code: op_##code: c.pc += 1; c.ic = CycleTable[code];
#define ROW(h) &&op_0x##h##0, &&op_0x##h##1, &&op_0x##h##2, &&op_0x##h##3, &&op_0x##h##4, \
               &&op_0x##h##5, &&op_0x##h##6, &&op_0x##h##7, &&op_0x##h##8, &&op_0x##h##9, \
               &&op_0x##h##A, &&op_0x##h##B, &&op_0x##h##C, &&op_0x##h##D, &&op_0x##h##E, \
               &&op_0x##h##F
    static const void* const Cases[256] = {ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5),
                                           ROW(6), ROW(7), ROW(8), ROW(9), ROW(A), ROW(B),
                                           ROW(C), ROW(D), ROW(E), ROW(F)};
#undef ROW
#else
#define OP(code) case code: c.pc += 1; c.ic = CycleTable[code];
#endif
    for (; count > 0; --count) {
        if (__builtin_expect(c.pc >= TopOfMemoryCheck, 0))
            c.pc = AtTheTopOfMemory(c.pc);
        const uint8_t opcode = MainMemory[c.pc];

#if RAVLOX_OPCODE_LABELS
        goto* Cases[opcode];
#endif
        switch (opcode) {
        // ---- Loads and stores
        OP(0xA9) LoadA(c, FetchByte(c)); break;
        OP(0xA5) LoadA(c, MainMemory[FetchByte(c)]); break;
        OP(0xB5) LoadA(c, MainMemory[AddrZpX(c)]); break;
        OP(0xAD) LoadA(c, Read(c, FetchWord(c))); break;
        OP(0xBD) LoadA(c, Read(c, AddrAbsX(c))); break;
        OP(0xB9) LoadA(c, Read(c, AddrAbsY(c))); break;
        OP(0xA1) LoadA(c, Read(c, AddrIndX(c))); break;
        OP(0xB1) LoadA(c, Read(c, AddrIndY(c))); break;

        OP(0xA2) LoadX(c, FetchByte(c)); break;
        OP(0xA6) LoadX(c, MainMemory[FetchByte(c)]); break;
        OP(0xB6) LoadX(c, MainMemory[AddrZpY(c)]); break;
        OP(0xAE) LoadX(c, Read(c, FetchWord(c))); break;
        OP(0xBE) LoadX(c, Read(c, AddrAbsY(c))); break;

        OP(0xA0) LoadY(c, FetchByte(c)); break;
        OP(0xA4) LoadY(c, MainMemory[FetchByte(c)]); break;
        OP(0xB4) LoadY(c, MainMemory[AddrZpX(c)]); break;
        OP(0xAC) LoadY(c, Read(c, FetchWord(c))); break;
        OP(0xBC) LoadY(c, Read(c, AddrAbsX(c))); break;

        OP(0x85) MainMemory[FetchByte(c)] = c.a; break;
        OP(0x95) MainMemory[AddrZpX(c)] = c.a; break;
        OP(0x8D) Write(c, FetchWord(c), c.a); break;
        OP(0x9D) Write(c, AddrAbsXWrite(c, StoreDummyRead), c.a); break;
        OP(0x99) Write(c, AddrAbsYWrite(c, StoreDummyRead), c.a); break;
        OP(0x81) Write(c, AddrIndX(c), c.a); break;
        OP(0x91) Write(c, AddrIndYWrite(c, StoreDummyRead), c.a); break;

        OP(0x86) MainMemory[FetchByte(c)] = c.x; break;
        OP(0x96) MainMemory[AddrZpY(c)] = c.x; break;
        OP(0x8E) Write(c, FetchWord(c), c.x); break;

        OP(0x84) MainMemory[FetchByte(c)] = c.y; break;
        OP(0x94) MainMemory[AddrZpX(c)] = c.y; break;
        OP(0x8C) Write(c, FetchWord(c), c.y); break;

        // ---- Transfers and stack
        OP(0xAA) LoadX(c, c.a); break;
        OP(0xA8) LoadY(c, c.a); break;
        OP(0x8A) LoadA(c, c.x); break;
        OP(0x98) LoadA(c, c.y); break;
        OP(0xBA) LoadX(c, c.s); break;
        OP(0x9A) c.s = c.x; break;
        OP(0x48) Push(c, c.a); break;
        OP(0x68) LoadA(c, Pull(c)); break;
        OP(0x08)
            Push(c, StatusOf(c) | FlagB | FlagU);
            break;
        OP(0x28)
            KeepOldI(c);
            SetStatus(c, Pull(c));
            goto after_i_change;

        // ---- Logic and arithmetic
        OP(0x09) Ora(c, FetchByte(c)); break;
        OP(0x05) Ora(c, MainMemory[FetchByte(c)]); break;
        OP(0x15) Ora(c, MainMemory[AddrZpX(c)]); break;
        OP(0x0D) Ora(c, Read(c, FetchWord(c))); break;
        OP(0x1D) Ora(c, Read(c, AddrAbsX(c))); break;
        OP(0x19) Ora(c, Read(c, AddrAbsY(c))); break;
        OP(0x01) Ora(c, Read(c, AddrIndX(c))); break;
        OP(0x11) Ora(c, Read(c, AddrIndY(c))); break;

        OP(0x29) And(c, FetchByte(c)); break;
        OP(0x25) And(c, MainMemory[FetchByte(c)]); break;
        OP(0x35) And(c, MainMemory[AddrZpX(c)]); break;
        OP(0x2D) And(c, Read(c, FetchWord(c))); break;
        OP(0x3D) And(c, Read(c, AddrAbsX(c))); break;
        OP(0x39) And(c, Read(c, AddrAbsY(c))); break;
        OP(0x21) And(c, Read(c, AddrIndX(c))); break;
        OP(0x31) And(c, Read(c, AddrIndY(c))); break;

        OP(0x49) Eor(c, FetchByte(c)); break;
        OP(0x45) Eor(c, MainMemory[FetchByte(c)]); break;
        OP(0x55) Eor(c, MainMemory[AddrZpX(c)]); break;
        OP(0x4D) Eor(c, Read(c, FetchWord(c))); break;
        OP(0x5D) Eor(c, Read(c, AddrAbsX(c))); break;
        OP(0x59) Eor(c, Read(c, AddrAbsY(c))); break;
        OP(0x41) Eor(c, Read(c, AddrIndX(c))); break;
        OP(0x51) Eor(c, Read(c, AddrIndY(c))); break;

        OP(0x69) Adc(c, FetchByte(c)); break;
        OP(0x65) Adc(c, MainMemory[FetchByte(c)]); break;
        OP(0x75) Adc(c, MainMemory[AddrZpX(c)]); break;
        OP(0x6D) Adc(c, Read(c, FetchWord(c))); break;
        OP(0x7D) Adc(c, Read(c, AddrAbsX(c))); break;
        OP(0x79) Adc(c, Read(c, AddrAbsY(c))); break;
        OP(0x61) Adc(c, Read(c, AddrIndX(c))); break;
        OP(0x71) Adc(c, Read(c, AddrIndY(c))); break;

        OP(0xE9) Sbc(c, FetchByte(c)); break;
        OP(0xE5) Sbc(c, MainMemory[FetchByte(c)]); break;
        OP(0xF5) Sbc(c, MainMemory[AddrZpX(c)]); break;
        OP(0xED) Sbc(c, Read(c, FetchWord(c))); break;
        OP(0xFD) Sbc(c, Read(c, AddrAbsX(c))); break;
        OP(0xF9) Sbc(c, Read(c, AddrAbsY(c))); break;
        OP(0xE1) Sbc(c, Read(c, AddrIndX(c))); break;
        OP(0xF1) Sbc(c, Read(c, AddrIndY(c))); break;

        OP(0xC9) Compare(c, c.a, FetchByte(c)); break;
        OP(0xC5) Compare(c, c.a, MainMemory[FetchByte(c)]); break;
        OP(0xD5) Compare(c, c.a, MainMemory[AddrZpX(c)]); break;
        OP(0xCD) Compare(c, c.a, Read(c, FetchWord(c))); break;
        OP(0xDD) Compare(c, c.a, Read(c, AddrAbsX(c))); break;
        OP(0xD9) Compare(c, c.a, Read(c, AddrAbsY(c))); break;
        OP(0xC1) Compare(c, c.a, Read(c, AddrIndX(c))); break;
        OP(0xD1) Compare(c, c.a, Read(c, AddrIndY(c))); break;

        OP(0xE0) Compare(c, c.x, FetchByte(c)); break;
        OP(0xE4) Compare(c, c.x, MainMemory[FetchByte(c)]); break;
        OP(0xEC) Compare(c, c.x, Read(c, FetchWord(c))); break;
        OP(0xC0) Compare(c, c.y, FetchByte(c)); break;
        OP(0xC4) Compare(c, c.y, MainMemory[FetchByte(c)]); break;
        OP(0xCC) Compare(c, c.y, Read(c, FetchWord(c))); break;

        OP(0x24) Bit(c, MainMemory[FetchByte(c)]); break;
        OP(0x2C) Bit(c, Read(c, FetchWord(c))); break;

        // ---- Increments and decrements
        OP(0xE8) LoadX(c, static_cast<uint8_t>(c.x + 1)); break;
        OP(0xC8) LoadY(c, static_cast<uint8_t>(c.y + 1)); break;
        OP(0xCA) LoadX(c, static_cast<uint8_t>(c.x - 1)); break;
        OP(0x88) LoadY(c, static_cast<uint8_t>(c.y - 1)); break;

#define RMW_OPCODES(zp, zpx, abs, absx, op)                                                     \
    OP(zp) ModifyZeroPage(c, FetchByte(c), OpOf(op)); break;                                    \
    OP(zpx) ModifyZeroPage(c, AddrZpX(c), OpOf(op)); break;                                     \
    OP(abs) Modify(c, FetchWord(c), OpOf(op)); break;                                           \
    OP(absx) Modify(c, AddrAbsXWrite(c, ModifyDummyRead), OpOf(op)); break;

        RMW_OPCODES(0xE6, 0xF6, 0xEE, 0xFE, Inc)
        RMW_OPCODES(0xC6, 0xD6, 0xCE, 0xDE, Dec)

        // ---- Shifts and rotates
        RMW_OPCODES(0x06, 0x16, 0x0E, 0x1E, Asl)
        RMW_OPCODES(0x46, 0x56, 0x4E, 0x5E, Lsr)
        RMW_OPCODES(0x26, 0x36, 0x2E, 0x3E, Rol)
        RMW_OPCODES(0x66, 0x76, 0x6E, 0x7E, Ror)
        OP(0x0A) c.a = Asl(c, c.a); break;
        OP(0x4A) c.a = Lsr(c, c.a); break;
        OP(0x2A) c.a = Rol(c, c.a); break;
        OP(0x6A) c.a = Ror(c, c.a); break;

        // ---- Jumps, subroutines, interrupts
        OP(0x4C) c.pc = FetchWord(c); break;
        OP(0x6C) {
            uint16_t pointer = FetchWord(c);
            // The high byte comes from the next byte of the same page: JMP
            // (0x12FF) reads 0x12FF and 0x1200, as the NMOS 6502 does.
            const uint16_t high = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
            const uint8_t low = Read(c, pointer, 2);
            c.pc = static_cast<uint16_t>(low | (Read(c, high, 1) << 8));
        } break;
        OP(0x20) {
            // The target's high byte is fetched last, after the pushes of
            // the return address (its own address): an operand where the
            // pushes land is the pushed byte.
            const uint8_t low = FetchByte(c);
            Push(c, static_cast<uint8_t>(c.pc >> 8));
            Push(c, static_cast<uint8_t>(c.pc));
            c.pc = static_cast<uint16_t>(low | (MainMemory[c.pc] << 8));
        } break;
        OP(0x60) {
            const uint16_t lo = Pull(c);
            const uint16_t hi = Pull(c);
            const uint16_t pulled = static_cast<uint16_t>(lo | (hi << 8));
            DummyRead(c, pulled, 1);  // the last cycle reads there, then adds one
            c.pc = static_cast<uint16_t>(pulled + 1);
        } break;
        OP(0x00)
            c.pc += 1;  // BRK skips its padding byte
            LeaveFastPath(c, [] {
                EnterInterrupt(PSR | FlagB | FlagU, IrqVector);
                PSR |= FlagB;
            });
            break;
        OP(0x40) {
            SetStatus(c, Pull(c));
            uint16_t lo = Pull(c);
            uint16_t hi = Pull(c);
            c.pc = static_cast<uint16_t>(lo | (hi << 8));
            NmiLatch = 0;
            MayLetIrqIn(c);
        } break;

        // ---- Branches
        OP(0x10) Branch(c, !(c.nz & 0x180)); goto after_branch;
        OP(0x30) Branch(c, c.nz & 0x180); goto after_branch;
        OP(0x50) Branch(c, !(c.p & FlagV)); goto after_branch;
        OP(0x70) Branch(c, c.p & FlagV); goto after_branch;
        OP(0x90) Branch(c, !(c.p & FlagC)); goto after_branch;
        OP(0xB0) Branch(c, c.p & FlagC); goto after_branch;
        OP(0xD0) Branch(c, c.nz & 0xFF); goto after_branch;
        OP(0xF0) Branch(c, !(c.nz & 0xFF)); goto after_branch;

        // ---- Flags
        OP(0x18) c.p &= static_cast<uint8_t>(~FlagC); break;
        OP(0x38) c.p |= FlagC; break;
        OP(0x58)
            KeepOldI(c);
            c.p &= static_cast<uint8_t>(~FlagI);
            goto after_i_change;
        OP(0x78)
            KeepOldI(c);
            c.p |= FlagI;
            goto after_i_change;
        OP(0xB8) c.p &= static_cast<uint8_t>(~FlagV); break;
        OP(0xD8) c.p &= static_cast<uint8_t>(~FlagD); break;
        OP(0xF8) c.p |= FlagD; break;

        OP(0xEA) break;

        // ---- The stable undocumented opcodes of the NMOS 6502
        // A read-modify-write and an operation on A with the new value, in
        // the seven modes of each ((zp,X), zp, abs, (zp),Y, zp,X, abs,Y and
        // abs,X: 0x03, 0x07, 0x0F, 0x13, 0x17, 0x1B, 0x1F and so on, a row
        // of 0x20 apart), at the read-modify-write's cost.
#define UNDOCUMENTED_RMW_OPCODES(indx, zp, abs, indy, zpx, absy, absx, op)                      \
    OP(indx) Modify(c, AddrIndX(c), OpOf(op)); break;                                           \
    OP(zp) ModifyZeroPage(c, FetchByte(c), OpOf(op)); break;                                    \
    OP(abs) Modify(c, FetchWord(c), OpOf(op)); break;                                           \
    OP(indy) Modify(c, AddrIndYWrite(c, ModifyDummyRead), OpOf(op)); break;                     \
    OP(zpx) ModifyZeroPage(c, AddrZpX(c), OpOf(op)); break;                                     \
    OP(absy) Modify(c, AddrAbsYWrite(c, ModifyDummyRead), OpOf(op)); break;                     \
    OP(absx) Modify(c, AddrAbsXWrite(c, ModifyDummyRead), OpOf(op)); break;

        UNDOCUMENTED_RMW_OPCODES(0x03, 0x07, 0x0F, 0x13, 0x17, 0x1B, 0x1F, Slo)
        UNDOCUMENTED_RMW_OPCODES(0x23, 0x27, 0x2F, 0x33, 0x37, 0x3B, 0x3F, Rla)
        UNDOCUMENTED_RMW_OPCODES(0x43, 0x47, 0x4F, 0x53, 0x57, 0x5B, 0x5F, Sre)
        UNDOCUMENTED_RMW_OPCODES(0x63, 0x67, 0x6F, 0x73, 0x77, 0x7B, 0x7F, Rra)
        UNDOCUMENTED_RMW_OPCODES(0xC3, 0xC7, 0xCF, 0xD3, 0xD7, 0xDB, 0xDF, Dcp)
        UNDOCUMENTED_RMW_OPCODES(0xE3, 0xE7, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF, Isc)
#undef UNDOCUMENTED_RMW_OPCODES
#undef RMW_OPCODES
#undef OpOf

        // SAX stores A AND X; LAX loads A and X alike.
        OP(0x83) Write(c, AddrIndX(c), c.a & c.x); break;
        OP(0x87) MainMemory[FetchByte(c)] = c.a & c.x; break;
        OP(0x8F) Write(c, FetchWord(c), c.a & c.x); break;
        OP(0x97) MainMemory[AddrZpY(c)] = c.a & c.x; break;
        OP(0xA3) LoadX(c, c.a = Read(c, AddrIndX(c))); break;
        OP(0xA7) LoadX(c, c.a = MainMemory[FetchByte(c)]); break;
        OP(0xAF) LoadX(c, c.a = Read(c, FetchWord(c))); break;
        OP(0xB3) LoadX(c, c.a = Read(c, AddrIndY(c))); break;
        OP(0xB7) LoadX(c, c.a = MainMemory[AddrZpY(c)]); break;
        OP(0xBF) LoadX(c, c.a = Read(c, AddrAbsY(c))); break;

        // The operations on an immediate byte.
        // ANC: AND, and C is the result's bit 7.
#define ANC_OPCODE(code) OP(code) And(c, FetchByte(c)); SetCarry(c, c.a & 0x80); break;
        ANC_OPCODE(0x0B) ANC_OPCODE(0x2B)
#undef ANC_OPCODE
        OP(0x4B) {  // ALR: AND, then LSR A
            uint8_t t = c.a & FetchByte(c);
            SetCarry(c, t & 0x01);
            LoadA(c, static_cast<uint8_t>(t >> 1));
        } break;
        OP(0x6B) Packed::Into(c, Arr(Packed::Of(c), FetchByte(c))); break;
        OP(0xCB) {  // SBX: X = (A AND X) - imm, C and N, Z as a compare
            const uint8_t t = c.a & c.x;
            const uint8_t m = FetchByte(c);
            SetCarry(c, t >= m);
            LoadX(c, static_cast<uint8_t>(t - m));
        } break;
        OP(0xEB) Sbc(c, FetchByte(c)); break;
        OP(0x8B)  // ANE: A = (A OR constant) AND X AND imm
            LoadA(c, static_cast<uint8_t>((c.a | AneLxaConstant) & c.x & FetchByte(c)));
            break;
        OP(0xAB)  // LXA: A = X = (A OR constant) AND imm
            c.a = static_cast<uint8_t>((c.a | AneLxaConstant) & FetchByte(c));
            LoadX(c, c.a);
            break;

        // LAS: A, X and S all become the operand AND S.
        OP(0xBB) LoadX(c, c.a = c.s = Read(c, AddrAbsY(c)) & c.s); break;
        // The stores of a register AND the base's high byte plus one.
        OP(0x9F) StoreAndHigh(c, FetchWord(c), c.y, c.a & c.x); break;
        OP(0x93) StoreAndHigh(c, ZeroPagePointer(FetchByte(c)), c.y, c.a & c.x); break;
        OP(0x9E) StoreAndHigh(c, FetchWord(c), c.y, c.x); break;
        OP(0x9C) StoreAndHigh(c, FetchWord(c), c.x, c.y); break;
        OP(0x9B)  // TAS: S = A AND X, stored as SHA stores
            c.s = c.a & c.x;
            StoreAndHigh(c, FetchWord(c), c.y, c.s);
            break;

        // The NOPs: each reads what its mode reads (which a device can see)
        // and changes nothing.
        // The ones with a one-byte operand (immediate, page zero, page
        // zero,X) read nothing a device sees: they skip the byte.
#define IMPLIED_NOP(code) OP(code) break;
#define BYTE_NOP(code) OP(code) c.pc += 1; break;
#define ABSOLUTE_X_NOP(code) OP(code) Read(c, AddrAbsX(c)); break;
        IMPLIED_NOP(0x1A) IMPLIED_NOP(0x3A) IMPLIED_NOP(0x5A)
        IMPLIED_NOP(0x7A) IMPLIED_NOP(0xDA) IMPLIED_NOP(0xFA)
        BYTE_NOP(0x80) BYTE_NOP(0x82) BYTE_NOP(0x89) BYTE_NOP(0xC2) BYTE_NOP(0xE2)
        BYTE_NOP(0x04) BYTE_NOP(0x44) BYTE_NOP(0x64)
        BYTE_NOP(0x14) BYTE_NOP(0x34) BYTE_NOP(0x54) BYTE_NOP(0x74) BYTE_NOP(0xD4) BYTE_NOP(0xF4)
        OP(0x0C) Read(c, FetchWord(c)); break;
        ABSOLUTE_X_NOP(0x1C) ABSOLUTE_X_NOP(0x3C) ABSOLUTE_X_NOP(0x5C)
        ABSOLUTE_X_NOP(0x7C) ABSOLUTE_X_NOP(0xDC) ABSOLUTE_X_NOP(0xFC)
#undef IMPLIED_NOP
#undef BYTE_NOP
#undef ABSOLUTE_X_NOP

        // ---- The jams, which stop the NMOS chip dead: the opcodes Opcodes
        // (opcodes.h) marks unsupported, a test checks. Every byte has a
        // case above or here, so the switch needs no range check.
#define JAM(code) OP(code) LeaveFastPath(c, [] { UnsupportedOpcode(code); }); break;
        JAM(0x02) JAM(0x12) JAM(0x22) JAM(0x32) JAM(0x42) JAM(0x52)
        JAM(0x62) JAM(0x72) JAM(0x92) JAM(0xB2) JAM(0xD2) JAM(0xF2)
#undef JAM
        default: __builtin_unreachable();
        }

        // ---- The step after every instruction
        EndInstruction(c, After::Other);
        continue;
    after_branch:
        EndInstruction(c, After::Branch);
        continue;
    after_i_change:
        EndInstruction(c, After::IChange);
    }
#undef OP
#undef RAVLOX_OPCODE_LABELS
    GiveBack(c);
}

void ExecuteInstructions()
{
    RunInstructions(2048);
    StatisticsStep();
}

// ---- Save states

void SaveCpuChunk(StateWriter& w)
{
    // Outside a batch PSR holds N and Z exactly (see GiveBack).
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

namespace {

// Our own chunk's fields, in their order, both ways; the restore's copy.
struct CpuSaved {
    int64_t cycles;
    int64_t sample_clock;  // cycles since the sound's clock began
    int32_t frames;
};

template <class Io> bool CpuExactFields(Io& io, CpuSaved& t)
{
    return io.I64(CycleCount, t.cycles) && io.I64(CycleCount - SampleClockBase, t.sample_clock) &&
           io.I32(FrameCounter, t.frames);
}

}  // namespace

void SaveCpuExact(StateWriter& w)
{
    StateSave io(w);
    CpuSaved t{};
    CpuExactFields(io, t);
}

void RestoreCpuExact(StateReader& r)
{
    StateLoad io(r);
    CpuSaved t{};
    CpuExactFields(io, t);
    // Within 2^62 cycles (73 000 years) every deadline CycleCount + n fits.
    constexpr int64_t Limit = int64_t{1} << 62;
    CycleCount = t.cycles < 0 ? 0 : t.cycles > Limit ? Limit : t.cycles;
    if (t.sample_clock < 0 || t.sample_clock > CycleCount)
        t.sample_clock = 0;
    SampleClockBase = CycleCount - t.sample_clock;
    FrameCounter = t.frames;
    // The statistics line counts from here; the next batch looks at every
    // chip first (as every batch does).
    CyclesAtLastStats = CycleCount;
    FramesAtLastStats = FrameCounter;
    NextChipStep = MustLookNow;
    InstrCycles = 0;
}
