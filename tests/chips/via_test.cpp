// The two VIAs as the processor sees them: registers through the memory
// map, timers run by the processor loop, the addressable latch, the
// keyboard matrix and the interrupt lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/memory.h"
#include "disc/disc8271.h"
#include "core/frontend.h"
#include "sound/soundchip.h"
#include "video/video.h"

namespace {

// Register numbers within a VIA's 16.
enum Reg : int {
    ORB = 0,
    ORA = 1,
    DDRB = 2,
    DDRA = 3,
    T1CL = 4,
    T1CH = 5,
    T1LL = 6,
    T1LH = 7,
    T2CL = 8,
    T2CH = 9,
    SR = 10,
    ACR = 11,
    PCR = 12,
    IFR = 13,
    IER = 14,
    ORANH = 15,  // port A without handshake
};

// Interrupt flag bits.
constexpr uint8_t CA2 = 0x01, CA1 = 0x02, Timer2 = 0x20, Timer1 = 0x40, AnyIrq = 0x80;

struct Via {
    const char* name;
    uint16_t base;
    ViaState* state;
    uint8_t irq_bit;  // in IrqSources
};
const Via System = {"System VIA", 0xFE40, &SysVia, 0x01};
const Via User = {"User VIA", 0xFE60, &UserVia, 0x02};
const Via BothVias[] = {System, User};

constexpr uint8_t Nop = 0xEA;  // 2 cycles
constexpr uint16_t CodeStart = 0x1000;
constexpr uint16_t NopEnd = 0x7F00;

// The cycle count at the start of every test: far from zero and odd, so
// that nothing can pass by counting from zero or by being even.
constexpr int64_t Start = 1000001;

class ViaTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ResetMemory();
        start_ = Start;
        CycleCount = Start;
        InstrCycles = 0;
        IrqSources = NmiSources = 0;
        NmiLatch = 0;
        // Only the VIAs run: no other chip is polled.
        VideoTrigger = Disc8271Trigger = AdcTrigger = SampleTrigger = NoDeadline;
        // The latch and keyboard selection as at program start (a reset does
        // not touch them).
        IC32State = 0;
        KeyRow = KeyColumn = 0;
        SlowDataBus = 0;
        SysViaReset();
        UserViaReset();
        SoundChipWrites = 0;
        LastSoundChipByte = 0;
        std::memset(MainMemory + CodeStart, Nop, 0x8000 - CodeStart);
        wrap_at_ = NopEnd;
        ProgramCounter = CodeStart;
        Accumulator = XReg = YReg = 0;
        StackReg = 0xFF;
        PSR = FlagI;
    }

    static uint8_t Read(const Via& via, int reg) { return ReadMemory(via.base + reg); }
    static void Write(const Via& via, int reg, uint8_t value)
    {
        WriteMemory(via.base + reg, value);
    }

    static void LoadTimer1(const Via& via, uint16_t latch)
    {
        Write(via, T1LL, static_cast<uint8_t>(latch));
        Write(via, T1CH, static_cast<uint8_t>(latch >> 8));
    }
    static void LoadTimer2(const Via& via, uint16_t latch)
    {
        Write(via, T2CL, static_cast<uint8_t>(latch));
        Write(via, T2CH, static_cast<uint8_t>(latch >> 8));
    }

    int64_t Now() const { return CycleCount - start_; }

    // One instruction of the program with its step; the program runs round
    // from wrap_at_ back to CodeStart.
    void Step()
    {
        if (ProgramCounter >= wrap_at_ && ProgramCounter < 0x8000)
            ProgramCounter = CodeStart;
        RunInstructions(1);
    }

    static void Poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            MainMemory[address++] = b;
    }

    void RunUntil(int64_t when)
    {
        while (Now() < when)
            Step();
    }

    // Runs until `until` (or until every VIA has max_each) and returns, for
    // each VIA, the times at which the flag was seen set after an
    // instruction; each time it is seen it is cleared through IFR.
    std::vector<std::vector<int64_t>> Timeouts(std::initializer_list<Via> vias, uint8_t flag,
                                               int64_t until, size_t max_each = 1000)
    {
        std::vector<Via> list(vias);
        std::vector<std::vector<int64_t>> seen(list.size());
        while (Now() < until) {
            Step();
            bool all_full = true;
            for (size_t i = 0; i < list.size(); ++i) {
                if (Read(list[i], IFR) & flag) {
                    seen[i].push_back(Now());
                    Write(list[i], IFR, flag);
                }
                all_full = all_full && seen[i].size() >= max_each;
            }
            if (all_full)
                break;
        }
        return seen;
    }
    std::vector<int64_t> TimeoutsOf(const Via& via, uint8_t flag, int64_t until)
    {
        return Timeouts({via}, flag, until)[0];
    }

    // The keyboard as the operating system sets it up: CA2 a positive-edge
    // input with its interrupt enabled.
    static void ArmKeyboard(uint8_t pcr = 0x04)
    {
        Write(System, PCR, pcr);
        Write(System, IER, 0x80 | CA2);
    }
    static void SetAutoScan(bool on) { Write(System, ORB, on ? 0x0B : 0x03); }
    static void SelectKey(uint8_t port_a) { Write(System, ORANH, port_a); }
    static bool Ca2Raised() { return (Read(System, IFR) & CA2) != 0; }

protected:
    int64_t start_ = Start;  // Now() counts from here
    uint16_t wrap_at_ = NopEnd;
};

// ---- Registers ---------------------------------------------------------------

struct Access {
    int reg;  // 0-31: the VIA's 32 addresses, mirrored every 16
    uint8_t value;
};

struct SharedReadCase {
    const char* name;
    std::vector<Access> writes;
    int reg;
    uint8_t want;
};

TEST_F(ViaTest, SharedRegistersReadBack)
{
    const SharedReadCase cases[] = {
        {"DDRB", {{DDRB, 0xA5}}, DDRB, 0xA5},
        {"DDRA", {{DDRA, 0x5A}}, DDRA, 0x5A},
        {"T1L-L after reset", {}, T1LL, 0xFF},
        {"T1L-H after reset", {}, T1LH, 0xFF},
        {"T1L-L written at 6", {{T1LL, 0x34}}, T1LL, 0x34},
        {"T1L-L written at 4", {{T1CL, 0x56}}, T1LL, 0x56},
        {"T1L-H written at 7", {{T1LH, 0x12}}, T1LH, 0x12},
        {"T1L-H written at 5", {{T1CH, 0x9A}}, T1LH, 0x9A},
        {"T1L-H write keeps the low byte", {{T1LL, 0x34}, {T1LH, 0x12}}, T1LL, 0x34},
        {"SR after reset", {}, SR, 0x00},
        {"ACR after reset", {}, ACR, 0x00},
        {"PCR after reset", {}, PCR, 0x00},
        {"SR reads back", {{SR, 0x5A}}, SR, 0x5A},
        {"ACR reads back", {{ACR, 0xA5}}, ACR, 0xA5},
        {"PCR reads back", {{PCR, 0x3C}}, PCR, 0x3C},
        {"ACR: the last write counts", {{ACR, 0xFF}, {ACR, 0x40}}, ACR, 0x40},
        {"PCR all ones", {{PCR, 0xFF}}, PCR, 0xFF},
        {"ACR through the upper mirror", {{16 + ACR, 0xC0}}, ACR, 0xC0},
        {"SR write leaves ACR", {{ACR, 0x40}, {SR, 0x12}}, ACR, 0x40},
        {"IER after reset", {}, IER, 0x80},
        {"IER 0xC0 enables timer 1 only", {{IER, 0xC0}}, IER, 0xC0},
        {"IER 0x7F clears every enable", {{IER, 0xFF}, {IER, 0x7F}}, IER, 0x80},
        {"IER set adds to the enables", {{IER, 0x82}, {IER, 0xA0}}, IER, 0xA2},
        {"IER clear removes only its bits", {{IER, 0xE3}, {IER, 0x21}}, IER, 0xC2},
        {"IER 0x80 changes nothing", {{IER, 0x92}, {IER, 0x80}}, IER, 0x92},
        {"IER 0x00 changes nothing", {{IER, 0x92}, {IER, 0x00}}, IER, 0x92},
        {"IFR after reset", {}, IFR, 0x00},
        {"IFR writes cannot set flags", {{IER, 0xFF}, {IFR, 0xFF}}, IFR, 0x00},
        {"upper mirror writes DDRA", {{16 + DDRA, 0x3C}}, DDRA, 0x3C},
        {"upper mirror reads IER", {{IER, 0xC0}}, 16 + IER, 0xC0},
    };
    for (const Via& via : BothVias)
        for (const SharedReadCase& c : cases) {
            SetUp();
            for (const Access& w : c.writes)
                Write(via, w.reg, w.value);
            EXPECT_EQ(Read(via, c.reg), c.want) << via.name << ": " << c.name;
        }
}

