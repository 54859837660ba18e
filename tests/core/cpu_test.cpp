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

TEST_F(CpuTest, InstructionsCostWhatTheNmos6502Takes)
{
    const CycleCase cases[] = {
        {"taken branch in page", 0x1000, {0xF0, 0x10}, FlagZ, 0, 0, 3, 0x1012},
        {"taken branch across page forward", 0x10F0, {0xD0, 0x20}, 0, 0, 0, 4, 0x1112},
        {"taken branch across page back", 0x1000, {0xD0, 0xF0}, 0, 0, 0, 4, 0x0FF2},
        // The page is that of the instruction after the branch, not its own.
        {"taken branch from a page's last bytes", 0x10FE, {0xD0, 0x00}, 0, 0, 0, 3, 0x1100},
        {"taken branch back into the branch's page", 0x10FE, {0xD0, 0xFE}, 0, 0, 0, 4, 0x10FE},
        {"branch not taken", 0x1000, {0xF0, 0x10}, 0, 0, 0, 2, 0x1002},
        {"branch not taken at a page's end", 0x10FE, {0xF0, 0x10}, 0, 0, 0, 2, 0x1100},
        {"LDA abs,X in page", 0x1000, {0xBD, 0xFE, 0x20}, 0, 1, 0, 4, 0x1003},
        {"LDA abs,X across page", 0x1000, {0xBD, 0xFF, 0x20}, 0, 1, 0, 5, 0x1003},
        {"LDA abs,Y across page", 0x1000, {0xB9, 0xFF, 0x20}, 0, 0, 1, 5, 0x1003},
        {"LDA abs,X across the top of memory", 0x1000, {0xBD, 0xFF, 0xFF}, 0, 2, 0, 5, 0x1003},
        {"LDA (zp),Y in page", 0x1000, {0xB1, 0x80}, 0, 0, 0x00, 5, 0x1002},
        {"LDA (zp),Y across page", 0x1000, {0xB1, 0x80}, 0, 0, 0xFF, 6, 0x1002},
        {"LAX (zp),Y across page", 0x1000, {0xB3, 0x80}, 0, 0, 0xFF, 6, 0x1002},
        {"NOP abs,X across page", 0x1000, {0xDC, 0xFF, 0x20}, 0, 1, 0, 5, 0x1003},
        {"STA abs,X in page", 0x1000, {0x9D, 0x00, 0x20}, 0, 0, 0, 5, 0x1003},
        {"STA abs,X across page", 0x1000, {0x9D, 0xFF, 0x20}, 0, 1, 0, 5, 0x1003},
        {"STA (zp),Y across page", 0x1000, {0x91, 0x80}, 0, 0, 0xFF, 6, 0x1002},
        {"INC abs,X across page", 0x1000, {0xFE, 0xFF, 0x20}, 0, 1, 0, 7, 0x1003},
        {"DCP abs,Y across page", 0x1000, {0xDB, 0xFF, 0x20}, 0, 0, 1, 7, 0x1003},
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
        {"NOP #imm", 0x1000, {0x80, 0x00}, 0, 0, 0, 2, 0x1002},
        {"NOP abs", 0x1000, {0x0C, 0x00, 0x00}, 0, 0, 0, 4, 0x1003},
        {"jam, skipped", 0x1000, {0x02}, 0, 0, 0, 2, 0x1001},
        {"SHY abs,X", 0x1000, {0x9C, 0x00, 0x00}, 0, 0, 0, 5, 0x1003},
        {"SHA abs,Y across page: no cycle more", 0x1000, {0x9F, 0xFF, 0x20}, 0, 0, 1, 5, 0x1003},
        {"SHA (zp),Y across page", 0x1000, {0x93, 0x80}, 0, 0, 0xFF, 6, 0x1002},
        {"LAS abs,Y in page", 0x1000, {0xBB, 0xFE, 0x20}, 0, 0, 1, 4, 0x1003},
        {"LAS abs,Y across page", 0x1000, {0xBB, 0xFF, 0x20}, 0, 0, 1, 5, 0x1003},
    };
    for (const CycleCase& c : cases) {
        SetUp();
        ProgramCounter = c.at;
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[static_cast<uint16_t>(c.at + i)] = c.code[i];
        PSR = c.psr;
        XReg = c.x;
        YReg = c.y;
        Poke(0x80, {0xFF, 0x20});  // (0x80) points at 0x20FF
        EXPECT_EQ(Step(), c.cycles) << c.name;
        EXPECT_EQ(ProgramCounter, c.pc_after) << c.name;
    }
}

// The NMOS 6502's cycle counts as its data sheet and the usual tables of the
// undocumented opcodes give them, written out here apart from opcodes.h: a
// count, "*" when an indexed read costs one more across a page, "b" for the
// branches (2, and 3 when taken), "-" for the opcodes not carried out.
// Row is the opcode's high digit, column its low one.
const char* const DataSheetCycles[16] = {
    // 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    "7  6  -  8  3  3  5  5  3  2  2  2  4  4  6  6 ",  // 0
    "2b 5* -  8  4  4  6  6  2  4* 2  7  4* 4* 7  7 ",  // 1
    "6  6  -  8  3  3  5  5  4  2  2  2  4  4  6  6 ",  // 2
    "2b 5* -  8  4  4  6  6  2  4* 2  7  4* 4* 7  7 ",  // 3
    "6  6  -  8  3  3  5  5  3  2  2  2  3  4  6  6 ",  // 4
    "2b 5* -  8  4  4  6  6  2  4* 2  7  4* 4* 7  7 ",  // 5
    "6  6  -  8  3  3  5  5  4  2  2  2  5  4  6  6 ",  // 6
    "2b 5* -  8  4  4  6  6  2  4* 2  7  4* 4* 7  7 ",  // 7
    "2  6  2  6  3  3  3  3  2  2  2  2  4  4  4  4 ",  // 8
    "2b 6  -  6  4  4  4  4  2  5  2  5  5  5  5  5 ",  // 9
    "2  6  2  6  3  3  3  3  2  2  2  2  4  4  4  4 ",  // A
    "2b 5* -  5* 4  4  4  4  2  4* 2  4* 4* 4* 4* 4*",  // B
    "2  6  2  8  3  3  5  5  2  2  2  2  4  4  6  6 ",  // C
    "2b 5* -  8  4  4  6  6  2  4* 2  7  4* 4* 7  7 ",  // D
    "2  6  2  8  3  3  5  5  2  2  2  2  4  4  6  6 ",  // E
    "2b 5* -  8  4  4  6  6  2  4* 2  7  4* 4* 7  7 ",  // F
};

struct DataSheetEntry {
    int cycles;  // 0 for an opcode not carried out
    bool page_cross_cycle;
    bool branch;
};

DataSheetEntry DataSheetFor(int op)
{
    const char* cell = DataSheetCycles[op >> 4] + 3 * (op & 15);
    if (cell[0] == '-')
        return {0, false, false};
    return {cell[0] - '0', cell[1] == '*', cell[1] == 'b'};
}

