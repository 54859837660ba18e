// Saving and loading states in this process, with the plain host's boxes
// answered by script: the question before an overwrite, the progress
// dialog at each stage of the save with its pauses, the outcome boxes, a
// save that cannot be written (the old file kept, the reason said), a load
// refused with the machine exactly as it was, and what a good load does
// afterwards (drive 0 back, no box for its missing mapping file, SHIFT up).
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "core/cpu.h"
#include "core/file_size_limit.h"
#include "core/frontend.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "core/support.h"
#include "core/temp_dir.h"
#include "dialogs/progressdialog.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "gui/graphics.h"
#include "gui/label.h"
#include "gui/progressbar.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "pages/states.h"

namespace {

// What the screen showed at every pause of the save: the windows open and
// the bar's fraction, in ten thousandths.
struct Pause {
    uint32_t ms;
    std::vector<std::string> windows;
    std::string title;
    int fraction;
};
std::vector<Pause> Pauses;

void RecordingWait(uint32_t ms)
{
    Pause pause{ms, {}, "", -1};
    for (int i = 0; i < EG_Window_OpenCount(); ++i) {
        EG_Window* window = EG_Window_OpenAt(i);
        pause.windows.push_back(EG_Window_GetName(window));
        for (int w = 0; w < EG_Window_GetWidgetCount(window); ++w) {
            EG_Widget* widget = EG_Window_GetWidgetByIndex(window, w);
            const std::string name = EG_Widget_GetName(widget);
            if (name == "progressdialog_bar")
                pause.fraction = EG_ProgressBar_GetFraction(widget);
            else if (name == "progressdialog_title")
                pause.title = EG_Label_GetText(widget);
        }
    }
    Pauses.push_back(pause);
    PlainHostServices()->WaitMilliseconds(ms);
}

HostServices RecordingHost()
{
    HostServices services = *PlainHostServices();
    services.WaitMilliseconds = RecordingWait;
    return services;
}

std::vector<uint8_t> Serialised() { return SerialiseMachineState(StateChunks::WithOwn); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What a restore must bring back, as the processor sees it.
struct Seen {
    uint16_t pc;
    uint8_t a, x, y, s, p;
    std::vector<uint8_t> ram;
    bool operator==(const Seen& o) const
    {
        return pc == o.pc && a == o.a && x == o.x && y == o.y && s == o.s && p == o.p && ram == o.ram;
    }
};
Seen Look()
{
    return Seen{ProgramCounter, Accumulator, XReg, YReg, StackReg, PSR,
                std::vector<uint8_t>(MainMemory, MainMemory + 0x8000)};
}

class StatesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Display = SDL_SetVideoMode(320, 240, 8, SDL_SWSURFACE | SDL_HWPALETTE);
        ASSERT_NE(Display, nullptr) << SDL_GetError();
        InstallHostServices(nullptr);
        ASSERT_EQ(EG_Initialize(RAVLOX_FONT_BMP), EG_TRUE);
        CreateFrontEndState();
        // A start directory with the test OS as the only ROM: a load resets
        // the machine, which reads its ROMs again.
        Tree = new TempDir();
        ASSERT_EQ(std::system(("mkdir -p " + Tree->path() + "/config " + Tree->path() + "/roms " +
                               Tree->path() + "/saves " + Tree->path() + "/discs && cp " +
                               RAVLOX_TESTOS_ROM + " " + Tree->path() + "/roms/testos.rom")
                                  .c_str()),
                  0);
        Tree->Write("config/romimg.rc", "OS testos.rom\n");
        ASSERT_EQ(SetDefaultPaths(Tree->path().c_str()), 1);
        BuildMachine();
        for (int i = 0; i < 40; ++i)
            ExecuteInstructions();
    }

    static void TearDownTestSuite()
    {
        delete Tree;
        Tree = nullptr;
        EG_Quit();
        SDL_Quit();
    }

    void SetUp() override
    {
        ResetPlainHost();
        Pauses.clear();
        static const HostServices recording = RecordingHost();
        InstallHostServices(&recording);
        testing::internal::CaptureStdout();
    }