struct PortReadCase {
    const char* name;
    uint8_t irb;  // User VIA input pins
    std::vector<Access> writes;
    int reg;
    uint8_t want;
};

TEST_F(ViaTest, SystemViaPortReads)
{
    const PortReadCase cases[] = {
        {"ORB: output bits, top nibble high", 0, {{DDRB, 0x0F}, {ORB, 0x05}}, ORB, 0xF5},
        {"ORB: all bits output", 0, {{DDRB, 0xFF}, {ORB, 0x0A}}, ORB, 0xFA},
        {"ORB: all bits input", 0, {{DDRB, 0x00}, {ORB, 0x0A}}, ORB, 0xF0},
        {"ORA: masked by DDRA", 0, {{DDRA, 0x0F}, {ORANH, 0x62}}, ORA, 0x02},
        {"ORA: OS direction 0x7F", 0, {{DDRA, 0x7F}, {ORANH, 0x62}}, ORA, 0x62},
        {"ORA: all input", 0, {{DDRA, 0x00}, {ORANH, 0x62}}, ORA, 0x00},
        {"ORA no handshake: masked by DDRA", 0, {{DDRA, 0x3F}, {ORA, 0x6A}}, ORANH, 0x2A},
    };
    for (const PortReadCase& c : cases) {
        SetUp();
        for (const Access& w : c.writes)
            Write(System, w.reg, w.value);
        EXPECT_EQ(Read(System, c.reg), c.want) << c.name;
    }
}

TEST_F(ViaTest, UserViaPortReads)
{
    const PortReadCase cases[] = {
        {"ORB after reset", 0xFF, {}, ORB, 0xFF},
        {"ORB: orb on outputs, irb on inputs", 0x35, {{DDRB, 0xF0}, {ORB, 0xCC}}, ORB, 0xC5},
        {"ORB: all output", 0x35, {{DDRB, 0xFF}, {ORB, 0xCC}}, ORB, 0xCC},
        {"ORB: all input", 0x35, {{DDRB, 0x00}, {ORB, 0xCC}}, ORB, 0x35},
        {"ORA reads 0xFF", 0x00, {{DDRA, 0xFF}, {ORA, 0x12}}, ORA, 0xFF},
        {"ORA no handshake reads 0xFF", 0x00, {{DDRA, 0xFF}, {ORANH, 0x12}}, ORANH, 0xFF},
        {"ORB through the upper mirror", 0x35, {{16 + DDRB, 0x0F}, {ORB, 0xCC}}, 16 + ORB, 0x3C},
    };
    for (const PortReadCase& c : cases) {
        SetUp();
        UserVia.irb = c.irb;
        for (const Access& w : c.writes)
            Write(User, w.reg, w.value);
        EXPECT_EQ(Read(User, c.reg), c.want) << c.name;
    }
}

struct FlagCase {
    const char* name;
    uint8_t pcr;
    bool write;
    int reg;
    uint8_t value;
    uint8_t want;  // flags left of CA2 | CA1 | timer 2 | timer 1
};

TEST_F(ViaTest, AccessesThatClearFlags)
{
    const FlagCase cases[] = {
        {"read ORA clears CA1 and CA2", 0, false, ORA, 0, 0x60},
        {"read ORA without handshake", 0, false, ORANH, 0, 0x63},
        {"read T1C-L clears timer 1", 0, false, T1CL, 0, 0x23},
        {"read T1C-H", 0, false, T1CH, 0, 0x63},
        {"read T1L-L", 0, false, T1LL, 0, 0x63},
        {"read T2C-L clears timer 2", 0, false, T2CL, 0, 0x43},
        {"read T2C-H", 0, false, T2CH, 0, 0x63},
        {"read IFR", 0, false, IFR, 0, 0x63},
        {"write IFR clears the bits written", 0, true, IFR, 0x41, 0x22},
        {"write IFR 0x7F clears all", 0, true, IFR, 0x7F, 0x00},
        {"write IFR 0x80 clears nothing", 0, true, IFR, 0x80, 0x63},
        {"write ORB clears CA2", 0x00, true, ORB, 0x00, 0x62},
        {"write ORB keeps CA2 when PCR bit 1 is set", 0x02, true, ORB, 0x00, 0x63},
        {"write ORA clears CA1 and CA2", 0, true, ORA, 0xFF, 0x60},
        {"write ORA without handshake", 0, true, ORANH, 0xFF, 0x63},
        {"write T1C-H clears timer 1", 0, true, T1CH, 0x00, 0x23},
        {"write T1L-L at 4", 0, true, T1CL, 0x00, 0x63},
        {"write T1L-H", 0, true, T1LH, 0x00, 0x63},
        {"write T2C-H clears timer 2", 0, true, T2CH, 0x00, 0x43},
        {"write T2L-L", 0, true, T2CL, 0x00, 0x63},
    };
    for (const Via& via : BothVias)
        for (const FlagCase& c : cases) {
            SetUp();
            Write(via, PCR, c.pcr);
            via.state->ifr = 0x63;
            Write(via, IER, 0xFF);  // every flag enabled: the line follows any flag
            ASSERT_EQ(IrqSources, via.irq_bit) << via.name << ": " << c.name;
            if (c.write)
                Write(via, c.reg, c.value);
            else
                Read(via, c.reg);
            const uint8_t want_ifr = c.want ? (c.want | AnyIrq) : 0;
            EXPECT_EQ(Read(via, IFR), want_ifr) << via.name << ": " << c.name;
            EXPECT_EQ(IrqSources, c.want ? via.irq_bit : 0) << via.name << ": " << c.name;
        }
}

TEST_F(ViaTest, InterruptLineFollowsEnabledFlags)
{
    for (const Via& via : BothVias) {
        SetUp();
        LoadTimer1(via, 10);  // one shot, times out after 22 cycles of NOPs
        RunUntil(30);
        EXPECT_EQ(Read(via, IFR), Timer1) << via.name << ": flag only, not enabled";
        EXPECT_EQ(IrqSources, 0) << via.name;

        Write(via, IER, 0x80 | Timer1);
        EXPECT_EQ(Read(via, IFR), AnyIrq | Timer1) << via.name << ": enabled later";
        EXPECT_EQ(IrqSources, via.irq_bit) << via.name;

        Write(via, IER, Timer1);
        EXPECT_EQ(Read(via, IFR), Timer1) << via.name << ": disabled again";
        EXPECT_EQ(IrqSources, 0) << via.name;

        Write(via, IER, 0x80 | Timer1);
        Read(via, T1CL);
        EXPECT_EQ(Read(via, IFR), 0) << via.name << ": flag cleared by reading T1C-L";
        EXPECT_EQ(IrqSources, 0) << via.name;
    }
}

TEST_F(ViaTest, EachViaDrivesItsOwnInterruptBit)
{
    Write(System, IER, 0x80 | Timer1);
    Write(User, IER, 0x80 | Timer1);
    LoadTimer1(System, 10);  // times out at 22
    LoadTimer1(User, 30);    // times out at 62
    RunUntil(40);
    EXPECT_EQ(IrqSources, 0x01);
    RunUntil(70);
    EXPECT_EQ(IrqSources, 0x03);
    Write(System, IFR, Timer1);
    EXPECT_EQ(IrqSources, 0x02);
    Write(User, IFR, Timer1);
    EXPECT_EQ(IrqSources, 0x00);
}

