// The one palette of the 8-bit screen: the start-up palette the host
// installs, and the palette of every picture our resource generators write.
//
// Indices 0-7 are the BBC's eight colours in the order the colour map wants
// them (black, red, green, yellow, blue, magenta, cyan, white); then every
// colour the toolkit draws, so that SDL_MapRGB on the screen finds each one
// exactly instead of its nearest neighbour: the base colours with their
// lighter, darker, shadow (disabled) and dim (disabled tick box) shades, and
// the lighter and darker shades of the shadow and dim colours (a disabled
// widget's frame); then the mixes of two BBC colours that a blended
// 640-pixel mode or two merged lines show (each gun 0, 127 or 255), those
// the toolkit's colours do not already hold. The rest is a ramp of the grey
// levels not already present, so no two entries are the same.
//
// No SDL here: the resource generators are built without it.
#pragma once

#include <array>
#include <cstdint>

#include "video/shades.h"

struct PaletteColour {
    uint8_t r, g, b;
};

constexpr bool operator==(PaletteColour a, PaletteColour b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
constexpr bool operator!=(PaletteColour a, PaletteColour b) { return !(a == b); }

// The toolkit's shades of one colour channel: lighter min(c x 1.3333, 255),
// darker c x 0.6666, shadow c x 0.7, dim c x 0.9, each truncated, exactly as
// in double precision. The handheld has no FPU, so the run-time forms are
// integer ones; c x 0.7 in double falls just short of a whole number for
// 90, 170 and 180 (62.999...), where c x 7 / 10 does not, so the shadow is
// a table the compiler works out in double.
constexpr uint8_t ShadeLighter(uint8_t c)
{
    const int v = c * 13333 / 10000;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}
constexpr uint8_t ShadeDarker(uint8_t c) { return static_cast<uint8_t>(c * 6666 / 10000); }
constexpr std::array<uint8_t, 256> ShadowTable = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<uint8_t>(c * 0.7);
    return t;
}();
constexpr uint8_t ShadeShadow(uint8_t c) { return ShadowTable[c]; }
constexpr uint8_t ShadeDim(uint8_t c) { return static_cast<uint8_t>(c * 9 / 10); }

constexpr PaletteColour LighterColour(PaletteColour c)
{
    return {ShadeLighter(c.r), ShadeLighter(c.g), ShadeLighter(c.b)};
}
constexpr PaletteColour DarkerColour(PaletteColour c)
{
    return {ShadeDarker(c.r), ShadeDarker(c.g), ShadeDarker(c.b)};
}
constexpr PaletteColour ShadowColour(PaletteColour c)
{
    return {ShadeShadow(c.r), ShadeShadow(c.g), ShadeShadow(c.b)};
}
constexpr PaletteColour DimColour(PaletteColour c)
{
    return {ShadeDim(c.r), ShadeDim(c.g), ShadeDim(c.b)};
}

constexpr PaletteColour BbcColours[8] = {
    {0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The colours widgets are given: window and button greys, the message box,
// the BBC keyboard page, the menu title, and the two the toolkit's tests use.
constexpr PaletteColour ToolkitBaseColours[] = {
    {191, 191, 191}, {127, 127, 127}, {96, 96, 96}, {96, 64, 191},
    {223, 0, 0},     {200, 100, 50},  {100, 200, 50},
};

// Every colour the toolkit draws from one base colour.
constexpr int ShadesPerBase = 9;
constexpr std::array<PaletteColour, ShadesPerBase> ToolkitShades(PaletteColour c)
{
    const PaletteColour shadow = ShadowColour(c), dim = DimColour(c);
    return {c,      LighterColour(c),      DarkerColour(c),   shadow, dim,
            LighterColour(shadow), DarkerColour(shadow), LighterColour(dim), DarkerColour(dim)};
}

using PaletteTable = std::array<PaletteColour, 256>;

namespace palette_detail {

struct Builder {
    PaletteTable table{};
    int count = 0;

    constexpr bool Has(PaletteColour c) const
    {
        for (int i = 0; i < count; ++i)
            if (table[i] == c)
                return true;
        return false;
    }
    constexpr void Add(PaletteColour c)
    {
        if (!Has(c))
            table[count++] = c;
    }
};

constexpr Builder BuildFixed()
{
    Builder b;
    for (PaletteColour c : BbcColours)
        b.Add(c);
    for (PaletteColour base : ToolkitBaseColours)
        for (PaletteColour c : ToolkitShades(base))
            b.Add(c);
    // After the toolkit's colours, so that none of theirs moves.
    for (int s = 0; s < ShadeCount; ++s)
        if (ShadeOfPair(s))
            b.Add({ShadeLevelValue(ShadeRed(s)), ShadeLevelValue(ShadeGreen(s)),
                   ShadeLevelValue(ShadeBlue(s))});
    return b;
}

constexpr PaletteTable BuildToolkitPalette()
{
    Builder b = BuildFixed();
    // The grey levels not yet in the table, spread evenly over the free slots.
    uint8_t free_greys[256] = {};
    int greys = 0;
    for (int v = 0; v < 256; ++v) {
        const uint8_t level = static_cast<uint8_t>(v);
        if (!b.Has({level, level, level}))
            free_greys[greys++] = level;
    }
    const int slots = 256 - b.count;
    for (int j = 0; j < slots; ++j) {
        const uint8_t level = free_greys[slots > 1 ? j * (greys - 1) / (slots - 1) : 0];
        b.table[b.count + j] = {level, level, level};
    }
    return b.table;
}

}  // namespace palette_detail

// How many entries the BBC and toolkit colours and the mixes take; the grey
// ramp follows.
constexpr int ToolkitPaletteFixedCount = palette_detail::BuildFixed().count;

extern const PaletteTable ToolkitPalette;
