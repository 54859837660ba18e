// The menu and its option pages in this process, on SDL's dummy display:
// every page against its tables (widgets, texts, rectangles, colours,
// alignment, radio groups, focus and every neighbour link, read back from
// the windows), and the menu loop driven through the real modal loop with
// GUI commands: what each entry and option does to the settings it owns.
// The BBC keyboard page is stood in for (the linker sends the menu's calls
// to the recording wrappers here), so that a mapping button can be given
// any answer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/config.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "core/temp_dir.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "dialogs/fileselector.h"
#include "dialogs/listbox.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "gui/input.h"
#include "gui/label.h"
#include "gui/modal.h"
#include "gui/palette.h"
#include "gui/radiogroup.h"
#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "pages/keyboardmapper.h"
#include "pages/ravlox_pages.h"
#include "video/render.h"

// ---- The BBC keyboard page, stood in for ----------------------------------------------------

namespace {
struct KeyboardPageCalls {
    std::vector<int> present_keys;  // one per run, the key it was shown with
    int answer = -1;
    int saves = 0;
} KeyboardPage;
}  // namespace

extern "C" {
int __wrap__Z21run_bbc_keyboard_pageP11SDL_Surfacei(SDL_Surface*, int present)
{
    KeyboardPage.present_keys.push_back(present);
    return KeyboardPage.answer;
}

void __wrap__Z23save_game_configurationP11SDL_Surface(SDL_Surface*) { ++KeyboardPage.saves; }
}

namespace {

// ---- What the host would do ----------------------------------------------------------------

struct HostCalls {
    int clock = 0;  // as the host remembers it
    int volume = 100;
    int quits = 0;
    std::vector<int> clocks_set, volumes_set;
} HostSide;

const MenuHooks TestMenuHooks = {
    [] { return HostSide.clock; },
    [] { return HostSide.volume; },
    [] { ++HostSide.quits; },
};

const ConfigHooks TestConfigHooks = {
    [](int mhz) { HostSide.clocks_set.push_back(HostSide.clock = mhz); },
    [] { return HostSide.clock; },
    [](int volume) { HostSide.volumes_set.push_back(HostSide.volume = volume); },
    [] { return HostSide.volume; },
    [](int flipped) { flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped(); },
    nullptr,
};

// ---- Driving the menu ------------------------------------------------------------------------

// The steps of a script run one an idle pass of whatever loop is open (the
// menu's, or a box or list over it), each when SDL's queue is empty; when
// they have run out the menu is closed.
std::vector<std::function<void()>> Script;
size_t NextStep = 0;
int IdlePasses = 0;

void Idle(EG_Window*)
{
    ASSERT_LT(++IdlePasses, 2000) << "the menu did not end";
    if (NextStep < Script.size()) {
        Script[NextStep++]();
        return;
    }
    button_postcommand(GUI_CLOSE);
}

std::function<void()> Command(int command)
{
    return [command] { button_postcommand(command); };
}

// Select pressed and released, as the A button gives them.
std::function<void()> Select()
{
    return [] {
        button_postcommand(GUI_SELECT_PRESSED);
        button_postcommand(GUI_SELECT_RELEASED);
    };
}

std::vector<std::function<void()>> Repeat(int command, int times)
{
    return std::vector<std::function<void()>>(static_cast<size_t>(times), Command(command));
}

std::vector<std::function<void()>> operator+(std::vector<std::function<void()>> a,
                                             const std::vector<std::function<void()>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void RunMenu(const std::vector<std::function<void()>>& steps)
{
    Script = steps;
    NextStep = 0;
    IdlePasses = 0;
    // The menu keeps its focus from one run to the next: each script
    // starts from "Return to emulator".
    EG_Widget_SetFocus(Pages->buttons[MenuReturn]);
    EG_ModalLoop_IdleHook = Idle;
    run_main_menu();
    EG_ModalLoop_IdleHook = nullptr;
    EXPECT_EQ(NextStep, Script.size()) << "the menu ended before its script did";
}

// From "Return to emulator", where the menu's focus starts, down to entry i.
std::vector<std::function<void()>> ToEntry(int entry)
{
    return Repeat(GUI_DOWN, (entry + 1) % MenuButtonCount);
}

std::function<void()> Check(std::function<void()> check) { return check; }

class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Display = SDL_SetVideoMode(320, 240, 8, SDL_SWSURFACE | SDL_HWPALETTE);
        ASSERT_NE(Display, nullptr) << SDL_GetError();
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = EG_MakeColor(ToolkitPalette[i].r, ToolkitPalette[i].g, ToolkitPalette[i].b);
        SDL_SetPalette(Display, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, 256);
        InstallHostServices(nullptr);
        ASSERT_EQ(EG_Initialize(RAVLOX_FONT_BMP), EG_TRUE);
        CreateFrontEndState();
        InstallMenuHooks(&TestMenuHooks);
        InstallConfigHooks(&TestConfigHooks);
    }

    static void TearDownTestSuite()
    {
        destroy_menu_pages();
        EG_Quit();
        SDL_Quit();
    }

    void SetUp() override
    {
        ResetPlainHost();
        HostSide = HostCalls{};
        KeyboardPage = KeyboardPageCalls{};
        reset_button_map();
        SetPathSetting(GUI_OWL_LOC, RAVLOX_OWL_BMP);
        ClearFlipped(FrontEnd);
        EG_Graphics_ClearFlipped();
        SetVerticalPlacement(3);
        CursorDisabled = 0;
        DriveWritable[0] = DriveWritable[1] = 0;
        reset_stick_state();
        EG_FlushEvents();
        testing::internal::CaptureStdout();
        ASSERT_EQ(create_menu_pages(Display), 1);
        Out();
    }

    void TearDown() override
    {
        EG_FlushEvents();
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::fputs(out.c_str(), stderr);
    }

    // Standard output since the last call (which began keeping it). The
    // test's own failures are written there too: they are passed on.
    static std::string Out()
    {
        const std::string out = testing::internal::GetCapturedStdout();
        if (::testing::Test::HasFailure())
            std::fputs(out.c_str(), stderr);
        testing::internal::CaptureStdout();
        return out;
    }

    static SDL_Surface* Display;
};

SDL_Surface* PagesTest::Display = nullptr;

