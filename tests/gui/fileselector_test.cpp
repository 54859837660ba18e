// The file selector against real folders made by the test, driven through
// the real modal loop with the handheld's stick and buttons: what a folder
// lists and in what order, moving into folders and back up, the folder and
// cursor each purpose remembers, strange entries (links, pipes, sockets, a
// file system that does not say what an entry is), big folders, names and
// paths at their limits, folders that cannot be read or vanish, relative
// start folders, and saving under a new or an existing name typed with the
// on-screen text entry.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/services_plain.h"
#include "dialogs/fileselector.h"
#include "dialogs/fileselector_saveas.h"
#include "dialogs/listbox.h"
#include "dialogs/messagebox.h"
#include "dialogs/textentry.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/gui_fixture.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"

namespace fs = std::filesystem;

// ---- A file system that does not report entry types ----------------------------------------

namespace {
bool HideEntryTypes = false;
int EntryTypesHidden = 0;
}  // namespace

// Every readdir of this program, the selector's included, comes here; while
// HideEntryTypes is set each entry's type reads "unknown", as some network
// and older file systems report it.
extern "C" struct dirent* readdir(DIR* dir)
{
    using Readdir = struct dirent* (*)(DIR*);
    static const Readdir real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    struct dirent* entry = real(dir);
    if (entry && HideEntryTypes) {
        entry->d_type = DT_UNKNOWN;
        ++EntryTypesHidden;
    }
    return entry;
}

namespace {

using namespace guitest;

constexpr int kStickUp = 0, kStickLeft = 2, kStickDown = 4, kStickRight = 6, kR = 11, kA = 12;

void PushButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    EXPECT_EQ(SDL_PushEvent(&event), 0) << "the event queue is full";
}

void Tap(int button, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        PushButton(button, true);
        PushButton(button, false);
    }
}

// Entries as the tests write them: the kind byte as a digit.
std::string Cancel() { return "5 (Cancel)"; }
std::string SaveAs(const std::string& ext) { return "6 (Save as new ." + ext + ")"; }
std::string Parent() { return "7 (Parent)"; }
std::string Dir(const std::string& name) { return "8 " + name; }
std::string File(const std::string& name) { return "9 " + name; }

std::string Readable(const char* text)
{
    std::string s = text ? text : "";
    if (!s.empty() && s[0] >= 5 && s[0] <= 9)
        s[0] = static_cast<char>('0' + s[0]);
    return s;
}

std::vector<std::string> Entries(EG_ListBox* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < EG_ListBox_GetCount(list); ++i)
        items.push_back(Readable(EG_ListBox_GetItemText(list, i)));
    return items;
}

// What was open at one idle pass.
struct Seen {
    enum Kind { None, List, Box, Entry } kind = None;
    // A list: its title, folder (the level whose list it is), entries and
    // the entry under the cursor.
    std::string title, folder;
    std::vector<std::string> items;
    std::vector<Sint32> values;  // each entry's first value
    int selected = -1;
    // A box: its title, its lines (joined with blanks; and without any
    // blanks, so that text wrapped anywhere compares with Squeezed text), its
    // buttons (1 first) and the one focused.
    std::string text, compact;
    std::vector<std::string> buttons;
    int focused = -1;
    // The text entry: its line (without the blinking cursor and the blanks
    // after the name) and its keys.
    std::string line;
    EG_Window* keyboard = nullptr;

    std::string SelectedItem() const
    {
        return selected >= 0 && selected < static_cast<int>(items.size()) ? items[selected] : "";
    }
};

std::string Squeezed(const std::string& text)
{
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\n')
            s += c;
    return s;
}

std::string FolderOf(EG_ListBox* list)
{
    for (int p = 0; p < static_cast<int>(FileSelectorPurpose::Count); ++p)
        for (SelectorLevel* level = FileSelector_Current(static_cast<FileSelectorPurpose>(p)); level;
             level = level->parent)
            if (level->list == list)
                return level->path;
    return "?";
}

Seen Look()
{
    Seen s;
    if (EG_Window* box = EG_MessageBox_Window()) {
        s.kind = Seen::Box;
        s.buttons.assign(4, "");
        for (int i = 0; i < EG_Window_GetWidgetCount(box); ++i) {
            EG_Widget* w = EG_Window_GetWidgetByIndex(box, i);
            const std::string name = EG_Widget_GetName(w);
            if (EG_Widget_GetPayloadType(w) == EG_TYPE_LABEL) {
                const std::string text = EG_Label_GetText(w);
                if (name == "lab_msgbox") {
                    s.title = text;
                } else if (!text.empty() && static_cast<unsigned char>(text[0]) >= 32) {
                    s.text += (s.text.empty() ? "" : " ") + text;
                    for (char c : text)
                        if (c != ' ')
                            s.compact += c;
                }
            } else if (EG_Widget_GetPayloadType(w) == EG_TYPE_BUTTON && name.size() == 1) {
                const int n = name[0] - '1';
                s.buttons[n] = EG_Button_GetCaption(w);
                if (EG_Widget_HasFocus(w))
                    s.focused = n;
            }
        }
        while (!s.buttons.empty() && s.buttons.back().empty())
            s.buttons.pop_back();
    } else if (EG_Window* keyboard = SaveAs_Window()) {
        s.kind = Seen::Entry;
        s.keyboard = keyboard;
        for (int i = 0; i < EG_Window_GetWidgetCount(keyboard); ++i) {
            EG_Widget* w = EG_Window_GetWidgetByIndex(keyboard, i);
            if (EG_Widget_GetPayloadType(w) == EG_TYPE_LABEL)
                s.line = EG_Label_GetText(w);
        }
        std::replace(s.line.begin(), s.line.end(), '\x1F', ' ');
        s.line.erase(s.line.find_last_not_of(' ') + 1);
    } else if (EG_ListBox* list = EG_ListBox_Running()) {
        s.kind = Seen::List;
        s.title = list->title;
        s.folder = FolderOf(list);
        s.items = Entries(list);
        for (int i = 0; i < EG_ListBox_GetCount(list); ++i)
            s.values.push_back(EG_ListBox_GetItemValue1(list, i));
        s.selected = list->top + list->cursor;
    }
    return s;
}

// A step runs on one idle pass with what was open then; one that sets
// StepAgain runs again on the next pass. Once the script is used up,
// whatever is open is closed (and counted as left over).
using Step = std::function<void(const Seen&)>;

std::vector<Step> Script;
std::vector<Seen> SeenAt;
int Passes = 0, StepIndex = 0, Leftover = 0;
bool StepAgain = false;

void IdleHook(EG_Window*)
{
    SeenAt.push_back(Look());
    if (StepIndex < static_cast<int>(Script.size())) {
        StepAgain = false;
        Script[StepIndex](SeenAt.back());
        if (!StepAgain)
            ++StepIndex;
    } else {
        ++Leftover;
        button_postcommand(GUI_CLOSE);
    }
    if (++Passes > 3000)
        button_postcommand(GUI_CLOSE);
}