// Every opcode carried out, in every addressing mode, without and with a
// page crossing (X and Y of 0xFF take 0x2001 to 0x2100), against the table
// above; the table in opcodes.h says the same.
TEST_F(CpuTest, EveryOpcodeTakesItsDataSheetCount)
{
    int checked = 0;
    for (int op = 0; op < 256; ++op) {
        const DataSheetEntry want = DataSheetFor(op);
        SCOPED_TRACE(testing::Message() << std::hex << op << " " << Opcodes[op].mnemonic);
        EXPECT_EQ(want.cycles == 0, IsUnsupportedOpcode(static_cast<uint8_t>(op)));
        if (want.cycles == 0)
            continue;
        EXPECT_EQ(Opcodes[op].cycles, want.cycles);
        EXPECT_EQ(PageCrossAddsCycle(static_cast<uint8_t>(op)), want.page_cross_cycle);
        for (bool cross : {false, true}) {
            SetUp();
            // Operand 0x2001 or 0x01; (0x01) points at 0x2001 too. A branch
            // of one byte stays in its page; with every flag clear the
            // branches on a clear flag (bit 5 of the opcode clear) are taken.
            Poke(0x1000, {static_cast<uint8_t>(op), 0x01, 0x20});
            Poke(0x0001, {0x01, 0x20});
            XReg = YReg = cross ? 0xFF : 0x00;
            PSR = 0;
            int expected = want.cycles;
            if (want.branch && !(op & 0x20))
                expected += 1;
            if (cross && want.page_cross_cycle)
                expected += 1;
            EXPECT_EQ(Step(), expected) << (cross ? "across a page" : "in page");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2 * (256 - 12));
}

TEST_F(CpuTest, InterruptEntryTakesSevenCycles)
{
    SetVector(0xFFFE, 0x3000);
    SetVector(0xFFFA, 0x4000);
    Poke(0x1000, {0xEA, 0xEA});
    IrqSources = 1;
    EXPECT_EQ(Step(), 2 + 7);  // the NOP, then the IRQ's entry
    EXPECT_EQ(ProgramCounter, 0x3000);

    SetUp();
    SetVector(0xFFFA, 0x4000);
    Poke(0x1000, {0xEA, 0xEA});
    Fake.on_disc_poll = [] { NmiSources = 1; };
    Disc8271Trigger = 0;
    EXPECT_EQ(Step(), 2 + 7);
    EXPECT_EQ(ProgramCounter, 0x4000);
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

// The rest of the stable undocumented opcodes: the read-modify-write pairs
// in their modes, SAX's stores, the immediate operations and the NOPs.
struct MoreUndocumentedCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, x, y, psr;
    uint16_t address;  // the byte the instruction works on, holding memory
    uint8_t memory;
    uint8_t want_a, want_x, want_memory, want_psr;
};

TEST_F(CpuTest, StableUndocumentedOpcodes)
{
    const uint8_t N = FlagN, V = FlagV, Z = FlagZ, C = FlagC, D = FlagD;
    const MoreUndocumentedCase cases[] = {
        // SLO: ASL then ORA.
        {"0x0F SLO abs", {0x0F, 0x00, 0x20}, 0x01, 0, 0, 0, 0x2000, 0x81, 0x03, 0, 0x02, C},
        {"0x1F SLO abs,X", {0x1F, 0xFF, 0x1F}, 0x00, 1, 0, 0, 0x2000, 0x40, 0x80, 1, 0x80, N},
        // RLA: ROL then AND.
        {"0x27 RLA zp", {0x27, 0x80}, 0xFF, 0, 0, C, 0x0080, 0x80, 0x01, 0, 0x01, C},
        {"0x33 RLA (zp),Y", {0x33, 0x90}, 0x0F, 0, 1, 0, 0x2000, 0x08, 0x00, 0, 0x10, Z},
        // SRE: LSR then EOR.
        {"0x47 SRE zp", {0x47, 0x80}, 0xFF, 0, 0, 0, 0x0080, 0x03, 0xFE, 0, 0x01, N | C},
        {"0x43 SRE (zp,X)", {0x43, 0x70}, 0x01, 0x20, 0, 0, 0x1FFF, 0x02, 0x00, 0x20, 0x01, Z},
        // RRA: ROR then ADC with the carry the rotation left, in binary and
        // decimal mode.
        {"0x67 RRA zp", {0x67, 0x80}, 0x10, 0, 0, 0, 0x0080, 0x03, 0x12, 0, 0x01, 0},
        {"0x6F RRA abs, decimal", {0x6F, 0x00, 0x20}, 0x19, 0, 0, D, 0x2000, 0x02, 0x20, 0,
         0x01, D},
        {"0x7B RRA abs,Y overflow", {0x7B, 0xF0, 0x1F}, 0x7F, 0, 0x10, 0, 0x2000, 0x02, 0x80,
         0, 0x01, N | V},
        // DCP: DEC then CMP.
        {"0xC7 DCP zp equal", {0xC7, 0x80}, 0x41, 0, 0, 0, 0x0080, 0x42, 0x41, 0, 0x41, Z | C},
        {"0xD7 DCP zp,X below", {0xD7, 0x7F}, 0x10, 1, 0, 0, 0x0080, 0x00, 0x10, 1, 0xFF, 0},
        // ISC: INC then SBC.
        {"0xE7 ISC zp", {0xE7, 0x80}, 0x10, 0, 0, C, 0x0080, 0x04, 0x0B, 0, 0x05, C},
        {"0xFF ISC abs,X to zero", {0xFF, 0xFE, 0x1F}, 0x00, 2, 0, C, 0x2000, 0xFF, 0x00, 2,
         0x00, Z | C},
        {"0xF3 ISC (zp),Y, decimal", {0xF3, 0x90}, 0x20, 0, 1, C | D, 0x2000, 0x04, 0x15, 0,
         0x05, C | D},
        // SAX: A AND X, no flags.
        {"0x8F SAX abs", {0x8F, 0x00, 0x20}, 0xF0, 0x3C, 0, N | Z, 0x2000, 0x00, 0xF0, 0x3C,
         0x30, N | Z},
        {"0x97 SAX zp,Y", {0x97, 0x7F}, 0xFF, 0x81, 1, 0, 0x0080, 0x00, 0xFF, 0x81, 0x81, 0},
        {"0x83 SAX (zp,X)", {0x83, 0x70}, 0x0F, 0x20, 0, 0, 0x1FFF, 0x00, 0x0F, 0x20, 0x00, 0},
        // ANC: AND, C = N.
        {"0x0B ANC", {0x0B, 0x80}, 0xC0, 0, 0, 0, 0x0080, 0x00, 0x80, 0, 0x00, N | C},
        {"0x2B ANC", {0x2B, 0x7F}, 0xC0, 0, 0, C, 0x0080, 0x00, 0x40, 0, 0x00, 0},
        // ARR: AND, ROR; C bit 6, V bit 6 XOR bit 5; decimal adjusts digits.
        {"0x6B ARR", {0x6B, 0xFF}, 0xC0, 0, 0, C, 0x0080, 0x00, 0xE0, 0, 0x00, N | C},
        {"0x6B ARR V", {0x6B, 0xFF}, 0x40, 0, 0, 0, 0x0080, 0x00, 0x20, 0, 0x00, V},
        {"0x6B ARR zero", {0x6B, 0x00}, 0xFF, 0, 0, 0, 0x0080, 0x00, 0x00, 0, 0x00, Z},
        {"0x6B ARR decimal", {0x6B, 0xFF}, 0xFF, 0, 0, D, 0x0080, 0x00, 0xD5, 0, 0x00, C | D},
        {"0x6B ARR decimal low digit", {0x6B, 0xFF}, 0x0C, 0, 0, D, 0x0080, 0x00, 0x0C, 0,
         0x00, D},
        // SBX: X = (A AND X) - imm, carry as a compare, no borrow in.
        {"0xCB SBX", {0xCB, 0x01}, 0xFF, 0x0F, 0, 0, 0x0080, 0x00, 0xFF, 0x0E, 0x00, C},
        {"0xCB SBX below", {0xCB, 0x10}, 0x0F, 0xFF, 0, C | D, 0x0080, 0x00, 0x0F, 0xFF, 0x00,
         N | D},
        // SBC 0xEB is SBC #.
        {"0xEB SBC", {0xEB, 0x01}, 0x00, 0, 0, C, 0x0080, 0x00, 0xFF, 0, 0x00, N},
        // The NOPs change nothing.
        {"0x14 NOP zp,X", {0x14, 0x80}, 0x12, 0x34, 0, N | C, 0x0080, 0x77, 0x12, 0x34, 0x77,
         N | C},
        {"0x3C NOP abs,X", {0x3C, 0x00, 0x20}, 0x12, 0x34, 0, Z, 0x2034, 0x77, 0x12, 0x34,
         0x77, Z},
        {"0xE2 NOP #", {0xE2, 0x80}, 0x12, 0x34, 0, 0, 0x0080, 0x77, 0x12, 0x34, 0x77, 0},
    };
    for (const MoreUndocumentedCase& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Accumulator = c.a;
        XReg = c.x;
        YReg = c.y;
        PSR = c.psr;
        Poke(0x90, {0xFF, 0x1F});  // (0x90),Y with Y=1 -> 0x2000; (0x70,X) with X=0x20 -> 0x1FFF
        MainMemory[c.address] = c.memory;
        Step();
        EXPECT_EQ(Accumulator, c.want_a) << c.name;
        EXPECT_EQ(XReg, c.want_x) << c.name;
        EXPECT_EQ(MainMemory[c.address], c.want_memory) << c.name;
        EXPECT_EQ(PSR, c.want_psr) << c.name;
        EXPECT_EQ(ProgramCounter, 0x1000 + c.code.size()) << c.name;
    }
}

// LAS, the stores of a register AND the base's high byte plus one (SHA,
// SHX, SHY, TAS), and ANE and LXA with their constant 0xEE: the result,
// the flags, S, where the store lands and what it costs, in page and across
// one. Across a page the stored value is also the high byte of the address
// written; the address the index carried to is left alone.
struct HighByteCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, x, y, s;
    uint8_t memory;  // at every address LAS reads here
    uint8_t want_a, want_x, want_s, want_nz;  // want_nz: N and Z as they sit in PSR
    uint16_t written;  // 0 for no store
    uint8_t value;
    uint16_t carried;  // where the index carried to, across a page
    int cycles;
};

