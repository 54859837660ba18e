// The save-state file: a UEF container of our chunks, written from the
// machine as it stands and read back into it.
//
// Reading is in two passes. The first walks the container and checks every
// chunk's length against the image (and our own chunk's version and size)
// without touching the machine; only an image that passes is applied, after
// a full machine reset, by the chips' own restore entries. A field a chunk
// is too short to hold keeps its reset value.
#include "state/savestate.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/support.h"
#include "disc/disc8271.h"
#include "sound/soundchip.h"
#include "state/stateio.h"
#include "video/video.h"

namespace {

enum : uint16_t {
    ChunkCpu = 0x0460,
    ChunkRomSelect = 0x0461,
    ChunkMainMemory = 0x0462,
    ChunkSidewaysRam = 0x0466,
    ChunkVia = 0x0467,
    ChunkVideo = 0x0468,
    ChunkZeros = 0x046A,
    ChunkSound = 0x046B,
    ChunkCreator = 0x046C,
    ChunkDisc = 0x046E,
    // Ours: the exact values the chunks above cannot hold. Readers that do
    // not know it skip it, as the container allows.
    ChunkExact = 0x0470,
};

constexpr char Magic[10] = "UEF File!";  // with its terminating zero
constexpr unsigned UefVersion = 0x000A;
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t ChunkHeadSize = 6;

template <typename Body> void WriteChunk(std::vector<uint8_t>& out, uint16_t id, Body body)
{
    StateWriter w(out);
    w.U16(id);
    const std::size_t length_at = out.size();
    w.U32(0);
    const std::size_t start = out.size();
    body(w);
    const uint32_t length = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i)
        out[length_at + i] = static_cast<uint8_t>(length >> (8 * i));
}

// Our own chunk: its version, then each chip's exact state in a fixed
// order and a fixed size for the version.
void WriteExactBody(StateWriter& w, unsigned version = StateExactVersion)
{
    w.U16(static_cast<uint16_t>(version));
    SaveCpuExact(w);
    SaveMemoryExact(w);
    SaveVideoExact(w);
    SaveSysViaExact(w);
    SaveUserViaExact(w);
    SaveSoundExact(w);
    SaveDisc8271Exact(w);
    SaveAdcExact(w);
    // Version 2: the monitor's phase and the cursor's frame count.
    if (version >= 2)
        SaveVideoMonitor(w);
}

// The chunk's length for each version this program reads (1 and 2).
std::size_t ExactBodySize(unsigned version = StateExactVersion)
{
    static const std::size_t sizes[2] = {[] {
                                              std::vector<uint8_t> body;
                                              StateWriter w(body);
                                              WriteExactBody(w, 1);
                                              return body.size();
                                          }(),
                                          [] {
                                              std::vector<uint8_t> body;
                                              StateWriter w(body);
                                              WriteExactBody(w, 2);
                                              return body.size();
                                          }()};
    return version == 1 ? sizes[0] : sizes[1];
}

struct ChunkRef {
    uint16_t id;
    const uint8_t* data;
    std::size_t size;
};

}  // namespace

std::size_t StateExactChunkSize() { return ExactBodySize(); }

std::vector<uint8_t> SerialiseMachineState(StateChunks chunks, void (*stage_done)(int, void*),
                                           void* context)
{
    auto done = [&](int stage) {
        if (stage_done)
            stage_done(stage, context);
    };
    std::vector<uint8_t> out;
    out.reserve(HeaderSize + 16 * 16391 + 33000 + 4096);
    {
        StateWriter w(out);
        w.Bytes(Magic, sizeof Magic);
        w.U16(UefVersion);
    }
    WriteChunk(out, ChunkCreator, [](StateWriter& w) {
        w.Bytes("Ravlox-GP2X", 11);
        w.U8(0);
        w.Bytes("..", 2);
        w.U8(0);
        w.U8(0x05);
    });
    WriteChunk(out, ChunkZeros, [](StateWriter& w) { w.Zeros(16); });
    done(1);

    WriteChunk(out, ChunkCpu, SaveCpuChunk);
    done(2);

    // A paged area written since it was selected is newer than its bank:
    // it goes back into the bank before the banks are written.
    CopyDirtyPagedBankBack();
    WriteChunk(out, ChunkRomSelect, SavePagedRomSelectChunk);
    WriteChunk(out, ChunkMainMemory, SaveMainMemoryChunk);
    for (int bank = 0; bank < 16; ++bank) {
        if (!RomWritable[bank])
            continue;
        std::printf("Saving Sideways ram bank %d\n", bank);
        WriteChunk(out, ChunkSidewaysRam, [bank](StateWriter& w) { SaveSidewaysBankChunk(w, bank); });
    }
    done(3);

    WriteChunk(out, ChunkVideo, SaveVideoChunk);
    done(4);

    WriteChunk(out, ChunkVia, [](StateWriter& w) {
        w.U8(0);
        SaveSysViaChunk(w);
    });
    WriteChunk(out, ChunkVia, [](StateWriter& w) {
        w.U8(1);
        SaveUserViaChunk(w);
    });
    done(5);

    WriteChunk(out, ChunkSound, SaveSoundChunk);
    done(6);

    WriteChunk(out, ChunkDisc, SaveDisc8271Chunk);
    if (chunks == StateChunks::WithOwn)
        WriteChunk(out, ChunkExact, [](StateWriter& w) { WriteExactBody(w); });
    done(7);
    return out;
}