// Moves the cursor to the entry with the stick and chooses it with A. With
// `value`, the entry must also have that first value (two entries can read
// the same).
Step Choose(const std::string& entry, std::optional<Sint32> value = std::nullopt)
{
    return [entry, value](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::List) << "no list to choose " << entry << " from";
        int index = -1;
        for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
            if (s.items[i] == entry && (!value || s.values[i] == *value))
                index = i;
        ASSERT_GE(index, 0) << entry << " is not listed in " << s.folder;
        const int delta = index - s.selected;
        ASSERT_LT(delta < 0 ? -delta : delta, 50) << "too far for one step";
        Tap(delta > 0 ? kStickDown : kStickUp, delta > 0 ? delta : -delta);
        Tap(kA);
    };
}

// Answers the box with the button of that caption: left or right to it,
// then A.
Step Answer(const std::string& caption)
{
    return [caption](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::Box) << "no box to answer " << caption;
        int index = -1;
        for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i)
            if (s.buttons[i] == caption)
                index = i;
        ASSERT_GE(index, 0) << caption << " is not a button of " << s.title;
        const int delta = index - s.focused;
        Tap(delta > 0 ? kStickRight : kStickLeft, delta > 0 ? delta : -delta);
        Tap(kA);
    };
}

Step Close()
{
    return [](const Seen&) { button_postcommand(GUI_CLOSE); };
}

Step Do(std::function<void()> action)
{
    return [action](const Seen&) { action(); };
}

using Steps = std::vector<Step>;

Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// On the text entry: the stick moves from the focused key towards the key of
// that caption, one move a pass, each the first of the shortest way by the
// keys' links as they stand (a move changes the way back); there, A
// presses it `times` times.
Step Press(const std::string& caption, int times = 1)
{
    return [caption, times](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::Entry) << "no text entry to press " << caption << " on";
        EG_Widget* from = EG_Window_GetFocusedWidget(s.keyboard);
        ASSERT_NE(from, nullptr);
        struct Way {
            EG_Widget* key;
            std::vector<int> moves;
        };
        std::vector<Way> ways = {{from, {}}};
        std::vector<EG_Widget*> seen = {from};
        for (size_t i = 0; i < ways.size(); ++i) {
            const Way way = ways[i];
            if (EG_Button_GetCaption(way.key) == caption) {
                if (way.moves.empty()) {
                    Tap(kA, times);
                } else {
                    Tap(way.moves[0]);
                    StepAgain = true;
                }
                return;
            }
            const std::pair<EG_Widget*, int> next[] = {
                {way.key->smartfocus_left, kStickLeft}, {way.key->smartfocus_right, kStickRight},
                {way.key->smartfocus_up, kStickUp}, {way.key->smartfocus_down, kStickDown}};
            for (const auto& [key, move] : next) {
                if (!key || std::find(seen.begin(), seen.end(), key) != seen.end())
                    continue;
                seen.push_back(key);
                Way further = way;
                further.key = key;
                further.moves.push_back(move);
                ways.push_back(further);
            }
        }
        FAIL() << "no key " << caption << " within reach";
    };
}

// Types a name with the stick over the on-screen keys: the `erase`
// characters before the cursor deleted first, one key a pass, then Accept.
// Lower case letters, digits and "_" only.
Steps Type(const std::string& name, int erase)
{
    Steps steps;
    if (erase > 0)
        steps.push_back(Press("\x1C", erase));
    for (char c : name)
        steps.push_back(Press(std::string(1, c)));
    steps.push_back(Press("Accept"));
    return steps;
}

// The waits between one folder's list and the next, through the host
// services.
std::vector<Uint32> Waits;
HostServices CountingServices;

void WriteFile(const fs::path& path, const std::string& content = "")
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileSelectorTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        EG_Graphics_ClearFlipped();
        CountingServices = *PlainHostServices();
        CountingServices.WaitMilliseconds = [](uint32_t ms) {
            if (ms != 40)  // the modal loop's idle pass
                Waits.push_back(ms);
        };
        InstallHostServices(&CountingServices);
        SDL_Surface* bitmap = FontBitmap({{'A', kGlyphA}});
        const std::string font = TempPath("fileselector_test_font.bmp");
        ASSERT_EQ(SDL_SaveBMP(bitmap, font.c_str()), 0);
        SDL_FreeSurface(bitmap);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(EG_Graphics_LoadFont(font.c_str()));
        testing::internal::GetCapturedStdout();
        EG_ModalLoop_IdleHook = IdleHook;
        EG_FlushEvents();
        FileSelector_Init();
        DriveImagePath[0][0] = '\0';
        Waits.clear();
        HideEntryTypes = false;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;

        const fs::path made = TempPath(std::string("fs_") +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(made);
        fs::create_directories(made);
        root = fs::canonical(made);
    }
    void TearDown() override
    {
        FileSelector_FreeAll();
        for (int p = 0; p < static_cast<int>(FileSelectorPurpose::Count); ++p)
            EXPECT_EQ(FileSelector_Current(static_cast<FileSelectorPurpose>(p)), nullptr);
        EG_ModalLoop_IdleHook = nullptr;
        HideEntryTypes = false;
        Script.clear();
        EG_FlushEvents();
        EG_Graphics_FreeFont();
        InstallHostServices(nullptr);
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(root, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        EXPECT_EQ(EG_ListBox_Running(), nullptr);
        EXPECT_TRUE(screen.GuardsIntact());
    }

    // Makes folders and files under root: a name ending in "/" is a folder.
    void Make(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            if (name.back() == '/') {
                fs::create_directories(root / name);
            } else {
                fs::create_directories((root / name).parent_path());
                WriteFile(root / name, "contents of " + name);
            }
        }
    }
    // An absolute folder under root, ending in "/".
    std::string Folder(const std::string& name) const
    {
        return (root / name).string() + (name.empty() || name.back() == '/' ? "" : "/");
    }

    // Runs one purpose's selection with the script; its output is kept.
    using Entry = void (*)(SDL_Surface*, const char*, const char*, FileSelectorResult&);
    std::string Select(Entry entry, const std::string& directory, const char* extensions,
                       std::vector<Step> script)
    {
        Script = std::move(script);
        SeenAt.clear();
        Passes = StepIndex = Leftover = 0;
        FileSelectorResult result;
        std::memset(result, 'x', sizeof result);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        entry(screen.surface(), directory.c_str(), extensions, result);
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        // The steps' own failures were written while the output was taken.
        if (HasFailure())
            std::fprintf(stderr, "The selection's output:\n%s\n", out.c_str());
        EXPECT_EQ(EG_Window_OpenCount(), 0) << "a window was left open";
        EXPECT_LT(std::strlen(result), sizeof result);
        return result;
    }
    // The list of one folder as FileTypes builds it.
    std::vector<std::string> List(const std::string& directory, const char* extensions,
                                  int save_mode = 0, std::string* title = nullptr)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EG_ListBox* list = FileTypes(screen.surface(), directory.c_str(), "Load", extensions,
                                     save_mode);
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        if (!list)
            return {"(none)"};
        if (title)
            *title = list->title;
        std::vector<std::string> items = Entries(list);
        EG_ListBox_Free(list);
        return items;
    }

    GuardedScreen screen;
    fs::path root;
    std::string old_cwd, out, err;
};