    void TearDown() override
    {
        InstallHostServices(nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::fputs(out.c_str(), stderr);
    }

    static std::string Out()
    {
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return out;
    }

    static std::string Saves(const std::string& name) { return Tree->path() + "/saves/" + name; }

    static SDL_Surface* Display;
    static TempDir* Tree;
};

SDL_Surface* StatesTest::Display = nullptr;
TempDir* StatesTest::Tree = nullptr;

// ---- Saving ------------------------------------------------------------------------------

TEST_F(StatesTest, ASaveShowsItsProgressAtEachStageThenTheOutcome)
{
    const std::string path = Saves("new.uef");
    std::remove(path.c_str());
    ASSERT_EQ(SaveState(Display, path.c_str()), 1);
    EXPECT_TRUE(ReadFile(path) == Serialised()) << "the file is not the machine's state";

    // Each of the 7 stages: its fraction, then 100 ms with the dialog up;
    // after the file is written, 500 ms more at the whole bar.
    std::vector<int> fractions;
    std::vector<uint32_t> waited;
    for (const Pause& p : Pauses) {
        EXPECT_EQ(p.windows, std::vector<std::string>{"win_progressdialog"});
        EXPECT_EQ(p.title, "Saving current emulator state");
        if (fractions.empty() || fractions.back() != p.fraction) {
            fractions.push_back(p.fraction);
            waited.push_back(0);
        }
        waited.back() += p.ms;
    }
    std::vector<int> expected_fractions;
    for (int k = 1; k <= 7; ++k)
        expected_fractions.push_back(k * EG_PROGRESSBAR_ONE / 7);
    EXPECT_EQ(fractions, expected_fractions);
    EXPECT_EQ(waited, (std::vector<uint32_t>{100, 100, 100, 100, 100, 100, 600}));

    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].type, 2);
    EXPECT_EQ(PlainHost.boxes[0].title, "Saving state succeeded:");
    EXPECT_EQ(PlainHost.boxes[0].text, "Current state saved to disc OK.");
    EXPECT_EQ(PlainHost.boxes[0].buttons, std::vector<std::string>{"Continue"});
    // The dialog has gone, and its worker with it.
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    EXPECT_EQ(ProgressDialog_LiveWorkers(), 0);
}

TEST_F(StatesTest, AnExistingStateIsOverwrittenOnlyWhenTheAnswerIsYes)
{
    const std::string path = Saves("old.uef");
    Tree->Write("saves/old.uef", std::string("the old state"));
    struct Case {
        int answer;  // to the question
        bool overwritten;
    };
    for (const Case c : {Case{2, false}, Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.answer);
        ResetPlainHost();
        Pauses.clear();
        PlainHost.scripted_answers = {c.answer};
        EXPECT_EQ(SaveState(Display, path.c_str()), c.overwritten ? 1 : 0);
        ASSERT_EQ(PlainHost.boxes.size(), 2u);
        const PlainMessageBox& question = PlainHost.boxes[0];
        EXPECT_EQ(question.type, 1);
        EXPECT_EQ(question.title, "Save state:");
        EXPECT_EQ(question.text, "File '" + path + "' already exists. Overwrite it?");
        EXPECT_EQ(question.buttons, (std::vector<std::string>{"Yes", "No"}));
        if (c.overwritten) {
            EXPECT_EQ(PlainHost.boxes[1].title, "Saving state succeeded:");
            EXPECT_TRUE(ReadFile(path) == Serialised());
        } else {
            EXPECT_EQ(PlainHost.boxes[1].title, "Save state:");
            EXPECT_EQ(PlainHost.boxes[1].text,
                      "Cancelled file overwrite for save state. Your old state image was NOT "
                      "overwritten!");
            EXPECT_EQ(Text(ReadFile(path)), "the old state");
            EXPECT_TRUE(Pauses.empty()) << "a progress dialog for a cancelled save";
        }
    }
}

TEST_F(StatesTest, ASaveThatCannotBeWrittenSaysFailedWithTheReasonAndKeepsTheOldState)
{
    const std::string path = Saves("kept.uef");
    Tree->Write("saves/kept.uef", std::string("the state before"));
    PlainHost.scripted_answers = {1};
    {
        FileSizeLimit limit(4096);  // a full card
        EXPECT_EQ(SaveState(Display, path.c_str()), 0);
    }
    ASSERT_EQ(PlainHost.boxes.size(), 2u);
    const PlainMessageBox& box = PlainHost.boxes[1];
    EXPECT_EQ(box.type, 0);
    EXPECT_EQ(box.title, "Saving state FAILED:");
    EXPECT_EQ(box.text, "Failed to write the state: File too large.\n\n'" + path +
                            "'\n\nYour old state image was NOT overwritten!");
    EXPECT_EQ(Text(ReadFile(path)), "the state before");
    for (const std::string& name : FolderNames(Tree->path() + "/saves"))
        EXPECT_EQ(name.find("kept.uef."), std::string::npos) << "a temporary was left: " << name;
    EXPECT_EQ(EG_Window_OpenCount(), 0);

    // Into a folder that is not there: the same, without the old state.
    ResetPlainHost();
    const std::string nowhere = Tree->path() + "/no such folder/x.uef";
    EXPECT_EQ(SaveState(Display, nowhere.c_str()), 0);
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].title, "Saving state FAILED:");
    EXPECT_EQ(PlainHost.boxes[0].text,
              "Failed to write the state: No such file or directory.\n\n'" + nowhere + "'");
}

