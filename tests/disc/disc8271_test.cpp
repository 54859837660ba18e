// The 8271 disc controller as the disc filing system drives it: registers
// through the memory map, commands with their parameters, one interrupt per
// data byte with time passed by hand (and once through the processor loop),
// the result codes, the special registers and reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/program_end.h"
#include "disc/disc8271.h"
#include "disc/discstore.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "sound/soundchip.h"
#include "video/video.h"

// ---- The controller's calls into the image code --------------------------
//
// This program is linked with --wrap for the three functions the controller
// calls in discimage (tests/CMakeLists.txt). Every call comes here first and
// is recorded; it is passed on to the image code unless a controller test
// has asked for it not to be.

struct ImageCall {
    std::string function;
    int drive = 0;
    int value = 0;  // WriteTrackBack: head; SetDriveWritable: enable
    int track = 0;  // WriteTrackBack only
    std::string text;  // LoadDiscFromEnvironment only
    int64_t at = 0;    // CycleCount of the call
    bool stores_empty = false;  // every track of both drives empty at the call
};

std::vector<ImageCall> ImageCalls;
bool PassImageCallsOn = true;
int WriteTrackBackAnswer = 1;  // what a write-back not passed on reports

namespace {

bool StoresEmpty()
{
    for (auto& drive : DriveTracks)
        for (auto& head : drive)
            for (const TrackRecord& track : head)
                if (!track.Sectors.empty())
                    return false;
    return true;
}

}  // namespace

extern "C" {
int __real__Z14WriteTrackBackiii(int drive, int head, int track);
void __real__Z23LoadDiscFromEnvironmentiPKc(int drive, const char* text);
void __real__Z16SetDriveWritableii(int drive, int enable);

int __wrap__Z14WriteTrackBackiii(int drive, int head, int track)
{
    ImageCalls.push_back({"WriteTrackBack", drive, head, track, "", CycleCount, StoresEmpty()});
    if (PassImageCallsOn)
        return __real__Z14WriteTrackBackiii(drive, head, track);
    return WriteTrackBackAnswer;
}

void __wrap__Z23LoadDiscFromEnvironmentiPKc(int drive, const char* text)
{
    ImageCalls.push_back({"LoadDiscFromEnvironment", drive, 0, 0, text ? text : "(null)",
                          CycleCount, StoresEmpty()});
    if (PassImageCallsOn)
        __real__Z23LoadDiscFromEnvironmentiPKc(drive, text);
}

void __wrap__Z16SetDriveWritableii(int drive, int enable)
{
    ImageCalls.push_back({"SetDriveWritable", drive, enable, 0, "", CycleCount, StoresEmpty()});
    if (PassImageCallsOn)
        __real__Z16SetDriveWritableii(drive, enable);
}
}