// ---- What a folder lists ----------------------------------------------------------------------

TEST_F(FileSelectorTest, AFolderListsItsEntriesInGroupsSortedIgnoringCase)
{
    struct Case {
        const char* what;
        std::vector<std::string> made;
        const char* extensions;
        int save_mode;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"types match with letter case",
         {"a.ssd", "b.SSD", "Game.dsd", "More/"}, "ssd,dsd", 0,
         {Cancel(), Parent(), Dir("More"), File("a.ssd"), File("Game.dsd")}},
        {"save mode: a save-as entry per extension",
         {"a.ssd", "More/"}, "dsd,ssd", 1,
         {Cancel(), SaveAs("dsd"), SaveAs("ssd"), Parent(), Dir("More"), File("a.ssd")}},
        {"the save-as entries sorted too", {}, "uef,dsd,ssd", 1,
         {Cancel(), SaveAs("dsd"), SaveAs("ssd"), SaveAs("uef"), Parent()}},
        {"each group by name ignoring case",
         {"cherry.ssd", "Banana.ssd", "apple.ssd", "zeta/", "Alpha/", "beta/"}, "ssd", 0,
         {Cancel(), Parent(), Dir("Alpha"), Dir("beta"), Dir("zeta"), File("apple.ssd"),
          File("Banana.ssd"), File("cherry.ssd")}},
        {"hidden entries are listed like any other",
         {".hidden.ssd", ".ssd", ".config/", "z.ssd"}, "ssd", 0,
         {Cancel(), Parent(), Dir(".config"), File(".hidden.ssd"), File(".ssd"), File("z.ssd")}},
        {"the text after the last dot, exactly",
         {"ssd", "x.ssd.bak", "x.ssdx", "x.s", "y.bak.ssd", "noext"}, "ssd", 0,
         {Cancel(), Parent(), File("y.bak.ssd")}},
        {"a closing comma, and an empty piece, name nothing more",
         {"a.ssd", "b.dsd", "c."}, "ssd,,dsd,", 0,
         {Cancel(), Parent(), File("a.ssd"), File("b.dsd")}},
        {"ten extensions at most",
         {"x.a", "x.j", "x.k"}, "a,b,c,d,e,f,g,h,i,j,k", 0,
         {Cancel(), Parent(), File("x.a"), File("x.j")}},
        {"an empty folder", {}, "ssd", 0, {Cancel(), Parent()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(root);
        Make(c.made);
        std::string title;
        EXPECT_EQ(List(Folder(""), c.extensions, c.save_mode, &title), c.listed);
        // "Load: " and the folder, as much as a title holds.
        EXPECT_EQ(title, ("Load: " + Folder("")).substr(0, EG_LISTBOX_TITLE_MAX));
        EXPECT_EQ(err, "");
    }
}

TEST_F(FileSelectorTest, BadExtensionListsAndMissingFoldersGiveNoList)
{
    const std::string forty(39, 'e');  // 39 letters and the comma
    struct Case {
        const char* what;
        const char* directory;  // null: none; "" under root: root itself
        bool surface;
        std::string extensions;
        bool listed;
        const char* said;
    };
    const std::string bad = "FileTypes: Source string is empty.\nFailed to create File Type list.\n";
    const Case cases[] = {
        {"no extensions", "", true, "", false, bad.c_str()},
        {"41 characters", "", true, forty + ",x", false, bad.c_str()},
        {"40 characters", "", true, forty + ",", true, ""},
        {"no folder", nullptr, true, "ssd", false,
         "Not enough information provided to open file selector.\n"},
        {"no surface", "", false, "ssd", false,
         "Not enough information provided to open file selector.\n"},
        {"a folder that is not there", "missing/", true, "ssd", false, ""},
        {"a file, not a folder", "file.ssd", true, "ssd", false, ""},
    };
    Make({"file.ssd"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string directory = c.directory ? Folder(c.directory) : "";
        testing::internal::CaptureStderr();
        EG_ListBox* list = FileTypes(c.surface ? screen.surface() : nullptr,
                                     c.directory ? directory.c_str() : nullptr, "Load",
                                     c.extensions.c_str(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(list != nullptr, c.listed);
        if (list)
            EG_ListBox_Free(list);
    }
}

TEST_F(FileSelectorTest, TheTopFolderHasNoParentEntry)
{
    const std::vector<std::string> listed = List("/", "ssd");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], Cancel());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), Parent()), 0);
    EXPECT_NE(std::find(listed.begin(), listed.end(), Dir("tmp")), listed.end());
    // Going up from a folder just below the top reaches it.
    const std::string top = Select(FileSelector_LoadDisc, "/tmp", "ssd",
                                   {Choose(Parent()), [](const Seen& s) {
                                        EXPECT_EQ(s.folder, "/");
                                        EXPECT_EQ(std::count(s.items.begin(), s.items.end(),
                                                             Parent()), 0);
                                    }});
    EXPECT_EQ(top, "");
}

// Links (to files and to folders), pipes and sockets are not offered, whether
// the file system says what each entry is or leaves it to lstat.
TEST_F(FileSelectorTest, OnlyFoldersAndPlainFilesAreOffered)
{
    Make({"real.ssd", "real/", "target/target.ssd"});
    fs::create_symlink(root / "real.ssd", root / "link.ssd");
    fs::create_directory_symlink(root / "real", root / "linkdir");
    fs::create_symlink(root / "nowhere.ssd", root / "dangling.ssd");
    ASSERT_EQ(mkfifo((root / "pipe.ssd").c_str(), 0600), 0);
    const std::string socket_path = (root / "sock.ssd").string();
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path) << "the socket's path is too long";
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::vector<std::string> offered = {Cancel(), Parent(), Dir("real"), Dir("target"),
                                              File("real.ssd")};
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "entry types unknown" : "entry types reported");
        HideEntryTypes = hidden;
        EntryTypesHidden = 0;
        EXPECT_EQ(List(Folder(""), "ssd"), offered);
        HideEntryTypes = false;
        if (hidden) {
            EXPECT_GT(EntryTypesHidden, 0) << "the unknown entry types never reached the selector";
        }
    }
    // Through the selector, with the types unknown: into a folder and a file
    // chosen there.
    HideEntryTypes = true;
    EXPECT_EQ(Select(FileSelector_LoadDisc, Folder(""), "ssd",
                     {Choose(Dir("target")), Choose(File("target.ssd"))}),
              Folder("target") + "target.ssd");
    close(sock);
}

// ---- Moving about ------------------------------------------------------------------------------