// ---- Reading the pages back ------------------------------------------------------------------

const char* KindName(Uint32 tag)
{
    switch (tag) {
    case EG_TYPE_LABEL: return "label";
    case EG_TYPE_BOX: return "box";
    case EG_TYPE_BUTTON: return "button";
    case EG_TYPE_TICKBOX: return "tickbox";
    case EG_TYPE_TOGGLEBUTTON: return "toggle";
    case EG_TYPE_RADIOGROUP: return "group";
    case EG_TYPE_IMAGE: return "image";
    default: return "?";
    }
}

// One widget as the tables give it: kind, name, text, rectangle, colour,
// alignment (labels and buttons) or style (boxes), and the group it is in.
struct Row {
    std::string kind, name, text;
    int x, y, w, h;
    int r, g, b;
    int alignment;  // or a box's style
    std::string group;
};

bool operator==(const Row& a, const Row& b)
{
    return a.kind == b.kind && a.name == b.name && a.text == b.text && a.x == b.x && a.y == b.y &&
           a.w == b.w && a.h == b.h && a.r == b.r && a.g == b.g && a.b == b.b &&
           a.alignment == b.alignment && a.group == b.group;
}

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.kind << " \"" << r.name << "\" \"" << r.text << "\" (" << r.x << "," << r.y << " "
              << r.w << "x" << r.h << ") rgb(" << r.r << "," << r.g << "," << r.b << ") align/style "
              << r.alignment << " group \"" << r.group << "\"";
}

Row Read(EG_Widget* w)
{
    const Uint32 tag = EG_Widget_GetPayloadType(w);
    const SDL_Rect a = EG_Widget_GetDimension(w);
    const SDL_Color c = EG_Widget_GetBackgroundColor(w);
    Row row{KindName(tag), EG_Widget_GetName(w), "", a.x, a.y, a.w, a.h, c.r, c.g, c.b, 0, ""};
    EG_Widget* group = nullptr;
    switch (tag) {
    case EG_TYPE_LABEL:
        row.text = EG_Label_GetText(w);
        row.alignment = EG_Label_GetAlignment(w);
        break;
    case EG_TYPE_BUTTON:
        row.text = EG_Button_GetCaption(w);
        row.alignment = EG_Button_GetAlignment(w);
        break;
    case EG_TYPE_BOX: row.alignment = EG_Box_GetStyle(w); break;
    case EG_TYPE_TICKBOX: row.text = EG_TickBox_GetText(w) + 2; group = EG_TickBox_GetGroup(w); break;
    case EG_TYPE_TOGGLEBUTTON:
        row.text = EG_ToggleButton_GetCaption(w);
        group = EG_ToggleButton_GetGroup(w);
        break;
    case EG_TYPE_RADIOGROUP:
        // No area or colour of its own.
        row.x = row.y = row.w = row.h = row.r = row.g = row.b = 0;
        break;
    default: break;
    }
    if (group)
        row.group = EG_Widget_GetName(group);
    return row;
}

std::vector<EG_Widget*> Children(EG_Window* window)
{
    std::vector<EG_Widget*> children;
    for (int i = 0; i < EG_Window_GetWidgetCount(window); ++i)
        children.push_back(EG_Window_GetWidgetByIndex(window, i));
    return children;
}

// The widget of that name on the window; "name#2" is the second of that name.
EG_Widget* Named(EG_Window* window, const std::string& key)
{
    std::string name = key;
    int nth = 1;
    const std::string::size_type hash = key.find('#');
    if (hash != std::string::npos) {
        name = key.substr(0, hash);
        nth = std::stoi(key.substr(hash + 1));
    }
    for (EG_Widget* w : Children(window))
        if (name == EG_Widget_GetName(w) && --nth == 0)
            return w;
    ADD_FAILURE() << "no widget " << key << " on " << EG_Window_GetName(window);
    return nullptr;
}

constexpr int G = 191;  // the menu's grey

Row Label(const std::string& name, const std::string& text, int x, int y, int w, int h, int align = 0,
          int grey = G)
{
    return {"label", name, text, x, y, w, h, grey, grey, grey, align, ""};
}
Row Box(const std::string& name, int x, int y, int w, int h, int grey = G)
{
    return {"box", name, "", x, y, w, h, grey, grey, grey, EG_BOX_SUNKEN, ""};
}
Row Button(const std::string& name, const std::string& text, int x, int y, int w, int h)
{
    return {"button", name, text, x, y, w, h, G, G, G, 0, ""};
}
Row Toggle(const std::string& name, const std::string& text, int x, int y, int w, int h,
           const std::string& group, int grey = G)
{
    return {"toggle", name, text, x, y, w, h, grey, grey, grey, 0, group};
}
Row Tick(const std::string& name, const std::string& text, int x, int y, int w, int h)
{
    return {"tickbox", name, text, x, y, w, h, G, G, G, 0, ""};
}
Row Group(const std::string& name) { return {"group", name, "", 0, 0, 0, 0, 0, 0, 0, 0, ""}; }

// ---- The tables ---------------------------------------------------------------------------------

std::vector<Row> MainMenuTable()
{
    return {
        {"label", "menu_title", "Ravlox 0.5-1", 4, 5, 312, 9, 223, 0, 0, 0, ""},
        Box("menu_box", 4, 20, 156, 189),
        {"image", "menu_owl", "", 166, 20, 148, 189, G, G, G, 0, ""},
        Button("menu_run_disc", "Run new game", 10, 25, 144, 9),
        Button("menu_load_state", "Load state", 10, 40, 144, 9),
        Button("menu_save_state", "Save state", 10, 55, 144, 9),
        Button("menu_change0", "Change disc in drive 0", 10, 70, 144, 9),
        Button("menu_change1", "Change disc in drive 1", 10, 80, 144, 9),
        Button("menu_config1", "Configure game options", 10, 95, 144, 9),
        Button("menu_config2", "Configure game buttons", 10, 105, 144, 9),
        Button("menu_config3", "Save game configuration", 10, 115, 144, 9),
        Button("menu_screensaver", "Create blank disc image", 10, 130, 144, 9),
        Button("menu_volume", "Change volume", 10, 145, 144, 9),
        Button("menu_stick", "Change stick mode", 10, 155, 144, 9),
        Button("menu_reset", "Reset", 10, 185, 144, 9),
        Button("menu_quit", "Quit", 10, 195, 144, 9),
        Button("menu_okay_button", "Return to emulator", 4, 215, 312, 19),
    };
}

