// TEMPORARY stand-in for the BBC keyboard page and "Save game
// configuration" (keyboardmapper.h), so that the menu links until the real
// page is merged; it is removed then. The page is never shown: every run
// reads as closed, and nothing is saved.
#include "pages/keyboardmapper.h"

int run_bbc_keyboard_page(SDL_Surface*, int) { return -1; }

EG_Window* bbc_keyboard_page_window() { return nullptr; }

void save_game_configuration(SDL_Surface*) {}

void destroy_bbc_keyboard_page() {}
