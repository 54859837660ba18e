// The configuration and mapping file reader: the input is the text of a
// startup script or .kbd file (any bytes, any line lengths). Each run starts
// from the built-in state (the paths under the target's own start
// directory, the default mappings, every option as at start-up), so that a
// line that moves a path or sets an option cannot change what a later input
// sees.
//
// The text is read three ways: from a file with load_config_file, from
// memory with read_config_stream (fmemopen), and as the default mapping file
// and the disc's own mapping file when load_disc_with_config loads a disc.
// The first two must end in the same state, and so must the text read from
// memory after a UTF-8 byte-order mark. After every read the settings must
// be ones the options can produce.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "disc/disc_builder.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "fuzz_support.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "video/render.h"

namespace {

struct HookRecord {
    int clock = 0, clock_sets = 0, volume = 0, volume_sets = 0, flipped = -1, flip_calls = 0;
    bool operator==(const HookRecord& o) const
    {
        return clock == o.clock && clock_sets == o.clock_sets && volume == o.volume &&
               volume_sets == o.volume_sets && flipped == o.flipped && flip_calls == o.flip_calls;
    }
};
HookRecord Recorded;

// The options may only hand the host values inside their ranges.
const ConfigHooks RecordingHooks = {
    [](int mhz) {
        FUZZ_CHECK(mhz >= 100 && mhz <= 240, "clock %d MHz set", mhz);
        Recorded.clock = mhz;
        ++Recorded.clock_sets;
    },
    []() { return Recorded.clock; },
    [](int volume) {
        FUZZ_CHECK(volume >= 0 && volume <= 100 && volume % 2 == 0, "volume %d set", volume);
        Recorded.volume = volume;
        ++Recorded.volume_sets;
    },
    []() { return Recorded.volume; },
    [](int flipped) {
        FUZZ_CHECK(flipped == 0 || flipped == 1, "toolkit flipped %d", flipped);
        Recorded.flipped = flipped;
        ++Recorded.flip_calls;
    },
    nullptr,
};

char* const PathSettings[] = {BASE_DIR,           GUI_FONT_LOC,      GUI_OWL_LOC,
                              ROM_CONFIG_LOC,     ROMS_DIR,          DEFAULT_CONFIG_LOC,
                              FORCED_CONFIG_LOC,  DISC_IMAGES_DIR,   SAVES_DIR,
                              KBD_MAPPINGS_DIR,   VIRTUAL_KEYBOARD_LOC};

struct State {
    std::vector<std::string> paths;
    std::vector<int> buttons, keys, held;
    HookRecord hooks;
    int cursor, placement, flipped, stick, tab0, tab1;
    std::string image0;

