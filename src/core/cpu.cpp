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
#include "disc/disc8271.h"
#include "host/frontend.h"
#include "host/services.h"
#include "sound/soundchip.h"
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

int IoAccessed;

bool SkipUnsupportedOpcodes = RAVLOX_SKIP_UNSUPPORTED_OPCODES != 0;

// clang-format off
const uint8_t CycleTable[256] = {
/*        0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F */
/* 0 */   7, 6, 0, 0, 0, 3, 5, 5, 3, 2, 2, 0, 0, 4, 6, 0,
/* 1 */   2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
/* 2 */   6, 6, 0, 0, 3, 3, 5, 0, 4, 2, 2, 0, 4, 4, 6, 0,
/* 3 */   2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
/* 4 */   6, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 2, 3, 4, 6, 0,
/* 5 */   2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
/* 6 */   6, 6, 0, 0, 0, 3, 5, 0, 4, 2, 2, 0, 5, 4, 6, 0,
/* 7 */   2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
/* 8 */   2, 6, 0, 0, 3, 3, 3, 3, 2, 0, 2, 0, 4, 4, 4, 0,
/* 9 */   2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0,
/* A */   2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 0, 4, 4, 4, 4,
/* B */   2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 0, 4, 4, 4, 4,
/* C */   2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,
/* D */   2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 4, 4, 7, 0,
/* E */   2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,
/* F */   2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,
};
// clang-format on

namespace {

// N and Z for every result byte, so that setting them is one table load.
struct NZTableType {
    uint8_t v[256];
    constexpr NZTableType() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = static_cast<uint8_t>((i & 0x80) | (i == 0 ? FlagZ : 0));
    }
};
constexpr NZTableType NZ;

constexpr uint16_t NmiVector = 0xFFFA;
constexpr uint16_t ResetVector = 0xFFFC;
constexpr uint16_t IrqVector = 0xFFFE;

// ---- Memory access -----------------------------------------------------

inline uint8_t Read(uint16_t address)
{
    return address >= 0xFC00 ? ReadMemory(address) : MainMemory[address];
}

inline void Write(uint16_t address, uint8_t value)
{
    if (address < 0x8000)
        MainMemory[address] = value;
    else
        WriteMemory(address, value);
}

inline uint16_t ReadVector(uint16_t address)
{
    return static_cast<uint16_t>(ReadMemory(address) | (ReadMemory(address + 1) << 8));
}

inline void Push(uint8_t value) { MainMemory[0x100 + StackReg--] = value; }
inline uint8_t Pull() { return MainMemory[0x100 + ++StackReg]; }

// ---- Addressing modes (operands come straight from MainMemory) ----------

inline uint8_t FetchByte() { return MainMemory[ProgramCounter++]; }

inline uint16_t FetchWord()
{
    uint16_t lo = MainMemory[ProgramCounter];
    uint16_t hi = MainMemory[static_cast<uint16_t>(ProgramCounter + 1)];
    ProgramCounter += 2;
    return static_cast<uint16_t>(lo | (hi << 8));
}

inline uint8_t AddrZpX() { return static_cast<uint8_t>(FetchByte() + XReg); }
inline uint8_t AddrZpY() { return static_cast<uint8_t>(FetchByte() + YReg); }
inline uint16_t AddrAbsX() { return static_cast<uint16_t>(FetchWord() + XReg); }
inline uint16_t AddrAbsY() { return static_cast<uint16_t>(FetchWord() + YReg); }

// The pointer's high byte comes from the next address, which for a pointer
// at 0xFF is 0x0100: no wrap inside page zero.
inline uint16_t ZeroPagePointer(unsigned zp)
{
    return static_cast<uint16_t>(MainMemory[zp] | (MainMemory[zp + 1] << 8));
}

inline uint16_t AddrIndX() { return ZeroPagePointer(static_cast<uint8_t>(FetchByte() + XReg)); }
inline uint16_t AddrIndY() { return static_cast<uint16_t>(ZeroPagePointer(FetchByte()) + YReg); }

// ---- Operations ---------------------------------------------------------