TEST_F(ViaTest, ResetRestoresPowerOnState)
{
    for (const Via& via : BothVias) {
        Write(via, DDRA, 0x12);
        Write(via, DDRB, 0x34);
        Write(via, IER, 0xFF);
        LoadTimer1(via, 0x0102);
        LoadTimer2(via, 0x0304);
        via.state->ifr = 0x7F;
        Write(via, IER, 0xFF);
    }
    IC32State = 0xA5;
    KeyRow = 3;
    KeyColumn = 7;
    SlowDataBus = 0x42;
    ASSERT_EQ(IrqSources, 0x03);

    SysViaReset();
    UserViaReset();

    EXPECT_EQ(IrqSources, 0x00);
    for (const Via& via : BothVias) {
        EXPECT_EQ(Read(via, DDRA), 0x00) << via.name;
        EXPECT_EQ(Read(via, DDRB), 0x00) << via.name;
        EXPECT_EQ(Read(via, IFR), 0x00) << via.name;
        EXPECT_EQ(Read(via, IER), 0x80) << via.name;
        EXPECT_EQ(Read(via, T1LL), 0xFF) << via.name;
        EXPECT_EQ(Read(via, T1LH), 0xFF) << via.name;
        // Both counters start at 0xFFFF cycles, that is 0x7FFF ticks.
        EXPECT_EQ(Read(via, T1CH), 0x7F) << via.name;
        EXPECT_EQ(Read(via, T1CL), 0xFF) << via.name;
        EXPECT_EQ(Read(via, T2CH), 0x7F) << via.name;
        EXPECT_EQ(Read(via, T2CL), 0xFF) << via.name;
    }
    EXPECT_EQ(Read(System, ORB), 0xF0);
    EXPECT_EQ(Read(User, ORB), 0xFF);
    EXPECT_EQ(IC32State, 0xA5);
    EXPECT_EQ(KeyRow, 3);
    EXPECT_EQ(KeyColumn, 7);
    EXPECT_EQ(SlowDataBus, 0x42);
}

// ---- Timers ------------------------------------------------------------------

struct CounterCase {
    int timer;  // 1 or 2
    uint16_t latch;
    int elapsed;  // cycles since the 1 MHz cycle of the write
    uint8_t want_low, want_high;
};

TEST_F(ViaTest, CounterBytesFollowThe6522)
{
    // The write lands on an even cycle, the start of a 1 MHz cycle. The
    // counter holds N from the next tick, counts down to 0, reads 0xFFFF on
    // the tick after, then timer 1 holds N again (from its latch) and timer 2
    // goes on down. A read on an odd cycle waits for the next tick.
    const CounterCase cases[] = {
        {1, 0x1234, 2, 0x34, 0x12},          // the tick after the write: N
        {1, 0x1234, 3, 0x33, 0x12},          // a read on the next tick
        {1, 0x1234, 0x202, 0x34, 0x11},      // 0x100 ticks on
        {1, 0x1234, 2 * 0x1234, 0x01, 0x00},
        {1, 0x1234, 2 * 0x1234 + 2, 0x00, 0x00},
        {1, 0x1234, 2 * 0x1234 + 4, 0xFF, 0xFF},
        {1, 0x1234, 2 * 0x1234 + 6, 0x34, 0x12},  // the latch again
        {1, 0xFFFF, 2, 0xFF, 0xFF},
        {1, 0x0100, 4, 0xFF, 0x00},
        {2, 0x1234, 2, 0x34, 0x12},
        {2, 0x1234, 0x203, 0x33, 0x11},
        {2, 0xABCD, 0x1000, 0xCE, 0xA3},
        {2, 0x0100, 4, 0xFF, 0x00},
        {2, 0x0100, 0x202, 0x00, 0x00},
        {2, 0x0100, 0x204, 0xFF, 0xFF},
        {2, 0x0100, 0x206, 0xFE, 0xFF},      // on down, no reload
    };
    for (const Via& via : BothVias)
        for (const CounterCase& c : cases) {
            SetUp();
            const int low = c.timer == 1 ? T1CL : T2CL;
            const int high = c.timer == 1 ? T1CH : T2CH;
            CycleCount = Start + 1;
            Write(via, low, static_cast<uint8_t>(c.latch));
            Write(via, high, static_cast<uint8_t>(c.latch >> 8));
            CycleCount += c.elapsed;
            EXPECT_EQ(Read(via, high), c.want_high)
                << via.name << " timer " << c.timer << " latch " << c.latch << " +" << c.elapsed;
            EXPECT_EQ(Read(via, low), c.want_low)
                << via.name << " timer " << c.timer << " latch " << c.latch << " +" << c.elapsed;
        }
}

TEST_F(ViaTest, Timer1Reads0001Then0000ThenFFFFThenTheLatch)
{
    // Latch 0x100, written on the cycle at 1 (the write at 0 is odd, so it
    // waits for the 1 MHz edge): 0x100 from 3, zero from 515, 0xFFFF with
    // the flag from 517, the latch from 519.
    struct Seen {
        int64_t at;
        uint16_t counter;
        bool flag;
    };
    const Seen seen[] = {
        {512, 0x0001, false}, {513, 0x0001, false}, {514, 0x0000, false},
        {515, 0x0000, false}, {516, 0xFFFF, true},  {517, 0xFFFF, true},
        {518, 0x0100, true},  {519, 0x0100, true},  {520, 0x00FF, true},
    };
    for (const Via& via : BothVias) {
        SetUp();
        LoadTimer1(via, 0x0100);
        for (const Seen& s : seen) {
            CycleCount = Start + s.at;
            EXPECT_EQ((Read(via, IFR) & Timer1) != 0, s.flag) << via.name << " at " << s.at;
            const int high = Read(via, T1CH);  // high first: the low read clears the flag
            EXPECT_EQ(high << 8 | Read(via, T1CL), s.counter) << via.name << " at " << s.at;
            if (s.flag)
                via.state->ifr |= Timer1;  // put back what the low read cleared
        }
    }
}

struct Timer1Case {
    Via via;
    uint8_t acr;
    int64_t until;
    std::vector<int64_t> want;  // cycles from the load at which it timed out
};

TEST_F(ViaTest, Timer1OneShotAndFreeRunning)
{
    // Latch 100: the write lands on the 1 MHz cycle at 1, the counter holds
    // 100 from 3 and zero from 203, and the flag comes with 0xFFFF at 205,
    // seen by the read after the NOP that ends at 204 (which lands at 205).
    // Free running, each VIA counts 204 cycles (latch + 2 ticks) from the
    // zero itself, so it keeps to the grid of the load.
    const Timer1Case cases[] = {
        {System, 0x00, 3000, {204}},
        {User, 0x00, 3000, {204}},
        {System, 0x40, 1000, {204, 408, 612, 816}},
        {User, 0x40, 1000, {204, 408, 612, 816}},
        {System, 0xC0, 1000, {204, 408, 612, 816}},  // PB7 output changes nothing here
        {User, 0x80, 3000, {204}},
    };
    for (const Timer1Case& c : cases) {
        SetUp();
        Write(c.via, ACR, c.acr);
        LoadTimer1(c.via, 100);
        EXPECT_EQ(TimeoutsOf(c.via, Timer1, c.until), c.want)
            << c.via.name << " acr " << int(c.acr);
    }
}

TEST_F(ViaTest, TimersKeepTimeAcrossThe32BitWrap)
{
    start_ = 0x7FFFFFFFLL - 301;
    CycleCount = start_;
    SysViaReset();
    UserViaReset();
    for (const Via& via : BothVias) {
        Write(via, ACR, 0x40);
        LoadTimer1(via, 100);
    }
    auto seen = Timeouts({System, User}, Timer1, 1000);
    // From an even start the write lands at once: flags at 204, 408, ...
    EXPECT_EQ(seen[0], std::vector<int64_t>({204, 408, 612, 816})) << "System VIA";
    EXPECT_EQ(seen[1], std::vector<int64_t>({204, 408, 612, 816})) << "User VIA";
    EXPECT_GT(CycleCount, 0x80000000LL);
}

TEST_F(ViaTest, OneShotTimer1InterruptsOncePerLoad)
{
    for (const Via& via : BothVias) {
        SetUp();
        LoadTimer1(via, 100);
        EXPECT_EQ(TimeoutsOf(via, Timer1, 1000), std::vector<int64_t>({204})) << via.name;
        LoadTimer1(via, 100);  // at 1000
        EXPECT_EQ(TimeoutsOf(via, Timer1, 3000), std::vector<int64_t>({1204})) << via.name;
    }
}

