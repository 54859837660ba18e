// Controls and configuration end to end: the startup script, a disc booted
// with its mapping files, handheld buttons pressing BBC keys (the test OS
// shows the keys held on its row 3), the stick, the volume buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// A blank single-sided disc: an empty catalogue, 800 sectors.
void WriteDisc(const std::string& path)
{
    std::vector<uint8_t> image(80 * 2560);
    image[256 + 6] = 0x03;
    image[256 + 7] = 0x20;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
}

// The example block of a document (README.md, or a file in docs/) that
// begins with the line given (its lines without their indent), or the code
// lines of a section when first is the section's heading.
std::vector<std::string> DocBlock(const std::string& document, const std::string& first)
{
    std::vector<std::string> block;
    const std::string path = std::string(RAVLOX_SOURCE_DIR) + "/" + document;
    std::FILE* f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return block;
    char buffer[1024];
    bool found = false;
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string line(buffer);
        line = line.substr(0, line.find('\n'));
        const bool code = line.rfind("    ", 0) == 0;
        if (!found) {
            found = line == first || (code && line.substr(4) == first);
            if (found && code)
                block.push_back(line.substr(4));
        } else if (code) {
            block.push_back(line.substr(4));
        } else if (!block.empty()) {
            break;
        }
    }
    std::fclose(f);
    return block;
}

// Row 3 of the test OS: "Keys: SHIFT CTRL xx" from column 1.
std::string KeysRow(const std::vector<std::string>& screen, size_t first = 0)
{
    return screen.size() >= first + 25 ? screen[first + 3].substr(1, 19) : "(no screen)";
}

class ControlsTest : public ::testing::Test {
protected:
    TestOsTree tree;
    void SetUp() override
    {
        mkdir(tree.file("discs").c_str(), 0755);
        mkdir(tree.file("kbd").c_str(), 0755);
        WriteDisc(tree.file("discs/Game.ssd"));
    }
    std::vector<std::string> Screen(const std::vector<std::string>& steps)
    {
        RunResult r = tree.Run(steps);
        EXPECT_EQ(r.status, 0) << r.out;
        return Screens(r.out);
    }
};

TEST_F(ControlsTest, ABootedDiscHoldsShiftUntilTheFirstButton)
{
    std::vector<std::string> screen = Screen({"--boot-disc", tree.file("discs/Game.ssd"), "--run",
                                              "0.5", "--print-screen", "--button", "Y", "--run",
                                              "0.3", "--print-screen"});
    ASSERT_EQ(screen.size(), 50u);
    EXPECT_EQ(KeysRow(screen, 0), "Keys: SHIFT      --");
    EXPECT_EQ(KeysRow(screen, 25), "Keys:            --");
}

TEST_F(ControlsTest, TheDiscsOwnMappingFileMapsAButton)
{
    // Beside the disc, on top of the default mappings.
    WriteText(tree.file("discs/Game.kbd"), "A=BBC_Q\n");
    std::vector<std::string> screen = Screen({"--boot-disc", tree.file("discs/Game.ssd"),
                                              "--button", "Y", "--button", "A:down", "--run", "0.3",
                                              "--print-screen", "--button", "A:up", "--run", "0.3",
                                              "--print-screen"});
    ASSERT_EQ(screen.size(), 50u);
    EXPECT_EQ(KeysRow(screen, 0), "Keys:            10");  // Q: row 1, column 0
    EXPECT_EQ(KeysRow(screen, 25), "Keys:            --");
}

TEST_F(ControlsTest, MappingFilesApplyDefaultThenDiscThenForced)
{
    WriteText(tree.file("config/default.kbd"), "A=BBC_W\nB=BBC_E\nX=BBC_R\n");
    WriteText(tree.file("kbd/Game.kbd"), "B=BBC_T\nX=BBC_Y\n");  // found in kbd/
    WriteText(tree.file("config/forced.kbd"), "X=BBC_U\n");
    std::vector<std::string> screen = Screen(
        {"--boot-disc", tree.file("discs/Game.ssd"), "--button", "A:down", "--run", "0.2",
         "--print-screen", "--button", "A:up", "--button", "B:down", "--run", "0.2", "--print-screen",
         "--button", "B:up", "--button", "X:down", "--run", "0.2", "--print-screen"});
    ASSERT_EQ(screen.size(), 75u);
    EXPECT_EQ(KeysRow(screen, 0), "Keys:            21");   // W (default)
    EXPECT_EQ(KeysRow(screen, 25), "Keys:            23");  // T (the disc's)
    EXPECT_EQ(KeysRow(screen, 50), "Keys:            35");  // U (forced)
}