TEST_F(FileSelectorTest, IntoAFolderAndBackUpPastTheStart)
{
    Make({"discs/Games/Elite.ssd", "discs/top.ssd", "other/"});
    const std::string result = Select(
        FileSelector_LoadDisc, Folder("discs"), "ssd,dsd",
        {Choose(Dir("Games")),
         [&](const Seen& s) {
             EXPECT_EQ(s.folder, Folder("discs/Games"));
             EXPECT_EQ(s.items, std::vector<std::string>({Cancel(), Parent(), File("Elite.ssd")}));
             EXPECT_EQ(s.title, ("Load: " + Folder("discs/Games")).substr(0, 64));
             Choose(Parent())(s);
         },
         [&](const Seen& s) {
             // Back on the same list, the cursor on the folder left.
             EXPECT_EQ(s.folder, Folder("discs"));
             EXPECT_EQ(s.SelectedItem(), Dir("Games"));
             // Up from the start folder: the folder above is listed.
             Choose(Parent())(s);
         },
         [&](const Seen& s) {
             EXPECT_EQ(s.folder, Folder(""));
             EXPECT_EQ(s.items, std::vector<std::string>({Cancel(), Parent(), Dir("discs"),
                                                          Dir("other")}));
             Choose(Dir("discs"))(s);
         },
         [&](const Seen& s) {
             // Built again: the cursor at the top.
             EXPECT_EQ(s.folder, Folder("discs"));
             EXPECT_EQ(s.selected, 0);
             Choose(Cancel())(s);
         }});
    EXPECT_EQ(result, "");
    EXPECT_EQ(SeenAt.size(), 5u);
    // Four changes of folder, each with its pause.
    EXPECT_EQ(Waits, std::vector<Uint32>(4, 100));
    EXPECT_NE(out.find("Dir=Games\n"), std::string::npos);
    EXPECT_NE(out.find("PARENT\n"), std::string::npos);
    EXPECT_NE(out.find("Dir=discs\n"), std::string::npos);
    EXPECT_NE(out.find("CANCEL\n"), std::string::npos);
    // What is kept: the folder last shown, under the one it was opened from.
    SelectorLevel* level = FileSelector_Current(FileSelectorPurpose::LoadDisc);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->path, Folder("discs").c_str());
    ASSERT_NE(level->parent, nullptr);
    EXPECT_STREQ(level->parent->path, Folder("").c_str());
    EXPECT_EQ(level->parent->child, level);
    EXPECT_EQ(level->child, nullptr);
}