TEST_F(ViaTest, OvershootIsCarriedIntoTheNextPeriod)
{
    // Latch 10: loaded at 3 (the write lands at 1), zero at 23, the flag at
    // 25. Nine NOPs bring the time to 18, then a 6-cycle ROR abs takes it
    // past the flag to 24 (the read after it lands at 25). Both VIAs count
    // the next 24 cycles from the zero, not from where it was seen: the
    // cycles past zero are not lost.
    MainMemory[CodeStart + 9] = 0x6E;  // ROR $0300 after nine NOPs
    MainMemory[CodeStart + 10] = 0x00;
    MainMemory[CodeStart + 11] = 0x03;
    for (const Via& via : BothVias) {
        Write(via, ACR, 0x40);
        LoadTimer1(via, 10);
    }
    auto seen = Timeouts({System, User}, Timer1, 80);
    EXPECT_EQ(seen[0], std::vector<int64_t>({24, 48, 72})) << "System VIA";
    EXPECT_EQ(seen[1], std::vector<int64_t>({24, 48, 72})) << "User VIA";
}

TEST_F(ViaTest, Timer1LatchHighWriteTakesEffectAtTheNextReload)
{
    // Free running from latch 100; at 100 the latch becomes 0x0164 (356)
    // without touching the running count: the first time-out is still at 204,
    // the next comes 2 * 356 + 4 cycles on.
    const Timer1Case cases[] = {
        {System, 0x40, 1000, {204, 920}},
        {User, 0x40, 1000, {204, 920}},
    };
    for (const Timer1Case& c : cases) {
        SetUp();
        Write(c.via, ACR, c.acr);
        LoadTimer1(c.via, 100);
        RunUntil(100);
        Write(c.via, T1LH, 0x01);
        EXPECT_EQ(Read(c.via, T1CH), 0x00) << c.via.name << ": count not restarted";
        EXPECT_EQ(TimeoutsOf(c.via, Timer1, c.until), c.want) << c.via.name;
    }
}

TEST_F(ViaTest, Timer1ReadsItsCountAfterASmallerLatchIsWritten)
{
    // Free running from latch 1000; 100 cycles on the latch becomes 10 in
    // one run and stays in the other. The count runs on from the load and
    // reads the same in both (a count above the new latch is not the 0xFFFF
    // tick); the time-out comes when it would have, and reloads from the
    // new latch.
    for (const Via& via : BothVias) {
        std::vector<int64_t> timeouts[2];
        int counts[2];
        for (int changed = 0; changed < 2; ++changed) {
            SetUp();
            Write(via, ACR, 0x40);
            LoadTimer1(via, 1000);
            RunUntil(100);
            if (changed) {
                Write(via, T1LL, 10);
                Write(via, T1LH, 0);
            }
            RunUntil(300);
            const int high = Read(via, T1CH);
            counts[changed] = high << 8 | Read(via, T1CL);
            timeouts[changed] = TimeoutsOf(via, Timer1, 2100);
        }
        EXPECT_EQ(counts[1], counts[0]) << via.name;
        EXPECT_LT(counts[0], 1000 - 50) << via.name;
        EXPECT_GT(counts[0], 1000 - 200) << via.name;
        ASSERT_EQ(timeouts[0].size(), 1u) << via.name;
        ASSERT_GE(timeouts[1].size(), 2u) << via.name;
        EXPECT_EQ(timeouts[1][0], timeouts[0][0]) << via.name;
        EXPECT_NEAR(static_cast<double>(timeouts[1][1] - timeouts[1][0]), 2 * 10 + 4, 8) << via.name;
    }
}

struct Pb7Case {
    uint8_t acr;
    int at_100, at_300, at_500, at_700;  // PB7 between the time-outs (202, ~406, ~610)
    int after_reload_write;
};

TEST_F(ViaTest, Pb7FollowsTimer1WhenAcrBit7IsSet)
{
    const Pb7Case cases[] = {
        {0xC0, 0, 1, 0, 1, 0},  // toggled at every time-out; the load clears it
        {0x80, 0, 1, 1, 1, 0},  // one shot: toggled once
        {0x40, 1, 1, 1, 1, 1},  // left alone
        {0x00, 1, 1, 1, 1, 1},
    };
    for (const Via& via : BothVias)
        for (const Pb7Case& c : cases) {
            SetUp();
            Write(via, ACR, c.acr);
            LoadTimer1(via, 100);
            auto pb7 = [&]() {
                int orb = (via.state->orb >> 7) & 1;
                int irb = (via.state->irb >> 7) & 1;
                EXPECT_EQ(orb, irb) << via.name << " acr " << int(c.acr);
                if (via.base == User.base) {
                    // Seen on the pin whichever way it points.
                    Write(via, DDRB, 0x00);
                    EXPECT_EQ((Read(via, ORB) >> 7) & 1, irb) << via.name;
                    Write(via, DDRB, 0x80);
                    EXPECT_EQ((Read(via, ORB) >> 7) & 1, orb) << via.name;
                }
                return orb;
            };
            RunUntil(100);
            EXPECT_EQ(pb7(), c.at_100) << via.name << " acr " << int(c.acr) << " at 100";
            RunUntil(300);
            EXPECT_EQ(pb7(), c.at_300) << via.name << " acr " << int(c.acr) << " at 300";
            RunUntil(500);
            EXPECT_EQ(pb7(), c.at_500) << via.name << " acr " << int(c.acr) << " at 500";
            RunUntil(700);
            EXPECT_EQ(pb7(), c.at_700) << via.name << " acr " << int(c.acr) << " at 700";
            Write(via, T1CH, 0x00);
            EXPECT_EQ(pb7(), c.after_reload_write)
                << via.name << " acr " << int(c.acr) << " after T1C-H write";
        }
}

struct Timer2Case {
    Via via;
    int64_t clear_from;  // the flag is left set until then
};

TEST_F(ViaTest, Timer2FlagsOncePerLoadOnBothVias)
{
    // Latch 100: the time-out at 204 flags; the counter then rolls over and
    // comes to zero again 65536 ticks on, at 200 + 0x20000, which flags
    // nothing, whether the first flag was cleared at once or left standing.
    const Timer2Case cases[] = {
        {System, 0},
        {User, 0},
        {System, 500},
        {User, 500},
    };
    for (const Timer2Case& c : cases) {
        SetUp();
        LoadTimer2(c.via, 100);
        std::vector<int64_t> seen;
        bool pending = false;
        while (Now() < 200 + 0x20000 + 1000) {
            Step();
            if (!pending && (Read(c.via, IFR) & Timer2)) {
                seen.push_back(Now());
                pending = true;
            }
            if (pending && Now() >= c.clear_from) {
                Write(c.via, IFR, Timer2);
                pending = false;
            }
        }
        EXPECT_EQ(seen, std::vector<int64_t>({204})) << c.via.name << " clearing from " << c.clear_from;
    }
}

struct RollOverRead {
    int64_t at;  // cycles from the load
    uint8_t want_high, want_low;
};

TEST_F(ViaTest, Timer2RollsOverTo0xFFFFAndCountsOn)
{
    // Latch 100, written on the 1 MHz cycle at 1: 100 from 3, zero from 203.
    // Each read after a NOP lands on the next tick (a cycle on). From zero
    // the count goes on down from 0xFFFF (two cycles a tick) with no reload
    // from the latch.
    const RollOverRead reads[] = {
        {200, 0x00, 0x01},
        {202, 0x00, 0x00},
        {204, 0xFF, 0xFF},
        {206, 0xFF, 0xFE},
        {202 + 0x200, 0xFF, 0x00},
        {202 + 0x10000, 0x80, 0x00},
        {202 + 0x20000 - 2, 0x00, 0x01},
        {202 + 0x20000 + 2, 0xFF, 0xFF},  // round again, and on
        {202 + 0x20000 + 0x300, 0xFE, 0x80},
    };
    for (const Via& via : BothVias) {
        SetUp();
        LoadTimer2(via, 100);
        for (const RollOverRead& r : reads) {
            RunUntil(r.at);
            ASSERT_EQ(Now(), r.at) << via.name;
            EXPECT_EQ(Read(via, T2CH), r.want_high) << via.name << " at " << r.at;
            EXPECT_EQ(Read(via, T2CL), r.want_low) << via.name << " at " << r.at;
        }
        EXPECT_EQ(via.state->timer2l, 100) << via.name << ": the latch is as written";
    }
}