TEST_F(ControlsTest, TheStickPressesTheDirectionKeysAlsoUpsideDown)
{
    // Default mappings: LEFT is z (row 6, column 1); turned round, physical
    // LEFT is R_RIGHT, which is x (row 4, column 2).
    std::vector<std::string> normal =
        Screen({"--run", "0.3", "--button", "LEFT:down", "--run", "0.2", "--print-screen"});
    EXPECT_EQ(KeysRow(normal), "Keys:            61");
    WriteText(tree.file("startup.cnf"), "SET orientation = flipped\n");
    std::vector<std::string> flipped =
        Screen({"--run", "0.3", "--button", "LEFT:down", "--run", "0.2", "--print-screen"});
    ASSERT_EQ(flipped.size(), 25u);
    EXPECT_EQ(KeysRow(flipped), "Keys:            42");
}

TEST_F(ControlsTest, VolumeButtonsStepByTenWithin0To100)
{
    WriteText(tree.file("startup.cnf"), "SET volume = 84\n");
    RunResult up = tree.Run({"--button", "VOLUP", "--button", "VOLUP", "--button", "VOLUP"});
    ASSERT_EQ(up.status, 0);
    EXPECT_NE(up.out.find("Setting volume to 84\n"), std::string::npos);
    const size_t to94 = up.out.find("Volume changed to 94.\n");
    EXPECT_NE(to94, std::string::npos) << up.out;
    EXPECT_NE(up.out.find("Volume changed to 100.\n", to94), std::string::npos) << up.out;
    EXPECT_EQ(up.out.find("Volume changed to 104"), std::string::npos);

    WriteText(tree.file("startup.cnf"), "SET volume = 14\n");
    RunResult down = tree.Run({"--button", "VOLDOWN", "--button", "VOLDOWN", "--button", "VOLDOWN"});
    const size_t to4 = down.out.find("Volume changed to 4.\n");
    EXPECT_NE(to4, std::string::npos) << down.out;
    EXPECT_NE(down.out.find("Volume changed to 0.\n", to4), std::string::npos) << down.out;
    EXPECT_EQ(down.out.find("Volume changed to -"), std::string::npos);

    // No volume in the script: a desktop starts at 100 and steps from there.
    std::remove(tree.file("startup.cnf").c_str());
    RunResult unset =
        tree.Run({"--button", "VOLDOWN", "--button", "VOLUP", "--button", "VOLUP"});
    ASSERT_EQ(unset.status, 0);
    const size_t started = unset.out.find("Volume set to 100.\n");
    EXPECT_NE(started, std::string::npos) << unset.out;
    const size_t to90 = unset.out.find("Volume changed to 90.\n", started);
    EXPECT_NE(to90, std::string::npos) << unset.out;
    EXPECT_NE(unset.out.find("Volume changed to 100.\n", to90), std::string::npos) << unset.out;
    EXPECT_EQ(unset.out.find("Volume changed to 110"), std::string::npos);
}

TEST_F(ControlsTest, TheStartupScriptSetsPathsAndOptions)
{
    // The ROMs from another folder; an invalid speed is reported and ignored.
    mkdir(tree.file("myroms").c_str(), 0755);
    std::rename(tree.file("roms/testos.rom").c_str(), tree.file("myroms/testos.rom").c_str());
    WriteText(tree.file("startup.cnf"), "# a comment\nSET roms_dir = myroms\nSET SPEED=99\n");
    RunResult r = tree.Run({"--run", "0.3", "--expect-screen", "Ravlox test OS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Setting ROMS_DIR to \"" + tree.dir() + "/myroms/\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Invalid processor speed, please enter a value between 100 and 240 MHz."),
              std::string::npos);
}

// Files saved by editors that begin UTF-8 with a byte-order mark: the first
// line still counts, in the startup script and in a disc's mapping file.
TEST_F(ControlsTest, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    mkdir(tree.file("myroms").c_str(), 0755);
    std::rename(tree.file("roms/testos.rom").c_str(), tree.file("myroms/testos.rom").c_str());
    WriteText(tree.file("startup.cnf"), bom + "SET roms_dir = myroms\r\n");
    WriteText(tree.file("discs/Game.kbd"), bom + "A=BBC_Q\n");
    RunResult r = tree.Run({"--boot-disc", tree.file("discs/Game.ssd"), "--button", "Y",
                            "--button", "A:down", "--run", "0.3", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Setting ROMS_DIR to \"" + tree.dir() + "/myroms/\""), std::string::npos)
        << r.out;
    const std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(KeysRow(screen), "Keys:            10");  // Q: row 1, column 0
}