TEST_F(CpuTest, TheUndocumentedOpcodesThatMixInAHighByteOrAConstant)
{
    const uint8_t N = FlagN, Z = FlagZ;
    const HighByteCase cases[] = {
        // (0x80) points at 0x20F0.
        {"0x9F SHA abs,Y in page", {0x9F, 0x00, 0x20}, 0xFF, 0xF3, 0x10, 0xFF, 0, 0xFF, 0xF3, 0xFF,
         0, 0x2010, 0x21, 0, 5},
        {"0x9F SHA abs,Y across a page", {0x9F, 0xF0, 0x20}, 0xFF, 0x0F, 0x20, 0xFF, 0, 0xFF,
         0x0F, 0xFF, 0, 0x0110, 0x01, 0x2110, 5},
        {"0x93 SHA (zp),Y in page", {0x93, 0x80}, 0x3F, 0xF7, 0x05, 0xFF, 0, 0x3F, 0xF7, 0xFF, 0,
         0x20F5, 0x21, 0, 6},
        {"0x93 SHA (zp),Y across a page", {0x93, 0x80}, 0x3F, 0xF7, 0x20, 0xFF, 0, 0x3F, 0xF7,
         0xFF, 0, 0x2110, 0x21, 0, 6},  // the value's own high byte: the same address
        {"0x9E SHX abs,Y", {0x9E, 0x00, 0x30}, 0x00, 0xF2, 0x01, 0xFF, 0, 0x00, 0xF2, 0xFF, 0,
         0x3001, 0x30, 0, 5},
        {"0x9E SHX abs,Y across a page", {0x9E, 0xFF, 0x30}, 0x00, 0x15, 0x01, 0xFF, 0, 0x00,
         0x15, 0xFF, 0, 0x1100, 0x11, 0x3100, 5},
        {"0x9C SHY abs,X", {0x9C, 0x00, 0x30}, 0x00, 0x01, 0xF2, 0xFF, 0, 0x00, 0x01, 0xFF, 0,
         0x3001, 0x30, 0, 5},
        {"0x9C SHY abs,X across a page", {0x9C, 0xFF, 0x30}, 0x00, 0x01, 0x15, 0xFF, 0, 0x00,
         0x01, 0xFF, 0, 0x1100, 0x11, 0x3100, 5},
        {"0x9B TAS abs,Y: S = A AND X", {0x9B, 0x00, 0x20}, 0xF3, 0x3F, 0x10, 0xFF, 0, 0xF3, 0x3F,
         0x33, 0, 0x2010, 0x21, 0, 5},
        {"0x9B TAS abs,Y across a page", {0x9B, 0xF0, 0x20}, 0xF3, 0x3F, 0x20, 0xFF, 0, 0xF3,
         0x3F, 0x33, 0, 0x2110, 0x21, 0, 5},
        {"0xBB LAS abs,Y", {0xBB, 0x00, 0x20}, 0x00, 0x00, 0x10, 0x3C, 0xF7, 0x34, 0x34, 0x34, 0,
         0, 0, 0, 4},
        {"0xBB LAS abs,Y across a page", {0xBB, 0xF0, 0x20}, 0x00, 0x00, 0x20, 0xF0, 0xC7, 0xC0,
         0xC0, 0xC0, N, 0, 0, 0, 5},
        {"0xBB LAS to zero", {0xBB, 0x00, 0x20}, 0xFF, 0xFF, 0x00, 0xF0, 0x0F, 0x00, 0x00, 0x00,
         Z, 0, 0, 0, 4},
        {"0x8B ANE", {0x8B, 0xFF}, 0x01, 0xFF, 0, 0xFF, 0, 0xEF, 0xFF, 0xFF, N, 0, 0, 0, 2},
        {"0x8B ANE: A's own bits pass", {0x8B, 0x1F}, 0x11, 0x3F, 0, 0xFF, 0, 0x1F, 0x3F, 0xFF,
         0, 0, 0, 0, 2},
        {"0x8B ANE to zero", {0x8B, 0xFF}, 0xFF, 0x00, 0, 0xFF, 0, 0x00, 0x00, 0xFF, Z, 0, 0, 0,
         2},
        {"0xAB LXA", {0xAB, 0x3C}, 0x00, 0x55, 0, 0xFF, 0, 0x2C, 0x2C, 0xFF, 0, 0, 0, 0, 2},
        {"0xAB LXA: A's own bits pass", {0xAB, 0x91}, 0x11, 0x00, 0, 0xFF, 0, 0x91, 0x91, 0xFF,
         N, 0, 0, 0, 2},
        {"0xAB LXA to zero", {0xAB, 0x11}, 0x00, 0xFF, 0, 0xFF, 0, 0x00, 0x00, 0xFF, Z, 0, 0, 0,
         2},
    };
    for (const HighByteCase& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Poke(0x80, {0xF0, 0x20});
        for (uint16_t at : {0x2010, 0x2110})
            MainMemory[at] = c.memory;
        Accumulator = c.a;
        XReg = c.x;
        YReg = c.y;
        StackReg = c.s;
        PSR = FlagC | FlagV;  // left alone, and N and Z too where nothing is loaded
        if (!c.written)
            PSR |= N | Z;
        EXPECT_EQ(Step(), c.cycles) << c.name;
        EXPECT_EQ(ProgramCounter, 0x1000 + c.code.size()) << c.name;
        EXPECT_EQ(Accumulator, c.want_a) << c.name;
        EXPECT_EQ(XReg, c.want_x) << c.name;
        EXPECT_EQ(StackReg, c.want_s) << c.name;
        EXPECT_EQ(PSR, FlagC | FlagV | (c.written ? 0 : c.want_nz)) << c.name;
        if (c.written) {
            EXPECT_EQ(MainMemory[c.written], c.value) << c.name;
        }
        if (c.carried) {
            EXPECT_EQ(MainMemory[c.carried], 0) << c.name;
        }
    }
}

