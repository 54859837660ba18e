// The memory map: read and write decoding, slow accesses, paging, ROM
// loading and the screen views.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "core/machine_fixture.h"
#include "core/program_end.h"
#include "core/temp_dir.h"
#include "core/frontend.h"

namespace {

using MemoryTest = MachineTest;

// ---- Read map --------------------------------------------------------------------

struct ReadCase {
    uint16_t address;
    const char* function;  // chip read expected, or null for none
    int reg;
    uint8_t value;         // what the read returns
    bool slow;
};

TEST_F(MemoryTest, ReadMapEveryRow)
{
    // slow: the Model B runs the access at 1 MHz (one extra cycle here,
    // where it starts on an even cycle).
    const ReadCase cases[] = {
        // The CRTC's data register and its mirrors; its address register
        // and the write-only chips leave the bus as it was (here the
        // address's high byte, as after an absolute load's fetches).
        {0xFE01, "CrtcRead", 1, 0x5A, true},      {0xFE07, "CrtcRead", 7, 0x5A, true},
        {0xFE00, nullptr, 0, 0xFE, true},         {0xFE06, nullptr, 0, 0xFE, true},
        {0xFE20, nullptr, 0, 0xFE, false},        {0xFE2F, nullptr, 0, 0xFE, false},
        {0xFE40, "SysViaRead", 0, 0x5A, true},    {0xFE4D, "SysViaRead", 13, 0x5A, true},
        {0xFE5F, "SysViaRead", 15, 0x5A, true},   {0xFE60, "UserViaRead", 0, 0x5A, true},
        {0xFE7F, "UserViaRead", 15, 0x5A, true},  {0xFE80, "Disc8271Read", 0, 0x5A, false},
        {0xFE9F, "Disc8271Read", 7, 0x5A, false}, {0xFEA0, nullptr, 0, 0xFE, false},
        {0xFEA5, nullptr, 0, 0xFE, false},        {0xFEBF, nullptr, 0, 0xFE, false},
        {0xFEC0, nullptr, 0, 0x40, true},  // converter status
        {0xFEC3, nullptr, 0, 0xFF, true},         {0xFECF, nullptr, 0, 0xFF, true},
        {0xFEDF, nullptr, 0, 0xFF, true},         {0xFEE0, nullptr, 0, 0xFE, false},
        {0xFEF0, nullptr, 0, 0xFE, false},        {0xFEFF, nullptr, 0, 0xFE, false},
        {0xFC00, nullptr, 0, 0x00, true},         {0xFDFF, nullptr, 0, 0x00, true},
        {0xFE08, nullptr, 0, 0xFE, true},         {0xFE1F, nullptr, 0, 0xFE, true},
        {0xFE30, nullptr, 0, 0xFE, false},        {0xFE3F, nullptr, 0, 0xFE, false},
        {0xFF00, nullptr, 0, 0xA1, false},        {0xFFFC, nullptr, 0, 0xA1, false},
    };
    for (const ReadCase& c : cases) {
        SetUp();
        std::memset(MainMemory + 0xFC00, 0xA1, 0x400);
        InstrCycles = 0;
        EXPECT_EQ(ReadMemory(c.address), c.value) << std::hex << c.address;
        EXPECT_EQ(InstrCycles, c.slow ? 1 : 0) << std::hex << c.address;
        if (c.function) {
            ASSERT_EQ(Fake.calls.size(), 1u) << std::hex << c.address;
            EXPECT_EQ(Fake.calls[0], (ChipCall{c.function, c.reg, -1})) << std::hex << c.address;
        } else {
            EXPECT_TRUE(Fake.calls.empty()) << std::hex << c.address;
        }
    }
}

// A read that nothing answers gives the value of the access before it when
// that was on the cycle just before (the read before an index's carry,
// JMP (ind)'s low byte); otherwise the address's high byte, which the
// processor fetched last. A 1 MHz access ends after its stretch. No
// instruction reads right after a write, so a write is not noted.
TEST_F(MemoryTest, AReadNothingAnswersGivesTheBusAsTheAccessBeforeLeftIt)
{
    struct BusCase {
        const char* name;
        uint16_t first;  // read on cycle 2
        int32_t second_cycle;
        uint16_t second;
        uint8_t want;
    };
    const BusCase cases[] = {
        {"after a 2 MHz read on the cycle before", 0xFE80, 3, 0xFE30, 0x5A},
        {"after a 1 MHz read on an even cycle (+1)", 0xFE41, 4, 0xFE08, 0x5A},
        {"after another unanswered read", 0xFE3F, 3, 0xFE30, 0xFE},
        {"not after one a cycle earlier", 0xFE80, 4, 0xFE30, 0xFE},
        {"not after a 1 MHz read inside its stretch", 0xFE41, 3, 0xFE08, 0xFE},
        {"the 1 MHz bus pages read 0 all the same", 0xFE80, 3, 0xFD00, 0x00},
    };
    for (const BusCase& c : cases) {
        SetUp();
        InstrCycles = 8;
        ReadMemory(c.first, 2);
        EXPECT_EQ(ReadMemory(c.second, c.second_cycle), c.want) << c.name;
    }
}

// ---- Write map -------------------------------------------------------------------

struct WriteCase {
    uint16_t address;
    const char* function;  // chip write expected, or null for none
    int reg;
    bool slow;
};

TEST_F(MemoryTest, WriteMapDeviceRows)
{
    const WriteCase cases[] = {
        {0xFE00, "CrtcWrite", 0, true},      {0xFE07, "CrtcWrite", 7, true},
        {0xFE21, "UlaWrite", 1, false},      {0xFE2F, "UlaWrite", 15, false},
        {0xFE40, "SysViaWrite", 0, true},    {0xFE5E, "SysViaWrite", 14, true},
        {0xFE60, "UserViaWrite", 0, true},   {0xFE7F, "UserViaWrite", 15, true},
        {0xFE80, "Disc8271Write", 0, false}, {0xFE9F, "Disc8271Write", 7, false},
        // Ignored: the OS ROM and page 0xFF at 2 MHz; unused I/O at its
        // region's speed; the converter while off, at 1 MHz.
        {0xC123, nullptr, 0, false},         {0xFC00, nullptr, 0, true},
        {0xFE08, nullptr, 0, true},          {0xFE31, nullptr, 0, false},
        {0xFEA0, nullptr, 0, false},         {0xFEC0, nullptr, 0, true},
        {0xFEE0, nullptr, 0, false},         {0xFF00, nullptr, 0, false},
        {0xFFFF, nullptr, 0, false},
    };
    for (const WriteCase& c : cases) {
        SetUp();
        std::memset(MainMemory + 0xC000, 0xA1, 0x4000);
        InstrCycles = 0;
        WriteMemory(c.address, 0x3C);
        EXPECT_EQ(InstrCycles, c.slow ? 1 : 0) << std::hex << c.address;
        EXPECT_EQ(MainMemory[c.address], 0xA1) << std::hex << c.address;  // never stored
        if (c.function) {
            ASSERT_EQ(Fake.calls.size(), 1u) << std::hex << c.address;
            EXPECT_EQ(Fake.calls[0], (ChipCall{c.function, c.reg, 0x3C})) << std::hex << c.address;
        } else {
            EXPECT_TRUE(Fake.calls.empty()) << std::hex << c.address;
        }
        EXPECT_EQ(AdcStatus, 0x40);
        EXPECT_EQ(PagedRomSelect, 0);
    }
}

TEST_F(MemoryTest, WritesBelowTheOsRomAreNotSlow)
{
    InstrCycles = 0;
    WriteMemory(0x1234, 0x11);  // only reached when another part calls it
    EXPECT_EQ(MainMemory[0x1234], 0x11);
    WriteMemory(0x9000, 0x22);  // bank 0 is sideways RAM
    EXPECT_EQ(MainMemory[0x9000], 0x22);
    EXPECT_EQ(PagedRomDirty, 1);
    EXPECT_EQ(InstrCycles, 0);
    EXPECT_TRUE(Fake.calls.empty());
}

TEST_F(MemoryTest, WriteToFC01EndsTheProgramAtOnce)
{
    EXPECT_EQ(EndStatusOf([] { WriteMemory(0xFC01, 0); }), std::optional<int>(0));
}

// ---- Slow accesses ---------------------------------------------------------------

// Each region of the I/O pages at its speed, for reads and writes, on
// both phases of the 1 MHz clock: what the access costs and the cycle on
// which the device sees it.
TEST_F(MemoryTest, EachRegionCostsItsSpeedOnEachPhase)
{
    struct Region {
        uint16_t first, last;
        bool one_mhz;
    };
    const Region regions[] = {
        {0xFC00, 0xFDFF, true},   // the 1 MHz bus pages
        {0xFE00, 0xFE1F, true},   // CRTC, serial controller, serial ULA
        {0xFE20, 0xFE3F, false},  // Video ULA, paged-ROM select
        {0xFE40, 0xFE7F, true},   // the VIAs
        {0xFE80, 0xFEBF, false},  // 8271, network
        {0xFEC0, 0xFEDF, true},   // the converter
        {0xFEE0, 0xFEFF, false},
    };
    for (const Region& r : regions)
        for (uint16_t address : {r.first, r.last})
            for (bool write : {false, true})
                for (int64_t at : {1000, 1001}) {
                    SCOPED_TRACE(testing::Message() << std::hex << address << (write ? " write" : " read")
                                                    << std::dec << " on cycle " << at);
                    SetUp();
                    CycleCount = at;
                    InstrCycles = 0;
                    if (write)
                        WriteMemory(address, address == 0xFE30 ? 0x00 : 0x3C);
                    else
                        ReadMemory(address);
                    const bool odd = at & 1;
                    EXPECT_EQ(InstrCycles, r.one_mhz ? (odd ? 2 : 1) : 0);
                    EXPECT_EQ(IsOneMhzAddress(address), r.one_mhz);
                    EXPECT_EQ(CycleCount, at);  // put back after the access
                    if (!Fake.call_cycles.empty()) {
                        EXPECT_EQ(Fake.call_cycles[0], r.one_mhz && odd ? at + 1 : at);
                    }
                }
}

// Through the processor: the stretch follows the cycle each access starts
// on within its instruction, not a count of accesses.
TEST_F(MemoryTest, AOneMhzAccessIsStretchedByThePhaseOfItsOwnCycle)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        int64_t start;
        int cycles;
        std::vector<int64_t> seen;  // the cycles on which the VIA saw each access
    };
    const Case cases[] = {
        // LDA abs reads on its cycle 3.
        {"LDA 0xFE44 from an odd start", {0xAD, 0x44, 0xFE}, 101, 4 + 1, {104}},
        {"LDA 0xFE44 from an even start", {0xAD, 0x44, 0xFE}, 100, 4 + 2, {104}},
        {"STA 0xFE44 from an odd start", {0x8D, 0x44, 0xFE}, 101, 4 + 1, {104}},
        {"STA 0xFE44 from an even start", {0x8D, 0x44, 0xFE}, 100, 4 + 2, {104}},
        // LDA (zp),Y reads on its cycle 4.
        {"LDA (zp),Y from an even start", {0xB1, 0x80}, 100, 5 + 1, {104}},
        // INC abs: the read on 3, the old value on 4, the new on 5, each
        // pushed on by the stretches before it.
        {"INC 0xFE44 from an even start", {0xEE, 0x44, 0xFE}, 100, 6 + 2 + 1 + 1, {104, 106, 108}},
        {"INC 0xFE44 from an odd start", {0xEE, 0x44, 0xFE}, 101, 6 + 1 + 1 + 1, {104, 106, 108}},
        // The Video ULA is at 2 MHz: seen on its own cycle, no stretch.
        {"STA 0xFE21 from an even start", {0x8D, 0x21, 0xFE}, 100, 4, {103}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Poke(0x80, {0x44, 0xFE});
        CycleCount = c.start;
        EXPECT_EQ(Step(), c.cycles) << c.name;
        EXPECT_EQ(Fake.call_cycles, c.seen) << c.name;
    }
}