TEST_F(ViaTest, Timer2LoadRearmsIt)
{
    for (const Via& via : BothVias) {
        SetUp();
        LoadTimer2(via, 100);
        EXPECT_EQ(TimeoutsOf(via, Timer2, 1000), std::vector<int64_t>({204})) << via.name;
        LoadTimer2(via, 100);  // at 1000
        EXPECT_EQ(TimeoutsOf(via, Timer2, 2000), std::vector<int64_t>({1204})) << via.name;
        Write(via, T2CH, 0x00);  // the high byte alone, at 2000: the latch's low byte stays
        EXPECT_EQ(TimeoutsOf(via, Timer2, 3000), std::vector<int64_t>({2204})) << via.name;
    }
}

TEST_F(ViaTest, HundredHertzClockFromLatch9998)
{
    // The OS clock: timer 1 free running from 9998 gives 20000-cycle periods.
    // A program of 2- to 7-cycle instructions overshoots each zero by 1 to 7
    // cycles; the reload counts from the zero, not from where it was seen,
    // so both VIAs keep to the grid of the load: the k-th zero is at
    // 19999 + 20000 k (the write lands at 1, the counter loads at 3), its
    // flag two cycles on, and each time-out is seen within one instruction.
    const uint8_t pattern[] = {
        0xEA,              // NOP           2
        0xA5, 0x80,        // LDA zp        3
        0xAD, 0x00, 0x03,  // LDA abs       4
        0xB1, 0x80,        // LDA (zp),Y    5
        0x6E, 0x00, 0x03,  // ROR abs       6
        0xFE, 0x00, 0x03,  // INC abs,X     7
    };
    uint16_t at = CodeStart;
    for (int i = 0; i < 1000; ++i)
        for (uint8_t b : pattern)
            MainMemory[at++] = b;
    wrap_at_ = at;
    MainMemory[0x80] = 0x00;
    MainMemory[0x81] = 0x03;

    for (const Via& via : BothVias) {
        Write(via, ACR, 0x40);
        LoadTimer1(via, 9998);
    }
    auto seen = Timeouts({System, User}, Timer1, 60 * 20100, 51);
    for (size_t v = 0; v < 2; ++v) {
        ASSERT_EQ(seen[v].size(), 51u) << BothVias[v].name;
        for (size_t k = 0; k < 51; ++k) {
            const int64_t zero = 19999 + 20000 * static_cast<int64_t>(k);
            EXPECT_GT(seen[v][k], zero) << BothVias[v].name << " time-out " << k;
            EXPECT_LE(seen[v][k], zero + 7) << BothVias[v].name << " time-out " << k;
        }
    }
}

struct BatchCase {
    Via via;
    uint8_t want_counter_low;  // T1C-L at 1100: the count left, in ticks
};

TEST_F(ViaTest, TimersKeepTimeThroughALongBatch)
{
    // 550 NOPs in one batch, with no access between them: five time-outs
    // of latch 100 in free-running mode with PB7, flags at 205, 409, 613,
    // 817 and 1021. What is left of the count shows where the last reload
    // put the next zero: 1223 - 1101 cycles (the reads land at 1101), 61
    // ticks.
    const BatchCase cases[] = {{System, 61}, {User, 61}};
    for (const BatchCase& c : cases) {
        SetUp();
        Write(c.via, ACR, 0xC0);
        LoadTimer1(c.via, 100);
        RunInstructions(550);
        ASSERT_EQ(Now(), 1100);
        EXPECT_EQ(c.via.state->orb & 0x80, 0x80) << c.via.name << ": PB7 toggled five times";
        EXPECT_EQ(Read(c.via, IFR), Timer1) << c.via.name;
        EXPECT_EQ(Read(c.via, T1CH), 0x00) << c.via.name;
        EXPECT_EQ(Read(c.via, T1CL), c.want_counter_low) << c.via.name;
    }
}

TEST_F(ViaTest, TimerLoadedByTheProgramTimesOutInTheSameBatch)
{
    // LDA #100; STA T1L-L; LDA #0; STA T1C-H, then NOPs, all in one batch.
    // The first store writes on its cycle at 5, even, a 1 MHz edge: one
    // extra cycle, it ends at 7. The second writes at 12, odd: it waits for
    // the edge at 13 (two extra) and ends at 15. The counter loads at 15,
    // reads zero from 215 and sets its flag at 217; the read after the NOPs
    // lands on their end when that is odd.
    struct {
        int nops;
        bool want;
    } runs[] = {{100, false}, {101, true}};
    for (const Via& via : BothVias)
        for (const auto& r : runs) {
            SetUp();
            const uint8_t lo = static_cast<uint8_t>(via.base + T1LL);
            const uint8_t hi = static_cast<uint8_t>(via.base + T1CH);
            Poke(CodeStart, {0xA9, 100, 0x8D, lo, 0xFE, 0xA9, 0x00, 0x8D, hi, 0xFE});
            RunInstructions(4 + r.nops);
            EXPECT_EQ(Now(), 15 + 2 * r.nops) << via.name;
            EXPECT_EQ((Read(via, IFR) & Timer1) != 0, r.want) << via.name << " " << r.nops;
        }
}

TEST_F(ViaTest, ClockInterruptsAreTakenThroughoutALongBatch)
{
    // The OS clock on the System VIA: a main loop of JMP to itself, and a
    // handler that counts in zero page and clears the flag by reading T1C-L.
    Poke(CodeStart, {0x4C, 0x00, 0x10});               // JMP $1000
    Poke(0x2000, {0xE6, 0x70, 0xAD, 0x44, 0xFE, 0x40});  // INC $70; LDA $FE44; RTI
    MainMemory[0xFFFE] = 0x00;
    MainMemory[0xFFFF] = 0x20;
    MainMemory[0x70] = 0;
    PSR = 0;
    Write(System, ACR, 0x40);
    Write(System, IER, 0x80 | Timer1);
    LoadTimer1(System, 9998);
    RunInstructions(700000);  // a little over a second
    // Zeros at 19996 + 20000 k; the last time-out may still be waiting for
    // the instruction that lets its interrupt in.
    const int64_t most = (Now() - 19997) / 20000 + 1;
    const int64_t least = most - 1;
    EXPECT_GE(Now(), 2000000);
    EXPECT_GE(MainMemory[0x70], least);
    EXPECT_LE(MainMemory[0x70], most);
    EXPECT_GE(MainMemory[0x70], 100);
}

struct IrqCase {
    Via via;
    uint8_t psr;
    bool taken;
};

TEST_F(ViaTest, TimerInterruptIsTakenByTheProcessor)
{
    const IrqCase cases[] = {
        {System, 0x00, true},
        {User, 0x00, true},
        {System, FlagI, false},
        {User, FlagI | FlagC, false},
    };
    for (const IrqCase& c : cases) {
        SetUp();
        MainMemory[0xFFFE] = 0x00;  // handler at 0x2000 (more NOPs)
        MainMemory[0xFFFF] = 0x20;
        PSR = c.psr;
        Write(c.via, IER, 0x80 | Timer1);
        LoadTimer1(c.via, 100);
        // The flag and the line come at 205 (the write landed at 1): during
        // the last cycle of the NOP that ends at 206, after the processor
        // sampled the line, so one more instruction runs first.
        while (IrqSources == 0 && Now() < 1000)
            Step();
        ASSERT_EQ(Now(), 206) << c.via.name;
        EXPECT_EQ(IrqSources, c.via.irq_bit) << c.via.name;
        EXPECT_EQ(ProgramCounter, CodeStart + 103) << c.via.name;

        Step();  // one more instruction, then the interrupt's seven cycles
        EXPECT_EQ(Now(), c.taken ? 208 + 7 : 208) << c.via.name;
        if (c.taken) {
            EXPECT_EQ(ProgramCounter, 0x2000) << c.via.name;
            EXPECT_EQ(StackReg, 0xFC) << c.via.name;
            EXPECT_EQ(MainMemory[0x01FF], 0x10) << c.via.name;  // return to 0x1068
            EXPECT_EQ(MainMemory[0x01FE], 0x68) << c.via.name;
            EXPECT_EQ(MainMemory[0x01FD], c.psr | FlagU) << c.via.name;
            EXPECT_TRUE(PSR & FlagI) << c.via.name;
        } else {
            EXPECT_EQ(ProgramCounter, CodeStart + 104) << c.via.name;
            EXPECT_EQ(StackReg, 0xFF) << c.via.name;
        }
    }
}