// ---- Unsupported opcodes -----------------------------------------------------

// The 12 opcodes the processor does not carry out: the jams, which stop
// the NMOS chip dead. The chip decodes no operand for them.
const uint8_t Unsupported[] = {
    0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2,
};

TEST_F(CpuTest, UnsupportedOpcodesAreSkippedByTheirNmosLength)
{
    ASSERT_EQ(std::size(Unsupported), 12u);
    for (uint8_t op : Unsupported) {
        SetUp();
        MainMemory[0x1000] = op;
        Accumulator = 0x11, XReg = 0x22, YReg = 0x33, PSR = 0xC3;
        int64_t cycles = Step();
        EXPECT_EQ(ProgramCounter, 0x1001) << std::hex << int(op);
        EXPECT_EQ(UnsupportedOperandBytes(op), 0) << std::hex << int(op);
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
    EXPECT_EQ(supported, 151 + 93);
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
    EXPECT_EQ(unsupported, 12);
}

TEST_F(CpuTest, UnsupportedOpcodeReportDumpsMemoryAndAsks)
{
    TempDir dir(true);
    SkipUnsupportedOpcodes = false;
    for (int i = 0; i < 0x8000; ++i)
        MainMemory[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ProgramCounter = 0x2345;
    MainMemory[0x2345] = 0x92;
    Accumulator = 0x01, XReg = 0x02, YReg = 0x03, StackReg = 0xF0, PSR = 0x85;
    PlainHost.scripted_answers = {1};  // SKIP

    testing::internal::CaptureStderr();
    Step();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err,
              "Bad instruction handler called:\n"
              "  PC=0x2346 A=0x1 X=0x2 Y=0x3 S=0xf0 PSR=0x85=CzIdb-vN\n"
              "Dumping main memory\n"
              "[message box] Illegal Instruction: Unsupported 6502 instruction 0x92 at "
              "0x2345\n\nSKIP = instruction will be skipped\n\nQuit = dump memory and exit "
              "[*SKIP QUIT]\n");
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].type, 1);
    EXPECT_EQ(PlainHost.boxes[0].title, "Illegal Instruction:");
    EXPECT_EQ(PlainHost.boxes[0].buttons, (std::vector<std::string>{"SKIP", "QUIT"}));
    EXPECT_EQ(ProgramCounter, 0x2346);  // a jam: the opcode alone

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
        MainMemory[0x1000] = 0x12;
        struct rlimit unlimited;
        getrlimit(RLIMIT_FSIZE, &unlimited);
        signal(SIGXFSZ, SIG_DFL);  // the dump itself must keep a write past the limit from ending us

        testing::internal::CaptureStderr();
        Step();
        std::string err = testing::internal::GetCapturedStderr();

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
    MainMemory[0x1000] = 0x22;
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
    MainMemory[0x1000] = 0xF2;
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
        // V by the signed-overflow rule on the sum after the low digit's
        // adjustment (0x80): not from A's bit 7 and N.
        {0x69, 0x00, 0x80, false, 0x80, N},
        // N, V and Z from the binary difference (0xF1, 0xFF).
        {0xE9, 0x12, 0x21, true, 0x91, N},
        {0xE9, 0x00, 0x01, true, 0x99, N},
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

// The NMOS rules, written out from the processor's description rather than
// from the interpreter: A and C of the decimal result; for ADC, Z from the
// binary sum and N and V from the sum after the low digit's adjustment; for
// SBC, N, V and Z from the binary difference. Binary mode as usual.
struct AluResult {
    uint8_t a, nvzc;
};

AluResult ReferenceAdc(int a, int m, int c, bool decimal)
{
    const int binary = a + m + c;
    if (!decimal) {
        const int r = binary & 0xFF;
        const bool v = ((a ^ r) & (m ^ r) & 0x80) != 0;
        return {static_cast<uint8_t>(r), static_cast<uint8_t>((r & 0x80) | (v ? FlagV : 0) |
                                                              (r == 0 ? FlagZ : 0) |
                                                              (binary > 0xFF ? FlagC : 0))};
    }
    int low = (a & 0x0F) + (m & 0x0F) + c;
    if (low >= 0x0A)
        low = ((low + 0x06) & 0x0F) + 0x10;
    int sum = (a & 0xF0) + (m & 0xF0) + low;  // after the low digit's adjustment
    const bool n = (sum & 0x80) != 0;
    const bool v = ((a ^ sum) & (m ^ sum) & 0x80) != 0;
    if (sum >= 0xA0)
        sum += 0x60;
    const bool carry = sum >= 0x100;
    return {static_cast<uint8_t>(sum), static_cast<uint8_t>((n ? FlagN : 0) | (v ? FlagV : 0) |
                                                            ((binary & 0xFF) == 0 ? FlagZ : 0) |
                                                            (carry ? FlagC : 0))};
}

AluResult ReferenceSbc(int a, int m, int c, bool decimal)
{
    const int binary = a - m - (1 - c);
    const int r = binary & 0xFF;
    const bool v = ((a ^ m) & (a ^ r) & 0x80) != 0;
    const uint8_t flags = static_cast<uint8_t>((r & 0x80) | (v ? FlagV : 0) |
                                               (r == 0 ? FlagZ : 0) | (binary >= 0 ? FlagC : 0));
    if (!decimal)
        return {static_cast<uint8_t>(r), flags};
    int low = (a & 0x0F) - (m & 0x0F) + c - 1;
    if (low < 0)
        low = ((low - 0x06) & 0x0F) - 0x10;
    int diff = (a & 0xF0) - (m & 0xF0) + low;
    if (diff < 0)
        diff -= 0x60;
    return {static_cast<uint8_t>(diff), flags};
}

