// The processor: what the functional test image does not check.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/machine_fixture.h"
#include "core/program_end.h"
#include "core/temp_dir.h"
#include "core/frontend.h"

namespace {

using CpuTest = MachineTest;

// ---- Cycle costs -------------------------------------------------------------

struct CycleCase {
    const char* name;
    uint16_t at;
    std::vector<uint8_t> code;
    uint8_t psr, x, y;
    int cycles;
    uint16_t pc_after;
};

TEST_F(CpuTest, InstructionsCostTheirTableEntryOnly)
{
    const CycleCase cases[] = {
        {"taken branch in page", 0x1000, {0xF0, 0x10}, FlagZ, 0, 0, 3, 0x1012},
        {"taken branch across page forward", 0x10F0, {0xD0, 0x20}, 0, 0, 0, 3, 0x1112},
        {"taken branch across page back", 0x1000, {0xD0, 0xF0}, 0, 0, 0, 3, 0x0FF2},
        {"branch not taken", 0x1000, {0xF0, 0x10}, 0, 0, 0, 2, 0x1002},
        {"LDA abs,X across page", 0x1000, {0xBD, 0xFF, 0x20}, 0, 1, 0, 4, 0x1003},
        {"LDA abs,Y across page", 0x1000, {0xB9, 0xFF, 0x20}, 0, 0, 1, 4, 0x1003},
        {"LDA (zp),Y across page", 0x1000, {0xB1, 0x80}, 0, 0, 0xFF, 5, 0x1002},
        {"STA abs,X", 0x1000, {0x9D, 0x00, 0x20}, 0, 0, 0, 5, 0x1003},
        {"INC abs,X", 0x1000, {0xFE, 0xFF, 0x20}, 0, 1, 0, 7, 0x1003},
        {"ASL zp", 0x1000, {0x06, 0x80}, 0, 0, 0, 5, 0x1002},
        {"ROR abs", 0x1000, {0x6E, 0x00, 0x20}, 0, 0, 0, 6, 0x1003},
        {"PHA", 0x1000, {0x48}, 0, 0, 0, 3, 0x1001},
        {"PLA", 0x1000, {0x68}, 0, 0, 0, 4, 0x1001},
        {"PHP", 0x1000, {0x08}, 0, 0, 0, 3, 0x1001},
        {"PLP", 0x1000, {0x28}, 0, 0, 0, 4, 0x1001},
        {"JSR", 0x1000, {0x20, 0x00, 0x30}, 0, 0, 0, 6, 0x3000},
        {"JMP abs", 0x1000, {0x4C, 0x00, 0x30}, 0, 0, 0, 3, 0x3000},
        {"JMP (abs)", 0x1000, {0x6C, 0x00, 0x20}, 0, 0, 0, 5, 0x0000},
        {"BRK", 0x1000, {0x00}, 0, 0, 0, 7, 0x0000},
        {"NOP", 0x1000, {0xEA}, 0, 0, 0, 2, 0x1001},
        {"LAX (zp),Y", 0x1000, {0xB3, 0x80}, 0, 0, 0xFF, 5, 0x1002},
        {"unsupported 0x80", 0x1000, {0x80, 0x00}, 0, 0, 0, 2, 0x1002},
        {"unsupported 0xDC", 0x1000, {0xDC, 0x00, 0x00}, 0, 0, 0, 4, 0x1003},
        {"unsupported 0x0C", 0x1000, {0x0C, 0x00, 0x00}, 0, 0, 0, 0, 0x1003},
    };
    for (const CycleCase& c : cases) {
        SetUp();
        ProgramCounter = c.at;
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[c.at + i] = c.code[i];
        PSR = c.psr;
        XReg = c.x;
        YReg = c.y;
        Poke(0x80, {0xFF, 0x20});  // (0x80) points at 0x20FF
        EXPECT_EQ(Step(), c.cycles) << c.name;
        EXPECT_EQ(ProgramCounter, c.pc_after) << c.name;
    }
}

// ---- Undocumented opcodes ----------------------------------------------------

struct UndocumentedCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, x, y, psr;
    uint8_t memory;  // at 0x0080 and 0x2000 (the operands below use those)
    uint8_t want_a, want_x, want_memory, want_psr;
};

TEST_F(CpuTest, UndocumentedOpcodes)
{
    const UndocumentedCase cases[] = {
        // ASL zp then ORA: memory shifted, carry from its bit 7, A |= result.
        {"0x07 SLO zp", {0x07, 0x80}, 0x02, 0, 0, 0, 0xC1, 0x82, 0, 0x82, FlagN | FlagC},
        {"0x07 SLO zp to zero", {0x07, 0x80}, 0x00, 0, 0, FlagN, 0x80, 0x00, 0, 0x00,
         FlagZ | FlagC},
        // AND then LSR: carry from bit 0 of the AND, N always clear.
        {"0x4B ALR", {0x4B, 0xFF}, 0x03, 0, 0, FlagN, 0, 0x01, 0, 0, FlagC},
        {"0x4B ALR top bit", {0x4B, 0x81}, 0xFF, 0, 0, 0, 0, 0x40, 0, 0, FlagC},
        {"0x4B ALR to zero", {0x4B, 0x01}, 0x01, 0, 0, 0, 0, 0x00, 0, 0, FlagZ | FlagC},
        // A AND X stored; no flags touched.
        {"0x87 SAX zp", {0x87, 0x80}, 0xF0, 0x3C, 0, 0xFF, 0x00, 0xF0, 0x3C, 0x30, 0xFF},
        {"0xA7 LAX zp", {0xA7, 0x80}, 0, 0, 0, FlagZ, 0x85, 0x85, 0x85, 0x85, FlagN},
        {"0xB7 LAX zp,Y", {0xB7, 0x7F}, 0, 0, 1, 0, 0x00, 0x00, 0x00, 0x00, FlagZ},
        {"0xAF LAX abs", {0xAF, 0x00, 0x20}, 0, 0, 0, 0, 0x42, 0x42, 0x42, 0x42, 0},
        {"0xBF LAX abs,Y", {0xBF, 0xF0, 0x1F}, 0, 0, 0x10, 0, 0x99, 0x99, 0x99, 0x99, FlagN},
        {"0xA3 LAX (zp,X)", {0xA3, 0x70}, 0, 0x20, 0, 0, 0x17, 0x17, 0x17, 0x17, 0},
        {"0xB3 LAX (zp),Y", {0xB3, 0x90}, 0, 0, 0x01, 0, 0x81, 0x81, 0x81, 0x81, FlagN},
    };
    for (const UndocumentedCase& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Accumulator = c.a;
        XReg = c.x;
        YReg = c.y;
        PSR = c.psr;
        MainMemory[0x0080] = c.memory;
        MainMemory[0x2000] = c.memory;
        Poke(0x90, {0xFF, 0x1F});  // (0x90),Y with Y=1 -> 0x2000
        // (0x70,X) with X=0x20 uses the pointer at 0x90 -> 0x1FFF; put the byte there.
        MainMemory[0x1FFF] = c.memory;
        Step();
        EXPECT_EQ(Accumulator, c.want_a) << c.name;
        EXPECT_EQ(XReg, c.want_x) << c.name;
        EXPECT_EQ(MainMemory[0x0080], c.want_memory) << c.name;
        EXPECT_EQ(PSR, c.want_psr) << c.name;
    }
}

