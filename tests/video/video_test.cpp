// The CRTC and the Video ULA: register access, field and line timing,
// vertical sync, row fetches, the refresh rate, and the hardware cursor on
// the plain host screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "disc/disc8271.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "sound/soundchip.h"
#include "video/render.h"
#include "video/teletext.h"
#include "video/video.h"

namespace {

using CrtcSettings = std::array<uint8_t, 14>;  // R0-R13

// What the program starts with, and what the operating system programs for
// modes 0 and 7.
constexpr CrtcSettings kInitialCrtc = {127, 80, 98, 0x28, 38, 0, 32, 34, 0, 7, 0, 0, 6, 0};
constexpr CrtcSettings kMode0Crtc = {127, 80, 98, 0x28, 38, 0, 32, 34, 0, 7, 0x67, 0x08, 6, 0};
constexpr CrtcSettings kMode7Crtc = {63, 40, 51, 0x24, 30, 2, 25,
                                     27, 0x93, 18, 0x72, 0x13, 0x28, 0x00};
constexpr uint8_t kMode0Ula = 0x9C;
constexpr uint8_t kMode7Ula = 0x4B;

// Host pixels chosen so that every colour differs from an untouched screen.
constexpr uint8_t Black = 10, White = 17;
constexpr uint8_t Untouched = 0xEE;

constexpr int kLine = 128;  // cycles in a line of every mode used here

void WriteCrtc(int reg, uint8_t value)
{
    WriteMemory(0xFE00, static_cast<uint8_t>(reg));
    WriteMemory(0xFE01, value);
}

void ProgramCrtc(const CrtcSettings& r)
{
    for (int i = 0; i < 14; ++i)
        WriteCrtc(i, r[i]);
}

// A different byte at every address nearby, so that a row read from the
// wrong place shows.
uint8_t Pattern(int address) { return static_cast<uint8_t>(address + 3 * (address >> 8) + 1); }

void FillRamWithPattern()
{
    for (int a = 0; a < 0x8000; ++a)
        MainMemory[a] = Pattern(a);
}

// Every run of equal painted pixels, line by line, as "line:x+width=colour ".
std::string PaintedRuns()
{
    std::string out;
    for (int line = 0; line < 240; ++line) {
        const uint8_t* row = PlainHost.screen[line];
        for (int x = 0; x < 320;) {
            if (row[x] == Untouched) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < 320 && row[x] == row[start])
                ++x;
            out += std::to_string(line) + ":" + std::to_string(start) + "+" +
                   std::to_string(x - start) + "=" + std::to_string(row[start]) + " ";
        }
    }
    return out;
}

// A white bar as PaintedRuns shows it.
std::string Bar(int line, int x, int width)
{
    return std::to_string(line) + ":" + std::to_string(x) + "+" + std::to_string(width) + "=" +
           std::to_string(White) + " ";
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMemory();
        InstallHostServices(nullptr);
        ResetPlainHost();
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);

        saved_frontend_ = FrontEnd;
        frontend_ = CreateFrontEndState();
        saved_state_ = *frontend_;
        for (int i = 0; i < 8; ++i)
            frontend_->ColourMap[i] = static_cast<uint8_t>(10 + i);
        frontend_->KeyboardShown = 0;
        frontend_->Flipped = 0;

        ProgramCounter = 0x1000;
        Accumulator = XReg = YReg = 0;
        StackReg = 0xFF;
        PSR = FlagI;
        CycleCount = 0;
        InstrCycles = 0;
        SampleClockBase = 0;
        IrqSources = NmiSources = 0;
        NmiLatch = 0;
        FrameCounter = SleptCount = FramesAtLastStats = 0;
        LastPaceTime = LastStatsSecond = 0;
        CyclesAtLastStats = 0;
        // Only the video has a deadline.
        SysViaTrigger = UserViaTrigger = Disc8271Trigger = AdcTrigger = SampleTrigger = NoDeadline;

        SysVia.ier = 0;
        SysVia.ifr = 0;
        SysVia.pcr = 0x01;  // CA1 interrupts on a rising edge
        saved_ic32_ = IC32State;
        IC32State = 0;

        ProgramCrtc(kInitialCrtc);
        WriteCrtc(14, 0);
        WriteCrtc(15, 0);
        CRTC_LightPenHigh = CRTC_LightPenLow = 0;
        WriteMemory(0xFE00, 0);
        WriteMemory(0xFE20, kMode0Ula);
        for (int i = 0; i < 16; ++i)
            WriteMemory(0xFE21, static_cast<uint8_t>(i << 4 | 7));  // all black

        ScanState = ScanStateRecord{};
        ScanState.CursorColumn = -1;
        ForgetDrawnLines();
        ExtraLineToggle = 0;
        TeletextFlashCounter = 25;
        TeletextFlashPhase = 1;
        TeletextVSyncPending = 0;
        VideoRefreshFreq = 1;
        RefreshCountdown = 0;
        unsetenv("TolmVideoRefreshFreq");

        CursorDisabled = 0;
        CrtcFrameCounter = 0;
        MonitorElapsed = MonitorCaptureOpens;
        SetVerticalPlacement(3);
        PixelTablesValid = 0;
    }

    void TearDown() override
    {
        unsetenv("TolmVideoRefreshFreq");
        VideoRefreshFreq = 1;
        ProgramCrtc(kInitialCrtc);
        WriteMemory(0xFE20, kMode0Ula);
        IC32State = saved_ic32_;
        SetVerticalPlacement(3);
        CursorDisabled = 0;
        SysVia.ifr = 0;
        *frontend_ = saved_state_;
        FrontEnd = saved_frontend_;
    }

    // One poll, when the CPU loop would make it.
    static void PollOnce()
    {
        CycleCount = VideoTrigger;
        PollVideo();
    }

    // Polls until a new field has started; returns the polls it took.
    static int PollField()
    {
        const int frames = FrameCounter;
        int polls = 0;
        while (FrameCounter == frames && polls < 100000) {
            PollOnce();
            ++polls;
        }
        return polls;
    }

    // Polls until the CRTC has started a new frame; returns the polls it took.
    static int PollFrame()
    {
        const unsigned frames = CrtcFrameCounter;
        int polls = 0;
        while (CrtcFrameCounter == frames && polls < 100000) {
            PollOnce();
            ++polls;
        }
        return polls;
    }

    // Polls while pred() holds, at most limit times.
    template <typename Pred>
    static void PollWhile(Pred pred, int limit = 100000)
    {
        while (pred() && limit-- > 0)
            PollOnce();
    }

    // One poll that follows the CA1 line: the VIA is set to notice the
    // opposite of the level the line has, so that each change shows.
    // Returns +1 for a rise, -1 for a fall, 0 when nothing changed.
    int PollWatchingCa1()
    {
        SysVia.pcr = ca1_level_ ? 0x00 : 0x01;
        SysVia.ifr = 0;
        PollOnce();
        if (!(SysVia.ifr & 0x02))
            return 0;
        ca1_level_ ^= 1;
        return ca1_level_ ? 1 : -1;
    }

    static void Mode7()
    {
        ProgramCrtc(kMode7Crtc);
        WriteMemory(0xFE20, kMode7Ula);
        VideoInit();
    }

    static void Mode0()
    {
        ProgramCrtc(kMode0Crtc);
        WriteMemory(0xFE20, kMode0Ula);
        VideoInit();
    }

    FrontEndState* frontend_ = nullptr;
    int ca1_level_ = 0;

