#include "host/window.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disc/discstore.h"

namespace {

SDL_Surface* Picture = nullptr;
SDL_Surface* Window = nullptr;
int Scale = DefaultWindowScale;
bool ScaleFixed = false;
bool Fullscreen = false;
int WindowedW = PictureWidth * DefaultWindowScale;
int WindowedH = PictureHeight * DefaultWindowScale;
bool Paused = false;
std::string ShownTitle;

// What the window was last given: a new video mode, a new area or a new
// palette is drawn whole.
SDL_Color ShownPalette[256];
int ShownColours = -1;
PictureArea ShownArea = {-1, -1, -1, -1};

constexpr Uint32 WindowedFlags = SDL_SWSURFACE | SDL_HWPALETTE | SDL_RESIZABLE;
constexpr Uint32 FullscreenFlags = SDL_SWSURFACE | SDL_HWPALETTE | SDL_FULLSCREEN;

bool SetMode(int w, int h, Uint32 flags)
{
    SDL_Surface* surface = SDL_SetVideoMode(w, h, 8, flags);
    if (!surface) {
        std::fprintf(stderr, "Unable to set video mode %dx%d: %s\n", w, h, SDL_GetError());
        return false;
    }
    Window = surface;
    ShownColours = -1;
    ShownArea = {-1, -1, -1, -1};
    return true;
}

bool Yes(const char* value)
{
    return strcasecmp(value, "yes") == 0 || strcasecmp(value, "y") == 0 ||
           strcasecmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
}

bool No(const char* value)
{
    return strcasecmp(value, "no") == 0 || strcasecmp(value, "n") == 0 ||
           strcasecmp(value, "false") == 0 || std::strcmp(value, "0") == 0;
}

// The picture scaled into the window by nearest pixels: each window row
// copies its picture row through a table of columns, or the row above when
// both come from the same picture row.
void CopyScaled(const PictureArea& area)
{
    static int columns[PictureWidth * MaxWindowScale * 4];
    if (area.w <= 0 || area.h <= 0 || area.w > static_cast<int>(sizeof columns / sizeof *columns))
        return;
    for (int x = 0; x < area.w; ++x)
        columns[x] = x * PictureWidth / area.w;
    const auto* source = static_cast<const uint8_t*>(Picture->pixels);
    auto* target = static_cast<uint8_t*>(Window->pixels) + area.y * Window->pitch + area.x;
    int previous = -1;
    for (int y = 0; y < area.h; ++y, target += Window->pitch) {
        const int row = y * PictureHeight / area.h;
        if (row == previous) {
            std::memcpy(target, target - Window->pitch, static_cast<size_t>(area.w));
            continue;
        }
        const uint8_t* line = source + row * Picture->pitch;
        for (int x = 0; x < area.w; ++x)
            target[x] = line[columns[x]];
        previous = row;
    }
}

}  // namespace