namespace {

constexpr uint16_t Base = 0xFE80;

// Register numbers; reads and writes differ at 0 and 1.
enum Reg : int {
    StatusR = 0,
    CommandW = 0,
    ResultR = 1,
    ParameterW = 1,
    ResetW = 2,
    DataRW = 4,
};

// Far from zero and odd, so that nothing passes by counting from zero.
constexpr int64_t Start = 3000001;

const char* const EnvironmentNames[] = {"TolmDiscLoad", "TolmDiscLoad0", "TolmDiscLoad1",
                                        "TolmDiscWrites"};

// Every byte of every loaded sector tells where it came from.
uint8_t Pattern(int drive, int head, int track, int sector, int i)
{
    return static_cast<uint8_t>(track * 7 + sector * 13 + i + head * 101 + drive * 59);
}

std::vector<uint8_t> PatternSector(int drive, int head, int track, int sector)
{
    std::vector<uint8_t> bytes(SectorSize);
    for (int i = 0; i < SectorSize; ++i)
        bytes[i] = Pattern(drive, head, track, sector, i);
    return bytes;
}

TrackRecord PatternTrack(int drive, int head, int track, int sectors = SectorsPerTrack)
{
    TrackRecord t;
    t.SectorCount = sectors;
    for (int s = 0; s < sectors; ++s) {
        SectorRecord r;
        r.IdCylinder = static_cast<uint8_t>(track & 0x7F);
        r.IdRecord = static_cast<uint8_t>(s);
        r.IdHead = static_cast<uint8_t>(head);
        r.RecordLength = SectorSize;
        r.SectorBytes = PatternSector(drive, head, track, s);
        t.Sectors.push_back(std::move(r));
    }
    return t;
}

// A double-sided disc of 80 tracks in a drive.
void FillDrive(int drive)
{
    for (int head = 0; head < DiscHeads; ++head)
        for (int track = 0; track < DiscTracks; ++track)
            DriveTracks[drive][head][track] = PatternTrack(drive, head, track);
    DriveHeads[drive] = 2;
}

bool SectorIsPattern(int drive, int head, int track, int sector)
{
    const TrackRecord& t = DriveTracks[drive][head][track];
    return sector < static_cast<int>(t.Sectors.size()) &&
           t.Sectors[sector].SectorBytes == PatternSector(drive, head, track, sector);
}

bool TrackIsPattern(int drive, int head, int track)
{
    for (int s = 0; s < SectorsPerTrack; ++s)
        if (!SectorIsPattern(drive, head, track, s))
            return false;
    return true;
}

// The bytes a read of `count` sectors from `first` should deliver.
std::vector<uint8_t> Sectors(int drive, int head, int track, int first, int count)
{
    std::vector<uint8_t> bytes;
    for (int s = first; s < first + count; ++s) {
        std::vector<uint8_t> one = PatternSector(drive, head, track, s);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// What the simulated interrupt handler saw at one NMI.
struct Interrupt {
    int64_t at;      // cycles after the command's last byte
    uint8_t status;  // the status register as the handler read it
};

// What one poll of the controller left behind.
struct Poll {
    int64_t at;
    uint8_t status;
    int64_t next;  // cycles to the next poll asked for; -1 none
    bool nmi_rose;
};

class Disc8271Test : public ::testing::Test {
public:
    void SetUp() override
    {
        InstallHostServices(nullptr);
        ResetPlainHost();
        CycleCount = Start;
        start_ = Start;
        IrqSources = NmiSources = 0;
        NmiLatch = 0;
        DiscInitialised = 1;  // the store is filled by the tests, not the environment
        Disc8271Reset();
        ResultReg = 0x42;  // a result nobody took: commands must not report it
        NextInterruptIsErr = 0;
        DataReg = 0;
        TransferState = TransferRecord{};
        std::memset(Disc8271Params, 0, sizeof Disc8271Params);
        for (int d = 0; d < DiscDrives; ++d) {
            EmptyDrive(d);
            DriveWritable[d] = 0;
            DriveHeads[d] = 1;
            DriveImagePath[d][0] = '\0';
        }
        FillDrive(0);
        ImageCalls.clear();
        PassImageCallsOn = false;
        WriteTrackBackAnswer = 1;
        interrupts_.clear();
        polls_.clear();
        received_.clear();
        outgoing_.clear();
        sent_ = 0;
        result_ = -1;
        on_interrupt_ = nullptr;
    }

    void TearDown() override
    {
        PassImageCallsOn = true;
        for (const char* name : EnvironmentNames)
            unsetenv(name);
    }

    static uint8_t Read(int reg) { return ReadMemory(static_cast<uint16_t>(Base + reg)); }
    static void Write(int reg, uint8_t value)
    {
        WriteMemory(static_cast<uint16_t>(Base + reg), value);
    }

    // A command and its parameters; time counts from the last byte.
    void Send(uint8_t command, std::initializer_list<uint8_t> params = {})
    {
        Write(CommandW, command);
        for (uint8_t p : params)
            Write(ParameterW, p);
        start_ = CycleCount;
    }

    int64_t Now() const { return CycleCount - start_; }

    // One cycle passes; a due interrupt is taken by the handler when it
    // raises the NMI line (a line already high gives no new NMI).
    void Tick()
    {
        ++CycleCount;
        if (CycleCount < Disc8271Trigger)
            return;
        const uint8_t old_nmi = NmiSources;
        PollDisc8271();
        const bool rose = (NmiSources & 1) && !(old_nmi & 1);
        polls_.push_back({Now(), StatusReg,
                          Disc8271Trigger == NoDeadline ? -1 : Disc8271Trigger - CycleCount, rose});
        if (rose)
            Handle();
    }

    void RunFor(int64_t cycles)
    {
        for (int64_t i = 0; i < cycles; ++i)
            Tick();
    }

    // Until the handler has taken a result (or the limit).
    void RunUntilDone(int64_t limit = 2000000)
    {
        while (result_ < 0 && Now() < limit)
            Tick();
    }

    // As a filing system's NMI handler: a data request moves one byte (in
    // from the controller, or out from outgoing_ while a write is set up);
    // otherwise a full result register is taken.
    void Handle()
    {
        const uint8_t status = Read(StatusR);
        interrupts_.push_back({Now(), status});
        if (status & 0x04) {
            if (writing_) {
                const uint8_t b = sent_ < outgoing_.size() ? outgoing_[sent_] : 0;
                ++sent_;
                Write(DataRW, b);
            } else {
                received_.push_back(Read(DataRW));
            }
        } else if (status & 0x10) {
            result_ = Read(ResultR);
        }
        if (on_interrupt_)
            on_interrupt_(interrupts_.size());
    }

    void SendBytes(std::vector<uint8_t> bytes)
    {
        writing_ = true;
        outgoing_ = std::move(bytes);
        sent_ = 0;
    }

    // Data interrupts seen (those that asked for a byte).
    size_t DataInterrupts() const
    {
        size_t n = 0;
        for (const Interrupt& i : interrupts_)
            if (i.status & 0x04)
                ++n;
        return n;
    }

    // The special registers as the filing system sets them.
    void WriteSpecial(uint8_t reg, uint8_t value) { Send(0x3A, {reg, value}); }

protected:
    int64_t start_ = Start;
    std::vector<Interrupt> interrupts_;
    std::vector<Poll> polls_;
    std::vector<uint8_t> received_;
    bool writing_ = false;
    std::vector<uint8_t> outgoing_;
    size_t sent_ = 0;
    int result_ = -1;  // -1 until the handler has read a result
    std::function<void(size_t)> on_interrupt_;  // after the handler, with the count so far
};

// Checks a successful transfer of `bytes` data interrupts: one every 160
// cycles, each asking for a byte, the last with the result flag too, then
// the completion 160 cycles later.
void ExpectByteTimings(const std::vector<Interrupt>& seen, size_t bytes, const std::string& name)
{
    ASSERT_EQ(seen.size(), bytes + 1) << name;
    for (size_t k = 0; k < bytes; ++k) {
        EXPECT_EQ(seen[k].at, 160 * static_cast<int64_t>(k + 1)) << name << ": byte " << k;
        EXPECT_EQ(seen[k].status, k + 1 == bytes ? 0x9C : 0x8C) << name << ": byte " << k;
    }
    EXPECT_EQ(seen[bytes].at, 160 * static_cast<int64_t>(bytes + 1)) << name;
    EXPECT_EQ(seen[bytes].status, 0x18) << name;
}

// ---- Registers ---------------------------------------------------------------

struct RegisterReadCase {
    const char* name;
    uint16_t address;
    uint8_t want;
    uint8_t want_status;
    uint8_t want_result;
    uint8_t want_nmi;
};

TEST_F(Disc8271Test, RegisterReads)
{
    const RegisterReadCase cases[] = {
        {"status", 0xFE80, 0x9D, 0x9D, 0x5A, 1},
        {"result clears bits 3 and 4 and takes the result", 0xFE81, 0x5A, 0x85, 0x00, 0},
        {"data clears bits 2 and 3", 0xFE84, 0xA5, 0x91, 0x5A, 0},
        {"register 2", 0xFE82, 0x00, 0x9D, 0x5A, 1},
        {"register 3", 0xFE83, 0x00, 0x9D, 0x5A, 1},
        {"register 5", 0xFE85, 0x00, 0x9D, 0x5A, 1},
        {"register 6", 0xFE86, 0x00, 0x9D, 0x5A, 1},
        {"register 7", 0xFE87, 0x00, 0x9D, 0x5A, 1},
        {"status mirrored at 0xFE88", 0xFE88, 0x9D, 0x9D, 0x5A, 1},
        {"result mirrored at 0xFE99", 0xFE99, 0x5A, 0x85, 0x00, 0},
        {"data mirrored at 0xFE9C", 0xFE9C, 0xA5, 0x91, 0x5A, 0},
    };
    for (const RegisterReadCase& c : cases) {
        SetUp();
        StatusReg = 0x9D;
        ResultReg = 0x5A;
        DataReg = 0xA5;
        NmiSources = 1;
        EXPECT_EQ(ReadMemory(c.address), c.want) << c.name;
        EXPECT_EQ(StatusReg, c.want_status) << c.name;
        EXPECT_EQ(ResultReg, c.want_result) << c.name;
        EXPECT_EQ(NmiSources, c.want_nmi) << c.name;
        EXPECT_EQ(DataReg, 0xA5) << c.name;
    }
}

TEST_F(Disc8271Test, ResultReadsOnce)
{
    ResultReg = 0x1E;
    EXPECT_EQ(Read(ResultR), 0x1E);
    EXPECT_EQ(Read(ResultR), 0x00);
}

struct RegisterWriteCase {
    const char* name;
    int reg;
    uint8_t want_status;
    uint8_t want_data;
    uint8_t want_nmi;
};

TEST_F(Disc8271Test, RegisterWrites)
{
    const RegisterWriteCase cases[] = {
        {"data stores the byte and clears bits 2 and 3", 4, 0x91, 0x3C, 0},
        {"register 3 is ignored", 3, 0x9D, 0xA5, 1},
        {"register 5 is ignored", 5, 0x9D, 0xA5, 1},
        {"register 6 is ignored", 6, 0x9D, 0xA5, 1},
        {"register 7 is ignored", 7, 0x9D, 0xA5, 1},
        {"data through the mirror at 0xFE9C", 0x1C, 0x91, 0x3C, 0},
    };
    for (const RegisterWriteCase& c : cases) {
        SetUp();
        StatusReg = 0x9D;
        ResultReg = 0x5A;
        DataReg = 0xA5;
        NmiSources = 1;
        const int command_before = ThisCommand;
        Write(c.reg, 0x3C);
        EXPECT_EQ(StatusReg, c.want_status) << c.name;
        EXPECT_EQ(DataReg, c.want_data) << c.name;
        EXPECT_EQ(NmiSources, c.want_nmi) << c.name;
        EXPECT_EQ(ResultReg, 0x5A) << c.name;
        EXPECT_EQ(ThisCommand, command_before) << c.name;
        EXPECT_EQ(Disc8271Trigger, NoDeadline) << c.name;
    }
}

// ---- The command table ---------------------------------------------------------

struct CommandCase {
    uint8_t command;
    int params;
    const char* name;
};

TEST_F(Disc8271Test, CommandTableParameterCounts)
{
    const CommandCase cases[] = {
        {0x00, 3, "scan data"},
        {0x04, 3, "scan data and deleted data"},
        {0x0A, 2, "write data, 128 byte"},
        {0x0B, 3, "write data"},
        {0x0E, 2, "write deleted data, 128 byte"},
        {0x0F, 3, "write deleted data"},
        {0x12, 2, "read data, 128 byte"},
        {0x13, 3, "read data"},
        {0x16, 2, "read data and deleted data, 128 byte"},
        {0x17, 3, "read data and deleted data"},
        {0x1B, 3, "read ID"},
        {0x1E, 2, "verify, 128 byte"},
        {0x1F, 3, "verify"},
        {0x23, 5, "format"},
        {0x29, 1, "seek"},
        {0x2C, 0, "read drive status"},
        {0x35, 4, "specify"},
        {0x3A, 2, "write special register"},
        {0x3D, 1, "read special register"},
        {0x53, 3, "read data, drive 0"},
        {0x93, 3, "read data, drive 1"},
        {0xD3, 3, "read data, both drives"},
        {0x63, 5, "format, drive 0"},
        {0x40, 3, "scan data, drive 0"},
        {0xBD, 1, "read special register, drive 1"},
        {0x75, 0, "0x35 with a drive bit is not Specify"},
        {0xF5, 0, "0x35 with both drive bits is not Specify"},
        {0x01, 0, "unknown 0x01"},
        {0x33, 0, "unknown 0x33"},
        {0x3F, 0, "unknown 0x3F"},
        {0xFF, 0, "unknown 0xFF"},
        {0x6C, 0, "drive status, drive 0"},
    };
    for (const CommandCase& c : cases) {
        SetUp();
        Write(CommandW, c.command);
        EXPECT_EQ(ThisCommand, c.command) << c.name;
        EXPECT_EQ(NParamsInThisCommand, c.params) << c.name;
        EXPECT_EQ(PresentParam, 0) << c.name;
        // Busy until the last parameter; a command with none starts at once.
        EXPECT_EQ(StatusReg, c.params ? 0x90 : 0x10) << c.name;
        EXPECT_EQ(Disc8271Trigger, NoDeadline) << c.name;
    }
}

TEST_F(Disc8271Test, StatusWhileParametersArrive)
{
    Write(CommandW, 0x53);
    EXPECT_EQ(StatusReg, 0x90);
    Write(ParameterW, 0);
    EXPECT_EQ(PresentParam, 1);
    EXPECT_EQ(StatusReg, 0x90);
    Write(ParameterW, 0);
    EXPECT_EQ(StatusReg, 0x90);
    EXPECT_EQ(Disc8271Trigger, NoDeadline);
    Write(ParameterW, 0x21);
    EXPECT_EQ(PresentParam, 3);
    EXPECT_EQ(StatusReg, 0x80);  // started: busy until the first byte
    EXPECT_EQ(NmiSources, 0);
    EXPECT_EQ(Disc8271Trigger, CycleCount + 160);
}

TEST_F(Disc8271Test, ExtraParametersChangeNothing)
{
    Disc8271Params[1] = 0xEE;
    Send(0x69, {5});
    const int64_t trigger = Disc8271Trigger;
    Write(ParameterW, 7);
    Write(ParameterW, 9);
    EXPECT_EQ(PresentParam, 1);
    EXPECT_EQ(Disc8271Params[0], 5);
    EXPECT_EQ(Disc8271Params[1], 0xEE);
    EXPECT_EQ(Disc8271Trigger, trigger);
    EXPECT_EQ(Internal_CurrentTrack[0], 5);
    EXPECT_EQ(StatusReg, 0x80);
    RunUntilDone();
    ASSERT_EQ(interrupts_.size(), 1u);
    EXPECT_EQ(interrupts_[0].at, 100);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(Internal_CurrentTrack[0], 5);
}

TEST_F(Disc8271Test, SpecifyDoesNothing)
{
    ResultReg = 0x42;
    Internal_DriveControlOutputPort = 0x20;
    Send(0x35, {0x0D, 0x14, 0x05, 0xCA});
    EXPECT_EQ(PresentParam, 4);
    EXPECT_EQ(StatusReg, 0x10);
    EXPECT_EQ(ResultReg, 0x42);
    EXPECT_EQ(Disc8271Trigger, NoDeadline);
    EXPECT_EQ(Internal_DriveControlOutputPort, 0x20);
    RunFor(20000);
    EXPECT_TRUE(polls_.empty());
    EXPECT_EQ(NmiSources, 0);
    EXPECT_EQ(ResultReg, 0x42);
}

TEST_F(Disc8271Test, UnknownCommandTakesNoParametersAndSelectsNothing)
{
    ResultReg = 0x42;
    Internal_DriveControlOutputPort = 0x20;
    Send(0x75);
    EXPECT_EQ(NParamsInThisCommand, 0);
    EXPECT_EQ(StatusReg, 0x10);
    Write(ParameterW, 3);
    EXPECT_EQ(PresentParam, 0);
    EXPECT_EQ(Disc8271Params[0], 0);
    // Bit 6 of 0x75 would select drive 0 for any other command.
    EXPECT_EQ(Internal_DriveControlOutputPort, 0x20);
    EXPECT_EQ(Selects[0], 0);
    EXPECT_EQ(ResultReg, 0x42);
    RunFor(20000);
    EXPECT_TRUE(polls_.empty());
}

// ---- Read Data -------------------------------------------------------------------

TEST_F(Disc8271Test, ReadOneSector)
{
    Send(0x53, {0, 0, 0x21});
    EXPECT_EQ(StatusReg, 0x80);
    EXPECT_EQ(NmiSources, 0);
    RunFor(159);
    EXPECT_TRUE(interrupts_.empty());
    EXPECT_EQ(StatusReg, 0x80);
    RunFor(1);
    ASSERT_EQ(interrupts_.size(), 1u);
    EXPECT_EQ(interrupts_[0].status, 0x8C);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], Pattern(0, 0, 0, 0, 0));

    RunUntilDone();
    ExpectByteTimings(interrupts_, 256, "one sector");
    EXPECT_EQ(received_, Sectors(0, 0, 0, 0, 1));
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(StatusReg, 0x00);
    EXPECT_EQ(NmiSources, 0);
    EXPECT_EQ(Disc8271Trigger, NoDeadline);
    EXPECT_EQ(Internal_CurrentTrack[0], 0);
}

struct ReadCase {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> params;
    int drive, track, first_sector, sectors;  // what arrives
    int want_bytes;   // bytes the handler receives
    int want_result;
};

TEST_F(Disc8271Test, ReadData)
{
    const ReadCase cases[] = {
        {"three sectors from sector 2", 0x53, {3, 2, 0x23}, 0, 3, 2, 3, 768, 0},
        {"0x17 reads the same", 0x57, {3, 2, 0x23}, 0, 3, 2, 3, 768, 0},
        {"the last sector of a track", 0x53, {40, 9, 0x21}, 0, 40, 9, 1, 256, 0},
        {"drive 1", 0x93, {12, 4, 0x22}, 1, 12, 4, 2, 512, 0},
        // The byte fetched with the failing look-up is never asked for.
        {"next sector not on the track", 0x53, {4, 9, 0x22}, 0, 4, 9, 1, 255, 0x1E},
    };
    for (const ReadCase& c : cases) {
        SetUp();
        FillDrive(1);
        Write(CommandW, c.command);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        RunUntilDone();
        const std::vector<uint8_t> want = Sectors(c.drive, 0, c.track, c.first_sector, c.sectors);
        EXPECT_EQ(received_, std::vector<uint8_t>(want.begin(), want.begin() + c.want_bytes))
            << c.name;
        EXPECT_EQ(result_, c.want_result) << c.name;
        EXPECT_EQ(Internal_CurrentTrack[c.drive], c.track) << c.name;
        if (c.want_result == 0) {
            ExpectByteTimings(interrupts_, c.want_bytes, c.name);
        } else {
            ASSERT_EQ(interrupts_.size(), static_cast<size_t>(c.want_bytes) + 1) << c.name;
            EXPECT_EQ(interrupts_.back().at, 160 * (c.want_bytes + 1) + 50) << c.name;
            EXPECT_EQ(interrupts_.back().status, 0x18) << c.name;
            EXPECT_EQ(TransferState.SectorIndex, -1) << c.name;
        }
    }
}

// ---- Errors ----------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> params;
    int writable;  // drive 0 and drive 1
    uint8_t want;
    std::function<void()> setup;
};