private:
    FrontEndState* saved_frontend_ = nullptr;
    FrontEndState saved_state_{};
    uint8_t saved_ic32_ = 0;
};

// ---- CRTC registers ----------------------------------------------------------

uint8_t* const kRegisters[18] = {
    &CRTC_HorizontalTotal,   &CRTC_HorizontalDisplayed, &CRTC_HorizontalSyncPos,
    &CRTC_SyncWidth,         &CRTC_VerticalTotal,       &CRTC_VerticalTotalAdjust,
    &CRTC_VerticalDisplayed, &CRTC_VerticalSyncPos,     &CRTC_InterlaceAndDelay,
    &CRTC_ScanLinesPerChar,  &CRTC_CursorStart,         &CRTC_CursorEnd,
    &CRTC_ScreenStartHigh,   &CRTC_ScreenStartLow,      &CRTC_CursorPosHigh,
    &CRTC_CursorPosLow,      &CRTC_LightPenHigh,        &CRTC_LightPenLow,
};

std::array<uint8_t, 18> RegisterFile()
{
    std::array<uint8_t, 18> r;
    for (int i = 0; i < 18; ++i)
        r[i] = *kRegisters[i];
    return r;
}

TEST_F(VideoTest, CrtcWritesReachTheSelectedRegister)
{
    for (int reg = 0; reg < 16; ++reg) {
        SCOPED_TRACE(reg);
        ProgramCrtc(kInitialCrtc);
        const uint8_t value = static_cast<uint8_t>(0xC5 ^ reg);
        std::array<uint8_t, 18> want = RegisterFile();
        want[reg] = reg == 14 ? value & 0x3F : value;  // R14 has six bits
        WriteCrtc(reg, value);
        EXPECT_EQ(RegisterFile(), want);
        EXPECT_EQ(CRTC_Control, reg);
    }
}

TEST_F(VideoTest, CursorHighRegisterKeepsSixBits)
{
    WriteMemory(0xFE00, 0x0E);
    WriteMemory(0xFE01, 0xFF);
    EXPECT_EQ(CRTC_CursorPosHigh, 0x3F);
    EXPECT_EQ(ReadMemory(0xFE01), 0x3F);
    EXPECT_EQ(ReadMemory(0xFE00), 0xFE);  // no status register: the bus as it was
}

TEST_F(VideoTest, CrtcDecodesAddressBitZeroOnly)
{
    // 0xFE02-0xFE07 repeat the address and data registers; the selection
    // itself is five bits.
    WriteMemory(0xFE06, 0x2F);  // selects 15
    EXPECT_EQ(CRTC_Control, 15);
    WriteMemory(0xFE03, 0x12);
    EXPECT_EQ(CRTC_CursorPosLow, 0x12);
    EXPECT_EQ(ReadMemory(0xFE05), 0x12);
    EXPECT_EQ(ReadMemory(0xFE07), 0x12);
    for (uint16_t even : {0xFE00, 0xFE02, 0xFE04, 0xFE06})
        EXPECT_EQ(ReadMemory(even), 0xFE) << std::hex << even;
}

TEST_F(VideoTest, OnlyRegisters14To17CanBeRead)
{
    for (int i = 0; i < 18; ++i)
        *kRegisters[i] = static_cast<uint8_t>(0x20 + i);
    for (int reg = 0; reg < 32; ++reg) {
        WriteMemory(0xFE00, static_cast<uint8_t>(reg));
        const int want = reg >= 14 && reg <= 17 ? 0x20 + reg : 0;
        EXPECT_EQ(ReadMemory(0xFE01), want) << "register " << reg;
        EXPECT_EQ(ReadMemory(0xFE00), 0xFE) << "register " << reg;
    }
}

TEST_F(VideoTest, WritesToRegisters16To31AreIgnored)
{
    CRTC_LightPenHigh = 0x12;
    CRTC_LightPenLow = 0x34;
    PixelTablesValid = 1;
    const std::array<uint8_t, 18> before = RegisterFile();
    for (int reg = 16; reg < 32; ++reg) {
        WriteMemory(0xFE00, static_cast<uint8_t>(reg));
        WriteMemory(0xFE01, 0x77);
        EXPECT_EQ(RegisterFile(), before) << "register " << reg;
        EXPECT_EQ(ReadMemory(0xFE01), reg < 18 ? before[reg] : 0) << "register " << reg;
    }
    EXPECT_EQ(PixelTablesValid, 1);
}

TEST_F(VideoTest, OnlyAWriteToR1InvalidatesThePixelTables)
{
    for (int reg = 0; reg < 16; ++reg) {
        PixelTablesValid = 1;
        WriteCrtc(reg, 0x28);
        EXPECT_EQ(PixelTablesValid, reg == 1 ? 0 : 1) << "register " << reg;
    }
    // Selecting R1 is not writing it; 0x21 selects R1 as well.
    PixelTablesValid = 1;
    WriteMemory(0xFE00, 0x01);
    EXPECT_EQ(PixelTablesValid, 1);
    WriteMemory(0xFE00, 0x21);
    WriteMemory(0xFE01, 40);
    EXPECT_EQ(CRTC_HorizontalDisplayed, 40);
    EXPECT_EQ(PixelTablesValid, 0);
}

// ---- Video ULA ---------------------------------------------------------------

TEST_F(VideoTest, PaletteWritesStoreThePhysicalColour)
{
    struct Case {
        uint16_t address;
        uint8_t value;
        int entry;
        uint8_t stored;
    };
    const Case cases[] = {
        {0xFE21, 0x47, 4, 0},     // black
        {0xFE21, 0x4F, 4, 8},     // black, flashing
        {0xFE21, 0x00, 0, 7},     // white
        {0xFE23, 0x3E, 3, 9},     // red, flashing; any odd address
        {0xFE2F, 0xF6, 15, 1},    // red
        {0xFE25, 0x83, 8, 4},     // blue
        {0xFE27, 0x83, 8, 4},     // the same again: nothing changes
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << k.address << " " << int(k.value));
        uint8_t want[16];
        std::memcpy(want, VideoULA_Palette, sizeof want);
        const bool changes = want[k.entry] != k.stored;
        want[k.entry] = k.stored;
        PixelTablesValid = 1;
        PaletteWritten = 0;
        WriteMemory(k.address, k.value);
        EXPECT_EQ(std::memcmp(VideoULA_Palette, want, sizeof want), 0);
        EXPECT_EQ(VideoULA_ControlReg, kMode0Ula);
        // A palette write leaves the tables standing: the colour map
        // alone is worked out again, and only when the entry changed.
        EXPECT_EQ(PixelTablesValid, 1);
        EXPECT_EQ(PaletteWritten, changes ? 1 : 0);
    }
}