// ---- Unsupported opcodes -----------------------------------------------------

// The 96 opcodes the processor does not implement.
const uint8_t Unsupported[] = {
    0x02, 0x03, 0x04, 0x0B, 0x0C, 0x0F, 0x12, 0x13, 0x14, 0x17, 0x1A, 0x1B, 0x1C, 0x1F,
    0x22, 0x23, 0x27, 0x2B, 0x2F, 0x32, 0x33, 0x34, 0x37, 0x3A, 0x3B, 0x3C, 0x3F, 0x42,
    0x43, 0x44, 0x47, 0x4F, 0x52, 0x53, 0x54, 0x57, 0x5A, 0x5B, 0x5C, 0x5F, 0x62, 0x63,
    0x64, 0x67, 0x6B, 0x6F, 0x72, 0x73, 0x74, 0x77, 0x7A, 0x7B, 0x7C, 0x7F, 0x80, 0x82,
    0x83, 0x89, 0x8B, 0x8F, 0x92, 0x93, 0x97, 0x9B, 0x9C, 0x9E, 0x9F, 0xAB, 0xB2, 0xBB,
    0xC2, 0xC3, 0xC7, 0xCB, 0xCF, 0xD2, 0xD3, 0xD4, 0xD7, 0xDA, 0xDB, 0xDC, 0xDF, 0xE2,
    0xE3, 0xE7, 0xEB, 0xEF, 0xF2, 0xF3, 0xF4, 0xF7, 0xFA, 0xFB, 0xFC, 0xFF,
};

// The operand bytes of each as the NMOS 6502 decodes it: none for the
// jams and the implied NOPs, two for the absolute forms (abs, abs,X and
// abs,Y), one for all the rest (immediate, zero page, (zp,X), (zp),Y).
const uint8_t NoOperand[] = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92,
                             0xB2, 0xD2, 0xF2, 0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA};
const uint8_t TwoOperandBytes[] = {
    0x0C, 0x0F, 0x2F, 0x4F, 0x6F, 0x8F, 0xCF, 0xEF,                    // abs
    0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC, 0x9C,                          // abs,X
    0x1F, 0x3F, 0x5F, 0x7F, 0xDF, 0xFF,                                // abs,X
    0x1B, 0x3B, 0x5B, 0x7B, 0x9B, 0xBB, 0xDB, 0xFB, 0x9E, 0x9F,        // abs,Y
};

int NmosOperandBytes(uint8_t op)
{
    auto in = [op](const auto& list) {
        return std::find(std::begin(list), std::end(list), op) != std::end(list);
    };
    return in(NoOperand) ? 0 : in(TwoOperandBytes) ? 2 : 1;
}

TEST_F(CpuTest, UnsupportedOpcodesAreSkippedByTheirNmosLength)
{
    ASSERT_EQ(std::size(Unsupported), 96u);
    ASSERT_EQ(std::size(NoOperand) + std::size(TwoOperandBytes), 18u + 31u);
    for (uint8_t op : Unsupported) {
        SetUp();
        MainMemory[0x1000] = op;
        Accumulator = 0x11, XReg = 0x22, YReg = 0x33, PSR = 0xC3;
        int64_t cycles = Step();
        EXPECT_EQ(ProgramCounter, 0x1001 + NmosOperandBytes(op)) << std::hex << int(op);
        EXPECT_EQ(UnsupportedOperandBytes(op), NmosOperandBytes(op)) << std::hex << int(op);
        EXPECT_EQ(cycles, CycleTable[op]) << std::hex << int(op);
        EXPECT_TRUE(Accumulator == 0x11 && XReg == 0x22 && YReg == 0x33 && PSR == 0xC3 &&
                    StackReg == 0xFF)
            << std::hex << int(op);
    }
    EXPECT_TRUE(PlainHost.boxes.empty());

    int supported = 0;
    for (int op = 0; op < 256; ++op) {
        bool listed = std::find(std::begin(Unsupported), std::end(Unsupported), op) !=
                      std::end(Unsupported);
        EXPECT_EQ(IsUnsupportedOpcode(static_cast<uint8_t>(op)), listed) << op;
        supported += !listed;
    }
    EXPECT_EQ(supported, 151 + 9);
}

// The interpreter's switch and the opcode table agree: each opcode the
// table calls unsupported, and no other, reaches the report; every other
// one steps over its table length and costs its table cycles.
TEST_F(CpuTest, EveryOpcodeRunsAsTheTableSays)
{
    TempDir dir(true);  // the report dumps memory here
    int unsupported = 0;
    for (int op = 0; op < 256; ++op) {
        const Opcode& entry = Opcodes[op];
        SCOPED_TRACE(testing::Message() << std::hex << op << " " << entry.mnemonic);
        SetUp();
        SkipUnsupportedOpcodes = false;
        PlainHost.scripted_answers = {1};  // SKIP
        // Operand 0x2000, or 0x00 in page zero, or a branch of 0 bytes: every
        // address reached is plain memory, a branch lands at 0x1002 taken or not.
        Poke(0x1000, {static_cast<uint8_t>(op), 0x00, 0x20});
        PSR = 0;
        testing::internal::CaptureStderr();
        const int64_t cycles = Step();
        testing::internal::GetCapturedStderr();

        const bool is_unsupported = entry.kind == OpcodeKind::Unsupported;
        unsupported += is_unsupported;
        EXPECT_EQ(PlainHost.boxes.size(), is_unsupported ? 1u : 0u);
        const std::string name = entry.mnemonic;
        const bool jumps = name == "BRK" || name == "JSR" || name == "JMP" || name == "RTS" ||
                           name == "RTI";
        if (!jumps) {
            EXPECT_EQ(ProgramCounter, 0x1000 + entry.length);
        }
        // With every flag clear, the branches on a clear flag (bit 5 of the
        // opcode clear) are taken, at one cycle more.
        const bool taken = entry.mode == AddressingMode::Relative && !(op & 0x20);
        EXPECT_EQ(cycles, entry.cycles + (taken ? 1 : 0));
        if (!is_unsupported) {
            EXPECT_GT(entry.cycles, 0);
        }
    }
    EXPECT_EQ(unsupported, 96);
}