// The documented startup script, as it stands: every option line takes
// effect. (Its comments stood after the values, where they are part of
// them, so its vscale was invalid and its ROM folder "myroms    # paths:
// ...", which made the program end for a missing ROM.)
TEST_F(ControlsTest, TheReadmeStartupScriptWorksAsGiven)
{
    const std::vector<std::string> example = DocBlock("docs/configuration.md", "# startup.cnf");
    ASSERT_GT(example.size(), 1u);
    std::string text, roms_dir = "roms";
    size_t options = 0;
    for (const std::string& line : example) {
        text += line + "\n";
        if (line.rfind("SET ", 0) != 0)
            continue;
        ++options;
        EXPECT_EQ(line.find('#'), std::string::npos) << "a comment after a value: " << line;
        if (line.rfind("SET roms_dir = ", 0) == 0)
            roms_dir = line.substr(15);
    }
    mkdir(tree.file(roms_dir).c_str(), 0755);
    std::rename(tree.file("roms/testos.rom").c_str(),
                tree.file(roms_dir + "/testos.rom").c_str());
    WriteText(tree.file("startup.cnf"), text);

    RunResult r = tree.Run({"--run", "0.3", "--expect-screen", "Ravlox test OS"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Invalid"), std::string::npos) << r.out;
    size_t settings = 0;
    for (size_t at = r.out.find("\nSetting "); at != std::string::npos;
         at = r.out.find("\nSetting ", at + 1))
        ++settings;
    EXPECT_EQ(settings, options) << r.out;
}

// The README's ROM list for the Acorn ROMs, as it stands: each file goes
// where the README says (here stand-ins of the right sizes, filled with a
// byte of their own, and the test OS as the OS).
TEST_F(ControlsTest, TheReadmeRomListLoadsEachRomIntoItsBank)
{
    const std::vector<std::string> example = DocBlock("README.md", "# type  file            bank");
    ASSERT_EQ(example.size(), 4u);
    std::string text;
    for (const std::string& line : example)
        text += line + "\n";
    WriteText(tree.file("config/romimg.rc"), text);
    std::rename(tree.file("roms/testos.rom").c_str(), tree.file("roms/os12.rom").c_str());
    WriteText(tree.file("roms/basic2.rom"), std::string(16384, 'B'));
    WriteText(tree.file("roms/dfs.rom"), std::string(16384, 'D'));

    RunResult r = tree.Run({"--run", "0.1", "--dump-machine", tree.file("dump.txt"), "--expect-screen",
                            "Ravlox test OS"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::FILE* f = std::fopen(tree.file("dump.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string dump;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        dump.append(buffer, got);
    std::fclose(f);
    EXPECT_NE(dump.find("\nbank F 0000: 42 42 42 42"), std::string::npos);
    EXPECT_NE(dump.find("\nbank E 0000: 44 44 44 44"), std::string::npos);
}

TEST_F(ControlsTest, DiscsThatCannotBeBootedAreReported)
{
    RunResult missing = tree.Run({"--boot-disc", tree.file("discs/Nothing.ssd")}, "");
    EXPECT_EQ(missing.status, 2);
    WriteText(tree.file("discs/Notes.txt"), "hello");
    EXPECT_EQ(tree.Run({"--boot-disc", tree.file("discs/Notes.txt")}).status, 2);
}

TEST(Program, HelpPrintsUsageAndExits)
{
    std::string command = Quote(RAVLOX_PROGRAM) + " --help";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out.rfind("usage: ravlox [--scale N] [--fullscreen] [--verbose] [disc-image]", 0), 0u)
        << out;
    EXPECT_NE(out.find("TolmDiscLoad"), std::string::npos);
}

// The README's way of starting a game, in a start directory holding the
// disc in discs/: the name given is looked for there. (It gave
// discs/Elite.ssd, which is discs/discs/Elite.ssd.) The program runs until
// SIGTERM, which ends it as a closed window does.
TEST(Program, TheReadmeDiscExampleBootsTheDisc)
{
    const std::vector<std::string> section = DocBlock("README.md", "## Starting a game");
    ASSERT_FALSE(section.empty());
    const std::string& command = section[0];
    const std::string::size_type at = command.find("ravlox ");
    ASSERT_NE(at, std::string::npos) << command;
    std::string argument = command.substr(at + 7);
    argument = argument.substr(0, argument.find(' '));

    TestOsTree tree;
    mkdir(tree.file("discs").c_str(), 0755);
    WriteDisc(tree.file("discs/Elite.ssd"));
    const std::string out = tree.RunProgram({argument}, "TERM", 2, false).out;
    EXPECT_NE(out.find("Trying to load disc image: '" + tree.dir() + "/discs/Elite.ssd'"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Disc image does not exist."), std::string::npos) << out;
    EXPECT_NE(out.find("loading GP2X menu."), std::string::npos) << "no clean end:\n" << out;
}

}  // namespace