// The bus cycles the processor makes besides the one it means are seen
// by the VIA: the read at the address before an index's carry (here port A
// of the System VIA, 0xFEF1 + 0x50 carrying into 0xFF41) clears CA1 and
// CA2; a read-modify-write of IFR writes back the flags it read, clearing
// them, before its result lands.
TEST_F(ViaTest, TheViaSeesTheProcessorsExtraBusCycles)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t ifr_before, ifr_after;
    };
    const Case cases[] = {
        {"STA 0xFEF1,X reads port A first", {0x9D, 0xF1, 0xFE}, CA1 | CA2, 0},
        {"LDA 0xFEF1,X across a page reads port A first", {0xBD, 0xF1, 0xFE}, CA1 | CA2, 0},
        // Across from page 0xFD: the read before the carry is 0xFD4E, no VIA.
        {"LDA 0xFDFE,X reads IER alone", {0xBD, 0xFE, 0xFD}, CA1 | CA2, CA1 | CA2},
        // IFR reads 0x82 (CA1, enabled); 0x82 written back clears CA1; the
        // rotated 0x04 then clears nothing more.
        {"ROL IFR writes the old value, then the new", {0x2E, 0x4D, 0xFE}, CA1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Write(System, IER, 0x80 | CA1 | CA2);
        System.state->ifr = c.ifr_before;
        ViaRefreshInterrupt(SysVia, SysViaKind);
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[CodeStart + i] = c.code[i];
        XReg = 0x50;
        PSR = FlagI;
        Step();
        EXPECT_EQ(SysVia.ifr & 0x7F, c.ifr_after) << c.name;
    }
}

// A write on an instruction's last cycle that asserts the line (enabling a
// flag already set) comes after the processor sampled it: the interrupt
// waits for the next instruction. A read on the last cycle that clears
// the flag comes too late to stop the interrupt sampled before it.
TEST_F(ViaTest, AnAccessOnTheLastCycleChangesTheLineAfterItWasSampled)
{
    for (const Via& via : BothVias) {
        SetUp();
        MainMemory[0xFFFE] = 0x00;  // handler at 0x2000 (NOPs)
        MainMemory[0xFFFF] = 0x20;
        PSR = 0;
        via.state->ifr = Timer1;
        const uint8_t ier = static_cast<uint8_t>(via.base + IER);
        Poke(CodeStart, {0xA9, 0xC0, 0x8D, ier, 0xFE});  // LDA #$C0: STA IER
        Step();
        Step();
        EXPECT_EQ(IrqSources, via.irq_bit) << via.name;
        EXPECT_EQ(ProgramCounter, CodeStart + 5) << via.name << ": not after the STA";
        Step();
        EXPECT_EQ(ProgramCounter, 0x2000) << via.name << ": after the NOP";
        EXPECT_EQ(MainMemory[0x1FE], 0x06) << via.name;

        SetUp();
        MainMemory[0xFFFE] = 0x00;
        MainMemory[0xFFFF] = 0x20;
        Write(via, IER, 0x80 | Timer1);
        via.state->ifr = Timer1;
        ViaRefreshInterrupt(*via.state, via.state == &SysVia ? SysViaKind : UserViaKind);
        ASSERT_EQ(IrqSources, via.irq_bit);
        PSR = FlagI;
        const uint8_t t1cl = static_cast<uint8_t>(via.base + T1CL);
        Poke(CodeStart, {0x58, 0xAD, t1cl, 0xFE});  // CLI: LDA T1C-L
        Step();  // CLI: I still counts as set
        EXPECT_EQ(ProgramCounter, CodeStart + 1) << via.name;
        Step();  // LDA T1C-L clears the flag on its last cycle, after the sample
        EXPECT_EQ(IrqSources, 0) << via.name;
        EXPECT_EQ(ProgramCounter, 0x2000) << via.name << ": the interrupt sampled before the read";
    }
}

TEST_F(ViaTest, BreakLeavesTheInterruptLinesToTheChips)
{
    // BREAK resets the processor and the disc controller only (the host's
    // key handling does just these two). A VIA whose enabled flag stands
    // still asks for an interrupt, and the reset code's CLI lets it in (after
    // the instruction that follows it, as CLI does).
    MainMemory[0xFFFC] = 0x00;  // reset code at 0x3000: CLI, NOPs
    MainMemory[0xFFFD] = 0x30;
    MainMemory[0xFFFE] = 0x00;  // handler at 0x2000 (NOPs)
    MainMemory[0xFFFF] = 0x20;
    Poke(0x3000, {0x58});
    for (const Via& via : BothVias) {
        Write(via, IER, 0x80 | Timer1);
        LoadTimer1(via, 10);
    }
    RunUntil(30);
    ASSERT_EQ(IrqSources, 0x03);  // asked for, held off by I

    ResetCpu();
    Disc8271Reset();
    EXPECT_EQ(IrqSources, 0x03);
    EXPECT_EQ(ProgramCounter, 0x3000);
    EXPECT_TRUE(PSR & FlagI);
    Step();  // CLI: its I counts from the instruction after it
    EXPECT_EQ(ProgramCounter, 0x3001);
    Step();  // a NOP, then the interrupt
    EXPECT_EQ(ProgramCounter, 0x2000);
    EXPECT_EQ(StackReg, 0xFC);

    // The disc controller's NMI line likewise stands through a processor
    // reset, and its own reset takes it down. A read that names no drive
    // fails at once with an interrupt.
    SetUp();
    MainMemory[0xFFFA] = 0x00;  // the NMI taken runs NOPs at 0x2000
    MainMemory[0xFFFB] = 0x20;
    for (uint16_t address : {0xFE80, 0xFE81, 0xFE81, 0xFE81})
        WriteMemory(address, address == 0xFE80 ? 0x13 : 0x00);
    RunUntil(200);
    ASSERT_EQ(NmiSources, 0x01);
    ResetCpu();
    EXPECT_EQ(NmiSources, 0x01);
    Disc8271Reset();
    EXPECT_EQ(NmiSources, 0x00);
}

// ---- Addressable latch and sound ---------------------------------------------

struct LatchStep {
    uint16_t address;
    uint8_t value;
    uint8_t want;
};

TEST_F(ViaTest, AddressableLatchSetsAndClearsOneBitPerWrite)
{
    const LatchStep steps[] = {
        {0xFE40, 0x08, 0x01}, {0xFE40, 0x0B, 0x09}, {0xFE40, 0x0C, 0x19},
        {0xFE40, 0x0D, 0x39}, {0xFE40, 0x0E, 0x79}, {0xFE40, 0x0F, 0xF9},
        {0xFE40, 0x0A, 0xFD}, {0xFE40, 0x09, 0xFF}, {0xFE40, 0x00, 0xFE},
        {0xFE40, 0x03, 0xF6}, {0xFE40, 0x07, 0x76}, {0xFE40, 0x04, 0x66},
        {0xFE40, 0xF5, 0x46},  // bits 4-7 of the value do not matter
        {0xFE40, 0x18, 0x47}, {0xFE50, 0x56, 0x07},  // the upper mirror too
        {0xFE60, 0x0F, 0x07},  // the User VIA has no latch
        {0xFE4F, 0x0F, 0x07},  // nor does port A
    };
    for (const LatchStep& s : steps) {
        WriteMemory(s.address, s.value);
        EXPECT_EQ(IC32State, s.want) << std::hex << s.address << " <- " << int(s.value);
    }
}

struct SoundStep {
    uint16_t address;
    uint8_t value;
    int want_writes;
    uint8_t want_last;
};

struct SoundCase {
    const char* name;
    std::vector<SoundStep> steps;
};