// ---- Paging ----------------------------------------------------------------------

TEST_F(MemoryTest, SelectingTheSameBankAgainChangesNothing)
{
    RomBanks[5][0] = 0x55;
    WriteMemory(0xFE30, 0x05);
    EXPECT_EQ(PagedRomSelect, 5);
    EXPECT_EQ(MainMemory[0x8000], 0x55);
    RomBanks[5][0] = 0x66;      // not copied in again...
    WriteMemory(0xFE30, 0x15);  // ...because the upper bits are ignored
    EXPECT_EQ(MainMemory[0x8000], 0x55);
    // The register cannot be read back: a read finds the bus (here the
    // address's high byte), not the bank.
    EXPECT_EQ(ReadMemory(0xFE30), 0xFE);
}

TEST_F(MemoryTest, RamBankWritesSurviveSwitchingAway)
{
    RomWritable[4] = 0;  // as if loaded from a ROM line
    RomBanks[4][0x1000] = 0x44;
    WriteMemory(0xFE30, 3);
    WriteMemory(0x9000, 0x33);
    EXPECT_EQ(PagedRomDirty, 1);
    EXPECT_EQ(RomBanks[3][0x1000], 0x00);  // the copy in MainMemory is the newer one

    WriteMemory(0xFE30, 4);
    EXPECT_EQ(RomBanks[3][0x1000], 0x33);  // copied back before bank 4 came in
    EXPECT_EQ(PagedRomDirty, 0);
    EXPECT_EQ(MainMemory[0x9000], 0x44);
    WriteMemory(0x9000, 0x99);  // ROM: dropped
    EXPECT_EQ(MainMemory[0x9000], 0x44);
    EXPECT_EQ(PagedRomDirty, 0);

    WriteMemory(0xFE30, 3);
    EXPECT_EQ(MainMemory[0x9000], 0x33);
    EXPECT_EQ(RomBanks[4][0x1000], 0x44);  // a clean ROM bank is not copied back
}

