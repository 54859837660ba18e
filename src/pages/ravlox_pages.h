// The main menu and its option pages: the menu itself (run a game, change
// discs, save and load, options, a blank disc, volume, stick mode, reset,
// quit), "Configure game options" (clock, picture placement, orientation,
// cursor, write tabs), "Configure game buttons" (the key of every handheld
// button in both orientations) and the volume page. All four are built once
// at start-up and kept until the program ends; while the menu runs the
// emulation stands still and the sound is paused.
#pragma once

#include <SDL.h>

struct EG_Widget;
struct EG_Window;

// What the pages need from the host layer, which installs it at start-up.
// Null entries (or none installed) read as 0 and do nothing.
struct MenuHooks {
    int (*GetCpuClock)();  // the clock last set, 0 when never set
    int (*GetVolume)();
    void (*RequestQuit)();  // the event loop's quit flag
};
void InstallMenuHooks(const MenuHooks* hooks);

// The main menu's buttons, top to bottom.
enum MenuButton {
    MenuRunDisc, MenuLoadState, MenuSaveState, MenuChange0, MenuChange1, MenuConfig1,
    MenuConfig2, MenuConfig3, MenuBlankDisc, MenuVolume, MenuStick, MenuReset, MenuQuit,
    MenuReturn, MenuButtonCount
};

constexpr int MenuSpeedCount = 10;    // 150 ... 240 MHz
constexpr int MenuPlacementCount = 4; // top, centered, bottom, scaled
constexpr int MenuMappingCount = 14;  // buttons of one orientation
constexpr int MenuVolumeCount = 11;   // 0, 10 ... 100

// Every page and widget, kept so that the callbacks can reach each other's
// pages. Widgets a page could not have (the logo when its picture is
// missing) are null.
struct MenuPages {
    SDL_Surface* display;
    EG_Window* main_window;
    EG_Window* options_window;
    EG_Window* buttons_window;
    EG_Window* volume_window;
    // The page the menu loop shows; the loop ends once it is hidden.
    EG_Window* current;

    // Main menu.
    EG_Widget* title;
    EG_Widget* box;
    EG_Widget* owl;
    EG_Widget* buttons[MenuButtonCount];

    // Game options.
    EG_Widget* speed_label;
    EG_Widget* speed_box;
    EG_Widget* speed_group;
    EG_Widget* speed[MenuSpeedCount];
    EG_Widget* placement_label;
    EG_Widget* placement_box;
    EG_Widget* placement_group;
    EG_Widget* placement[MenuPlacementCount];  // top, centered, bottom, scaled
    EG_Widget* flipped;
    EG_Widget* cursor;
    EG_Widget* protection_label;
    EG_Widget* protection_box;
    EG_Widget* drive_label[2];
    EG_Widget* drive_group[2];
    EG_Widget* drive_rw[2];
    EG_Widget* drive_ro[2];
    EG_Widget* options_back;

    // Game buttons: [0] the normal set, [1] the flipped set.
    EG_Widget* mapping_title[2];
    EG_Widget* mapping_box[2];
    EG_Widget* mapping_label[2][MenuMappingCount];
    EG_Widget* mapping_button[2][MenuMappingCount];
    EG_Widget* buttons_back;

    // Volume.
    EG_Widget* volume_title;
    EG_Widget* volume_box;
    EG_Widget* volume_group;
    EG_Widget* volume[MenuVolumeCount];
};

// The pages while they exist (for tests and the headless runner); null
// before create_menu_pages and after destroy_menu_pages.
extern MenuPages* Pages;

// The button code each mapping button edits, by its place on the page
// (left to right, top to bottom; the flipped set adds 1000).
int menu_mapping_code(int flipped_set, int index);

// Builds the four pages on the display; 0 (with the reason written) when
// one of them cannot be built, and nothing is left behind.
int create_menu_pages(SDL_Surface* display);

// Runs the menu until it is left; on return every page is hidden. Nothing
// happens without the pages, or while the menu already runs.
void run_main_menu();

// Destroys the pages and every widget on them.
void destroy_menu_pages();

// A key code as a mapping button shows it: "NOTHING" for -1, otherwise its
// name without a leading "BBC_".
const char* page_display_name(int code);
