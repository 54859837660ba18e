// On-screen text entry: a line of text over a small keyboard of 43 keys
// (digits, letters, shift, backspace, cursor left and right, a bar that
// types "_" or a blank, Cancel and Accept), moved over with the stick, for
// typing a file name on a handheld without a keyboard. A real keyboard's
// keys press the keys on the screen as well.
#pragma once

#include <SDL.h>

#include <string>

struct EG_Window;

// The longest name that can be typed.
constexpr int SAVEAS_NAME_MAX = 54;
constexpr int SAVEAS_KEY_COUNT = 43;

// Shows the keyboard on `surface` with `default_name` (null: none; only its
// first 54 characters are kept) and the cursor after it, and runs it until
// the user accepts (Accept, or closes it) or cancels. The name as entered
// (blanks inside kept) is returned in a static buffer, overwritten by the
// next call; null when cancelled, or when the window cannot be built. Not
// re-entrant.
const char* SaveAs_EnterName(SDL_Surface* surface, const char* default_name);

// The keyboard's window while it runs, else null (for the headless runner).
EG_Window* SaveAs_Window();

// While it runs: the name as typed so far, and the cursor's index in it
// (0 .. its length). "" and -1 when it does not run.
std::string SaveAs_Line(int* cursor);