TEST_F(MemoryTest, ProcessorWritesToARomBankAreDropped)
{
    RomWritable[4] = 0;
    RomBanks[4][0x1000] = 0x44;
    WriteMemory(0xFE30, 4);
    Poke(0x1000, {0xA9, 0x77, 0x8D, 0x00, 0x90, 0xEE, 0x00, 0x90});  // LDA #; STA; INC
    Step();
    EXPECT_EQ(Step(), 4);  // not slow
    EXPECT_EQ(Step(), 6);
    EXPECT_EQ(MainMemory[0x9000], 0x44);
}

// ---- ROM loading -------------------------------------------------------------------

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    return bytes;
}

class LoadRomsTest : public MemoryTest {
protected:
    TempDir dir;
    void SetUp() override
    {
        MemoryTest::SetUp();
        ASSERT_EQ(mkdir((dir / "config").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "roms").c_str(), 0755), 0);
        ASSERT_TRUE(SetDefaultPaths(dir.path().c_str()));
    }
    void Config(const std::string& text) const { dir.Write("config/romimg.rc", text); }
};

TEST_F(LoadRomsTest, LoadsTheOsAndEachBank)
{
    const auto os = Pattern(0x4000, 1), basic = Pattern(0x4000, 2), dfs = Pattern(0x4000, 3),
               small = Pattern(0x2000, 4);
    dir.Write("roms/os.rom", os);
    dir.Write("roms/basic.rom", basic);
    dir.Write("roms/dfs.rom", dfs);
    dir.Write("roms/small.rom", small);
    Config("# the machine's ROMs\n"
           "OS\tos.rom\t0\n"
           "ROM basic.rom 0x0F\n"
           "ROM\tdfs.rom\t014\n"  // octal: bank 12
           "\n"
           "ROM small.rom 10\n");
    std::memset(RomBanks[10] + 0x2000, 0xAA, 0x2000);  // upper half of the 8 KB bank
    RomBanks[3][100] = 0x33;                           // a sideways RAM bank's contents

    testing::internal::CaptureStdout();
    LoadRoms();
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(std::equal(os.begin(), os.end(), MainMemory + 0xC000));
    EXPECT_TRUE(std::equal(basic.begin(), basic.end(), RomBanks[15]));
    EXPECT_TRUE(std::equal(basic.begin(), basic.end(), MainMemory + 0x8000));
    EXPECT_TRUE(std::equal(dfs.begin(), dfs.end(), RomBanks[12]));
    EXPECT_TRUE(std::equal(small.begin(), small.end(), RomBanks[10]));
    EXPECT_EQ(RomBanks[10][0x2000], 0xAA);
    EXPECT_EQ(RomBanks[10][0x3FFF], 0xAA);
    EXPECT_EQ(RomBanks[3][100], 0x33);
    EXPECT_EQ(PagedRomSelect, 15);
    EXPECT_EQ(PagedRomDirty, 0);
    for (int bank = 0; bank < 16; ++bank)
        EXPECT_EQ(RomWritable[bank], (bank == 15 || bank == 12 || bank == 10) ? 0 : 1) << bank;

    const std::string d = dir.path();
    EXPECT_EQ(out, "[" + d + "/config/romimg.rc]\n"
                   "<#><the>\n"
                   "<OS><os.rom>\n"
                   "found os: \n"
                   "<ROM><basic.rom>\n"
                   "fullname = [" + d + "/roms/basic.rom]\n"
                   "<ROM><dfs.rom>\n"
                   "fullname = [" + d + "/roms/dfs.rom]\n"
                   "<><>\n"
                   "<ROM><small.rom>\n"
                   "fullname = [" + d + "/roms/small.rom]\n"
                   "[" + d + "/roms/os.rom]\n");
    EXPECT_TRUE(PlainHost.boxes.empty());
}

