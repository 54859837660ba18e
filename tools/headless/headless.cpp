// ravlox-headless: the emulated machine without a window, driven by steps
// given on the command line and run left to right.
//
// Exit status: 0 all steps done, 2 bad arguments or a file that cannot be
// read, 3 a step timed out, 4 an expectation failed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/machine.h"
#include "core/memory.h"
#include "host/frontend.h"
#include "host/services.h"
#include "host/services_plain.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitBadArguments = 2;
constexpr int ExitTimedOut = 3;

constexpr int64_t CyclesPerSecond = 2000000;

const char Usage[] =
    "usage: ravlox-headless [--dir DIR] STEP...\n"
    "steps, run left to right:\n"
    "  --ram-image FILE          load a 64 KB image into memory instead of the ROMs\n"
    "  --load FILE@ADDR          copy a file into memory at ADDR (0x hex or decimal)\n"
    "  --pc ADDR                 set the program counter\n"
    "  --run SECONDS             run that much emulated time\n"
    "  --run-until-loop SECONDS  run until an instruction branches or jumps to itself\n"
    "                            (exit 3 if that takes longer than SECONDS)\n"
    "  --print-cpu               print the processor registers and cycle count\n"
    "  --speed                   print emulated seconds per host second so far\n";

enum class StepKind { RamImage, Load, Pc, Run, RunUntilLoop, PrintCpu, Speed };

struct Step {
    StepKind kind;
    std::string file;
    long address = 0;
    int64_t cycles = 0;
};

[[noreturn]] void BadArguments(const std::string& why)
{
    std::fprintf(stderr, "ravlox-headless: %s\n%s", why.c_str(), Usage);
    std::exit(ExitBadArguments);
}

// Hex with a 0x prefix, or decimal; the whole text must be the number.
bool ParseAddress(const std::string& text, long& value)
{
    const char* s = text.c_str();
    int base = 10;
    if (text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    if (!*s)
        return false;
    char* end = nullptr;
    value = std::strtol(s, &end, base);
    return *end == '\0' && value >= 0 && value <= 0xFFFF;
}

bool ParseSeconds(const std::string& text, int64_t& cycles)
{
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9)
        return false;
    cycles = static_cast<int64_t>(seconds * CyclesPerSecond + 0.5);
    return true;
}

std::vector<Step> ParseSteps(int argc, char** argv, std::string& dir)
{
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                BadArguments(arg + " needs a value");
            return argv[++i];
        };
        Step step{};
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::exit(ExitOk);
        } else if (arg == "--dir") {
            if (i != 1)
                BadArguments("--dir must come first");
            dir = value();
            continue;
        } else if (arg == "--ram-image") {
            step.kind = StepKind::RamImage;
            step.file = value();
        } else if (arg == "--load") {
            std::string v = value();
            std::string::size_type at = v.rfind('@');
            if (at == std::string::npos || at == 0 || !ParseAddress(v.substr(at + 1), step.address))
                BadArguments("--load wants FILE@ADDR with ADDR 0-0xFFFF, not '" + v + "'");
            step.kind = StepKind::Load;
            step.file = v.substr(0, at);
        } else if (arg == "--pc") {
            std::string v = value();
            if (!ParseAddress(v, step.address))
                BadArguments("--pc wants an address 0-0xFFFF, not '" + v + "'");
            step.kind = StepKind::Pc;
        } else if (arg == "--run" || arg == "--run-until-loop") {
            std::string v = value();
            if (!ParseSeconds(v, step.cycles))
                BadArguments(arg + " wants a number of seconds, not '" + v + "'");
            step.kind = arg == "--run" ? StepKind::Run : StepKind::RunUntilLoop;
        } else if (arg == "--print-cpu") {
            step.kind = StepKind::PrintCpu;
        } else if (arg == "--speed") {
            step.kind = StepKind::Speed;
        } else {
            BadArguments("unknown step '" + arg + "'");
        }
        steps.push_back(step);
    }
    return steps;
}

// Reads a whole file; exits with the bad-file status when it cannot.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "ravlox-headless: cannot read '%s'\n", path.c_str());
        std::exit(ExitBadArguments);
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + got);
        if (data.size() > 0x10000)
            break;  // more than fits anywhere; the caller says so
    }
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "ravlox-headless: cannot read '%s'\n", path.c_str());
        std::exit(ExitBadArguments);
    }
    return data;
}

