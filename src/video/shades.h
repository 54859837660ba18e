// The colours one host pixel can stand for when it shows more than one BBC
// pixel: a 640-pixel mode blends each pair across, and the scaled placement
// mixes the two lines it merges. A shade counts, for red, green and blue,
// how many quarters of the BBC pixels behind it have that gun on (0-4), so
// a physical colour is all 0s and 4s, the mix of two has 2s where they
// differ, and the mix of four can hold any level.
//
// No SDL here: the host turns each shade into a pixel of its palette, and
// the palette's own table lists the mixes of two.
#pragma once

#include <cstdint>

constexpr int ShadeLevels = 5;
constexpr int ShadeCount = ShadeLevels * ShadeLevels * ShadeLevels;

constexpr int ShadeOf(int red, int green, int blue)
{
    return (red * ShadeLevels + green) * ShadeLevels + blue;
}
constexpr int ShadeRed(int shade) { return shade / (ShadeLevels * ShadeLevels); }
constexpr int ShadeGreen(int shade) { return shade / ShadeLevels % ShadeLevels; }
constexpr int ShadeBlue(int shade) { return shade % ShadeLevels; }

// Physical colour c (bit 0 red, bit 1 green, bit 2 blue) as a shade.
constexpr int PhysicalShade(int c)
{
    return ShadeOf(c & 1 ? 4 : 0, c & 2 ? 4 : 0, c & 4 ? 4 : 0);
}

// The even mix of two shades; an odd sum of quarters (only when a blended
// line meets one that is not) rounds up.
constexpr int MixShades(int a, int b)
{
    return ShadeOf((ShadeRed(a) + ShadeRed(b) + 1) / 2, (ShadeGreen(a) + ShadeGreen(b) + 1) / 2,
                   (ShadeBlue(a) + ShadeBlue(b) + 1) / 2);
}

// The complementary colours mixed alike: what the cursor shows over a shade.
constexpr int InverseShade(int s)
{
    return ShadeOf(4 - ShadeRed(s), 4 - ShadeGreen(s), 4 - ShadeBlue(s));
}

// A gun's value for a level. Half is 127, the level of the toolkit's mid
// grey, so black and white mixed share its palette entry.
constexpr uint8_t ShadeLevelValue(int level)
{
    constexpr uint8_t values[ShadeLevels] = {0, 64, 127, 191, 255};
    return values[level];
}

// Whether every gun is 0, 2 or 4 quarters: a physical colour or the mix of
// two, which the palette holds exactly.
constexpr bool ShadeOfPair(int s)
{
    return ShadeRed(s) % 2 == 0 && ShadeGreen(s) % 2 == 0 && ShadeBlue(s) % 2 == 0;
}

// Whether every gun is all on or all off: one of the eight colours.
constexpr bool ShadePhysical(int s)
{
    return ShadeRed(s) % 4 == 0 && ShadeGreen(s) % 4 == 0 && ShadeBlue(s) % 4 == 0;
}