TEST_F(CpuTest, UnsupportedOpcodeReportDumpsMemoryAndAsks)
{
    TempDir dir(true);
    SkipUnsupportedOpcodes = false;
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ProgramCounter = 0x2345;
    MainMemory[0x2345] = 0xDC;
    Accumulator = 0x01, XReg = 0x02, YReg = 0x03, StackReg = 0xF0, PSR = 0x85;
    PlainHost.scripted_answers = {1};  // SKIP

    testing::internal::CaptureStderr();
    Step();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err,
              "Bad instruction handler called:\n"
              "  PC=0x2346 A=0x1 X=0x2 Y=0x3 S=0xf0 PSR=0x85=CzIdb-vN\n"
              "Dumping main memory\n"
              "[message box] Illegal Instruction: Unsupported 6502 instruction 0xDC at "
              "0x2345\n\nSKIP = instruction will be skipped\n\nQuit = dump memory and exit "
              "[*SKIP QUIT]\n");
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].type, 1);
    EXPECT_EQ(PlainHost.boxes[0].title, "Illegal Instruction:");
    EXPECT_EQ(PlainHost.boxes[0].buttons, (std::vector<std::string>{"SKIP", "QUIT"}));
    EXPECT_EQ(ProgramCounter, 0x2348);  // NOP abs,X: two operand bytes skipped

    std::vector<uint8_t> bottom = ReadFile("memdump_bottom");
    std::vector<uint8_t> top = ReadFile("memdump_top");
    EXPECT_EQ(bottom, std::vector<uint8_t>(MainMemory, MainMemory + 0x4000));
    EXPECT_EQ(top, std::vector<uint8_t>(MainMemory + 0x4000, MainMemory + 0x8000));
}

TEST_F(CpuTest, UnsupportedOpcodeReportWithoutDumpFiles)
{
    TempDir dir(true);
    ASSERT_EQ(mkdir("memdump_bottom", 0755), 0);  // cannot be opened as a file
    SkipUnsupportedOpcodes = false;
    MainMemory[0x1000] = 0x02;
    testing::internal::CaptureStderr();
    Step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Dumping main memory\nCouldn't open memory dump files\n"), std::string::npos)
        << err;
    struct stat st;
    EXPECT_NE(stat("memdump_top", &st), 0);  // neither file written
    EXPECT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(ProgramCounter, 0x1001);  // a jam: the opcode alone
}

// A dump that cannot be made whole changes neither of the files a previous
// dump left, and leaves no temporary files behind.
struct DumpFailureCase {
    const char* name;
    bool needs_permissions;  // root may write anything: the case says nothing then
    void (*prepare)();       // in the working directory, after the old dump is there
    const char* message;
};

TEST_F(CpuTest, AFailedDumpLeavesBothOldFilesWhole)
{
    const DumpFailureCase cases[] = {
        {"memdump_top is a folder",
         false,
         [] {
             ASSERT_EQ(std::remove("memdump_top"), 0);
             ASSERT_EQ(mkdir("memdump_top", 0755), 0);
         },
         "Couldn't open memory dump files\n"},
        {"memdump_bottom is a folder",
         false,
         [] {
             ASSERT_EQ(std::remove("memdump_bottom"), 0);
             ASSERT_EQ(mkdir("memdump_bottom", 0755), 0);
         },
         "Couldn't open memory dump files\n"},
        {"files may not grow past 10000 bytes", false,
         [] {
             struct rlimit limit;
             ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
             limit.rlim_cur = 10000;
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
         },
         "Couldn't write memory dump files\n"},
        {"memdump_top is read-only", true, [] { ASSERT_EQ(chmod("memdump_top", 0444), 0); },
         "Couldn't open memory dump files\n"},
        {"the folder is read-only", true, [] { ASSERT_EQ(chmod(".", 0555), 0); },
         "Couldn't open memory dump files\n"},
    };
    const std::vector<uint8_t> old_bottom(0x4000, 0xB0), old_top(0x4000, 0x70);
    for (const DumpFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && geteuid() == 0)
            continue;
        SetUp();
        TempDir dir(true);
        dir.Write("memdump_bottom", old_bottom);
        dir.Write("memdump_top", old_top);
        c.prepare();
        if (testing::Test::HasFatalFailure())
            return;
        SkipUnsupportedOpcodes = false;
        for (int i = 0; i < 0x8000; ++i)
            MainMemory[i] = static_cast<uint8_t>(i);
        MainMemory[0x1000] = 0x80;
        struct rlimit unlimited;
        getrlimit(RLIMIT_FSIZE, &unlimited);
        void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);  // a write past the limit just fails

        testing::internal::CaptureStderr();
        Step();
        std::string err = testing::internal::GetCapturedStderr();

        signal(SIGXFSZ, old_handler);
        unlimited.rlim_cur = unlimited.rlim_max;
        setrlimit(RLIMIT_FSIZE, &unlimited);
        chmod(".", 0755);
        EXPECT_NE(err.find(std::string("Dumping main memory\n") + c.message), std::string::npos)
            << err;
        EXPECT_EQ(PlainHost.boxes.size(), 1u);  // the report goes on to ask
        struct stat st;
        for (const char* name : {"memdump_bottom", "memdump_top"}) {
            ASSERT_EQ(stat(name, &st), 0) << name;
            if (S_ISREG(st.st_mode)) {
                EXPECT_EQ(ReadFile(name), name[8] == 'b' ? old_bottom : old_top) << name;
            }
        }
        std::string names;
        if (DIR* folder = opendir(".")) {
            while (dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names += name + " ";
            }
            closedir(folder);
        }
        EXPECT_TRUE(names == "memdump_bottom memdump_top " || names == "memdump_top memdump_bottom ")
            << names;
    }
}

