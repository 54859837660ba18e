// The shared palette: the BBC colours where the colour map expects them,
// every colour the toolkit draws present exactly (so that SDL_MapRGB on the
// 8-bit screen never settles for a neighbour), and no slot wasted.
#include "gui/palette.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

// For the failure messages (beside the type, where the lookup finds it).
static std::ostream& operator<<(std::ostream& os, PaletteColour c)
{
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

namespace {

int IndexOf(PaletteColour c)
{
    for (int i = 0; i < 256; ++i)
        if (ToolkitPalette[i] == c)
            return i;
    return -1;
}

// What the toolkit draws from one base colour, built here from the channel
// shades rather than taken from the header's list.
std::vector<PaletteColour> DrawnFrom(PaletteColour c)
{
    auto each = [](PaletteColour x, uint8_t (*f)(uint8_t)) {
        return PaletteColour{f(x.r), f(x.g), f(x.b)};
    };
    const PaletteColour shadow = each(c, ShadeShadow), dim = each(c, ShadeDim);
    return {c,
            each(c, ShadeLighter),      each(c, ShadeDarker),
            shadow,                     dim,
            each(shadow, ShadeLighter), each(shadow, ShadeDarker),
            each(dim, ShadeLighter),    each(dim, ShadeDarker)};
}

std::vector<PaletteColour> EveryToolkitColour()
{
    std::vector<PaletteColour> all{{255, 255, 255}};  // text backgrounds
    for (PaletteColour base : ToolkitBaseColours)
        for (PaletteColour c : DrawnFrom(base))
            all.push_back(c);
    return all;
}

TEST(Palette, ChannelShades)
{
    struct Case {
        int c, lighter, darker, shadow, dim;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},          {1, 1, 0, 0, 0},          {50, 66, 33, 35, 45},
        {64, 85, 42, 44, 57},     {96, 127, 63, 67, 86},    {100, 133, 66, 70, 90},
        {127, 169, 84, 88, 114},  {191, 254, 127, 133, 171}, {192, 255, 127, 134, 172},
        {200, 255, 133, 140, 180}, {223, 255, 148, 156, 200}, {255, 255, 169, 178, 229},
    };
    for (const Case& k : cases) {
        const uint8_t c = static_cast<uint8_t>(k.c);
        EXPECT_EQ(ShadeLighter(c), k.lighter) << "lighter of " << k.c;
        EXPECT_EQ(ShadeDarker(c), k.darker) << "darker of " << k.c;
        EXPECT_EQ(ShadeShadow(c), k.shadow) << "shadow of " << k.c;
        EXPECT_EQ(ShadeDim(c), k.dim) << "dim of " << k.c;
    }
    // The toolkit's own examples: a disabled button and a disabled tick box.
    EXPECT_EQ(ShadowColour({200, 100, 50}), (PaletteColour{140, 70, 35}));
    EXPECT_EQ(DimColour({100, 200, 50}), (PaletteColour{90, 180, 45}));
}

// The factors were written as 1.3333, 0.6666, 0.7 and 0.9 applied in double
// precision: the integer forms give the same values wherever the toolkit
// uses them, every shade of a base colour and the frame shades of its
// shadow and dim colours. (They differ for channels 90, 170 and 180 x 0.7,
// where the double product falls just short of the integer; no toolkit
// colour takes that shade.)
// Every channel value, through each shade, as double precision truncates it.
TEST(Palette, ShadesMatchTheDecimalFactorsForEveryValue)
{
    for (int c = 0; c < 256; ++c) {
        const uint8_t u = static_cast<uint8_t>(c);
        const double lighter = c * 1.3333;
        EXPECT_EQ(ShadeLighter(u), lighter > 255 ? 255 : static_cast<int>(lighter)) << c;
        EXPECT_EQ(ShadeDarker(u), static_cast<int>(c * 0.6666)) << c;
        EXPECT_EQ(ShadeShadow(u), static_cast<int>(c * 0.7)) << c;
        EXPECT_EQ(ShadeDim(u), static_cast<int>(c * 0.9)) << c;
    }
}

TEST(Palette, BbcColoursComeFirst)
{
    const PaletteColour bbc[8] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ToolkitPalette[i], bbc[i]) << "index " << i;
}

