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

void Write(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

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
    Write(tree.file("discs/Game.kbd"), "A=BBC_Q\n");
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
    Write(tree.file("config/default.kbd"), "A=BBC_W\nB=BBC_E\nX=BBC_R\n");
    Write(tree.file("kbd/Game.kbd"), "B=BBC_T\nX=BBC_Y\n");  // found in kbd/
    Write(tree.file("config/forced.kbd"), "X=BBC_U\n");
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
    Write(tree.file("startup.cnf"), "SET orientation = flipped\n");
    std::vector<std::string> flipped =
        Screen({"--run", "0.3", "--button", "LEFT:down", "--run", "0.2", "--print-screen"});
    ASSERT_EQ(flipped.size(), 25u);
    EXPECT_EQ(KeysRow(flipped), "Keys:            42");
}

TEST_F(ControlsTest, VolumeButtonsStepByTenWithin0To100)
{
    Write(tree.file("startup.cnf"), "SET volume = 84\n");
    RunResult up = tree.Run({"--button", "VOLUP", "--button", "VOLUP", "--button", "VOLUP"});
    ASSERT_EQ(up.status, 0);
    EXPECT_NE(up.out.find("Setting volume to 84\n"), std::string::npos);
    const size_t to94 = up.out.find("Volume changed to 94.\n");
    EXPECT_NE(to94, std::string::npos) << up.out;
    EXPECT_NE(up.out.find("Volume changed to 100.\n", to94), std::string::npos) << up.out;
    EXPECT_EQ(up.out.find("Volume changed to 104"), std::string::npos);

    Write(tree.file("startup.cnf"), "SET volume = 14\n");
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
    Write(tree.file("startup.cnf"), "# a comment\nSET roms_dir = myroms\nSET SPEED=99\n");
    RunResult r = tree.Run({"--run", "0.3", "--expect-screen", "Ravlox test OS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Setting ROMS_DIR to \"" + tree.dir() + "/myroms/\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Invalid processor speed, please enter a value between 100 and 240Mhz."),
              std::string::npos);
}

// Files saved by editors that begin UTF-8 with a byte-order mark: the first
// line still counts, in the startup script and in a disc's mapping file.
TEST_F(ControlsTest, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    mkdir(tree.file("myroms").c_str(), 0755);
    std::rename(tree.file("roms/testos.rom").c_str(), tree.file("myroms/testos.rom").c_str());
    Write(tree.file("startup.cnf"), bom + "SET roms_dir = myroms\r\n");
    Write(tree.file("discs/Game.kbd"), bom + "A=BBC_Q\n");
    RunResult r = tree.Run({"--boot-disc", tree.file("discs/Game.ssd"), "--button", "Y",
                            "--button", "A:down", "--run", "0.3", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Setting ROMS_DIR to \"" + tree.dir() + "/myroms/\""), std::string::npos)
        << r.out;
    const std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(KeysRow(screen), "Keys:            10");  // Q: row 1, column 0
}

TEST_F(ControlsTest, DiscsThatCannotBeBootedAreReported)
{
    RunResult missing = tree.Run({"--boot-disc", tree.file("discs/Nothing.ssd")}, "");
    EXPECT_EQ(missing.status, 2);
    Write(tree.file("discs/Notes.txt"), "hello");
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
    EXPECT_EQ(out.rfind("usage: ravlox [disc-image]", 0), 0u) << out;
    EXPECT_NE(out.find("TolmDiscLoad"), std::string::npos);
}

}  // namespace
