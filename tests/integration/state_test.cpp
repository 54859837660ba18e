// Save states end to end through the runner: a workload is saved at a
// moment t and run on for 10 s; a new process loads the state and runs the
// same 10 s. Memory, the banks, every chip's registers and inner state
// (--dump-machine), the picture and the sound generated afterwards must be
// exactly those of the run that was never interrupted. Then a state of the
// standard chunks alone, and a save that cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_size_limit.h"
#include "core/temp_dir.h"
#include "integration/runner_support.h"

namespace {

using namespace runner;
using Steps = std::vector<std::string>;

Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first line where two dumps differ, both ways, or "" when they agree.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    const std::vector<std::string> la = Lines(a), lb = Lines(b);
    for (size_t i = 0; i < la.size() || i < lb.size(); ++i) {
        const std::string x = i < la.size() ? la[i] : "(end)", y = i < lb.size() ? lb[i] : "(end)";
        if (x != y)
            return "line " + std::to_string(i + 1) + ":\n  run on:   " + x + "\n  reloaded: " + y;
    }
    return "";
}

// The field of a dump line "name ... key=value ...".
std::string Field(const std::string& dump, const std::string& line_start, const std::string& key)
{
    for (const std::string& line : Lines(dump)) {
        if (line.rfind(line_start, 0) != 0)
            continue;
        const std::string::size_type at = line.find(" " + key + "=");
        if (at == std::string::npos)
            continue;
        const std::string::size_type from = at + key.size() + 2;
        return line.substr(from, line.find(' ', from) - from);
    }
    return "(no " + line_start + " " + key + ")";
}

long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

constexpr int Sector = 256;
constexpr int Track = 10 * Sector;

// A single-sided image whose every byte tells its place.
std::vector<uint8_t> PatternImage()
{
    std::vector<uint8_t> image(80 * Track);
    for (size_t at = 2 * Sector; at < image.size(); ++at)
        image[at] = static_cast<uint8_t>(at / Track * 7 + at / Sector % 10 * 13 + at % Sector * 3 + 1);
    image[Sector + 6] = 0x03;  // 800 sectors
    image[Sector + 7] = 0x20;
    return image;
}