// A path long enough to fill the box on its own: the reason comes first
// and the path is shown by its start and end, the box keeping its words.
TEST_F(StatesTest, AnErrorBoxGivesTheReasonFirstAndShortensALongPathInTheMiddle)
{
    std::string deep = Tree->path();
    for (int i = 0; i < 12; ++i)
        deep += "/folder-" + std::string(40, static_cast<char>('a' + i));
    const std::string path = deep + "/the-game.uef";
    ResetPlainHost();
    Out();
    EXPECT_EQ(LoadState(path.c_str()), 0);
    Out();
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    const std::string& text = PlainHost.boxes[0].text;
    EXPECT_EQ(text.rfind("Cannot open the state file: No such file or directory.\n\n'", 0), 0u) << text;
    EXPECT_NE(text.find("..."), std::string::npos) << text;
    EXPECT_NE(text.find(path.substr(0, 20)), std::string::npos) << text;        // its start
    EXPECT_NE(text.find("llllll/the-game.uef'"), std::string::npos) << text;    // its end
    EXPECT_LT(text.size(), 250u) << text;
    EXPECT_NE(text.find("Nothing was loaded"), std::string::npos) << text;

    // What BoxPath keeps: all of a short path; a third of the room for the
    // start and the rest for the end of a long one.
    struct Case {
        std::string path;
        size_t most;
        std::string shown;
    };
    const Case cases[] = {
        {"/a/b.uef", 96, "/a/b.uef"},
        {std::string(96, 'x'), 96, std::string(96, 'x')},
        {"/0123456789/abcdefghij/end.uef", 15, "/012.../end.uef"},
        {std::string(50, 's') + std::string(50, 'e'), 33, std::string(10, 's') + "..." + std::string(20, 'e')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxPath(c.path, c.most), c.shown);
        EXPECT_LE(BoxPath(c.path, c.most).size(), c.most);
    }
}

// ---- Loading -----------------------------------------------------------------------------

TEST_F(StatesTest, ARefusedLoadSaysWhyAndLeavesTheMachineExactlyAsItWas)
{
    Tree->Write("saves/text.uef", std::string("not a state"));
    Tree->Write("saves/truncated.uef", std::string("UEF File!\0\x0a\0\x60\x04\x10\0", 14));
    const std::string folder = Tree->path() + "/saves/folder.uef";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    for (const char* name : {"text.uef", "truncated.uef", "folder.uef", "missing.uef"}) {
        SCOPED_TRACE(name);
        ResetPlainHost();
        FrontEnd->BootShiftHeld = 1;
        MatrixKeyDown(0, 0);
        const std::vector<uint8_t> before = Serialised();
        Out();
        EXPECT_EQ(LoadState(Saves(name).c_str()), 0);
        EXPECT_TRUE(Serialised() == before) << "the machine was changed";
        // Nothing of a load's aftermath: no mapping files read, SHIFT as it was.
        EXPECT_EQ(Out().find("keyboard mapping file"), std::string::npos);
        EXPECT_EQ(FrontEnd->BootShiftHeld, 1);
        EXPECT_TRUE(MatrixKeyIsDown(0, 0));
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        EXPECT_EQ(PlainHost.boxes[0].type, 0);
        EXPECT_EQ(PlainHost.boxes[0].title, "Load state:");
        EXPECT_NE(PlainHost.boxes[0].text.find("Nothing was loaded"), std::string::npos);
        EXPECT_EQ(PlainHost.boxes[0].buttons, std::vector<std::string>{"Continue"});
    }
    MatrixKeyUp(0, 0);
    FrontEnd->BootShiftHeld = 0;
}

