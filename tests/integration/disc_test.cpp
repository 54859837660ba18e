// Discs end to end: the test OS drives the 8271 as a filing system does
// (command, parameters, an NMI per byte, the result) on image files that
// the tests make, through the runner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/file_size_limit.h"
#include "integration/runner_support.h"

namespace {

using namespace runner;

constexpr int Sector = 256;
constexpr int Track = 10 * Sector;

// A single-sided image of `tracks` tracks: an empty catalogue of 800
// sectors on track 0 (sectors 0 and 1), every other byte telling its place.
std::vector<uint8_t> PatternImage(int tracks)
{
    std::vector<uint8_t> image(static_cast<size_t>(tracks) * Track);
    for (size_t at = 2 * Sector; at < image.size(); ++at) {
        size_t t = at / Track, s = at / Sector % 10, i = at % Sector;
        image[at] = static_cast<uint8_t>(t * 7 + s * 13 + i * 3 + 1);
    }
    image[Sector + 6] = 0x03;  // 800 sectors
    image[Sector + 7] = 0x20;
    return image;
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::vector<uint8_t> Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

std::string Hex(unsigned value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// What the test OS shows after reading `count` sectors from (track, sector).
std::string ReadLine(const std::vector<uint8_t>& image, int track, int sector, int count,
                     int result = 0)
{
    unsigned sum = 0;
    size_t first = static_cast<size_t>(track) * Track + static_cast<size_t>(sector) * Sector;
    for (size_t at = first; at < first + static_cast<size_t>(count) * Sector; ++at)
        sum += image[at];
    std::string line = "RES " + Hex(static_cast<unsigned>(result), 2) + " SUM " + Hex(sum & 0xFFFF, 4);
    for (int i = 0; i < 4; ++i)
        line += " " + Hex(image[first + static_cast<size_t>(i)], 2);
    return line;
}

// The screen line after the one that starts with `command`.
std::string AnswerTo(const std::vector<std::string>& screen, const std::string& command)
{
    for (size_t i = 0; i + 1 < screen.size(); ++i)
        if (screen[i].find(command) != std::string::npos)
            return screen[i + 1].substr(0, screen[i + 1].find_last_not_of(' ') + 1);
    return "(no " + command + " on the screen)";
}

class DiscTest : public ::testing::Test {
protected:
    TestOsTree tree;
    std::string image_path = tree.file("discs.ssd");
    std::vector<uint8_t> image = PatternImage(80);

    void SetUp() override { Save(image_path, image); }

    std::vector<std::string> Type(const std::string& commands, const std::string& env = "",
                                  bool insert = true)
    {
        std::vector<std::string> steps;
        if (insert)
            steps = {"--disc", image_path};
        steps.insert(steps.end(), {"--run", "0.3", "--type", commands, "--run", "1.5", "--print-screen"});
        RunResult r = tree.RunWithErrors(steps, env);
        EXPECT_EQ(r.status, 0);
        LastOutput = r.out;
        std::vector<std::string> screen = Screens(r.out);
        EXPECT_EQ(screen.size(), 25u);
        return screen;
    }
    std::string LastOutput;  // of the last Type, standard error too
};

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(DiscTest, ReadsSectorsAndWholeTracks)
{
    std::vector<std::string> screen = Type("*R000001\\n*R020301\\n*R04000A\\n*T0503\\n");
    EXPECT_EQ(AnswerTo(screen, "*R000001"), ReadLine(image, 0, 0, 1));
    EXPECT_EQ(AnswerTo(screen, "*R020301"), ReadLine(image, 2, 3, 1));
    EXPECT_EQ(AnswerTo(screen, "*R04000A"), ReadLine(image, 4, 0, 10));
    // Tracks 5, 6 and 7, one command each; the bytes shown are track 7's.
    std::string tracks = ReadLine(image, 5, 0, 30);
    std::string last = ReadLine(image, 7, 0, 1);
    EXPECT_EQ(AnswerTo(screen, "*T0503"), tracks.substr(0, 15) + last.substr(15));
}

TEST_F(DiscTest, ASectorNotOnTheTrackIsResult1E)
{
    std::vector<std::string> screen = Type("*R000A01\\n*R000902\\n");
    EXPECT_EQ(AnswerTo(screen, "*R000A01").substr(0, 6), "RES 1E");
    // Sector 9 then sector 10: the second is not on the track.
    EXPECT_EQ(AnswerTo(screen, "*R000902").substr(0, 6), "RES 1E");
}

TEST_F(DiscTest, DriveStatusAndSeek)
{
    std::vector<std::string> screen = Type("*S\\n*K05\\n*S\\n*K00\\n*S\\n");
    // Ready, drive 0 selected, write-protected (the tab starts read-only),
    // at track 0; after the seek no longer at track 0.
    std::vector<std::string> answers;
    for (size_t i = 0; i + 1 < screen.size(); ++i)
        if (screen[i].find("*S") != std::string::npos || screen[i].find("*K") != std::string::npos)
            answers.push_back(screen[i + 1].substr(0, 6));
    EXPECT_EQ(answers, (std::vector<std::string>{"RES 8E", "RES 00", "RES 8C", "RES 00", "RES 8E"}));
}

TEST_F(DiscTest, WritesGoIntoTheImageFileAndAreThereNextTime)
{
    std::vector<std::string> screen = Type("*W0305\\n", "TolmDiscWrites=1 ");
    EXPECT_EQ(AnswerTo(screen, "*W0305"), "RES 00");

    // The file holds the pattern in track 3, sector 5 and nothing else moved.
    std::vector<uint8_t> after = Load(image_path);
    ASSERT_EQ(after.size(), image.size());
    std::vector<uint8_t> expected = image;
    for (int i = 0; i < Sector; ++i)
        expected[3 * Track + 5 * Sector + i] = static_cast<uint8_t>(i + 3 * 7 + 5 * 13);
    EXPECT_TRUE(after == expected);

    // A new run of the program reads it back.
    image = after;
    screen = Type("*R030501\\n");
    EXPECT_EQ(AnswerTo(screen, "*R030501"), ReadLine(image, 3, 5, 1));
}

TEST_F(DiscTest, AReadOnlyDriveRefusesWrites)
{
    std::vector<std::string> screen = Type("*W0305\\n");
    EXPECT_EQ(AnswerTo(screen, "*W0305"), "RES 12 Disc fault");
    EXPECT_TRUE(Load(image_path) == image);
}

// A host disc that will not take the track (here: a file-size limit below
// the track's place in the file, as a full disc refuses it): the command
// ends with the write-fault result, the filing system stops with its
// error, and the file is as it was.
TEST_F(DiscTest, AWriteBackThatFailsIsAWriteFault)
{
    std::vector<std::string> screen;
    {
        FileSizeLimit limit(3 * Track);  // track 3 starts at the limit
        screen = Type("*W0305\\n*W0005\\n", "TolmDiscWrites=1 ");
    }
    EXPECT_EQ(AnswerTo(screen, "*W0305"), "RES 16 Disc fault");
    EXPECT_EQ(AnswerTo(screen, "*W0005"), "RES 00");  // below the limit it goes in
    // One box, with the system's reason, and that the file is now behind.
    EXPECT_EQ(CountOf(LastOutput, "[message box] Disc image:"), 1u) << LastOutput;
    EXPECT_NE(LastOutput.find("[message box] Disc image: Could not write to the disc image: File "
                              "too large.\n\nThe image file no longer matches what the BBC wrote "
                              "to drive 0:"),
              std::string::npos)
        << LastOutput;
    std::vector<uint8_t> expected = image;
    for (int i = 0; i < Sector; ++i)
        expected[5 * Sector + i] = static_cast<uint8_t>(i + 5 * 13);
    EXPECT_TRUE(Load(image_path) == expected);
}

TEST_F(DiscTest, TheEnvironmentLoadsTheDiscAtStartUp)
{
    std::vector<std::string> screen =
        Type("*R010201\\n", "TolmDiscLoad=S:80:" + Quote(image_path) + " ", false);
    EXPECT_EQ(AnswerTo(screen, "*R010201"), ReadLine(image, 1, 2, 1));
}

// A disc booted without a mapping file of its own: the box says how to
// silence it; with that line in startup.cnf no box opens, and the disc
// boots all the same (SHIFT held).
TEST_F(DiscTest, TheMissingMappingBoxSaysHowToTurnItOffAndTheOptionDoes)
{
    RunResult r = tree.Run({"--boot-disc", image_path,
                            "--expect-gui", "label \"lab_msgbox\" \"No associated mapping file found:\"",
                            "--expect-gui", "\"SET mapping_warning = off\"\n", "--button", "A",
                            "--run", "0.3", "--print-gui"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("window \""), std::string::npos) << r.out;  // answered, closed

    WriteText(tree.file("startup.cnf"), "SET mapping_warning = off\n");
    r = tree.Run({"--boot-disc", image_path, "--print-gui", "--run", "0.3", "--print-screen"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Setting the missing mapping file box to: OFF\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Unable to determine a mapping file for this disc image"), std::string::npos);
    EXPECT_EQ(r.out.find("No associated mapping file"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("window \""), std::string::npos) << r.out;
    const std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_EQ(screen[3].substr(1, 11), "Keys: SHIFT");
}

TEST_F(DiscTest, DriveOneIsSelectedByItsOwnBit)
{
    // Drive 1 holds the image, drive 0 nothing: a read of drive 0 finds no
    // sector; after *D1 the same read works.
    RunResult r = tree.Run({"--disc1", image_path, "--run", "0.3", "--type",
                            "*R010201\\n*D1\\n*R010201\\n", "--run", "0.5", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    std::vector<std::string> answers;
    for (size_t i = 0; i + 1 < screen.size(); ++i)
        if (screen[i].find("*R010201") != std::string::npos)
            answers.push_back(screen[i + 1].substr(0, screen[i + 1].find_last_not_of(' ') + 1));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].substr(0, 6), "RES 1E");
    EXPECT_EQ(answers[1], ReadLine(image, 1, 2, 1));
}

// The environment names one file for both drives (by two paths): drive 1
// is refused, so a sector saved through drive 0 is not written over by
// drive 1's copy of the track, and a new run reads it back.
TEST_F(DiscTest, OneFileInBothDrivesIsRefusedAndWhatDriveZeroSavedStays)
{
    const std::string same = tree.dir() + "/./discs.ssd";
    const std::string env = "TolmDiscWrites=1 TolmDiscLoad0=S:80:" + Quote(image_path) +
                            " TolmDiscLoad1=S:80:" + Quote(same) + " ";
    RunResult r = tree.Run({"--run", "0.3", "--type", "*W0305\\n*D1\\n*W0306\\n", "--run", "1.5",
                            "--print-screen"},
                           env);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Disc image '" + same + "' is already in drive 0; not loaded into drive 1."),
              std::string::npos)
        << r.out;
    std::vector<std::string> screen = Screens(r.out);
    EXPECT_EQ(AnswerTo(screen, "*W0305"), "RES 00");
    EXPECT_EQ(AnswerTo(screen, "*W0306").substr(0, 6), "RES 1E");  // drive 1 is empty

    std::vector<uint8_t> expected = image;
    for (int i = 0; i < Sector; ++i)
        expected[3 * Track + 5 * Sector + i] = static_cast<uint8_t>(i + 3 * 7 + 5 * 13);
    EXPECT_TRUE(Load(image_path) == expected);
    image = expected;
    screen = Type("*R030501\\n");
    EXPECT_EQ(AnswerTo(screen, "*R030501"), ReadLine(image, 3, 5, 1));
}

// The runner's insertions refuse the other drive's file too (and stop, as
// for any image that cannot be inserted); the same drive may take it again.
TEST_F(DiscTest, TheRunnerRefusesTheOtherDrivesFile)
{
    ASSERT_EQ(symlink(image_path.c_str(), tree.file("link.ssd").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int status;
        const char* message;  // null: none
    };
    const Case cases[] = {
        {"--disc then --disc1", {"--disc", image_path, "--disc1", image_path}, 2,
         "is already in drive 0; not loaded into drive 1."},
        {"--disc1 then --disc through a link", {"--disc1", image_path, "--disc", tree.file("link.ssd")},
         2, "is already in drive 1; not loaded into drive 0."},
        {"--disc1 then --boot-disc", {"--disc1", image_path, "--boot-disc", image_path}, 2,
         "is already in drive 1; not loaded into drive 0."},
        {"--disc twice", {"--disc", image_path, "--disc", image_path}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = tree.Run(c.steps);
        EXPECT_EQ(r.status, c.status);
        if (c.message) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.find("is already in drive"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(Load(image_path) == image);
    }
}

TEST_F(DiscTest, ImagesThatCannotBeInsertedStopTheRunner)
{
    EXPECT_EQ(tree.Run({"--disc", tree.file("missing.ssd")}).status, 2);
    Save(tree.file("notes.txt"), {1, 2, 3});
    EXPECT_EQ(tree.Run({"--disc", tree.file("notes.txt")}).status, 2);
}

}  // namespace
