// The standard 6502 functional test image, run in the real memory map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/machine.h"
#include "core/memory.h"

namespace {

// The shared data folder; RAVLOX_SHARED_DIR in the environment points the
// test elsewhere (the check that it skips without the data uses that).
std::string ImagePath()
{
    const char* dir = std::getenv("RAVLOX_SHARED_DIR");
    return std::string(dir ? dir : RAVLOX_SHARED_DIR) + "/6502-tests/6502_functional_test.bin";
}

constexpr uint16_t SuccessAddress = 0x3469;

// Loads the image into main memory; false when it is not there, which is a
// failure under CI, where it must be. A test that gets false skips from its
// own body: a skip in a helper would only leave the helper.
bool LoadImage()
{
    std::FILE* f = std::fopen(ImagePath().c_str(), "rb");
    if (!f) {
        if (std::getenv("CI"))
            ADD_FAILURE() << "CI is set but " << ImagePath() << " is missing";
        return false;
    }
    size_t got = std::fread(MainMemory, 1, 0x10000, f);
    std::fclose(f);
    EXPECT_EQ(got, 0x10000u);
    return got == 0x10000;
}

// Runs until the program sits in a JMP to itself (its success and failure
// traps all are, or a branch to itself); returns where it stopped.
uint16_t RunToTrap(int64_t max_cycles)
{
    const int64_t end = CycleCount + max_cycles;
    while (CycleCount < end) {
        RunInstructions(1000);
        uint16_t pc = ProgramCounter;
        bool jmp_self = MainMemory[pc] == 0x4C && MainMemory[pc + 1] == (pc & 0xFF) &&
                        MainMemory[pc + 2] == (pc >> 8);
        bool branch_self = (MainMemory[pc] & 0x1F) == 0x10 && MainMemory[pc + 1] == 0xFE;
        if (jmp_self || branch_self) {
            uint16_t before = ProgramCounter;
            RunInstructions(4);
            if (ProgramCounter == before)
                return pc;
        }
    }
    return ProgramCounter;
}

void RunFunctionalTest(int64_t start_cycles)
{
    ResetChips();
    CycleCount = start_cycles;
    ProgramCounter = 0x0400;
    uint16_t stopped = RunToTrap(400000000);
    EXPECT_EQ(stopped, SuccessAddress) << "trapped at 0x" << std::hex << stopped;
    std::printf("functional test: %lld cycles\n", static_cast<long long>(CycleCount - start_cycles));
}

TEST(FunctionalTest, ReachesTheSuccessTrap)
{
    if (!LoadImage())
        GTEST_SKIP() << ImagePath() << " is not there";
    RunFunctionalTest(0);
}

// The same run, started just before the point where a 32-bit cycle count
// would wrap: the machine must not notice.
TEST(FunctionalTest, ReachesTheSuccessTrapAcrossThe32BitWrap)
{
    if (!LoadImage())
        GTEST_SKIP() << ImagePath() << " is not there";
    RunFunctionalTest(0x7FFFFFFFLL - 5000000);
    EXPECT_GT(CycleCount, 0x80000000LL);
}

}  // namespace
