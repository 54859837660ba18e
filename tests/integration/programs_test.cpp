// Self-checking 6502 programs (tests/asm, framed by check.inc) run by the
// headless runner in a RAM image: the processor and the VIAs as a program
// on the machine finds them. Each program ends at its pass loop, or at its
// fail loop with the number of the check that did not hold in A.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// The frame's fixed entries (check.inc).
constexpr unsigned Start = 0x2000, Pass = 0x2003, Fail = 0x2008;
constexpr unsigned NmiEntry = 0x200B, IrqEntry = 0x200E, ResetEntry = 0x2011;

// A 64 KB image of zeros holding the program at 0x2000, with the vectors
// on the frame's entries.
std::string BuildImage(const TestOsTree& tree, const std::string& program)
{
    std::vector<uint8_t> image(0x10000, 0);
    const std::string path = std::string(RAVLOX_ASM_DIR) + "/" + program + ".bin";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        size_t got = std::fread(image.data() + Start, 1, 0x10000 - Start, f);
        EXPECT_GT(got, 0u) << path;
        std::fclose(f);
    }
    auto vector = [&](unsigned at, unsigned to) {
        image[at] = static_cast<uint8_t>(to);
        image[at + 1] = static_cast<uint8_t>(to >> 8);
    };
    vector(0xFFFA, NmiEntry);
    vector(0xFFFC, ResetEntry);
    vector(0xFFFE, IrqEntry);
    const std::string out = tree.file(program + ".img");
    std::FILE* o = std::fopen(out.c_str(), "wb");
    EXPECT_NE(o, nullptr) << out;
    if (o) {
        EXPECT_EQ(std::fwrite(image.data(), 1, image.size(), o), image.size());
        std::fclose(o);
    }
    return out;
}

struct Stop {
    unsigned pc = 0, a = 0;
};

// Where each of the runner's --print-cpu lines says the processor stopped.
std::vector<Stop> Stops(const std::string& out)
{
    std::vector<Stop> stops;
    for (size_t at = out.find("PC="); at != std::string::npos; at = out.find("PC=", at + 1)) {
        Stop stop;
        if (std::sscanf(out.c_str() + at, "PC=%x A=%x", &stop.pc, &stop.a) == 2)
            stops.push_back(stop);
    }
    return stops;
}

void ExpectPassed(const RunResult& r, const std::string& program)
{
    ASSERT_EQ(r.status, 0) << program << "\n" << r.out;
    std::vector<Stop> stops = Stops(r.out);
    ASSERT_FALSE(stops.empty()) << r.out;
    const Stop& stop = stops.back();
    if (stop.pc == Fail)
        ADD_FAILURE() << program << ": check " << stop.a << " failed";
    else
        EXPECT_EQ(stop.pc, Pass) << program << ": stopped at 0x" << std::hex << stop.pc;
}

struct ProgramCase {
    const char* program;
    const char* what;
};

TEST(Programs, ProcessorAndViasAsAProgramSeesThem)
{
    const ProgramCase cases[] = {
        {"via_registers", "SR, ACR and PCR read back; an ACR read-modify-write keeps PB7 off"},
        {"timer2_one_shot", "timer 2 flags once per load and rolls over to 0xFFFF"},
        {"timer1_period", "free-running timer 1 loses no cycles at its reloads"},
        {"interrupt_status", "an NMI pushes B clear; PHP and BRK push it set"},
        {"indirect_wrap", "zero-page pointers and JMP (ind) wrap within their page"},
        {"unsupported_lengths", "undocumented and unsupported opcodes take their NMOS length"},
        {"cycle_counts", "instructions take their data-sheet cycles, and the Model B's stretch "
                         "at 1 MHz, measured with a VIA timer"},
        {"unmapped_reads", "reads no device answers give the data bus, $FE from page $FE"},
    };
    TestOsTree tree;
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = BuildImage(tree, c.program);
        ExpectPassed(tree.Run({"--ram-image", image, "--pc", "0x2000", "--run-until-loop", "2",
                               "--print-cpu"}),
                     c.program);
    }
}

TEST(Programs, AResetThatKeepsTheChipsKeepsTheirInterruptLines)
{
    // The program arms both VIAs and stops; loading the image again resets
    // the processor only, and from the reset entry it lets the IRQ in.
    TestOsTree tree;
    const std::string image = BuildImage(tree, "reset_keeps_interrupts");
    RunResult r = tree.Run({"--ram-image", image, "--pc", "0x2000", "--run-until-loop", "1",
                            "--print-cpu", "--ram-image", image, "--run-until-loop", "1",
                            "--print-cpu"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<Stop> stops = Stops(r.out);
    ASSERT_EQ(stops.size(), 2u) << r.out;
    EXPECT_TRUE(stops[0].pc != Fail && stops[0].pc != Pass) << "not stopped at armed\n" << r.out;
    ExpectPassed(r, "reset_keeps_interrupts");
}

}  // namespace