namespace {

// Every state this program writes holds these; a UEF file without one of
// them (a tape image, a header alone, a state cut at a chunk's end) is no
// machine to go on with, and loading it would only leave that part reset.
struct NeededChunk {
    uint16_t id;
    int via;  // for the VIA chunks: 0 System, 1 User; else -1
    const char* what;
};
constexpr NeededChunk NeededChunks[] = {
    {ChunkCpu, -1, "processor"},       {ChunkRomSelect, -1, "paged ROM select"},
    {ChunkMainMemory, -1, "main memory"}, {ChunkVideo, -1, "video"},
    {ChunkVia, 0, "System VIA"},       {ChunkVia, 1, "User VIA"},
    {ChunkSound, -1, "sound chip"},    {ChunkDisc, -1, "disc controller"},
};

bool HoldsEveryChipsChunk(const std::vector<ChunkRef>& chunks, std::string* reason)
{
    std::string missing;
    int count = 0;
    for (const NeededChunk& need : NeededChunks) {
        bool found = false;
        for (const ChunkRef& c : chunks) {
            if (c.id != need.id)
                continue;
            // The loader takes any VIA number but 0 as the User VIA's.
            if (need.via < 0 || (c.size > 0 && (c.data[0] == 0) == (need.via == 0))) {
                found = true;
                break;
            }
        }
        if (found)
            continue;
        char text[48];
        std::snprintf(text, sizeof text, "%s%s (0x%04X)", count ? ", " : "", need.what, need.id);
        missing += text;
        ++count;
    }
    if (count == 0)
        return true;
    *reason = Format("This UEF file is not a saved state: it has no %s chunk%s.", missing.c_str(),
                     count > 1 ? "s" : "");
    return false;
}

// The first pass: the container's shape, nothing applied.
// On success *exact is the index of our own chunk (the last, if more than
// one), or -1.
bool ParseImage(const uint8_t* data, std::size_t size, std::vector<ChunkRef>* chunks,
                long* exact, unsigned* uef_version, std::string* reason)
{
    char text[200];
    // Fewer than ten bytes compare as "BlankFile", which is not the magic.
    if (!data || size < sizeof Magic || std::memcmp(data, Magic, sizeof Magic) != 0) {
        *reason = "This file is not an UEF File!";
        return false;
    }
    if (size < HeaderSize) {
        *reason = "The state file is truncated: it ends inside its header.";
        return false;
    }
    *uef_version = data[10] | (data[11] << 8);
    std::size_t pos = HeaderSize;
    *exact = -1;
    while (pos < size) {
        if (size - pos < ChunkHeadSize) {
            std::snprintf(text, sizeof text,
                          "The state file is truncated: it ends inside a chunk's head at byte %zu.",
                          pos);
            *reason = text;
            return false;
        }
        const uint16_t id = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        const uint32_t length = static_cast<uint32_t>(data[pos + 2]) |
                                (static_cast<uint32_t>(data[pos + 3]) << 8) |
                                (static_cast<uint32_t>(data[pos + 4]) << 16) |
                                (static_cast<uint32_t>(data[pos + 5]) << 24);
        // Lengths are unsigned 32-bit and the end is worked out in 64 bits:
        // it can neither wrap round nor stand still.
        const uint64_t start = static_cast<uint64_t>(pos) + ChunkHeadSize;
        const uint64_t end = start + length;
        if (end > size) {
            std::snprintf(text, sizeof text,
                          "The state file is truncated or damaged: chunk 0x%04X at byte %zu says "
                          "%" PRIu32 " bytes, but only %zu follow.",
                          id, pos, length, size - static_cast<std::size_t>(start));
            *reason = text;
            return false;
        }
        chunks->push_back({id, data + start, length});
        if (id == ChunkExact) {
            const ChunkRef& c = chunks->back();
            const unsigned version = c.size >= 2 ? c.data[0] | (c.data[1] << 8) : 0;
            if (version > StateExactVersion) {
                std::snprintf(text, sizeof text,
                              "This state was saved by a newer Ravlox (its own chunk is version "
                              "%u; this one reads up to %u).",
                              version, StateExactVersion);
                *reason = text;
                return false;
            }
            // Version 1 lacks the monitor's phase and holds the sound's
            // fractions as doubles (RestoreSoundExact reads either).
            if (version < 1 || c.size != ExactBodySize(version)) {
                std::snprintf(text, sizeof text,
                              "The state file is damaged: its Ravlox chunk (version %u, %zu bytes) "
                              "is not one this program wrote.",
                              version, c.size);
                *reason = text;
                return false;
            }
            *exact = static_cast<long>(chunks->size()) - 1;  // the last one counts
        }
        pos = static_cast<std::size_t>(end);
    }
    return HoldsEveryChipsChunk(*chunks, reason);
}

}  // namespace