TEST_F(Disc8271Test, ErrorsComeFiftyCyclesLater)
{
    const ErrorCase cases[] = {
        {"read without a drive", 0x13, {0, 0, 0x21}, 0, 0x10, nullptr},
        {"read with 128-byte sectors", 0x53, {0, 0, 0x01}, 0, 0x1E, nullptr},
        {"read with 512-byte sectors", 0x53, {0, 0, 0x41}, 0, 0x1E, nullptr},
        {"read a sector not on the track", 0x53, {0, 10, 0x21}, 0, 0x1E, nullptr},
        {"read a track whose IDs name another cylinder", 0x53, {6, 0, 0x21}, 0, 0x1E,
         [] {
             for (SectorRecord& s : DriveTracks[0][0][6].Sectors)
                 s.IdCylinder = 7;
         }},
        {"read an empty drive", 0x93, {0, 0, 0x21}, 0, 0x1E, nullptr},
        {"read a track with a sector count of 0", 0x53, {2, 0, 0x21}, 0, 0x1E,
         [] { DriveTracks[0][0][2].SectorCount = 0; }},
        {"write without a drive", 0x0B, {0, 0, 0x21}, 1, 0x10, nullptr},
        {"write to a read-only drive", 0x4B, {0, 0, 0x21}, 0, 0x12, nullptr},
        {"write to a read-only drive 1", 0x8B, {0, 0, 0x21}, 0, 0x12, nullptr},
        {"write a sector not on the track", 0x4B, {0, 11, 0x21}, 1, 0x1E, nullptr},
        {"read ID without a drive", 0x1B, {0, 0, 1}, 0, 0x10, nullptr},
        {"read ID of an empty drive", 0x9B, {0, 0, 1}, 0, 0x1E, nullptr},
        {"verify without a drive", 0x1F, {0, 0, 0x21}, 0, 0x10, nullptr},
        {"verify a sector not on the track", 0x5F, {0, 12, 0x21}, 0, 0x1E, nullptr},
        {"format without a drive", 0x23, {0, 0, 0x2A, 0, 0}, 1, 0x10, nullptr},
        {"format a read-only drive", 0x63, {0, 0, 0x2A, 0, 0}, 0, 0x12, nullptr},
        {"format nine sectors", 0x63, {0, 0, 0x29, 0, 0}, 1, 0x1E, nullptr},
        {"format 128-byte sectors", 0x63, {0, 0, 0x0A, 0, 0}, 1, 0x1E, nullptr},
        {"format an empty drive", 0xA3, {0, 0, 0x2A, 0, 0}, 1, 0x1E, nullptr},
        {"seek without a drive", 0x29, {10}, 0, 0x10, nullptr},
    };
    for (const ErrorCase& c : cases) {
        SetUp();
        DriveWritable[0] = DriveWritable[1] = c.writable;
        if (c.setup)
            c.setup();
        Write(CommandW, c.command);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        EXPECT_EQ(StatusReg, 0x80) << c.name;
        EXPECT_EQ(NmiSources, 0) << c.name;
        RunFor(49);
        EXPECT_TRUE(interrupts_.empty()) << c.name;
        EXPECT_EQ(StatusReg, 0x80) << c.name;
        RunFor(1);
        ASSERT_EQ(interrupts_.size(), 1u) << c.name;
        EXPECT_EQ(interrupts_[0].at, 50) << c.name;
        EXPECT_EQ(interrupts_[0].status, 0x18) << c.name;
        EXPECT_EQ(result_, c.want) << c.name;
        EXPECT_EQ(StatusReg, 0x00) << c.name;
        EXPECT_EQ(NextInterruptIsErr, 0) << c.name;
        RunFor(2000);
        EXPECT_EQ(interrupts_.size(), 1u) << c.name << ": no data is asked for";
        EXPECT_TRUE(ImageCalls.empty()) << c.name;
        EXPECT_TRUE(TrackIsPattern(0, 0, 0)) << c.name;
    }
}

// ---- Write Data -------------------------------------------------------------------

std::vector<uint8_t> Outgoing(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(0xC3 ^ (i * 5) ^ (i >> 8));
    return bytes;
}