TEST_F(CpuTest, AdcAndSbcMatchTheNmosRulesForEveryInput)
{
    Poke(0x1000, {0x69, 0x00});  // ADC #m
    Poke(0x1002, {0xE9, 0x00});  // SBC #m
    int mismatches = 0;
    for (bool decimal : {false, true})
        for (int c = 0; c <= 1; ++c)
            for (int a = 0; a < 256; ++a)
                for (int m = 0; m < 256; ++m)
                    for (uint16_t at : {0x1000, 0x1002}) {
                        MainMemory[at + 1] = static_cast<uint8_t>(m);
                        ProgramCounter = at;
                        Accumulator = static_cast<uint8_t>(a);
                        PSR = static_cast<uint8_t>(FlagI | (decimal ? FlagD : 0) | (c ? FlagC : 0));
                        Step();
                        const AluResult want =
                            at == 0x1000 ? ReferenceAdc(a, m, c, decimal) : ReferenceSbc(a, m, c, decimal);
                        const uint8_t nvzc = PSR & (FlagN | FlagV | FlagZ | FlagC);
                        if ((Accumulator != want.a || nvzc != want.nvzc) && ++mismatches <= 10)
                            ADD_FAILURE() << (at == 0x1000 ? "ADC" : "SBC") << " D=" << decimal
                                          << std::hex << " A=" << a << " M=" << m << " C=" << c
                                          << ": A=" << int(Accumulator) << " flags=" << int(nvzc)
                                          << ", want A=" << int(want.a)
                                          << " flags=" << int(want.nvzc);
                        EXPECT_EQ(PSR & (FlagI | FlagD | FlagB | FlagU),
                                  FlagI | (decimal ? FlagD : 0));
                    }
    EXPECT_EQ(mismatches, 0);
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

// The program counter wraps from 0xFFFF to 0x0000 in the middle of an
// instruction (its operand bytes), at its end, and in a branch either way.
TEST_F(CpuTest, TheProgramCounterWrapsAtTheTopOfMemory)
{
    struct Case {
        const char* name;
        uint16_t at;
        std::vector<uint8_t> code;  // from at, wrapping
        uint8_t psr;
        uint16_t pc_after;
        int cycles;
        uint8_t a_after;
    };
    const Case cases[] = {
        {"NOP at 0xFFFF", 0xFFFF, {0xEA}, 0, 0x0000, 2, 0x00},
        {"LDA # with its operand at 0x0000", 0xFFFF, {0xA9, 0x42}, 0, 0x0001, 2, 0x42},
        {"LDA abs with its high byte at 0x0000", 0xFFFE, {0xAD, 0x10, 0x20}, 0, 0x0001, 4, 0x99},
        {"JMP abs from 0xFFFF", 0xFFFF, {0x4C, 0x34, 0x12}, 0, 0x1234, 3, 0x00},
        {"JSR from 0xFFFE, its high byte at 0x0000", 0xFFFE, {0x20, 0x34, 0x12}, 0, 0x1234, 6, 0x00},
        {"LDA abs,X from 0xFFFF, both bytes in page zero", 0xFFFF, {0xBD, 0x10, 0x20}, 0, 0x0002, 4, 0x99},
        {"BNE forward over the top", 0xFFFC, {0xD0, 0x04}, 0, 0x0002, 4, 0x00},
        {"BEQ back over the top", 0x0000, {0xF0, 0xFC}, FlagZ, 0xFFFE, 4, 0x00},
        {"BEQ not taken at 0xFFFF", 0xFFFF, {0xF0, 0x10}, 0, 0x0001, 2, 0x00},
    };
    for (const Case& c : cases) {
        SetUp();
        MainMemory[0x2010] = 0x99;
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[static_cast<uint16_t>(c.at + i)] = c.code[i];
        ProgramCounter = c.at;
        PSR = c.psr;
        EXPECT_EQ(Step(), c.cycles) << c.name;
        EXPECT_EQ(ProgramCounter, c.pc_after) << c.name;
        EXPECT_EQ(Accumulator, c.a_after) << c.name;
    }

    // JSR from 0xFFFE pushes the address of its last byte, 0x0000.
    SetUp();
    MainMemory[0xFFFE] = 0x20;
    MainMemory[0xFFFF] = 0x34;
    MainMemory[0x0000] = 0x12;
    ProgramCounter = 0xFFFE;
    StackReg = 0xFF;
    Step();
    EXPECT_EQ(ProgramCounter, 0x1234);
    EXPECT_EQ(MainMemory[0x1FF], 0x00);
    EXPECT_EQ(MainMemory[0x1FE], 0x00);

    // An operand read across the top is page zero as it stands then: STA
    // 0x00 at 0xFFFC changes the high byte of the LDA abs at 0xFFFE after
    // it (an instruction at 0xFFFF just before had read the old one), and
    // the program runs on in page zero (LDX #0x5A, INX), all in one batch.
    SetUp();
    MainMemory[0x2010] = 0x99;
    MainMemory[0x3010] = 0x55;
    MainMemory[0x0000] = 0x30;
    MainMemory[0xFFFF] = 0xEA;  // NOP
    ProgramCounter = 0xFFFF;
    Step();
    const uint8_t top[] = {0x85, 0x00, 0xAD, 0x10};  // STA 0x00; LDA 0x??10
    const uint8_t bottom[] = {0xA2, 0x5A, 0xE8};     // at 0x0001: LDX #0x5A; INX
    for (size_t i = 0; i < sizeof top; ++i)
        MainMemory[0xFFFC + i] = top[i];
    for (size_t i = 0; i < sizeof bottom; ++i)
        MainMemory[0x0001 + i] = bottom[i];
    ProgramCounter = 0xFFFC;
    Accumulator = 0x20;
    RunInstructions(4);
    EXPECT_EQ(Accumulator, 0x99);
    EXPECT_EQ(XReg, 0x5B);
    EXPECT_EQ(ProgramCounter, 0x0004);

    // BRK at 0xFFFF skips its padding byte at 0x0000 and pushes 0x0001.
    SetUp();
    SetVector(0xFFFE, 0x3000);
    MainMemory[0xFFFF] = 0x00;  // BRK, the vector's high byte too: 0x00
    MainMemory[0xFFFE] = 0x00;
    ProgramCounter = 0xFFFF;
    StackReg = 0xFF;
    Step();
    EXPECT_EQ(ProgramCounter, 0x0000);  // the vector: 0x0000
    EXPECT_EQ(MainMemory[0x1FF], 0x00);
    EXPECT_EQ(MainMemory[0x1FE], 0x01);
}

// An access to a chip's registers that moves a deadline, of that chip or
// (for a write) of another, has the poll when the new deadline comes; one
// that changes an interrupt line has the interrupt after its instruction;
// one that changes nothing leaves the deadlines already set as they were.
TEST_F(CpuTest, WhatAnAccessChangesIsSeenWhenItIsDue)
{
    enum class Effect { Nothing, DiscSoon, DiscLater, SamplesSoon, Irq, NmiDownDiscLater };
    struct Case {
        const char* name;
        std::vector<uint8_t> access;  // at 0x1001, after a NOP and before more
        Effect effect;
        std::vector<int64_t> disc_polls, sample_polls, video_polls;
        uint16_t pc_after;  // after five instructions
    };
    // A batch looks at the chips after its first instruction, so the access
    // is the second: STA $FE84 and LDA $FE80 (the 8271, at 2 MHz) run from
    // 2 to 6 with their access on the last cycle, at 5; the NOPs after them
    // end at 8, 10 and 12. The video's own deadline is 11.
    const Case cases[] = {
        {"a write that changes nothing", {0x8D, 0x84, 0xFE}, Effect::Nothing, {}, {}, {12}, 0x1007},
        {"a read that changes nothing", {0xAD, 0x80, 0xFE}, Effect::Nothing, {}, {}, {12}, 0x1007},
        {"a write that brings its chip's deadline to the end of the instruction",
         {0x8D, 0x84, 0xFE}, Effect::DiscSoon, {6}, {}, {12}, 0x1007},
        {"a read that brings its chip's deadline to the end of the instruction",
         {0xAD, 0x80, 0xFE}, Effect::DiscSoon, {6}, {}, {12}, 0x1007},
        {"a write that sets its chip's deadline between two later instructions",
         {0x8D, 0x84, 0xFE}, Effect::DiscLater, {10}, {}, {12}, 0x1007},
        {"a read that sets its chip's deadline between two later instructions",
         {0xAD, 0x80, 0xFE}, Effect::DiscLater, {10}, {}, {12}, 0x1007},
        // The system VIA is on the 1 MHz bus: the write is seen at 6 and
        // the store ends at 8; the samples are due at 9.
        {"a write to one chip that moves another's deadline", {0x8D, 0x40, 0xFE},
         Effect::SamplesSoon, {}, {10}, {12}, 0x1007},
        // On the instruction's last cycle, after the line was sampled: the
        // IRQ comes after the next instruction (at 10, then 7 cycles).
        {"a write that raises the IRQ line", {0x8D, 0x40, 0xFE}, Effect::Irq, {}, {}, {17}, 0x3002},
        {"a read that raises the IRQ line", {0xAD, 0x60, 0xFE}, Effect::Irq, {}, {}, {17}, 0x3002},
        // Lowering the NMI line takes no step of its own, but the deadline
        // the read moved is still kept.
        {"a read that lowers the NMI line and sets its chip's deadline", {0xAD, 0x80, 0xFE},
         Effect::NmiDownDiscLater, {10}, {}, {12}, 0x1007},
    };
    for (const Case& c : cases) {
        SetUp();
        Poke(0x1000, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
        for (size_t i = 0; i < c.access.size(); ++i)
            MainMemory[0x1001 + i] = c.access[i];
        Poke(0x3000, {0xEA, 0xEA, 0xEA, 0xEA});
        SetVector(0xFFFE, 0x3000);
        VideoTrigger = 11;
        std::vector<int64_t> disc_polls, sample_polls;
        Fake.on_disc_poll = [&] { disc_polls.push_back(CycleCount); };
        Fake.on_generate_samples = [&] { sample_polls.push_back(CycleCount); };
        Fake.on_access = [&] {
            switch (c.effect) {
            case Effect::Nothing: break;
            case Effect::DiscSoon: Disc8271Trigger = CycleCount + 1; break;
            case Effect::DiscLater: Disc8271Trigger = CycleCount + 4; break;
            case Effect::SamplesSoon: SampleTrigger = CycleCount + 3; break;
            case Effect::Irq: IrqSources = IrqSystemVia; break;
            case Effect::NmiDownDiscLater:
                NmiSources = 0;
                Disc8271Trigger = CycleCount + 4;
                break;
            }
        };
        if (c.effect == Effect::NmiDownDiscLater)
            NmiSources = NmiDisc8271;  // up from before the batch: no rise to take
        RunInstructions(5);
        EXPECT_EQ(disc_polls, c.disc_polls) << c.name;
        EXPECT_EQ(sample_polls, c.sample_polls) << c.name;
        EXPECT_EQ(Fake.video_poll_cycles, c.video_polls) << c.name;
        EXPECT_EQ(ProgramCounter, c.pc_after) << c.name;
    }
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
                  0x02,              // a jam, unsupported      6
                  0xA2, 0xFF,        // LDX #$FF: N             8
                  0x00, 0xEA});      // BRK                     15
    Poke(0x3000, {0xA0, 0x00});      // LDY #0: Z
    Fake.on_video_poll = [] { SeenOutside.push_back({"video poll", ProgramCounter, PSR}); };
    Fake.on_sysvia_poll = [] { SeenOutside.push_back({"System VIA poll", ProgramCounter, PSR}); };
    VideoTrigger = 2;    // after the first LDA
    SysViaTrigger = 14;  // after BRK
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
    EXPECT_EQ(MainMemory[0x1FE], 0x09);                   // after the padding byte
    EXPECT_EQ(MainMemory[0x1FF], 0x10);
    // The batch's end.
    EXPECT_EQ(ProgramCounter, 0x3002);
    EXPECT_EQ(PSR, FlagZ | FlagI | FlagB);
    EXPECT_EQ(CycleCount, 17);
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

// JSR fetches its target's high byte on its last cycle, after both pushes:
// a JSR laid out where the pushes land (here its operand's high byte at
// 0x01FE, where the return address's low byte goes) jumps with the pushed
// byte.
TEST_F(CpuTest, JsrFetchesTheHighByteAfterItsPushes)
{
    struct JsrCase {
        const char* name;
        uint16_t at;
        uint8_t s;
        uint16_t want_pc;
    };
    const JsrCase cases[] = {
        {"operand clear of the stack", 0x01F0, 0xFF, 0x3034},
        {"high byte where the low push lands", 0x01FC, 0xFF, 0xFE34},
        {"high byte where the high push lands", 0x01FC, 0xFE, 0x0134},
    };
    for (const JsrCase& c : cases) {
        SetUp();
        Poke(c.at, {0x20, 0x34, 0x30});  // JSR 0x3034
        ProgramCounter = c.at;
        StackReg = c.s;
        EXPECT_EQ(Step(), 6) << c.name;
        EXPECT_EQ(ProgramCounter, c.want_pc) << c.name;
        const uint16_t ret = static_cast<uint16_t>(c.at + 2);
        EXPECT_EQ(MainMemory[0x100 + c.s], ret >> 8) << c.name;
        EXPECT_EQ(MainMemory[0x100 + static_cast<uint8_t>(c.s - 1)], ret & 0xFF) << c.name;
    }
}

// RTS reads at the address it pulled on its last cycle, before adding one:
// a device there sees it. Elsewhere nothing goes through the map.
TEST_F(CpuTest, RtsReadsAtThePulledAddressOnItsLastCycle)
{
    Poke(0x1000, {0x60});
    Poke(0x1FE, {0x40, 0xFE});  // pulled: 0xFE40, the System VIA
    StackReg = 0xFD;
    EXPECT_EQ(Step(), 6 + 2);   // on cycle 5, odd: two more
    EXPECT_EQ(ProgramCounter, 0xFE41);
    EXPECT_EQ(Fake.calls, (std::vector<ChipCall>{{"SysViaRead", 0, -1}}));
    EXPECT_EQ(Fake.call_cycles, (std::vector<int64_t>{6}));

    SetUp();
    Poke(0x1000, {0x60});
    Poke(0x1FE, {0xFF, 0x2F});
    StackReg = 0xFD;
    EXPECT_EQ(Step(), 6);
    EXPECT_EQ(ProgramCounter, 0x3000);
    EXPECT_TRUE(Fake.calls.empty());
}

// ---- Interrupts ----------------------------------------------------------------

// RTI's I counts at once; CLI and PLP change I on their last cycle, after
// the processor has sampled its line with I as it was, so the IRQ comes in
// after the instruction that follows them.
TEST_F(CpuTest, IrqWaitingForITakesTheNmosDelays)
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
        MainMemory[0x1002] = 0xEA;  // the instruction after CLI or PLP
        // What PLP and RTI pull: status 0x00, then (RTI only) the address 0x1001.
        StackReg = 0xFC;
        Poke(0x1FD, {0x00, 0x01, 0x10});
        PSR = FlagI | FlagB;
        IrqSources = 0x02;
        Step();
        EXPECT_EQ(ProgramCounter, 0x1001) << c.name;
        const bool at_once = c.name[0] == 'R';
        Step();
        if (!at_once) {
            EXPECT_EQ(ProgramCounter, 0x1002) << c.name << ": not yet";
            Step();
        }
        EXPECT_EQ(ProgramCounter, 0x3000) << c.name;
        EXPECT_TRUE(PSR & FlagI) << c.name;
        // Status pushed with B clear; the return address is where execution stopped.
        uint8_t s = StackReg;
        EXPECT_EQ(MainMemory[0x100 + s + 1] & FlagB, 0) << c.name;
        EXPECT_EQ(MainMemory[0x100 + s + 1] & FlagI, 0) << c.name;
        uint16_t ret = static_cast<uint16_t>(MainMemory[0x100 + s + 2] | (MainMemory[0x100 + s + 3] << 8));
        EXPECT_EQ(ret, at_once ? 0x1001 : 0x1003) << c.name;
    }
}

