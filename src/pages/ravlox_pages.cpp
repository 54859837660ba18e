#include "pages/ravlox_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/config.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "core/frontend.h"
#include "core/machine.h"
#include "core/services.h"
#include "core/support.h"
#include "core/version.h"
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
#include "gui/radiogroup.h"
#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "pages/keyboardmapper.h"
#include "pages/states.h"
#include "video/render.h"

MenuPages* Pages = nullptr;

namespace {

MenuHooks Hooks = {};
bool MenuRunning = false;

SDL_Color Grey() { return EG_MakeColor(191, 191, 191); }
SDL_Color VolumeGrey() { return EG_MakeColor(127, 127, 127); }

constexpr int Tracks = 80;

// The handheld's build names its own menu program, which the quit goes back
// to; on a desktop the quit just ends the program.
#if RAVLOX_GP2X
const std::string MenuTitle = std::string("Ravlox for GP2X (") + RavloxVersion + ")";
constexpr const char* QuitQuestion = "Quit Ravlox and return to GP2X menu?";
#else
const std::string MenuTitle = std::string("Ravlox ") + RavloxVersion;
constexpr const char* QuitQuestion = "Quit Ravlox?";
#endif

// ---- Building ---------------------------------------------------------------------------

// One page under construction: every widget goes onto the window as it is
// made; the first one that cannot be made or added spoils the page, which
// then takes everything it holds with it.
class PageBuilder {
public:
    PageBuilder(const char* name, SDL_Surface* display, SDL_Color colour, SDL_Rect area)
        : window_(EG_Window_Create(name, display, colour, area)), ok_(window_ != nullptr)
    {
    }

    EG_Widget* Add(EG_Widget* widget)
    {
        if (!ok_ || !widget || !EG_Window_AddWidget(window_, widget)) {
            if (widget)
                EG_Widget_Free(widget);
            ok_ = false;
            return nullptr;
        }
        return widget;
    }

    // A radio group of the members (which it keeps in this order); the
    // group joins the window, and the members with it, after it.
    EG_Widget* Group(const char* name, const std::vector<EG_Widget*>& members)
    {
        EG_Widget* group = ok_ ? EG_RadioGroup_Create(name) : nullptr;
        bool joined = group != nullptr;
        for (EG_Widget* member : members)
            joined = joined && member && EG_RadioGroup_AddButton(group, member);
        if (!joined) {
            // The group first: it lets go of its members before they go.
            if (group)
                EG_Widget_Free(group);
            for (EG_Widget* member : members)
                if (member)
                    EG_Widget_Free(member);
            ok_ = false;
            return nullptr;
        }
        return Add(group);
    }

    // The finished page, or null when any part of it failed.
    EG_Window* Finish()
    {
        if (ok_)
            return window_;
        if (window_) {
            EG_Window_DestroyAllChildren(window_);
            EG_Window_Destroy(window_);
        }
        return nullptr;
    }