TEST_F(VideoTest, EvenUlaAddressesWriteTheControlRegister)
{
    uint8_t palette[16];
    std::memcpy(palette, VideoULA_Palette, sizeof palette);
    for (uint16_t address : {0xFE20, 0xFE22, 0xFE2E}) {
        PixelTablesValid = 1;
        const uint8_t value = static_cast<uint8_t>(address);  // 0x20, 0x22, 0x2E
        WriteMemory(address, value);
        EXPECT_EQ(VideoULA_ControlReg, value) << std::hex << address;
        EXPECT_EQ(PixelTablesValid, 0) << std::hex << address;
    }
    EXPECT_EQ(std::memcmp(VideoULA_Palette, palette, sizeof palette), 0);
}

// The Video ULA is write-only: a read finds the data bus as it was (here
// the address's high byte) and changes nothing.
TEST_F(VideoTest, UlaReadsGiveTheDataBus)
{
    WriteMemory(0xFE20, 0xFF);
    for (int i = 0; i < 16; ++i)
        WriteMemory(0xFE21, static_cast<uint8_t>(i << 4 | i));
    PixelTablesValid = 1;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ReadMemory(static_cast<uint16_t>(0xFE20 + i)), 0xFE) << "0xFE2" << std::hex << i;
    EXPECT_EQ(VideoULA_ControlReg, 0xFF);
    EXPECT_EQ(PixelTablesValid, 1);
}

// ---- Initialisation and line period ----------------------------------------------

TEST_F(VideoTest, InitStartsAFieldAndPollsSoon)
{
    FillRamWithPattern();
    CycleCount = 5000;
    FrameCounter = 7;
    PixelTablesValid = 1;
    WriteMemory(0xFE21, 0x13);  // entry 1 red
    const std::array<uint8_t, 18> registers = RegisterFile();
    VideoInit();
    // A new CRTC frame, not a new field of the monitor: it waits for the
    // frame's pulse, due in the middle of its capture window.
    EXPECT_EQ(FrameCounter, 7);
    EXPECT_EQ(MonitorElapsed, (MonitorCaptureOpens + MonitorFreeRun) / 2 - 34 * 8 * kLine);
    EXPECT_EQ(VideoTrigger, 5099);
    EXPECT_EQ(PixelTablesValid, 0);
    EXPECT_EQ(ScanState.FieldLine, 0);
    EXPECT_EQ(ScanState.LastFieldLines, 255);
    EXPECT_EQ(ScanState.CharRow, 0);
    EXPECT_EQ(ScanState.RowAddress, 0x600);
    ASSERT_NE(ScanState.RowData, nullptr);
    EXPECT_EQ(std::memcmp(ScanState.RowData, MainMemory + 0x3000, 640), 0);
    EXPECT_EQ(RegisterFile(), registers);
    EXPECT_EQ(VideoULA_Palette[1], 4);
    EXPECT_EQ(VideoULA_ControlReg, kMode0Ula);
}

TEST_F(VideoTest, LinePeriodFollowsTheRegistersAsTheyStand)
{
    struct Case {
        uint8_t r0;
        uint8_t ula;
        int cycles;
    };
    const Case cases[] = {
        {127, 0x9C, 128},  // fast clock: one cycle a character
        {63, 0x4B, 128},   // slow clock: two
        {127, 0x88, 256},
        {63, 0xD8, 64},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << int(k.r0) << " " << std::hex << int(k.ula));
        ProgramCrtc(kInitialCrtc);
        WriteMemory(0xFE20, 0x9C);
        VideoInit();
        PollOnce();
        // Changed mid-field: the next addition already uses it.
        WriteCrtc(0, k.r0);
        WriteMemory(0xFE20, k.ula);
        EXPECT_EQ(LinePeriod(), k.cycles);
        const int64_t before = VideoTrigger;
        PollOnce();
        EXPECT_EQ(VideoTrigger - before, k.cycles);
    }
}

// ---- Field lengths, on the processor -----------------------------------------------

struct FieldTimes {
    std::vector<int64_t> starts;  // CycleCount at each new field
    std::vector<int64_t> syncs;   // CycleCount at each rise of vertical sync
};

// Runs NOPs (2 cycles each, all of memory) until fields + 1 fields have
// started after VideoInit. Every video deadline is odd (99 plus whole
// lines) and every NOP ends on an even cycle, so each poll comes exactly one
// cycle late and the differences are exact.
FieldTimes RunFieldsOnProcessor(int fields)
{
    std::memset(MainMemory, 0xEA, MainMemorySize);
    ProgramCounter = 0x1000;
    SysVia.pcr = 0x01;
    SysVia.ifr = 0;
    VideoInit();
    FieldTimes t;
    int frames = FrameCounter;
    for (int guard = 0; static_cast<int>(t.starts.size()) <= fields && guard < 2000000; ++guard) {
        RunInstructions(1);
        if (FrameCounter != frames) {
            frames = FrameCounter;
            t.starts.push_back(CycleCount);
        }
        if (SysVia.ifr & 0x02) {
            t.syncs.push_back(CycleCount);
            SysVia.ifr = 0;
        }
    }
    return t;
}

std::vector<int64_t> Intervals(const std::vector<int64_t>& times)
{
    std::vector<int64_t> out;
    for (size_t i = 1; i < times.size(); ++i)
        out.push_back(times[i] - times[i - 1]);
    return out;
}

// One line short, one line long, in turn: 312.5 lines on average.
const std::vector<int64_t> kAlternatingFields = {312 * kLine, 313 * kLine, 312 * kLine,
                                                 313 * kLine, 312 * kLine, 313 * kLine};

TEST_F(VideoTest, BitmapFieldsLast312And313LinesInTurn)
{
    ProgramCrtc(kInitialCrtc);
    WriteMemory(0xFE20, kMode0Ula);
    const FieldTimes t = RunFieldsOnProcessor(6);
    EXPECT_EQ(Intervals(t.starts), kAlternatingFields);
    ASSERT_GE(t.syncs.size(), 7u);
    EXPECT_EQ(Intervals(std::vector<int64_t>(t.syncs.begin(), t.syncs.begin() + 7)),
              kAlternatingFields);
}

TEST_F(VideoTest, TeletextFieldsLast312And313LinesInTurn)
{
    ProgramCrtc(kMode7Crtc);
    WriteMemory(0xFE20, kMode7Ula);
    const FieldTimes t = RunFieldsOnProcessor(6);
    // (1 or 2) + 2 adjust lines, row 0 of 10 lines, row 1 of 9, 29 rows of 10.
    EXPECT_EQ(Intervals(t.starts), kAlternatingFields);
    ASSERT_GE(t.syncs.size(), 7u);
    // The sync pulse rises as each field starts.
    EXPECT_EQ(std::vector<int64_t>(t.syncs.begin(), t.syncs.begin() + 7), t.starts);
}

