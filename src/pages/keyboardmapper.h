// The BBC keyboard page, on which the game buttons page chooses the key a
// handheld button presses, and the main menu's "Save game configuration",
// which writes the settings and mappings beside the disc in drive 0.
#pragma once

#include <SDL.h>

// Shows the page (built on first use) with the focus on the key that
// `present_key` stands for, and runs it until a key is chosen (its key
// code: a BBC key, NOTHING or VOLUME) or the page is closed (-1, also when
// it cannot be built).
int run_bbc_keyboard_page(SDL_Surface* display, int present_key);

// The page's window, while it exists (for the headless runner); null
// before its first use and after destroy_bbc_keyboard_page.
struct EG_Window;
EG_Window* bbc_keyboard_page_window();

// "Save game configuration": writes the game's mapping file beside the disc
// in drive 0 and says how it went in a box on `display`. The menu stays open.
void save_game_configuration(SDL_Surface* display);

// At program exit: the page's window and buttons, when they exist.
void destroy_bbc_keyboard_page();