TEST_F(CpuTest, ADumpReplacesBothOldFiles)
{
    TempDir dir(true);
    dir.Write("memdump_bottom", std::vector<uint8_t>(100, 0xB0));
    dir.Write("memdump_top", std::vector<uint8_t>(0x5000, 0x70));
    ASSERT_EQ(chmod("memdump_top", 0600), 0);
    SkipUnsupportedOpcodes = false;
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = static_cast<uint8_t>(i * 3);
    MainMemory[0x1000] = 0x80;
    testing::internal::CaptureStderr();
    Step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Couldn't"), std::string::npos) << err;
    EXPECT_EQ(ReadFile("memdump_bottom"), std::vector<uint8_t>(MainMemory, MainMemory + 0x4000));
    EXPECT_EQ(ReadFile("memdump_top"),
              std::vector<uint8_t>(MainMemory + 0x4000, MainMemory + 0x8000));
    struct stat st;
    ASSERT_EQ(stat("memdump_top", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a replaced file keeps its mode
}

TEST_F(CpuTest, UnsupportedOpcodeQuitEndsTheProgram)
{
    TempDir dir(true);
    SkipUnsupportedOpcodes = false;
    MainMemory[0x1000] = 0xFF;
    PlainHost.scripted_answers = {2};  // QUIT
    testing::internal::CaptureStderr();
    const std::optional<int> status = EndStatusOf([] { Step(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, std::optional<int>(1));
    EXPECT_NE(err.find("Illegal Instruction:"), std::string::npos) << err;
}

// ---- Decimal mode ------------------------------------------------------------

struct DecimalCase {
    uint8_t opcode;  // 0x69 ADC #, 0xE9 SBC #
    uint8_t a, m;
    bool carry_in;
    uint8_t want_a;
    uint8_t want_nvzc;  // N, V, Z and C as they sit in PSR
};

TEST_F(CpuTest, DecimalModeFlags)
{
    const uint8_t N = FlagN, V = FlagV, Z = FlagZ, C = FlagC;
    const DecimalCase cases[] = {
        {0x69, 0x58, 0x46, false, 0x04, N | V | C},
        {0x69, 0x09, 0x01, false, 0x10, 0},
        {0x69, 0x12, 0x34, true, 0x47, 0},
        // A becomes 0 but Z follows the binary sum 0x9A.
        {0x69, 0x99, 0x01, false, 0x00, N | C},
        // Z set from the binary sum 0x100 while A is 0x60.
        {0x69, 0x80, 0x80, false, 0x60, V | Z | C},
        {0xE9, 0x46, 0x12, true, 0x34, C},
        {0xE9, 0x12, 0x21, true, 0x91, N | V},
        {0xE9, 0x00, 0x01, true, 0x99, N | V},
        {0xE9, 0x50, 0x50, true, 0x00, Z | C},
        {0xE9, 0x10, 0x05, false, 0x04, C},
    };
    for (const DecimalCase& c : cases) {
        SetUp();
        Poke(0x1000, {c.opcode, c.m});
        Accumulator = c.a;
        // I and B set too: ADC and SBC must keep them.
        PSR = static_cast<uint8_t>(FlagD | FlagI | FlagB | (c.carry_in ? FlagC : 0));
        Step();
        SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode) << " " << int(c.a) << " "
                                        << int(c.m) << " c=" << c.carry_in);
        EXPECT_EQ(Accumulator, c.want_a);
        EXPECT_EQ(PSR & (N | V | Z | C), c.want_nvzc);
        EXPECT_EQ(PSR & (FlagD | FlagI | FlagB | FlagU), FlagD | FlagI | FlagB);
    }
}

// ---- Addressing at page edges -------------------------------------------------

TEST_F(CpuTest, IndirectPointersWrapInPageZero)
{
    // A pointer at 0xFF takes its high byte from 0x0000, as on the NMOS
    // 6502; from 0x0100 it would point at 0x5634.
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t x, y;
        uint8_t want;
    };
    const Case cases[] = {
        {"LDA (0xFF),Y", {0xB1, 0xFF}, 0, 0, 0xCD},
        {"LDA (0xFF),Y with Y = 1", {0xB1, 0xFF}, 0, 1, 0xAB},
        {"LDA (0xFF,X)", {0xA1, 0xFF}, 0, 0, 0xCD},
        {"LDA (0xEF,X), zp + X = 0xFF", {0xA1, 0xEF}, 0x10, 0, 0xCD},
        {"LAX (0xFF),Y", {0xB3, 0xFF}, 0, 0, 0xCD},
        {"LDA (0x80),Y inside the page", {0xB1, 0x80}, 0, 0, 0xEF},
    };
    for (const Case& c : cases) {
        SetUp();
        MainMemory[0xFF] = 0x34;
        MainMemory[0x00] = 0x12;
        MainMemory[0x100] = 0x56;
        Poke(0x80, {0x34, 0x56});
        MainMemory[0x1234] = 0xCD;
        MainMemory[0x1235] = 0xAB;
        MainMemory[0x5634] = 0xEF;
        MainMemory[0x5635] = 0x99;
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        XReg = c.x;
        YReg = c.y;
        Step();
        EXPECT_EQ(Accumulator, c.want) << c.name;
    }

    // Stores through the same pointer.
    SetUp();
    MainMemory[0xFF] = 0x34;
    MainMemory[0x00] = 0x12;
    MainMemory[0x100] = 0x56;
    Poke(0x1000, {0xA9, 0x77,    // LDA #0x77
                  0x91, 0xFF,    // STA (0xFF),Y
                  0xA9, 0x88,    // LDA #0x88
                  0x81, 0xFF});  // STA (0xFF,X)
    YReg = 1;
    Step();
    Step();
    EXPECT_EQ(MainMemory[0x1235], 0x77);
    Step();
    Step();
    EXPECT_EQ(MainMemory[0x1234], 0x88);
    EXPECT_EQ(MainMemory[0x5634] | MainMemory[0x5635], 0);
}

TEST_F(CpuTest, JumpIndirectTakesHighByteFromTheSamePage)
{
    struct Case {
        uint16_t pointer;
        uint16_t want;
    };
    // The target's low byte at the pointer, its high byte from the next
    // byte of the same page: 0x12FF and 0x1200, not 0x1300.
    const Case cases[] = {{0x12FF, 0x4000}, {0x1280, 0x4142}, {0x00FF, 0x6000}};
    for (const Case& c : cases) {
        SetUp();
        Poke(0x12FF, {0x00});
        Poke(0x1300, {0x50});
        Poke(0x1200, {0x40});
        Poke(0x1280, {0x42, 0x41});
        Poke(0x00FF, {0x00});
        Poke(0x0100, {0x70});
        Poke(0x0000, {0x60});
        Poke(0x1000, {0x6C, static_cast<uint8_t>(c.pointer), static_cast<uint8_t>(c.pointer >> 8)});
        Step();
        EXPECT_EQ(ProgramCounter, c.want) << std::hex << c.pointer;
    }
}

TEST_F(CpuTest, IndexedAddressesWrapAtTheTopOfMemory)
{
    MainMemory[0x0010] = 0x77;
    MainMemory[0x0020] = 0x66;
    Poke(0x1000, {0xB9, 0xF0, 0xFF,  // LDA 0xFFF0,Y
                  0xB5, 0xF0});      // LDA 0xF0,X (wraps in page zero)
    YReg = 0x20;
    XReg = 0x30;
    Step();
    EXPECT_EQ(Accumulator, 0x77);
    Step();
    EXPECT_EQ(Accumulator, 0x66);
}

// ---- Leaving the fast path ------------------------------------------------------

// What each way out of the interpreter saw of the processor.
struct Seen {
    std::string where;
    uint16_t pc;
    uint8_t psr;
    bool operator==(const Seen& o) const { return where == o.where && pc == o.pc && psr == o.psr; }
};
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << s.where << " pc=" << std::hex << s.pc << " psr=" << int(s.psr);
}