TEST_F(FileSelectorTest, EachPurposeRemembersItsFolderAndCursor)
{
    Make({"discs/Games/a.ssd", "discs/Games/b.ssd", "discs/Games/c.ssd", "discs/x.ssd"});
    const std::string discs = Folder("discs");
    EXPECT_EQ(Select(FileSelector_LoadDisc, discs, "ssd,dsd",
                     {Choose(Dir("Games")), Choose(File("b.ssd"))}),
              Folder("discs/Games") + "b.ssd");
    EXPECT_NE(out.find("File=b.ssd\n"), std::string::npos);
    SelectorLevel* kept = FileSelector_Current(FileSelectorPurpose::LoadDisc);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->list, nullptr);
    EXPECT_TRUE(EG_Window_IsHidden(kept->list->window));

    struct Case {
        const char* what;
        Entry entry;
        const char* folder;
        const char* under_cursor;
        std::vector<Step> script;
        const char* result;
    };
    const Case cases[] = {
        {"reopened: the same folder and file", FileSelector_LoadDisc, "discs/Games", "9 b.ssd",
         {Close()}, ""},
        {"moved and backed out of", FileSelector_LoadDisc, "discs/Games", "9 b.ssd",
         {[](const Seen&) { Tap(kStickDown); }, Close()}, ""},
        {"where the last run left the cursor", FileSelector_LoadDisc, "discs/Games", "9 c.ssd",
         {Choose(File("c.ssd"))}, "discs/Games/c.ssd"},
        {"another purpose starts at its own folder", FileSelector_InsertDisc0, "discs", "5 (Cancel)",
         {Close()}, ""},
        {"drive 1 likewise", FileSelector_InsertDisc1, "discs", "5 (Cancel)", {Close()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string result = Select(c.entry, discs, "ssd,dsd", c.script);
        ASSERT_FALSE(SeenAt.empty());
        EXPECT_EQ(SeenAt[0].folder, Folder(c.folder));
        EXPECT_EQ(SeenAt[0].SelectedItem(), c.under_cursor);
        EXPECT_EQ(result, c.result[0] ? (root / c.result).string() : "");
    }
}


TEST_F(FileSelectorTest, ARelativeStartFolderIsMadeAbsolute)
{
    Make({"discs/a.ssd", "discs/sub/"});
    ASSERT_EQ(chdir(root.c_str()), 0);
    for (const char* start : {"discs", "./discs/", "discs/sub/..", "discs//"}) {
        SCOPED_TRACE(start);
        FileSelector_FreeAll();
        const std::string result = Select(
            FileSelector_LoadDisc, start, "ssd",
            {[&](const Seen& s) {
                 EXPECT_EQ(s.folder, Folder("discs"));
                 EXPECT_EQ(s.title, ("Load: " + Folder("discs")).substr(0, EG_LISTBOX_TITLE_MAX));
                 Choose(Parent())(s);
             },
             [&](const Seen& s) {
                 EXPECT_EQ(s.folder, Folder(""));
                 EXPECT_EQ(s.items, std::vector<std::string>({Cancel(), Parent(), Dir("discs")}));
                 Choose(Dir("discs"))(s);
             },
             Choose(File("a.ssd"))});
        EXPECT_EQ(result, Folder("discs") + "a.ssd");
        EXPECT_EQ(err, "");
    }
}

TEST_F(FileSelectorTest, AFolderOfTwoThousandFiles)
{
    fs::create_directories(root / "many");
    std::vector<std::string> expected = {Cancel(), Parent()};
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.ssd", i);
        WriteFile(root / "many" / name);
        expected.push_back(File(name));
    }
    for (int i = 0; i < 100; ++i)
        WriteFile(root / "many" / ("notes" + std::to_string(i) + ".txt"));
    EXPECT_EQ(List(Folder("many"), "ssd"), expected);

    // Down 1400 with the stick, in steps the event queue holds.
    std::vector<Step> down_1400(35, [](const Seen&) { Tap(kStickDown, 40); });
    down_1400.push_back(Do([] { Tap(kA); }));
    struct Case {
        const char* what;
        std::vector<Step> script;
        const char* chosen;
    };
    const Case cases[] = {
        {"R pages down three times", {Do([] { Tap(kR, 3); Tap(kA); })}, "f0040.ssd"},
        {"up from the first wraps to the last", {Do([] { Tap(kStickUp); Tap(kA); })}, "f1999.ssd"},
        {"down 1400 with the stick", down_1400, "f1398.ssd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSelector_FreeAll();
        EXPECT_EQ(Select(FileSelector_LoadDisc, Folder("many"), "ssd", c.script),
                  Folder("many") + c.chosen);
    }
}

TEST_F(FileSelectorTest, NamesAtTheLengthLimits)
{
    const std::string name55 = std::string(51, 'n') + ".ssd", name56 = std::string(52, 'm') + ".ssd";
    // A folder name of 255 characters is one more than an entry holds; a
    // folder of the name it is cut to sits beside it.
    const std::string dir254(254, 'd'), dir255(255, 'e'), cut(254, 'e');
    Make({name55, name56, dir254 + "/inside.ssd", dir255 + "/inside.ssd", cut + "/decoy.ssd"});
    const std::string result = Select(
        FileSelector_LoadDisc, Folder(""), "ssd",
        {[&](const Seen& s) {
             ASSERT_EQ(s.kind, Seen::Box);
             EXPECT_EQ(s.title, "File selector:");
             EXPECT_NE(s.text.find("One file name in this folder is too long to display in the "
                                   "file selector (at most 55 characters)"),
                       std::string::npos)
                 << s.text;
             EXPECT_EQ(s.buttons, std::vector<std::string>({"Continue"}));
             Answer("Continue")(s);
         },
         [&](const Seen& s) {
             ASSERT_EQ(s.kind, Seen::List);
             EXPECT_EQ(s.items.size(), 6u);
             EXPECT_EQ(std::count(s.items.begin(), s.items.end(), File(name55)), 1);
             EXPECT_EQ(std::count(s.items.begin(), s.items.end(), File(name56)), 0);
             EXPECT_EQ(std::count(s.items.begin(), s.items.end(), Dir(dir254)), 1);
             EXPECT_EQ(std::count(s.items.begin(), s.items.end(), Dir(cut)), 2);
             Choose(Dir(cut), 255)(s);
         },
         [&](const Seen& s) {
             ASSERT_EQ(s.kind, Seen::Box);
             EXPECT_NE(s.text.find("This folder's name is longer than the file selector can hold "
                                   "(254 characters), so it cannot be opened from here"),
                       std::string::npos)
                 << s.text;
             Answer("Continue")(s);
         },
         [&](const Seen& s) {
             // The list again, without a second box about the long file name.
             ASSERT_EQ(s.kind, Seen::List);
             EXPECT_EQ(s.folder, Folder(""));
             Choose(Dir(dir254))(s);
         },
         [&](const Seen& s) {
             EXPECT_EQ(s.folder, Folder(dir254));
             EXPECT_EQ(s.items, std::vector<std::string>({Cancel(), Parent(), File("inside.ssd")}));
             Choose(File("inside.ssd"))(s);
         }});
    EXPECT_EQ(result, Folder(dir254) + "inside.ssd");
    EXPECT_EQ(SeenAt.size(), 5u);
}

// Names an entry cannot hold are left out with one box for the listing,
// saying how many (not a box a name); refreshing the lists after a save
// shows none, and the list built anew says it once when next shown. A name
// with control bytes is printed escaped.
TEST_F(FileSelectorTest, NamesLeftOutAreToldOncePerListingAndControlBytesArePrintedEscaped)
{
    const std::string long1 = std::string(60, 'a') + ".uef", long2 = std::string(70, 'b') + ".uef",
                      long3 = std::string(80, 'c') + ".uef", control = "ctl\x1B[2J\x07.uef";
    Make({"saves/" + long1, "saves/" + long2, "saves/" + long3, "saves/" + control, "saves/ok.uef"});
    const Step told = [](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::Box);
        EXPECT_NE(s.text.find("3 file names in this folder are too long to display in the file "
                              "selector (at most 55 characters), so they were left out"),
                  std::string::npos)
            << s.text;
        Answer("Continue")(s);
    };
    const Step cancel = [](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::List);
        EXPECT_EQ(s.items.size(), 5u);  // cancel, save as, parent, the control name, ok.uef
        Choose(Cancel())(s);
    };
    FileSelector_FreeAll();
    EXPECT_EQ(Select(FileSelector_SaveState, Folder("saves"), "uef", {told, cancel}), "");
    EXPECT_EQ(SeenAt.size(), 2u);
    // Shown again: the same listing, no second box.
    EXPECT_EQ(Select(FileSelector_SaveState, Folder("saves"), "uef", {cancel}), "");
    EXPECT_EQ(SeenAt.size(), 1u);

    // A save's refresh of both lists builds them anew without a box, and
    // prints the names it looks through escaped.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Script.clear();
    SeenAt.clear();
    FileSelector_RefreshStates(screen.surface(), Folder("saves").c_str(), "uef",
                               (Folder("saves") + "ok.uef").c_str());
    const std::string refresh_err = testing::internal::GetCapturedStderr();
    const std::string refresh_out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(SeenAt.empty()) << "a box during the refresh";
    EXPECT_NE(refresh_out.find("[ctl\\x1B[2J\\x07.uef]"), std::string::npos) << refresh_out;
    EXPECT_EQ(refresh_out.find('\x1B'), std::string::npos);
    EXPECT_NE(refresh_out.find("File name too long for the file selector, left out: " + long1),
              std::string::npos);
    // The new listing says it once, when shown.
    EXPECT_EQ(Select(FileSelector_LoadState, Folder("saves"), "uef",
                     {told, [&](const Seen& s) { Choose(File(control))(s); }}),
              Folder("saves") + control);
    EXPECT_NE(out.find("File=ctl\\x1B[2J\\x07.uef\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1B'), std::string::npos);
    FileSelector_FreeAll();
}

// A folder whose path is as long as a path may be (1000 characters, ending
// in "/"), so that what is built from it no longer fits.
TEST_F(FileSelectorTest, PathsThatWouldNotFitAreRefusedAndTheFolderKept)
{
    std::string deep = Folder("");
    while (deep.size() < 1000) {
        const size_t room = 1000 - deep.size() - 1;  // the name and its "/"
        deep += std::string(std::min<size_t>(room, 200), 'p') + "/";
    }
    ASSERT_EQ(deep.size(), 1000u);
    const std::string sub(40, 's'), long_file = std::string(26, 'f') + ".uef";
    fs::create_directories(deep + sub);
    // What the folder's path would be cut to, were it cut to fit.
    fs::create_directories(deep + sub.substr(0, 1023 - deep.size()));
    WriteFile(deep + long_file);
    WriteFile(deep + "s.uef");
    const std::string typed54(54, 't');

    const Step back_at_deep = [&](const Seen& s) {
        EXPECT_EQ(s.kind, Seen::List);
        EXPECT_EQ(s.folder, deep);
        Close()(s);
    };
    const Step refused = [](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::Box);
        EXPECT_NE(s.text.find("Unable to open"), std::string::npos) << s.text;
        Answer("Continue")(s);
    };
    // No disc in drive 0: the text entry starts empty.
    struct Case {
        const char* what;
        std::string start;
        Steps script;
        std::string result;
    };
    const Case cases[] = {
        {"a folder whose path would be too long", deep, {Choose(Dir(sub)), refused, back_at_deep}, ""},
        {"a file whose path would be too long", deep, {Choose(File(long_file)), refused, back_at_deep}, ""},
        {"a typed name too long for the folder", deep,
         Steps{Choose(SaveAs("uef"))} + Type(typed54, 0) + Steps{refused, back_at_deep}, ""},
        {"a short typed name fits", deep, Steps{Choose(SaveAs("uef"))} + Type("ab", 0), deep + "ab.uef"},
        {"a file that fits", deep, {Choose(File("s.uef"))}, deep + "s.uef"},
        {"a start folder too long to hold", deep + sub, {refused}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSelector_FreeAll();
        EXPECT_EQ(Select(FileSelector_SaveState, c.start, "uef", c.script), c.result);
        // The selection ended with the script.
        EXPECT_EQ(StepIndex, static_cast<int>(c.script.size()));
        EXPECT_EQ(Leftover, 0);
    }
}

// ---- Folders that cannot be read ---------------------------------------------------------------

// Root reads every folder whatever its permissions: as root the selection
// runs with the effective user "nobody".
class AsNobody {
public:
    AsNobody()
    {
        if (geteuid() == 0)
            switched_ = seteuid(65534) == 0;
    }
    ~AsNobody()
    {
        if (switched_) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    // Permissions now stop this process.
    bool Limited() const { return geteuid() != 0; }

private:
    bool switched_ = false;
};

TEST_F(FileSelectorTest, AnUnreadableFolderIsReportedAndTheListKept)
{
    Make({"discs/locked/a.ssd", "discs/b.ssd"});
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root / "discs", fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::permissions(root / "discs" / "locked", fs::perms::none);
    std::string result, start_result;
    bool limited = false;
    {
        AsNobody nobody;
        limited = nobody.Limited();
        if (limited) {
            result = Select(FileSelector_LoadDisc, Folder("discs"), "ssd",
                            {Choose(Dir("locked")),
                             [&](const Seen& s) {
                                 ASSERT_EQ(s.kind, Seen::Box);
                                 EXPECT_NE(s.compact.find(Squeezed("Unable to open '" + Folder("discs/locked") +
                                                          "' directory.")),
                                           std::string::npos)
                                     << s.compact;
                                 Answer("Continue")(s);
                             },
                             [&](const Seen& s) {
                                 EXPECT_EQ(s.folder, Folder("discs"));
                                 EXPECT_EQ(s.SelectedItem(), Dir("locked"));
                                 Choose(File("b.ssd"))(s);
                             }});
            start_result = Select(FileSelector_InsertDisc0, Folder("discs/locked"), "ssd",
                                  {[&](const Seen& s) {
                                      ASSERT_EQ(s.kind, Seen::Box);
                                      EXPECT_NE(s.text.find("Unable to open a directory named:"),
                                                std::string::npos);
                                      Answer("Continue")(s);
                                  }});
        }
    }
    if (!limited)
        GTEST_SKIP() << "permissions do not stop this process (root, and seteuid refused); "
                        "FolderRemovedWhileListed covers a folder that cannot be listed";
    EXPECT_EQ(result, Folder("discs") + "b.ssd");
    EXPECT_EQ(start_result, "");
    EXPECT_EQ(FileSelector_Current(FileSelectorPurpose::InsertDisc0), nullptr);
}

TEST_F(FileSelectorTest, AFolderRemovedWhileListed)
{
    Make({"discs/Gone/a.ssd", "discs/b.ssd", "discs/Here/c.ssd"});
    const std::string result = Select(
        FileSelector_LoadDisc, Folder("discs"), "ssd",
        {[&](const Seen& s) {
             fs::remove_all(root / "discs" / "Gone");
             Choose(Dir("Gone"))(s);
         },
         [&](const Seen& s) {
             ASSERT_EQ(s.kind, Seen::Box);
             EXPECT_EQ(s.title, "File selector:");
             EXPECT_NE(s.compact.find(Squeezed("Unable to open '" + Folder("discs/Gone") + "' directory.")),
                       std::string::npos)
                 << s.compact;
             Answer("Continue")(s);
         },
         [&](const Seen& s) {
             // The same list, the cursor where it was.
             EXPECT_EQ(s.folder, Folder("discs"));
             EXPECT_EQ(s.SelectedItem(), Dir("Gone"));
             Choose(Dir("Here"))(s);
         },
         [&](const Seen& s) {
             // The folder shown vanishes: going up still works.
             EXPECT_EQ(s.folder, Folder("discs/Here"));
             fs::remove_all(root / "discs" / "Here");
             Choose(Parent())(s);
         },
         [&](const Seen& s) {
             EXPECT_EQ(s.folder, Folder("discs"));
             Choose(File("b.ssd"))(s);
         }});
    EXPECT_EQ(result, Folder("discs") + "b.ssd");
    EXPECT_EQ(SeenAt.size(), 5u);
}

TEST_F(FileSelectorTest, AParentThatCannotBeListedKeepsTheFolderShown)
{
    Make({"P/S/a.ssd"});
    const std::string result = Select(
        FileSelector_LoadDisc, Folder("P/S"), "ssd",
        {[&](const Seen& s) {
             // The folder moves away: its parent, by the path shown, is gone.
             fs::rename(root / "P", root / "Q");
             Choose(Parent())(s);
         },
         [&](const Seen& s) {
             ASSERT_EQ(s.kind, Seen::Box);
             EXPECT_NE(s.compact.find(Squeezed("Unable to open '" + Folder("P") + "' directory.")),
                       std::string::npos)
                 << s.compact;
             Answer("Continue")(s);
         },
         [&](const Seen& s) {
             EXPECT_EQ(s.folder, Folder("P/S"));
             Close()(s);
         }});
    EXPECT_EQ(result, "");
    // What is kept is the folder the user was in, with its list.
    SelectorLevel* kept = FileSelector_Current(FileSelectorPurpose::LoadDisc);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->list, nullptr);
    EXPECT_STREQ(kept->path, Folder("P/S").c_str());
    EXPECT_EQ(Select(FileSelector_LoadDisc, Folder("P/S"), "ssd", {Choose(File("a.ssd"))}),
              Folder("P/S") + "a.ssd");
}

// ---- Saving -------------------------------------------------------------------------------------

TEST_F(FileSelectorTest, TheDefaultNameIsTheDriveZeroImageWithoutFolderAndExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/discs/Elite.ssd", "Elite"},
        {"discs/game.v2.dsd", "game.v2"},
        {"Elite", "Elite"},
        {"/discs/.hidden", ".hidden"},
        {"/discs/sub/", ""},
    };
    for (const auto& [image, name] : cases) {
        SCOPED_TRACE(image);
        std::snprintf(DriveImagePath[0], sizeof DriveImagePath[0], "%s", image);
        FileSelectorName got;
        FileSelector_DefaultName(got);
        EXPECT_STREQ(got, name);
    }
    std::memset(DriveImagePath[0], 'z', DriveImagePathMax);
    DriveImagePath[0][DriveImagePathMax] = '\0';
    FileSelectorName got;
    FileSelector_DefaultName(got);
    EXPECT_EQ(std::string(got), std::string(DriveImagePathMax, 'z'));
}