TEST_F(VideoTest, TeletextPollsTakeTheirRowsTime)
{
    ProgramCrtc(kMode7Crtc);
    WriteMemory(0xFE20, kMode7Ula);
    const unsigned frames = CrtcFrameCounter;
    VideoInit();
    // Lines from each poll to the next: the adjust lines one by one, row 0
    // of ten lines, row 1 of nine, then ten each; the field's last poll
    // starts the next field one line short.
    std::vector<int64_t> want = {1, 1, 10, 9};
    want.resize(33, 10);
    want.push_back(1);
    std::vector<int64_t> got;
    for (int poll = 0; poll < 34; ++poll) {
        const int64_t before = VideoTrigger;
        PollOnce();
        got.push_back((VideoTrigger - before) / kLine);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(CrtcFrameCounter, frames + 2);  // VideoInit's frame and the next
    EXPECT_EQ(FrameCounter, 1);  // the pulse at row 27 was taken
}

// ---- Vertical sync -------------------------------------------------------------------

struct Ca1Event {
    int poll;
    int change;  // +1 rise, -1 fall
    bool operator==(const Ca1Event& o) const { return poll == o.poll && change == o.change; }
};

void PrintTo(const Ca1Event& e, std::ostream* os)
{
    *os << (e.change > 0 ? "rise@" : "fall@") << e.poll;
}

TEST_F(VideoTest, BitmapSyncStartsAtR7AndLastsThreeLines)
{
    struct Case {
        const char* what;
        uint8_t r4, r5, r6, r7, r9;
        int polls_per_frame;
        int rise_poll;  // within the frame, counting from 1
        bool retraces;  // every pulse falls in the monitor's capture window
    };
    const Case cases[] = {
        {"initial registers", 38, 0, 32, 34, 7, 312, 272, true},
        {"ten-line rows after adjust lines", 30, 2, 25, 27, 9, 313, 273, true},
        {"sync at the last row", 38, 0, 32, 38, 7, 312, 304, true},
        // Frames of 22 lines: the monitor takes one pulse in 14 or so.
        {"pulse running on into the next frame", 10, 0, 8, 10, 1, 22, 20, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ProgramCrtc(kInitialCrtc);
        WriteCrtc(4, k.r4);
        WriteCrtc(5, k.r5);
        WriteCrtc(6, k.r6);
        WriteCrtc(7, k.r7);
        WriteCrtc(9, k.r9);
        WriteMemory(0xFE20, kMode0Ula);
        ca1_level_ = 0;
        VideoInit();

        constexpr int kFrames = 4;
        std::vector<Ca1Event> events, want_events;
        std::vector<int> starts, want_starts;
        for (int f = 0; f < kFrames; ++f) {
            want_events.push_back({f * k.polls_per_frame + k.rise_poll, 1});
            want_events.push_back({f * k.polls_per_frame + k.rise_poll + 3, -1});
            want_starts.push_back((f + 1) * k.polls_per_frame);
        }
        for (int poll = 1; poll <= kFrames * k.polls_per_frame + 3; ++poll) {
            const unsigned frames = CrtcFrameCounter;
            const int fields = FrameCounter;
            const int change = PollWatchingCa1();
            if (change)
                events.push_back({poll, change});
            if (change > 0) {
                EXPECT_EQ(ScanState.CharRow, k.r7) << "poll " << poll;
                if (k.retraces) {
                    // The monitor's new field: the picture's top is 40 lines on.
                    EXPECT_EQ(FrameCounter, fields + 1) << "poll " << poll;
                    EXPECT_EQ(ScanState.FieldLine, -BitmapTopMargin) << "poll " << poll;
                }
            }
            if (CrtcFrameCounter != frames)
                starts.push_back(poll);
        }
        EXPECT_EQ(events, want_events);
        starts.resize(kFrames);
        EXPECT_EQ(starts, want_starts);
    }
}

TEST_F(VideoTest, TeletextSyncRisesAtR7ForOnePoll)
{
    // One poll a row after the 3 adjust lines: the pulse rises as row R7
    // begins, falls a poll later, and the monitor takes it.
    for (uint8_t r7 : {27, 5, 30, 31}) {
        SCOPED_TRACE(int(r7));
        ProgramCrtc(kMode7Crtc);
        WriteCrtc(7, r7);
        WriteMemory(0xFE20, kMode7Ula);
        ca1_level_ = 0;
        VideoInit();

        constexpr int kPolls = 34;  // 3 adjust lines and 31 rows
        std::vector<Ca1Event> events, want;
        if (r7 <= 30) {  // R4: a sync row past it is never scanned
            for (int f = 0; f < 4; ++f) {
                want.push_back({f * kPolls + 3 + r7, 1});
                want.push_back({f * kPolls + 4 + r7, -1});
            }
        }
        for (int poll = 1; poll <= 4 * kPolls; ++poll) {
            const int fields = FrameCounter;
            const int change = PollWatchingCa1();
            if (change)
                events.push_back({poll, change});
            if (change > 0) {
                EXPECT_EQ(ScanState.CharRow, r7) << "poll " << poll;
                EXPECT_EQ(FrameCounter, fields + 1) << "poll " << poll;
                EXPECT_EQ(ScanState.FieldLine, -TeletextTopMargin);
            }
        }
        EXPECT_EQ(events, want);
    }
}

TEST_F(VideoTest, SyncRowPastTheLastRowGivesNoSync)
{
    ProgramCrtc(kInitialCrtc);
    WriteCrtc(7, 39);  // R4 + 1
    WriteMemory(0xFE20, kMode0Ula);
    VideoInit();
    for (int frame = 1; frame <= 5; ++frame) {
        SysVia.pcr = 0x01;
        SysVia.ifr = 0;
        EXPECT_EQ(PollFrame(), 312);
        EXPECT_EQ(SysVia.ifr & 0x02, 0) << "frame " << frame;
        // Without a sync the monitor retraces by itself, after 344 lines:
        // the picture's line never runs on past them.
        EXPECT_LE(ScanState.FieldLine, 344);
        EXPECT_EQ(ScanState.VSyncLinesLeft, 0);
    }
}

// ---- Row fetches ---------------------------------------------------------------------

TEST_F(VideoTest, RowZeroIsFetchedAfterTheAdjustLines)
{
    struct Case {
        uint8_t r5;
        int fetch_poll;
    };
    const Case cases[] = {{0, 1}, {1, 3}, {2, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.r5));
        FillRamWithPattern();
        ProgramCrtc(kInitialCrtc);
        WriteCrtc(5, k.r5);
        WriteCrtc(12, 0x07);  // byte address 0x3800
        WriteMemory(0xFE20, kMode0Ula);
        VideoInit();
        // The frame from VideoInit, then a frame started by a poll.
        for (int field = 0; field < 2; ++field) {
            SCOPED_TRACE(field);
            EXPECT_EQ(ScanState.RowAddress, 0x700);
            for (int poll = 1; poll < k.fetch_poll; ++poll) {
                PollOnce();
                EXPECT_EQ(ScanState.RowAddress, 0x700) << "poll " << poll;
            }
            PollOnce();
            EXPECT_EQ(ScanState.CharRow, 0);
            EXPECT_EQ(ScanState.RowAddress, 0x700 + 80);
            EXPECT_EQ(std::memcmp(ScanState.RowData, MainMemory + 0x3800, 640), 0);
            // Row 1 is fetched at its first line, eight polls on.
            for (int poll = 0; poll < 8; ++poll)
                PollOnce();
            EXPECT_EQ(ScanState.CharRow, 1);
            EXPECT_EQ(ScanState.RowAddress, 0x700 + 160);
            EXPECT_EQ(std::memcmp(ScanState.RowData, MainMemory + 0x3800 + 640, 640), 0);
            PollFrame();
        }
    }
}

TEST_F(VideoTest, TeletextFieldsStartAtTheConvertedAddress)
{
    struct Case {
        uint8_t ula;
        uint8_t r12, r13;
        int row_address;
    };
    const Case cases[] = {
        {kMode7Ula, 0x28, 0x00, 0x7C00},
        {kMode7Ula, 0x29, 0x40, 0x7D40},
        {kMode7Ula, 0x2B, 0xE0, 0x7FE0},
        {kMode0Ula, 0x28, 0x00, 0x2800},  // a bitmap field takes R12 as it is
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(k.ula) << " " << int(k.r12));
        ProgramCrtc(kMode7Crtc);
        WriteCrtc(12, k.r12);
        WriteCrtc(13, k.r13);
        WriteMemory(0xFE20, k.ula);
        VideoInit();
        EXPECT_EQ(ScanState.TeletextField, k.ula == kMode7Ula ? 1 : 0);
        EXPECT_EQ(ScanState.RowAddress, k.row_address);
    }
}