// True when the instruction at PC branches or jumps to itself, so the
// program will stay there until an interrupt takes it away.
bool InSelfLoop()
{
    const uint16_t pc = ProgramCounter;
    const uint8_t opcode = MainMemory[pc];
    const uint16_t operand =
        static_cast<uint16_t>(MainMemory[(pc + 1) & 0xFFFF] | (MainMemory[(pc + 2) & 0xFFFF] << 8));
    if (opcode == 0x4C)
        return operand == pc;
    if (opcode == 0x6C)
        return static_cast<uint16_t>(MainMemory[operand] |
                                     (MainMemory[static_cast<uint16_t>(operand + 1)] << 8)) == pc;
    if ((opcode & 0x1F) != 0x10 || MainMemory[(pc + 1) & 0xFFFF] != 0xFE)
        return false;
    // Branch opcodes: bits 7-6 pick the flag, bit 5 the value wanted.
    static const uint8_t flag_of[4] = {FlagN, FlagV, FlagC, FlagZ};
    bool set = (PSR & flag_of[opcode >> 6]) != 0;
    return set == ((opcode & 0x20) != 0);
}

struct Runner {
    std::chrono::steady_clock::time_point host_start;
    int64_t cycles_at_start = 0;
    uint64_t instructions = 0;

    void RunBatch()
    {
        ExecuteInstructions();
        instructions += 2048;
    }

    void Run(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (CycleCount < end)
            RunBatch();
    }

    int RunUntilLoop(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (!InSelfLoop()) {
            if (CycleCount >= end) {
                std::fprintf(stderr, "ravlox-headless: no self-loop within %.3f s; PC=%04X\n",
                             static_cast<double>(cycles) / CyclesPerSecond, ProgramCounter);
                return ExitTimedOut;
            }
            RunBatch();
        }
        return ExitOk;
    }

    void PrintSpeed() const
    {
        double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start)
                          .count();
        double emulated = static_cast<double>(CycleCount - cycles_at_start) / CyclesPerSecond;
        std::printf("SPEED=%.2f EMULATED_SECONDS=%.3f HOST_SECONDS=%.3f INSTRUCTIONS=%llu\n",
                    host > 0 ? emulated / host : 0.0, emulated, host,
                    static_cast<unsigned long long>(instructions));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = ".";
    std::vector<Step> steps = ParseSteps(argc, argv, dir);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    // The same start-up as the program, as far as the machine goes.
    InstallHostServices(PlainHostServices());
    if (!SetDefaultPaths(dir.c_str()))
        BadArguments("the start directory '" + dir + "' is too long");
    CreateFrontEndState();

    bool ram_image = false;
    for (const Step& step : steps)
        ram_image = ram_image || step.kind == StepKind::RamImage;
    if (ram_image)
        ResetChips();
    else
        BuildMachine();

    Runner runner;
    runner.host_start = std::chrono::steady_clock::now();
    runner.cycles_at_start = CycleCount;

    for (const Step& step : steps) {
        switch (step.kind) {
        case StepKind::RamImage: {
            std::vector<uint8_t> image = ReadWholeFile(step.file);
            if (image.size() != 0x10000) {
                std::fprintf(stderr, "ravlox-headless: '%s' is not a 64 KB image\n",
                             step.file.c_str());
                return ExitBadArguments;
            }
            std::memcpy(MainMemory, image.data(), image.size());
            ResetCpu();  // from the image's own reset vector
        } break;
        case StepKind::Load: {
            std::vector<uint8_t> data = ReadWholeFile(step.file);
            if (step.address + static_cast<long>(data.size()) > 0x10000) {
                std::fprintf(stderr, "ravlox-headless: '%s' does not fit at 0x%04lX\n",
                             step.file.c_str(), step.address);
                return ExitBadArguments;
            }
            std::memcpy(MainMemory + step.address, data.data(), data.size());
        } break;
        case StepKind::Pc: ProgramCounter = static_cast<uint16_t>(step.address); break;
        case StepKind::Run: runner.Run(step.cycles); break;
        case StepKind::RunUntilLoop: {
            int status = runner.RunUntilLoop(step.cycles);
            if (status != ExitOk)
                return status;
        } break;
        case StepKind::PrintCpu:
            std::printf("PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X CYCLES=%lld\n", ProgramCounter,
                        Accumulator, XReg, YReg, StackReg, PSR,
                        static_cast<long long>(CycleCount));
            break;
        case StepKind::Speed: runner.PrintSpeed(); break;
        }
        std::fflush(stdout);
    }
    return ExitOk;
}