TEST_F(FileSelectorTest, SavingUnderANewOrAnExistingName)
{
    const std::string old_contents = "the state saved before";
    std::snprintf(DriveImagePath[0], sizeof DriveImagePath[0], "%s/discs/Elite.ssd", root.c_str());
    const Step keeps_the_list = [](const Seen& s) {
        EXPECT_EQ(s.kind, Seen::List);
        Close()(s);
    };
    const Step accept_the_default = [](const Seen& s) {
        ASSERT_EQ(s.kind, Seen::Entry);
        Tap(kA);  // "Accept" has the focus
    };
    const Step cancel_the_entry = Press("Cancel");
    const Step open_entry = Choose(SaveAs("uef"));
    // The drive-0 image's name is there to edit: five characters to delete.
    const int erase = 5;
    struct Case {
        const char* what;
        Steps script;
        const char* result;  // under saves/
        int entries;         // text entries shown
    };
    const Case cases[] = {
        {"the default name", {open_entry, accept_the_default}, "Elite.uef", 1},
        {"a new name", Steps{open_entry} + Type("game", erase), "game.uef", 1},
        {"a name with a bar and a digit", Steps{open_entry} + Type("my_game_2", erase), "my_game_2.uef", 1},
        {"the entry cancelled: back to the list", {open_entry, cancel_the_entry, keeps_the_list}, "", 1},
        {"nothing typed: back to the list", Steps{open_entry} + Type("", erase) + Steps{keeps_the_list}, "", 1},
        {"cancelled, then a name", Steps{open_entry, cancel_the_entry, open_entry} + Type("next", erase),
         "next.uef", 2},
        // An existing file's name is returned as it is: its writer asks
        // before overwriting it (CreatingABlankImageOverAnOldOneAsksFirst).
        {"an existing name", Steps{open_entry} + Type("old", erase), "old.uef", 1},
        {"the existing file's entry", {Choose(File("old.uef"))}, "old.uef", 0},
        {"a folder of that name",
         Steps{open_entry} + Type("folder", erase) +
             Steps{[](const Seen& s) {
                       ASSERT_EQ(s.kind, Seen::Box);
                       EXPECT_NE(s.text.find("not a file"), std::string::npos) << s.text;
                       Answer("Continue")(s);
                   },
                   keeps_the_list},
         "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "saves");
        Make({"saves/folder.uef/"});
        WriteFile(root / "saves" / "old.uef", old_contents);
        FileSelector_FreeAll();
        const std::string result = Select(FileSelector_SaveState, Folder("saves"), "uef", c.script);
        ASSERT_FALSE(SeenAt.empty());
        EXPECT_EQ(SeenAt[0].items, std::vector<std::string>({Cancel(), SaveAs("uef"), Parent(),
                                                             Dir("folder.uef"), File("old.uef")}));
        EXPECT_EQ(result, c.result[0] ? Folder("saves") + c.result : "");
        // Each text entry opened on the drive-0 image's name.
        std::vector<std::string> opened;
        for (size_t i = 0; i < SeenAt.size(); ++i)
            if (SeenAt[i].kind == Seen::Entry && (i == 0 || SeenAt[i - 1].kind != Seen::Entry))
                opened.push_back(SeenAt[i].line);
        EXPECT_EQ(opened, std::vector<std::string>(c.entries, "Elite"));
        EXPECT_EQ(SaveAs_Window(), nullptr);
        // The selector itself never writes: the old file is as it was.
        EXPECT_EQ(ReadFile(root / "saves" / "old.uef"), old_contents);
        // The selection ended with the script.
        EXPECT_EQ(StepIndex, static_cast<int>(c.script.size()));
        EXPECT_EQ(Leftover, 0);
        // A name chosen throws the state chains away, to be built again.
        if (c.entries > 0) {
            EXPECT_NE(out.find("SAVE_AS\n"), std::string::npos);
        }
        if (c.result[0]) {
            EXPECT_EQ(FileSelector_Current(FileSelectorPurpose::SaveState), nullptr);
        } else {
            EXPECT_NE(FileSelector_Current(FileSelectorPurpose::SaveState), nullptr);
        }
    }
}

// The selector gives an existing file's name back; the blank-disc writer
// then asks before it overwrites the file, and "No" leaves it as it was.
SDL_Surface* BoxSurface = nullptr;
int BoxOnSurface(int type, const char* title, const char* text, const char* b1, const char* b2,
                 const char* b3, const char* b4, int default_button)
{
    return EG_MessageBox(BoxSurface, type, title, text, b1, b2, b3, b4, default_button);
}

TEST_F(FileSelectorTest, CreatingABlankImageOverAnOldOneAsksFirst)
{
    const std::string old_contents = "an old disc image";
    std::snprintf(DriveImagePath[0], sizeof DriveImagePath[0], "%s/discs/Elite.ssd", root.c_str());
    static HostServices services = *PlainHostServices();
    services.MessageBox = BoxOnSurface;
    BoxSurface = screen.surface();
    InstallHostServices(&services);
    struct Case {
        const char* answer;
        bool overwritten;
    };
    for (const Case& c : {Case{"No", false}, Case{"Yes", true}}) {
        SCOPED_TRACE(c.answer);
        fs::remove_all(root / "discs");
        Make({"discs/"});
        WriteFile(root / "discs" / "old.ssd", old_contents);
        FileSelector_FreeAll();
        const std::string path = Select(FileSelector_CreateBlank, Folder("discs"), "dsd,ssd",
                                        Steps{Choose(SaveAs("ssd"))} + Type("old", 5));
        ASSERT_EQ(path, Folder("discs") + "old.ssd");
        EXPECT_EQ(ReadFile(root / "discs" / "old.ssd"), old_contents) << "the selector wrote";

        // The writer's question, answered; then its outcome box.
        std::vector<Seen> boxes;
        Script = {[&](const Seen& s) {
                      boxes.push_back(s);
                      Answer(c.answer)(s);
                  },
                  [&](const Seen& s) {
                      boxes.push_back(s);
                      Answer("Continue")(s);
                  }};
        SeenAt.clear();
        Passes = StepIndex = Leftover = 0;
        testing::internal::CaptureStdout();
        CreateBlankDiscImage(path.c_str(), 0, 1, 80);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].title, "Disc image:");
        EXPECT_NE(boxes[0].compact.find(Squeezed("already exists! Overwrite it?")), std::string::npos);
        EXPECT_EQ(boxes[0].buttons, std::vector<std::string>({"Yes", "No"}));
        EXPECT_EQ(boxes[0].focused, 1) << "\"No\" first";
        EXPECT_EQ(boxes[1].title, c.overwritten ? "Disc image:" : "Cancelled overwrite");
        const std::string now = ReadFile(root / "discs" / "old.ssd");
        if (c.overwritten)
            EXPECT_EQ(now.size(), 512u);  // a blank single-sided catalogue
        else
            EXPECT_EQ(now, old_contents);
    }
    InstallHostServices(nullptr);
}