std::vector<Row> OptionsTable()
{
    std::vector<Row> rows = {
        Label("game_options_1_speed_lbl", "Clock speed (MHz):", 4, 5, 312, 9),
        Box("game_options_1_box_speed", 4, 20, 312, 39),
        Group("game_options_1_speed_rgp"),
    };
    const int x[5] = {10, 70, 130, 191, 251};
    const char* speeds[10] = {"150", "160", "170", "180", "190", "200", "210", "220", "230", "240"};
    for (int i = 0; i < 10; ++i)
        rows.push_back(Toggle(std::string("game_options_1_speed_") + speeds[i], speeds[i], x[i % 5],
                              i < 5 ? 25 : 40, 59, 14, "game_options_1_speed_rgp"));
    const std::vector<Row> rest = {
        Label("game_options_1_scaling_lbl", "Video:", 4, 65, 312, 9),
        Box("game_options_1_box_scaling", 4, 80, 312, 54),
        Group("game_options_1_scaling_rgp"),
        Toggle("game_options_1_scaling_top", "Top", 10, 85, 74, 14, "game_options_1_scaling_rgp"),
        Toggle("game_options_1_scaling_centered", "Centered", 85, 85, 74, 14, "game_options_1_scaling_rgp"),
        Toggle("game_options_1_scaling_bottom", "Bottom", 161, 85, 74, 14, "game_options_1_scaling_rgp"),
        Toggle("game_options_1_scaling_scaled", "Scaled", 236, 85, 74, 14, "game_options_1_scaling_rgp"),
        Tick("game_options_1_flipped", "Use flipped mode (A, B, X & Y become a d-pad).", 10, 105, 300, 9),
        Tick("game_options_1_cursor", "Disable hardware cursor.", 10, 120, 300, 9),
        Label("game_options_1_protection_lbl", "Floppy drives:", 4, 140, 312, 9),
        Box("game_options_1_box_protection", 4, 155, 312, 39),
        Label("game_options_1_protection_0_lbl", "floppy 0:", 10, 160, 99, 14, -1),
        Group("game_options_1_protection_0_rgp"),
        Toggle("game_options_1_protection_0_rw", "R/W", 110, 160, 99, 14, "game_options_1_protection_0_rgp"),
        Toggle("game_options_1_protection_0_ro", "R/O", 211, 160, 99, 14, "game_options_1_protection_0_rgp"),
        Label("game_options_1_protection_1_lbl", "floppy 1:", 10, 175, 99, 14, -1),
        Group("game_options_1_protection_1_rgp"),
        Toggle("game_options_1_protection_1_rw", "R/W", 110, 175, 99, 14, "game_options_1_protection_1_rgp"),
        Toggle("game_options_1_protection_1_ro", "R/O", 211, 175, 99, 14, "game_options_1_protection_1_rgp"),
        Button("game_options_1_back_button", "Back to menu", 239, 220, 77, 14),
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// The buttons page's sections: the handheld buttons by row and column.
const char* const ButtonLabels[14] = {"LEFT", "RIGHT", "UP", "DOWN", "A", "B", "X",
                                      "Y", "L", "R", "SELECT", "CLICK", "VOL+", "VOL-"};
const char* const ButtonStems[14] = {"left", "right", "up", "down", "a", "b", "x",
                                     "y", "l", "r", "select", "click", "volup", "voldown"};
const int ButtonCodes[14] = {2, 6, 0, 4, 12, 13, 14, 15, 10, 11, 9, 18, 16, 17};

std::vector<Row> ButtonsTable()
{
    std::vector<Row> rows;
    const int columns[4] = {10, 85, 161, 236};
    for (bool flipped : {true, false}) {
        rows.push_back(Label(flipped ? "game_options_2_lbl_f" : "game_options_2_lbl",
                             flipped ? "Flipped mode buttons:" : "Normal mode buttons:", 4,
                             flipped ? 5 : 110, 312, 9));
        rows.push_back(Box(flipped ? "game_options_2_box_f" : "game_options_2_box", 4,
                           flipped ? 15 : 120, 312, 89));
        const int row_y[4] = {flipped ? 20 : 125, flipped ? 40 : 145, flipped ? 60 : 165,
                              flipped ? 80 : 185};
        for (int i = 0; i < 14; ++i) {
            const std::string stem = std::string(flipped ? "game_options_2_f_" : "game_options_2_") +
                                     ButtonStems[i];
            const int x = columns[i % 4], y = row_y[i / 4];
            rows.push_back(Label(stem + "_lbl", ButtonLabels[i], x, y, 74, 9));
            rows.push_back(Button(!flipped && i == 7 ? "game_options_2_down_but" : stem + "_but",
                                  "NOTHING", x, y + 10, 74, 9));
        }
    }
    rows.push_back(Button("game_options_2_back_button", "Back to menu", 239, 220, 77, 14));
    return rows;
}

std::vector<Row> VolumeTable()
{
    std::vector<Row> rows = {Label("volume_title", "Volume:", 36, 85, 248, 9, 0, 127),
                             Box("volume_box", 36, 100, 248, 29, 127), Group("volume_rgp")};
    const int x[11] = {42, 63, 85, 106, 128, 150, 171, 193, 215, 236, 258};
    for (int k = 0; k < 11; ++k)
        rows.push_back(Toggle("volume_" + std::to_string(10 * k), std::to_string(k), x[k], 105, 20,
                              19, "volume_rgp", 127));
    return rows;
}

// The neighbours of a widget: left, right, up, down ("" for none).
struct Links {
    std::string widget, left, right, up, down;
};

std::vector<Links> MainMenuLinks()
{
    const char* order[14] = {"menu_run_disc", "menu_load_state", "menu_save_state", "menu_change0",
                             "menu_change1", "menu_config1", "menu_config2", "menu_config3",
                             "menu_screensaver", "menu_volume", "menu_stick", "menu_reset",
                             "menu_quit", "menu_okay_button"};
    std::vector<Links> links;
    for (int i = 0; i < 14; ++i)
        links.push_back({order[i], "", "", order[(i + 13) % 14], order[(i + 1) % 14]});
    return links;
}

std::vector<Links> OptionsLinks()
{
    auto s = [](int mhz) { return "game_options_1_speed_" + std::to_string(mhz); };
    const std::string top = "game_options_1_scaling_top", centered = "game_options_1_scaling_centered",
                      bottom = "game_options_1_scaling_bottom", scaled = "game_options_1_scaling_scaled",
                      flipped = "game_options_1_flipped", cursor = "game_options_1_cursor",
                      rw0 = "game_options_1_protection_0_rw", ro0 = "game_options_1_protection_0_ro",
                      rw1 = "game_options_1_protection_1_rw", ro1 = "game_options_1_protection_1_ro",
                      back = "game_options_1_back_button";
    return {
        {s(150), "", s(160), "", s(200)},
        {s(160), s(150), s(170), "", s(210)},
        {s(170), s(160), s(180), "", s(220)},
        {s(180), s(170), s(190), "", s(230)},
        {s(190), s(180), "", "", s(240)},
        {s(200), "", s(210), s(150), top},
        {s(210), s(200), s(220), s(160), centered},
        {s(220), s(210), s(230), s(170), centered},
        {s(230), s(220), s(240), s(180), bottom},
        {s(240), s(230), "", s(190), scaled},
        {top, "", centered, s(200), flipped},
        {centered, top, bottom, s(210), flipped},
        {bottom, centered, scaled, s(230), flipped},
        {scaled, bottom, "", s(240), flipped},
        {flipped, "", "", top, cursor},
        {cursor, "", "", flipped, rw0},
        {rw0, "", ro0, cursor, rw1},
        {ro0, rw0, "", cursor, ro1},
        {rw1, "", ro1, rw0, ""},
        {ro1, rw1, "", ro0, back},
        {back, "", "", ro1, ""},
    };
}

std::vector<Links> ButtonsLinks()
{
    // The widget of button i of a section ("#2": the normal Y button, the
    // second widget named like the normal DOWN button).
    auto b = [](bool flipped, int i) -> std::string {
        if (i < 0)
            return "";
        if (!flipped && i == 7)
            return "game_options_2_down_but#2";
        return std::string(flipped ? "game_options_2_f_" : "game_options_2_") + ButtonStems[i] + "_but";
    };
    std::vector<Links> links;
    for (bool flipped : {true, false}) {
        for (int i = 0; i < 14; ++i) {
            const int row = i / 4, column = i % 4;
            Links l{b(flipped, i), b(flipped, column > 0 ? i - 1 : -1),
                    b(flipped, column < 3 && i < 13 ? i + 1 : -1), b(flipped, row > 0 ? i - 4 : -1),
                    b(flipped, i + 4 < 14 ? i + 4 : -1)};
            links.push_back(l);
        }
    }
    auto set = [&](bool flipped, int i, std::string Links::*which, const std::string& to) {
        for (Links& l : links)
            if (l.widget == b(flipped, i))
                l.*which = to;
    };
    // Between the sections, both ways.
    const int lower[4] = {12, 13, 10, 11};  // VOL+, VOL-, SELECT, CLICK over LEFT, RIGHT, UP, DOWN
    for (int i = 0; i < 4; ++i) {
        set(true, lower[i], &Links::down, b(false, i));
        set(false, i, &Links::up, b(true, lower[i]));
    }
    set(false, 11, &Links::down, "game_options_2_back_button");
    links.push_back({"game_options_2_back_button", "", "", b(false, 11), ""});
    return links;
}

std::vector<Links> VolumeLinks()
{
    std::vector<Links> links;
    auto v = [](int k) { return "volume_" + std::to_string(10 * ((k + 11) % 11)); };
    for (int k = 0; k < 11; ++k)
        links.push_back({v(k), v(k - 1), v(k + 1), "", ""});
    return links;
}

std::string NameOf(EG_Window* window, EG_Widget* w)
{
    if (!w)
        return "";
    // The normal Y button shares its name: say which one it is.
    const std::string name = EG_Widget_GetName(w);
    if (name == "game_options_2_down_but" && Named(window, name) != w)
        return name + "#2";
    return name;
}

struct PageCase {
    const char* what;
    EG_Window* MenuPages::*window;
    const char* name;
    SDL_Rect area;
    int grey;
    std::vector<Row> (*table)();
    std::vector<Links> (*links)();
    const char* focus;
};

const PageCase Cases[] = {
    {"main menu", &MenuPages::main_window, "menu_win", {0, 0, 320, 240}, 191, MainMenuTable,
     MainMenuLinks, "menu_okay_button"},
    {"game options", &MenuPages::options_window, "game_options_1_win", {0, 0, 320, 240}, 191,
     OptionsTable, OptionsLinks, "game_options_1_back_button"},
    {"game buttons", &MenuPages::buttons_window, "game_options_2_win", {0, 0, 320, 240}, 191,
     ButtonsTable, ButtonsLinks, "game_options_2_back_button"},
    {"volume", &MenuPages::volume_window, "volume_win", {32, 80, 256, 56}, 127, VolumeTable,
     VolumeLinks, nullptr},
};

TEST_F(PagesTest, EveryPageHoldsTheWidgetsOfItsTable)
{
    ASSERT_NE(Pages, nullptr);
    for (const PageCase& c : Cases) {
        SCOPED_TRACE(c.what);
        EG_Window* window = Pages->*c.window;
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(EG_Window_GetName(window), c.name);
        const SDL_Rect area = EG_Window_GetDimension(window);
        EXPECT_EQ(std::vector<int>({area.x, area.y, area.w, area.h}),
                  std::vector<int>({c.area.x, c.area.y, c.area.w, c.area.h}));
        const SDL_Color colour = EG_Window_GetBackgroundColor(window);
        EXPECT_EQ(std::vector<int>({colour.r, colour.g, colour.b}),
                  std::vector<int>({c.grey, c.grey, c.grey}));
        EXPECT_TRUE(EG_Window_IsHidden(window));
        std::vector<Row> got;
        for (EG_Widget* w : Children(window))
            got.push_back(Read(w));
        const std::vector<Row> expected = c.table();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << "widget " << i;
    }
}

TEST_F(PagesTest, EveryNeighbourLinkIsTheTables)
{
    for (const PageCase& c : Cases) {
        SCOPED_TRACE(c.what);
        EG_Window* window = Pages->*c.window;
        const std::vector<Links> expected = c.links();
        // Every widget that takes the focus is in the table, and only those.
        int focusable = 0;
        for (EG_Widget* w : Children(window))
            focusable += EG_Widget_GetCanGetFocusFlag(w) ? 1 : 0;
        EXPECT_EQ(static_cast<size_t>(focusable), expected.size());
        for (const Links& l : expected) {
            EG_Widget* w = Named(window, l.widget);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(NameOf(window, EG_Widget_GetSmartFocusLeft(w)), l.left) << l.widget << " left";
            EXPECT_EQ(NameOf(window, EG_Widget_GetSmartFocusRight(w)), l.right) << l.widget << " right";
            EXPECT_EQ(NameOf(window, EG_Widget_GetSmartFocusUp(w)), l.up) << l.widget << " up";
            EXPECT_EQ(NameOf(window, EG_Widget_GetSmartFocusDown(w)), l.down) << l.widget << " down";
        }
        if (c.focus) {
            EXPECT_EQ(NameOf(window, EG_Window_GetFocusedWidget(window)), c.focus);
        }
    }
}

TEST_F(PagesTest, EachMappingButtonEditsItsButtonCode)
{
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(menu_mapping_code(set, i), ButtonCodes[i] + 1000 * set) << ButtonLabels[i];
}

TEST_F(PagesTest, WithoutItsPictureTheMenuHasNoLogo)
{
    SetPathSetting(GUI_OWL_LOC, "/nonexistent/owl.bmp");
    testing::internal::CaptureStderr();
    ASSERT_EQ(create_menu_pages(Display), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load 'owl' image.\n");
    EXPECT_EQ(Pages->owl, nullptr);
    std::vector<Row> expected = MainMenuTable();
    expected.erase(expected.begin() + 2);
    std::vector<Row> got;
    for (EG_Widget* w : Children(Pages->main_window))
        got.push_back(Read(w));
    EXPECT_EQ(got, expected);
}

TEST_F(PagesTest, APageThatCannotBeBuiltIsReportedAndNothingStays)
{
    destroy_menu_pages();
    Out();
    EXPECT_EQ(create_menu_pages(nullptr), 0);
    EXPECT_NE(Out().find("Unable to create menu - exiting!"), std::string::npos);
    EXPECT_EQ(Pages, nullptr);
}

// Destroying the pages frees their widgets: no window is let go with
// children still on it.
TEST_F(PagesTest, DestroyingThePagesFreesEveryWidget)
{
    RunMenu({});  // shown once, as at any run
    Out();
    destroy_menu_pages();
    const std::string out = Out();
    EXPECT_EQ(out.find("Freeing window when children exist"), std::string::npos) << out;
    EXPECT_EQ(Pages, nullptr);
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    destroy_menu_pages();  // a second time does nothing
}

TEST(PageDisplayName, KeysShowWithoutTheirBbcPrefix)
{
    struct Case {
        int code;
        const char* shown;
    };
    const Case cases[] = {
        {KeyCodeNone, "NOTHING"},
        {KeyCodeNothing, "NOTHING"},
        {KeyCodeVolume, "VOLUME"},
        {keyname_to_code("BBC_SPACE"), "SPACE"},
        {keyname_to_code("BBC_A"), "A"},
        {keyname_to_code("bbc_f0"), "F0"},
        {keyname_to_code("a"), keycode_to_name(keyname_to_code("a"))},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(page_display_name(c.code), c.shown) << c.code;
}

// ---- The menu loop -------------------------------------------------------------------------------

TEST_F(PagesTest, TheMenuStartsOnReturnAndMovesRoundItsButtons)
{
    RunMenu({
        Check([] {
            EXPECT_FALSE(EG_Window_IsHidden(Pages->main_window));
            EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->main_window), Pages->buttons[MenuReturn]);
        }),
        Command(GUI_DOWN),
        Check([] { EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->main_window), Pages->buttons[MenuRunDisc]); }),
        Command(GUI_UP),
        Command(GUI_UP),
        Check([] { EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->main_window), Pages->buttons[MenuQuit]); }),
        Command(GUI_LEFT),
        Command(GUI_RIGHT),
        Check([] { EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->main_window), Pages->buttons[MenuQuit]); }),
    });
    EXPECT_TRUE(EG_Window_IsHidden(Pages->main_window));
    EXPECT_EQ(EG_Window_OpenCount(), 0);
}