TEST_F(Disc8271Test, WriteTwoSectors)
{
    DriveWritable[0] = 1;
    const std::vector<uint8_t> bytes = Outgoing(512);
    SendBytes(bytes);
    bool first_stored_nothing = false;
    on_interrupt_ = [&](size_t n) {
        if (n == 1)
            first_stored_nothing = SectorIsPattern(0, 0, 2, 1);
    };
    Send(0x4B, {2, 1, 0x22});
    EXPECT_EQ(StatusReg, 0x80);
    RunUntilDone();

    EXPECT_TRUE(first_stored_nothing);
    ASSERT_EQ(interrupts_.size(), 513u);
    for (size_t k = 0; k < 512; ++k) {
        EXPECT_EQ(interrupts_[k].at, 160 * static_cast<int64_t>(k + 1)) << k;
        EXPECT_EQ(interrupts_[k].status, 0x8C) << k;
    }
    // The poll that stores the last byte drops the line and asks for the
    // completing interrupt at once; that one comes at the next step.
    ASSERT_EQ(polls_.size(), 514u);
    EXPECT_EQ(polls_[512].at, 513 * 160);
    EXPECT_EQ(polls_[512].status, 0x10);
    EXPECT_FALSE(polls_[512].nmi_rose);
    EXPECT_EQ(polls_[512].next, 0);
    EXPECT_EQ(polls_[513].at, 513 * 160 + 1);
    EXPECT_EQ(interrupts_[512].status, 0x18);
    EXPECT_EQ(result_, 0);

    const std::vector<uint8_t>& s1 = DriveTracks[0][0][2].Sectors[1].SectorBytes;
    const std::vector<uint8_t>& s2 = DriveTracks[0][0][2].Sectors[2].SectorBytes;
    EXPECT_EQ(s1, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256));
    EXPECT_EQ(s2, std::vector<uint8_t>(bytes.begin() + 256, bytes.end()));
    EXPECT_TRUE(SectorIsPattern(0, 0, 2, 0));
    EXPECT_TRUE(SectorIsPattern(0, 0, 2, 3));
    EXPECT_TRUE(TrackIsPattern(0, 0, 1));
    EXPECT_TRUE(TrackIsPattern(0, 0, 3));
    EXPECT_TRUE(TrackIsPattern(0, 1, 2));

    ASSERT_EQ(ImageCalls.size(), 1u);
    EXPECT_EQ(ImageCalls[0].function, "WriteTrackBack");
    EXPECT_EQ(ImageCalls[0].drive, 0);
    EXPECT_EQ(ImageCalls[0].value, 0);
    EXPECT_EQ(ImageCalls[0].track, 2);
    EXPECT_EQ(ImageCalls[0].at, start_ + 513 * 160);
}

struct WriteCase {
    const char* name;
    std::function<void(Disc8271Test&)> setup;  // special registers, IDs
    uint8_t command;
    std::vector<uint8_t> params;
    int drive, head, physical, sector;  // where the bytes land
    int back_drive, back_head, back_track;
};

TEST_F(Disc8271Test, WriteLandsAndIsWrittenBack)
{
    const WriteCase cases[] = {
        {"drive 0", nullptr, 0x4B, {7, 3, 0x21}, 0, 0, 7, 3, 0, 0, 7},
        {"drive 1", nullptr, 0x8B, {5, 0, 0x21}, 1, 0, 5, 0, 1, 0, 5},
        {"head 1", [](Disc8271Test& t) { t.WriteSpecial(0x23, 0x20); }, 0x4B, {3, 9, 0x21},
         0, 1, 3, 9, 0, 1, 3},
        // Logical track 2 is physical 3; the write-back names the logical track.
        {"past a bad track",
         [](Disc8271Test& t) {
             t.WriteSpecial(0x10, 2);
             for (SectorRecord& s : DriveTracks[0][0][3].Sectors)
                 s.IdCylinder = 2;
         },
         0x4B, {2, 0, 0x21}, 0, 0, 3, 0, 0, 0, 2},
        // Both select bits: drive 1 is the command's drive, and the drive
        // whose track changed is the one written back.
        {"both drives selected", nullptr, 0xCB, {4, 1, 0x21}, 1, 0, 4, 1, 1, 0, 4},
    };
    for (const WriteCase& c : cases) {
        SetUp();
        FillDrive(1);
        DriveWritable[0] = DriveWritable[1] = 1;
        if (c.setup)
            c.setup(*this);
        ImageCalls.clear();
        const std::vector<uint8_t> bytes = Outgoing(256);
        SendBytes(bytes);
        Write(CommandW, c.command);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        RunUntilDone();
        EXPECT_EQ(result_, 0) << c.name;
        EXPECT_EQ(DataInterrupts(), 256u) << c.name;
        EXPECT_EQ(DriveTracks[c.drive][c.head][c.physical].Sectors[c.sector].SectorBytes, bytes)
            << c.name;
        ASSERT_EQ(ImageCalls.size(), 1u) << c.name;
        EXPECT_EQ(ImageCalls[0].function, "WriteTrackBack") << c.name;
        EXPECT_EQ(ImageCalls[0].drive, c.back_drive) << c.name;
        EXPECT_EQ(ImageCalls[0].value, c.back_head) << c.name;
        EXPECT_EQ(ImageCalls[0].track, c.back_track) << c.name;
    }
}

// ---- Read ID ------------------------------------------------------------------------

struct ReadIdCase {
    const char* name;
    std::vector<uint8_t> params;
    int head;
    std::function<void()> setup;
    std::vector<uint8_t> want;
    int want_result;
};

TEST_F(Disc8271Test, ReadId)
{
    const ReadIdCase cases[] = {
        {"three IDs", {4, 0, 3}, 0, nullptr, {4, 0, 0, 1, 4, 0, 1, 1, 4, 0, 2, 1}, 0},
        {"one ID on head 1", {9, 0xFF, 1}, 1, nullptr, {9, 1, 0, 1}, 0},
        {"IDs as recorded, not as asked", {20, 0, 2}, 0,
         [] {
             for (SectorRecord& s : DriveTracks[0][0][20].Sectors)
                 s.IdCylinder = 33;
         },
         {33, 0, 0, 1, 33, 0, 1, 1}, 0},
        // The fourth byte of sector 1 is fetched with the failing look-up.
        // All of the third parameter counts, and a track has ten IDs.
        {"count 0x21 runs off the track", {6, 0, 0x21}, 0, nullptr,
         {6, 0, 0, 1, 6, 0, 1, 1, 6, 0, 2, 1, 6, 0, 3, 1, 6, 0, 4, 1, 6, 0, 5, 1, 6, 0, 6, 1,
          6, 0, 7, 1, 6, 0, 8, 1, 6, 0, 9},
         0x1E},
        {"next ID not on the track", {5, 0, 3}, 0,
         [] { DriveTracks[0][0][5].Sectors[2].IdRecord = 17; }, {5, 0, 0, 1, 5, 0, 1}, 0x1E},
    };
    for (const ReadIdCase& c : cases) {
        SetUp();
        if (c.setup)
            c.setup();
        if (c.head)
            WriteSpecial(0x23, 0x20);
        Write(CommandW, 0x5B);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        RunUntilDone();
        EXPECT_EQ(received_, c.want) << c.name;
        EXPECT_EQ(result_, c.want_result) << c.name;
        EXPECT_EQ(Internal_CurrentTrack[0], c.params[0]) << c.name;
        if (c.want_result == 0) {
            ExpectByteTimings(interrupts_, c.want.size(), c.name);
        } else {
            ASSERT_FALSE(interrupts_.empty()) << c.name;
            EXPECT_EQ(interrupts_.back().at, 160 * static_cast<int64_t>(c.want.size() + 1) + 50)
                << c.name;
        }
    }
}

// ---- Verify and Seek ---------------------------------------------------------------

struct QuickCase {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> params;
    int drive;
    int track;
};

TEST_F(Disc8271Test, VerifyAndSeekTakeOneHundredCycles)
{
    const QuickCase cases[] = {
        {"verify drive 0", 0x5F, {3, 5, 0x21}, 0, 3},
        {"verify drive 1", 0x9F, {70, 9, 0x2A}, 1, 70},
        {"seek drive 0", 0x69, {20}, 0, 20},
        {"seek drive 1", 0xA9, {33}, 1, 33},
        {"seek past the last track", 0x69, {200}, 0, 200},
    };
    for (const QuickCase& c : cases) {
        SetUp();
        FillDrive(1);
        Write(CommandW, c.command);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        EXPECT_EQ(StatusReg, 0x80) << c.name;
        EXPECT_EQ(Internal_CurrentTrack[c.drive], c.track) << c.name;
        RunUntilDone();
        ASSERT_EQ(interrupts_.size(), 1u) << c.name;
        EXPECT_EQ(interrupts_[0].at, 100) << c.name;
        EXPECT_EQ(interrupts_[0].status, 0x18) << c.name;
        EXPECT_EQ(result_, 0) << c.name;
        EXPECT_TRUE(received_.empty()) << c.name;
        EXPECT_EQ(Internal_CurrentTrack[1 - c.drive], 0) << c.name;
    }
}

// ---- Format ----------------------------------------------------------------------------