std::vector<Seen> SeenOutside;

int RecordingMessageBox(int type, const char* title, const char* text, const char* b1,
                        const char* b2, const char* b3, const char* b4, int default_button)
{
    SeenOutside.push_back({"message box", ProgramCounter, PSR});
    return PlainHostServices()->MessageBox(type, title, text, b1, b2, b3, b4, default_button);
}

int RecordingFlush(const char* path, int created_file)
{
    // Once a dump: it flushes each file it writes.
    if (SeenOutside.empty() || SeenOutside.back().where != "memory dump")
        SeenOutside.push_back({"memory dump", ProgramCounter, PSR});
    return PlainHostServices()->FlushToStorage(path, created_file);
}

// Every way out of the interpreter's fast path finds the program counter
// and the status byte exact: a chip step, the unsupported-opcode report and
// its memory dump, BRK (its push and the status after it) and the batch's end.
TEST_F(CpuTest, EveryWayOutOfTheFastPathSeesExactRegisters)
{
    TempDir dir(true);
    HostServices recording = *PlainHostServices();
    recording.MessageBox = RecordingMessageBox;
    recording.FlushToStorage = RecordingFlush;
    InstallHostServices(&recording);
    SeenOutside.clear();
    SkipUnsupportedOpcodes = false;
    PlainHost.scripted_answers = {1};  // SKIP
    SetVector(0xFFFE, 0x3000);
    Poke(0x1000, {0xA9, 0x80,        // LDA #$80: N             2 cycles
                  0xA9, 0x00,        // LDA #0: Z               4
                  0xDC, 0x00, 0x20,  // unsupported NOP abs,X   8
                  0xA2, 0xFF,        // LDX #$FF: N             10
                  0x00, 0xEA});      // BRK                     17
    Poke(0x3000, {0xA0, 0x00});      // LDY #0: Z
    Fake.on_video_poll = [] { SeenOutside.push_back({"video poll", ProgramCounter, PSR}); };
    Fake.on_sysvia_poll = [] { SeenOutside.push_back({"System VIA poll", ProgramCounter, PSR}); };
    VideoTrigger = 2;    // after the first LDA
    SysViaTrigger = 17;  // after BRK
    PSR = 0;

    testing::internal::CaptureStderr();
    RunInstructions(6);
    testing::internal::GetCapturedStderr();

    const std::vector<Seen> want = {
        {"video poll", 0x1002, FlagN},
        // The report and its dump see the opcode just fetched.
        {"memory dump", 0x1005, FlagZ},
        {"message box", 0x1005, FlagZ},
        {"System VIA poll", 0x3000, FlagN | FlagI | FlagB},
    };
    EXPECT_EQ(SeenOutside, want);
    EXPECT_EQ(MainMemory[0x1FD], FlagN | FlagB | FlagU);  // BRK's push
    EXPECT_EQ(MainMemory[0x1FE], 0x0B);                   // after the padding byte
    EXPECT_EQ(MainMemory[0x1FF], 0x10);
    // The batch's end.
    EXPECT_EQ(ProgramCounter, 0x3002);
    EXPECT_EQ(PSR, FlagZ | FlagI | FlagB);
    EXPECT_EQ(CycleCount, 19);
}

// ---- BRK, RTI, PHP and the B and unused bits -----------------------------------

TEST_F(CpuTest, BrkSetsBInTheRegisterAndStatusPushesHaveBits4And5)
{
    SetVector(0xFFFE, 0x3000);
    Poke(0x1000, {0x00, 0xEA});    // BRK and its padding byte
    Poke(0x3000, {0x08,            // PHP
                  0xA9, 0x00, 0x48, 0x28,  // LDA #0, PHA, PLP
                  0x08,            // PHP
                  0xA9, 0xC3, 0x48, 0x28,  // LDA #0xC3, PHA, PLP
                  0x08});          // PHP
    PSR = 0x00;
    Step();
    EXPECT_EQ(ProgramCounter, 0x3000);
    EXPECT_EQ(PSR, FlagB | FlagI);       // B is set in the register itself
    EXPECT_EQ(MainMemory[0x1FF], 0x10);  // return address 0x1002, high first
    EXPECT_EQ(MainMemory[0x1FE], 0x02);
    EXPECT_EQ(MainMemory[0x1FD], FlagB | FlagU);
    EXPECT_EQ(StackReg, 0xFC);

    Step();  // PHP
    EXPECT_EQ(MainMemory[0x1FC], FlagB | FlagU | FlagI);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(PSR, 0x00);  // PLP loads all eight bits...
    Step();
    EXPECT_EQ(MainMemory[0x100 + StackReg + 1], FlagB | FlagU);  // ...but PHP pushes 4 and 5 set
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(PSR, 0xC3);
    Step();
    EXPECT_EQ(MainMemory[0x100 + StackReg + 1], 0xF3);
}

