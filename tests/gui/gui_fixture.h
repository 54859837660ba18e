// Surfaces and fonts for toolkit tests: an 8-bit 320x240 screen with guard
// bytes around its pixels (so that a write outside them is caught), a
// palette holding the colours the tests use, and a font built from glyph
// pictures written in the test.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/graphics.h"

namespace guitest {

// Palette indices the tests name.
enum : Uint8 {
    kBlack = 0, kWhite = 1, kGrey = 2, kLight = 3, kDark = 4, kRed = 5, kShadow = 6,
    kDialog = 7, kDialogDark = 8,  // (96, 96, 96), the dialogs' colour; its lighter shade is kGrey
};

// A 320x240 8-bit surface over a buffer with 4 KB of guard bytes on each side.
class GuardedScreen {
public:
    static constexpr int kW = 320, kH = 240, kGuard = 4096;
    static constexpr Uint8 kGuardByte = 0xA5, kClear = 0xEE;

    GuardedScreen() : memory_(kGuard + kW * kH + kGuard, kGuardByte)
    {
        surface_ = SDL_CreateRGBSurfaceFrom(memory_.data() + kGuard, kW, kH, 8, kW, 0, 0, 0, 0);
        // Black, white, the toolkit's grey (127) and its lighter, darker and
        // shadow shades, and red; everything else a colour no test draws.
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = EG_MakeColor(13, 17, 251);
        colours[kBlack] = EG_MakeColor(0, 0, 0);
        colours[kWhite] = EG_MakeColor(255, 255, 255);
        colours[kGrey] = EG_MakeColor(127, 127, 127);
        colours[kLight] = EG_MakeColor(169, 169, 169);
        colours[kDark] = EG_MakeColor(84, 84, 84);
        colours[kRed] = EG_MakeColor(255, 0, 0);
        colours[kShadow] = EG_MakeColor(88, 88, 88);
        colours[kDialog] = EG_MakeColor(96, 96, 96);
        colours[kDialogDark] = EG_MakeColor(63, 63, 63);
        SDL_SetColors(surface_, colours, 0, 256);
        Clear();
    }
    ~GuardedScreen() { SDL_FreeSurface(surface_); }
    GuardedScreen(const GuardedScreen&) = delete;
    GuardedScreen& operator=(const GuardedScreen&) = delete;

    SDL_Surface* surface() const { return surface_; }
    void Clear() { std::memset(memory_.data() + kGuard, kClear, kW * kH); }
    // Every pixel as the function of its position gives it.
    template <typename F>
    void Paint(F value)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                memory_[kGuard + y * kW + x] = static_cast<Uint8>(value(x, y));
    }
    std::vector<Uint8> Pixels() const
    {
        return std::vector<Uint8>(memory_.begin() + kGuard, memory_.begin() + kGuard + kW * kH);
    }
    Uint8 at(int x, int y) const { return memory_[kGuard + y * kW + x]; }
    // Every guard byte is as it was.
    bool GuardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (memory_[i] != kGuardByte || memory_[kGuard + kW * kH + i] != kGuardByte)
                return false;
        return true;
    }
    // The pixels of one line as a string: '#' for value `ink`, '.' otherwise.
    std::string Row(int y, int x0, int width, Uint8 ink) const
    {
        std::string s;
        for (int x = x0; x < x0 + width; ++x)
            s += at(x, y) == ink ? '#' : '.';
        return s;
    }
    int Count(Uint8 value) const
    {
        int n = 0;
        for (int i = 0; i < kW * kH; ++i)
            n += memory_[kGuard + i] == value;
        return n;
    }

private:
    std::vector<Uint8> memory_;
    SDL_Surface* surface_ = nullptr;
};

// A file name in the test directory of this process alone: ctest runs the
// tests of one program side by side, each in a process of its own.
inline std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
}

// A 5x8 glyph picture: 8 strings of 5 characters, '#' for ink.
using GlyphArt = std::vector<std::string>;

// An 80x128 8-bit font bitmap (black ink on white) with the given glyphs;
// every other cell blank.
inline SDL_Surface* FontBitmap(const std::vector<std::pair<unsigned char, GlyphArt>>& glyphs)
{
    SDL_Surface* bitmap = SDL_CreateRGBSurface(SDL_SWSURFACE, 80, 128, 8, 0, 0, 0, 0);
    SDL_Color colours[2] = {EG_MakeColor(0, 0, 0), EG_MakeColor(255, 255, 255)};
    SDL_SetColors(bitmap, colours, 0, 2);
    SDL_FillRect(bitmap, nullptr, 1);
    for (const auto& [code, art] : glyphs) {
        const int x0 = (code % 16) * 5, y0 = (code / 16) * 8;
        for (int i = 0; i < 8 && i < static_cast<int>(art.size()); ++i)
            for (int j = 0; j < 5 && j < static_cast<int>(art[i].size()); ++j)
                if (art[i][j] == '#')
                    static_cast<Uint8*>(bitmap->pixels)[(y0 + i) * bitmap->pitch + x0 + j] = 0;
    }
    return bitmap;
}

inline const GlyphArt kGlyphA = {".##..", "#..#.", "#..#.", "####.", "#..#.", "#..#.", "#..#.", "....."};
inline const GlyphArt kGlyphI = {"###..", ".#...", ".#...", ".#...", ".#...", ".#...", "###..", "....."};
inline const GlyphArt kGlyphBar = {"#....", "#....", "#....", "#....", "#....", "#....", "#....", "#...."};

}  // namespace guitest