TEST_F(ViaTest, SoundChipTakesTheBusOnTheStrobe)
{
    const SoundCase cases[] = {
        {"byte put on port A while disabled, then strobed",
         {
             {0xFE40, 0x08, 1, 0x00},  // enable goes high: the bus as it is
             {0xFE4F, 0x9F, 1, 0x00},  // disabled: nothing sent
             {0xFE40, 0x08, 1, 0x00},  // already high
             {0xFE40, 0x00, 1, 0x00},  // going low sends nothing
             {0xFE40, 0x08, 2, 0x9F},  // the strobe sends the bus
             {0xFE40, 0x08, 2, 0x9F},  // a second 0x08 sends nothing
         }},
        {"port A written while enabled goes at once",
         {
             {0xFE4F, 0x9F, 1, 0x9F},
             {0xFE41, 0xBF, 2, 0xBF},  // register 1 as well
             {0xFE40, 0x08, 3, 0xBF},  // and again as the enable goes high
             {0xFE4F, 0xDF, 3, 0xBF},
             {0xFE40, 0x0F, 3, 0xBF},  // other latch bits are no strobe
             {0xFE40, 0x00, 3, 0xBF},
             {0xFE40, 0x07, 3, 0xBF},
             {0xFE40, 0x08, 4, 0xDF},
         }},
        {"the User VIA never reaches the sound chip",
         {
             {0xFE61, 0x9F, 0, 0x00},
             {0xFE6F, 0x9F, 0, 0x00},
             {0xFE60, 0x08, 0, 0x00},
             {0xFE60, 0x00, 0, 0x00},
         }},
    };
    for (const SoundCase& c : cases) {
        SetUp();
        for (const SoundStep& s : c.steps) {
            WriteMemory(s.address, s.value);
            EXPECT_EQ(SoundChipWrites, s.want_writes)
                << c.name << ": " << std::hex << s.address << " <- " << int(s.value);
            EXPECT_EQ(LastSoundChipByte, s.want_last)
                << c.name << ": " << std::hex << s.address << " <- " << int(s.value);
        }
    }
    EXPECT_EQ(SlowDataBus, 0x00);  // the User VIA's port A is not the bus
    WriteMemory(0xFE4F, 0x42);
    EXPECT_EQ(SlowDataBus, 0x42);
}

struct LedStep {
    uint8_t value;
    int caps, shift;
};

TEST_F(ViaTest, LockLedsFollowLatchBits6And7Inverted)
{
    FrontEndState* fe = CreateFrontEndState();
    const LedStep steps[] = {
        {0x06, 1, 1},  // bit 6 clear: caps lock on
        {0x0E, 0, 1},
        {0x0F, 0, 0},
        {0x08, 0, 0},  // other bits leave both as they are
        {0x07, 0, 1},
        {0x06, 1, 1},
        {0x0F, 1, 0},
    };
    for (const LedStep& s : steps) {
        WriteMemory(0xFE40, s.value);
        EXPECT_EQ(fe->CapsLockLed, s.caps) << "after " << std::hex << int(s.value);
        EXPECT_EQ(fe->ShiftLockLed, s.shift) << "after " << std::hex << int(s.value);
    }
}

// ---- Keyboard ----------------------------------------------------------------

struct LatchKeyCase {
    const char* name;
    uint8_t pcr;
    int row, column;     // the key held; row -1 for none
    uint8_t select;      // port A, written with scanning off
    bool ca2_pending;    // CA2 already set before the write
    uint8_t latch;       // written to ORB
    bool want;
};

TEST_F(ViaTest, LatchWriteRaisesKeyboardInterrupt)
{
    const LatchKeyCase cases[] = {
        {"scanning on, row-4 key, PCR 0x04", 0x04, 4, 5, 0x00, false, 0x0B, true},
        {"scanning on, row-4 key, PCR 0x00", 0x00, 4, 5, 0x00, false, 0x0B, false},
        {"scanning on, no key", 0x04, -1, 0, 0x00, false, 0x0B, false},
        {"scanning on, only SHIFT", 0x04, 0, 0, 0x00, false, 0x0B, false},
        {"scanning off, key not in the selected column", 0x04, 4, 5, 0x00, false, 0x03, false},
        {"scanning off, key in the selected column", 0x04, 4, 5, 0x05, false, 0x03, true},
        {"other latch bit, key in the selected column", 0x04, 4, 5, 0x35, false, 0x0E, true},
        {"pending CA2 stands when raised again", 0x04, 4, 5, 0x00, true, 0x0B, true},
        {"pending CA2 cleared when not raised again", 0x04, 4, 5, 0x00, true, 0x03, false},
        {"pending CA2 kept when PCR bit 1 is set", 0x02, 4, 5, 0x00, true, 0x03, true},
    };
    for (const LatchKeyCase& c : cases) {
        SetUp();
        SetAutoScan(false);
        SelectKey(c.select);
        ArmKeyboard(c.pcr);
        if (c.row >= 0)
            MatrixKeyDown(c.row, c.column);
        Write(System, IFR, 0x7F);
        if (c.ca2_pending) {
            SysVia.ifr |= CA2;
            Write(System, IER, 0x80 | CA2);  // takes the line up
        }
        Write(System, ORB, c.latch);
        EXPECT_EQ(Ca2Raised(), c.want) << c.name;
        EXPECT_EQ(IrqSources, c.want ? 0x01 : 0x00) << c.name;
    }
}

struct PressCase {
    const char* name;
    bool scanning;
    uint8_t pcr;
    uint8_t select;
    int row, column;
    bool want;
};

TEST_F(ViaTest, KeyPressRaisesCa2WhenArmed)
{
    const PressCase cases[] = {
        {"scanning, PCR 0x04", true, 0x04, 0x00, 6, 2, true},
        {"scanning, PCR 0x05", true, 0x05, 0x00, 6, 2, true},
        {"scanning, PCR 0x06", true, 0x06, 0x00, 6, 2, true},
        {"scanning, PCR 0x07", true, 0x07, 0x00, 6, 2, true},
        {"scanning, PCR 0x00", true, 0x00, 0x00, 6, 2, false},
        {"scanning, PCR 0x02", true, 0x02, 0x00, 6, 2, false},
        {"scanning, PCR 0x08", true, 0x08, 0x00, 6, 2, false},
        {"scanning, PCR 0x0C", true, 0x0C, 0x00, 6, 2, false},
        {"scanning, PCR 0x0E", true, 0x0E, 0x00, 6, 2, false},
        {"scanning, SHIFT", true, 0x04, 0x00, 0, 0, false},
        {"scanning, CTRL", true, 0x04, 0x00, 0, 1, false},
        {"not scanning, selected column", false, 0x04, 0x02, 6, 2, true},
        {"not scanning, selected column, other row", false, 0x04, 0x72, 1, 2, true},
        {"not scanning, other column", false, 0x04, 0x02, 6, 3, false},
        {"not scanning, column 9 selected", false, 0x04, 0x09, 6, 9, true},
        {"not scanning, column 15 selected", false, 0x04, 0x0F, 6, 9, false},
        {"not scanning, row 0 of the selected column", false, 0x04, 0x01, 0, 1, false},
        {"not scanning, selected column, PCR 0x00", false, 0x00, 0x02, 6, 2, false},
    };
    for (const PressCase& c : cases) {
        SetUp();
        SetAutoScan(false);
        SelectKey(c.select);
        ArmKeyboard(c.pcr);
        SetAutoScan(c.scanning);
        ASSERT_FALSE(Ca2Raised()) << c.name;
        MatrixKeyDown(c.row, c.column);
        EXPECT_EQ(Ca2Raised(), c.want) << c.name;
        EXPECT_EQ(IrqSources, c.want ? 0x01 : 0x00) << c.name;
    }
}

struct PortAKeyCase {
    const char* name;
    int reg;  // written and read back
    uint8_t value;
    bool want;
};

TEST_F(ViaTest, PortAWriteRaisesCa2ForAKeyInTheSelectedColumn)
{
    // Space (row 6, column 2) and SHIFT held with scanning off; selecting
    // space's column raises CA2, SHIFT's does not. A write to register 1
    // then clears CA1 and CA2 as any port A handshake does, so only
    // register 15 leaves it standing.
    const PortAKeyCase cases[] = {
        {"register 15, space's column", ORANH, 0x02, true},
        {"register 15, SHIFT's column", ORANH, 0x00, false},
        {"register 15, other row of the column", ORANH, 0x72, true},
        {"register 15, other column", ORANH, 0x03, false},
        {"register 15, column 10", ORANH, 0x0A, false},
        {"register 1, space's column", ORA, 0x02, false},
    };
    for (const PortAKeyCase& c : cases) {
        SetUp();
        SetAutoScan(false);
        SelectKey(0x09);
        ArmKeyboard();
        MatrixKeyDown(6, 2);
        MatrixKeyDown(0, 0);
        ASSERT_FALSE(Ca2Raised()) << c.name;
        Write(System, c.reg, c.value);
        EXPECT_EQ(Ca2Raised(), c.want) << c.name;
    }
}