TEST_F(Disc8271Test, FormatFillsTheTrack)
{
    DriveWritable[0] = 1;
    std::vector<uint8_t> ids;
    for (int s = 0; s < SectorsPerTrack; ++s)
        ids.insert(ids.end(), {7, 0, static_cast<uint8_t>(s + 100), 1});
    SendBytes(ids);
    std::vector<int> filled_at;  // sectors already filled at each interrupt
    on_interrupt_ = [&](size_t) {
        int filled = 0;
        for (const SectorRecord& s : DriveTracks[0][0][7].Sectors)
            filled += s.SectorBytes == std::vector<uint8_t>(SectorSize, 0xE5);
        filled_at.push_back(filled);
    };
    Send(0x63, {7, 0, 0x2A, 0x10, 0x00});
    RunUntilDone();

    EXPECT_EQ(result_, 0);
    ASSERT_EQ(interrupts_.size(), 41u);
    for (size_t k = 0; k < 40; ++k) {
        EXPECT_EQ(interrupts_[k].at, 160 * static_cast<int64_t>(k + 1)) << k;
        EXPECT_EQ(interrupts_[k].status, 0x8C) << k;
        // Four ID bytes per sector: a sector is filled as its fourth is taken.
        EXPECT_EQ(filled_at[k], static_cast<int>(k / 4)) << k;
    }
    EXPECT_EQ(interrupts_[40].at, 41 * 160 + 1);  // completion at the next step
    EXPECT_EQ(interrupts_[40].status, 0x18);
    EXPECT_EQ(sent_, 40u);

    const TrackRecord& track = DriveTracks[0][0][7];
    ASSERT_EQ(track.Sectors.size(), 10u);
    for (int s = 0; s < SectorsPerTrack; ++s) {
        const SectorRecord& r = track.Sectors[s];
        EXPECT_EQ(r.SectorBytes, std::vector<uint8_t>(SectorSize, 0xE5)) << s;
        EXPECT_EQ(r.IdCylinder, 7) << s;
        EXPECT_EQ(r.IdRecord, s) << s << ": the IDs given are not recorded";
        EXPECT_EQ(r.RecordLength, 256) << s;
    }
    EXPECT_TRUE(TrackIsPattern(0, 0, 6));
    EXPECT_TRUE(TrackIsPattern(0, 0, 8));
    EXPECT_TRUE(TrackIsPattern(0, 1, 7));

    ASSERT_EQ(ImageCalls.size(), 1u);
    EXPECT_EQ(ImageCalls[0].function, "WriteTrackBack");
    EXPECT_EQ(ImageCalls[0].drive, 0);
    EXPECT_EQ(ImageCalls[0].value, 0);
    EXPECT_EQ(ImageCalls[0].track, 7);
    EXPECT_EQ(ImageCalls[0].at, start_ + 41 * 160);
}

struct WriteFaultCase {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> params;
    size_t bytes;     // data bytes the command asks for
    int track;        // the track written back
    int first, count;  // the sectors whose bytes were taken
};

// A track the image file would not take ends the command with the write
// fault result, as a drive's write fault does: busy, the line low, and 50
// cycles later the result, with no further data asked for. The memory copy
// keeps what was written.
TEST_F(Disc8271Test, FailedWriteBackEndsTheCommandWithWriteFault)
{
    const WriteFaultCase cases[] = {
        {"write one sector", 0x4B, {3, 5, 0x21}, 256, 3, 5, 1},
        {"write three sectors", 0x4B, {8, 2, 0x23}, 768, 8, 2, 3},
        {"format", 0x63, {7, 0, 0x2A, 0x10, 0x00}, 40, 7, 0, 10},
    };
    for (const WriteFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        DriveWritable[0] = 1;
        WriteTrackBackAnswer = 0;
        const std::vector<uint8_t> bytes = Outgoing(c.bytes);
        SendBytes(bytes);
        Write(CommandW, c.command);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        RunUntilDone();

        const int64_t last = 160 * static_cast<int64_t>(c.bytes + 1);  // the write-back
        ASSERT_EQ(ImageCalls.size(), 1u);
        EXPECT_EQ(ImageCalls[0].track, c.track);
        EXPECT_EQ(ImageCalls[0].at, start_ + last);
        ASSERT_EQ(interrupts_.size(), c.bytes + 1);
        EXPECT_EQ(DataInterrupts(), c.bytes);
        const Poll& fault = polls_[c.bytes];
        EXPECT_EQ(fault.at, last);
        EXPECT_EQ(fault.status, 0x80);
        EXPECT_FALSE(fault.nmi_rose);
        EXPECT_EQ(fault.next, 50);
        EXPECT_EQ(interrupts_.back().at, last + 50);
        EXPECT_EQ(interrupts_.back().status, 0x18);
        EXPECT_EQ(result_, 0x16);
        EXPECT_EQ(StatusReg, 0x00);
        EXPECT_EQ(NmiSources, 0);
        RunFor(2000);
        EXPECT_EQ(interrupts_.size(), c.bytes + 1) << "nothing follows the result";

        for (int s = c.first; s < c.first + c.count; ++s) {
            const std::vector<uint8_t>& got = DriveTracks[0][0][c.track].Sectors[s].SectorBytes;
            if (c.command == 0x63)
                EXPECT_EQ(got, std::vector<uint8_t>(SectorSize, 0xE5)) << s;
            else
                EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + (s - c.first) * SectorSize,
                                                    bytes.begin() + (s - c.first + 1) * SectorSize))
                    << s;
        }
    }
}

// Through the image code: a drive whose file has gone cannot be written
// back, and the filing system hears of it.
TEST_F(Disc8271Test, ImageThatCannotBeOpenedForWritingIsWriteFault)
{
    PassImageCallsOn = true;
    DriveWritable[0] = 1;
    DriveHeads[0] = 2;
    std::strcpy(DriveImagePath[0], "/nonexistent-ravlox-dir/gone.dsd");
    SendBytes(Outgoing(256));
    testing::internal::CaptureStdout();
    Send(0x4B, {4, 0, 0x21});
    RunUntilDone();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result_, 0x16);
    EXPECT_EQ(out, "Could not open disc file for write /nonexistent-ravlox-dir/gone.dsd: No such file "
                   "or directory\n");
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].title, "Disc image:");
    EXPECT_EQ(PlainHost.boxes[0].buttons, std::vector<std::string>{"Continue"});
    EXPECT_EQ(DriveTracks[0][0][4].Sectors[0].SectorBytes, Outgoing(256));
}

// ---- Read Drive Status -----------------------------------------------------------------

struct DriveStatusCase {
    const char* name;
    uint8_t command;
    int writable0, writable1;
    uint8_t track0, track1;
    uint8_t want;
};

TEST_F(Disc8271Test, ReadDriveStatus)
{
    const DriveStatusCase cases[] = {
        {"drive 0 writable at track 0", 0x6C, 1, 0, 0, 0, 0x86},
        {"drive 0 read-only at track 5", 0x6C, 0, 1, 5, 0, 0x8C},
        {"drive 0 read-only at track 0", 0x6C, 0, 1, 0, 9, 0x8E},
        {"drive 1 writable at track 3", 0xAC, 0, 1, 0, 3, 0xC0},
        {"drive 1 read-only at track 0", 0xAC, 1, 0, 7, 0, 0xCA},
        {"both: drive 1's track and tab", 0xEC, 1, 0, 0, 9, 0xCC},
        {"both: drive 1 at track 0", 0xEC, 0, 1, 4, 0, 0xC6},
        {"no drive", 0x2C, 0, 0, 0, 0, 0x80},
    };
    for (const DriveStatusCase& c : cases) {
        SetUp();
        DriveWritable[0] = c.writable0;
        DriveWritable[1] = c.writable1;
        Internal_CurrentTrack[0] = c.track0;
        Internal_CurrentTrack[1] = c.track1;
        Send(c.command);
        EXPECT_EQ(StatusReg, 0x10) << c.name;
        EXPECT_EQ(Disc8271Trigger, NoDeadline) << c.name;
        EXPECT_EQ(NmiSources, 0) << c.name;
        EXPECT_EQ(Selects[0], (c.command & 0x40) ? 1 : 0) << c.name;
        EXPECT_EQ(Selects[1], (c.command & 0x80) ? 1 : 0) << c.name;
        EXPECT_EQ(Read(ResultR), c.want) << c.name;
        EXPECT_EQ(StatusReg, 0x00) << c.name;
    }
}

TEST_F(Disc8271Test, DriveStatusFollowsSeek)
{
    Send(0x69, {12});
    RunUntilDone();
    Send(0x6C);
    EXPECT_EQ(Read(ResultR), 0x8C);
    Send(0x69, {0});
    result_ = -1;
    RunUntilDone();
    Send(0x6C);
    EXPECT_EQ(Read(ResultR), 0x8E);
}

// ---- Special registers ------------------------------------------------------------------

struct SpecialCase {
    const char* name;
    uint8_t reg;
    uint8_t (*get)();
    void (*set)(uint8_t);
};

