// The configuration files: the line rules, every SET option with its
// messages, the paths, loading a disc with its mapping files, the start-up
// script and the writer. Every file and disc image is made here in a
// temporary directory.
#include "controls/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chips/sysvia.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "core/file_size_limit.h"
#include "core/flush_recorder.h"
#include "core/temp_dir.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "video/render.h"

namespace {

// ---- Recording hooks ---------------------------------------------------------------

struct HookRecord {
    int clock = 0;  // last clock set, 0 when never
    int clock_sets = 0;
    int volume = 0;
    int volume_sets = 0;
    int toolkit_flipped = -1;  // -1 until the toolkit is told
    int toolkit_calls = 0;
    std::string host_options;  // "name=value;" for each option the host took
};
HookRecord Recorded;

const ConfigHooks RecordingHooks = {
    [](int mhz) {
        Recorded.clock = mhz;
        ++Recorded.clock_sets;
    },
    []() { return Recorded.clock; },
    [](int volume) {
        Recorded.volume = volume;
        ++Recorded.volume_sets;
    },
    []() { return Recorded.volume; },
    [](int flipped) {
        Recorded.toolkit_flipped = flipped;
        ++Recorded.toolkit_calls;
    },
    // The host takes "scale" and nothing else here.
    [](const char* name, const char* value) {
        if (std::string(name) != "scale")
            return false;
        Recorded.host_options += std::string(name) + "=" + value + ";";
        return true;
    },
};

// ---- Helpers -----------------------------------------------------------------------

std::string Capture(const std::function<void()>& run)
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The output lines that start with prefix (or that do not, with keep false),
// so that the mapping trace lines can be looked at apart from the rest.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix,
                                           bool keep = true)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(text))
        if ((line.compare(0, prefix.size(), prefix) == 0) == keep)
            out.push_back(line);
    return out;
}

// The output without the mapping trace lines (ours and the map's own).
std::vector<std::string> Messages(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(text))
        if (line.compare(0, 7, "gp2x = ") != 0 && line.compare(0, 13, "apply_mapping") != 0)
            out.push_back(line);
    return out;
}

// What the reader and the options own, to show what a step changed and
// that a failure changed nothing.
struct Settings {
    std::vector<std::string> paths;
    std::vector<std::pair<int, int>> map;
    int clock, clock_sets, volume, volume_sets, cursor, placement, flipped, stick;
    int tab0, tab1;
    std::string image0, image1;

    bool operator==(const Settings& o) const
    {
        return paths == o.paths && map == o.map && clock == o.clock &&
               clock_sets == o.clock_sets && volume == o.volume &&
               volume_sets == o.volume_sets && cursor == o.cursor &&
               placement == o.placement && flipped == o.flipped && stick == o.stick &&
               tab0 == o.tab0 && tab1 == o.tab1 && image0 == o.image0 && image1 == o.image1;
    }
};

char* const AllPaths[] = {BASE_DIR,           GUI_FONT_LOC,      GUI_OWL_LOC,
                          ROM_CONFIG_LOC,     ROMS_DIR,          DEFAULT_CONFIG_LOC,
                          FORCED_CONFIG_LOC,  DISC_IMAGES_DIR,   SAVES_DIR,
                          KBD_MAPPINGS_DIR,   VIRTUAL_KEYBOARD_LOC};

Settings Snapshot()
{
    Settings s;
    for (const char* p : AllPaths)
        s.paths.push_back(p);
    for (const ButtonMapEntry& e : ButtonMap)
        s.map.emplace_back(e.gp2xButton, e.key);
    s.clock = Recorded.clock;
    s.clock_sets = Recorded.clock_sets;
    s.volume = Recorded.volume;
    s.volume_sets = Recorded.volume_sets;
    s.cursor = CursorDisabled;
    s.placement = VerticalPlacement;
    s.flipped = FrontEnd->Flipped;
    s.stick = get_stick_mode();
    s.tab0 = DriveWritable[0];
    s.tab1 = DriveWritable[1];
    s.image0 = DriveImagePath[0];
    s.image1 = DriveImagePath[1];
    return s;
}

// The built-in defaults, leaving the map in force as it is.
std::vector<std::pair<int, int>> DefaultMap()
{
    ButtonMapEntry saved[ButtonMapSize];
    std::memcpy(saved, ButtonMap, sizeof saved);
    reset_button_map();
    std::vector<std::pair<int, int>> map;
    for (const ButtonMapEntry& e : ButtonMap)
        map.emplace_back(e.gp2xButton, e.key);
    std::memcpy(ButtonMap, saved, sizeof saved);
    return map;
}

// The map with some buttons changed.
std::vector<std::pair<int, int>> MapWith(const std::vector<std::pair<int, int>>& changes)
{
    std::vector<std::pair<int, int>> map = DefaultMap();
    for (const auto& change : changes)
        for (auto& entry : map)
            if (entry.first == change.first)
                entry.second = change.second;
    return map;
}

std::vector<std::pair<int, int>> CurrentMap()
{
    std::vector<std::pair<int, int>> map;
    for (const ButtonMapEntry& e : ButtonMap)
        map.emplace_back(e.gp2xButton, e.key);
    return map;
}

// A zero-filled image: whole tracks of 2560 bytes.
void WriteImage(const std::string& path, int tracks)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::vector<char> zeros(static_cast<size_t>(tracks) * TrackSize, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), f);
    std::fclose(f);
}

void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

std::string WorkingDirectory()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

const int A = 12, B = 13, X = 14, Y = 15, R_A = 1012, R_SELECT = 1009;
const int BbcQ = BbcKeyCode(1, 0), BbcW = BbcKeyCode(2, 1), BbcE = BbcKeyCode(2, 2),
          BbcR = BbcKeyCode(3, 3), BbcT = BbcKeyCode(2, 3), BbcSpace = BbcKeyCode(6, 2);

// Every test starts from the built-in defaults, with the paths under a fresh
// start directory holding config/, discs/ and kbd/.
class Config : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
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
        MappingWarning = 1;
        SetVerticalPlacement(3);
        reset_stick_state();
        reset_button_map();
        for (int d = 0; d < DiscDrives; ++d) {
            EmptyDrive(d);
            DriveImagePath[d][0] = '\0';
            DriveHeads[d] = 1;
            DriveWritable[d] = 0;
        }
        ASSERT_EQ(SetDefaultPaths(dir.path().c_str()), 1);
        MakeDir(dir / "config");
        MakeDir(dir / "discs");
        MakeDir(dir / "kbd");
    }

    void TearDown() override
    {
        InstallConfigHooks(nullptr);
        ClearFlipped(FrontEnd);
        FrontEnd->BootShiftHeld = 0;
        MatrixKeyUp(0, 0);
        reset_button_map();
        reset_stick_state();
        SetVerticalPlacement(3);
        CursorDisabled = 0;
        for (int d = 0; d < DiscDrives; ++d) {
            EmptyDrive(d);
            DriveImagePath[d][0] = '\0';
        }
    }

    std::string ReadString(const std::string& text)
    {
        WriteText(dir / "lines.kbd", text);
        return Capture([&] { EXPECT_TRUE(load_config_file((dir / "lines.kbd").c_str())); });
    }
};

// ---- The line rules -------------------------------------------------------------------

struct LineCase {
    const char* label;
    std::string text;
    std::vector<std::pair<int, int>> changes;  // button, key
    std::vector<std::string> traces;           // the "gp2x = " lines expected
};

