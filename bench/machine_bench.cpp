// ravlox-machine-bench: one bench workload on the machine layer alone (no
// SDL, no host or device code), for measuring the emulation where no
// profiler of the host's can go: built statically for the handheld's ARM
// and run under qemu-arm by bench/arm-run.sh, and natively by the tests.
//
// Usage: ravlox-machine-bench WORKLOAD SECONDS FILE
//   cpu     FILE is a 64 KB image run from 0x400 (the functional test)
//   raster  FILE is a 64 KB image run from its reset vector (our raster
//           program: the palette rewritten on every line of a mode 2 screen)
//   mode7   FILE is a start directory: the test OS idle at its prompt
//   mode1   the same, with f1 (mode 1) and SHIFT+f0 (three tones and noise)
//   disc    FILE is a start directory holding blank.ssd, read whole by *T0050
// The workload's own set-up (typing, key presses) is done first; then
// SECONDS of emulated time are run. The set-up is the same for any
// SECONDS, so the difference of two runs is the cost of the difference of
// their times. Prints what the run did, as NAME=value lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/sysvia.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "disc/disc8271.h"
#include "disc/discimage.h"
#include "sound/soundchip.h"
#include "video/video.h"

namespace {

constexpr int64_t CyclesPerSecond = 2000000;
constexpr int64_t KeyHoldCycles = 120000;  // 60 ms down, 60 ms up, as the runner types
constexpr uint16_t RasterFrameCount = 0x70;  // the raster program counts its fields here

int Usage()
{
    std::fprintf(stderr, "usage: ravlox-machine-bench cpu|raster|mode7|mode1|disc SECONDS FILE\n");
    return 2;
}

void Run(int64_t cycles)
{
    const int64_t end = CycleCount + cycles;
    while (CycleCount < end)
        ExecuteInstructions();
}

struct Key {
    int row, column;
    bool shift;
};

// A key held and let go, with SHIFT round it when asked.
void Stroke(const Key& key)
{
    if (key.shift)
        MatrixKeyDown(0, 0);
    MatrixKeyDown(key.row, key.column);
    Run(KeyHoldCycles);
    MatrixKeyUp(key.row, key.column);
    if (key.shift)
        MatrixKeyUp(0, 0);
    Run(KeyHoldCycles);
}

// The few characters the disc workload types (caps lock is on from the
// start).
bool TypeText(const char* text)
{
    for (const char* p = text; *p; ++p) {
        Key key{};
        switch (*p) {
        case '*': key = {4, 8, true}; break;
        case 'T': key = {2, 3, false}; break;
        case '0': key = {2, 7, false}; break;
        case '5': key = {1, 3, false}; break;
        case '\n': key = {4, 9, false}; break;
        default: return false;
        }
        Stroke(key);
    }
    return true;
}

bool LoadImage(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "ravlox-machine-bench: cannot read '%s'\n", path);
        return false;
    }
    const size_t got = std::fread(MainMemory, 1, 0x10000, f);
    std::fclose(f);
    if (got != 0x10000) {
        std::fprintf(stderr, "ravlox-machine-bench: '%s' is not a 64 KB image\n", path);
        return false;
    }
    return true;
}

bool StartOs(const char* dir)
{
    if (SetDefaultPaths(dir) != 1) {
        std::fprintf(stderr, "ravlox-machine-bench: start directory '%s' is too long\n", dir);
        return false;
    }
    BuildMachine();
    // The test OS's start-up, then its prompt.
    Run(CyclesPerSecond / 2);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    const std::string workload = argv[1];
    char* end = nullptr;
    const long milliseconds = std::strtol(argv[2], &end, 10) * 1000;
    const char* file = argv[3];
    if (end == argv[2] || *end || milliseconds < 0 || milliseconds > 1000000)
        return Usage();

    InstallHostServices(nullptr);
    ResetPlainHost();
    // Only the processor's own test draws no picture: its memory is not one.
    if (workload == "cpu")
        setenv("TolmVideoRefreshFreq", "1000000", 1);
    else
        unsetenv("TolmVideoRefreshFreq");

    if (workload == "cpu" || workload == "raster") {
        ResetChips();
        if (!LoadImage(file))
            return 2;
        ProgramCounter = workload == "cpu" ? 0x400
                                           : static_cast<uint16_t>(MainMemory[0xFFFC] |
                                                                   MainMemory[0xFFFD] << 8);
        // The raster program first fills its screen.
        if (workload == "raster")
            Run(CyclesPerSecond / 2);
    } else if (workload == "mode7") {
        if (!StartOs(file))
            return 2;
    } else if (workload == "mode1") {
        if (!StartOs(file))
            return 2;
        Stroke({7, 1, false});  // f1
        Stroke({2, 0, true});   // SHIFT+f0
    } else if (workload == "disc") {
        if (!StartOs(file))
            return 2;
        const std::string image = std::string(file) + "/blank.ssd";
        if (InsertDiscImage(image.c_str(), 0) != 1)
            return 2;
        TypeText("*T0050\n");
    } else {
        return Usage();
    }

    const int64_t start = CycleCount;
    const uint64_t samples_before = PlainHost.samples_pushed;
    const unsigned frames_before = MainMemory[RasterFrameCount] | MainMemory[RasterFrameCount + 1] << 8;
    Run(milliseconds * (CyclesPerSecond / 1000));
    const int64_t cycles = CycleCount - start;
    std::printf("WORKLOAD=%s\n", workload.c_str());
    std::printf("EMULATED_MS=%lld\n", static_cast<long long>(cycles / (CyclesPerSecond / 1000)));
    std::printf("SAMPLES=%llu\n",
                static_cast<unsigned long long>(PlainHost.samples_pushed - samples_before));
    if (workload == "raster") {
        const unsigned frames = MainMemory[RasterFrameCount] | MainMemory[RasterFrameCount + 1] << 8;
        std::printf("RASTER_FIELDS=%u\n", (frames - frames_before) & 0xFFFF);
    }
    if (workload == "disc")
        std::printf("DISC_TRACK=%d\n", Internal_CurrentTrack[0]);  // how far the read has come
    int sounding = 0;
    for (const SoundChannel& ch : SoundChannels)
        sounding += ch.Active;
    std::printf("SOUNDING_CHANNELS=%d\n", sounding);
    // The colours of the picture, as the plain host holds it: what was drawn.
    bool seen[256] = {};
    int distinct = 0;
    for (const auto& line : PlainHost.screen) {
        for (const uint8_t c : line) {
            distinct += !seen[c];
            seen[c] = true;
        }
    }
    std::printf("SCREEN_COLOURS=%d\n", distinct);
    // In mode 7, the text on the screen (control codes as blanks), so that a
    // run can be seen to have done its work (the disc read's answer).
    if (workload != "cpu" && workload != "raster") {
        const int start = (((CRTC_ScreenStartHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_ScreenStartLow;
        for (int r = 0; r < 25; ++r) {
            const uint8_t* bytes = TeletextMemoryView(start + 40 * r, 40);
            char text[41];
            for (int i = 0; i < 40; ++i) {
                const int c = bytes[i] & 0x7F;
                text[i] = c < 0x20 ? ' ' : c == 0x7F ? '#' : static_cast<char>(c);
            }
            text[40] = 0;
            std::printf("TEXT=%s\n", text);
        }
    }
    return 0;
}
