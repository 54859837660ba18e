// The steps that drive files: discs in the drives, saved states, and the
// machine written out as text.
#include <chrono>
#include <cstdio>
#include <string>

#include "controls/config.h"
#include "core/support.h"
#include "disc/discimage.h"
#include "host/main.h"
#include "machine_dump.h"
#include "pages/states.h"
#include "runner.h"

namespace {

int InsertDisc(const Step& step, int drive)
{
    int loaded = InsertDiscImage(step.text.c_str(), drive);
    if (loaded < 0) {
        std::fprintf(stderr, "ravlox-headless: '%s' is not a .ssd or .dsd image\n",
                     step.text.c_str());
        return ExitBadArguments;
    }
    return loaded == 0 ? ExitBadArguments : ExitOk;  // for 0 the loader has said why
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// --save-state and --save-plain-state: the file written whole, or the old
// one kept and the reason said. The host time it took is printed.
int SaveStateStep(const Step& step, StateChunks chunks)
{
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    if (!WriteStateFile(step.text.c_str(), chunks, &reason)) {
        std::fprintf(stderr, "ravlox-headless: Saving state FAILED: cannot write '%s': %s\n",
                     step.text.c_str(), reason.c_str());
        return ExitBadArguments;
    }
    std::printf("State saved to '%s' in %.1f ms\n", step.text.c_str(), MillisecondsSince(start));
    return ExitOk;
}

const StepDef FileRows[] = {
    {"--disc", "PATH", "insert a .ssd or .dsd image in drive 0 / 1", WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return InsertDisc(step, 0); }},
    {"--disc1", "PATH", nullptr, WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return InsertDisc(step, 1); }},
    {"--boot-disc", "PATH", "insert with its mapping files and boot it (SHIFT held)",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         // For a failed load the message has been given.
         return load_disc_with_config(step.text.c_str()) ? ExitOk : ExitBadArguments;
     }},
    {"--save-state", "FILE", "save the machine's state to FILE, as the menu does\n"
     "(written whole or not at all; exit 2 when it fails)", WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return SaveStateStep(step, StateChunks::WithOwn); }},
    {"--save-plain-state", "FILE", "the same with the standard chunks alone (no chunk\nof our own)",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return SaveStateStep(step, StateChunks::StandardOnly); }},
    {"--load-state", "FILE", "load a state as the menu does, drive 0's disc put\n"
     "back; exit 2, the machine untouched, when it fails", WaitsForWindows, nullptr,
     [](Runner& runner, const Step& step) {
         const auto start = std::chrono::steady_clock::now();
         std::string reason;
         if (!ReadStateFile(step.text.c_str(), &reason)) {
             std::fprintf(stderr, "ravlox-headless: Load state: %s ('%s')\n", reason.c_str(),
                          step.text.c_str());
             return ExitBadArguments;
         }
         std::printf("State loaded from '%s' in %.1f ms\n", step.text.c_str(),
                     MillisecondsSince(start));
         runner.RestartSpeed();
         return ExitOk;
     }},
    {"--dump-machine", "FILE", "write memory, banks and every chip's registers and\n"
     "internal state to FILE as text (deadlines from now)", WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         const std::string text = DescribeMachine();
         ScopedFile file(step.text.c_str(), "wb");
         if (!file.f || std::fwrite(text.data(), 1, text.size(), file.f) != text.size() ||
             !file.Close()) {
             std::fprintf(stderr, "ravlox-headless: cannot write '%s'\n", step.text.c_str());
             return ExitBadArguments;
         }
         return ExitOk;
     }},
};

}  // namespace

const StepGroup FileSteps = GroupOf(FileRows);