// When the processor samples its IRQ line: before the last cycle of the
// instruction, one cycle earlier for a taken branch that stays in its page.
// A VIA (the recording stand-in) asserts the line at `at`; the instruction
// starts on cycle 0, with a NOP after it.
struct SampleCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t psr;
    int64_t at;
    bool after_it;  // taken after this instruction, or after the next
};

TEST_F(CpuTest, AnIrqAssertedBeforeTheLastCycleIsTakenAfterTheInstruction)
{
    const SampleCase cases[] = {
        {"NOP, on its first cycle", {0xEA}, 0, 0, true},
        {"NOP, on its last cycle", {0xEA}, 0, 1, false},
        {"LDA abs, on its cycle 2 of 4", {0xAD, 0x00, 0x20}, 0, 2, true},
        {"LDA abs, on its last cycle", {0xAD, 0x00, 0x20}, 0, 3, false},
        {"INC abs,X, on its cycle 5 of 7", {0xFE, 0x00, 0x20}, 0, 5, true},
        {"INC abs,X, on its last cycle", {0xFE, 0x00, 0x20}, 0, 6, false},
        {"branch not taken, first cycle", {0xF0, 0x00}, 0, 0, true},
        {"branch not taken, last cycle", {0xF0, 0x00}, 0, 1, false},
        {"taken branch in page, first cycle", {0xD0, 0x00}, 0, 0, true},
        {"taken branch in page, second cycle of 3", {0xD0, 0x00}, 0, 1, false},
        {"taken branch across a page, cycle 2 of 4", {0xD0, 0x80}, 0, 2, true},
        {"taken branch across a page, last cycle", {0xD0, 0x80}, 0, 3, false},
        {"SEI: I was clear when the line was sampled", {0x78}, 0, 0, true},
        {"CLI: I was set when the line was sampled", {0x58}, FlagI, 0, false},
    };
    for (const SampleCase& c : cases) {
        SetUp();
        SetVector(0xFFFE, 0x3000);
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        const uint16_t next = static_cast<uint16_t>(
            c.code[0] == 0xD0 ? 0x1002 + static_cast<int8_t>(c.code[1]) : 0x1000 + c.code.size());
        MainMemory[next] = 0xEA;
        PSR = c.psr;
        Fake.on_sysvia_poll = [] { IrqSources = 1; };
        SysViaTrigger = c.at;
        Step();
        if (c.after_it) {
            EXPECT_EQ(ProgramCounter, 0x3000) << c.name;
            EXPECT_EQ(MainMemory[0x1FE] | MainMemory[0x1FF] << 8, next) << c.name;
        } else {
            EXPECT_EQ(ProgramCounter, next) << c.name << ": not yet";
            EXPECT_EQ(IrqSources, 1) << c.name;
            Step();
            EXPECT_EQ(ProgramCounter, 0x3000) << c.name << ": after the next";
            EXPECT_EQ(MainMemory[0x1FE] | MainMemory[0x1FF] << 8, next + 1) << c.name;
        }
        // SEI's interrupt pushes the I it has just set.
        if (c.code[0] == 0x78) {
            EXPECT_EQ(MainMemory[0x1FD] & FlagI, FlagI) << c.name;
        }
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
                  0x58,              // CLI: the IRQ comes in after the NOP
                  0xEA});
    Accumulator = 0;
    MainMemory[0x70] = 0x80;
    PSR = FlagI;
    StackReg = 0xFF;
    IrqSources = 0x02;
    RunInstructions(7);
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
                  0xEE, 0x60, 0xFE,   // INC 0xFE60: a read, the old value, the new
                  0x6C, 0xFE, 0xFE}); // JMP (0xFEFE): pointer bytes read as I/O
    Accumulator = 0x99;
    MainMemory[0xFBFF] = 0x12;
    Fake.read_value = 0x41;

    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(MainMemory[0x3000], 0x99);
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(Accumulator, 0x12);
    EXPECT_TRUE(Fake.calls.empty());

    // Each 1 MHz access waits for the 1 MHz clock: one extra cycle when it
    // starts on an even cycle, two on an odd one.
    EXPECT_EQ(Step(), 4 + 2);  // 8-14: the read at 11
    EXPECT_EQ(Accumulator, 0x41);
    EXPECT_EQ(Step(), 4 + 2);  // 14-20: the write at 17
    EXPECT_EQ(Step(), 6 + 4);  // 20-30: the read at 23, the writes at 26 and 28
    const std::vector<ChipCall> want = {
        {"SysViaRead", 0, -1},
        {"SysViaWrite", 1, 0x41},
        {"UserViaRead", 0, -1},
        {"UserViaWrite", 0, 0x41},  // the old value written back first
        {"UserViaWrite", 0, 0x42},
    };
    EXPECT_EQ(Fake.calls, want);

    // 0xFEFE and 0xFEFF are in the unused 0xFEE0 area, which reads 0xFE.
    Step();
    EXPECT_EQ(ProgramCounter, 0xFEFE);
}