// Editors that save UTF-8 may put a byte-order mark before the first line;
// the OS line behind it still counts.
TEST_F(LoadRomsTest, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    const auto os = Pattern(0x4000, 5), basic = Pattern(0x4000, 6);
    dir.Write("roms/os.rom", os);
    dir.Write("roms/basic.rom", basic);
    Config("\xEF\xBB\xBFOS os.rom\nROM basic.rom 15\n");

    testing::internal::CaptureStdout();
    LoadRoms();
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(std::equal(os.begin(), os.end(), MainMemory + 0xC000));
    EXPECT_TRUE(std::equal(basic.begin(), basic.end(), RomBanks[15]));
    EXPECT_TRUE(PlainHost.boxes.empty());
}

TEST_F(LoadRomsTest, AnEightKilobyteImageLeavesZerosOnFirstLoad)
{
    dir.Write("roms/os.rom", Pattern(0x4000, 1));
    dir.Write("roms/small.rom", Pattern(0x2000, 9));
    Config("OS os.rom\nROM small.rom 12\n");
    testing::internal::CaptureStdout();
    LoadRoms();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(RomBanks[12][0x1FFF], Pattern(0x2000, 9)[0x1FFF]);
    for (int i = 0x2000; i < 0x4000; ++i)
        ASSERT_EQ(RomBanks[12][i], 0) << i;
}