TEST_F(FileSelectorTest, CreatingABlankImageOffersBothTypesAndForgetsTheDiscFolders)
{
    Make({"discs/sub/a.ssd", "discs/b.dsd"});
    const std::string discs = Folder("discs");
    // The disc purposes remember a folder.
    for (Entry entry : {FileSelector_LoadDisc, FileSelector_InsertDisc0, FileSelector_InsertDisc1})
        Select(entry, discs, "ssd,dsd", {Choose(Dir("sub"))});
    EXPECT_EQ(Select(FileSelector_CreateBlank, discs, "dsd,ssd",
                     Steps{[](const Seen& s) {
                         EXPECT_EQ(s.items, std::vector<std::string>({Cancel(), SaveAs("dsd"),
                                                                      SaveAs("ssd"), Parent(),
                                                                      Dir("sub"), File("b.dsd")}));
                         Choose(SaveAs("ssd"))(s);
                     }} + Type("blank", 0)),
              discs + "blank.ssd");
    for (FileSelectorPurpose p : {FileSelectorPurpose::LoadDisc, FileSelectorPurpose::InsertDisc0,
                                  FileSelectorPurpose::InsertDisc1})
        EXPECT_EQ(FileSelector_Current(p), nullptr);
    EXPECT_NE(FileSelector_Current(FileSelectorPurpose::CreateBlank), nullptr);
}