    bool ok() const { return ok_; }

private:
    EG_Window* window_;
    bool ok_;
};

SDL_Rect Rect(int x, int y, int w, int h) { return EG_MakeRect(x, y, w, h); }

void Link(EG_Widget* widget, EG_Widget* left, EG_Widget* right, EG_Widget* up, EG_Widget* down)
{
    EG_Widget_SetSmartFocusLeft(widget, left);
    EG_Widget_SetSmartFocusRight(widget, right);
    EG_Widget_SetSmartFocusUp(widget, up);
    EG_Widget_SetSmartFocusDown(widget, down);
}

void OnClick(EG_Widget* widget, EG_Callback_User callback, void* data)
{
    EG_Widget_SetOnClick(widget, callback, data);
}

MenuPages* Of(void* data) { return static_cast<MenuPages*>(data); }

// ---- Moving between pages -------------------------------------------------------------------

// The page in place of the one shown.
void OpenPage(MenuPages* pages, EG_Window* page)
{
    if (pages->current && pages->current != page)
        EG_Window_Hide(pages->current);
    EG_Window_Show(page);
    pages->current = page;
}

// Ends the menu: the loop stops once the page it shows is hidden.
void LeaveMenu(MenuPages* pages)
{
    if (pages->current)
        EG_Window_Hide(pages->current);
}

// Every page, the one on top first, so that each puts back what it covered.
void HideAllPages(MenuPages* pages)
{
    for (EG_Window* page : {pages->volume_window, pages->buttons_window, pages->options_window,
                            pages->main_window})
        if (page)
            EG_Window_Hide(page);
}

void ClearScreen(SDL_Surface* display)
{
    SDL_FillRect(display, nullptr, 0);
    Host->UpdateDisplay();
}

bool EndsWithIgnoringCase(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    if (n < m)
        return false;
    for (size_t i = 0; i < m; ++i)
        if (std::tolower(static_cast<unsigned char>(text[n - m + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

// ---- Main menu actions ------------------------------------------------------------------------

// The chosen image, opened and looked at before anything changes: a file
// gone since the selector listed it, a folder, a FIFO, one that cannot be
// read or is no disc image leaves the running game (and the drives) as
// they were, and the box says which.
bool ChosenDiscUsable(const char* path)
{
    const std::string full = path[0] == '/' ? std::string(path) : std::string(DISC_IMAGES_DIR) + path;
    std::string problem = DiscImageFileProblem(full.c_str());
    if (problem.empty() && !EndsWithIgnoringCase(full.c_str(), ".ssd") &&
        !EndsWithIgnoringCase(full.c_str(), ".dsd"))
        problem = "it is not a disc image (its name does not end in .ssd or .dsd)";
    if (problem.empty())
        return true;
    std::printf("Disc image '%s' not loaded: %s.\n", full.c_str(), problem.c_str());
    Host->MessageBox(0, "Loading disc image failed:",
                     Format("The disc image cannot be loaded: %s. Nothing was changed.\n\n'%s'",
                            problem.c_str(), BoxPath(full).c_str())
                         .c_str(),
                     "Continue", nullptr, nullptr, nullptr, 0);
    return false;
}

void RunNewGame(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    FileSelectorResult path;
    FileSelector_LoadDisc(pages->display, DISC_IMAGES_DIR, "ssd,dsd", path);
    if (!path[0] || !ChosenDiscUsable(path))
        return;
    LeaveMenu(pages);
    ClearScreen(pages->display);
    if (FrontEnd)
        ResetMachine();
    load_disc_with_config(path);
}

void LoadStateFromMenu(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    FileSelectorResult path;
    FileSelector_LoadState(pages->display, SAVES_DIR, "uef", path);
    if (!path[0])
        return;
    std::printf("Loading from bank: '%s'\n", path);
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
    } else {
        Host->MessageBox(0, "Loading state FAILED:",
                         "Unable to open state file on file-system. Loading state FAILED...",
                         "Continue", nullptr, nullptr, nullptr, 0);
        return;  // the menu stays
    }
    std::printf("Trying to restore saved state.\n");
    LeaveMenu(pages);
    ClearScreen(pages->display);
    LoadState(path);
    FileSelector_RefreshStates(pages->display, SAVES_DIR, "uef", path);
}

void SaveStateFromMenu(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    FileSelectorResult path;
    FileSelector_SaveState(pages->display, SAVES_DIR, "uef", path);
    if (!path[0])
        return;
    std::printf("Saving to bank: '%s'\n", path);
    SaveState(pages->display, path);
    FileSelector_RefreshStates(pages->display, SAVES_DIR, "uef", path);
    // The menu stays open.
}

void ChangeDisc(MenuPages* pages, int drive)
{
    FileSelectorResult path;
    if (drive == 0)
        FileSelector_InsertDisc0(pages->display, DISC_IMAGES_DIR, "ssd,dsd", path);
    else
        FileSelector_InsertDisc1(pages->display, DISC_IMAGES_DIR, "ssd,dsd", path);
    // No mapping file and no reset: only the disc changes.
    if (std::strlen(path) > 3 && ChosenDiscUsable(path))
        InsertDiscImage(path, drive);
}

void ChangeDisc0(EG_Widget*, void* data) { ChangeDisc(Of(data), 0); }
void ChangeDisc1(EG_Widget*, void* data) { ChangeDisc(Of(data), 1); }

// The game options page as the settings stand; nothing is applied.
void RefreshOptions(MenuPages* pages)
{
    int clock = Hooks.GetCpuClock ? Hooks.GetCpuClock() : 0;
    if (clock < 150 || clock > 240 || clock % 10 != 0)
        clock = 200;
    EG_RadioGroup_SelectButton(pages->speed[(clock - 150) / 10]);

    // Placement 0 centred, 1 top, 2 bottom, anything else scaled; the
    // toggles are top, centered, bottom, scaled.
    static const int toggle_of[] = {1, 0, 2};
    const int placement = VerticalPlacement;
    EG_RadioGroup_SelectButton(
        pages->placement[placement >= 0 && placement <= 2 ? toggle_of[placement] : 3]);

    for (int drive = 0; drive < 2; ++drive)
        EG_RadioGroup_SelectButton(DriveWritable[drive] == 1 ? pages->drive_rw[drive]
                                                             : pages->drive_ro[drive]);
    IsFlipped(FrontEnd) ? EG_TickBox_Tick(pages->flipped) : EG_TickBox_Untick(pages->flipped);
    CursorDisabled ? EG_TickBox_Tick(pages->cursor) : EG_TickBox_Untick(pages->cursor);
    EG_Widget_SetFocus(pages->options_back);
}

void OpenOptions(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    RefreshOptions(pages);
    OpenPage(pages, pages->options_window);
}

void OpenButtons(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < MenuMappingCount; ++i)
            EG_Button_SetCaption(pages->mapping_button[set][i],
                                 page_display_name(get_mapping(menu_mapping_code(set, i))));
    EG_Widget_SetFocus(pages->buttons_back);
    OpenPage(pages, pages->buttons_window);
}

void SaveConfiguration(EG_Widget*, void* data) { save_game_configuration(Of(data)->display); }

void CreateBlankDisc(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    FileSelectorResult path;
    FileSelector_CreateBlank(pages->display, DISC_IMAGES_DIR, "dsd,ssd", path);
    if (!path[0])
        return;
    std::printf("Creating blank image: '%s'\n", path);
    if (EndsWithIgnoringCase(path, ".ssd"))
        CreateBlankDiscImage(path, 0, 1, Tracks);
    else if (EndsWithIgnoringCase(path, ".dsd"))
        CreateBlankDiscImage(path, 0, 2, Tracks);
    else
        return;
    // The writer flushes what it wrote; this covers a file it left as it was.
    if (RegularFile(path))
        Host->FlushToStorage(path, 0);
}

void OpenVolume(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    const int volume = (Hooks.GetVolume ? Hooks.GetVolume() : 0) & ~1;
    if (volume >= 0 && volume <= 100 && volume % 10 == 0) {
        EG_RadioGroup_SelectButton(pages->volume[volume / 10]);
    } else {
        for (EG_Widget* toggle : pages->volume)
            EG_ToggleButton_Unselect(toggle);
    }
    // Over the menu, which stays shown under it.
    EG_Window_Show(pages->volume_window);
    pages->current = pages->volume_window;
}

void ChooseStickMode(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    EG_ListBox* list = EG_ListBox_New(pages->display);
    bool filled = list && EG_ListBox_SetTitle(list, "Stick mode:") &&
                  EG_ListBox_SetAlignment(list, -1);
    for (int mode = StickSmart; filled && mode <= StickVertical; ++mode)
        filled = EG_ListBox_AddItem(list, stick_mode_text(mode), mode, 0);
    if (!filled) {
        EG_ListBox_Free(list);
        std::fprintf(stderr, "Failed to create Stick mode list.\n");
        Host->MessageBox(0, "Failed to create stick list box:",
                         "Unable to create a list box to list stick mode options!\n\n(I'd quit "
                         "Ravlox now, and restart it, if I were you!)",
                         "Continue", nullptr, nullptr, nullptr, 0);
        return;
    }
    EG_ListBox_SetSelection(list, get_stick_mode());
    const int chosen = EG_ListBox_Run(list);
    EG_ListBox_Free(list);
    // The flags stay: a direction held now is released as usual.
    if (chosen >= 0)
        set_stick_mode(chosen);
}

bool Confirmed(const char* title, const char* question)
{
    return Host->MessageBox(1, title, question, "Yes", "No", nullptr, nullptr, 2) == 1;
}

void ResetAfterAsking(EG_Widget*, void* data)
{
    if (!Confirmed("Reset BBC:", "Reset the emulated BBC?"))
        return;
    LeaveMenu(Of(data));
    if (FrontEnd)
        ResetMachine();
}

void QuitAfterAsking(EG_Widget*, void* data)
{
    if (!Confirmed("Quit Ravlox:", QuitQuestion))
        return;
    LeaveMenu(Of(data));
    if (Hooks.RequestQuit)
        Hooks.RequestQuit();
}

void ReturnToEmulator(EG_Widget*, void* data) { LeaveMenu(Of(data)); }

// ---- Game options actions ---------------------------------------------------------------------

void ChooseSpeed(EG_Widget*, void* data)
{
    const int mhz = static_cast<int>(reinterpret_cast<intptr_t>(data));
    std::printf("[%d]\n", mhz);
    apply_set_option("SPEED", std::to_string(mhz).c_str());
}

const char* const PlacementWords[MenuPlacementCount] = {"TOP", "CENTERED", "BOTTOM", "SCALED"};

void ChoosePlacement(EG_Widget* widget, void* data)
{
    MenuPages* pages = Of(data);
    for (int i = 0; i < MenuPlacementCount; ++i)
        if (pages->placement[i] == widget)
            apply_set_option("VSCALE", PlacementWords[i]);
}

void ChooseTab(EG_Widget* widget, void* data)
{
    MenuPages* pages = Of(data);
    for (int drive = 0; drive < 2; ++drive) {
        const char* option = drive == 0 ? "FD0_TAB" : "FD1_TAB";
        if (widget == pages->drive_rw[drive])
            apply_set_option(option, "RW");
        else if (widget == pages->drive_ro[drive])
            apply_set_option(option, "RO");
    }
}

void ToggleFlipped(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    apply_set_option("ORIENTATION", IsFlipped(FrontEnd) ? "NORMAL" : "FLIPPED");
    // Drawn again the new way round.
    EG_Window_Hide(pages->options_window);
    ClearScreen(pages->display);
    EG_Window_Show(pages->options_window);
}

void ToggleCursor(EG_Widget*, void*)
{
    apply_set_option("DISABLE_CURSOR", CursorDisabled ? "NO" : "YES");
}

void BackToMenu(EG_Widget*, void* data)
{
    MenuPages* pages = Of(data);
    OpenPage(pages, pages->main_window);
}

// ---- Game buttons actions -----------------------------------------------------------------------

void ChooseKey(EG_Widget* widget, void* data)
{
    MenuPages* pages = Of(data);
    for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < MenuMappingCount; ++i) {
            if (pages->mapping_button[set][i] != widget)
                continue;
            const int code = menu_mapping_code(set, i);
            const int key = run_bbc_keyboard_page(pages->display, get_mapping(code));
            if (key < 0)
                return;  // closed: nothing changes
            EG_Button_SetCaption(widget, page_display_name(key));
            apply_mapping(code, key);
            return;
        }
    }
}

// ---- Volume actions -------------------------------------------------------------------------------

void ChooseVolume(EG_Widget* widget, void* data)
{
    MenuPages* pages = Of(data);
    for (int i = 0; i < MenuVolumeCount; ++i)
        if (pages->volume[i] == widget)
            apply_set_option("VOLUME", std::to_string(i * 10).c_str());
    EG_Window_Hide(pages->volume_window);
    pages->current = pages->main_window;
}

// ---- The pages --------------------------------------------------------------------------------------

struct MainEntry {
    const char* name;
    const char* caption;
    SDL_Rect area;
    EG_Callback_User action;
};

EG_Window* BuildMainMenu(MenuPages* p)
{
    PageBuilder page("menu_win", p->display, Grey(), Rect(0, 0, 320, 240));
    p->title = page.Add(EG_Label_Create("menu_title", EG_MakeColor(223, 0, 0), 0,
                                        MenuTitle.c_str(), Rect(4, 5, 312, 9)));
    p->box = page.Add(EG_Box_Create("menu_box", EG_BOX_SUNKEN, Grey(), Rect(4, 20, 156, 189)));
    if (page.ok()) {
        // Only decoration: the menu works without it.
        SDL_Surface* owl = SDL_LoadBMP(GUI_OWL_LOC);
        if (!owl) {
            std::fprintf(stderr, "Failed to load 'owl' image.\n");
        } else {
            p->owl = page.Add(
                EG_Image_Create("menu_owl", Grey(), 0, owl, Rect(166, 20, 148, 189), 0xFFFFFF));
            SDL_FreeSurface(owl);
        }
    }
    static const MainEntry entries[MenuButtonCount] = {
        {"menu_run_disc", "Run new game", Rect(10, 25, 144, 9), RunNewGame},
        {"menu_load_state", "Load state", Rect(10, 40, 144, 9), LoadStateFromMenu},
        {"menu_save_state", "Save state", Rect(10, 55, 144, 9), SaveStateFromMenu},
        {"menu_change0", "Change disc in drive 0", Rect(10, 70, 144, 9), ChangeDisc0},
        {"menu_change1", "Change disc in drive 1", Rect(10, 80, 144, 9), ChangeDisc1},
        {"menu_config1", "Configure game options", Rect(10, 95, 144, 9), OpenOptions},
        {"menu_config2", "Configure game buttons", Rect(10, 105, 144, 9), OpenButtons},
        {"menu_config3", "Save game configuration", Rect(10, 115, 144, 9), SaveConfiguration},
        {"menu_screensaver", "Create blank disc image", Rect(10, 130, 144, 9), CreateBlankDisc},
        {"menu_volume", "Change volume", Rect(10, 145, 144, 9), OpenVolume},
        {"menu_stick", "Change stick mode", Rect(10, 155, 144, 9), ChooseStickMode},
        {"menu_reset", "Reset", Rect(10, 185, 144, 9), ResetAfterAsking},
        {"menu_quit", "Quit", Rect(10, 195, 144, 9), QuitAfterAsking},
        {"menu_okay_button", "Return to emulator", Rect(4, 215, 312, 19), ReturnToEmulator},
    };
    for (int i = 0; i < MenuButtonCount; ++i) {
        const MainEntry& e = entries[i];
        p->buttons[i] = page.Add(EG_Button_Create(e.name, Grey(), 0, e.caption, e.area));
        if (p->buttons[i])
            OnClick(p->buttons[i], e.action, p);
    }
    if (!page.ok())
        return page.Finish();
    // Up and down through the buttons in order, round at either end.
    for (int i = 0; i < MenuButtonCount; ++i)
        Link(p->buttons[i], nullptr, nullptr,
             p->buttons[(i + MenuButtonCount - 1) % MenuButtonCount],
             p->buttons[(i + 1) % MenuButtonCount]);
    EG_Widget_SetFocus(p->buttons[MenuReturn]);
    return page.Finish();
}

EG_Window* BuildOptionsPage(MenuPages* p)
{
    PageBuilder page("game_options_1_win", p->display, Grey(), Rect(0, 0, 320, 240));
    p->speed_label = page.Add(
        EG_Label_Create("game_options_1_speed_lbl", Grey(), 0, "Clock speed (MHz):", Rect(4, 5, 312, 9)));
    p->speed_box = page.Add(
        EG_Box_Create("game_options_1_box_speed", EG_BOX_SUNKEN, Grey(), Rect(4, 20, 312, 39)));
    static const int columns[5] = {10, 70, 130, 191, 251};
    std::vector<EG_Widget*> speeds;
    for (int i = 0; i < MenuSpeedCount; ++i) {
        const std::string mhz = std::to_string(150 + 10 * i);
        p->speed[i] = EG_ToggleButton_Create(("game_options_1_speed_" + mhz).c_str(), Grey(),
                                             mhz.c_str(), Rect(columns[i % 5], i < 5 ? 25 : 40, 59, 14));
        if (p->speed[i])
            OnClick(p->speed[i], ChooseSpeed, reinterpret_cast<void*>(static_cast<intptr_t>(150 + 10 * i)));
        speeds.push_back(p->speed[i]);
    }
    p->speed_group = page.Group("game_options_1_speed_rgp", speeds);

    p->placement_label =
        page.Add(EG_Label_Create("game_options_1_scaling_lbl", Grey(), 0, "Video:", Rect(4, 65, 312, 9)));
    p->placement_box = page.Add(
        EG_Box_Create("game_options_1_box_scaling", EG_BOX_SUNKEN, Grey(), Rect(4, 80, 312, 54)));
    static const char* const placement_names[MenuPlacementCount] = {
        "game_options_1_scaling_top", "game_options_1_scaling_centered",
        "game_options_1_scaling_bottom", "game_options_1_scaling_scaled"};
    static const char* const placement_captions[MenuPlacementCount] = {"Top", "Centered", "Bottom",
                                                                       "Scaled"};
    static const int placement_x[MenuPlacementCount] = {10, 85, 161, 236};
    std::vector<EG_Widget*> placements;
    for (int i = 0; i < MenuPlacementCount; ++i) {
        p->placement[i] = EG_ToggleButton_Create(placement_names[i], Grey(), placement_captions[i],
                                                 Rect(placement_x[i], 85, 74, 14));
        if (p->placement[i])
            OnClick(p->placement[i], ChoosePlacement, p);
        placements.push_back(p->placement[i]);
    }
    p->placement_group = page.Group("game_options_1_scaling_rgp", placements);

    p->flipped = page.Add(EG_TickBox_Create("game_options_1_flipped", Grey(),
                                            "Use flipped mode (A, B, X & Y become a d-pad).",
                                            Rect(10, 105, 300, 9)));
    if (p->flipped)
        OnClick(p->flipped, ToggleFlipped, p);
    p->cursor = page.Add(
        EG_TickBox_Create("game_options_1_cursor", Grey(), "Disable hardware cursor.", Rect(10, 120, 300, 9)));
    if (p->cursor)
        OnClick(p->cursor, ToggleCursor, p);

    p->protection_label = page.Add(EG_Label_Create("game_options_1_protection_lbl", Grey(), 0,
                                                   "Floppy drives:", Rect(4, 140, 312, 9)));
    p->protection_box = page.Add(
        EG_Box_Create("game_options_1_box_protection", EG_BOX_SUNKEN, Grey(), Rect(4, 155, 312, 39)));
    for (int drive = 0; drive < 2; ++drive) {
        const std::string stem = "game_options_1_protection_" + std::to_string(drive);
        const int y = drive == 0 ? 160 : 175;
        p->drive_label[drive] =
            page.Add(EG_Label_Create((stem + "_lbl").c_str(), Grey(), -1,
                                     drive == 0 ? "floppy 0:" : "floppy 1:", Rect(10, y, 99, 14)));
        p->drive_rw[drive] = EG_ToggleButton_Create((stem + "_rw").c_str(), Grey(), "R/W", Rect(110, y, 99, 14));
        p->drive_ro[drive] = EG_ToggleButton_Create((stem + "_ro").c_str(), Grey(), "R/O", Rect(211, y, 99, 14));
        for (EG_Widget* tab : {p->drive_rw[drive], p->drive_ro[drive]})
            if (tab)
                OnClick(tab, ChooseTab, p);
        p->drive_group[drive] =
            page.Group((stem + "_rgp").c_str(), {p->drive_rw[drive], p->drive_ro[drive]});
    }
    p->options_back = page.Add(EG_Button_Create("game_options_1_back_button", Grey(), 0,
                                                "Back to menu", Rect(239, 220, 77, 14)));
    if (p->options_back)
        OnClick(p->options_back, BackToMenu, p);
    if (!page.ok())
        return page.Finish();

    EG_Widget* const* s = p->speed;
    EG_Widget *top = p->placement[0], *centered = p->placement[1], *bottom = p->placement[2],
              *scaled = p->placement[3];
    EG_Widget *rw0 = p->drive_rw[0], *ro0 = p->drive_ro[0], *rw1 = p->drive_rw[1],
              *ro1 = p->drive_ro[1];
    // The first row: along it, and down to the speed 50 MHz higher.
    for (int i = 0; i < 5; ++i)
        Link(s[i], i > 0 ? s[i - 1] : nullptr, i < 4 ? s[i + 1] : nullptr, nullptr, s[i + 5]);
    // The second row: along it, up again, and down to the placement below.
    EG_Widget* const below[5] = {top, centered, centered, bottom, scaled};
    for (int i = 5; i < 10; ++i)
        Link(s[i], i > 5 ? s[i - 1] : nullptr, i < 9 ? s[i + 1] : nullptr, s[i - 5], below[i - 5]);
    Link(top, nullptr, centered, s[5], p->flipped);
    Link(centered, top, bottom, s[6], p->flipped);
    Link(bottom, centered, scaled, s[8], p->flipped);
    Link(scaled, bottom, nullptr, s[9], p->flipped);
    Link(p->flipped, nullptr, nullptr, top, p->cursor);
    Link(p->cursor, nullptr, nullptr, p->flipped, rw0);
    Link(rw0, nullptr, ro0, p->cursor, rw1);
    Link(ro0, rw0, nullptr, p->cursor, ro1);
    Link(rw1, nullptr, ro1, rw0, nullptr);
    Link(ro1, rw1, nullptr, ro0, p->options_back);
    Link(p->options_back, nullptr, nullptr, ro1, nullptr);
    EG_Widget_SetFocus(p->options_back);
    return page.Finish();
}

// The buttons of one orientation in page order, with their labels, the
// names of their widgets and their button codes.
struct MappingEntry {
    const char* label;
    const char* stem;
    int code;
};
constexpr MappingEntry Mappings[MenuMappingCount] = {
    {"LEFT", "left", 2}, {"RIGHT", "right", 6},   {"UP", "up", 0},           {"DOWN", "down", 4},
    {"A", "a", 12},      {"B", "b", 13},          {"X", "x", 14},            {"Y", "y", 15},
    {"L", "l", 10},      {"R", "r", 11},          {"SELECT", "select", 9},   {"CLICK", "click", 18},
    {"VOL+", "volup", 16}, {"VOL-", "voldown", 17},
};
constexpr int MappingColumns[4] = {10, 85, 161, 236};

EG_Window* BuildButtonsPage(MenuPages* p)
{
    PageBuilder page("game_options_2_win", p->display, Grey(), Rect(0, 0, 320, 240));
    // The flipped set at the top, the normal one below it.
    for (int set : {1, 0}) {
        const bool flipped = set == 1;
        const int top = flipped ? 5 : 110;
        p->mapping_title[set] =
            page.Add(EG_Label_Create(flipped ? "game_options_2_lbl_f" : "game_options_2_lbl", Grey(), 0,
                                     flipped ? "Flipped mode buttons:" : "Normal mode buttons:",
                                     Rect(4, top, 312, 9)));
        p->mapping_box[set] =
            page.Add(EG_Box_Create(flipped ? "game_options_2_box_f" : "game_options_2_box",
                                   EG_BOX_SUNKEN, Grey(), Rect(4, top + 10, 312, 89)));
        for (int i = 0; i < MenuMappingCount; ++i) {
            const int x = MappingColumns[i % 4], y = top + 15 + 20 * (i / 4);
            const std::string stem =
                std::string(flipped ? "game_options_2_f_" : "game_options_2_") + Mappings[i].stem;
            // The normal Y button carries the DOWN button's name as well.
            const std::string button_name =
                !flipped && i == 7 ? "game_options_2_down_but" : stem + "_but";
            p->mapping_label[set][i] = page.Add(
                EG_Label_Create((stem + "_lbl").c_str(), Grey(), 0, Mappings[i].label, Rect(x, y, 74, 9)));
            p->mapping_button[set][i] = page.Add(
                EG_Button_Create(button_name.c_str(), Grey(), 0, "NOTHING", Rect(x, y + 10, 74, 9)));
            if (p->mapping_button[set][i])
                OnClick(p->mapping_button[set][i], ChooseKey, p);
        }
    }
    p->buttons_back = page.Add(EG_Button_Create("game_options_2_back_button", Grey(), 0,
                                                "Back to menu", Rect(239, 220, 77, 14)));
    if (p->buttons_back)
        OnClick(p->buttons_back, BackToMenu, p);
    if (!page.ok())
        return page.Finish();

    // Along the rows and columns of each set, without wrapping.
    for (int set = 0; set < 2; ++set) {
        EG_Widget* const* b = p->mapping_button[set];
        for (int i = 0; i < MenuMappingCount; ++i) {
            const int row = i / 4, column = i % 4;
            EG_Widget* left = column > 0 ? b[i - 1] : nullptr;
            EG_Widget* right = column < 3 && i + 1 < MenuMappingCount ? b[i + 1] : nullptr;
            EG_Widget* up = row > 0 ? b[i - 4] : nullptr;
            EG_Widget* down = i + 4 < MenuMappingCount ? b[i + 4] : nullptr;
            Link(b[i], left, right, up, down);
        }
    }
    // Between the sets: the flipped set's lower rows lead down into the
    // normal set's first row, and back up.
    EG_Widget* const* f = p->mapping_button[1];
    EG_Widget* const* n = p->mapping_button[0];
    const int from[4] = {12, 13, 10, 11};  // VOL+, VOL-, SELECT, CLICK
    for (int i = 0; i < 4; ++i) {
        EG_Widget_SetSmartFocusDown(f[from[i]], n[i]);
        EG_Widget_SetSmartFocusUp(n[i], f[from[i]]);
    }
    EG_Widget_SetSmartFocusDown(n[11], p->buttons_back);  // CLICK
    EG_Widget_SetSmartFocusUp(p->buttons_back, n[11]);
    EG_Widget_SetFocus(p->buttons_back);
    return page.Finish();
}

EG_Window* BuildVolumePage(MenuPages* p)
{
    const SDL_Rect area = Rect(32, 80, 256, 56);
    PageBuilder page("volume_win", p->display, VolumeGrey(), area);
    p->volume_title =
        page.Add(EG_Label_Create("volume_title", VolumeGrey(), 0, "Volume:", Rect(36, 85, 248, 9)));
    p->volume_box =
        page.Add(EG_Box_Create("volume_box", EG_BOX_SUNKEN, VolumeGrey(), Rect(36, 100, 248, 29)));
    std::vector<EG_Widget*> toggles;
    const int w = area.w;
    for (int k = 0; k < MenuVolumeCount; ++k) {
        const int x = area.x + 10 + 2 * k + k * (w - 40) / 11;
        p->volume[k] =
            EG_ToggleButton_Create(("volume_" + std::to_string(10 * k)).c_str(), VolumeGrey(),
                                   std::to_string(k).c_str(), Rect(x, 105, (w - 40) / 11 + 1, 19));
        if (p->volume[k])
            OnClick(p->volume[k], ChooseVolume, p);
        toggles.push_back(p->volume[k]);
    }
    p->volume_group = page.Group("volume_rgp", toggles);
    if (!page.ok())
        return page.Finish();
    for (int k = 0; k < MenuVolumeCount; ++k)
        Link(p->volume[k], p->volume[(k + MenuVolumeCount - 1) % MenuVolumeCount],
             p->volume[(k + 1) % MenuVolumeCount], nullptr, nullptr);
    return page.Finish();
}

void DestroyPage(EG_Window*& page)
{
    if (!page)
        return;
    EG_Window_DestroyAllChildren(page);
    EG_Window_Destroy(page);
    page = nullptr;
}

// ---- The menu loop ------------------------------------------------------------------------------------

EG_Window* LoopWindow(void* data) { return Of(data)->current; }

void LoopCommand(void* data, int command)
{
    EG_Window* page = Of(data)->current;
    if (!page)
        return;
    switch (command) {
    case GUI_LEFT: EG_Window_SmartFocusLeft(page); break;
    case GUI_RIGHT: EG_Window_SmartFocusRight(page); break;
    case GUI_UP: EG_Window_SmartFocusUp(page); break;
    case GUI_DOWN: EG_Window_SmartFocusDown(page); break;
    case GUI_CLOSE: EG_Window_Hide(page); break;  // the whole menu, from any page
    case GUI_SELECT_PRESSED: EG_Window_SelectDown(page); break;
    case GUI_SELECT_RELEASED: EG_Window_SelectUp(page); break;
    default: break;
    }
}

EG_BOOL LoopDone(void* data)
{
    EG_Window* page = Of(data)->current;
    return !page || EG_Window_IsHidden(page) ? EG_TRUE : EG_FALSE;
}

}  // namespace

void InstallMenuHooks(const MenuHooks* hooks) { Hooks = hooks ? *hooks : MenuHooks{}; }

int menu_mapping_code(int flipped_set, int index)
{
    if (index < 0 || index >= MenuMappingCount)
        return -1;
    return Mappings[index].code + (flipped_set ? FlippedButtonOffset : 0);
}

const char* page_display_name(int code)
{
    if (code == KeyCodeNone)
        return "NOTHING";
    const char* name = keycode_to_name(code);
    if (name && (name[0] == 'B' || name[0] == 'b') && (name[1] == 'B' || name[1] == 'b') &&
        (name[2] == 'C' || name[2] == 'c') && name[3] == '_')
        return name + 4;
    return name;
}

int create_menu_pages(SDL_Surface* display)
{
    destroy_menu_pages();
    MenuPages* pages = new MenuPages{};
    pages->display = display;
    struct Step {
        EG_Window* (*build)(MenuPages*);
        EG_Window* MenuPages::*window;
        const char* failure;
    };
    static const Step steps[] = {
        {BuildMainMenu, &MenuPages::main_window, "%sUnable to create menu - exiting!"},
        {BuildOptionsPage, &MenuPages::options_window,
         "%sUnable to create Game Options 1 page - exiting!"},
        {BuildButtonsPage, &MenuPages::buttons_window,
         "%sUnable to create Game Options 2 page - exiting!"},
        {BuildVolumePage, &MenuPages::volume_window, "%sUnable to create Volume page - exiting!"},
    };
    for (const Step& step : steps) {
        pages->*step.window = display ? step.build(pages) : nullptr;
        if (!(pages->*step.window)) {
            EG_Write(EG_LOG_ERROR, step.failure, EG_Where(__FILE__, __LINE__));
            Pages = pages;
            destroy_menu_pages();
            return 0;
        }
    }
    Pages = pages;
    return 1;
}

void run_main_menu()
{
    MenuPages* pages = Pages;
    if (!pages || MenuRunning)
        return;
    MenuRunning = true;
    SDL_Surface* display = pages->display;

    // The emulation stands still meanwhile: so does its sound. A device the
    // sound code keeps paused (until its ring has filled) stays paused.
    const bool playing = SDL_GetAudioStatus() == SDL_AUDIO_PLAYING;
    if (playing)
        SDL_PauseAudio(1);

    SDL_FillRect(display, nullptr, SDL_MapRGB(display->format, 191, 191, 191));
    Host->UpdateDisplay();
    SDL_Color palette[256];
    int colours = 0;
    if (display->format->palette) {
        colours = display->format->palette->ncolors < 256 ? display->format->palette->ncolors : 256;
        std::memcpy(palette, display->format->palette->colors, sizeof(SDL_Color) * colours);
    }

    HideAllPages(pages);
    EG_Window_Show(pages->main_window);
    pages->current = pages->main_window;
    EG_ModalLoop_Run({LoopWindow, LoopCommand, LoopDone, pages, nullptr});
    // However the menu was left (the volume page shows over the menu), no
    // page stays up to be found shown, and not drawn, next time.
    HideAllPages(pages);
    pages->current = nullptr;

    if (colours > 0)
        SDL_SetPalette(display, SDL_LOGPAL | SDL_PHYSPAL, palette, 0, colours);
    if (playing)
        SDL_PauseAudio(0);
    MenuRunning = false;
}

void destroy_menu_pages()
{
    MenuPages* pages = Pages;
    if (!pages)
        return;
    DestroyPage(pages->volume_window);
    DestroyPage(pages->buttons_window);
    DestroyPage(pages->options_window);
    DestroyPage(pages->main_window);
    Pages = nullptr;
    delete pages;
}
