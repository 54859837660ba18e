// Stands in for the on-screen text entry until it is part of the program:
// every save-as entry is as if cancelled, and the user is back at the list.
#include <SDL.h>

const char* SaveAs_EnterName(SDL_Surface*, const char*) { return nullptr; }