TEST(Palette, HoldsEveryToolkitColourOnce)
{
    for (PaletteColour c : EveryToolkitColour())
        EXPECT_GE(IndexOf(c), 0) << c << " is missing";
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < 256; ++i) {
        const PaletteColour c = ToolkitPalette[i];
        EXPECT_TRUE(seen.insert({c.r, c.g, c.b}).second) << c << " again at index " << i;
    }
    // The toolkit's colours sit together after the BBC's, where they were
    // before the mixes came after them; the rest is greys.
    for (PaletteColour c : EveryToolkitColour())
        EXPECT_LT(IndexOf(c), 65) << c;
    EXPECT_EQ(ToolkitPaletteFixedCount, 83);
}

// Every pair of the eight colours, mixed evenly (each gun 0, 127 or 255),
// has an entry of its own among the fixed ones: 19 mixes, 18 new entries
// and the toolkit's mid grey (black with white, and every other pair of
// complements).
TEST(Palette, HoldsTheMixOfEveryPairOfBbcColours)
{
    auto mid = [](int a, int b) { return a == b ? a : 127; };
    std::set<int> indices;
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            const PaletteColour x = BbcColours[a], y = BbcColours[b];
            const PaletteColour m = {static_cast<uint8_t>(mid(x.r, y.r)),
                                     static_cast<uint8_t>(mid(x.g, y.g)),
                                     static_cast<uint8_t>(mid(x.b, y.b))};
            const int at = IndexOf(m);
            EXPECT_GE(at, 0) << a << " with " << b << ": " << m << " is missing";
            EXPECT_LT(at, ToolkitPaletteFixedCount) << m;
            indices.insert(at);
        }
    }
    EXPECT_EQ(indices.size(), 27u);  // the eight colours and the 19 mixes
    EXPECT_LT(IndexOf({127, 127, 127}), 65);  // the toolkit's own grey
}

TEST(Palette, TheRestIsAnEvenGreyRamp)
{
    std::set<int> greys;
    for (int i = ToolkitPaletteFixedCount; i < 256; ++i) {
        const PaletteColour c = ToolkitPalette[i];
        EXPECT_TRUE(c.r == c.g && c.g == c.b) << c << " at " << i;
        if (i > ToolkitPaletteFixedCount) {
            EXPECT_GT(c.r, ToolkitPalette[i - 1].r) << "index " << i;
        }
    }
    for (const PaletteColour& c : ToolkitPalette)
        if (c.r == c.g && c.g == c.b)
            greys.insert(c.r);
    // Every grey level is at most one step from one in the palette.
    for (int v = 0; v < 256; ++v) {
        const bool near = greys.count(v) || greys.count(v - 1) || greys.count(v + 1);
        EXPECT_TRUE(near) << "grey " << v;
    }
}

// On the screen: an 8-bit surface with this palette maps every colour the
// toolkit asks for to an entry of exactly that colour.
TEST(Palette, MapsExactlyOnAnEightBitSurface)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> screen(
        SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 8, 0, 0, 0, 0), SDL_FreeSurface);
    ASSERT_TRUE(screen);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{ToolkitPalette[i].r, ToolkitPalette[i].g, ToolkitPalette[i].b, 0};
    SDL_SetColors(screen.get(), colours, 0, 256);
    ASSERT_EQ(screen->format->palette->ncolors, 256);

    for (int i = 0; i < 8; ++i) {
        const PaletteColour c = ToolkitPalette[i];
        EXPECT_EQ(SDL_MapRGB(screen->format, c.r, c.g, c.b), Uint32(i)) << c;
    }
    for (PaletteColour c : EveryToolkitColour()) {
        const Uint32 pixel = SDL_MapRGB(screen->format, c.r, c.g, c.b);
        ASSERT_LT(pixel, 256u);
        const SDL_Color got = screen->format->palette->colors[pixel];
        EXPECT_EQ((PaletteColour{got.r, got.g, got.b}), c) << "mapped to index " << pixel;
    }
    screen.reset();
    SDL_Quit();
}

}  // namespace