TEST_F(Disc8271Test, SpecialRegistersWriteAndRead)
{
    const SpecialCase cases[] = {
        {"scan sector", 0x06, [] { return Internal_Scan_SectorNum; },
         [](uint8_t v) { Internal_Scan_SectorNum = v; }},
        {"drive 0 first bad track", 0x10, [] { return Internal_BadTracks[0][0]; },
         [](uint8_t v) { Internal_BadTracks[0][0] = v; }},
        {"drive 0 second bad track", 0x11, [] { return Internal_BadTracks[0][1]; },
         [](uint8_t v) { Internal_BadTracks[0][1] = v; }},
        {"drive 0 track", 0x12, [] { return Internal_CurrentTrack[0]; },
         [](uint8_t v) { Internal_CurrentTrack[0] = v; }},
        {"scan count low", 0x13, [] { return static_cast<uint8_t>(Internal_Scan_Count); },
         [](uint8_t v) { Internal_Scan_Count = static_cast<uint16_t>(0x1200 | v); }},
        {"scan count high", 0x14, [] { return static_cast<uint8_t>(Internal_Scan_Count >> 8); },
         [](uint8_t v) { Internal_Scan_Count = static_cast<uint16_t>(0x0034 | (v << 8)); }},
        {"mode", 0x17, [] { return Internal_ModeReg; }, [](uint8_t v) { Internal_ModeReg = v; }},
        {"drive 1 first bad track", 0x18, [] { return Internal_BadTracks[1][0]; },
         [](uint8_t v) { Internal_BadTracks[1][0] = v; }},
        {"drive 1 second bad track", 0x19, [] { return Internal_BadTracks[1][1]; },
         [](uint8_t v) { Internal_BadTracks[1][1] = v; }},
        {"drive 1 track", 0x1A, [] { return Internal_CurrentTrack[1]; },
         [](uint8_t v) { Internal_CurrentTrack[1] = v; }},
        {"drive control input", 0x22, [] { return Internal_DriveControlInputPort; },
         [](uint8_t v) { Internal_DriveControlInputPort = v; }},
    };
    for (const SpecialCase& c : cases) {
        SetUp();
        WriteSpecial(c.reg, 0x5A);
        EXPECT_EQ(c.get(), 0x5A) << c.name;
        EXPECT_EQ(Disc8271Trigger, NoDeadline) << c.name;
        EXPECT_EQ(StatusReg, 0x10) << c.name;

        c.set(0xA7);
        ResultReg = 0;
        Send(0x7D, {c.reg});
        EXPECT_EQ(StatusReg, 0x10) << c.name;
        EXPECT_EQ(Disc8271Trigger, NoDeadline) << c.name;
        EXPECT_EQ(NmiSources, 0) << c.name;
        EXPECT_EQ(Read(ResultR), 0xA7) << c.name;
    }
}

TEST_F(Disc8271Test, ScanCountHalvesAreSeparate)
{
    WriteSpecial(0x13, 0x34);
    WriteSpecial(0x14, 0x12);
    EXPECT_EQ(Internal_Scan_Count, 0x1234);
    WriteSpecial(0x13, 0xFF);
    EXPECT_EQ(Internal_Scan_Count, 0x12FF);
}

TEST_F(Disc8271Test, UnknownSpecialRegistersAreIgnored)
{
    for (uint8_t reg : {0x00, 0x05, 0x07, 0x15, 0x1B, 0x21, 0x24, 0xFF}) {
        SetUp();
        Internal_CurrentTrack[0] = 3;
        Internal_CurrentTrack[1] = 4;
        WriteSpecial(reg, 0x5A);
        EXPECT_EQ(Internal_Scan_SectorNum, 0) << int(reg);
        EXPECT_EQ(Internal_Scan_Count, 0) << int(reg);
        EXPECT_EQ(Internal_ModeReg, 0) << int(reg);
        EXPECT_EQ(Internal_BadTracks[0][0], 0xFF) << int(reg);
        EXPECT_EQ(Internal_BadTracks[0][1], 0xFF) << int(reg);
        EXPECT_EQ(Internal_BadTracks[1][0], 0xFF) << int(reg);
        EXPECT_EQ(Internal_BadTracks[1][1], 0xFF) << int(reg);
        EXPECT_EQ(Internal_CurrentTrack[0], 3) << int(reg);
        EXPECT_EQ(Internal_CurrentTrack[1], 4) << int(reg);
        EXPECT_EQ(Internal_DriveControlInputPort, 0) << int(reg);
        EXPECT_EQ(Internal_DriveControlOutputPort, 0) << int(reg);

        ResultReg = 0x42;
        Send(0x3D, {reg});
        EXPECT_EQ(ResultReg, 0x42) << int(reg);
    }
}

struct OutputPortCase {
    const char* name;
    uint8_t command;  // 0x3A write or 0x3D read, with drive bits
    uint8_t port_before;
    uint8_t value;    // written (0x3A only)
    uint8_t want_port;
    int want_select0, want_select1;
    int want_result;  // 0x3D only; -1 for a write
};

TEST_F(Disc8271Test, DriveControlOutputPort)
{
    const OutputPortCase cases[] = {
        {"write head 1", 0x3A, 0x00, 0x20, 0x20, 0, 0, -1},
        {"write both selects", 0x3A, 0x00, 0xC0, 0xC0, 1, 1, -1},
        {"the value overrides the command's drive", 0x7A, 0x00, 0x80, 0x80, 0, 1, -1},
        {"read after the command's selection", 0x3D, 0xE5, 0, 0x25, 0, 0, 0x25},
        {"read with drive 1 selected", 0xBD, 0x65, 0, 0xA5, 0, 1, 0xA5},
    };
    for (const OutputPortCase& c : cases) {
        SetUp();
        Internal_DriveControlOutputPort = c.port_before;
        if (c.want_result < 0)
            Send(c.command, {0x23, c.value});
        else
            Send(c.command, {0x23});
        EXPECT_EQ(Internal_DriveControlOutputPort, c.want_port) << c.name;
        EXPECT_EQ(Selects[0], c.want_select0) << c.name;
        EXPECT_EQ(Selects[1], c.want_select1) << c.name;
        if (c.want_result >= 0) {
            EXPECT_EQ(Read(ResultR), c.want_result) << c.name;
        }
    }
}

TEST_F(Disc8271Test, HeadOneStaysSelectedForLaterCommands)
{
    WriteSpecial(0x23, 0x20);
    Send(0x53, {10, 6, 0x21});
    RunUntilDone();
    EXPECT_EQ(received_, Sectors(0, 1, 10, 6, 1));
    EXPECT_EQ(Internal_DriveControlOutputPort, 0x60);

    SetUp();
    WriteSpecial(0x23, 0x20);
    WriteSpecial(0x23, 0x00);
    Send(0x53, {10, 6, 0x21});
    RunUntilDone();
    EXPECT_EQ(received_, Sectors(0, 0, 10, 6, 1));
}

// ---- Bad tracks ------------------------------------------------------------------------

struct BadTrackCase {
    const char* name;
    int drive;
    uint8_t first, second;
    int logical, physical;
};

TEST_F(Disc8271Test, BadTracksAreSteppedOver)
{
    const BadTrackCase cases[] = {
        {"logical 5 past bad track 5", 0, 5, 0xFF, 5, 6},
        {"logical 4 before bad track 5", 0, 5, 0xFF, 4, 4},
        {"logical 79 stays at 79", 0, 5, 0xFF, 79, 79},
        {"two bad tracks, 6 becomes 8", 0, 3, 7, 6, 8},
        {"two bad tracks, 2 stays", 0, 3, 7, 2, 2},
        {"no bad tracks", 0, 0xFF, 0xFF, 30, 30},
        {"drive 1, 16 past bad track 16", 1, 16, 0xFF, 16, 17},
        {"drive 0's bad tracks do not move drive 1", 1, 0xFF, 0xFF, 16, 16},
    };
    for (const BadTrackCase& c : cases) {
        SetUp();
        FillDrive(1);
        const uint8_t reg = c.drive ? 0x18 : 0x10;
        WriteSpecial(reg, c.first);
        WriteSpecial(static_cast<uint8_t>(reg + 1), c.second);
        if (c.drive == 1)
            WriteSpecial(0x10, 16);
        // The physical track carries the logical track's IDs.
        for (SectorRecord& s : DriveTracks[c.drive][0][c.physical].Sectors)
            s.IdCylinder = static_cast<uint8_t>(c.logical);
        Send(c.drive ? 0x93 : 0x53, {static_cast<uint8_t>(c.logical), 3, 0x21});
        RunUntilDone();
        EXPECT_EQ(result_, 0) << c.name;
        EXPECT_EQ(received_, Sectors(c.drive, 0, c.physical, 3, 1)) << c.name;
        EXPECT_EQ(Internal_CurrentTrack[c.drive], c.logical) << c.name;
    }
}

// ---- Commands in progress, reset -------------------------------------------------------

TEST_F(Disc8271Test, NewCommandReplacesOneInProgress)
{
    Send(0x53, {0, 0, 0x22});
    RunFor(10 * 160);
    ASSERT_EQ(received_.size(), 10u);
    Send(0x69, {12});
    RunUntilDone();
    ASSERT_EQ(interrupts_.size(), 11u);
    EXPECT_EQ(interrupts_[10].at, 100);
    EXPECT_EQ(interrupts_[10].status, 0x18);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(Internal_CurrentTrack[0], 12);
    RunFor(100000);
    EXPECT_EQ(interrupts_.size(), 11u);
}

struct ReplaceCase {
    const char* name;
    uint8_t command;  // written alone while the read waits for its next interrupt
    int want_result;
};

TEST_F(Disc8271Test, PendingInterruptRunsTheNewCommand)
{
    const ReplaceCase cases[] = {
        {"seek, its parameter not yet given: completes", 0x69, 0x00},
        // No interrupt routine: the interrupt only raises the request, and
        // the handler finds the drive status in the result register.
        {"drive status", 0x6C, 0x8E},
    };
    for (const ReplaceCase& c : cases) {
        SetUp();
        Send(0x53, {0, 0, 0x22});
        RunFor(10 * 160);
        ASSERT_EQ(received_.size(), 10u) << c.name;
        Write(CommandW, c.command);
        RunUntilDone();
        ASSERT_EQ(interrupts_.size(), 11u) << c.name;
        EXPECT_EQ(interrupts_[10].at, 11 * 160) << c.name;
        EXPECT_EQ(interrupts_[10].status, 0x18) << c.name;
        EXPECT_EQ(result_, c.want_result) << c.name;
        EXPECT_EQ(received_.size(), 10u) << c.name;
        RunFor(100000);
        EXPECT_EQ(interrupts_.size(), 11u) << c.name;
    }
}