TEST_F(LoadRomsTest, AResetLosesOnlyUnsavedWritesToTheSelectedBank)
{
    dir.Write("roms/os.rom", Pattern(0x4000, 1));
    Config("OS os.rom\n");
    WriteMemory(0xFE30, 3);
    WriteMemory(0x8000, 0x77);  // not yet copied back
    RomBanks[5][0] = 0x55;
    testing::internal::CaptureStdout();
    LoadRoms();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(RomBanks[3][0], 0x00);
    EXPECT_EQ(RomBanks[5][0], 0x55);
    EXPECT_EQ(PagedRomSelect, 15);
    EXPECT_EQ(RomWritable[3], 1);
}

TEST_F(LoadRomsTest, RomLinesThatCannotBeUsedAreRejectedByName)
{
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"ROM basic.rom 16", "the bank number must be 0 to 15"},
        {"ROM basic.rom -1", "the bank number must be 0 to 15"},
        {"ROM basic.rom 0x100", "the bank number must be 0 to 15"},
        {"ROM basic.rom", "a ROM line needs a file name and a bank number"},
        {"ROM", "a ROM line needs a file name and a bank number"},
    };
    dir.Write("roms/os.rom", Pattern(0x4000, 1));
    dir.Write("roms/basic.rom", Pattern(0x4000, 2));
    dir.Write("roms/dfs.rom", Pattern(0x4000, 3));
    for (const Case& c : cases) {
        MemoryTest::SetUp();
        Config(std::string("OS os.rom\n") + c.line + "\nROM dfs.rom 14\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        LoadRoms();
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();

        ASSERT_EQ(PlainHost.boxes.size(), 1u) << c.line;
        const PlainMessageBox& box = PlainHost.boxes[0];
        EXPECT_EQ(box.title, "Read ROM error:");
        EXPECT_EQ(box.buttons, std::vector<std::string>{"Continue"});
        EXPECT_NE(box.text.find("Line 2 of the ROM configuration"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(c.why), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(std::string("\"") + c.line + "\""), std::string::npos) << box.text;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        // Nothing of the rejected image went anywhere; the next line still loaded.
        for (int bank = 0; bank < 16; ++bank)
            EXPECT_EQ(RomWritable[bank], bank == 14 ? 0 : 1) << c.line;
        EXPECT_EQ(RomBanks[14][1], Pattern(0x4000, 3)[1]);
        EXPECT_EQ(RomBanks[15][1], 0);
    }
}

// A line longer than the 223 characters read at once is still one line
// for the numbers in messages; a ROM line cut before its bank number by
// that limit is refused as too long, not as a line without a file name.
TEST_F(LoadRomsTest, LongLinesAreCountedAsOneAndAnOverLongNameIsTooLong)
{
    dir.Write("roms/os.rom", Pattern(0x4000, 1));
    const std::string long_comment = "# " + std::string(500, 'c');
    const std::string long_rom = "ROM " + std::string(300, 'n') + ".rom 4";
    MemoryTest::SetUp();
    Config("OS os.rom\n" + long_comment + "\n" + long_rom + "\nROM\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadRoms();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(PlainHost.boxes.size(), 2u) << err;
    EXPECT_NE(PlainHost.boxes[0].text.find("Line 3 of the ROM configuration"), std::string::npos)
        << PlainHost.boxes[0].text;
    EXPECT_NE(PlainHost.boxes[0].text.find("the line is too long"), std::string::npos)
        << PlainHost.boxes[0].text;
    EXPECT_EQ(PlainHost.boxes[0].text.find("needs a file name"), std::string::npos);
    EXPECT_NE(PlainHost.boxes[1].text.find("Line 4 of the ROM configuration"), std::string::npos)
        << PlainHost.boxes[1].text;
    EXPECT_NE(PlainHost.boxes[1].text.find("a ROM line needs a file name and a bank number"),
              std::string::npos);
    EXPECT_EQ(RomWritable[4], 1);
}

// Found by the ROM configuration fuzz target (tests/fuzz/corpus/rom_config/
// bank-beyond-int.txt): a bank number too big for an int was cut down to one,
// so "ROM r1 21474836484" loaded r1 into bank 4 (21474836484 is 5 * 2^32 + 4).
// Such a number is outside 0 to 15 like any other and the line is skipped.
TEST_F(LoadRomsTest, BankNumbersTooBigForAnIntAreOutOfRange)
{
    dir.Write("roms/r0", Pattern(0x4000, 1));
    dir.Write("roms/r1", Pattern(20000, 2));
    const char* const numbers[] = {
        "21474836484",            // the fuzzer's: 5 * 2^32 + 4
        "4294967311",             // 2^32 + 15
        "0x100000000",            // 2^32
        "0x10000000f",            // 2^32 + 15
        "-4294967295",            // 1 - 2^32
        "040000000001",           // octal 2^32 + 1
        "99999999999999999999",   // beyond any integer
        "-99999999999999999999",
    };
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        MemoryTest::SetUp();
        const std::string line = std::string("ROM r1 ") + number;
        Config("OS r0\n" + line + "\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        LoadRoms();
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();

        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        const std::string& text = PlainHost.boxes[0].text;
        EXPECT_NE(text.find("Line 2 of the ROM configuration"), std::string::npos) << text;
        EXPECT_NE(text.find("the bank number must be 0 to 15"), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + line + "\""), std::string::npos) << text;
        EXPECT_NE(err.find("the bank number must be 0 to 15"), std::string::npos) << err;
        // No bank was written: every one is still zero and sideways RAM.
        for (int bank = 0; bank < 16; ++bank) {
            EXPECT_EQ(RomWritable[bank], 1) << bank;
            EXPECT_TRUE(std::all_of(RomBanks[bank], RomBanks[bank] + 0x4000,
                                    [](uint8_t b) { return b == 0; }))
                << bank;
        }
        const auto os = Pattern(0x4000, 1);
        EXPECT_TRUE(std::equal(os.begin(), os.end(), MainMemory + 0xC000));
    }
    // The numbers the file may use still reach their banks.
    const auto basic = Pattern(0x4000, 3);
    dir.Write("roms/basic.rom", basic);
    const char* const usable[][2] = {{"4", "4"}, {"0x0f", "15"}, {"014", "12"}, {"+3", "3"}};
    for (const auto& u : usable) {
        SCOPED_TRACE(u[0]);
        MemoryTest::SetUp();
        Config(std::string("OS r0\nROM basic.rom ") + u[0] + "\n");
        testing::internal::CaptureStdout();
        LoadRoms();
        testing::internal::GetCapturedStdout();
        const int bank = std::atoi(u[1]);
        EXPECT_TRUE(PlainHost.boxes.empty());
        EXPECT_EQ(RomWritable[bank], 0);
        EXPECT_TRUE(std::equal(basic.begin(), basic.end(), RomBanks[bank]));
    }
    // A third word that is no number is a missing number, as before.
    MemoryTest::SetUp();
    Config("OS r0\nROM r1 eleven\nROM r1 -\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadRoms();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(PlainHost.boxes.size(), 2u);
    for (const PlainMessageBox& box : PlainHost.boxes)
        EXPECT_NE(box.text.find("a ROM line needs a file name and a bank number"),
                  std::string::npos)
            << box.text;
}

// Each failure: standard error, a box with "Exit Ravlox", then the end.
// LoadRoms must end the program with the ROM failure status and exactly
// `expected` on standard error. A read that never returns is ended by an
// alarm after 10 seconds, which fails the test instead of holding it up.
void ExpectLoadEndsWith(const std::string& expected)
{
    alarm(10);
    testing::internal::CaptureStdout();  // the progress lines stay out of the log
    testing::internal::CaptureStderr();
    const std::optional<int> status = EndStatusOf([] { LoadRoms(); });
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_EQ(status, std::optional<int>(RomLoadFailureStatus));
    EXPECT_EQ(err, expected);
}

struct FailureCase {
    const char* name;
    const char* config;                       // null: no configuration file
    std::vector<std::pair<const char*, size_t>> files;  // roms/ name, size
    std::string expected_stderr;              // in order; {DIR} is the directory
};

TEST_F(LoadRomsTest, EveryFailureIsFatal)
{
    const FailureCase cases[] = {
        {"no configuration file", nullptr, {},
         "Could not open romimg.rc file\n"
         "[message box] Read ROM error: Could not open the ROM list '{DIR}/config/romimg.rc'. "
         "[*Exit Ravlox]\n"},
        {"ROM file missing", "OS os.rom\nROM missing.rom 3\n", {{"os.rom", 0x4000}},
         "Could not open {DIR}/roms/missing.rom rom file\n"
         "[message box] Read ROM error: Cannot open ROM image file '{DIR}/roms/missing.rom'! "
         "[*Exit Ravlox]\n"},
        {"ROM file too short", "ROM short.rom 3\n", {{"short.rom", 9000}},
         "[message box] Read ROM error: ROM image 'short.rom' is the wrong size! "
         "[*Exit Ravlox]\n"
         "Could not read short.rom\n"},
        {"ROM file empty", "ROM empty.rom 3\n", {{"empty.rom", 0}},
         "[message box] Read ROM error: ROM image 'empty.rom' is the wrong size! "
         "[*Exit Ravlox]\n"
         "Could not read empty.rom\n"},
        {"no OS line", "ROM basic.rom 15\n", {{"basic.rom", 0x4000}},
         "The ROM list has no OS line\n"
         "[message box] Read ROM error: The ROM list '{DIR}/config/romimg.rc' has no OS line: "
         "there is no OS ROM to start the machine with. [*Exit Ravlox]\n"},
        {"OS file missing", "OS gone.rom\n", {},
         "Could not open OS rom file\n"
         "[message box] Read ROM error: Could not open OS ROM image '{DIR}/roms/gone.rom'! "
         "[*Exit Ravlox]\n"},
        {"OS file short", "OS os.rom\n", {{"os.rom", 0x2000}},
         "Could not read OS\n"
         "[message box] Read ROM error: The OS ROM is the wrong size! [*Exit Ravlox]\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir / "config/romimg.rc").c_str());
        if (c.config)
            Config(c.config);
        for (const auto& f : c.files)
            dir.Write(std::string("roms/") + f.first, Pattern(f.second, 7));

        std::string want = c.expected_stderr;
        for (std::string::size_type at; (at = want.find("{DIR}")) != std::string::npos;)
            want.replace(at, 5, dir.path());
        ExpectLoadEndsWith(want);
    }
}

// The configuration's path can name any file: reading /dev/zero as romimg.rc
// never ended, and opening a pipe without a writer never returned. Only a
// regular file is read; anything else cannot be opened, which is fatal like
// a missing file.
// Found by the ROM configuration fuzz target (tests/fuzz/corpus/rom_config/
// nul-before-the-newline): a NUL byte before a line's newline does not make
// the next line part of it (the numbers in messages still count lines), and
// only the file's very start may carry a byte-order mark: one on the second
// line hides that line's type word, so the first line's OS name is used.
TEST_F(LoadRomsTest, ANulInALineEndsNothingAndOnlyTheFilesStartHasAMark)
{
    dir.Write("roms/os.rom", Pattern(0x4000, 1));
    Config(std::string("\xEF\xBB\xBFOS \x11") + '\0' + " x\n\xEF\xBB\xBFOS os.rom\nROM\n");
    const std::string rejected = "Line 3 of the ROM configuration '" + dir.path() +
                                 "/config/romimg.rc' was ignored: a ROM line needs a file name "
                                 "and a bank number.\n\n\"ROM\"";
    ExpectLoadEndsWith(rejected + "\n[message box] Read ROM error: " + rejected +
                       " [*Continue]\nCould not open OS rom file\n[message box] Read ROM error: "
                       "Could not open OS ROM image '" + dir.path() + "/roms/\x11'! [*Exit Ravlox]\n");
}

TEST_F(LoadRomsTest, AConfigurationThatIsNoRegularFileCannotBeOpened)
{
    ASSERT_EQ(mkfifo((dir / "config/pipe.rc").c_str(), 0644), 0);
    for (const std::string& path : {std::string("/dev/zero"), dir / "config/pipe.rc"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(SetPathSetting(ROM_CONFIG_LOC, path.c_str()));
        ExpectLoadEndsWith("Could not open romimg.rc file\n[message box] Read ROM error: Could not "
                           "open the ROM list '" + path + "'. [*Exit Ravlox]\n");
    }
}

// Nor is a ROM image read unless it is a regular file: a folder was "the
// wrong size", a device such as /dev/zero loaded as a ROM of zeros, and a
// pipe without a writer never opened. Each cannot be opened, naming the
// path tried.
TEST_F(LoadRomsTest, AnImageThatIsNoRegularFileCannotBeOpened)
{
    ASSERT_EQ(mkdir((dir / "roms/folder.rom").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "roms/pipe.rom").c_str(), 0644), 0);
    dir.Write("roms/os.rom", Pattern(0x4000, 1));
    const std::string zero = "../../../../../../../../../../../dev/zero";  // from roms/
    for (const std::string& name : {std::string("folder.rom"), std::string("pipe.rom"), zero}) {
        const std::string path = dir / "roms/" + name;
        struct Line {
            std::string config, expected_stderr;
        };
        const Line lines[] = {
            {"OS os.rom\nROM " + name + " 3\n",
             "Could not open " + path + " rom file\n[message box] Read ROM error: Cannot open "
             "ROM image file '" + path + "'! [*Exit Ravlox]\n"},
            {"OS " + name + "\n",
             "Could not open OS rom file\n[message box] Read ROM error: Could not open OS ROM "
             "image '" + path + "'! [*Exit Ravlox]\n"},
        };
        for (const Line& line : lines) {
            SCOPED_TRACE(line.config);
            Config(line.config);
            ExpectLoadEndsWith(line.expected_stderr);
        }
    }
}

// ---- Screen views ------------------------------------------------------------------

TEST_F(MemoryTest, ScreenViewWrapsBySizeBits)
{
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = static_cast<uint8_t>(i ^ (i >> 8));
    const int wrap_for[4] = {0x4000, 0x6000, 0x3000, 0x5800};
    for (int size = 0; size < 4; ++size) {
        IC32State = static_cast<uint8_t>(size << 4 | 0x0F);
        const uint8_t* view = ScreenMemoryView(0x7FF0, 32);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(view[i], MainMemory[0x7FF0 + i]) << size << " " << i;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(view[16 + i], MainMemory[wrap_for[size] + i]) << size << " " << i;

        // A run that does not wrap is MainMemory itself, before or after the wrap.
        EXPECT_EQ(ScreenMemoryView(0x3000, 640), MainMemory + 0x3000);
        EXPECT_EQ(ScreenMemoryView(0x8010, 80), MainMemory + wrap_for[size] + 0x10);
    }
}

TEST_F(MemoryTest, TeletextViewWrapsBack0x400)
{
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = static_cast<uint8_t>(i * 3);
    const uint8_t* view = TeletextMemoryView(0x7FF0, 40);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view[i], MainMemory[0x7FF0 + i]);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(view[16 + i], MainMemory[0x7C00 + i]);
    EXPECT_EQ(TeletextMemoryView(0x7C00, 40), MainMemory + 0x7C00);
    EXPECT_EQ(TeletextMemoryView(0x8028, 40), MainMemory + 0x7C28);

    // Each view has its own buffer: one does not spoil the other.
    IC32State = 0x20;
    const uint8_t* bitmap = ScreenMemoryView(0x7FF8, 16);
    const uint8_t* teletext = TeletextMemoryView(0x7FF8, 16);
    EXPECT_EQ(bitmap[8], MainMemory[0x3000]);
    EXPECT_EQ(teletext[8], MainMemory[0x7C00]);
}

TEST_F(MemoryTest, LongestRowAViewCanBeAskedFor)
{
    // R1 = 255 characters of 8 bytes, wrapping: all of it must be there.
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = static_cast<uint8_t>(i >> 3);
    IC32State = 0;
    const uint8_t* view = ScreenMemoryView(0x7C00, 255 * 8);
    for (int i = 0; i < 0x400; ++i)
        ASSERT_EQ(view[i], MainMemory[0x7C00 + i]) << i;
    for (int i = 0x400; i < 255 * 8; ++i)
        ASSERT_EQ(view[i], MainMemory[0x4000 + i - 0x400]) << i;
}

}  // namespace