TEST_F(VideoTest, TeletextRowPastTheTopOfRamContinuesAt0x7C00)
{
    FillRamWithPattern();
    ProgramCrtc(kMode7Crtc);
    WriteCrtc(12, 0x2B);
    WriteCrtc(13, 0xE0);
    WriteMemory(0xFE20, kMode7Ula);
    VideoInit();
    for (int poll = 0; poll < 4; ++poll)  // three adjust lines, then row 0
        PollOnce();
    EXPECT_EQ(ScanState.CharRow, 1);
    const uint8_t* row = ScanState.RowData;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(row[i], MainMemory[0x7FE0 + i]) << "byte " << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(row[32 + i], MainMemory[0x7C00 + i]) << "byte " << 32 + i;

    // The next row follows on from there.
    PollOnce();
    EXPECT_EQ(ScanState.RowAddress, 0x7FE0 + 80);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ScanState.RowData[i], MainMemory[0x7C08 + i]) << "row 1 byte " << i;
}

TEST_F(VideoTest, BitmapRowPastTheTopOfRamWrapsByTheScreenSize)
{
    FillRamWithPattern();
    IC32State = 0x20;  // bits 5-4 = 10: 20 KB screen from 0x3000
    ProgramCrtc(kInitialCrtc);
    WriteCrtc(12, 0x0F);
    WriteCrtc(13, 0xFC);  // byte address 0x7FE0
    WriteMemory(0xFE20, kMode0Ula);
    VideoInit();
    PollOnce();
    EXPECT_EQ(ScanState.RowAddress, 0xFFC + 80);
    const uint8_t* row = ScanState.RowData;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(row[i], MainMemory[0x7FE0 + i]) << "byte " << i;
    for (int i = 0; i < 608; ++i)
        ASSERT_EQ(row[32 + i], MainMemory[0x3000 + i]) << "byte " << 32 + i;
}

TEST_F(VideoTest, ATallRowReadsOnlyItsEightByteLines)
{
    // A row of 32 lines: lines 8-15 are blank (RA3), and 16-23 show the
    // row's byte lines 0-7 again, as the 6845's RA0-RA2 address them. The
    // row here is joined past the top of RAM, so reading a line beyond
    // the eighth would go past its copy.
    FillRamWithPattern();
    IC32State = 0x20;  // 20 KB screen from 0x3000
    for (int i = 0; i < 16; ++i)
        WriteMemory(0xFE21, static_cast<uint8_t>(i << 4 | ((i < 8 ? 0 : 7) ^ 7)));
    CrtcSettings tall = kInitialCrtc;
    tall[9] = 31;
    ProgramCrtc(tall);
    WriteCrtc(12, 0x0F);
    WriteCrtc(13, 0xFC);  // byte address 0x7FE0
    WriteMemory(0xFE20, kMode0Ula);
    SetVerticalPlacement(1);
    VideoInit();
    FrameCounter = 1;  // a field that is drawn
    RefreshCountdown = 0;
    for (int i = 0; i < 24; ++i)
        PollOnce();
    ASSERT_EQ(ScanState.CharRow, 0);
    ASSERT_EQ(ScanState.FieldLine, 24);
    const std::string black(320, static_cast<char>(Black));
    auto line = [](int h) { return std::string(PlainHost.screen[h], PlainHost.screen[h] + 320); };
    for (int h = 0; h < 8; ++h) {
        SCOPED_TRACE(h);
        EXPECT_NE(line(h), black);
        EXPECT_EQ(line(8 + h), black);
        EXPECT_EQ(line(16 + h), line(h));
    }
}

// ---- Refresh frequency ---------------------------------------------------------------