// As the save-state code puts a controller back: the fields alone.
TEST_F(Disc8271Test, RestoredStateGoesOn)
{
    Send(0x53, {0, 0, 0x21});
    RunFor(3 * 160);
    ASSERT_EQ(received_.size(), 3u);

    ThisCommand = 0x69;  // a seek under way
    Disc8271Trigger = CycleCount + 40;
    RunUntilDone();
    ASSERT_EQ(interrupts_.size(), 4u);
    EXPECT_EQ(interrupts_[3].status, 0x18);
    EXPECT_EQ(result_, 0);

    SetUp();
    ThisCommand = 0x53;  // a read at byte 254 of track 1 sector 2
    NParamsInThisCommand = PresentParam = 3;
    TransferState.LogicalTrack = 1;
    TransferState.SectorNumber = 2;
    TransferState.SectorLength = 256;
    TransferState.SectorsLeft = 1;
    TransferState.Drive = 0;
    TransferState.Head = 0;
    TransferState.PhysicalTrack = 1;
    TransferState.SectorIndex = 2;
    TransferState.ByteIndex = 254;
    StatusReg = 0x80;
    Disc8271Trigger = CycleCount + 160;
    RunUntilDone();
    const std::vector<uint8_t> sector = PatternSector(0, 0, 1, 2);
    EXPECT_EQ(received_, std::vector<uint8_t>(sector.begin() + 254, sector.end()));
    ExpectByteTimings(interrupts_, 2, "restored read");
    EXPECT_EQ(result_, 0);
}

void SetEveryField()
{
    StatusReg = 0x9C;
    ResultReg = 0x1E;
    DataReg = 0x77;
    ThisCommand = 0x53;
    NParamsInThisCommand = 3;
    PresentParam = 2;
    Selects[0] = Selects[1] = 1;
    Internal_CurrentTrack[0] = 5;
    Internal_CurrentTrack[1] = 6;
    Internal_BadTracks[0][0] = 1;
    Internal_BadTracks[0][1] = 2;
    Internal_BadTracks[1][0] = 3;
    Internal_BadTracks[1][1] = 4;
    Internal_DriveControlOutputPort = 0xE0;
    Internal_DriveControlInputPort = 0x12;
    Internal_Scan_SectorNum = 9;
    Internal_Scan_Count = 0x1234;
    Internal_ModeReg = 0x55;
    NextInterruptIsErr = 0x1E;
    TransferState.SectorsLeft = 3;
    TransferState.SectorIndex = 4;
    TransferState.ByteIndex = 77;
    NmiSources = 1;
}

void ExpectResetState(const std::string& how)
{
    EXPECT_EQ(NmiSources, 0) << how;
    EXPECT_EQ(Disc8271Trigger, NoDeadline) << how;
    EXPECT_EQ(ThisCommand, -1) << how;
    EXPECT_EQ(StatusReg, 0) << how;
    EXPECT_EQ(ResultReg, 0) << how;
    EXPECT_EQ(NParamsInThisCommand, 0) << how;
    EXPECT_EQ(PresentParam, 0) << how;
    EXPECT_EQ(Selects[0], 0) << how;
    EXPECT_EQ(Selects[1], 0) << how;
    EXPECT_EQ(Internal_CurrentTrack[0], 0) << how;
    EXPECT_EQ(Internal_CurrentTrack[1], 0) << how;
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Internal_BadTracks[d][i], 0xFF) << how;
    EXPECT_EQ(Internal_DriveControlOutputPort, 0) << how;
    EXPECT_EQ(Internal_DriveControlInputPort, 0) << how;
    EXPECT_EQ(Internal_Scan_SectorNum, 0) << how;
    EXPECT_EQ(Internal_Scan_Count, 0) << how;
    EXPECT_EQ(Internal_ModeReg, 0) << how;
    // Kept:
    EXPECT_EQ(NextInterruptIsErr, 0x1E) << how;
    EXPECT_EQ(DataReg, 0x77) << how;
    EXPECT_EQ(TransferState.SectorsLeft, 3) << how;
    EXPECT_EQ(TransferState.SectorIndex, 4) << how;
    EXPECT_EQ(TransferState.ByteIndex, 77) << how;
    EXPECT_TRUE(TrackIsPattern(0, 0, 0)) << how << ": discs survive a reset";
    EXPECT_TRUE(TrackIsPattern(0, 1, 79)) << how;
    EXPECT_TRUE(ImageCalls.empty()) << how << ": only the first reset loads discs";
}

TEST_F(Disc8271Test, ResetClearsTheController)
{
    SetEveryField();
    Disc8271Trigger = CycleCount + 10;
    Disc8271Reset();
    ExpectResetState("Disc8271Reset");

    SetUp();
    SetEveryField();
    Disc8271Trigger = CycleCount + 10;
    Write(ResetW, 0x01);
    ExpectResetState("reset register");
    RunFor(1000);
    EXPECT_TRUE(polls_.empty());
}

TEST_F(Disc8271Test, ResetMidReadStopsIt)
{
    Send(0x53, {0, 0, 0x21});
    RunFor(5 * 160);
    Write(ResetW, 1);
    RunFor(100000);
    EXPECT_EQ(interrupts_.size(), 5u);
    EXPECT_EQ(StatusReg, 0);
}

struct FirstResetCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<ImageCall> want;  // function, drive, value, text
};

TEST_F(Disc8271Test, FirstResetEmptiesTheStoreAndLoadsTheEnvironment)
{
    const FirstResetCase cases[] = {
        {"nothing set", {}, {}},
        {"TolmDiscLoad", {{"TolmDiscLoad", "S:80:games.ssd"}},
         {{"LoadDiscFromEnvironment", 0, 0, 0, "S:80:games.ssd"}}},
        {"TolmDiscLoad0 when TolmDiscLoad is not set", {{"TolmDiscLoad0", "D:40:a.dsd"}},
         {{"LoadDiscFromEnvironment", 0, 0, 0, "D:40:a.dsd"}}},
        {"TolmDiscLoad before TolmDiscLoad0",
         {{"TolmDiscLoad", "S:80:first"}, {"TolmDiscLoad0", "S:80:second"}},
         {{"LoadDiscFromEnvironment", 0, 0, 0, "S:80:first"}}},
        {"TolmDiscLoad1", {{"TolmDiscLoad1", "S:80:b.ssd"}},
         {{"LoadDiscFromEnvironment", 1, 0, 0, "S:80:b.ssd"}}},
        {"TolmDiscWrites set to nothing", {{"TolmDiscWrites", ""}},
         {{"SetDriveWritable", 0, 1, 0, ""}, {"SetDriveWritable", 1, 1, 0, ""}}},
        {"all of them",
         {{"TolmDiscWrites", "1"}, {"TolmDiscLoad1", "S:80:b"}, {"TolmDiscLoad0", "D:80:a"}},
         {{"LoadDiscFromEnvironment", 0, 0, 0, "D:80:a"},
          {"LoadDiscFromEnvironment", 1, 0, 0, "S:80:b"},
          {"SetDriveWritable", 0, 1, 0, ""},
          {"SetDriveWritable", 1, 1, 0, ""}}},
    };
    for (const FirstResetCase& c : cases) {
        SetUp();
        FillDrive(1);
        for (const char* name : EnvironmentNames)
            unsetenv(name);
        for (const auto& [name, value] : c.environment)
            setenv(name, value, 1);
        DiscInitialised = 0;
        Disc8271Reset();
        EXPECT_EQ(DiscInitialised, 1) << c.name;
        EXPECT_TRUE(StoresEmpty()) << c.name;
        ASSERT_EQ(ImageCalls.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(ImageCalls[i].function, c.want[i].function) << c.name << " " << i;
            EXPECT_EQ(ImageCalls[i].drive, c.want[i].drive) << c.name << " " << i;
            EXPECT_EQ(ImageCalls[i].value, c.want[i].value) << c.name << " " << i;
            EXPECT_EQ(ImageCalls[i].text, c.want[i].text) << c.name << " " << i;
            EXPECT_TRUE(ImageCalls[i].stores_empty) << c.name << ": emptied before loading";
        }
        for (const char* name : EnvironmentNames)
            unsetenv(name);

        // Later resets keep the discs and look at nothing.
        FillDrive(0);
        ImageCalls.clear();
        setenv("TolmDiscLoad", "S:80:again", 1);
        Disc8271Reset();
        EXPECT_TRUE(ImageCalls.empty()) << c.name;
        EXPECT_TRUE(TrackIsPattern(0, 0, 0)) << c.name;
        unsetenv("TolmDiscLoad");
    }
}

// ---- A disc changed under a transfer ------------------------------------------------

struct ChangeCase {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> params;
    size_t change_after;  // data interrupts before the disc changes
    std::function<void()> change;
    size_t want_moved;  // data interrupts in all
};