TEST_F(StatesTest, AGoodLoadPutsDriveZeroBackQuietlyAndLetsGoOfShift)
{
    // A disc in drive 0 with no mapping file anywhere.
    const std::string disc = Tree->path() + "/discs/nomap.ssd";
    std::vector<uint8_t> image(2 * 2560, 0);
    image[256 + 7] = 0x20;
    Tree->Write("discs/nomap.ssd", image);
    ASSERT_EQ(InsertDiscImage(disc.c_str(), 0), 1);
    for (int i = 0; i < 10; ++i)
        ExecuteInstructions();
    const std::string path = Saves("good.uef");
    std::string reason = "unset";
    ASSERT_TRUE(WriteStateFile(path.c_str(), StateChunks::WithOwn, &reason));
    EXPECT_EQ(reason, "");
    const Seen saved = Look();

    // The machine moves on, and SHIFT is held as after a disc's boot.
    for (int i = 0; i < 50; ++i)
        ExecuteInstructions();
    EXPECT_FALSE(Look() == saved);
    FrontEnd->BootShiftHeld = 1;
    MatrixKeyDown(0, 0);
    ResetPlainHost();
    Out();

    EXPECT_EQ(LoadState(path.c_str()), 1);
    const std::string out = Out();
    EXPECT_NE(out.find("Loading UEF State..."), std::string::npos) << out;
    EXPECT_NE(out.find("Trying to load disc image: '" + disc + "'"), std::string::npos) << out;
    EXPECT_NE(out.find("Unable to determine a mapping file for this disc image"), std::string::npos)
        << out;
    EXPECT_TRUE(PlainHost.boxes.empty()) << PlainHost.boxes[0].title;
    EXPECT_STREQ(DriveImagePath[0], disc.c_str());
    EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
    EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    EXPECT_TRUE(Look() == saved) << "the machine is not the one saved";
}

// Drive 0's image as the state names it: gone since (the drive is left
// empty, and one box says why, not that it is no disc image), or named
// relative to the working directory, as the runner's --disc takes it
// (found there again, not under DISC_IMAGES_DIR, and still named so).
TEST_F(StatesTest, DriveZerosImageGoneSaysSoAndARelativeNameStaysRelative)
{
    std::vector<uint8_t> image(2 * 2560, 0);
    image[256 + 7] = 0x20;
    Tree->Write("discs/gone.ssd", image);
    Tree->Write("rel.ssd", image);
    struct Case {
        const char* inserted;  // as given to the drive
        bool remove_image;     // before the load
        std::string drive_after;
        std::string box;  // the one box, or none
    };
    const Case cases[] = {
        {"discs/gone.ssd", true, "",
         "The disc image named in the state is no longer there: drive 0 left empty.\n\n'discs/gone.ssd'"},
        {"rel.ssd", false, "rel.ssd", ""},
    };
    char* old_cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(Tree->path().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        ASSERT_EQ(InsertDiscImage(c.inserted, 0), 1);
        const std::string path = Saves("drive.uef");
        ASSERT_TRUE(WriteStateFile(path.c_str(), StateChunks::WithOwn, nullptr));
        if (c.remove_image) {
            ASSERT_EQ(std::remove(c.inserted), 0);
        }
        ResetPlainHost();
        Out();
        EXPECT_EQ(LoadState(path.c_str()), 1);
        const std::string out = Out();
        if (c.box.empty()) {
            EXPECT_TRUE(PlainHost.boxes.empty()) << PlainHost.boxes[0].title << " " << out;
        } else {
            ASSERT_EQ(PlainHost.boxes.size(), 1u) << out;
            EXPECT_EQ(PlainHost.boxes[0].title, "Load state:");
            EXPECT_EQ(PlainHost.boxes[0].text, c.box);
        }
        EXPECT_EQ(DriveImagePath[0], c.drive_after) << out;
        if (!c.drive_after.empty()) {
            EXPECT_FALSE(DriveTracks[0][0][0].Sectors.empty());
            // Saved again, the state names it the same way.
            const std::string again = Saves("again.uef");
            ASSERT_TRUE(WriteStateFile(again.c_str(), StateChunks::WithOwn, nullptr));
            std::FILE* f = std::fopen(again.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            std::vector<char> bytes(1 << 20);
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), c.drive_after.begin(),
                                  c.drive_after.end()),
                      bytes.end());
            EXPECT_EQ(std::string(bytes.data(), bytes.size()).find(Tree->path() + "/rel.ssd"),
                      std::string::npos);
        }
    }
    ASSERT_EQ(chdir(old_cwd), 0);
    std::free(old_cwd);
}

}  // namespace