TEST_F(VideoTest, RefreshFrequencyComesFromTheEnvironment)
{
    struct Case {
        const char* value;  // null: not set
        int before;
        int want;
    };
    const Case cases[] = {
        {"3", 1, 3}, {"0", 4, 1}, {"-5", 4, 1}, {"abc", 4, 1}, {nullptr, 4, 4}, {nullptr, 1, 1},
        {"2147483647", 4, 2147483647}, {"12abc", 4, 12},
        // Not a positive int, however it reads as a long: the default.
        {"-4294967294", 4, 1}, {"4294967298", 4, 1}, {"2147483648", 4, 1},
        {"99999999999999999999999", 4, 1}, {"-99999999999999999999999", 4, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(unset)");
        if (k.value)
            setenv("TolmVideoRefreshFreq", k.value, 1);
        else
            unsetenv("TolmVideoRefreshFreq");
        VideoRefreshFreq = k.before;
        VideoInit();
        EXPECT_EQ(VideoRefreshFreq, k.want);
        EXPECT_EQ(RefreshCountdown, k.want);
    }
}

TEST_F(VideoTest, EveryThirdFieldCountsDownButOnlyOddOnesAreDrawn)
{
    setenv("TolmVideoRefreshFreq", "3", 1);
    CursorDisabled = 1;  // only rows may paint
    ProgramCrtc(kMode7Crtc);
    WriteMemory(0xFE20, kMode7Ula);
    VideoInit();
    ASSERT_EQ(FrameCounter, 0);

    struct Field {
        int frame;
        int countdown;
        bool drawn;
    };
    const Field fields[] = {
        {0, 3, false},  {1, 2, false}, {2, 1, false},  {3, 0, true},   {4, 2, false},
        {5, 1, false},  {6, 0, false}, {7, 2, false},  {8, 1, false},  {9, 0, true},
        {10, 2, false}, {11, 1, false}, {12, 0, false}, {13, 2, false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.frame);
        ASSERT_EQ(FrameCounter, f.frame);
        EXPECT_EQ(RefreshCountdown, f.countdown);
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        ForgetTeletextRows();  // wiped from outside the video, which says so
        PollField();
        if (f.drawn) {
            // 25 rows of blanks (empty memory), nine lines each, and the
            // 15 lines below them that no row reached: all black.
            std::string want;
            for (int line = 0; line < 240; ++line)
                want += std::to_string(line) + ":0+320=" + std::to_string(Black) + " ";
            EXPECT_EQ(PaintedRuns(), want);
        } else {
            EXPECT_EQ(PaintedRuns(), "");
        }
    }
}

// ---- Presenting ----------------------------------------------------------------------

// A host that follows the display's lock and notes, at every present,
// whether the display was locked and what the field had drawn by then;
// and whether a line was asked for with the display unlocked.
struct PresentRecord {
    int lock_depth;
    bool first_line_drawn, last_line_drawn;
};
int LockDepth = 0;
int Locks = 0;
bool LineWhileUnlocked = false;
int PictureLastLine = 0;
std::vector<PresentRecord> Presents;

void RecordingLock()
{
    ++LockDepth;
    ++Locks;
}
void RecordingUnlock() { --LockDepth; }
uint8_t* RecordingLinePointer(int y)
{
    if (LockDepth <= 0)
        LineWhileUnlocked = true;
    return PlainHostServices()->HostLinePointer(y);
}
void RecordingPresent()
{
    Presents.push_back({LockDepth, PlainHost.screen[0][0] != Untouched,
                        PlainHost.screen[PictureLastLine][0] != Untouched});
    // Wiped as a host painting over the picture does it: saying so, so
    // that unchanged teletext rows are not taken as still there.
    std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
    ForgetTeletextRows();
}

// The display is locked only while a poll draws: every line is drawn with
// it locked, and the polls of a field that is not drawn never lock it.
TEST_F(VideoTest, EveryDrawnFieldIsPresentedWholeWithTheDisplayUnlocked)
{
    HostServices recording = *PlainHostServices();
    recording.LockDisplay = RecordingLock;
    recording.UnlockDisplay = RecordingUnlock;
    recording.UpdateDisplay = RecordingPresent;
    recording.HostLinePointer = RecordingLinePointer;
    InstallHostServices(&recording);
    CursorDisabled = 1;
    struct Case {
        const char* mode;
        void (*start)();
        int last_line;  // the picture's last host line
    };
    for (const Case& c : {Case{"mode 0", Mode0, 239}, Case{"mode 7", Mode7, 224}}) {
        SCOPED_TRACE(c.mode);
        c.start();
        PictureLastLine = c.last_line;
        LockDepth = 0;
        PollField();  // the field the reset started
        Presents.clear();
        LineWhileUnlocked = false;
        for (int field = 0; field < 6; ++field) {
            const bool drawn = FrameCounter & 1;
            const int locks = Locks;
            PollField();
            if (drawn)
                EXPECT_GT(Locks, locks) << "field " << field;
            else
                EXPECT_EQ(Locks, locks) << "field " << field;
        }
        EXPECT_FALSE(LineWhileUnlocked);
        ASSERT_EQ(Presents.size(), 3u);  // the odd fields
        for (const PresentRecord& p : Presents) {
            EXPECT_EQ(p.lock_depth, 0);
            EXPECT_TRUE(p.first_line_drawn);
            EXPECT_TRUE(p.last_line_drawn);
        }
        EXPECT_EQ(LockDepth, 0);
    }
    InstallHostServices(nullptr);
}

// ---- Teletext flash ------------------------------------------------------------------

TEST_F(VideoTest, FlashPhaseTogglesEvery26TeletextFields)
{
    ProgramCrtc(kMode7Crtc);
    WriteMemory(0xFE20, kMode7Ula);
    VideoInit();  // the first teletext field: 25 -> 24
    std::vector<int> toggles;
    int phase = TeletextFlashPhase;
    for (int field = 1; field <= 60; ++field) {
        std::memset(DoubleHeightPhase, 0, sizeof DoubleHeightPhase);
        PollFrame();
        // Every teletext field starts with the top halves of double height.
        EXPECT_EQ(DoubleHeightPhase[0], 1) << "field " << field;
        EXPECT_EQ(DoubleHeightPhase[79], 1) << "field " << field;
        if (TeletextFlashPhase != phase) {
            phase = TeletextFlashPhase;
            toggles.push_back(field);
        }
    }
    EXPECT_EQ(toggles, (std::vector<int>{25, 51}));

    // Bitmap frames leave the flash alone.
    WriteMemory(0xFE20, kMode0Ula);
    PollFrame();  // the next frame starts as a bitmap frame
    const int counter = TeletextFlashCounter;
    for (int field = 0; field < 30; ++field)
        PollFrame();
    EXPECT_EQ(TeletextFlashCounter, counter);
    EXPECT_EQ(TeletextFlashPhase, phase);
}

// ---- The monitor: fields by the vertical sync -----------------------------------------

// Frames of the CRTC as a demo sets them: `rows` rows of 8 lines, `adjust`
// adjust lines (R5), the sync on the last row, `shown` rows displayed.
void ShortFrames(int rows, int adjust, int shown)
{
    ProgramCrtc(kInitialCrtc);
    WriteCrtc(4, static_cast<uint8_t>(rows - 1));
    WriteCrtc(5, static_cast<uint8_t>(adjust));
    WriteCrtc(6, static_cast<uint8_t>(shown));
    WriteCrtc(7, static_cast<uint8_t>(rows - 1));
    WriteMemory(0xFE20, kMode0Ula);
}

TEST_F(VideoTest, TheMonitorTakesOnlyPulsesNearTheEndOfItsPeriod)
{
    // Field lengths in cycles, as the processor sees FrameCounter move.
    struct Case {
        const char* what;
        void (*set_up)();
        std::vector<int64_t> want;  // the first fields after the first
    };
    const Case cases[] = {
        // 312 and 313 lines: every pulse is taken.
        {"the OS's frames", [] { ProgramCrtc(kInitialCrtc); WriteMemory(0xFE20, kMode0Ula); },
         {313 * kLine, 312 * kLine, 313 * kLine, 312 * kLine}},
        // 4 frames of 77 lines and 1 or 2 more (72 row lines, 6 adjust
        // lines, the last one's period given by the frame's start): pulses
        // 1-3 come too early.
        {"four CRTC frames a field", [] { ShortFrames(9, 5, 8); },
         {314 * kLine, 314 * kLine, 314 * kLine, 314 * kLine}},
        // 2 frames of 151 lines and 1 or 2 more.
        {"two CRTC frames a field", [] { ShortFrames(19, 0, 16); },
         {305 * kLine, 305 * kLine, 305 * kLine, 305 * kLine}},
        // 289 lines and 1 or 2: within the capture window.
        {"a short frame still caught", [] { ShortFrames(36, 1, 30); },
         {290 * kLine, 291 * kLine, 290 * kLine, 291 * kLine}},
        // No pulse at all: it retraces by itself (at the first poll past
        // 22 ms, a line's granularity).
        {"no vertical sync", [] { ProgramCrtc(kInitialCrtc); WriteCrtc(7, 39); WriteMemory(0xFE20, kMode0Ula); },
         {344 * kLine, 344 * kLine, 344 * kLine, 344 * kLine}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.set_up();
        const FieldTimes t = RunFieldsOnProcessor(6);
        std::vector<int64_t> got = Intervals(t.starts);
        ASSERT_GE(got.size(), 5u);
        EXPECT_EQ(std::vector<int64_t>(got.begin() + 1, got.begin() + 5), k.want);
        // Never a field shorter than the capture window, nor much longer
        // than the free-running period.
        for (int64_t f : got) {
            EXPECT_GE(f, MonitorCaptureOpens);
            EXPECT_LE(f, MonitorFreeRun + 10 * kLine);
        }
    }
}

TEST_F(VideoTest, EarlyPulsesAreIgnoredAndLatePulsesPullTheMonitorIn)
{
    // A 270-line frame (34 560 cycles) is below the window: its pulses are
    // taken only when they happen to fall late in a free-running field, so
    // no field is ever one frame long.
    ShortFrames(33, 6, 30);
    const FieldTimes t = RunFieldsOnProcessor(12);
    for (int64_t f : Intervals(t.starts)) {
        EXPECT_GE(f, MonitorCaptureOpens);
        EXPECT_LE(f, MonitorFreeRun + kLine);
    }
    // One pulse every frame, fields fewer.
    EXPECT_GT(t.syncs.size(), t.starts.size());
}

// What a drawn field left on the screen: fields are polled until one that
// is drawn has ended (and its undrawn lines cleared).
void ShowField(int (*poll_field)())
{
    poll_field();
    if (FrameCounter & 1)
        poll_field();
}

// The host lines that hold `colour` across the whole screen width, as runs
// "first-last ".
std::string WhiteBands(uint8_t colour = White)
{
    std::string out;
    int start = -1;
    for (int line = 0; line <= 240; ++line) {
        bool lit = false;
        if (line < 240) {
            lit = true;
            for (int x = 0; x < 320; ++x)
                lit = lit && PlainHost.screen[line][x] == colour;
        }
        if (lit && start < 0)
            start = line;
        if (!lit && start >= 0) {
            out += std::to_string(start) + "-" + std::to_string(line - 1) + " ";
            start = -1;
        }
    }
    return out;
}

TEST_F(VideoTest, AFieldShowsTheRowsOfEveryFrameInIt)
{
    // All memory white in mode 0; four frames a field, 8 rows of 8 lines
    // shown in each of their 78 lines. The pulse that retraces comes on the
    // last row, 14 lines before the next frame's first row: at picture line
    // -40 + 14 = -26. So the frames show at -26, 52, 130 and 208 (top
    // placement: the host line is the picture line), 64 lines each, clipped
    // to the screen; between them black.
    CursorDisabled = 1;
    std::memset(MainMemory, 0xFF, 0x8000);
    for (int i = 8; i < 16; ++i)
        WriteMemory(0xFE21, static_cast<uint8_t>(i << 4 | (7 ^ 7)));  // white
    SetVerticalPlacement(1);
    ShortFrames(9, 5, 8);
    VideoInit();
    for (int field = 0; field < 4; ++field)
        PollField();
    std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
    ShowField(PollField);
    EXPECT_EQ(WhiteBands(), "0-37 52-115 130-193 208-239 ");
    EXPECT_EQ(WhiteBands(Black), "38-51 116-129 194-207 ");
    EXPECT_EQ(CrtcFrameCounter % 4, (CrtcFrameCounter - 4) % 4);
}

TEST_F(VideoTest, ChangesMidFieldReachTheLinesAfterThem)
{
    // A split screen of four frames a field (bands at -26, 52, 130 and
    // 208), each frame's start address written while the frame before it
    // runs: white memory, black memory, white, black. And the palette
    // turned red at picture line 160, in the third band.
    CursorDisabled = 1;
    std::memset(MainMemory + 0x3000, 0xFF, 0x2000);
    std::memset(MainMemory + 0x5000, 0x00, 0x2000);
    auto colour = [](int physical) {
        for (int i = 8; i < 16; ++i)
            WriteMemory(0xFE21, static_cast<uint8_t>(i << 4 | (physical ^ 7)));
    };
    colour(7);
    SetVerticalPlacement(1);
    ShortFrames(9, 5, 8);
    VideoInit();
    for (int field = 0; field < 4; ++field)
        PollField();
    if (!(FrameCounter & 1))
        PollField();  // the next field is drawn
    std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
    const int fields = FrameCounter;
    int starts = 0;
    while (FrameCounter == fields) {
        const unsigned frames = CrtcFrameCounter;
        PollOnce();
        if (CrtcFrameCounter != frames)
            WriteCrtc(12, ++starts % 2 ? 0x0A : 0x06);  // 0x5000 or 0x3000, for the next frame
        if (ScanState.FieldLine == 160)
            colour(1);
    }
    EXPECT_EQ(WhiteBands(), "0-37 130-159 ");
    EXPECT_EQ(WhiteBands(static_cast<uint8_t>(Black + 1)), "160-193 ");  // red
    EXPECT_EQ(WhiteBands(Black), "38-129 194-239 ");
    colour(0);
}

TEST_F(VideoTest, TheOsModesPictureStartsOnTheFirstLine)
{
    // Mode 0 as the OS sets it: the first displayed line is host line 0
    // (top placement). Modes 3 and 6 show 25 rows of 10 lines with the
    // last two of each blank: 250 lines. Their frames have 3 adjust lines
    // between the sync and the first row, so the monitor shows them 3
    // lines lower.
    CursorDisabled = 1;
    std::memset(MainMemory, 0xFF, 0x8000);
    for (int i = 8; i < 16; ++i)
        WriteMemory(0xFE21, static_cast<uint8_t>(i << 4 | (7 ^ 7)));
    SetVerticalPlacement(1);
    Mode0();
    ShowField(PollField);
    EXPECT_EQ(WhiteBands(), "0-239 ");

    const CrtcSettings mode3 = {127, 80, 98, 0x28, 30, 2, 25, 27, 0, 9, 0x67, 9, 6, 0};
    ProgramCrtc(mode3);
    VideoInit();
    ShowField(PollField);
    std::string want;
    for (int row = 0; row < 24; ++row)
        want += std::to_string(3 + 10 * row) + "-" + std::to_string(std::min(3 + 10 * row + 7, 239)) + " ";
    EXPECT_EQ(WhiteBands(), want);
}

TEST_F(VideoTest, TheFieldCountingBlinkAndPacingFollowTheMonitor)
{
    // Four frames a field: PaceFrame once a field, the cursor's frame count
    // once a frame.
    ShortFrames(9, 5, 8);
    VideoInit();
    PollField();
    const unsigned frames = CrtcFrameCounter;
    const int fields = FrameCounter;
    for (int i = 0; i < 10; ++i)
        PollField();
    EXPECT_EQ(FrameCounter - fields, 10);
    EXPECT_EQ(CrtcFrameCounter - frames, 40u);
}

// ---- Cursor --------------------------------------------------------------------------

TEST_F(VideoTest, CursorBlinksAtTheCrtcsRates)
{
    // R10 bits 6-5: 00 steady, 01 none, 10 on and off every 8 frames, 11
    // every 16 (periods of 16 and 32 of the 6845's frames).
    struct Case {
        uint8_t r10;
        int period;  // 0: steady, -1: never shown
    };
    const Case cases[] = {{0x07, 0}, {0x27, -1}, {0x47, 16}, {0x67, 32}};
    WriteMemory(0xFE20, kMode0Ula);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(k.r10));
        WriteCrtc(10, k.r10);
        std::string got, want;
        for (unsigned f = 0; f < 64; ++f) {
            CrtcFrameCounter = f;
            got += CursorShown() ? '1' : '0';
            want += k.period == 0 ? '1' : k.period < 0 ? '0' : static_cast<int>(f) % k.period < k.period / 2 ? '1' : '0';
        }
        EXPECT_EQ(got, want);
    }
    CursorDisabled = 1;
    WriteCrtc(10, 0x07);
    EXPECT_FALSE(CursorShown());
}