TEST_F(CpuTest, RtiRestoresAllEightBitsAndClearsNmiLatch)
{
    Poke(0x1000, {0x40});  // RTI
    StackReg = 0xFC;
    Poke(0x1FD, {0x30, 0x34, 0x12});  // status, PC low, PC high
    NmiLatch = 1;
    Step();
    EXPECT_EQ(PSR, 0x30);
    EXPECT_EQ(ProgramCounter, 0x1234);
    EXPECT_EQ(NmiLatch, 0);
}

TEST_F(CpuTest, JsrPushesItsLastByteAndRtsAddsOne)
{
    Poke(0x1000, {0x20, 0x00, 0x30});  // JSR 0x3000
    Poke(0x3000, {0x60});              // RTS
    Step();
    EXPECT_EQ(MainMemory[0x1FF], 0x10);
    EXPECT_EQ(MainMemory[0x1FE], 0x02);
    Step();
    EXPECT_EQ(ProgramCounter, 0x1003);
    EXPECT_EQ(StackReg, 0xFF);
}

// ---- Interrupts ----------------------------------------------------------------

TEST_F(CpuTest, IrqIsTakenRightAfterTheInstructionThatClearsI)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // the instruction that clears I
    };
    const Case cases[] = {
        {"CLI", {0x58}},
        {"PLP", {0x28}},
        {"RTI", {0x40}},
    };
    for (const Case& c : cases) {
        SetUp();
        SetVector(0xFFFE, 0x3000);
        Poke(0x1000, {0xEA});  // NOP with I set: no interrupt
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1001 + i] = c.code[i];
        // What PLP and RTI pull: status 0x00, then (RTI only) the address 0x1001.
        StackReg = 0xFC;
        Poke(0x1FD, {0x00, 0x01, 0x10});
        PSR = FlagI | FlagB;
        IrqSources = 0x02;
        Step();
        EXPECT_EQ(ProgramCounter, 0x1001) << c.name;
        Step();
        EXPECT_EQ(ProgramCounter, 0x3000) << c.name;
        EXPECT_TRUE(PSR & FlagI) << c.name;
        // Status pushed with B clear; the return address is where execution stopped.
        uint8_t s = StackReg;
        EXPECT_EQ(MainMemory[0x100 + s + 1] & FlagB, 0) << c.name;
        EXPECT_EQ(MainMemory[0x100 + s + 1] & FlagI, 0) << c.name;
        uint16_t ret = static_cast<uint16_t>(MainMemory[0x100 + s + 2] | (MainMemory[0x100 + s + 3] << 8));
        EXPECT_EQ(ret, c.name[0] == 'R' ? 0x1001 : 0x1002) << c.name;
    }
}

// N and Z are seen in PSR after a batch, in every pushed status and by the
// branches, whichever instruction set them last.
TEST_F(CpuTest, NAndZAreExactWhereverTheyAreSeen)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // at 0x1000, A = 0x0F, memory 0x70 = 0x80
        uint8_t psr_before;
        uint8_t nz_after;  // N and Z in PSR after the batch
    };
    const Case cases[] = {
        {"LDA #0", {0xA9, 0x00}, FlagN, FlagZ},
        {"LDA #$90", {0xA9, 0x90}, FlagZ, FlagN},
        {"BIT: N from memory, Z from A AND memory", {0x24, 0x70}, 0, FlagN | FlagZ},
        {"CMP #$0F", {0xC9, 0x0F}, FlagN, FlagZ},
        {"ADC #$F1 (wraps to 0)", {0x69, 0xF1}, FlagN, FlagZ},
        {"PLP of N and Z", {0x28}, 0, FlagN | FlagZ},
        {"INX to 0x80", {0xE8}, FlagZ, FlagN},
        {"NOP keeps them", {0xEA}, FlagN | FlagZ, FlagN | FlagZ},
    };
    for (const Case& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Accumulator = 0x0F;
        XReg = 0x7F;
        MainMemory[0x70] = 0x80;
        StackReg = 0xFE;
        MainMemory[0x1FF] = FlagN | FlagZ;  // what PLP pulls
        PSR = c.psr_before;
        Step();
        EXPECT_EQ(PSR & (FlagN | FlagZ), c.nz_after) << c.name;
    }

    // Within one batch: PHP pushes them, the branches read them, and an
    // interrupt pushes them too.
    SetUp();
    SetVector(0xFFFE, 0x3000);
    Poke(0x1000, {0xA9, 0x00,        // LDA #0: Z
                  0x08,              // PHP
                  0xF0, 0x02,        // BEQ +2 (taken)
                  0xA9, 0x55,        // (skipped)
                  0x24, 0x70,        // BIT $70: N and Z
                  0x30, 0x02,        // BMI +2 (taken)
                  0xA9, 0x66,        // (skipped)
                  0x58,              // CLI: the IRQ comes in after it
                  0xEA});
    Accumulator = 0;
    MainMemory[0x70] = 0x80;
    PSR = FlagI;
    StackReg = 0xFF;
    IrqSources = 0x02;
    RunInstructions(6);
    EXPECT_EQ(ProgramCounter, 0x3000);
    EXPECT_EQ(Accumulator, 0x00);  // neither skipped load ran
    EXPECT_EQ(MainMemory[0x1FF] & (FlagN | FlagZ), FlagZ);          // PHP
    EXPECT_EQ(MainMemory[0x1FC] & (FlagN | FlagZ), FlagN | FlagZ);  // the IRQ's push
    EXPECT_EQ(PSR & (FlagN | FlagZ), FlagN | FlagZ);

    // A status set from outside between batches (a loaded state, say) is
    // what the next branch obeys.
    SetUp();
    Poke(0x1000, {0xD0, 0x10});  // BNE +16
    PSR = FlagZ;
    Step();
    EXPECT_EQ(ProgramCounter, 0x1002);
    ProgramCounter = 0x1000;
    PSR = 0;
    Step();
    EXPECT_EQ(ProgramCounter, 0x1012);
}

TEST_F(CpuTest, IrqPushKeepsTheRegistersOwnBBit)
{
    SetVector(0xFFFE, 0x3000);
    Poke(0x1000, {0xEA});
    PSR = FlagB;
    IrqSources = 1;
    Step();
    EXPECT_EQ(MainMemory[0x1FD], FlagU);  // pushed with B cleared, bit 5 set
    EXPECT_EQ(PSR, FlagB | FlagI);        // the register keeps B
    EXPECT_EQ(MainMemory[0x1FF], 0x10);
    EXPECT_EQ(MainMemory[0x1FE], 0x01);
}

