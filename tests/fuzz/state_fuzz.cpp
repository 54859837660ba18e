// The save-state reader: any bytes as a state file image.
//
// The machine is the test OS's (ROMs from the project's own firmware, a
// folder of its own), set running once at start. For each input:
//
//  - RestoreMachineState either refuses it, with a one-line reason, and
//    the machine must be exactly as it was (its serialisation, our own
//    chunk included, is the same before and after), or takes it, with no
//    reason;
//  - a state taken is saved again, and that save restored gives the same
//    bytes once more (nothing a file can hold is read back differently);
//  - a state taken gives the same machine when the last state taken before
//    it is loaded first (nothing of an earlier load shows through: a load
//    brings every field to a known value before the file is applied);
//  - the machine then runs one field and a little more with the restored
//    chips (the processor held in a loop of its own in the paged area,
//    interrupts masked but the 8271's NMIs, so that no program can end the
//    process): the video's row and beam, the 8271's transfer, the VIAs'
//    counters and the sound generators work on from what was restored.
//
// Memory safety comes from the sanitizers; a hang (a deadline restored from
// the distant past, say) from libFuzzer's timeout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "state/savestate.h"
#include "state/state_machine.h"

namespace {

bool Ready = false;
// The last input taken, loaded before the next one taken to show that the
// order of loads does not matter.
std::vector<uint8_t> LastTaken;

void Setup()
{
    const std::string root = fuzz::Scratch() + "/state";
    fuzz::MakeDirectory(root);
    FUZZ_CHECK(state_machine::MakeTree(root, RAVLOX_TESTOS_ROM), "cannot lay out %s", root.c_str());
    state_machine::FreshMachine();
    // No sideways RAM: states (and seeds) stay near the 32 KB of main
    // memory. A file's bank chunks make banks RAM again as they load.
    for (int& w : RomWritable)
        w = 0;
    state_machine::RunFor(2000000);
    Ready = true;
}

// The chunk a byte of a state file is in, and the byte's place in its data,
// for the reports.
std::string WhereIn(const std::vector<uint8_t>& file, size_t at)
{
    size_t p = 12;
    while (p + 6 <= file.size()) {
        const size_t n = file[p + 2] | (file[p + 3] << 8) | (file[p + 4] << 16) |
                         (static_cast<size_t>(file[p + 5]) << 24);
        if (at < p + 6 + n) {
            char text[64];
            std::snprintf(text, sizeof text, "chunk 0x%04X byte %zu",
                          static_cast<unsigned>(file[p] | (file[p + 1] << 8)),
                          at < p + 6 ? 0 : at - p - 6);
            return text;
        }
        p += 6 + n;
    }
    return "the header";
}

void KeepHostRecordsSmall()
{
    PlainHost.boxes.clear();
    PlainHost.captured_samples.clear();
    PlainHost.capture_samples = false;
}

// One field and a little more of the chips with the processor in a loop
// of its own at 0x8000 (JMP 0x8000), IRQs masked; the 8271's NMIs are
// taken by the test OS's handler, which returns to the loop.
void RunChips()
{
    MainMemory[0x8000] = 0x4C;
    MainMemory[0x8001] = 0x00;
    MainMemory[0x8002] = 0x80;
    ProgramCounter = 0x8000;
    PSR |= FlagI;
    NmiLatch = 0;
    // The test OS's NMI handler stores the controller's bytes through its
    // pointer at 0x90: kept in low RAM, away from the loop and the I/O
    // pages (a field moves it by a few hundred bytes at most).
    MainMemory[0x90] = 0x00;
    MainMemory[0x91] = 0x04;
    const int64_t end = CycleCount + 45000;
    while (CycleCount < end) {
        RunInstructions(64);
        // An NMI handler returns to the loop; it must not be left elsewhere.
        if (ProgramCounter < 0x8000 || ProgramCounter > 0x8002) {
            if (NmiLatch == 0) {
                ProgramCounter = 0x8000;
                PSR |= FlagI;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file may set CycleCount as far on as 2^62 (the reader's limit);
    // a machine that has run on from there is set up again, as no program
    // comes near 2^61 cycles (36 000 years).
    if (!Ready || CycleCount > (int64_t{1} << 61))
        Setup();
    KeepHostRecordsSmall();

    const std::vector<uint8_t> before = SerialiseMachineState(StateChunks::WithOwn);
    // The clocks that run on through a load of a file without our own
    // chunk: put back for the second load, as "alone" means from here.
    const int64_t cycles_before = CycleCount;
    const int64_t sample_base_before = SampleClockBase;
    const int frames_before = FrameCounter;
    std::string reason = "(not set)";
    const bool taken = RestoreMachineState(data, size, &reason);
    if (!taken) {
        FUZZ_CHECK(!reason.empty() && reason.find('\n') == std::string::npos,
                   "a refusal gives one line: '%s'", reason.c_str());
        const std::vector<uint8_t> after = SerialiseMachineState(StateChunks::WithOwn);
        FUZZ_CHECK(after == before, "a refused file changed the machine (%s)", reason.c_str());
        return 0;
    }
    FUZZ_CHECK(reason.empty(), "a state taken gives no reason: '%s'", reason.c_str());

    const std::vector<uint8_t> saved = SerialiseMachineState(StateChunks::WithOwn);

    // The same input after the one before it: the same machine.
    if (!LastTaken.empty()) {
        std::string ignored;
        RestoreMachineState(LastTaken.data(), LastTaken.size(), &ignored);
        CycleCount = cycles_before;
        SampleClockBase = sample_base_before;
        FrameCounter = frames_before;
        FUZZ_CHECK(RestoreMachineState(data, size, &ignored), "a state taken once is refused: %s",
                   ignored.c_str());
        const std::vector<uint8_t> after_other = SerialiseMachineState(StateChunks::WithOwn);
        size_t differs = 0;
        while (differs < saved.size() && differs < after_other.size() &&
               saved[differs] == after_other[differs])
            ++differs;
        if (after_other != saved) {
            // The input reported needs the one before it to show the fault
            // (run both: fuzz_state PREVIOUS INPUT).
            const char* prefix = std::getenv("RAVLOX_FUZZ_ARTIFACTS");
            const std::string kept = std::string(prefix ? prefix : "./") + "previous-input";
            if (std::FILE* f = std::fopen(kept.c_str(), "wb")) {
                std::fwrite(LastTaken.data(), 1, LastTaken.size(), f);
                std::fclose(f);
            }
        }
        FUZZ_CHECK(after_other == saved,
                   "a state loaded after another (kept as the artifacts' previous-input) differs "
                   "from it loaded alone (%s)",
                   WhereIn(saved, differs).c_str());
    }
    LastTaken.assign(data, data + size);

    std::string again_reason;
    FUZZ_CHECK(RestoreMachineState(saved.data(), saved.size(), &again_reason),
               "our own save of a restored state is refused: %s", again_reason.c_str());
    const std::vector<uint8_t> again = SerialiseMachineState(StateChunks::WithOwn);
    size_t at = 0;
    while (at < saved.size() && at < again.size() && saved[at] == again[at])
        ++at;
    FUZZ_CHECK(again == saved, "a save restored does not save the same (%s, %zu/%zu bytes)",
               WhereIn(saved, at).c_str(), saved.size(), again.size());

    RunChips();
    KeepHostRecordsSmall();
    return 0;
}