TEST_F(VideoTest, TheCursorIsDrawnWhereverTheScanMeetsItsAddress)
{
    // A black mode 0 screen, the cursor steady on lines 7-8 (the OS's R11
    // for mode 0: one line of an 8-line row) of the character at row 3,
    // column 10: four white pixels at x 40 on host line 31 (top placement).
    // With R1 > R0 every row starts at the screen's start, so the cursor
    // shows on every row; in 4 frames a field, once in each frame.
    struct Case {
        const char* what;
        void (*set_up)();
        int cursor;  // CRTC address
        std::vector<int> lines;
        int x;
    };
    const Case cases[] = {
        {"mode 0", [] { ProgramCrtc(kMode0Crtc); }, 0x600 + 3 * 80 + 10, {31}, 40},
        {"at the start address", [] { ProgramCrtc(kMode0Crtc); }, 0x600, {7}, 0},
        {"below the screen's 32 rows", [] { ProgramCrtc(kMode0Crtc); }, 0x600 + 32 * 80, {}, 0},
        {"before the start address", [] { ProgramCrtc(kMode0Crtc); }, 0x5FF, {}, 0},
        {"R1 > R0: on every row", [] { ProgramCrtc(kMode0Crtc); WriteCrtc(1, 255); },
         0x600 + 10,
         {7, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 103, 111, 119, 127, 135, 143, 151, 159,
          167, 175, 183, 191, 199, 207, 215, 223, 231, 239},
         40},
        // Lines 7-9 (the OS's R10 and R11 for modes 3 and 6): the row's last
        // line and its gap; the picture starts 3 lines down.
        {"modes 3 and 6: into the row's gap",
         [] { ProgramCrtc({127, 80, 98, 0x28, 30, 2, 25, 27, 0, 9, 0x67, 9, 6, 0}); },
         0x600 + 2 * 80 + 10, {30, 31, 32}, 40},
        {"four frames a field", [] { ShortFrames(9, 5, 8); WriteCrtc(10, 0x07); WriteCrtc(11, 8); },
         0x600 + 2 * 80 + 10, {-26 + 23, 52 + 23, 130 + 23, 208 + 23}, 40},
    };
    SetVerticalPlacement(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.set_up();
        WriteCrtc(10, 0x07);
        WriteCrtc(14, static_cast<uint8_t>(k.cursor >> 8));
        WriteCrtc(15, static_cast<uint8_t>(k.cursor));
        WriteMemory(0xFE20, kMode0Ula);
        VideoInit();
        for (int f = 0; f < 4; ++f)
            PollField();
        std::memset(PlainHost.screen, Untouched, sizeof PlainHost.screen);
        ShowField(PollField);
        std::string want;
        for (int line = 0; line < 240; ++line) {
            bool on = false;
            for (int l : k.lines)
                on = on || l == line;
            if (on)
                want += Bar(line, k.x, 4);
        }
        // Everything else is black.
        std::string got;
        for (int line = 0; line < 240; ++line)
            for (int x = 0; x < 320; ++x)
                if (PlainHost.screen[line][x] == White && (x == 0 || PlainHost.screen[line][x - 1] != White)) {
                    int w = 0;
                    while (x + w < 320 && PlainHost.screen[line][x + w] == White)
                        ++w;
                    got += Bar(line, x, w);
                }
        EXPECT_EQ(got, want);
    }
}