    bool operator==(const State& o) const
    {
        return paths == o.paths && buttons == o.buttons && keys == o.keys && held == o.held &&
               hooks == o.hooks && cursor == o.cursor && placement == o.placement &&
               flipped == o.flipped && stick == o.stick && tab0 == o.tab0 && tab1 == o.tab1 &&
               image0 == o.image0;
    }
};

State Snapshot()
{
    State s;
    for (const char* p : PathSettings)
        s.paths.push_back(p);
    for (const ButtonMapEntry& e : ButtonMap) {
        s.buttons.push_back(e.gp2xButton);
        s.keys.push_back(e.key);
    }
    s.held.assign(HeldKeySlots, HeldKeySlots + ButtonMapSize);
    s.hooks = Recorded;
    s.cursor = CursorDisabled;
    s.placement = VerticalPlacement;
    s.flipped = IsFlipped(FrontEnd);
    s.stick = get_stick_mode();
    s.tab0 = DriveWritable[0];
    s.tab1 = DriveWritable[1];
    s.image0 = DriveImagePath[0];
    return s;
}

std::string Start() { return fuzz::Scratch() + "/start"; }

// The built-in state, as at start-up.
void Reset()
{
    Recorded = HookRecord{};
    InstallConfigHooks(&RecordingHooks);
    InstallHostServices(nullptr);
    ResetPlainHost();
    CreateFrontEndState();
    ClearFlipped(FrontEnd);
    FrontEnd->BootShiftHeld = 0;
    MatrixKeyUp(0, 0);
    CursorDisabled = 0;
    SetVerticalPlacement(3);
    reset_stick_state();
    reset_button_map();
    rebuild_held_slots();
    for (int d = 0; d < DiscDrives; ++d) {
        EmptyDrive(d);
        DriveImagePath[d][0] = '\0';
        DriveHeads[d] = 1;
        DriveWritable[d] = 0;
    }
    FUZZ_CHECK(SetDefaultPaths(Start().c_str()) == 1, "default paths under %s", Start().c_str());
}

// What every read must leave: paths that fit, the map's buttons in their
// fixed order with keys that have names (or the unknown-name code), the
// held slots rebuilt from the map, options inside their ranges.
void CheckSettings(const State& built_in)
{
    const State s = Snapshot();
    for (size_t i = 0; i < s.paths.size(); ++i)
        FUZZ_CHECK(s.paths[i].size() <= static_cast<size_t>(PathSettingMax), "path %zu: %zu chars",
                   i, s.paths[i].size());
    FUZZ_CHECK(s.paths[0] == built_in.paths[0], "BASE_DIR changed to '%s'", s.paths[0].c_str());
    FUZZ_CHECK(s.buttons == built_in.buttons, "the map's buttons changed");
    for (int key : s.keys)
        FUZZ_CHECK(key == KeyCodeNone || std::strcmp(keycode_to_name(key), "UNKNOWN") != 0,
                   "key code %d has no name", key);
    // Every read ends by rebuilding the held-key slots from the map.
    rebuild_held_slots();
    FUZZ_CHECK(std::vector<int>(HeldKeySlots, HeldKeySlots + ButtonMapSize) == s.held,
               "the held-key slots were not rebuilt after the read");
    FUZZ_CHECK(s.cursor == 0 || s.cursor == 1, "cursor %d", s.cursor);
    FUZZ_CHECK(s.placement >= 0 && s.placement <= 3, "placement %d", s.placement);
    FUZZ_CHECK(s.stick >= 0 && s.stick <= 3, "stick %d", s.stick);
    FUZZ_CHECK((s.tab0 == 0 || s.tab0 == 1) && (s.tab1 == 0 || s.tab1 == 1), "tabs %d %d", s.tab0,
               s.tab1);
    if (s.hooks.flip_calls > 0)
        FUZZ_CHECK(s.flipped == s.hooks.flipped, "toolkit told %d, screen %d", s.hooks.flipped,
                   s.flipped);
}

void Initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::MakeDirectory(Start());
    for (const char* sub : {"/config", "/discs", "/kbd", "/roms", "/saves"})
        fuzz::MakeDirectory(Start() + sub);
    // A small catalogued disc for load_disc_with_config.
    disc_builder::Side side(2);
    disc_builder::Catalogue catalogue;
    catalogue.title = "FUZZ";
    catalogue.Add("GAME", std::vector<uint8_t>(300, 0x47));
    side.WriteCatalogue(catalogue);
    FUZZ_CHECK(disc_builder::SaveImage(Start() + "/discs/game.ssd",
                                       disc_builder::SingleSidedImage(side)),
               "disc image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();

    // 1. From a file.
    Reset();
    const State built_in = Snapshot();
    const std::string file = Start() + "/lines.kbd";
    fuzz::WriteBytes(file, data, size);
    FUZZ_CHECK(load_config_file(file.c_str()), "load_config_file refused a readable file");
    CheckSettings(built_in);
    const State from_file = Snapshot();

    // 2. From memory: the same lines, the same outcome.
    Reset();
    FUZZ_CHECK(Snapshot() == built_in, "the state was not reset");
    std::vector<uint8_t> copy(data, data + size);
    if (std::FILE* stream = fmemopen(copy.data(), copy.size(), "r")) {
        read_config_stream(stream);
        std::fclose(stream);
        CheckSettings(built_in);
        FUZZ_CHECK(Snapshot() == from_file, "a stream and a file with the same text differ");
    }

    // 2a. With a byte-order mark before it: the same outcome again (unless
    // the text begins with a mark of its own, which is then text).
    static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
    if (size < 3 || std::memcmp(data, mark, 3) != 0) {
        Reset();
        std::vector<uint8_t> marked(mark, mark + 3);
        marked.insert(marked.end(), data, data + size);
        if (std::FILE* stream = fmemopen(marked.data(), marked.size(), "r")) {
            read_config_stream(stream);
            std::fclose(stream);
            CheckSettings(built_in);
            FUZZ_CHECK(Snapshot() == from_file, "a byte-order mark changed what the text does");
        }
    }

    // 3. As the default mapping file and the disc's own, with a disc loaded.
    Reset();
    fuzz::WriteBytes(Start() + "/config/default.kbd", data, size);
    fuzz::WriteBytes(Start() + "/discs/game.kbd", data, size);
    std::remove((Start() + "/config/forced.kbd").c_str());
    const int loaded = load_disc_with_config("game.ssd");
    CheckSettings(built_in);
    if (loaded) {
        FUZZ_CHECK(!std::string(DriveImagePath[0]).empty() && FrontEnd->BootShiftHeld == 1,
                   "disc loaded, but path '%s' shift %d", DriveImagePath[0],
                   FrontEnd->BootShiftHeld);
    } else {
        FUZZ_CHECK(DriveImagePath[0][0] == '\0' && DriveTracks[0][0][0].Sectors.empty(),
                   "a disc that was not loaded left '%s' in drive 0", DriveImagePath[0]);
        FUZZ_CHECK(!PlainHost.boxes.empty(), "a disc that was not loaded, without a message");
    }

    Reset();
    return 0;
}