namespace {

// A full machine reset, and what it carries over brought to its power-on
// value too: a load gives the same machine whatever was loaded or ran
// before it. (BREAK keeps the machine reset alone.)
void ResetForLoad()
{
    ResetMachine();
    Disc8271ResetForLoad();
    VideoResetForLoad();
    ResetSoundForLoad();
    // Counts of 1 MHz accesses, kept by our own chunk: from here on.
    SlowReadCounter = 0;
    SlowWriteCounter = 0;
}

}  // namespace

bool RestoreMachineState(const uint8_t* data, std::size_t size, std::string* reason)
{
    std::string why;
    std::vector<ChunkRef> chunks;
    long exact_index = -1;
    unsigned uef_version = 0;
    if (!ParseImage(data, size, &chunks, &exact_index, &uef_version, &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    if (reason)
        reason->clear();

    // From here the image is known to be whole: the machine is reset and
    // every chunk applied in the file's order.
    ResetForLoad();
    std::printf("UEF Version %u\n", uef_version);
    bool disc_seen = false;
    bool disc_consistent = false;
    for (const ChunkRef& c : chunks) {
        StateReader r(c.data, c.size);
        switch (c.id) {
        case ChunkZeros:
            std::printf("A\n");
            ResetCpu();
            Disc8271ResetForLoad();
            break;
        case ChunkCpu:
            std::printf("B\n");
            RestoreCpuChunk(r);
            break;
        case ChunkRomSelect:
            std::printf("C\n");
            RestorePagedRomSelectChunk(r);
            break;
        case ChunkMainMemory:
            std::printf("D\n");
            RestoreMainMemoryChunk(r);
            break;
        case ChunkSidewaysRam:
            std::printf("E\n");
            RestoreSidewaysBankChunk(r);
            break;
        case ChunkVia: {
            std::printf("F\n");
            uint32_t number;
            if (!r.Read8(number))
                break;
            if (number == 0)
                RestoreSysViaChunk(r);
            else
                RestoreUserViaChunk(r);
            break;
        }
        case ChunkVideo:
            std::printf("G\n");
            RestoreVideoChunk(r);
            break;
        case ChunkSound:
            std::printf("H\n");
            RestoreSoundChunk(r);
            break;
        case ChunkDisc:
            std::printf("I\n");
            disc_seen = true;
            disc_consistent = RestoreDisc8271Chunk(r) == 1;
            break;
        default: break;  // ours comes last; unknown chunks are skipped
        }
    }

    if (exact_index >= 0) {
        const ChunkRef* exact = &chunks[static_cast<std::size_t>(exact_index)];
        // The exact values override what the chunks above held in their
        // narrower forms. The processor's comes first: it sets CycleCount,
        // from which every deadline after it is kept.
        const unsigned version = exact->data[0] | (exact->data[1] << 8);
        StateReader r(exact->data + 2, exact->size - 2);
        RestoreCpuExact(r);
        RestoreMemoryExact(r);
        RestoreVideoExact(r);
        RestoreSysViaExact(r);
        RestoreUserViaExact(r);
        RestoreSoundExact(r, version);
        // The controller's transfer is only ours to set when the drives hold
        // what it was working on.
        RestoreDisc8271Exact(r, disc_seen && disc_consistent);
        RestoreAdcExact(r);
        if (version >= 2)
            RestoreVideoMonitor(r);
        else
            MonitorElapsed = MonitorPhaseForNextPulse();
    }

    // The interrupt lines follow the chips as they now stand (the processor
    // chunk's copies are not trusted), and so do the keyboard LEDs.
    ViaRefreshInterrupt(SysVia, SysViaKind);
    ViaRefreshInterrupt(UserVia, UserViaKind);
    Disc8271RefreshNmi();
    SysViaRefreshLeds();
    ChipsMayHaveChanged();
    std::fflush(stdout);
    return true;
}