TEST_F(Config, LineRules)
{
    const std::string long_comment = "#" + std::string(510, 'x') + std::string(82, ' ') + "A=BBC_Q";
    const std::string long_mapping = "A=" + std::string(598, 'x');
    const std::string Bom = "\xEF\xBB\xBF";
    ASSERT_EQ(long_comment.size(), 600u);
    ASSERT_EQ(long_mapping.size(), 600u);

    const LineCase cases[] = {
        {"plain mapping", "A=BBC_SPACE\n", {{A, BbcSpace}}, {"gp2x = A, sdlk = BBC_SPACE"}},
        {"names in any case", "a=bbc_q\n", {{A, BbcQ}}, {"gp2x = a, sdlk = bbc_q"}},
        {"flipped-set button", "R_A=BBC_Q\n", {{R_A, BbcQ}}, {"gp2x = R_A, sdlk = BBC_Q"}},
        {"space before = : unknown button", "A =BBC_Q\n", {}, {"gp2x = A , sdlk = BBC_Q"}},
        {"space after = : unknown key", "A= BBC_Q\n", {{A, -1}}, {"gp2x = A, sdlk =  BBC_Q"}},
        {"trailing spaces: unknown key", "A=BBC_Q  \n", {{A, -1}}, {"gp2x = A, sdlk = BBC_Q  "}},
        {"empty key: NOTHING", "A=\n", {{A, KeyCodeNothing}}, {"gp2x = A, sdlk = "}},
        {"unknown key", "A=WIBBLE\n", {{A, -1}}, {"gp2x = A, sdlk = WIBBLE"}},
        {"unknown button", "START=BBC_Q\n", {}, {"gp2x = START, sdlk = BBC_Q"}},
        {"key name holding =", "A==\n", {{A, -1}}, {"gp2x = A, sdlk = ="}},
        {"leading white space", " \t\v\fA=BBC_Q\n", {{A, BbcQ}}, {"gp2x = A, sdlk = BBC_Q"}},
        {"comment", "#A=BBC_Q\n", {}, {}},
        {"comment after white space", "   # A=BBC_Q\n", {}, {}},
        {"CRLF", "A=BBC_Q\r\nB=BBC_W\r\n", {{A, BbcQ}, {B, BbcW}},
         {"gp2x = A, sdlk = BBC_Q", "gp2x = B, sdlk = BBC_W"}},
        {"no final line end", "A=BBC_Q", {{A, BbcQ}}, {"gp2x = A, sdlk = BBC_Q"}},
        {"a lone CR ends the line there", "A=BBC_Q\rB=BBC_W\n", {{A, BbcQ}},
         {"gp2x = A, sdlk = BBC_Q"}},
        {"later line wins", "A=BBC_Q\nA=BBC_W\n", {{A, BbcW}},
         {"gp2x = A, sdlk = BBC_Q", "gp2x = A, sdlk = BBC_W"}},
        {"line without =", "hello there\n\n   \n", {}, {}},
        {"SET without =", "SET A BBC_Q\nSET\n", {}, {}},
        {"SET line is never a mapping", "SET A=BBC_Q\nSETA=BBC_Q\nset a = bbc_q\n", {}, {}},
        {"600 characters: the rest is a line of its own", long_comment + "\n", {{A, BbcQ}},
         {"gp2x = A, sdlk = BBC_Q"}},
        {"600 characters: the first 511 are the mapping", long_mapping + "\nB=BBC_W\n",
         {{A, -1}, {B, BbcW}},
         {"gp2x = A, sdlk = " + std::string(509, 'x'), "gp2x = B, sdlk = BBC_W"}},
        // A UTF-8 byte-order mark before the first line is no part of it.
        {"byte-order mark", Bom + "A=BBC_Q\nB=BBC_W\n", {{A, BbcQ}, {B, BbcW}},
         {"gp2x = A, sdlk = BBC_Q", "gp2x = B, sdlk = BBC_W"}},
        {"byte-order mark, CRLF", Bom + "A=BBC_Q\r\n", {{A, BbcQ}}, {"gp2x = A, sdlk = BBC_Q"}},
        {"byte-order mark before a comment", Bom + "#A=BBC_Q\nB=BBC_W\n", {{B, BbcW}},
         {"gp2x = B, sdlk = BBC_W"}},
        {"byte-order mark before white space", Bom + "  A=BBC_Q\n", {{A, BbcQ}},
         {"gp2x = A, sdlk = BBC_Q"}},
        {"byte-order mark alone", Bom, {}, {}},
        {"byte-order mark, then 600 characters: still 511 to a line",
         Bom + long_mapping + "\nB=BBC_W\n", {{A, -1}, {B, BbcW}},
         {"gp2x = A, sdlk = " + std::string(509, 'x'), "gp2x = B, sdlk = BBC_W"}},
        // Only before the first line, and only the whole mark.
        {"byte-order mark on a later line", "B=BBC_W\n" + Bom + "A=BBC_Q\n", {{B, BbcW}},
         {"gp2x = B, sdlk = BBC_W", "gp2x = " + Bom + "A, sdlk = BBC_Q"}},
        {"two marks: the second is text", Bom + Bom + "A=BBC_Q\n", {},
         {"gp2x = " + Bom + "A, sdlk = BBC_Q"}},
        {"the start of a mark is text", "\xEF\xBB" "A=BBC_Q\n\xEF", {},
         {"gp2x = \xEF\xBB" "A, sdlk = BBC_Q"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto expected = MapWith(c.changes);
        const std::string out = ReadString(c.text);
        EXPECT_EQ(CurrentMap(), expected);
        EXPECT_EQ(LinesStartingWith(out, "gp2x = "), c.traces);
        // Nothing else is said about a line, understood or not.
        EXPECT_TRUE(Messages(out).empty()) << out;
        reset_button_map();
    }
}

TEST_F(Config, HeldSlotsRebuiltAfterEveryRead)
{
    ReadString("A=BBC_Q\nR_UP=BBC_W\n");
    // Slot 4 holds A, slot 14 R_UP.
    EXPECT_EQ(HeldKeySlots[4], BbcQ);
    EXPECT_EQ(HeldKeySlots[14], BbcW);
    EXPECT_EQ(HeldKeySlots[18], 32);  // R_A's default, SPACE
}

struct SetLineCase {
    const char* label;
    std::string line;
    std::function<void(const std::string& base)> check;
};

TEST_F(Config, SetLines)
{
    const std::string long_set = "SET speed=150" + std::string(587, ' ');
    ASSERT_EQ(long_set.size(), 600u);
    const SetLineCase cases[] = {
        {"spaces round name and =", "SET  speed  =  150  ",
         [](const std::string&) { EXPECT_EQ(Recorded.clock, 150); }},
        {"any case", "sEt SpEeD=160", [](const std::string&) { EXPECT_EQ(Recorded.clock, 160); }},
        {"no space after SET", "SETspeed=170",
         [](const std::string&) { EXPECT_EQ(Recorded.clock, 170); }},
        {"tab and CRLF", "\tSET\tvscale\t=\ttop\t\r",
         [](const std::string&) { EXPECT_EQ(VerticalPlacement, 1); }},
        {"value holding =", "SET roms_dir = a=b ",
         [](const std::string& base) { EXPECT_STREQ(ROMS_DIR, (base + "a=b/").c_str()); }},
        {"600 characters, blanks trimmed", long_set,
         [](const std::string&) { EXPECT_EQ(Recorded.clock, 150); }},
    };
    for (const SetLineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto map = CurrentMap();
        const std::string out = ReadString(c.line + "\n");
        c.check(BASE_DIR);
        EXPECT_EQ(CurrentMap(), map);
        EXPECT_TRUE(LinesStartingWith(out, "gp2x = ").empty()) << out;
    }
}

TEST_F(Config, SplitSetLine)
{
    const struct {
        const char* line;
        bool option;
    } cases[] = {
        {"SET speed=150", true}, {"set x=", true},     {"SET", false},
        {"SET speed 150", false}, {"A=BBC_Q", false},  {"SELECT=BBC_Q", false},
        {"  SET speed=150", true}, {"", false},
    };
    for (const auto& c : cases) {
        bool result = false;
        Capture([&] { result = split_set_line(c.line); });
        EXPECT_EQ(result, c.option) << c.line;
    }
}

// ---- Options ------------------------------------------------------------------------

struct OptionCase {
    const char* name;
    const char* value;
    std::string message;  // the whole of standard output
    std::function<void()> before;
    std::function<void()> check;
};

TEST_F(Config, Options)
{
    auto clock_is = [](int mhz, int sets) {
        return [=] {
            EXPECT_EQ(Recorded.clock, mhz);
            EXPECT_EQ(Recorded.clock_sets, sets);
        };
    };
    auto volume_is = [](int volume, int sets) {
        return [=] {
            EXPECT_EQ(Recorded.volume, volume);
            EXPECT_EQ(Recorded.volume_sets, sets);
        };
    };
    auto cursor_is = [](int disabled) { return [=] { EXPECT_EQ(CursorDisabled, disabled); }; };
    auto cursor_starts = [](int disabled) { return [=] { CursorDisabled = disabled; }; };
    auto placement_is = [](int p) { return [=] { EXPECT_EQ(VerticalPlacement, p); }; };
    auto flipped_is = [](int flipped, int toolkit, int calls) {
        return [=] {
            EXPECT_EQ(FrontEnd->Flipped, flipped);
            EXPECT_EQ(Recorded.toolkit_flipped, toolkit);
            EXPECT_EQ(Recorded.toolkit_calls, calls);
        };
    };
    auto tabs_are = [](int tab0, int tab1) {
        return [=] {
            EXPECT_EQ(DriveWritable[0], tab0);
            EXPECT_EQ(DriveWritable[1], tab1);
        };
    };
    auto tabs_start = [](int tab0, int tab1) {
        return [=] {
            DriveWritable[0] = tab0;
            DriveWritable[1] = tab1;
        };
    };
    // A key flag left set shows whether the flags were cleared.
    auto stick_starts = [] {
        set_stick_mode(StickVertical);
        StickState.up_key_held = 1;
        StickState.left_held = 1;
    };
    auto stick_is = [](int mode, int flag) {
        return [=] {
            EXPECT_EQ(get_stick_mode(), mode);
            EXPECT_EQ(StickState.up_key_held, flag);
            EXPECT_EQ(StickState.left_held, flag);
        };
    };
    auto warning_is = [](int on) { return [=] { EXPECT_EQ(MappingWarning, on); }; };
    auto warning_starts = [](int on) { return [=] { MappingWarning = on; }; };
    const std::string warning_off = "Setting the missing mapping file box to: OFF\n";
    const std::string warning_on = "Setting the missing mapping file box to: ON\n";
    const std::string bad_warning = "Invalid mapping_warning, please enter either 'on' or 'off'.\n";
    auto nothing = [] {};
    const std::string bad_speed =
        "Invalid processor speed, please enter a value between 100 and 240 MHz.\n";
    const std::string bad_volume = "Invalid volume, please enter a value between 0 and 100.\n";
    const std::string bad_vscale =
        "Invalid vscale, please enter 'centered', 'centred', 'top', 'bottom' or 'scaled'.\n";
    const std::string bad_orientation =
        "Invalid screen orientation, please enter either 'normal' or 'flipped'.\n";
    const std::string bad_stick =
        "Invalid stick mode, please enter either 'smart', 'multi', 'horizontal' or 'vertical'.\n";

    const OptionCase cases[] = {
        {"speed", "150", "Setting processor speed to 150\n", nothing, clock_is(150, 1)},
        {"SPEED", "100", "Setting processor speed to 100\n", nothing, clock_is(100, 1)},
        {"speed", "240", "Setting processor speed to 240\n", nothing, clock_is(240, 1)},
        {"speed", "200MHz", "Setting processor speed to 200\n", nothing, clock_is(200, 1)},
        {"speed", "99", bad_speed, nothing, clock_is(0, 0)},
        {"speed", "241", bad_speed, nothing, clock_is(0, 0)},
        {"speed", "fast", bad_speed, nothing, clock_is(0, 0)},
        {"speed", "99999999999999999999", bad_speed, nothing, clock_is(0, 0)},
        {"volume", "55", "Setting volume to 54\n", nothing, volume_is(54, 1)},
        {"volume", "100", "Setting volume to 100\n", nothing, volume_is(100, 1)},
        {"volume", "1", "Setting volume to 0\n", nothing, volume_is(0, 1)},
        {"Volume", "0", "Setting volume to 0\n", nothing, volume_is(0, 1)},
        {"volume", "101", bad_volume, nothing, volume_is(0, 0)},
        {"volume", "-2", bad_volume, nothing, volume_is(0, 0)},
        {"volume", "loud", "Setting volume to 0\n", nothing, volume_is(0, 1)},
        {"disable_cursor", "1", "Setting hardware cursor to: DISABLED\n", cursor_starts(0),
         cursor_is(1)},
        {"disable_cursor", "TRUE", "Setting hardware cursor to: DISABLED\n", cursor_starts(0),
         cursor_is(1)},
        {"disable_cursor", "yes", "Setting hardware cursor to: DISABLED\n", cursor_starts(0),
         cursor_is(1)},
        {"DISABLE_CURSOR", "Y", "Setting hardware cursor to: DISABLED\n", cursor_starts(0),
         cursor_is(1)},
        {"disable_cursor", "no", "Setting hardware cursor to: ENABLED\n", cursor_starts(1),
         cursor_is(0)},
        {"disable_cursor", "0", "Setting hardware cursor to: ENABLED\n", cursor_starts(1),
         cursor_is(0)},
        {"disable_cursor", "", "Setting hardware cursor to: ENABLED\n", cursor_starts(1),
         cursor_is(0)},
        {"vscale", "centered", "Setting screen centering to: centered.\n", nothing,
         placement_is(0)},
        {"vscale", "CENTRED", "Setting screen centering to: centered.\n", nothing,
         placement_is(0)},
        {"vscale", "top", "Setting screen centering to: top.\n", nothing, placement_is(1)},
        {"VScale", "Bottom", "Setting screen centering to: bottom.\n", nothing, placement_is(2)},
        {"vscale", "scaled", "Setting screen centering to: scaled.\n",
         [] { SetVerticalPlacement(1); }, placement_is(3)},
        {"vscale", "middle", bad_vscale, [] { SetVerticalPlacement(1); }, placement_is(1)},
        {"orientation", "flipped", "Setting screen orientation to flipped.\n", nothing,
         flipped_is(1, 1, 1)},
        {"ORIENTATION", "NORMAL", "Setting screen orientation to normal.\n",
         [] { SetFlipped(FrontEnd); }, flipped_is(0, 0, 1)},
        {"orientation", "upside-down", bad_orientation, [] { SetFlipped(FrontEnd); },
         flipped_is(1, -1, 0)},
        {"fd0_tab", "rw", "Setting DF0 R/W tab to Read/Write.\n", tabs_start(0, 0),
         tabs_are(1, 0)},
        {"fd0_tab", "RO", "Setting DF0 R/W tab to Read only.\n", tabs_start(1, 1),
         tabs_are(0, 1)},
        {"FD0_Tab", "open", "'FD0_Tab' 'open' Invalid DF0 read/write tab state, please enter "
                            "either 'ro' or 'rw'.\n",
         tabs_start(1, 0), tabs_are(1, 0)},
        {"fd1_tab", "Rw", "Setting DF1 R/W tab to Read/Write.\n", tabs_start(0, 0),
         tabs_are(0, 1)},
        {"fd1_tab", "ro", "Setting DF1 R/W tab to Read only.\n", tabs_start(1, 1),
         tabs_are(1, 0)},
        {"fd1_tab", "", "Invalid DF1 read/write tab state, please enter either 'ro' or 'rw'.\n",
         tabs_start(0, 1), tabs_are(0, 1)},
        {"stick", "smart", "Setting stick to SMART mode.\n", stick_starts, stick_is(0, 0)},
        {"stick", "MULTI", "Setting stick to MULTI mode.\n", stick_starts, stick_is(1, 0)},
        {"Stick", "horizontal", "Setting stick to HORIZONTAL mode.\n", stick_starts,
         stick_is(2, 0)},
        {"stick", "Vertical", "Setting stick to VERTICAL mode.\n",
         [] {
             set_stick_mode(StickSmart);
             StickState.up_key_held = 1;
             StickState.left_held = 1;
         },
         stick_is(3, 0)},
        {"stick", "diagonal", bad_stick, stick_starts, stick_is(3, 1)},
        {"mapping_warning", "off", warning_off, warning_starts(1), warning_is(0)},
        {"MAPPING_WARNING", "No", warning_off, warning_starts(1), warning_is(0)},
        {"mapping_warning", "0", warning_off, warning_starts(1), warning_is(0)},
        {"mapping_warning", "false", warning_off, warning_starts(1), warning_is(0)},
        {"mapping_warning", "ON", warning_on, warning_starts(0), warning_is(1)},
        {"mapping_warning", "yes", warning_on, warning_starts(0), warning_is(1)},
        {"mapping_warning", "1", warning_on, warning_starts(0), warning_is(1)},
        {"mapping_warning", "quiet", bad_warning, warning_starts(0), warning_is(0)},
        {"mapping_warning", "", bad_warning, warning_starts(1), warning_is(1)},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = '" + c.value + "'");
        Recorded = HookRecord{};
        c.before();
        const std::string out = Capture([&] { apply_set_option(c.name, c.value); });
        EXPECT_EQ(out, c.message);
        c.check();
    }
}

// Options the host layer knows (its window, gamepad, terminal) reach it
// with their value trimmed, from a SET line as from a call; a name it does
// not take is still ignored, and a path option is not offered to it.
TEST_F(Config, HostOptionsReachTheHost)
{
    Recorded = HookRecord{};
    EXPECT_TRUE(split_set_line("SET scale =  2  "));
    apply_set_option("scale", "4");
    apply_set_option("scales", "5");
    apply_set_option("saves_dir", "elsewhere");
    EXPECT_EQ(Recorded.host_options, "scale=2;scale=4;");
}

TEST_F(Config, UnknownOptionIsIgnoredSilently)
{
    const Settings before = Snapshot();
    const std::string out = Capture([] {
        apply_set_option("colour", "red");
        apply_set_option("", "1");
        apply_set_option("speedy", "150");
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(Snapshot() == before);
}

struct PathKey {
    const char* key;
    const char* name;
    char* setting;
    bool directory;
};

const PathKey PathKeys[] = {
    {"gui_font_loc", "GUI_FONT_LOC", GUI_FONT_LOC, false},
    {"gui_owl_loc", "GUI_OWL_LOC", GUI_OWL_LOC, false},
    {"roms_config_loc", "ROM_CONFIG_LOC", ROM_CONFIG_LOC, false},
    {"roms_dir", "ROMS_DIR", ROMS_DIR, true},
    {"default_config_loc", "DEFAULT_CONFIG_LOC", DEFAULT_CONFIG_LOC, false},
    {"forced_config_loc", "FORCED_CONFIG_LOC", FORCED_CONFIG_LOC, false},
    {"disc_images_dir", "DISC_IMAGES_DIR", DISC_IMAGES_DIR, true},
    {"saves_dir", "SAVES_DIR", SAVES_DIR, true},
    {"kbd_mappings_dir", "KBD_MAPPINGS_DIR", KBD_MAPPINGS_DIR, true},
    {"virtual_keyboard_loc", "VIRTUAL_KEYBOARD_LOC", VIRTUAL_KEYBOARD_LOC, false},
};

TEST_F(Config, PathOptions)
{
    ASSERT_EQ(SetDefaultPaths("/mnt/sd/emu"), 1);
    const struct {
        const char* value;
        const char* file_result;  // for the six file settings
        const char* dir_result;   // for the four directories
    } values[] = {
        {"myroms", "/mnt/sd/emu/myroms", "/mnt/sd/emu/myroms/"},
        {"sub/dir/", "/mnt/sd/emu/sub/dir/", "/mnt/sd/emu/sub/dir/"},
        {"", "/mnt/sd/emu/", "/mnt/sd/emu/"},
        {"/abs/place", "/abs/place", "/abs/place/"},
        {"/abs/place/", "/abs/place/", "/abs/place/"},
        {"/", "/", "/"},
        {"a=b c", "/mnt/sd/emu/a=b c", "/mnt/sd/emu/a=b c/"},
    };
    for (const PathKey& k : PathKeys) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(k.key) + " = '" + v.value + "'");
            const std::string expected = k.directory ? v.dir_result : v.file_result;
            const std::string out = Capture([&] { apply_set_option(k.key, v.value); });
            EXPECT_STREQ(k.setting, expected.c_str());
            EXPECT_EQ(out, "Setting " + std::string(k.name) + " to \"" + expected + "\"\n");
        }
        // The key in upper case too.
        std::string upper(k.key);
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        Capture([&] { apply_set_option(upper.c_str(), "upper"); });
        EXPECT_STREQ(k.setting, k.directory ? "/mnt/sd/emu/upper/" : "/mnt/sd/emu/upper");
    }
    // Only the setting named changes.
    Capture([] { apply_set_option("roms_dir", "only"); });
    EXPECT_STREQ(ROMS_DIR, "/mnt/sd/emu/only/");
    EXPECT_STREQ(SAVES_DIR, "/mnt/sd/emu/upper/");
    EXPECT_STREQ(BASE_DIR, "/mnt/sd/emu/");
}

TEST_F(Config, OverlongPathIsRefused)
{
    ASSERT_EQ(SetDefaultPaths("/mnt/sd/emu"), 1);  // BASE_DIR has 12 characters
    const struct {
        const char* key;
        char* setting;
        const char* name;
        std::string value;
        bool fits;
        size_t length;  // of the result
    } cases[] = {
        {"gui_font_loc", GUI_FONT_LOC, "GUI_FONT_LOC", "/" + std::string(255, 'f'), true, 256},
        {"gui_font_loc", GUI_FONT_LOC, "GUI_FONT_LOC", "/" + std::string(256, 'f'), false, 257},
        {"roms_dir", ROMS_DIR, "ROMS_DIR", "/" + std::string(254, 'r'), true, 256},
        {"roms_dir", ROMS_DIR, "ROMS_DIR", "/" + std::string(255, 'r'), false, 257},
        {"roms_dir", ROMS_DIR, "ROMS_DIR", "/" + std::string(254, 'r') + "/", true, 256},
        {"saves_dir", SAVES_DIR, "SAVES_DIR", "/" + std::string(300, 's'), false, 302},
        {"kbd_mappings_dir", KBD_MAPPINGS_DIR, "KBD_MAPPINGS_DIR", std::string(243, 'k'), true,
         256},
        {"kbd_mappings_dir", KBD_MAPPINGS_DIR, "KBD_MAPPINGS_DIR", std::string(244, 'k'), false,
         257},
        {"virtual_keyboard_loc", VIRTUAL_KEYBOARD_LOC, "VIRTUAL_KEYBOARD_LOC",
         std::string(244, 'v'), true, 256},
        {"virtual_keyboard_loc", VIRTUAL_KEYBOARD_LOC, "VIRTUAL_KEYBOARD_LOC",
         std::string(245, 'v'), false, 257},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " with " + std::to_string(c.value.size()));
        ASSERT_EQ(SetDefaultPaths("/mnt/sd/emu"), 1);
        const std::string before = c.setting;
        const Settings all_before = Snapshot();
        const std::string out = Capture([&] { apply_set_option(c.key, c.value.c_str()); });
        if (c.fits) {
            EXPECT_EQ(out, "Setting " + std::string(c.name) + " to \"" + c.setting + "\"\n");
            EXPECT_EQ(std::strlen(c.setting), c.length);
            continue;
        }
        EXPECT_EQ(out, "Path for " + std::string(c.name) + " is too long (" +
                           std::to_string(c.length) + " characters, at most 256): not changed.\n");
        EXPECT_EQ(std::string(c.setting), before);
        EXPECT_TRUE(Snapshot() == all_before);
    }
}