// Whatever page the menu is left from, every page is hidden afterwards, so
// that the next time the menu is drawn afresh.
TEST_F(PagesTest, LeavingTheMenuFromAnyPageHidesEveryPage)
{
    struct Case {
        const char* what;
        std::vector<std::function<void()>> steps;
    };
    const Case cases[] = {
        {"close on the volume page", ToEntry(MenuVolume) + std::vector<std::function<void()>>{Select()}},
        {"close on the options page", ToEntry(MenuConfig1) + std::vector<std::function<void()>>{Select()}},
        {"close on the buttons page", ToEntry(MenuConfig2) + std::vector<std::function<void()>>{Select()}},
        {"return to emulator", {Select()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunMenu(c.steps);
        for (const PageCase& page : Cases)
            EXPECT_TRUE(EG_Window_IsHidden(Pages->*page.window)) << page.what;
        EXPECT_EQ(EG_Window_OpenCount(), 0);
        // The next menu is drawn: the title's red band at its place.
        SDL_FillRect(Display, nullptr, 0);
        RunMenu({Check([] {
            EXPECT_FALSE(EG_Window_IsHidden(Pages->main_window));
            EXPECT_EQ(EG_Graphics_GetPixel(Display, 6, 6), SDL_MapRGB(Display->format, 223, 0, 0));
            EXPECT_EQ(EG_Graphics_GetPixel(Display, 100, 225),
                      SDL_MapRGB(Display->format, 191, 191, 191));
        })});
    }
}

TEST_F(PagesTest, AQuitRequestWhileAPageIsOpenClosesTheMenuAndIsPassedOn)
{
    RunMenu(ToEntry(MenuConfig1) + std::vector<std::function<void()>>{Select(), [] {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }});
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    // The program's loop sees the request next.
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event))
        quit = quit || event.type == SDL_QUIT;
    EXPECT_TRUE(quit);
}

