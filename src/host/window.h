// The desktop's window. Everything draws on the 320x240 picture
// (DisplaySurface); the window is an SDL 1.2 video mode of its own, resizable
// or fullscreen, and each update copies the picture into it scaled to fit,
// centred, aspect kept, at a whole-number scale whenever one fits (so pixels
// stay sharp). The picture itself, and the toolkit's layout on it, never
// change with the window. The handheld's screen is the picture itself.
#pragma once

#include <SDL.h>

#include <string>

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 240;
constexpr int DefaultWindowScale = 3;
constexpr int MaxWindowScale = 10;

struct PictureArea {
    int x, y, w, h;
};

// Where the picture goes in a window of that size: the largest whole-number
// scale that fits, centred; a window smaller than the picture shows it
// shrunk to fit, aspect kept.
PictureArea FitPicture(int window_w, int window_h);

// The starting size, 320x240 times scale (1 to MaxWindowScale). Before the
// window opens it is the size it opens at; afterwards a windowed window
// takes it at once. A scale from the command line (fixed) wins over the
// startup script's. False for a scale out of range.
bool SetWindowScale(int scale, bool fixed = false);
int WindowScale();

// The window for the picture (desktop); false with SDL's error when it
// cannot be opened.
bool OpenWindow(SDL_Surface* picture);
SDL_Surface* WindowSurface();

void SetFullscreen(bool on);
bool IsFullscreen();

// The picture into the window, with its palette; the window updated.
void PresentPicture();

// Resize events and Alt+Return: true when the event was the window's (it is
// then turned into SDL_NOEVENT, so that no key reaches the BBC).
bool WindowEvent(SDL_Event* event);

// "Ravlox", the disc in drive 0 and "paused" while the menu is open.
std::string WindowTitle(const char* disc_path, bool paused);
void SetPaused(bool paused);
// Sets the window's title when the disc or the pause has changed.
void UpdateWindowTitle();

// SET scale = N, SET fullscreen = yes|no: true when name is one of them.
bool WindowOption(const char* name, const char* value);