TEST_F(CpuTest, NmiOnlyOnARisingEdgeDuringTheStep)
{
    SetVector(0xFFFA, 0x4000);
    for (int i = 0; i < 16; ++i) {
        MainMemory[0x1000 + i] = 0xEA;
        MainMemory[0x4000 + i] = 0xEA;
    }

    // Already set before the instruction: no edge, no NMI.
    NmiSources = 1;
    Step();
    EXPECT_EQ(ProgramCounter, 0x1001);

    // Raised by a chip poll during the step: taken at the end of it.
    NmiSources = 0;
    Fake.on_disc_poll = [] { NmiSources = 1; };
    Disc8271Trigger = CycleCount + 1;
    PSR = FlagB;
    Step();
    EXPECT_EQ(ProgramCounter, 0x4000);
    EXPECT_EQ(NmiLatch, 1);
    // Pushed with B clear and bit 5 set, as an IRQ pushes it; the register
    // keeps its own B.
    EXPECT_EQ(MainMemory[0x100 + StackReg + 1], FlagU);
    EXPECT_EQ(PSR, FlagB | FlagI);

    // Still set: no second NMI, even when the chip is polled again.
    Fake.on_disc_poll = [] { NmiSources = 1; };
    Disc8271Trigger = CycleCount + 1;
    Step();
    EXPECT_EQ(ProgramCounter, 0x4001);

    // Dropped, then raised again: a second NMI.
    Fake.on_disc_poll = [] { NmiSources = 0; };
    Disc8271Trigger = CycleCount + 1;
    Step();
    EXPECT_EQ(ProgramCounter, 0x4002);
    Fake.on_disc_poll = [] { NmiSources = 1; };
    Disc8271Trigger = CycleCount + 1;
    Step();
    EXPECT_EQ(ProgramCounter, 0x4000);
    EXPECT_EQ(Fake.disc_polls, 4);
}

TEST_F(CpuTest, IrqRaisedByAPollIsTakenAfterTheNextInstruction)
{
    SetVector(0xFFFE, 0x3000);
    Poke(0x1000, {0xEA, 0xEA, 0xEA});
    Fake.on_video_poll = [] { IrqSources = 1; };
    VideoTrigger = 1;
    Step();
    EXPECT_EQ(Fake.video_polls, 1);
    EXPECT_EQ(ProgramCounter, 0x1001);
    Step();
    EXPECT_EQ(ProgramCounter, 0x3000);
}

// ---- Reset ----------------------------------------------------------------------

TEST_F(CpuTest, ResetReadsTheVectorAndLeavesTheCycleCountAndTheInterruptLines)
{
    MainMemory[0xFFFC] = 0x34;
    MainMemory[0xFFFD] = 0x12;
    Accumulator = XReg = YReg = 0x55;
    StackReg = 0x10;
    PSR = 0xFF;
    IrqSources = 3;
    NmiSources = 1;
    NmiLatch = 1;
    CycleCount = 123456;
    SampleClockBase = 999;
    VideoTrigger = 5000;
    ResetCpu();
    EXPECT_EQ(ProgramCounter, 0x1234);
    EXPECT_EQ(StackReg, 0xFF);
    EXPECT_EQ(PSR, 0x04);
    EXPECT_EQ(Accumulator | XReg | YReg | NmiLatch, 0);
    // The lines are the chips' outputs: still asked for after the reset.
    EXPECT_EQ(IrqSources, 3);
    EXPECT_EQ(NmiSources, 1);
    EXPECT_EQ(CycleCount, 123456);
    EXPECT_EQ(SampleClockBase, 999);
    EXPECT_EQ(VideoTrigger, 5000);
}

// ---- Which accesses reach the memory map ---------------------------------------

TEST_F(CpuTest, OnlyDeviceAddressesGoThroughTheMemoryMap)
{
    Poke(0x1000, {0x8D, 0x00, 0x30,   // STA 0x3000: plain store
                  0xAD, 0xFF, 0xFB,   // LDA 0xFBFF: plain read
                  0xAD, 0x40, 0xFE,   // LDA 0xFE40: System VIA
                  0x8D, 0x41, 0xFE,   // STA 0xFE41: System VIA
                  0xEE, 0x60, 0xFE,   // INC 0xFE60: one read, one write
                  0x6C, 0xFE, 0xFE}); // JMP (0xFEFE): pointer bytes read as I/O
    Accumulator = 0x99;
    MainMemory[0xFBFF] = 0x12;
    Fake.read_value = 0x41;

    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(MainMemory[0x3000], 0x99);
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(Accumulator, 0x12);
    EXPECT_TRUE(Fake.calls.empty());

    EXPECT_EQ(Step(), 4 + 1);  // one slow read
    EXPECT_EQ(Accumulator, 0x41);
    EXPECT_EQ(Step(), 4 + 1);  // one slow write
    EXPECT_EQ(Step(), 6 + 2);  // one slow read and one slow write
    const std::vector<ChipCall> want = {
        {"SysViaRead", 0, -1},
        {"SysViaWrite", 1, 0x41},
        {"UserViaRead", 0, -1},
        {"UserViaWrite", 0, 0x42},
    };
    EXPECT_EQ(Fake.calls, want);

    // 0xFEFE and 0xFEFF are in the unused 0xFEE0 area, which reads 0xFE.
    Step();
    EXPECT_EQ(ProgramCounter, 0xFEFE);
}

// ---- The batch, its chip polls and the statistics line ----------------------------