// ---- Game options --------------------------------------------------------------------------------

std::string SelectedIn(EG_Widget* const* toggles, int count)
{
    std::string selected;
    for (int i = 0; i < count; ++i)
        if (EG_ToggleButton_IsSelected(toggles[i]))
            selected += (selected.empty() ? "" : ",") + std::string(EG_ToggleButton_GetCaption(toggles[i]));
    return selected;
}

TEST_F(PagesTest, TheOptionsPageOpensShowingTheSettings)
{
    struct Case {
        int clock, placement, tab0, tab1, flipped, cursor;
        const char *speed, *placement_shown, *drive0, *drive1;
    };
    const Case cases[] = {
        {205, 3, 0, 0, 0, 0, "200", "Scaled", "R/O", "R/O"},  // between steps: 200
        {0, 0, 1, 0, 1, 1, "200", "Centered", "R/W", "R/O"},   // never set: 200
        {150, 1, 0, 1, 0, 1, "150", "Top", "R/O", "R/W"},
        {240, 2, 1, 1, 1, 0, "240", "Bottom", "R/W", "R/W"},
        {250, 3, 0, 0, 0, 0, "200", "Scaled", "R/O", "R/O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        HostSide.clock = c.clock;
        SetVerticalPlacement(c.placement);
        DriveWritable[0] = c.tab0;
        DriveWritable[1] = c.tab1;
        c.flipped ? SetFlipped(FrontEnd) : ClearFlipped(FrontEnd);
        CursorDisabled = c.cursor;
        RunMenu(ToEntry(MenuConfig1) + std::vector<std::function<void()>>{Select(), [&] {
            EXPECT_EQ(Pages->current, Pages->options_window);
            EXPECT_TRUE(EG_Window_IsHidden(Pages->main_window));
            EXPECT_EQ(SelectedIn(Pages->speed, MenuSpeedCount), c.speed);
            EXPECT_EQ(SelectedIn(Pages->placement, MenuPlacementCount), c.placement_shown);
            EXPECT_EQ(SelectedIn(&Pages->drive_rw[0], 1) + SelectedIn(&Pages->drive_ro[0], 1), c.drive0);
            EXPECT_EQ(SelectedIn(&Pages->drive_rw[1], 1) + SelectedIn(&Pages->drive_ro[1], 1), c.drive1);
            EXPECT_EQ(EG_TickBox_IsTicked(Pages->flipped), c.flipped);
            EXPECT_EQ(EG_TickBox_IsTicked(Pages->cursor), c.cursor);
            EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->options_window), Pages->options_back);
        }});
        // Nothing was applied by opening the page.
        EXPECT_TRUE(HostSide.clocks_set.empty());
        EXPECT_EQ(VerticalPlacement, c.placement);
    }
    ClearFlipped(FrontEnd);
}