TEST_F(Disc8271Test, DiscChangedMidTransferIsNotFound)
{
    const ChangeCase cases[] = {
        {"read, drive emptied", 0x53, {0, 0, 0x22}, 100, [] { EmptyDrive(0); }, 100},
        {"read, track now has two sectors", 0x53, {3, 5, 0x21}, 100,
         [] { DriveTracks[0][0][3] = PatternTrack(0, 0, 3, 2); }, 100},
        {"read, sector now 64 bytes", 0x53, {3, 5, 0x21}, 100,
         [] { DriveTracks[0][0][3].Sectors[5].SectorBytes.assign(64, 0); }, 100},
        {"read, second sector gone", 0x53, {3, 0, 0x22}, 200,
         [] { DriveTracks[0][0][3] = PatternTrack(0, 0, 3, 1); }, 255},
        {"write, drive emptied", 0x4B, {8, 0, 0x22}, 100, [] { EmptyDrive(0); }, 100},
        {"read ID, drive emptied", 0x5B, {8, 0, 5}, 2, [] { EmptyDrive(0); }, 2},
        {"format, drive emptied", 0x63, {8, 0, 0x2A, 0, 0}, 2, [] { EmptyDrive(0); }, 4},
    };
    for (const ChangeCase& c : cases) {
        SetUp();
        DriveWritable[0] = 1;
        if (c.command == 0x4B || c.command == 0x63)
            SendBytes(Outgoing(600));
        on_interrupt_ = [&](size_t) {
            if (DataInterrupts() == c.change_after && (interrupts_.back().status & 0x04))
                c.change();
        };
        Write(CommandW, c.command);
        for (uint8_t p : c.params)
            Write(ParameterW, p);
        start_ = CycleCount;
        RunUntilDone();
        EXPECT_EQ(result_, 0x1E) << c.name;
        EXPECT_EQ(DataInterrupts(), c.want_moved) << c.name;
        ASSERT_FALSE(interrupts_.empty()) << c.name;
        EXPECT_EQ(interrupts_.back().at, 160 * static_cast<int64_t>(c.want_moved + 1) + 50)
            << c.name;
        EXPECT_EQ(TransferState.SectorIndex, -1) << c.name;
        EXPECT_TRUE(ImageCalls.empty()) << c.name;
    }
}

// ---- Commands the filing system does not use ------------------------------------------

// What call writes to standard output and standard error, as one stream in
// the order written.
template <typename Call>
std::string BothStreams(Call call)
{
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* both = std::tmpfile();
    EXPECT_NE(both, nullptr);
    if (!both)
        return "";
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(fileno(both), 1);
    dup2(fileno(both), 2);
    call();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    std::string text;
    std::rewind(both);
    for (int ch; (ch = std::fgetc(both)) != EOF;)
        text += static_cast<char>(ch);
    std::fclose(both);
    return text;
}

struct MissingCase {
    uint8_t command;
    int params;
    const char* routine;
};

TEST_F(Disc8271Test, UnimplementedCommandsEndTheProgram)
{
    const MissingCase cases[] = {
        {0x40, 3, "DoVarLength_ScanDataCommand"},
        {0x44, 3, "DoVarLength_ScanDataAndDeldCommand"},
        {0x4A, 2, "Do128ByteSR_WriteDataCommand"},
        {0x4E, 2, "Do128ByteSR_WriteDeletedDataCommand"},
        {0x4F, 3, "DoVarLength_WriteDeletedDataCommand"},
        {0x52, 2, "Do128ByteSR_ReadDataCommand"},
        {0x56, 2, "Do128ByteSR_ReadDataAndDeldCommand"},
        {0x5E, 2, "Do128ByteSR_VerifyDataAndDeldCommand"},
    };
    for (const MissingCase& c : cases) {
        // Standard output and standard error together, so that both lines
        // and their order are seen: the console line, then the box.
        const std::string want = std::string(c.routine) +
                                 " has not been implemented in disc8271 - sorry\n"
                                 "\\[message box\\] Not implemented: " +
                                 c.routine +
                                 " has not been implemented in disc8271 - sorry! "
                                 "\\[\\*?Exit Ravlox\\]";
        std::optional<int> status;
        const std::string out = BothStreams([&] {
            status = EndStatusOf([&] {
                Write(CommandW, c.command);
                for (int i = 0; i < c.params; ++i)
                    Write(ParameterW, 0);
            });
        });
        EXPECT_EQ(status, std::optional<int>(0)) << c.routine;
        EXPECT_TRUE(::testing::internal::RE::PartialMatch(out, ::testing::internal::RE(want)))
            << c.routine << ": " << out;

        // Nothing happens before the last parameter.
        SetUp();
        Write(CommandW, c.command);
        for (int i = 0; i < c.params - 1; ++i)
            Write(ParameterW, 0);
        EXPECT_EQ(StatusReg, 0x90) << c.routine;
    }
}

// ---- Through the processor -------------------------------------------------------------

class Disc8271CpuTest : public Disc8271Test {
public:
    void SetUp() override
    {
        Disc8271Test::SetUp();
        ResetMemory();
        ProgramCounter = 0x1000;
        Accumulator = XReg = YReg = 0;
        StackReg = 0xFF;
        PSR = FlagI;
        InstrCycles = 0;
        // Only the disc controller runs.
        VideoTrigger = SysViaTrigger = UserViaTrigger = AdcTrigger = SampleTrigger = NoDeadline;
    }

    static void Poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            MainMemory[address++] = b;
    }

    // Starts a read of track 0 sector 0 on drive 0 and spins.
    static void LoadReadProgram()
    {
        Poke(0x1000, {
                         0xA9, 0x53,        // LDA #&53
                         0x8D, 0x80, 0xFE,  // STA &FE80
                         0xA9, 0x00,        // LDA #0
                         0x8D, 0x81, 0xFE,  // STA &FE81
                         0x8D, 0x81, 0xFE,  // STA &FE81
                         0xA9, 0x21,        // LDA #&21
                         0x8D, 0x81, 0xFE,  // STA &FE81
                         0x4C, 0x12, 0x10,  // JMP * (0x1012)
                     });
    }

    static void SetNmiVector(uint16_t handler)
    {
        MainMemory[0xFFFA] = static_cast<uint8_t>(handler);
        MainMemory[0xFFFB] = static_cast<uint8_t>(handler >> 8);
    }

    static int NmiCount() { return MainMemory[0x80] | (MainMemory[0x81] << 8); }

    void RunCycles(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (CycleCount < end)
            RunInstructions(1);
    }
};

TEST_F(Disc8271CpuTest, NmiHandlerReadsASector)
{
    LoadReadProgram();
    SetNmiVector(0x2000);
    Poke(0x2000, {
                     0xE6, 0x80,        // INC &80      NMIs taken
                     0xD0, 0x02,        // BNE +2
                     0xE6, 0x81,        // INC &81
                     0xAD, 0x80, 0xFE,  // LDA &FE80    status
                     0x29, 0x04,        // AND #4       data request?
                     0xF0, 0x0B,        // BEQ result
                     0xAD, 0x84, 0xFE,  // LDA &FE84
                     0xA6, 0x82,        // LDX &82
                     0x9D, 0x00, 0x30,  // STA &3000,X
                     0xE6, 0x82,        // INC &82
                     0x40,              // RTI
                     0xAD, 0x81, 0xFE,  // result: LDA &FE81
                     0x85, 0x83,        //   STA &83
                     0xA9, 0x01,        //   LDA #1
                     0x85, 0x84,        //   STA &84     done
                     0x40,              //   RTI
                 });
    MainMemory[0x83] = 0xFF;
    RunCycles(300 * 160);

    EXPECT_EQ(MainMemory[0x84], 1);
    EXPECT_EQ(MainMemory[0x83], 0x00);
    EXPECT_EQ(NmiCount(), 257);
    EXPECT_EQ(std::vector<uint8_t>(MainMemory + 0x3000, MainMemory + 0x3100),
              Sectors(0, 0, 0, 0, 1));
    EXPECT_EQ(NmiLatch, 0);
    EXPECT_EQ(NmiSources, 0);
    EXPECT_EQ(ProgramCounter, 0x1012);
}

TEST_F(Disc8271CpuTest, LineLeftHighGivesNoFurtherNmi)
{
    LoadReadProgram();
    SetNmiVector(0x2000);
    Poke(0x2000, {
                     0xE6, 0x80,  // INC &80, and the controller is left alone
                     0x40,        // RTI
                 });
    RunCycles(300 * 160);

    EXPECT_EQ(NmiCount(), 1);
    // The controller went through the whole read meanwhile.
    EXPECT_EQ(StatusReg, 0x18);
    EXPECT_EQ(TransferState.SectorsLeft, -1);
    EXPECT_EQ(NmiSources, 1);

    // Taking the result drops the line; the next interrupt raises it again.
    EXPECT_EQ(Read(ResultR), 0);
    Poke(0x1100, {0xA9, 0x69, 0x8D, 0x80, 0xFE, 0xA9, 0x09, 0x8D, 0x81, 0xFE,
                  0x4C, 0x0A, 0x11});  // seek to track 9, then JMP *
    ProgramCounter = 0x1100;
    RunCycles(1000);
    EXPECT_EQ(NmiCount(), 2);
    EXPECT_EQ(Internal_CurrentTrack[0], 9);
}

}  // namespace