PictureArea FitPicture(int window_w, int window_h)
{
    if (window_w <= 0 || window_h <= 0)
        return {0, 0, 0, 0};
    int w, h;
    const int scale = std::min(window_w / PictureWidth, window_h / PictureHeight);
    if (scale >= 1) {
        w = PictureWidth * scale;
        h = PictureHeight * scale;
    } else if (window_w * PictureHeight <= window_h * PictureWidth) {
        w = window_w;
        h = window_w * PictureHeight / PictureWidth;
    } else {
        h = window_h;
        w = window_h * PictureWidth / PictureHeight;
    }
    return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

bool SetWindowScale(int scale, bool fixed)
{
    if (scale < 1 || scale > MaxWindowScale)
        return false;
    if (ScaleFixed && !fixed)
        return true;  // the command line's scale stands
    ScaleFixed = ScaleFixed || fixed;
    Scale = scale;
    WindowedW = PictureWidth * scale;
    WindowedH = PictureHeight * scale;
    if (Window && !Fullscreen && SetMode(WindowedW, WindowedH, WindowedFlags))
        PresentPicture();
    return true;
}

int WindowScale() { return Scale; }

bool OpenWindow(SDL_Surface* picture)
{
    Picture = picture;
#if RAVLOX_GP2X
    return true;  // the handheld's screen is the picture itself
#endif
    return Fullscreen ? SetMode(0, 0, FullscreenFlags) : SetMode(WindowedW, WindowedH, WindowedFlags);
}

SDL_Surface* WindowSurface() { return Window; }

void SetFullscreen(bool on)
{
    if (on == Fullscreen)
        return;
    Fullscreen = on;
    if (!Window)
        return;  // the window opens as asked
    // Fullscreen takes the desktop's own size; back in a window, the size
    // it had.
    const bool set = on ? SetMode(0, 0, FullscreenFlags) : SetMode(WindowedW, WindowedH, WindowedFlags);
    if (!set) {
        Fullscreen = !on;
        return;
    }
    PresentPicture();
}

bool IsFullscreen() { return Fullscreen; }

void PresentPicture()
{
    if (!Picture)
        return;
    if (!Window) {  // the handheld: the picture is the screen
        SDL_UpdateRect(Picture, 0, 0, 0, 0);
        return;
    }
    if (SDL_MUSTLOCK(Window) && SDL_LockSurface(Window) < 0)
        return;
    const SDL_Palette* palette = Picture->format->palette;
    if (palette && (palette->ncolors != ShownColours ||
                    std::memcmp(ShownPalette, palette->colors,
                                sizeof(SDL_Color) * static_cast<size_t>(palette->ncolors)) != 0)) {
        ShownColours = palette->ncolors > 256 ? 256 : palette->ncolors;
        std::memcpy(ShownPalette, palette->colors, sizeof(SDL_Color) * static_cast<size_t>(ShownColours));
        SDL_SetPalette(Window, SDL_LOGPAL | SDL_PHYSPAL, ShownPalette, 0, ShownColours);
    }
    const PictureArea area = FitPicture(Window->w, Window->h);
    if (std::memcmp(&area, &ShownArea, sizeof area) != 0) {
        // The bars beside the picture are black (palette index 0).
        std::memset(Window->pixels, 0, static_cast<size_t>(Window->pitch) * static_cast<size_t>(Window->h));
        ShownArea = area;
    }
    CopyScaled(area);
    if (SDL_MUSTLOCK(Window))
        SDL_UnlockSurface(Window);
    SDL_UpdateRect(Window, 0, 0, 0, 0);
    UpdateWindowTitle();
}

bool WindowEvent(SDL_Event* event)
{
    if (!Window)
        return false;
    if (event->type == SDL_VIDEORESIZE) {
        // The window follows the user's size; the picture stays 320x240.
        if (!Fullscreen && event->resize.w > 0 && event->resize.h > 0) {
            WindowedW = event->resize.w;
            WindowedH = event->resize.h;
            if (SetMode(WindowedW, WindowedH, WindowedFlags))
                PresentPicture();
        }
        event->type = SDL_NOEVENT;
        return true;
    }
    if (event->type == SDL_VIDEOEXPOSE) {
        ShownArea = {-1, -1, -1, -1};
        PresentPicture();
        return false;
    }
    if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) &&
        event->key.keysym.sym == SDLK_RETURN && (event->key.keysym.mod & KMOD_ALT)) {
        if (event->type == SDL_KEYDOWN)
            SetFullscreen(!Fullscreen);
        event->type = SDL_NOEVENT;
        return true;
    }
    return false;
}

std::string WindowTitle(const char* disc_path, bool paused)
{
    std::string title = "Ravlox";
    if (disc_path && *disc_path) {
        const char* slash = std::strrchr(disc_path, '/');
        title += " - ";
        title += slash ? slash + 1 : disc_path;
    }
    if (paused)
        title += " (paused)";
    return title;
}

void SetPaused(bool paused)
{
    Paused = paused;
    UpdateWindowTitle();
}

void UpdateWindowTitle()
{
    if (!Window)
        return;
    const std::string title = WindowTitle(DriveImagePath[0], Paused);
    if (title == ShownTitle)
        return;
    ShownTitle = title;
    SDL_WM_SetCaption(title.c_str(), "Ravlox");
}

bool WindowOption(const char* name, const char* value)
{
    if (strcasecmp(name, "scale") == 0) {
        char* end = nullptr;
        const long scale = std::strtol(value, &end, 10);
        if (!*value || *end || !SetWindowScale(static_cast<int>(scale)))
            std::fprintf(stderr, "Invalid scale '%s', please enter a whole number from 1 to %d.\n",
                         value, MaxWindowScale);
        else if (ScaleFixed && Scale != scale)
            std::printf("Setting window scale to %ld: the command line's %d stands.\n", scale, Scale);
        else
            std::printf("Setting window scale to %ld.\n", scale);
        return true;
    }
    if (strcasecmp(name, "fullscreen") == 0) {
        if (Yes(value) || No(value))
            std::printf("Setting fullscreen to %s.\n", Yes(value) ? "yes" : "no");
        if (Yes(value))
            SetFullscreen(true);
        else if (No(value))
            SetFullscreen(false);
        else
            std::fprintf(stderr, "Invalid fullscreen '%s', please enter 'yes' or 'no'.\n", value);
        return true;
    }
    return false;
}