inline void SetNZ(uint8_t value) { PSR = static_cast<uint8_t>((PSR & ~(FlagN | FlagZ)) | NZ.v[value]); }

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
    PSR = static_cast<uint8_t>((PSR & ~(FlagN | FlagV | FlagZ)) | (v & (FlagN | FlagV)) |
                               ((Accumulator & v) == 0 ? FlagZ : 0));
}

inline void SetNVZC(bool n, bool v, bool z, bool c)
{
    PSR = static_cast<uint8_t>((PSR & ~(FlagN | FlagV | FlagZ | FlagC)) | (n ? FlagN : 0) |
                               (v ? FlagV : 0) | (z ? FlagZ : 0) | (c ? FlagC : 0));
}

void AdcDecimal(uint8_t m)
{
    int a = Accumulator;
    int c = PSR & FlagC;
    int lo = (a & 0x0F) + (m & 0x0F) + c;
    int hi = (a & 0xF0) + (m & 0xF0);
    if (lo > 9) {
        lo = (lo + 6) & 0x0F;
        hi += 0x10;
    }
    bool n = (hi & 0x80) != 0;
    bool v = ((a & 0x80) != 0) != n;
    bool carry = false;
    if (hi > 0x90) {
        hi = (hi + 0x60) & 0xF0;
        carry = true;
    }
    bool z = ((a + m + c) & 0xFF) == 0;
    Accumulator = static_cast<uint8_t>(lo | hi);
    SetNVZC(n, v, z, carry);
}