// ---- Loading a disc with its mapping files -------------------------------------------

TEST_F(Config, LoadOrderDefaultThenDiscThenForced)
{
    WriteText(dir / "config/default.kbd", "A=BBC_Q\nB=BBC_Q\nX=BBC_Q\n");
    WriteText(dir / "discs/Elite.kbd", "A=BBC_W\nB=BBC_W\n");
    WriteText(dir / "config/forced.kbd", "A=BBC_E\n");
    WriteImage(dir / "discs/Elite.ssd", 80);

    int result = 0;
    const std::string out = Capture([&] { result = load_disc_with_config("Elite.ssd"); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CurrentMap(), MapWith({{A, BbcE}, {B, BbcW}, {X, BbcQ}}));
    EXPECT_STREQ(DriveImagePath[0], (dir / "discs/Elite.ssd").c_str());
    EXPECT_EQ(DriveHeads[0], 1);
    EXPECT_EQ(FrontEnd->BootShiftHeld, 1);
    EXPECT_TRUE(MatrixKeyIsDown(0, 0));
    EXPECT_TRUE(PlainHost.boxes.empty());

    const std::vector<std::string> said = {
        "Loaded default keyboard mapping file '" + dir / "config/default.kbd" + "'.",
        "Trying to load disc image: '" + dir / "discs/Elite.ssd" + "'",
        "Loaded mapping file '" + dir / "discs/Elite.kbd" + "'.",
        "Loaded default force mapping file '" + dir / "config/forced.kbd" + "'.",
    };
    EXPECT_EQ(Messages(out), said);
    // The trace lines show the order in which the files were read.
    EXPECT_EQ(LinesStartingWith(out, "gp2x"),
              (std::vector<std::string>{"gp2x = A, sdlk = BBC_Q", "gp2x = B, sdlk = BBC_Q",
                                        "gp2x = X, sdlk = BBC_Q", "gp2x = A, sdlk = BBC_W",
                                        "gp2x = B, sdlk = BBC_W", "gp2x = A, sdlk = BBC_E"}));
}

TEST_F(Config, NoImageReadsDefaultAndForcedOnly)
{
    WriteText(dir / "config/default.kbd", "A=BBC_Q\n");
    WriteText(dir / "config/forced.kbd", "B=BBC_W\n");
    for (const char* image : {static_cast<const char*>(nullptr), ""}) {
        reset_button_map();
        int result = 0;
        const std::string out = Capture([&] { result = load_disc_with_config(image); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(CurrentMap(), MapWith({{A, BbcQ}, {B, BbcW}}));
        EXPECT_EQ(out.find("Trying"), std::string::npos);
        EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
        EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    }
    EXPECT_STREQ(DriveImagePath[0], "");
}

TEST_F(Config, MissingMappingFilesKeepTheMappings)
{
    // A folder where a file should be counts as missing too.
    MakeDir(dir / "config/forced.kbd");
    ReadString("A=BBC_Q\n");
    const Settings before = Snapshot();
    const std::string out = Capture([] { EXPECT_EQ(load_disc_with_config(nullptr), 1); });
    EXPECT_EQ(out, "Unable to load default keyboard mapping file '" + dir / "config/default.kbd" +
                       "'.\nUnable to load force keyboard mapping file '" +
                       dir / "config/forced.kbd" + "'.\n");
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_FALSE(load_config_file((dir / "nowhere.kbd").c_str()));
    EXPECT_FALSE(load_config_file(nullptr));
    if (geteuid() != 0) {  // root reads anything
        WriteText(dir / "config/default.kbd", "A=BBC_W\n");
        chmod((dir / "config/default.kbd").c_str(), 0);
        Capture([] { load_disc_with_config(nullptr); });
        EXPECT_TRUE(Snapshot() == before);
    }
}

// A path option can name any file. Reading a device such as /dev/zero as a
// mapping file never ended, and opening a pipe without a writer never
// returned (tests/fuzz/corpus/config/device-path.kbd). Only a regular file is
// read now; anything else is missing, as a folder always was. Each read runs
// in a child process ended after 10 seconds, so that a stuck read fails the
// test instead of holding it up.
TEST_F(Config, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(mkfifo((dir / "pipe.kbd").c_str(), 0644), 0);
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"),
                                    dir / "pipe.kbd", dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EXIT(
            {
                alarm(10);
                std::exit(load_config_file(path.c_str()) ? 1 : 0);
            },
            testing::ExitedWithCode(0), "");
    }

    // The default file moves the forced one to a device: its own lines
    // count, and the device is skipped like a missing file.
    WriteText(dir / "config/default.kbd", "SET forced_config_loc = /dev/zero\nA=BBC_Q\n");
    EXPECT_EXIT(
        {
            alarm(10);
            EXPECT_NE(std::freopen("/dev/null", "w", stdout), nullptr);
            std::exit(load_disc_with_config(nullptr) == 1 && get_mapping(A) == BbcQ ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    if (HasFailure())
        return;  // the read below would not end
    const std::string out = Capture([] { EXPECT_EQ(load_disc_with_config(nullptr), 1); });
    const std::vector<std::string> messages = Messages(out);
    ASSERT_EQ(messages.size(), 3u) << out;
    EXPECT_EQ(messages[0], "Setting FORCED_CONFIG_LOC to \"/dev/zero\"");
    EXPECT_EQ(messages[1],
              "Loaded default keyboard mapping file '" + dir / "config/default.kbd" + "'.");
    EXPECT_EQ(messages[2], "Unable to load force keyboard mapping file '/dev/zero'.");
    EXPECT_EQ(get_mapping(A), BbcQ);
}

struct DiscCase {
    const char* label;
    std::string given;                 // the argument; "@" stands for the temporary directory
    std::string image;                 // made under the temporary directory
    int tracks;
    std::vector<std::string> beside;   // mapping file beside the image, if any
    std::string in_folder;             // mapping file under kbd/, if any
    int heads;
    int a_key;                         // A after loading
    std::string loaded_from;           // "" when neither was found
};

TEST_F(Config, DiscMappingFileFound)
{
    MakeDir(dir / "elsewhere");
    const DiscCase cases[] = {
        {"beside the image", "Elite.ssd", "discs/Elite.ssd", 80, {"discs/Elite.kbd"}, "", 1,
         BbcW, "discs/Elite.kbd"},
        {"in the mappings folder", "Elite.ssd", "discs/Elite.ssd", 80, {}, "Elite.kbd", 1, BbcR,
         "kbd/Elite.kbd"},
        {"beside wins over the folder", "Elite.ssd", "discs/Elite.ssd", 80, {"discs/Elite.kbd"},
         "Elite.kbd", 1, BbcW, "discs/Elite.kbd"},
        {"upper-case extension, beside", "Elite.SSD", "discs/Elite.SSD", 80, {"discs/Elite.kbd"},
         "", 1, BbcW, "discs/Elite.kbd"},
        {"upper-case extension, in the folder", "Elite.SSD", "discs/Elite.SSD", 80, {},
         "Elite.kbd", 1, BbcR, "kbd/Elite.kbd"},
        {"two dots", "Game.v2.ssd", "discs/Game.v2.ssd", 80, {"discs/Game.v2.kbd"}, "", 1, BbcW,
         "discs/Game.v2.kbd"},
        {"double-sided, absolute path", "@/elsewhere/Two.dsd", "elsewhere/Two.dsd", 160, {},
         "Two.kbd", 2, BbcR, "kbd/Two.kbd"},
        {"double-sided, upper case", "Two.DSD", "discs/Two.DSD", 160, {"discs/Two.kbd"}, "", 2,
         BbcW, "discs/Two.kbd"},
        {"short image", "Short.ssd", "discs/Short.ssd", 3, {"discs/Short.kbd"}, "", 1, BbcW,
         "discs/Short.kbd"},
        {"sub-folder of the images", "sub/Elite.ssd", "discs/sub/Elite.ssd", 80, {}, "Elite.kbd",
         1, BbcR, "kbd/Elite.kbd"},
    };
    MakeDir(dir / "discs/sub");
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.label);
        reset_button_map();
        ResetPlainHost();
        FrontEnd->BootShiftHeld = 0;
        MatrixKeyUp(0, 0);
        WriteImage(dir / c.image, c.tracks);
        for (const std::string& b : c.beside)
            WriteText(dir / b, "A=BBC_W\n");
        if (!c.in_folder.empty())
            WriteText(dir / ("kbd/" + c.in_folder), "A=BBC_R\n");

        std::string given = c.given;
        if (given[0] == '@')
            given = dir.path() + given.substr(1);
        int result = 0;
        const std::string out = Capture([&] { result = load_disc_with_config(given.c_str()); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(get_mapping(A), c.a_key);
        EXPECT_STREQ(DriveImagePath[0], (dir / c.image).c_str());
        EXPECT_EQ(DriveHeads[0], c.heads);
        EXPECT_NE(out.find("Loaded mapping file '" + dir / c.loaded_from + "'.\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(PlainHost.boxes.empty());
        EXPECT_EQ(FrontEnd->BootShiftHeld, 1);
        EXPECT_TRUE(MatrixKeyIsDown(0, 0));

        std::remove((dir / c.image).c_str());
        for (const std::string& b : c.beside)
            std::remove((dir / b).c_str());
        if (!c.in_folder.empty())
            std::remove((dir / ("kbd/" + c.in_folder)).c_str());
    }
}

TEST_F(Config, NoMappingFileForTheDisc)
{
    WriteImage(dir / "discs/Elite.ssd", 80);
    WriteText(dir / "config/default.kbd", "A=BBC_Q\n");
    int result = 0;
    const std::string out = Capture([&] { result = load_disc_with_config("Elite.ssd"); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(get_mapping(A), BbcQ);
    EXPECT_NE(out.find("Unable to determine a mapping file for this disc image, falling back to "
                       "defaults.\n"),
              std::string::npos);
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].title, "No associated mapping file found:");
    EXPECT_EQ(PlainHost.boxes[0].text,
              "There does not seem to be a keyboard mapping file associated with this disc "
              "image.\n\nSo falling back to default values instead.\n\nIn order to play this "
              "game, you may need to reconfigure some of the GP2X buttons manually.\n\nOnce you "
              "have mapped the correct keys, press the 'Save game configuration' button on the "
              "main menu to store them for next time.\n\nTo stop this message for all discs, "
              "put this line in startup.cnf:\nSET mapping_warning = off");
    EXPECT_EQ(PlainHost.boxes[0].buttons, std::vector<std::string>{"Continue"});
    EXPECT_STREQ(DriveImagePath[0], (dir / "discs/Elite.ssd").c_str());
    EXPECT_EQ(FrontEnd->BootShiftHeld, 1);
    EXPECT_TRUE(MatrixKeyIsDown(0, 0));
}

// Turned off in the startup script, the box is gone but the disc still
// loads and boots as before, and the line on standard output stays; the
// next start without the line has the box again.
TEST_F(Config, TheMappingBoxTurnedOffInTheScript)
{
    WriteImage(dir / "discs/Elite.ssd", 80);
    WriteText(dir / "startup.cnf", "SET mapping_warning = off\n");
    Capture([&] { run_startup_script(nullptr, dir.path().c_str()); });
    EXPECT_EQ(MappingWarning, 0);
    int result = 0;
    std::string out = Capture([&] { result = load_disc_with_config("Elite.ssd"); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("Unable to determine a mapping file for this disc image"), std::string::npos);
    EXPECT_TRUE(PlainHost.boxes.empty());
    EXPECT_STREQ(DriveImagePath[0], (dir / "discs/Elite.ssd").c_str());
    EXPECT_EQ(FrontEnd->BootShiftHeld, 1);

    WriteText(dir / "startup.cnf", "# nothing\n");
    Capture([&] { run_startup_script(nullptr, dir.path().c_str()); });
    EXPECT_EQ(MappingWarning, 1);
    Capture([&] { load_disc_with_config("Elite.ssd"); });
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].title, "No associated mapping file found:");
}

struct FailedDiscCase {
    const char* label;
    std::function<std::string(const TempDir&)> prepare;  // makes the files, gives the argument
    std::string title;
    std::string text_start;
    const char* stdout_line;  // expected among the output, or null
};

TEST_F(Config, DiscThatCannotBeLoaded)
{
    const std::string missing_text =
        "The supplied command line disc image filename does not exist on the filesystem.\n\n"
        "Please check the filename is correct.\n\n(Remember GP2X filenames are case sensitive. So "
        "MyImage does not equal 'myimage'.)";
    const std::string extension_text =
        "The supplied command line disc image filename does not have an .ssd or .dsd file "
        "extension.\n\nOnly disc images ending in .ssd or .dsd are compatible with this "
        "version of Ravlox.";
    const FailedDiscCase cases[] = {
        {"missing", [](const TempDir&) { return std::string("Nothing.ssd"); },
         "Loading disc image failed:", missing_text, "Disc image does not exist."},
        {"a folder", [](const TempDir& t) {
             MakeDir(t / "discs/Folder.ssd");
             return std::string("Folder.ssd");
         },
         "Loading disc image failed:", "The disc image cannot be loaded: it is a folder.",
         "Disc image cannot be loaded: it is a folder."},
        {"a FIFO", [](const TempDir& t) {
             EXPECT_EQ(mkfifo((t / "discs/Pipe.ssd").c_str(), 0644), 0);
             return std::string("Pipe.ssd");
         },
         "Loading disc image failed:",
         "The disc image cannot be loaded: it is a FIFO (a named pipe), not a file.",
         "Disc image cannot be loaded: it is a FIFO"},
        {"wrong case of the name", [](const TempDir& t) {
             WriteImage(t / "discs/Game.ssd", 80);
             WriteText(t / "discs/game.kbd", "B=BBC_R\n");
             return std::string("game.ssd");
         },
         "Loading disc image failed:", missing_text, "Disc image does not exist."},
        {"other extension", [](const TempDir& t) {
             WriteImage(t / "discs/Elite.img", 80);
             WriteText(t / "discs/Elite.kbd", "B=BBC_R\n");
             return std::string("Elite.img");
         },
         "Loading disc image failed:", extension_text, nullptr},
        {"no extension", [](const TempDir& t) {
             WriteImage(t / "discs/ssd", 80);
             return std::string("ssd");
         },
         "Loading disc image failed:", extension_text, nullptr},
        {"image path too long", [](const TempDir& t) {
             const std::string folder = t / std::string(200, 'd');
             MakeDir(folder);
             const std::string image = folder + "/" + std::string(60, 'e') + ".ssd";
             WriteImage(image, 80);
             WriteText(folder + "/" + std::string(60, 'e') + ".kbd", "B=BBC_R\n");
             return image;
         },
         "Loading disc image failed:", "The disc image path is too long (",
         "Disc image path is too long ("},
        {"mapping file path too long", [](const TempDir& t) {
             const std::string kbd = t / (std::string(220, 'k') + "/");
             EXPECT_EQ(SetPathSetting(KBD_MAPPINGS_DIR, kbd.c_str()), 1);
             const std::string name = std::string(40, 'n') + ".ssd";
             WriteImage(t / ("discs/" + name), 80);
             WriteText(t / ("discs/" + std::string(40, 'n') + ".kbd"), "B=BBC_R\n");
             return name;
         },
         "Loading disc image failed:", "The path of this disc image's mapping file would be too "
                                       "long (",
         "Mapping file path is too long ("},
        {"already in drive 1", [](const TempDir& t) {
             WriteImage(t / "discs/Twin.ssd", 80);
             WriteText(t / "discs/Twin.kbd", "B=BBC_R\n");
             Capture([&] {
                 ASSERT_EQ(LoadSingleSidedImage((t / "discs/Twin.ssd").c_str(), 1, 0, 80), 1);
             });
             ResetPlainHost();
             return std::string("Twin.ssd");
         },
         "Disc image:", "This disc image is already in drive 1:", "is already in drive 1; not "
                                                                  "loaded into drive 0."},
    };
    WriteText(dir / "config/default.kbd", "A=BBC_Q\n");
    WriteText(dir / "config/forced.kbd", "X=BBC_W\n");
    for (const FailedDiscCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A disc already in the drive stays there.
        WriteImage(dir / "discs/Old.ssd", 80);
        Capture([&] {
            ASSERT_EQ(LoadSingleSidedImage((dir / "discs/Old.ssd").c_str(), 0, 0, 80), 1);
        });
        ASSERT_EQ(SetDefaultPaths(dir.path().c_str()), 1);
        reset_button_map();
        ResetPlainHost();
        const std::string given = c.prepare(dir);
        int result = 1;
        const std::string out = Capture([&] { result = load_disc_with_config(given.c_str()); });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        EXPECT_EQ(PlainHost.boxes[0].title, c.title);
        EXPECT_EQ(PlainHost.boxes[0].text.compare(0, c.text_start.size(), c.text_start), 0)
            << PlainHost.boxes[0].text;
        EXPECT_EQ(PlainHost.boxes[0].buttons, std::vector<std::string>{"Continue"});
        if (c.stdout_line) {
            EXPECT_NE(out.find(c.stdout_line), std::string::npos) << out;
        }
        // Drive as it was, both mapping files read, no disc mappings, no SHIFT.
        EXPECT_STREQ(DriveImagePath[0], (dir / "discs/Old.ssd").c_str());
        EXPECT_EQ(DriveHeads[0], 1);
        EXPECT_EQ(CurrentMap(), MapWith({{A, BbcQ}, {X, BbcW}}));
        EXPECT_NE(out.find("Loaded default keyboard mapping file"), std::string::npos);
        EXPECT_NE(out.find("Loaded default force mapping file"), std::string::npos);
        EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
        EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    }
}

// ---- The writer -------------------------------------------------------------------------

const char* const DefaultButtons =
    "\n# Normal buttons:\n"
    "LEFT=z\nRIGHT=x\nUP=QUOTE\nDOWN=SLASH\nCLICK=1\nA=SPACE\nB=RETURN\nX=n\nY=y\nL=2\nR=3\n"
    "SELECT=F0\nVOLUP=VOLUME\nVOLDOWN=VOLUME\n";

TEST_F(Config, WriterDefaults)
{
    const std::string image = dir / "discs/Elite.ssd";
    std::strcpy(DriveImagePath[0], image.c_str());
    const std::string out = Capture([] { EXPECT_EQ(write_game_configuration(), 1); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(ReadText(dir / "discs/Elite.kbd"),
              std::string("# !Ravlox-2x-kbd-config-file (v=0.5-1)\n"
                          "# \n"
                          "# For: Elite.ssd\n"
                          "\n"
                          "# General configuration options:\n"
                          "SET VSCALE=SCALED\n"
                          "SET ORIENTATION=NORMAL\n"
                          "SET DISABLE_CURSOR=NO\n"
                          "SET STICK=SMART\n"
                          "SET FD0_TAB=RO\n"
                          "SET FD1_TAB=RO\n") +
                  DefaultButtons +
                  "\n# Flipped buttons:\n"
                  "R_LEFT=z\nR_RIGHT=x\nR_UP=QUOTE\nR_DOWN=SLASH\nR_CLICK=1\nR_A=SPACE\n"
                  "R_B=RETURN\nR_X=n\nR_Y=y\nR_L=2\nR_R=3\nR_SELECT=F0\nR_VOLUP=VOLUME\n"
                  "R_VOLDOWN=VOLUME\n"
                  "\n");
}

TEST_F(Config, WriterKnownConfigurationAndReadBack)
{
    const std::string image = dir / "discs/Elite.ssd";
    std::strcpy(DriveImagePath[0], image.c_str());
    Recorded.clock = 200;
    SetVerticalPlacement(1);
    SetFlipped(FrontEnd);
    CursorDisabled = 1;
    set_stick_mode(StickHorizontal);
    DriveWritable[0] = 1;
    DriveWritable[1] = 0;
    Capture([] {
        apply_mapping(A, BbcSpace);
        apply_mapping(B, KeyCodeNothing);
        apply_mapping(X, -1);
        apply_mapping(Y, keyname_to_code("COLON"));
        apply_mapping(R_SELECT, keyname_to_code("F10"));
        apply_mapping(R_A, BbcQ);
        apply_mapping(1016, 260);  // R_VOLUP on KP4
    });
    const auto map = CurrentMap();

    // An older file of that name is replaced, not added to: the new one is
    // written beside it, on the card before it takes the name (the old one
    // still there meanwhile), and then the folder is flushed.
    const std::string older(5000, '#');
    WriteText(dir / "discs/Elite.kbd", older);
    FlushRecorder flushes(false, dir / "discs/Elite.kbd");
    const std::string out = Capture([] { EXPECT_EQ(write_game_configuration(), 1); });
    EXPECT_EQ(out, "");
    const std::string written = ReadText(dir / "discs/Elite.kbd");
    ASSERT_EQ(flushes.calls.size(), 2u);
    const std::string temporary = flushes.calls[0].path;
    EXPECT_EQ(temporary.compare(0, (dir / "discs/Elite.kbd.").size(), dir / "discs/Elite.kbd."), 0)
        << temporary;
    EXPECT_GT(temporary.size(), (dir / "discs/Elite.kbd.").size());
    EXPECT_EQ(std::string(flushes.calls[0].bytes.begin(), flushes.calls[0].bytes.end()), written);
    EXPECT_EQ(std::string(flushes.calls[0].watched.begin(), flushes.calls[0].watched.end()), older);
    EXPECT_EQ(flushes.calls[1].path, dir / "discs/Elite.kbd");
    EXPECT_EQ(flushes.calls[1].created, 1);
    EXPECT_EQ(FolderNames(dir / "discs"), std::vector<std::string>{"Elite.kbd"});
    EXPECT_EQ(written,
              "# !Ravlox-2x-kbd-config-file (v=0.5-1)\n"
              "# \n"
              "# For: Elite.ssd\n"
              "\n"
              "# General configuration options:\n"
              "SET SPEED=200\n"
              "SET VSCALE=TOP\n"
              "SET ORIENTATION=FLIPPED\n"
              "SET DISABLE_CURSOR=YES\n"
              "SET STICK=HORIZONTAL\n"
              "SET FD0_TAB=RW\n"
              "SET FD1_TAB=RO\n"
              "\n# Normal buttons:\n"
              "LEFT=z\nRIGHT=x\nUP=QUOTE\nDOWN=SLASH\nCLICK=1\nA=BBC_SPACE\nB=NOTHING\n"
              "X=UNKNOWN\nY=QUOTE\nL=2\nR=3\nSELECT=F0\nVOLUP=VOLUME\nVOLDOWN=VOLUME\n"
              "\n# Flipped buttons:\n"
              "R_LEFT=z\nR_RIGHT=x\nR_UP=QUOTE\nR_DOWN=SLASH\nR_CLICK=1\nR_A=BBC_Q\n"
              "R_B=RETURN\nR_X=n\nR_Y=y\nR_L=2\nR_R=3\nR_SELECT=F0\nR_VOLUP=KP4\n"
              "R_VOLDOWN=VOLUME\n"
              "\n");

    // Back to the defaults, then the file restores everything it lists.
    reset_button_map();
    Recorded = HookRecord{};
    SetVerticalPlacement(3);
    ClearFlipped(FrontEnd);
    CursorDisabled = 0;
    set_stick_mode(StickSmart);
    DriveWritable[0] = 0;
    DriveWritable[1] = 1;
    Capture([&] { EXPECT_TRUE(load_config_file((dir / "discs/Elite.kbd").c_str())); });
    EXPECT_EQ(CurrentMap(), map);
    EXPECT_EQ(Recorded.clock, 200);
    EXPECT_EQ(VerticalPlacement, 1);
    EXPECT_EQ(FrontEnd->Flipped, 1);
    EXPECT_EQ(Recorded.toolkit_flipped, 1);
    EXPECT_EQ(CursorDisabled, 1);
    EXPECT_EQ(get_stick_mode(), StickHorizontal);
    EXPECT_EQ(DriveWritable[0], 1);
    EXPECT_EQ(DriveWritable[1], 0);
    EXPECT_EQ(Recorded.volume_sets, 0);  // the volume is not written
}

TEST_F(Config, WriterPlacementAndStickWords)
{
    const std::string image = dir / "discs/Elite.ssd";
    std::strcpy(DriveImagePath[0], image.c_str());
    const struct {
        int placement, stick;
        const char* vscale;
        const char* stick_word;
    } cases[] = {
        {0, 0, "SET VSCALE=CENTERED\n", "SET STICK=SMART\n"},
        {1, 1, "SET VSCALE=TOP\n", "SET STICK=MULTI\n"},
        {2, 2, "SET VSCALE=BOTTOM\n", "SET STICK=HORIZONTAL\n"},
        {3, 3, "SET VSCALE=SCALED\n", "SET STICK=VERTICAL\n"},
    };
    for (const auto& c : cases) {
        SetVerticalPlacement(c.placement);
        set_stick_mode(c.stick);
        Capture([] { EXPECT_EQ(write_game_configuration(), 1); });
        const std::string text = ReadText(dir / "discs/Elite.kbd");
        EXPECT_NE(text.find(c.vscale), std::string::npos) << c.placement;
        EXPECT_NE(text.find(c.stick_word), std::string::npos) << c.stick;
    }
}

TEST_F(Config, WriterRefusals)
{
    const struct {
        const char* label;
        std::string image;
        int result;
        std::string message;
    } cases[] = {
        {"no image", "", 0, ""},
        {"no dot", "/mnt/sd/discs/Elite", 0,
         "Illegal disc is loaded in drive 0! This shouldn't happen.\n"},
        {"dot only in a folder name", "/mnt/sd.v2/discs/Elite", 0,
         "Illegal disc is loaded in drive 0! This shouldn't happen.\n"},
        {"folder missing", "/nonexistent-ravlox-folder/Elite.ssd", 0,
         "Unable to open/create '/nonexistent-ravlox-folder/Elite.kbd'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::strcpy(DriveImagePath[0], c.image.c_str());
        int result = -1;
        const std::string out = Capture([&] { result = write_game_configuration(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.message);
    }
}

// A save that cannot be completed returns 0 with its line, and leaves the
// old file (when there is one) whole and nothing beside it.
TEST_F(Config, WriterFailuresLeaveTheOldFileWhole)
{
    const std::string older = "# the old mappings\nA=BBC_Q\n";
    const struct {
        const char* label;
        std::string image;  // under the start directory
        std::function<void(const TempDir&)> prepare;
        rlim_t size_limit;  // 0: none
        bool flush_refused;
        std::string message;  // %s: the .kbd's path
    } cases[] = {
        {"the card is full", "discs/Elite.ssd", [](const TempDir&) {}, 200, false,
         "Unable to write '%s'\n"},
        {"the flush to the card fails", "discs/Elite.ssd", [](const TempDir&) {}, 0, true,
         "Unable to write '%s'\n"},
        {"a folder has the name", "discs/Folder.ssd",
         [](const TempDir& d) { MakeDir(d / "discs/Folder.kbd"); }, 0, false,
         "Unable to open/create '%s'\n"},
        {"the disc's folder is now a file", "gone/Elite.ssd",
         [](const TempDir& d) { WriteText(d / "gone", "not a folder"); }, 0, false,
         "Unable to open/create '%s'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(std::system(("rm -rf '" + dir / "discs" + "' '" + dir / "gone" + "'").c_str()), 0);
        MakeDir(dir / "discs");
        WriteText(dir / "discs/Elite.kbd", older);
        c.prepare(dir);
        const std::vector<std::string> names = FolderNames(dir / "discs");
        const std::vector<std::string> top = FolderNames(dir.path());
        const std::string image = dir / c.image;
        std::strcpy(DriveImagePath[0], image.c_str());
        const std::string kbd = image.substr(0, image.size() - 4) + ".kbd";

        int result = -1;
        std::string out;
        {
            FlushRecorder flushes(c.flush_refused);
            if (c.size_limit) {
                FileSizeLimit limit(c.size_limit);
                out = Capture([&] { result = write_game_configuration(); });
            } else {
                out = Capture([&] { result = write_game_configuration(); });
            }
        }
        EXPECT_EQ(result, 0);
        std::vector<char> message(c.message.size() + kbd.size() + 1);
        std::snprintf(message.data(), message.size(), c.message.c_str(), kbd.c_str());
        EXPECT_EQ(out, message.data());
        EXPECT_EQ(ReadText(dir / "discs/Elite.kbd"), older);
        EXPECT_EQ(FolderNames(dir / "discs"), names);
        EXPECT_EQ(FolderNames(dir.path()), top);
    }
}

TEST_F(Config, SavedUnderTwoDotsAndFoundAgain)
{
    WriteImage(dir / "discs/Game.v2.ssd", 80);
    Capture([] { ASSERT_EQ(load_disc_with_config("Game.v2.ssd"), 1); });
    ASSERT_EQ(PlainHost.boxes.size(), 1u);  // no mapping file yet
    Capture([] {
        apply_mapping(A, BbcT);
        EXPECT_EQ(write_game_configuration(), 1);
    });
    const std::string text = ReadText(dir / "discs/Game.v2.kbd");
    EXPECT_NE(text.find("# For: Game.v2.ssd\n"), std::string::npos);

    reset_button_map();
    ResetPlainHost();
    const std::string out = Capture([] { EXPECT_EQ(load_disc_with_config("Game.v2.ssd"), 1); });
    EXPECT_EQ(get_mapping(A), BbcT);
    EXPECT_NE(out.find("Loaded mapping file '" + dir / "discs/Game.v2.kbd" + "'."),
              std::string::npos);
    EXPECT_TRUE(PlainHost.boxes.empty());
}

// ---- The start-up script ------------------------------------------------------------------

TEST_F(Config, StartDirectorySearch)
{
    const struct {
        const char* label;
        bool in_cwd, in_program_dir;
        bool program_has_slash;
        bool expect_program_dir;
    } cases[] = {
        {"working directory first", true, true, true, false},
        {"then the program's directory", false, true, true, true},
        {"neither: the working directory", false, false, true, false},
        {"program without a folder", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir program_dir;
        TempDir work(true);
        const std::string cwd = WorkingDirectory();
        if (c.in_cwd)
            WriteText(cwd + "/startup.cnf", "A=BBC_Q\n");
        if (c.in_program_dir)
            WriteText(program_dir / "startup.cnf", "A=BBC_W\n");
        const std::string program = c.program_has_slash ? program_dir / "ravlox" : "ravlox";
        reset_button_map();
        const std::string out = Capture([&] { run_startup_script(program.c_str()); });
        const std::string start = c.expect_program_dir ? program_dir.path() : cwd;
        EXPECT_EQ(std::string(StartDirectory()), start);
        EXPECT_STREQ(BASE_DIR, (start + "/").c_str());
        const std::string script = start + "/startup.cnf";
        if (c.in_cwd || c.expect_program_dir) {
            EXPECT_NE(out.find("Ran startup script '" + script + "'.\n"), std::string::npos) << out;
            EXPECT_EQ(get_mapping(A), c.in_cwd ? BbcQ : BbcW);
        } else {
            EXPECT_NE(out.find("Unable to load startup script '" + script + "'.\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(get_mapping(A), 32);
        }
    }
}

TEST_F(Config, StartupSequence)
{
    // The script maps A and B and moves the default mapping file; the
    // default file read afterwards overrides A.
    MakeDir(dir / "other");
    WriteText(dir / "startup.cnf",
              "# start-up\nA=BBC_SPACE\nB=BBC_SPACE\nSET default_config_loc = other/def.kbd\n"
              "SET speed=150\n");
    WriteText(dir / "other/def.kbd", "A=BBC_Q\n");
    WriteText(dir / "config/default.kbd", "X=BBC_Q\n");  // no longer the default file
    WriteText(dir / "config/forced.kbd", "Y=BBC_R\n");
    std::strcpy(DriveImagePath[0], "/somewhere/Elite.ssd");
    std::strcpy(DriveImagePath[1], "/somewhere/Other.ssd");
    ASSERT_EQ(SetDefaultPaths("/mnt/sd/emu"), 1);

    const std::string out = Capture([&] { run_startup_script("ravlox", dir.path().c_str()); });
    EXPECT_EQ(std::string(StartDirectory()), dir.path());
    EXPECT_EQ(CurrentMap(), MapWith({{A, BbcQ}, {B, BbcSpace}, {Y, BbcR}}));
    EXPECT_EQ(Recorded.clock, 150);
    EXPECT_STREQ(DriveImagePath[0], "");
    EXPECT_STREQ(DriveImagePath[1], "");
    EXPECT_EQ(FrontEnd->BootShiftHeld, 0);

    const std::vector<std::string> expected_paths = {
        dir.path() + "/",
        dir / "resources/font5x8.bmp",
        dir / "resources/owl.bmp",
        dir / "config/romimg.rc",
        dir / "roms/",
        dir / "other/def.kbd",
        dir / "config/forced.kbd",
        dir / "discs/",
        dir / "saves/",
        dir / "kbd/",
        dir / "resources/newvirtualkeyboard.bmp",
    };
    EXPECT_EQ(Snapshot().paths, expected_paths);
    EXPECT_EQ(Messages(out),
              (std::vector<std::string>{
                  "Setting DEFAULT_CONFIG_LOC to \"" + dir / "other/def.kbd" + "\"",
                  "Setting processor speed to 150",
                  "Ran startup script '" + dir / "startup.cnf" + "'.",
                  "Loaded default keyboard mapping file '" + dir / "other/def.kbd" + "'.",
                  "Loaded default force mapping file '" + dir / "config/forced.kbd" + "'.",
              }));
}

TEST_F(Config, StartDirectoryTrailingSlashes)
{
    const struct {
        const char* given;
        const char* base;
        const char* roms;
    } cases[] = {
        {"/mnt/sd/emu/", "/mnt/sd/emu/", "/mnt/sd/emu/roms/"},
        {"/mnt/sd/emu//", "/mnt/sd/emu/", "/mnt/sd/emu/roms/"},
        {"/", "/", "/roms/"},
    };
    for (const auto& c : cases) {
        Capture([&] { run_startup_script(nullptr, c.given); });
        EXPECT_STREQ(BASE_DIR, c.base) << c.given;
        EXPECT_STREQ(ROMS_DIR, c.roms) << c.given;
    }
}

TEST_F(Config, StartDirectoryTooLong)
{
    // The longest default adds 33 characters.
    const std::string fits = "/" + std::string(222, 'f');
    Capture([&] { run_startup_script(nullptr, fits.c_str()); });
    EXPECT_STREQ(VIRTUAL_KEYBOARD_LOC, (fits + "/resources/newvirtualkeyboard.bmp").c_str());

    ASSERT_EQ(SetDefaultPaths(dir.path().c_str()), 1);
    WriteText(dir / "config/default.kbd", "A=BBC_Q\n");
    std::strcpy(DriveImagePath[0], "/somewhere/Elite.ssd");
    const std::string before_start = StartDirectory();
    const Settings before = Snapshot();
    const std::string too_long = "/" + std::string(223, 't');
    bool started = true;
    const std::string out = Capture([&] { started = run_startup_script(nullptr, too_long.c_str()); });
    EXPECT_FALSE(started);
    // The length of the longest path it would make, not of the folder.
    EXPECT_NE(out.find("The start directory '" + too_long + "' is too long: the paths under it "
                       "would be up to 257 characters long, and at most 256 can be used."),
              std::string::npos)
        << out;
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(std::string(StartDirectory()), before_start);
}

}  // namespace