TEST_F(VideoTest, VerticalPlacementMaps)
{
    struct Case {
        int placement;
        std::vector<std::pair<int, int>> lines;  // field line, host line (255: not shown)
    };
    const Case cases[] = {
        {0, {{0, 255}, {7, 255}, {8, 0}, {100, 92}, {247, 239}, {248, 255}, {255, 255}}},
        {1, {{0, 0}, {100, 100}, {239, 239}, {240, 255}, {255, 255}}},
        {2, {{0, 255}, {15, 255}, {16, 0}, {100, 84}, {255, 239}}},
        // Scaled: line 15 of each 16 shares line 14's host line (mixed in).
        {3, {{0, 0}, {14, 14}, {15, 14}, {16, 15}, {31, 29}, {32, 30}, {100, 94},
             {254, 239}, {255, 239}}},
        {4, {{0, 0}, {14, 14}, {15, 255}, {16, 15}, {31, 255}, {32, 30}, {100, 94},
             {254, 239}, {255, 255}}},
    };
    for (const Case& k : cases) {
        SetVerticalPlacement(k.placement);
        EXPECT_EQ(VerticalPlacement, k.placement);
        for (const auto& [field, host] : k.lines)
            EXPECT_EQ(LineMap[field], host) << "placement " << k.placement << " line " << field;
    }
}

}  // namespace