struct KeyReadCase {
    const char* name;
    uint8_t ddra;
    int row, column;  // the key held; row -1 for none
    uint8_t select;
    int reg;
    uint8_t want;
};

TEST_F(ViaTest, PortAReadShowsTheSelectedKey)
{
    const KeyReadCase cases[] = {
        {"space down", 0x7F, 6, 2, 0x62, ORANH, 0x80 | 0x62},
        {"space down, narrow DDRA", 0x0F, 6, 2, 0x62, ORANH, 0x80 | 0x02},
        {"space down, all output", 0xFF, 6, 2, 0x62, ORANH, 0x80 | 0x62},
        {"space down, read at register 1", 0x7F, 6, 2, 0x62, ORA, 0x80 | 0x62},
        {"space up", 0x7F, -1, 0, 0x62, ORANH, 0x62},
        {"space down, other row selected", 0x7F, 6, 2, 0x52, ORANH, 0x52},
        {"space down, other column selected", 0x7F, 6, 2, 0x63, ORANH, 0x63},
        {"SHIFT down", 0x7F, 0, 0, 0x00, ORANH, 0x80},
        {"CTRL down", 0x7F, 0, 1, 0x01, ORANH, 0x81},
        {"column 10 selected", 0x7F, 6, 9, 0x6A, ORANH, 0x6A},
    };
    for (const KeyReadCase& c : cases) {
        SetUp();
        SetAutoScan(false);
        Write(System, DDRA, c.ddra);
        if (c.row >= 0)
            MatrixKeyDown(c.row, c.column);
        SelectKey(c.select);
        EXPECT_EQ(Read(System, c.reg), c.want) << c.name;
    }
}

TEST_F(ViaTest, PortAWriteWhileScanningKeepsTheSelection)
{
    Write(System, DDRA, 0x7F);
    SetAutoScan(false);
    MatrixKeyDown(6, 2);
    SelectKey(0x62);
    SetAutoScan(true);
    SelectKey(0x00);
    EXPECT_EQ(KeyRow, 6);
    EXPECT_EQ(KeyColumn, 2);
    EXPECT_EQ(Read(System, ORANH), 0x80);  // space still selected; the bus is 0x00
}

TEST_F(ViaTest, ShiftIsSeenButNeverInterrupts)
{
    ArmKeyboard();
    SetAutoScan(true);
    MatrixKeyDown(0, 0);
    EXPECT_EQ(KeysDown, 0);
    EXPECT_FALSE(Ca2Raised());
    EXPECT_EQ(IrqSources, 0);
    Write(System, ORB, 0x0B);  // a latch write with scanning on checks again
    EXPECT_FALSE(Ca2Raised());

    SetAutoScan(false);
    Write(System, DDRA, 0x7F);
    SelectKey(0x00);
    EXPECT_EQ(Read(System, ORANH), 0x80);
    EXPECT_FALSE(Ca2Raised());
    EXPECT_TRUE(MatrixKeyIsDown(0, 0));
}

struct KeyCountStep {
    bool down;
    int row, column;
    int want;
};

TEST_F(ViaTest, KeysDownCountsRowsOneToSevenOnce)
{
    const KeyCountStep steps[] = {
        {true, 6, 2, 1},  {true, 6, 2, 1},   // pressed twice, counted once
        {true, 5, 2, 2},  {true, 0, 0, 2},   // SHIFT not counted
        {false, 0, 0, 2}, {false, 4, 4, 2},  // a key that is up
        {false, 6, 2, 1}, {false, 6, 2, 1},  {false, 5, 2, 0},
        {false, 5, 2, 0},
    };
    for (const KeyCountStep& s : steps) {
        if (s.down)
            MatrixKeyDown(s.row, s.column);
        else
            MatrixKeyUp(s.row, s.column);
        EXPECT_EQ(KeysDown, s.want) << (s.down ? "down " : "up ") << s.row << "," << s.column;
        EXPECT_EQ(MatrixKeyIsDown(s.row, s.column), s.down) << s.row << "," << s.column;
    }
}

struct OutOfRangeCase {
    int row, column;
};

TEST_F(ViaTest, KeysOutsideTheMatrixAreIgnored)
{
    // Some of these would land on held keys if used as an index unchecked:
    // row 8 of column 2 is row 0 of column 3, row -1 of column 3 is row 7 of
    // column 2.
    const OutOfRangeCase cases[] = {
        {8, 2}, {-1, 3}, {0, 10}, {7, 10}, {0, -1}, {3, -1}, {100, 0}, {0, 15}, {-8, 4},
    };
    for (const OutOfRangeCase& c : cases) {
        SetUp();
        ArmKeyboard();
        SetAutoScan(true);
        MatrixKeyDown(0, 3);
        MatrixKeyDown(7, 2);
        Write(System, IFR, 0x7F);
        uint8_t before[sizeof KeyMatrix];
        std::memcpy(before, KeyMatrix, sizeof KeyMatrix);

        MatrixKeyDown(c.row, c.column);
        EXPECT_EQ(std::memcmp(before, KeyMatrix, sizeof KeyMatrix), 0) << c.row << "," << c.column;
        EXPECT_EQ(KeysDown, 1) << c.row << "," << c.column;
        EXPECT_FALSE(Ca2Raised()) << c.row << "," << c.column;
        EXPECT_FALSE(MatrixKeyIsDown(c.row, c.column)) << c.row << "," << c.column;

        MatrixKeyUp(c.row, c.column);
        EXPECT_TRUE(MatrixKeyIsDown(0, 3)) << c.row << "," << c.column;
        EXPECT_TRUE(MatrixKeyIsDown(7, 2)) << c.row << "," << c.column;
        EXPECT_EQ(KeysDown, 1) << c.row << "," << c.column;
    }
}

TEST_F(ViaTest, MachineResetReleasesHeldKeys)
{
    Write(System, DDRA, 0x7F);
    MatrixKeyDown(6, 2);
    MatrixKeyDown(0, 0);
    ASSERT_EQ(KeysDown, 1);

    ResetChips();
    VideoTrigger = NoDeadline;

    EXPECT_EQ(KeysDown, 0);
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));
    EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    Write(System, DDRA, 0x7F);
    SelectKey(0x62);
    EXPECT_EQ(Read(System, ORANH), 0x62);
    SelectKey(0x00);
    EXPECT_EQ(Read(System, ORANH), 0x00);

    // Pressed again after the reset it counts from zero.
    MatrixKeyDown(6, 2);
    EXPECT_EQ(KeysDown, 1);
    MatrixKeyUp(6, 2);
    EXPECT_EQ(KeysDown, 0);
}

struct VsyncCase {
    uint8_t pcr;
    int level;
    bool want;
};

TEST_F(ViaTest, VerticalSyncSetsCa1OnTheSelectedEdge)
{
    const VsyncCase cases[] = {
        {0x00, 1, false}, {0x00, 0, true},  // falling edge active
        {0x01, 0, false}, {0x01, 1, true},  // rising edge active
        {0x04, 0, true},  {0x05, 1, true},  // the CA2 bits do not matter
        {0x04, 1, false}, {0x05, 0, false},
    };
    for (const VsyncCase& c : cases) {
        SetUp();
        Write(System, PCR, c.pcr);
        Write(System, IER, 0x80 | CA1);
        SystemViaCA1(c.level);
        EXPECT_EQ(Read(System, IFR), c.want ? (AnyIrq | CA1) : 0)
            << "pcr " << int(c.pcr) << " level " << c.level;
        EXPECT_EQ(IrqSources, c.want ? 0x01 : 0x00) << "pcr " << int(c.pcr) << " level " << c.level;
        EXPECT_EQ(Read(User, IFR), 0) << "pcr " << int(c.pcr) << " level " << c.level;
    }

    // Sync rising then falling with the falling edge active: only the fall.
    SetUp();
    SystemViaCA1(1);
    EXPECT_EQ(Read(System, IFR) & CA1, 0);
    SystemViaCA1(0);
    EXPECT_EQ(Read(System, IFR) & CA1, CA1);
    Read(System, ORA);  // the OS clears it by reading port A
    EXPECT_EQ(Read(System, IFR) & CA1, 0);
}

}  // namespace