TEST_F(CpuTest, BatchIsExactly2048InstructionsThenTheStatisticsLine)
{
    for (int i = 0; i < 0x1000; ++i)
        MainMemory[0x1000 + i] = 0xEA;
    CycleCount = 2048000;  // 1024 emulated ms: the plain clock's second 1 is near
    FrameCounter = 7;
    FramesAtLastStats = 2;
    SleptCount = 3;
    CyclesAtLastStats = 0x100000;

    testing::internal::CaptureStdout();
    ExecuteInstructions();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ProgramCounter, 0x1000 + 2048);
    EXPECT_EQ(CycleCount, 2048000 + 2 * 2048);
    EXPECT_EQ(out,
              "frame = 7, second = 1, fps = 5, slept = 3, total cycles = 001f5000, cycles last "
              "second = 000f5000, sound buffered = 0\n");
    EXPECT_EQ(CyclesAtLastStats, CycleCount);
    EXPECT_EQ(FramesAtLastStats, 7);
    EXPECT_EQ(SleptCount, 0);

    // Same second: nothing printed.
    ProgramCounter = 0x1000;
    testing::internal::CaptureStdout();
    ExecuteInstructions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(CpuTest, ChipsArePolledWhenTheirDeadlinesCome)
{
    for (int i = 0; i < 0x100; ++i)
        MainMemory[0x1000 + i] = 0xEA;  // 2 cycles each
    VideoTrigger = 5;
    Disc8271Trigger = 6;
    SysViaTrigger = 4;   // after the second NOP
    UserViaTrigger = 1;  // after the first
    SampleTrigger = 8;
    Step();
    EXPECT_EQ(Fake.uservia_polls, 1);
    EXPECT_EQ(Fake.sysvia_polls + Fake.video_polls + Fake.disc_polls + Fake.sample_calls, 0);
    Step();
    EXPECT_EQ(Fake.sysvia_polls, 1);
    EXPECT_EQ(Fake.video_polls + Fake.disc_polls + Fake.sample_calls, 0);
    Step();  // CycleCount 6
    EXPECT_EQ(Fake.video_polls, 1);
    EXPECT_EQ(Fake.disc_polls, 1);
    EXPECT_EQ(Fake.sample_calls, 0);
    Step();  // SampleClock 8
    EXPECT_EQ(Fake.sample_calls, 1);
    EXPECT_EQ(SampleClock(), 8u);
}

TEST_F(CpuTest, DeadlinesKeepWorkingPastTheWrapOf32Bits)
{
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = 0xEA;
    MainMemory[0x7FF0] = 0x4C;  // JMP 0x0200: an endless run of NOPs
    MainMemory[0x7FF1] = 0x00;
    MainMemory[0x7FF2] = 0x02;
    ProgramCounter = 0x0200;

    // Across 2^31 (where a signed 32-bit count wraps) and 2^32.
    for (int64_t start : {0x7FFFFFFFLL - 20000, 0xFFFFFFFFLL - 20000}) {
        CycleCount = start;
        Fake.video_poll_cycles.clear();
        VideoTrigger = start + 20100;
        Disc8271Trigger = NoDeadline;
        AdcTrigger = NoDeadline;
        Fake.disc_polls = 0;
        while (CycleCount < start + 40000)
            ExecuteInstructions();
        ASSERT_EQ(Fake.video_poll_cycles.size(), 1u);
        EXPECT_GE(Fake.video_poll_cycles[0], start + 20100);
        EXPECT_LE(Fake.video_poll_cycles[0], start + 20100 + 3);
        EXPECT_EQ(Fake.disc_polls, 0);  // no deadline is never due
    }

    // The converter's own deadline, set just before the wrap.
    AdcEnable();
    CycleCount = 0x7FFFFFFFLL - 4000;
    ProgramCounter = 0x0200;
    Poke(0x0200, {0xA9, 0x00, 0x8D, 0xC0, 0xFE});  // LDA #0: STA 0xFEC0
    Step();
    Step();
    int64_t started = CycleCount;
    EXPECT_EQ(AdcStatus, 0x80);
    while (AdcStatus & 0x80)
        Step();
    // Due 8000 cycles after the write; the STA itself took 5 of them.
    EXPECT_GE(CycleCount, started + 8000 - 5);
    EXPECT_LE(CycleCount, started + 8000 - 5 + 2);
    EXPECT_GT(CycleCount, 0x80000000LL);
    AdcDisable();
}

// ---- Pacing -------------------------------------------------------------------------

struct ScriptedClock {
    static uint32_t now;
    static std::vector<uint32_t> waits;
    static uint32_t Ticks() { return now; }
    static void Wait(uint32_t ms)
    {
        waits.push_back(ms);
        now += ms;
    }
};
uint32_t ScriptedClock::now;
std::vector<uint32_t> ScriptedClock::waits;

TEST_F(CpuTest, PaceFrameHoldsEveryTwoFieldsTo40Milliseconds)
{
    HostServices clock = *PlainHostServices();
    clock.GetTicks = ScriptedClock::Ticks;
    clock.WaitMilliseconds = ScriptedClock::Wait;
    InstallHostServices(&clock);
    CreateFrontEndState();

    struct Case {
        const char* name;
        int frame_before;
        uint32_t last, now;
        std::vector<uint32_t> waits;
        int slept;
        uint32_t last_after;
    };
    const Case cases[] = {
        {"even field: nothing", 1, 1000, 1010, {}, 0, 1000},
        {"15 ms passed", 0, 1000, 1015, {25}, 25, 1040},
        {"39 ms passed", 2, 1000, 1039, {1}, 1, 1040},
        {"no time passed", 4, 1000, 1000, {40}, 40, 1040},
        {"40 ms passed", 6, 1000, 1040, {}, 0, 1040},
        {"late frame not made up", 8, 1000, 1100, {}, 0, 1100},
        {"clock went backwards", 10, 1000, 990, {40}, 40, 1030},
        {"clock wrapped", 12, 0xFFFFFFF0u, 0x00000005u, {19}, 19, 0x18},
    };
    for (const Case& c : cases) {
        FrameCounter = c.frame_before;
        LastPaceTime = c.last;
        SleptCount = 0;
        ScriptedClock::now = c.now;
        ScriptedClock::waits.clear();
        PaceFrame();
        EXPECT_EQ(FrameCounter, c.frame_before + 1) << c.name;
        EXPECT_EQ(ScriptedClock::waits, c.waits) << c.name;
        EXPECT_EQ(SleptCount, c.slept) << c.name;
        EXPECT_EQ(LastPaceTime, c.last_after) << c.name;
    }

    // Before the front-end state exists, fields are only counted.
    FrontEndState* saved = FrontEnd;
    FrontEnd = nullptr;
    FrameCounter = 0;
    LastPaceTime = 1000;
    ScriptedClock::now = 1000;
    ScriptedClock::waits.clear();
    PaceFrame();
    FrontEnd = saved;
    EXPECT_EQ(FrameCounter, 1);
    EXPECT_TRUE(ScriptedClock::waits.empty());
}

}  // namespace