// ---- Choosing a disc image ---------------------------------------------------------------------

TEST_F(FileSelectorTest, TheThirdDiscImageOfAFolderIsChosenByItsFullPath)
{
    Make({"discs/Arcadians.ssd", "discs/Chuckie.dsd", "discs/Elite.ssd", "discs/Frak.ssd",
          "discs/Repton.dsd", "discs/readme.txt"});
    // (Cancel), (Parent), then the images: the third is four moves down.
    const std::string result = Select(FileSelector_LoadDisc, Folder("discs"), "ssd,dsd",
                                      {[](const Seen&) { Tap(kStickDown, 4); },
                                       [](const Seen& s) {
                                           EXPECT_EQ(s.SelectedItem(), File("Elite.ssd"));
                                           Tap(kA);
                                       }});
    EXPECT_EQ(result, Folder("discs") + "Elite.ssd");
    EXPECT_EQ(result, (root / "discs" / "Elite.ssd").string());
}

// ---- The state chains after a save or load -------------------------------------------------------

TEST_F(FileSelectorTest, RefreshedStateListsStartOnTheStateFile)
{
    // Long names, so that one longer than the path it is compared with is
    // among them.
    const std::string long_name = std::string(40, 'l') + ".uef";
    Make({"saves/a.uef", "saves/xa.uef", "saves/b.uef", "saves/x.uef", "saves/" + long_name,
          "saves/sub/xa.uef", "saves/zz.uef"});
    const std::string saves = Folder("saves");
    struct Case {
        const char* what;
        std::string state_file;
        const char* cwd;           // under root, or null
        std::string under_cursor;  // in the save list; the load list the same
    };
    const Case cases[] = {
        {"xa.uef, not a.uef", saves + "xa.uef", nullptr, File("xa.uef")},
        {"a.uef, not xa.uef", saves + "a.uef", nullptr, File("a.uef")},
        {"a relative path shorter than the names", "x.uef", "saves", File("x.uef")},
        {"by way of another spelling of the folder", Folder("saves/sub/..") + "b.uef", nullptr,
         File("b.uef")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSelector_FreeAll();
        ASSERT_EQ(chdir(c.cwd ? (root / c.cwd).c_str() : old_cwd.c_str()), 0);
        testing::internal::CaptureStdout();
        // A copy of its own size on the heap, so that a read before its start
        // is caught by the address sanitizer.
        const std::unique_ptr<char, decltype(&std::free)> state_file(strdup(c.state_file.c_str()),
                                                                     &std::free);
        FileSelector_RefreshStates(screen.surface(), saves.c_str(), "uef", state_file.get());
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string tail = c.state_file.substr(c.state_file.rfind('/') + 1);
        EXPECT_NE(printed.find("[" + c.under_cursor.substr(2) + "] - [" + tail + "]\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(Waits.size(), 0u);
        EXPECT_EQ(EG_Window_OpenCount(), 0) << "nothing is shown";
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        for (Entry entry : {FileSelector_SaveState, FileSelector_LoadState}) {
            Select(entry, saves, "uef", {Close()});
            ASSERT_FALSE(SeenAt.empty());
            EXPECT_EQ(SeenAt[0].folder, saves);
            EXPECT_EQ(SeenAt[0].SelectedItem(), c.under_cursor);
        }
    }

    // A state file of another folder is not found: the save list starts on
    // its sixth entry, the load list on its last, neither on the file of
    // the same name here.
    FileSelector_FreeAll();
    testing::internal::CaptureStdout();
    FileSelector_RefreshStates(screen.surface(), saves.c_str(), "uef", (saves + "sub/xa.uef").c_str());
    testing::internal::GetCapturedStdout();
    Select(FileSelector_SaveState, saves, "uef", {Close()});
    ASSERT_FALSE(SeenAt.empty());
    EXPECT_EQ(SeenAt[0].selected, 5);
    EXPECT_NE(SeenAt[0].SelectedItem(), File("xa.uef"));
    Select(FileSelector_LoadState, saves, "uef", {Close()});
    ASSERT_FALSE(SeenAt.empty());
    EXPECT_EQ(SeenAt[0].SelectedItem(), File("zz.uef"));
    // No path: the chains stay as they are.
    SelectorLevel* save = FileSelector_Current(FileSelectorPurpose::SaveState);
    FileSelector_RefreshStates(screen.surface(), saves.c_str(), "uef", "");
    EXPECT_EQ(FileSelector_Current(FileSelectorPurpose::SaveState), save);
}

// ---- Start-up and shutdown ---------------------------------------------------------------------

TEST_F(FileSelectorTest, InitAndFreeAllLeaveNoChains)
{
    Make({"discs/sub/a.ssd", "saves/a.uef"});
    for (Entry entry : {FileSelector_LoadDisc, FileSelector_InsertDisc0, FileSelector_InsertDisc1})
        Select(entry, Folder("discs"), "ssd", {Choose(Dir("sub"))});
    testing::internal::CaptureStdout();
    FileSelector_RefreshStates(screen.surface(), Folder("saves").c_str(), "uef",
                               (Folder("saves") + "a.uef").c_str());
    testing::internal::GetCapturedStdout();
    for (FileSelectorPurpose p : {FileSelectorPurpose::LoadDisc, FileSelectorPurpose::SaveState,
                                  FileSelectorPurpose::LoadState})
        EXPECT_NE(FileSelector_Current(p), nullptr);
    FileSelector_Init();
    for (int p = 0; p < static_cast<int>(FileSelectorPurpose::Count); ++p)
        EXPECT_EQ(FileSelector_Current(static_cast<FileSelectorPurpose>(p)), nullptr);
    // Another start: nothing left from the first.
    EXPECT_EQ(Select(FileSelector_LoadDisc, Folder("discs"), "ssd", {Close()}), "");
    EXPECT_EQ(SeenAt[0].folder, Folder("discs"));
    FileSelector_FreeAll();
    FileSelector_FreeAll();
    EXPECT_EQ(FileSelector_Current(FileSelectorPurpose::LoadDisc), nullptr);
}

}  // namespace