// From "Back to menu", the way to each option by the page's links.
std::vector<std::function<void()>> OnOptionsPage(const std::vector<std::function<void()>>& steps)
{
    return ToEntry(MenuConfig1) + std::vector<std::function<void()>>{Select()} + steps;
}

TEST_F(PagesTest, EachOptionTakesEffectAtOnce)
{
    HostSide.clock = 200;
    // Back, up to floppy 1 R/O, up to floppy 0 R/O, left to R/W, up to the
    // cursor box, up to flipped, up to Top, right to Centered, up to 210,
    // right to 220, 230.
    RunMenu(OnOptionsPage({
        Command(GUI_UP), Select(),  // floppy 1 R/O
        Command(GUI_UP), Command(GUI_LEFT), Select(),  // floppy 0 R/W
        Command(GUI_UP), Select(),  // the cursor box
        Command(GUI_UP), Command(GUI_UP), Command(GUI_RIGHT), Select(),  // Centered
        Command(GUI_UP), Command(GUI_RIGHT), Command(GUI_RIGHT), Select(),  // 230 MHz
        Check([] { EXPECT_EQ(Pages->current, Pages->options_window); }),  // the page stays
    }));
    const std::string out = Out();
    EXPECT_EQ(DriveWritable[1], 0);
    EXPECT_EQ(DriveWritable[0], 1);
    EXPECT_EQ(CursorDisabled, 1);
    EXPECT_EQ(VerticalPlacement, 0);
    EXPECT_EQ(HostSide.clocks_set, std::vector<int>({230}));
    for (const char* line : {"Setting DF1 R/W tab to Read only.\n", "Setting DF0 R/W tab to Read/Write.\n",
                             "Setting hardware cursor to: DISABLED\n",
                             "Setting screen centering to: centered.\n",
                             "[230]\nSetting processor speed to 230\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // Ticked again, the cursor comes back.
    RunMenu(OnOptionsPage({Command(GUI_UP), Command(GUI_UP), Command(GUI_UP), Select()}));
    EXPECT_EQ(CursorDisabled, 0);
}

TEST_F(PagesTest, TheFlippedBoxTurnsThePictureAndThePageIsDrawnTurned)
{
    const Uint32 grey = SDL_MapRGB(Display->format, 191, 191, 191);
    RunMenu(OnOptionsPage({
        Command(GUI_UP), Command(GUI_UP), Command(GUI_UP), Command(GUI_UP),  // R/O, R/O, cursor, flipped
        Check([] { EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->options_window), Pages->flipped); }),
        Select(),
        Check([&] {
            EXPECT_TRUE(IsFlipped(FrontEnd));
            EXPECT_TRUE(EG_Graphics_IsFlipped());
            EXPECT_FALSE(EG_Window_IsHidden(Pages->options_window));
            EXPECT_TRUE(EG_TickBox_IsTicked(Pages->flipped));
            // The window's raised frame: its lighter top-left edge is now
            // at the bottom right of the screen.
            EXPECT_EQ(EG_Graphics_GetPixel(Display, 319, 239),
                      SDL_MapRGB(Display->format, 254, 254, 254));
            EXPECT_EQ(EG_Graphics_GetPixel(Display, 160, 120), grey);
        }),
        Select(),  // and back
    }));
    EXPECT_FALSE(IsFlipped(FrontEnd));
    EXPECT_FALSE(EG_Graphics_IsFlipped());
    EXPECT_NE(Out().find("Setting screen orientation to flipped.\n"), std::string::npos);
}

