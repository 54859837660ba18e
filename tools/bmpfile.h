// What the picture generators share: the toolkit's palette with a check that
// each colour drawn is in it, and their one way out, an 8-bit Windows BMP
// written through a temporary file so that a failed write leaves no half a
// bitmap for the build to take as done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/palette.h"

namespace bmpfile {

constexpr PaletteTable Palette = palette_detail::BuildToolkitPalette();

// The palette entry of a colour; -1 when the palette lacks it.
constexpr int IndexOf(PaletteColour c)
{
    for (int i = 0; i < 256; ++i)
        if (Palette[i] == c)
            return i;
    return -1;
}

// Every colour a picture uses must be in the palette exactly: the screen
// shows it without rounding to a neighbour.
#define COLOUR(name, r, g, b)                                         \
    constexpr int name = bmpfile::IndexOf(PaletteColour{r, g, b});    \
    static_assert(name >= 0, #name " is a colour of the shared palette")

inline void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// File header, BITMAPINFOHEADER, the 256 palette entries (blue, green, red,
// 0), then the rows bottom-up, each padded to 4 bytes. row(y) gives the
// width palette indices of row y, counted from the top.
template <typename Row>
std::vector<uint8_t> Encode(int width, int height, const PaletteTable& palette, Row row)
{
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t size = offset + stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    out.reserve(size);
    out.push_back('B');
    out.push_back('M');
    Put32(out, size);
    Put32(out, 0);  // reserved
    Put32(out, offset);
    Put32(out, 40);  // BITMAPINFOHEADER
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));  // positive: bottom-up
    Put16(out, 1);                              // planes
    Put16(out, 8);                              // bits per pixel
    Put32(out, 0);                              // no compression
    Put32(out, stride * static_cast<uint32_t>(height));
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 256);  // colours used
    Put32(out, 0);    // all important
    for (const PaletteColour& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* pixels = row(y);
        out.insert(out.end(), pixels, pixels + width);
        out.insert(out.end(), stride - static_cast<uint32_t>(width), 0);
    }
    return out;
}

// Writes bytes to path whole or not at all; `tool` names the generator in
// its messages.
inline bool WriteWhole(const char* tool, const char* path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace bmpfile