// The bus cycles a device can see, for the forms that make more than one:
// each access's register, value and the cycle the chip saw it on (every
// instruction here starts on cycle 0; a VIA access on an odd cycle waits
// for the 1 MHz edge after it and costs two more cycles, on an even one
// one). The chips answer reads with 0x5A.
struct BusCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t x, y;
    std::vector<ChipCall> calls;
    std::vector<int64_t> cycles;
    int total;
};

TEST_F(CpuTest, DevicesSeeEveryBusCycleOfAnInstruction)
{
    const BusCase cases[] = {
        {"INC abs: the read, the old value written back, the new",
         {0xEE, 0x60, 0xFE}, 0, 0,
         {{"UserViaRead", 0, -1}, {"UserViaWrite", 0, 0x5A}, {"UserViaWrite", 0, 0x5B}},
         {4, 6, 8}, 6 + 4},
        {"ROL abs,X: a read before the carry (here the same address), then as INC",
         {0x3E, 0x41, 0xFE}, 0, 0,
         {{"SysViaRead", 1, -1}, {"SysViaRead", 1, -1}, {"SysViaWrite", 1, 0x5A},
          {"SysViaWrite", 1, 0xB4}},
         {4, 6, 8, 10}, 7 + 5},
        {"DCP abs,Y: the same four", {0xDB, 0x60, 0xFE}, 0, 0,
         {{"UserViaRead", 0, -1}, {"UserViaRead", 0, -1}, {"UserViaWrite", 0, 0x5A},
          {"UserViaWrite", 0, 0x59}},
         {4, 6, 8, 10}, 7 + 5},
        {"STA abs,X: a read at the address, then the write", {0x9D, 0x40, 0xFE}, 1, 0,
         {{"SysViaRead", 1, -1}, {"SysViaWrite", 1, 0x33}}, {4, 6}, 5 + 3},
        {"STA (zp),Y: the same", {0x91, 0x80}, 0, 1,
         {{"SysViaRead", 1, -1}, {"SysViaWrite", 1, 0x33}}, {4, 6}, 6 + 2},
        {"LDA abs,X in page: one read", {0xBD, 0x40, 0xFE}, 1, 0, {{"SysViaRead", 1, -1}}, {4},
         4 + 2},
        {"LDA abs,X across a page: the read before the carry lands in 0xFE40",
         {0xBD, 0x41, 0xFE}, 0xFF, 0, {{"SysViaRead", 0, -1}}, {4}, 5 + 2},
        {"LDA (zp),Y across a page: likewise", {0xB1, 0x82}, 0, 0xF0, {{"SysViaRead", 0, -1}},
         {4}, 6 + 1},
        {"JMP (abs): both pointer bytes", {0x6C, 0x40, 0xFE}, 0, 0,
         {{"SysViaRead", 0, -1}, {"SysViaRead", 1, -1}}, {4, 6}, 5 + 3},
        {"SHA abs,Y: a read at the address, then the write of A AND X AND 0xFF",
         {0x9F, 0x40, 0xFE}, 0x0F, 0,
         {{"SysViaRead", 0, -1}, {"SysViaWrite", 0, 0x03}}, {4, 6}, 5 + 3},
        {"SHY abs,X across a page: the read before the carry, the write where Y AND 0xFF "
         "is the high byte", {0x9C, 0xF0, 0xFE}, 0x50, 0xFE,
         {{"SysViaRead", 0, -1}, {"SysViaWrite", 0, 0xFE}}, {4, 6}, 5 + 3},
        {"SHA (zp),Y: the same", {0x93, 0x80}, 0xFF, 1,
         {{"SysViaRead", 1, -1}, {"SysViaWrite", 1, 0x33}}, {4, 6}, 6 + 2},
        {"LAS abs,Y across a page: the read before the carry lands in 0xFE40",
         {0xBB, 0x41, 0xFE}, 0, 0xFF, {{"SysViaRead", 0, -1}}, {4}, 5 + 2},
    };
    for (const BusCase& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Poke(0x80, {0x40, 0xFE, 0x50, 0xFE});  // (0x80) is 0xFE40, (0x82) 0xFE50
        Accumulator = 0x33;
        XReg = c.x;
        YReg = c.y;
        EXPECT_EQ(Step(), c.total) << c.name;
        EXPECT_EQ(Fake.calls, c.calls) << c.name;
        EXPECT_EQ(Fake.call_cycles, c.cycles) << c.name;
    }
}