void SbcDecimal(uint8_t m)
{
    int a = Accumulator;
    int b = 1 - (PSR & FlagC);
    int lo = (a & 0x0F) - (m & 0x0F) - b;
    int hi = (a & 0xF0) - (m & 0xF0);
    if (lo < 0) {
        lo = (lo - 6) & 0x0F;
        hi -= 0x10;
    }
    bool n = (hi & 0x80) != 0;  // two's complement bit 7
    bool v = ((a & 0x80) != 0) != n;
    bool carry = true;
    if (hi < 0) {
        hi = (hi - 0x60) & 0xF0;
        carry = false;
    }
    bool z = ((a - m - b) & 0xFF) == 0;
    Accumulator = static_cast<uint8_t>(lo | hi);
    SetNVZC(n, v, z, carry);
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

inline void Branch(bool taken)
{
    int8_t offset = static_cast<int8_t>(FetchByte());
    if (taken) {
        ProgramCounter = static_cast<uint16_t>(ProgramCounter + offset);
        InstrCycles += 1;  // 3 in all, page crossed or not
    }
}

// Interrupt entry: PC high, PC low, the status byte given, then I set.
// Every status push has bit 5 set: the chip has no storage behind it and
// it reads as 1, which programs (and the standard functional test) rely
// on. PHP and BRK push B set as well; an IRQ pushes it clear.
inline void EnterInterrupt(uint8_t pushed_status, uint16_t vector)
{
    Push(static_cast<uint8_t>(ProgramCounter >> 8));
    Push(static_cast<uint8_t>(ProgramCounter));
    Push(pushed_status);
    PSR |= FlagI;
    ProgramCounter = ReadVector(vector);
}

// ---- Unsupported opcodes ------------------------------------------------

constexpr uint8_t SkipByNibble[16] = {1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 2, 0, 2, 2};

void DumpMainMemory()
{
    std::fprintf(stderr, "Dumping main memory\n");
    std::FILE* bottom = std::fopen("memdump_bottom", "wb");
    std::FILE* top = bottom ? std::fopen("memdump_top", "wb") : nullptr;
    if (!bottom || !top) {
        std::fprintf(stderr, "Couldn't open memory dump files\n");
        if (bottom)
            std::fclose(bottom);
        return;
    }
    std::fwrite(MainMemory, 1, 0x4000, bottom);
    std::fwrite(MainMemory + 0x4000, 1, 0x4000, top);
    std::fclose(bottom);
    std::fclose(top);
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
        std::exit(EXIT_FAILURE);
}

__attribute__((noinline, cold)) void UnsupportedOpcode(uint8_t opcode)
{
    if (!SkipUnsupportedOpcodes)
        ReportUnsupportedOpcode(opcode);
    ProgramCounter = static_cast<uint16_t>(ProgramCounter + SkipByNibble[opcode & 0x0F]);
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

// The earliest moment any chip wants polling.
inline int64_t EarliestDeadline()
{
    int64_t t = VideoTrigger;
    if (SysViaTrigger < t)
        t = SysViaTrigger;
    if (UserViaTrigger < t)
        t = UserViaTrigger;
    if (Disc8271Trigger < t)
        t = Disc8271Trigger;
    if (AdcTrigger < t)
        t = AdcTrigger;
    if (SampleTrigger < t)
        t = SampleTrigger;
    return t;
}

// Each chip whose deadline has come, in a fixed order, then an NMI that
// rose meanwhile. NMI sources change only here or in an I/O access (which
// the instruction has already made), so this is the only place an NMI can
// start.
void ChipStep(int64_t now)
{
    const uint8_t old_nmi = NmiSources;
    if (now >= VideoTrigger)
        PollVideo();
    if (now >= SysViaTrigger)
        PollSystemVia();
    if (now >= UserViaTrigger)
        PollUserVia();
    if (now >= Disc8271Trigger)
        PollDisc8271();
    if (now >= AdcTrigger)
        CompleteAdcConversion();
    if (now >= SampleTrigger)
        GenerateSamples();
    if (NmiSources && !old_nmi) {
        EnterInterrupt(PSR | FlagU, NmiVector);
        NmiLatch = 1;
    }
}

}  // namespace

int UnsupportedOperandBytes(uint8_t opcode) { return SkipByNibble[opcode & 0x0F]; }

bool IsUnsupportedOpcode(uint8_t opcode)
{
    static const uint8_t list[] = {
        0x02, 0x03, 0x04, 0x0B, 0x0C, 0x0F, 0x12, 0x13, 0x14, 0x17, 0x1A, 0x1B, 0x1C, 0x1F,
        0x22, 0x23, 0x27, 0x2B, 0x2F, 0x32, 0x33, 0x34, 0x37, 0x3A, 0x3B, 0x3C, 0x3F, 0x42,
        0x43, 0x44, 0x47, 0x4F, 0x52, 0x53, 0x54, 0x57, 0x5A, 0x5B, 0x5C, 0x5F, 0x62, 0x63,
        0x64, 0x67, 0x6B, 0x6F, 0x72, 0x73, 0x74, 0x77, 0x7A, 0x7B, 0x7C, 0x7F, 0x80, 0x82,
        0x83, 0x89, 0x8B, 0x8F, 0x92, 0x93, 0x97, 0x9B, 0x9C, 0x9E, 0x9F, 0xAB, 0xB2, 0xBB,
        0xC2, 0xC3, 0xC7, 0xCB, 0xCF, 0xD2, 0xD3, 0xD4, 0xD7, 0xDA, 0xDB, 0xDC, 0xDF, 0xE2,
        0xE3, 0xE7, 0xEB, 0xEF, 0xF2, 0xF3, 0xF4, 0xF7, 0xFA, 0xFB, 0xFC, 0xFF,
    };
    for (uint8_t op : list)
        if (op == opcode)
            return true;
    return false;
}

void ResetCpu()
{
    ProgramCounter = ReadVector(ResetVector);
    StackReg = 0xFF;
    PSR = FlagI;
    Accumulator = XReg = YReg = 0;
    IrqSources = NmiSources = 0;
    NmiLatch = 0;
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
    // Deadlines move only in a poll or an I/O access (or between batches),
    // so the earliest of them stands until one of those happens.
    int64_t next_deadline = EarliestDeadline();
    for (; count > 0; --count) {
        const uint8_t opcode = MainMemory[ProgramCounter++];
        InstrCycles = CycleTable[opcode];

        switch (opcode) {
        // ---- Loads and stores
        case 0xA9: LoadA(FetchByte()); break;
        case 0xA5: LoadA(MainMemory[FetchByte()]); break;
        case 0xB5: LoadA(MainMemory[AddrZpX()]); break;
        case 0xAD: LoadA(Read(FetchWord())); break;
        case 0xBD: LoadA(Read(AddrAbsX())); break;
        case 0xB9: LoadA(Read(AddrAbsY())); break;
        case 0xA1: LoadA(Read(AddrIndX())); break;
        case 0xB1: LoadA(Read(AddrIndY())); break;

        case 0xA2: LoadX(FetchByte()); break;
        case 0xA6: LoadX(MainMemory[FetchByte()]); break;
        case 0xB6: LoadX(MainMemory[AddrZpY()]); break;
        case 0xAE: LoadX(Read(FetchWord())); break;
        case 0xBE: LoadX(Read(AddrAbsY())); break;

        case 0xA0: LoadY(FetchByte()); break;
        case 0xA4: LoadY(MainMemory[FetchByte()]); break;
        case 0xB4: LoadY(MainMemory[AddrZpX()]); break;
        case 0xAC: LoadY(Read(FetchWord())); break;
        case 0xBC: LoadY(Read(AddrAbsX())); break;

        case 0x85: MainMemory[FetchByte()] = Accumulator; break;
        case 0x95: MainMemory[AddrZpX()] = Accumulator; break;
        case 0x8D: Write(FetchWord(), Accumulator); break;
        case 0x9D: Write(AddrAbsX(), Accumulator); break;
        case 0x99: Write(AddrAbsY(), Accumulator); break;
        case 0x81: Write(AddrIndX(), Accumulator); break;
        case 0x91: Write(AddrIndY(), Accumulator); break;

        case 0x86: MainMemory[FetchByte()] = XReg; break;
        case 0x96: MainMemory[AddrZpY()] = XReg; break;
        case 0x8E: Write(FetchWord(), XReg); break;

        case 0x84: MainMemory[FetchByte()] = YReg; break;
        case 0x94: MainMemory[AddrZpX()] = YReg; break;
        case 0x8C: Write(FetchWord(), YReg); break;

        // ---- Transfers and stack
        case 0xAA: LoadX(Accumulator); break;
        case 0xA8: LoadY(Accumulator); break;
        case 0x8A: LoadA(XReg); break;
        case 0x98: LoadA(YReg); break;
        case 0xBA: LoadX(StackReg); break;
        case 0x9A: StackReg = XReg; break;
        case 0x48: Push(Accumulator); break;
        case 0x68: LoadA(Pull()); break;
        case 0x08: Push(PSR | FlagB | FlagU); break;
        case 0x28: PSR = Pull(); break;

        // ---- Logic and arithmetic
        case 0x09: Ora(FetchByte()); break;
        case 0x05: Ora(MainMemory[FetchByte()]); break;
        case 0x15: Ora(MainMemory[AddrZpX()]); break;
        case 0x0D: Ora(Read(FetchWord())); break;
        case 0x1D: Ora(Read(AddrAbsX())); break;
        case 0x19: Ora(Read(AddrAbsY())); break;
        case 0x01: Ora(Read(AddrIndX())); break;
        case 0x11: Ora(Read(AddrIndY())); break;

        case 0x29: And(FetchByte()); break;
        case 0x25: And(MainMemory[FetchByte()]); break;
        case 0x35: And(MainMemory[AddrZpX()]); break;
        case 0x2D: And(Read(FetchWord())); break;
        case 0x3D: And(Read(AddrAbsX())); break;
        case 0x39: And(Read(AddrAbsY())); break;
        case 0x21: And(Read(AddrIndX())); break;
        case 0x31: And(Read(AddrIndY())); break;

        case 0x49: Eor(FetchByte()); break;
        case 0x45: Eor(MainMemory[FetchByte()]); break;
        case 0x55: Eor(MainMemory[AddrZpX()]); break;
        case 0x4D: Eor(Read(FetchWord())); break;
        case 0x5D: Eor(Read(AddrAbsX())); break;
        case 0x59: Eor(Read(AddrAbsY())); break;
        case 0x41: Eor(Read(AddrIndX())); break;
        case 0x51: Eor(Read(AddrIndY())); break;

        case 0x69: Adc(FetchByte()); break;
        case 0x65: Adc(MainMemory[FetchByte()]); break;
        case 0x75: Adc(MainMemory[AddrZpX()]); break;
        case 0x6D: Adc(Read(FetchWord())); break;
        case 0x7D: Adc(Read(AddrAbsX())); break;
        case 0x79: Adc(Read(AddrAbsY())); break;
        case 0x61: Adc(Read(AddrIndX())); break;
        case 0x71: Adc(Read(AddrIndY())); break;

        case 0xE9: Sbc(FetchByte()); break;
        case 0xE5: Sbc(MainMemory[FetchByte()]); break;
        case 0xF5: Sbc(MainMemory[AddrZpX()]); break;
        case 0xED: Sbc(Read(FetchWord())); break;
        case 0xFD: Sbc(Read(AddrAbsX())); break;
        case 0xF9: Sbc(Read(AddrAbsY())); break;
        case 0xE1: Sbc(Read(AddrIndX())); break;
        case 0xF1: Sbc(Read(AddrIndY())); break;

        case 0xC9: Compare(Accumulator, FetchByte()); break;
        case 0xC5: Compare(Accumulator, MainMemory[FetchByte()]); break;
        case 0xD5: Compare(Accumulator, MainMemory[AddrZpX()]); break;
        case 0xCD: Compare(Accumulator, Read(FetchWord())); break;
        case 0xDD: Compare(Accumulator, Read(AddrAbsX())); break;
        case 0xD9: Compare(Accumulator, Read(AddrAbsY())); break;
        case 0xC1: Compare(Accumulator, Read(AddrIndX())); break;
        case 0xD1: Compare(Accumulator, Read(AddrIndY())); break;

        case 0xE0: Compare(XReg, FetchByte()); break;
        case 0xE4: Compare(XReg, MainMemory[FetchByte()]); break;
        case 0xEC: Compare(XReg, Read(FetchWord())); break;
        case 0xC0: Compare(YReg, FetchByte()); break;
        case 0xC4: Compare(YReg, MainMemory[FetchByte()]); break;
        case 0xCC: Compare(YReg, Read(FetchWord())); break;

        case 0x24: Bit(MainMemory[FetchByte()]); break;
        case 0x2C: Bit(Read(FetchWord())); break;

        // ---- Increments and decrements
        case 0xE8: LoadX(static_cast<uint8_t>(XReg + 1)); break;
        case 0xC8: LoadY(static_cast<uint8_t>(YReg + 1)); break;
        case 0xCA: LoadX(static_cast<uint8_t>(XReg - 1)); break;
        case 0x88: LoadY(static_cast<uint8_t>(YReg - 1)); break;

#define RMW_OPCODES(zp, zpx, abs, absx, op)                                                     \
    case zp: { uint8_t a = FetchByte(); MainMemory[a] = op(MainMemory[a]); } break;              \
    case zpx: { uint8_t a = AddrZpX(); MainMemory[a] = op(MainMemory[a]); } break;               \
    case abs: { uint16_t a = FetchWord(); Write(a, op(Read(a))); } break;                        \
    case absx: { uint16_t a = AddrAbsX(); Write(a, op(Read(a))); } break;

        RMW_OPCODES(0xE6, 0xF6, 0xEE, 0xFE, Inc)
        RMW_OPCODES(0xC6, 0xD6, 0xCE, 0xDE, Dec)

        // ---- Shifts and rotates
        RMW_OPCODES(0x06, 0x16, 0x0E, 0x1E, Asl)
        RMW_OPCODES(0x46, 0x56, 0x4E, 0x5E, Lsr)
        RMW_OPCODES(0x26, 0x36, 0x2E, 0x3E, Rol)
        RMW_OPCODES(0x66, 0x76, 0x6E, 0x7E, Ror)
#undef RMW_OPCODES
        case 0x0A: Accumulator = Asl(Accumulator); break;
        case 0x4A: Accumulator = Lsr(Accumulator); break;
        case 0x2A: Accumulator = Rol(Accumulator); break;
        case 0x6A: Accumulator = Ror(Accumulator); break;

        // ---- Jumps, subroutines, interrupts
        case 0x4C: ProgramCounter = FetchWord(); break;
        case 0x6C: {
            uint16_t pointer = FetchWord();
            // The high byte comes from pointer + 1, across a page if need be.
            ProgramCounter = static_cast<uint16_t>(
                Read(pointer) | (Read(static_cast<uint16_t>(pointer + 1)) << 8));
        } break;
        case 0x20: {
            uint16_t target = FetchWord();
            uint16_t last_byte = static_cast<uint16_t>(ProgramCounter - 1);
            Push(static_cast<uint8_t>(last_byte >> 8));
            Push(static_cast<uint8_t>(last_byte));
            ProgramCounter = target;
        } break;
        case 0x60: {
            uint16_t lo = Pull();
            uint16_t hi = Pull();
            ProgramCounter = static_cast<uint16_t>((lo | (hi << 8)) + 1);
        } break;
        case 0x00:
            ++ProgramCounter;  // BRK skips its padding byte
            EnterInterrupt(PSR | FlagB | FlagU, IrqVector);
            PSR |= FlagB;
            break;
        case 0x40: {
            PSR = Pull();
            uint16_t lo = Pull();
            uint16_t hi = Pull();
            ProgramCounter = static_cast<uint16_t>(lo | (hi << 8));
            NmiLatch = 0;
        } break;

        // ---- Branches
        case 0x10: Branch(!(PSR & FlagN)); break;
        case 0x30: Branch(PSR & FlagN); break;
        case 0x50: Branch(!(PSR & FlagV)); break;
        case 0x70: Branch(PSR & FlagV); break;
        case 0x90: Branch(!(PSR & FlagC)); break;
        case 0xB0: Branch(PSR & FlagC); break;
        case 0xD0: Branch(!(PSR & FlagZ)); break;
        case 0xF0: Branch(PSR & FlagZ); break;

        // ---- Flags
        case 0x18: PSR &= static_cast<uint8_t>(~FlagC); break;
        case 0x38: PSR |= FlagC; break;
        case 0x58: PSR &= static_cast<uint8_t>(~FlagI); break;
        case 0x78: PSR |= FlagI; break;
        case 0xB8: PSR &= static_cast<uint8_t>(~FlagV); break;
        case 0xD8: PSR &= static_cast<uint8_t>(~FlagD); break;
        case 0xF8: PSR |= FlagD; break;

        case 0xEA: break;

        // ---- The undocumented opcodes that programs use
        case 0x07: {  // ASL zp then ORA
            uint8_t a = FetchByte();
            MainMemory[a] = Asl(MainMemory[a]);
            Ora(MainMemory[a]);
        } break;
        case 0x4B: {  // AND #imm then LSR A
            uint8_t t = Accumulator & FetchByte();
            SetCarry(t & 0x01);
            LoadA(static_cast<uint8_t>(t >> 1));
        } break;
        case 0x87: MainMemory[FetchByte()] = Accumulator & XReg; break;
        case 0xA3: LoadX(Accumulator = Read(AddrIndX())); break;
        case 0xA7: LoadX(Accumulator = MainMemory[FetchByte()]); break;
        case 0xAF: LoadX(Accumulator = Read(FetchWord())); break;
        case 0xB3: LoadX(Accumulator = Read(AddrIndY())); break;
        case 0xB7: LoadX(Accumulator = MainMemory[AddrZpY()]); break;
        case 0xBF: LoadX(Accumulator = Read(AddrAbsY())); break;

        default: UnsupportedOpcode(opcode); break;
        }

        // ---- The step after every instruction
        if (IrqSources && !(PSR & FlagI))
            EnterInterrupt(static_cast<uint8_t>((PSR & ~FlagB) | FlagU), IrqVector);

        const int64_t now = CycleCount += InstrCycles;
        if (now >= next_deadline || IoAccessed) {
            IoAccessed = 0;
            ChipStep(now);
            next_deadline = EarliestDeadline();
        }
    }
}

void ExecuteInstructions()
{
    RunInstructions(2048);
    StatisticsStep();
}