// ---- Game buttons ----------------------------------------------------------------------------------

TEST_F(PagesTest, TheButtonsPageShowsEveryMappingAndAButtonTakesTheChosenKey)
{
    const int space = keyname_to_code("BBC_SPACE"), q = keyname_to_code("BBC_Q");
    apply_mapping(13, space);         // B
    apply_mapping(1015, KeyCodeNone); // flipped Y
    KeyboardPage.answer = q;
    // From Back: up to normal CLICK, left to SELECT, R, B? (CLICK 11 -> 10
    // -> 9 -> 8 is L; up from 9 (R) is 5 (B).)
    RunMenu(ToEntry(MenuConfig2) + std::vector<std::function<void()>>{
        Select(),
        Check([&] {
            EXPECT_EQ(Pages->current, Pages->buttons_window);
            EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->buttons_window), Pages->buttons_back);
            EXPECT_STREQ(EG_Button_GetCaption(Pages->mapping_button[0][5]), "SPACE");
            EXPECT_STREQ(EG_Button_GetCaption(Pages->mapping_button[1][7]), "NOTHING");
            for (int set = 0; set < 2; ++set)
                for (int i = 0; i < 14; ++i)
                    EXPECT_STREQ(EG_Button_GetCaption(Pages->mapping_button[set][i]),
                                 page_display_name(get_mapping(menu_mapping_code(set, i))));
        }),
        Command(GUI_UP), Command(GUI_LEFT), Command(GUI_LEFT), Command(GUI_UP),
        Check([] { EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->buttons_window), Pages->mapping_button[0][5]); }),
        Select(),
        Check([&] {
            EXPECT_STREQ(EG_Button_GetCaption(Pages->mapping_button[0][5]), "Q");
            EXPECT_EQ(get_mapping(13), q);
        }),
        [] { KeyboardPage.answer = -1; },  // closed: nothing changes
        Select(),
        Check([&] {
            EXPECT_STREQ(EG_Button_GetCaption(Pages->mapping_button[0][5]), "Q");
            EXPECT_EQ(get_mapping(13), q);
        }),
    });
    // Each run was shown the key the button had then.
    EXPECT_EQ(KeyboardPage.present_keys, std::vector<int>({space, q}));
}

TEST_F(PagesTest, SaveGameConfigurationIsTheKeyboardPages)
{
    RunMenu(ToEntry(MenuConfig3) + std::vector<std::function<void()>>{
        Select(), Check([] { EXPECT_EQ(Pages->current, Pages->main_window); })});
    EXPECT_EQ(KeyboardPage.saves, 1);
}

// ---- Volume ----------------------------------------------------------------------------------------