// Reads that no device answers give what the access before left on the
// data bus: for a load from page 0xFE that is the address's high byte, the
// last operand or pointer byte fetched, unless the read before an index's
// carry (or JMP (ind)'s low byte) came on the cycle before. The chips here
// answer 0x5A; the 1 MHz bus pages read 0.
struct UnansweredCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t x, y;
    uint8_t want_a;
    uint16_t want_pc;  // 0 for the instruction after
};

TEST_F(CpuTest, ReadsNothingAnswersGiveTheDataBus)
{
    const UnansweredCase cases[] = {
        {"LDA abs, the CRTC's address register", {0xAD, 0x00, 0xFE}, 0, 0, 0xFE, 0},
        {"LDA abs, its mirror", {0xAD, 0x04, 0xFE}, 0, 0, 0xFE, 0},
        {"LDA abs, the CRTC's data register asks the chip", {0xAD, 0x01, 0xFE}, 0, 0, 0x5A, 0},
        {"LDA abs, the serial chips", {0xAD, 0x08, 0xFE}, 0, 0, 0xFE, 0},
        {"LDA abs, the serial ULA", {0xAD, 0x1F, 0xFE}, 0, 0, 0xFE, 0},
        {"LDA abs, the Video ULA", {0xAD, 0x21, 0xFE}, 0, 0, 0xFE, 0},
        {"LDA abs, the paged-ROM select", {0xAD, 0x34, 0xFE}, 0, 0, 0xFE, 0},
        {"LDA abs,X in page", {0xBD, 0x00, 0xFE}, 0x3F, 0, 0xFE, 0},
        {"LDA abs,Y in page", {0xB9, 0x10, 0xFE}, 0, 0x10, 0xFE, 0},
        {"LDA abs,X across from page 0xFD: the read before the carry's 0",
         {0xBD, 0xF0, 0xFD}, 0x40, 0, 0x00, 0},
        {"LDA (zp),Y", {0xB1, 0x80}, 0, 0x10, 0xFE, 0},  // 0xFE20 + 0x10
        {"LDA (zp,X)", {0xA1, 0x7E}, 2, 0, 0xFE, 0},     // (0x80) = 0xFE20
        {"JMP (abs) from the CRTC: the high byte is the chip's low byte",
         {0x6C, 0x07, 0xFE}, 0, 0, 0, 0x5A5A},
        {"JMP (abs) from the Video ULA", {0x6C, 0x2F, 0xFE}, 0, 0, 0, 0xFEFE},
    };
    for (const UnansweredCase& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i)
            MainMemory[0x1000 + i] = c.code[i];
        Poke(0x80, {0x20, 0xFE});
        Accumulator = 0x11;
        XReg = c.x;
        YReg = c.y;
        Step();
        EXPECT_EQ(ProgramCounter, c.want_pc ? c.want_pc : 0x1000 + c.code.size()) << c.name;
        if (!c.want_pc) {
            EXPECT_EQ(Accumulator, c.want_a) << c.name;
        }
    }
    // LDX and LDY find the same.
    SetUp();
    Poke(0x1000, {0xAE, 0x30, 0xFE, 0xAC, 0x08, 0xFE});
    Step();
    Step();
    EXPECT_EQ(XReg, 0xFE);
    EXPECT_EQ(YReg, 0xFE);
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
    // Due 8000 cycles after the write, which the converter sees on the
    // STA's last cycle but one (its 1 MHz write starts on an even cycle and
    // is stretched by one).
    EXPECT_GE(CycleCount, started + 8000 - 2);
    EXPECT_LE(CycleCount, started + 8000 - 2 + 2);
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