std::string Hex(unsigned value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Every register of the sound chip written (the three tones and the noise,
// SHIFT f0; then silence, f9), as an operating system does at its start.
// (A chip never written since power-on has generator fields that no write
// has derived: amplitude, fraction and constant level 0. A restore derives
// them from the registers, so such a machine does not come back exactly:
// silent either way, but a channel later turned up without its period ever
// being set could sound different.)
const Steps SoundChipWritten = {"--run", "0.3", "--key", "BBC_SHIFT:down", "--key", "BBC_F0",
                                "--key", "BBC_SHIFT:up", "--run", "0.2", "--key", "BBC_F9"};

class StateTest : public ::testing::Test {
protected:
    TestOsTree tree;

    std::string File(const std::string& name) const { return tree.file(name); }

    // What both runs leave behind after their 10 s.
    struct After {
        RunResult run;
        std::string dump;
        std::vector<uint8_t> shot, wav;
    };

    // `workload` brings the machine to t; `before_save` (run at t) may
    // check it. The uninterrupted run saves and runs on; the other process
    // starts from nothing but the file.
    // `before_load` runs in the new process first (a key physically held
    // there, say).
    void RoundTrip(const Steps& workload, After& on, After& reloaded, const std::string& env = "",
                   const Steps& before_load = {})
    {
        const std::string state = File("state.uef");
        on.run = tree.RunWithErrors(workload + Steps{"--dump-machine", File("at_t.txt"), "--save-state",
                                                     state, "--audio", File("on.wav"), "--run", "10",
                                                     "--dump-machine", File("on.txt"), "--screenshot",
                                                     File("on.bmp"), "--print-screen"},
                                    env);
        reloaded.run = tree.RunWithErrors(
            before_load + Steps{"--load-state", state, "--audio", File("reloaded.wav"), "--run", "10",
                                "--dump-machine", File("reloaded.txt"), "--screenshot",
                                File("reloaded.bmp"), "--print-screen"},
            env);
        on.dump = Text(ReadFile(File("on.txt")));
        on.shot = ReadFile(File("on.bmp"));
        on.wav = ReadFile(File("on.wav"));
        reloaded.dump = Text(ReadFile(File("reloaded.txt")));
        reloaded.shot = ReadFile(File("reloaded.bmp"));
        reloaded.wav = ReadFile(File("reloaded.wav"));
    }

    std::string AtT() const { return Text(ReadFile(File("at_t.txt"))); }

    static void ExpectSame(const After& on, const After& reloaded)
    {
        ASSERT_EQ(on.run.status, 0) << on.run.out;
        ASSERT_EQ(reloaded.run.status, 0) << reloaded.run.out;
        ASSERT_GT(on.dump.size(), 100000u);
        EXPECT_EQ(FirstDifference(on.dump, reloaded.dump), "");
        ASSERT_GT(on.shot.size(), 320u * 240u);
        EXPECT_TRUE(on.shot == reloaded.shot) << "the screenshots differ";
        // 10 s of sound at 44100 a second, less what is still in the block.
        ASSERT_GT(on.wav.size(), 44u + 440000u);
        EXPECT_EQ(on.wav.size(), reloaded.wav.size());
        EXPECT_TRUE(on.wav == reloaded.wav) << "the sound after the load differs";
    }
};

// ---- Exact round trips ---------------------------------------------------------------------

// A key comes back held only when it is held in the new session too (here
// the host's K, held before the load); without that it comes up (below).
TEST_F(StateTest, TheTestOsInMode7WithAKeyHeldComesBackExactly)
{
    After on, reloaded;
    RoundTrip(SoundChipWritten + Steps{"--run", "1", "--type", "SAVED ", "--key", "BBC_K:down",
                                       "--run", "0.37"},
              on, reloaded, "", {"--host-key", "k:down"});
    ExpectSame(on, reloaded);
    // K (row 4, column 6) is still held after the load, and the screen
    // shows it: the key row and the echoed text.
    const std::vector<std::string> screen = Screens(reloaded.run.out);
    ASSERT_EQ(screen.size(), 25u) << reloaded.run.out;
    EXPECT_EQ(screen[3].substr(1, 19), Screens(on.run.out)[3].substr(1, 19));
    EXPECT_NE(screen[3].find("46"), std::string::npos) << screen[3];
    // The interrupt counter went on: 11 s at 100 Hz in all.
    EXPECT_GT(CounterOn(screen[2]), 1100);
}

TEST_F(StateTest, ABitmapModeWithSoundPlayingComesBackWithTheSameSound)
{
    After on, reloaded;
    // Mode 1 (f1), then three tones and white noise (SHIFT f0).
    RoundTrip({"--run", "0.5", "--key", "BBC_F1", "--run", "0.4", "--key", "BBC_SHIFT:down", "--key",
               "BBC_F0", "--key", "BBC_SHIFT:up", "--run", "0.29"},
              on, reloaded);
    // A bitmap mode (the ULA's teletext bit clear) with all four channels
    // playing.
    EXPECT_EQ(Number("0x" + Field(AtT(), "ula", "control")) & 0x02, 0) << AtT().substr(0, 2000);
    EXPECT_EQ(Field(AtT(), "sound", "Attenuation"), "2,2,2,4") << AtT().substr(0, 2000);
    EXPECT_EQ(Field(AtT(), "sound", "NoiseWhite"), "1");
    ExpectSame(on, reloaded);
    // The tone is heard after the load: samples other than silence.
    size_t loud = 0;
    for (size_t i = 44; i < reloaded.wav.size(); ++i)
        loud += reloaded.wav[i] != 0x80;
    EXPECT_GT(loud, reloaded.wav.size() / 4);
}

TEST_F(StateTest, ADiscReadSavedHalfWayFinishesWithTheRightBytes)
{
    const std::vector<uint8_t> image = PatternImage();
    {
        std::FILE* f = std::fopen(File("game.ssd").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
        std::fclose(f);
    }
    After on, reloaded;
    // Ten sectors of track 2 take 0.2 s of transfer; the typing ends 0.12 s
    // after RETURN went down.
    RoundTrip(SoundChipWritten + Steps{"--disc", File("game.ssd"), "--run", "0.3", "--type", "*R02000A\\n"},
              on, reloaded);
    const std::string at_t = AtT();
    EXPECT_NE(Number("0x" + Field(at_t, "fdc trigger", "Status")) & 0x80, 0) << "not in a command";
    const long left = Number(Field(at_t, "fdc transfer", "SectorsLeft"));
    EXPECT_GT(left, 0) << "the transfer is not under way at t";
    EXPECT_LT(left, 9) << "the transfer is not under way at t";
    ExpectSame(on, reloaded);

    unsigned sum = 0;
    for (int at = 2 * Track; at < 3 * Track; ++at)
        sum += image[static_cast<size_t>(at)];
    std::string expected = "RES 00 SUM " + Hex(sum & 0xFFFF, 4);
    for (int i = 0; i < 4; ++i)
        expected += " " + Hex(image[static_cast<size_t>(2 * Track + i)], 2);
    const std::vector<std::string> screen = Screens(reloaded.run.out);
    ASSERT_EQ(screen.size(), 25u) << reloaded.run.out;
    std::string answer;
    for (size_t i = 0; i + 1 < screen.size(); ++i)
        if (screen[i].find("*R02000A") != std::string::npos)
            answer = screen[i + 1].substr(0, expected.size());
    EXPECT_EQ(answer, expected);
}

// The program of tests/asm/state_machine.a, with its start delay set so
// that the save falls 9 cycles after timer 1 reloaded (with the
// processor's own cycle counts and the 1 MHz stretch), while timer 2 is
// still counting its first load and the paged bank is dirty.
TEST_F(StateTest, VIATimersAndADirtySidewaysBankComeBackExactly)
{
    std::vector<uint8_t> program = ReadFile(std::string(RAVLOX_ASM_DIR) + "/state_machine.bin");
    ASSERT_GT(program.size(), 16u);
    program[3] = 82;  // delay steps
    program[4] = 0;   // without the extra 2 cycles
    const std::string path = File("state_machine.bin");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(program.data(), 1, program.size(), f);
        std::fclose(f);
    }
    After on, reloaded;
    RoundTrip(SoundChipWritten +
                  Steps{"--run", "0.3", "--load", path + "@0x1000", "--pc", "0x1000", "--run", "0.0675"},
              on, reloaded);
    const std::string at_t = AtT();
    // Timer 1 (latch 65535: a period of 131074 cycles) reloaded a few cycles
    // before t; timer 2 is on its first count; the bank in the paged area
    // is sideways RAM bank 4, written since it was paged in.
    EXPECT_EQ(Field(at_t, "uservia timer", "timer1hasshot"), "1");
    const long t1 = Number(Field(at_t, "uservia timer", "timer1c"));
    EXPECT_GT(t1, 131074 - 64);
    EXPECT_LE(t1, 131074);
    EXPECT_EQ(Field(at_t, "uservia timer", "timer2hasshot"), "0");
    EXPECT_GT(Number(Field(at_t, "uservia timer", "timer2c")), 1000);
    EXPECT_EQ(Field(at_t, "memory", "PagedRomSelect"), "4");
    EXPECT_EQ(Field(at_t, "memory", "PagedRomDirty"), "1");
    ExpectSame(on, reloaded);
    // And it ran on: 10 s is some 150 reloads of timer 1.
    const std::vector<std::string> screen = Screens(reloaded.run.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_GT(std::strtol(screen[11].substr(0, 4).c_str(), nullptr, 16), 150) << screen[11];
}

// ---- From the menu ----------------------------------------------------------------------------

// The main menu's entries, top to bottom; the focus starts on the last.
enum Entry { LoadStateEntry = 1, SaveStateEntry = 2, ReturnEntry = 13 };

Steps Press(const std::string& button, int times = 1)
{
    Steps steps;
    for (int i = 0; i < times; ++i)
        steps.insert(steps.end(), {"--button", button});
    return steps;
}

// F1, then down from the entry that has the focus to the one wanted, and A.
Steps Choose(int entry, int from)
{
    return Steps{"--host-key", "F1"} + Press("DOWN", (entry - from + 14) % 14) + Press("A");
}

// F1, Save state, (Save as new .uef), the name typed, accepted; the
// progress, then the outcome box answered and the menu left. Later, after
// typing more, F1, Load state, the file (where the list's cursor is after
// the save), and the game is back: its screen and its counter as they were.
TEST_F(StateTest, SavedFromTheMenuAndLoadedFromItTheGameIsBack)
{
    ASSERT_EQ(std::system(("mkdir -p " + Quote(File("saves"))).c_str()), 0);
    const std::string path = File("saves/game.uef");
    RunResult r = tree.RunWithErrors(
        Steps{"--run", "1.5", "--type", "BEFORE", "--run", "0.2", "--print-screen"} +
        Choose(SaveStateEntry, ReturnEntry) +
        Steps{"--expect-gui", "  folder \"" + File("saves/") + "\""} + Press("DOWN") +
        Press("A") +
        Steps{"--expect-gui", "window \"save_as_keyboard_win\"", "--host-key", "g", "--host-key",
              "a", "--host-key", "m", "--host-key", "e", "--expect-gui", "  entry \"game\" cursor=4\n"} +
        Press("A") +
        Steps{"--expect-gui", "label \"lab_msgbox\" \"Saving state succeeded:\"", "--expect-gui",
              "\"Current state saved to disc OK.\""} +
        Press("A") + Steps{"--expect-gui", "window \"menu_win\""} + Press("SELECT") +
        Steps{"--type", " AFTER", "--run", "3", "--print-screen"} +
        Choose(LoadStateEntry, SaveStateEntry) +
        Steps{"--expect-gui", "\\x09 game.uef\" [focus]"} + Press("A") +
        Steps{"--run", "0.2", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Saving to bank: '" + path + "'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Loading from bank: '" + path + "'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Trying to restore saved state."), std::string::npos) << r.out;
    EXPECT_GT(ReadFile(path).size(), 32768u);

    const std::vector<std::string> screens = Screens(r.out);
    ASSERT_EQ(screens.size(), 75u) << r.out;
    const auto row = [&screens](int screen, int line) { return screens[25 * screen + line]; };
    EXPECT_NE(row(0, 4).find("BEFORE"), std::string::npos) << row(0, 4);
    EXPECT_NE(row(1, 4).find("BEFORE AFTER"), std::string::npos) << row(1, 4);
    // Back: the line as it was saved, without what was typed afterwards,
    // and the counter 0.32 s past its value when the menu was opened (the
    // state was saved with the menu open at F1's press; it is loaded from
    // the menu opened by F1's next press, which is then released, 0.12 s,
    // and 0.2 s more run).
    EXPECT_EQ(row(2, 4), row(0, 4));
    const long saved = CounterOn(row(0, 2)), later = CounterOn(row(1, 2)), back = CounterOn(row(2, 2));
    EXPECT_GT(later, saved + 250);
    EXPECT_GE(back, saved + 30);
    EXPECT_LE(back, saved + 34);
}

// ---- The standard chunks alone -------------------------------------------------------------

TEST_F(StateTest, AStateOfTheStandardChunksAloneLoadsAndRuns)
{
    const std::string state = File("plain.uef");
    RunResult saved = tree.RunWithErrors({"--run", "1.5", "--type", "PLAIN", "--save-plain-state", state,
                                          "--print-screen"});
    ASSERT_EQ(saved.status, 0) << saved.out;
    const std::vector<std::string> before = Screens(saved.out);
    ASSERT_EQ(before.size(), 25u);

    RunResult loaded = tree.RunWithErrors({"--load-state", state, "--run", "0.5", "--print-screen",
                                           "--type", " AGAIN", "--run", "0.5", "--print-screen"});
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    const std::vector<std::string> after = Screens(loaded.out);
    ASSERT_EQ(after.size(), 50u);
    // The typed text and the cursor are back; the timer interrupts go on
    // counting from the saved count, and typing still reaches the OS.
    EXPECT_EQ(after[4], before[4]);
    EXPECT_GE(CounterOn(after[2]), CounterOn(before[2]));
    EXPECT_GT(CounterOn(after[25 + 2]), CounterOn(after[2]));
    EXPECT_NE(after[25 + 4].find("PLAIN AGAIN"), std::string::npos) << after[25 + 4];
    // Without our own chunk the file is smaller by exactly that chunk.
    const std::string own = File("own.uef");
    ASSERT_EQ(tree.Run({"--run", "1.5", "--save-state", own}).status, 0);
    EXPECT_GT(ReadFile(own).size(), ReadFile(state).size());
}

// ---- Saves that fail, loads that are refused ---------------------------------------------------

TEST_F(StateTest, ASaveThatCannotBeWrittenKeepsTheOldStateAndSaysFailed)
{
    const std::string state = File("saves/game.uef");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(File("saves"))).c_str()), 0);
    ASSERT_EQ(tree.Run({"--run", "1", "--save-state", state}).status, 0);
    const std::vector<uint8_t> old = ReadFile(state);
    ASSERT_GT(old.size(), 32768u);

    RunResult full;
    {
        // Writes past 16 KB fail as on a full card.
        FileSizeLimit limit(16 * 1024);
        full = tree.RunWithErrors({"--run", "2", "--save-state", state});
    }
    EXPECT_EQ(full.status, 2) << full.out;
    EXPECT_NE(full.out.find("Saving state FAILED"), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("File too large"), std::string::npos) << full.out;
    EXPECT_TRUE(ReadFile(state) == old) << "the old state was changed";
    EXPECT_EQ(FolderNames(File("saves")), std::vector<std::string>{"game.uef"});

    // The old state still loads.
    EXPECT_EQ(tree.Run({"--load-state", state, "--run", "0.2"}).status, 0);
}

// Each refused with its reason and exit status 2 (that the machine is
// left as it was is shown in process, by tests/pages).
TEST_F(StateTest, AFileThatIsNotAStateIsRefusedWithItsReason)
{
    WriteText(File("text.uef"), "hello, this is not a state file at all");
    WriteText(File("short.uef"), "UEF F");
    WriteText(File("empty.uef"), "");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(File("folder.uef")) + " && truncate -s 5M " +
                           Quote(File("huge.uef")))
                              .c_str()),
              0);
    // A real state cut short, and one whose own chunk (0x0470, its first
    // two bytes the version) says a newer program wrote it.
    const std::string good = File("good.uef");
    ASSERT_EQ(tree.Run({"--run", "0.5", "--save-state", good}).status, 0);
    std::vector<uint8_t> bytes = ReadFile(good);
    ASSERT_GT(bytes.size(), 40000u);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    {
        std::FILE* f = std::fopen(File("cut.uef").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(cut.data(), 1, cut.size(), f);
        std::fclose(f);
    }
    bool found = false;
    for (size_t at = 12; at + 6 <= bytes.size();) {
        const unsigned id = bytes[at] | (bytes[at + 1] << 8);
        const size_t length = bytes[at + 2] | (bytes[at + 3] << 8) | (bytes[at + 4] << 16) |
                              (static_cast<size_t>(bytes[at + 5]) << 24);
        if (id == 0x0470 && length >= 2) {
            bytes[at + 6] = 0xFF;
            bytes[at + 7] = 0x7F;
            found = true;
        }
        at += 6 + length;
    }
    ASSERT_TRUE(found) << "no chunk of our own in the state";
    {
        std::FILE* f = std::fopen(File("newer.uef").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // A UEF file of tape chunks only, its header alone, and the state cut
    // at the end of its memory chunk: no machine in any of them.
    const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 12);
    std::vector<uint8_t> tape = header;
    for (const int b : {0x00, 0x01, 3, 0, 0, 0, 0x41, 0x42, 0x43})
        tape.push_back(static_cast<uint8_t>(b));
    size_t boundary = 12;
    while (boundary + 6 <= bytes.size() && (bytes[boundary] | (bytes[boundary + 1] << 8)) != 0x0468)
        boundary += 6 + (bytes[boundary + 2] | (bytes[boundary + 3] << 8) | (bytes[boundary + 4] << 16));
    const std::vector<uint8_t> at_boundary(bytes.begin(), bytes.begin() + static_cast<long>(boundary));
    for (const auto& [name, data] : {std::pair<const char*, const std::vector<uint8_t>*>{"tape.uef", &tape},
                                     {"header.uef", &header},
                                     {"boundary.uef", &at_boundary}}) {
        std::FILE* f = std::fopen(File(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data->data(), 1, data->size(), f);
        std::fclose(f);
    }
    struct Case {
        const char* name;
        const char* said;
    };
    const Case cases[] = {
        {"tape.uef", "not a saved state: it has no processor (0x0460)"},
        {"header.uef", "not a saved state: it has no processor (0x0460)"},
        {"boundary.uef", "not a saved state: it has no video (0x0468)"},
        {"text.uef", "UEF"},          {"short.uef", "UEF"},
        {"empty.uef", "UEF"},         {"folder.uef", "not a regular file"},
        {"huge.uef", "larger than"},  {"missing.uef", "No such file or directory"},
        {"cut.uef", "truncated"},     {"newer.uef", "newer Ravlox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult tried = tree.RunWithErrors({"--run", "0.5", "--load-state", File(c.name), "--run", "1"});
        EXPECT_EQ(tried.status, 2) << tried.out;
        EXPECT_NE(tried.out.find("ravlox-headless: Load state: "), std::string::npos) << tried.out;
        EXPECT_NE(tried.out.find(c.said), std::string::npos) << tried.out;
        EXPECT_EQ(tried.out.find("State loaded"), std::string::npos) << tried.out;
    }
}

// --speed counts from the last --load-state: the state's own clock is not
// time this run has emulated.
TEST_F(StateTest, SpeedAfterALoadCountsOnlyWhatRanSince)
{
    const std::string state = File("late.uef");
    ASSERT_EQ(tree.Run({"--run", "4", "--save-state", state}).status, 0);
    RunResult r = tree.Run({"--run", "0.2", "--load-state", state, "--run", "0.5", "--speed"});
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t at = r.out.find("EMULATED_SECONDS=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double emulated = std::atof(r.out.c_str() + at + 17);
    EXPECT_GE(emulated, 0.49) << r.out;
    EXPECT_LE(emulated, 0.52) << r.out;
}

}  // namespace