TEST_F(PagesTest, TheVolumePageOpensOnThePresentVolumeAndAChoiceAppliesIt)
{
    struct Case {
        int volume;
        const char* selected;
    };
    const Case cases[] = {{60, "6"}, {61, "6"}, {100, "10"}, {0, "0"}, {54, ""}, {47, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        HostSide.volume = c.volume;
        RunMenu(ToEntry(MenuVolume) + std::vector<std::function<void()>>{Select(), [&] {
            EXPECT_EQ(Pages->current, Pages->volume_window);
            EXPECT_FALSE(EG_Window_IsHidden(Pages->main_window));  // under it
            EXPECT_EQ(SelectedIn(Pages->volume, MenuVolumeCount), c.selected);
        }});
    }
    HostSide.volume = 40;
    RunMenu(ToEntry(MenuVolume) + std::vector<std::function<void()>>{
        Select(),
        Command(GUI_RIGHT), Command(GUI_RIGHT),  // 6
        Select(),
        Check([] {
            EXPECT_TRUE(EG_Window_IsHidden(Pages->volume_window));
            EXPECT_EQ(Pages->current, Pages->main_window);
            EXPECT_FALSE(EG_Window_IsHidden(Pages->main_window));
            EXPECT_EQ(EG_Window_GetFocusedWidget(Pages->main_window), Pages->buttons[MenuVolume]);
        }),
        Select(), Command(GUI_LEFT), Command(GUI_LEFT), Command(GUI_LEFT), Command(GUI_LEFT),
        Command(GUI_LEFT), Command(GUI_LEFT), Command(GUI_LEFT),  // 6 left, round past 0, to 10
        Select(),
    });
    EXPECT_EQ(HostSide.volumes_set, std::vector<int>({60, 100}));
    EXPECT_NE(Out().find("Setting volume to 60\n"), std::string::npos);
}

// ---- Stick mode, reset, quit, the entries not there yet ------------------------------------------

TEST_F(PagesTest, TheStickListSetsTheModeAndKeepsTheHeldDirections)
{
    StickState.up_key_held = 1;
    RunMenu(ToEntry(MenuStick) + std::vector<std::function<void()>>{
        Select(),
        Check([] { ASSERT_NE(EG_ListBox_Running(), nullptr); }),
        Command(GUI_DOWN), Command(GUI_DOWN), Select(),  // Horizontal
        Check([] { EXPECT_EQ(Pages->current, Pages->main_window); }),
    });
    EXPECT_EQ(get_stick_mode(), StickHorizontal);
    EXPECT_EQ(StickState.up_key_held, 1);
    // It opens on the present mode; backed out, nothing changes.
    RunMenu(ToEntry(MenuStick) + std::vector<std::function<void()>>{
        Select(), Command(GUI_DOWN), Command(GUI_CLOSE),
        Check([] { EXPECT_EQ(Pages->current, Pages->main_window); })});
    EXPECT_EQ(get_stick_mode(), StickHorizontal);
    RunMenu(ToEntry(MenuStick) + std::vector<std::function<void()>>{Select(), Command(GUI_DOWN), Select()});
    EXPECT_EQ(get_stick_mode(), StickVertical);
}

TEST_F(PagesTest, QuitAsksFirstAndNoLeavesTheMenuOpen)
{
    // No, then the box closed (its default, No), then Yes.
    PlainHost.scripted_answers = {2};
    RunMenu(ToEntry(MenuQuit) + std::vector<std::function<void()>>{
        Select(), Check([] { EXPECT_EQ(Pages->current, Pages->main_window); })});
    EXPECT_EQ(HostSide.quits, 0);
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    EXPECT_EQ(PlainHost.boxes[0].title, "Quit Ravlox:");
    EXPECT_EQ(PlainHost.boxes[0].text, "Quit Ravlox?");  // the handheld build names its menu
    EXPECT_EQ(PlainHost.boxes[0].buttons, std::vector<std::string>({"Yes", "No"}));

    PlainHost.scripted_answers = {1};
    RunMenu(ToEntry(MenuQuit) + std::vector<std::function<void()>>{Select()});
    EXPECT_EQ(HostSide.quits, 1);
    // Ended by the answer, not by a close after the script.
    EXPECT_EQ(IdlePasses, static_cast<int>(Script.size()));

    PlainHost.scripted_answers = {2};
    RunMenu(ToEntry(MenuReset) + std::vector<std::function<void()>>{
        Select(), Check([] { EXPECT_EQ(Pages->current, Pages->main_window); })});
    ASSERT_EQ(PlainHost.boxes.size(), 3u);
    EXPECT_EQ(PlainHost.boxes[2].title, "Reset BBC:");
    EXPECT_EQ(PlainHost.boxes[2].text, "Reset the emulated BBC?");
    EXPECT_EQ(Out().find("Reset."), std::string::npos);
}

// Both entries open their file selector on the saves folder; backing out
// of it loads and saves nothing, and the menu stays.
TEST_F(PagesTest, LoadAndSaveStateChooseFromTheSavesFolder)
{
    TempDir saves;
    ASSERT_EQ(SetPathSetting(SAVES_DIR, (saves.path() + "/").c_str()), 1);
    std::vector<std::string> lists;
    const auto look = [&lists] {
        EG_Window* top = EG_Window_OpenAt(0);
        const char* folder = FileSelector_FolderOfWindow(top);
        lists.push_back(std::string(EG_Window_GetName(top)) + " " + (folder ? folder : "(none)"));
    };
    RunMenu(ToEntry(MenuLoadState) +
            std::vector<std::function<void()>>{Select(), look, Command(GUI_CLOSE),
                                               Check([] { EXPECT_EQ(Pages->current, Pages->main_window); }),
                                               Command(GUI_DOWN), Select(), look, Command(GUI_CLOSE),
                                               Check([] { EXPECT_EQ(Pages->current, Pages->main_window); })});
    const std::string folder = saves.path() + "/";
    EXPECT_EQ(lists, (std::vector<std::string>{"win_listbox " + folder, "win_listbox " + folder}));
    EXPECT_TRUE(PlainHost.boxes.empty());
    EXPECT_TRUE(FolderNames(saves.path()).empty());
    const std::string out = Out();
    EXPECT_EQ(out.find("Loading from bank"), std::string::npos) << out;
    EXPECT_EQ(out.find("Saving to bank"), std::string::npos) << out;
    FileSelector_FreeAll();
}

// "Run new game" and "Change disc" open and look at the chosen image
// before anything changes: one that has vanished (or turned into a folder
// or a FIFO) since the selector listed it leaves the machine unreset, the
// drive's disc in, the menu open, and one box says what is wrong.
TEST_F(PagesTest, AChosenDiscThatIsNoLongerUsableChangesNothingAndSaysWhy)
{
    TempDir discs;
    ASSERT_EQ(SetPathSetting(DISC_IMAGES_DIR, (discs.path() + "/").c_str()), 1);
    const std::string old_disc = discs.path() + "/Old.ssd";
    const std::string chosen = discs.path() + "/Zgame.ssd";  // listed after Old.ssd
    struct Case {
        const char* spoil;
        const char* said;
    };
    const Case cases[] = {
        {"rm", "it does not exist"},
        {"mkdir", "it is a folder"},
        {"mkfifo", "it is a FIFO (a named pipe), not a file"},
    };
    for (const int entry : {MenuRunDisc, MenuChange0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.spoil) + (entry == MenuRunDisc ? " run new game" : " change disc"));
            ASSERT_EQ(std::system(("rm -rf '" + chosen + "'").c_str()), 0);
            discs.Write("Old.ssd", std::string(2560, '\0'));
            discs.Write("Zgame.ssd", std::string(2560, '\0'));
            Out();
            ASSERT_EQ(LoadSingleSidedImage(old_disc.c_str(), 0, 0, 80), 1);
            ResetPlainHost();
            const auto spoil = [&chosen, &c] {
                ASSERT_EQ(unlink(chosen.c_str()), 0);
                if (std::string(c.spoil) == "mkdir") {
                    ASSERT_EQ(mkdir(chosen.c_str(), 0755), 0);
                } else if (std::string(c.spoil) == "mkfifo") {
                    ASSERT_EQ(mkfifo(chosen.c_str(), 0644), 0);
                }
            };
            // (Cancel), (Parent), Old.ssd, Zgame.ssd: the last, spoilt once listed.
            RunMenu(ToEntry(entry) + std::vector<std::function<void()>>{
                        Select(), spoil, Command(GUI_DOWN), Command(GUI_DOWN), Command(GUI_DOWN),
                        Select(),
                        Check([] { EXPECT_EQ(Pages->current, Pages->main_window); })});
            const std::string out = Out();
            ASSERT_EQ(PlainHost.boxes.size(), 1u) << out;
            EXPECT_EQ(PlainHost.boxes[0].title, "Loading disc image failed:");
            EXPECT_EQ(PlainHost.boxes[0].text, "The disc image cannot be loaded: " + std::string(c.said) +
                                                   ". Nothing was changed.\n\n'" + chosen + "'");
            EXPECT_EQ(out.find("Reset."), std::string::npos) << out;
            EXPECT_EQ(out.find("Trying to load disc image"), std::string::npos) << out;
            EXPECT_STREQ(DriveImagePath[0], old_disc.c_str());
            EXPECT_FALSE(DriveTracks[0][0][0].Sectors.empty());
            FileSelector_FreeAll();  // the next list starts at its top again
        }
    }
    ASSERT_EQ(std::system(("rm -rf '" + chosen + "'").c_str()), 0);
    EmptyDrive(0);
    DriveImagePath[0][0] = 0;
    FileSelector_FreeAll();
}

}  // namespace
