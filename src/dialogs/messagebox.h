// The modal message and question box: a centred window with a title, an
// icon, the message word-wrapped, and up to four buttons at the bottom
// right, answered with the stick and buttons.
#pragma once

#include <SDL.h>

struct EG_Window;

// Shows the box on `surface` and returns the number (1-4) of the button
// chosen, counted after missing captions are closed up (no captions at all:
// one "OK"). type 0 error or notice, 1 question, 2 outcome. default_button
// names the button focused at first (another value: the right-most one);
// a box closed without a choice (close command, Escape, quit) returns that
// same button, so a closed question never reads as "Yes". 0 at once for a
// null surface, title or text. Not re-entrant.
int EG_MessageBox(SDL_Surface* surface, int type, const char* title, const char* text,
                  const char* button1, const char* button2, const char* button3,
                  const char* button4, int default_button);

// Characters on one line of the box.
constexpr int EG_MessageBox_LineWidth = 35;
// Takes the next display line of `text` into `line` (at least 37 bytes) and
// returns where the following line starts.
const char* EG_MessageBox_WrapLine(const char* text, char* line);

// The box's window while one is open, else null (for the headless runner).
EG_Window* EG_MessageBox_Window();
