// Writes the toolkit's font bitmap from our own glyph art (tools/font5x8.txt):
// an 80x128 8-bit BMP with the shared palette, 16 x 16 cells of 5x8,
// character c at row c / 16, column c mod 16, ink in palette index 0 (black)
// on white.
//
// Usage: makefont ART OUTPUT.bmp
//
// The art is a list of glyphs, each a header line with its character code in
// hex ("0x41 A") and 8 rows of 5 pixels ('#' ink, '.' blank); a header with
// four codes ("0x10 0x11 0x16 0x17 name") is a 10x16 picture of 16 rows of
// 10 pixels over four cells: top left, top right, bottom left, bottom right.
// Lines starting with ';' and empty lines are skipped. Any other line, a
// code given twice or a picture cut short stops the tool with the line's
// number; no bitmap is left behind then.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmpfile.h"
#include "gui/palette.h"

namespace {

constexpr int CellWidth = 5, CellHeight = 8, Cells = 16;
constexpr int Width = CellWidth * Cells, Height = CellHeight * Cells;
// Black ink, as the font loader expects, on the BBC's white.
constexpr uint8_t Ink = 0, Paper = 7;
static_assert(BbcColours[Ink] == PaletteColour{0, 0, 0}, "ink is black");
static_assert(BbcColours[Paper] == PaletteColour{255, 255, 255}, "paper is white");

struct Art {
    uint8_t pixels[Height][Width];
    bool defined[256];
};

bool Fail(const char* path, int line, const std::string& message)
{
    std::fprintf(stderr, "makefont: %s:%d: %s\n", path, line, message.c_str());
    return false;
}

// "0x41 A" or "0x10 0x11 0x16 0x17 name": the codes, one or four.
bool ParseHeader(const std::string& text, std::vector<int>& codes)
{
    codes.clear();
    size_t at = 0;
    while (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        size_t end = at + 2;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
            ++end;
        if (end == at + 2 || end - at > 6 || (end < text.size() && text[end] != ' '))
            return false;
        codes.push_back(static_cast<int>(std::strtol(text.c_str() + at + 2, nullptr, 16)));
        at = end;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return codes.size() == 1 || codes.size() == 4;
}

bool ReadArt(const char* path, Art& art)
{
    std::memset(art.pixels, Paper, sizeof art.pixels);
    std::memset(art.defined, 0, sizeof art.defined);
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        std::fprintf(stderr, "makefont: cannot read %s\n", path);
        return false;
    }
    std::vector<std::string> lines;
    char buffer[256];
    bool too_long = false;
    while (std::fgets(buffer, sizeof buffer, file)) {
        std::string line(buffer);
        if (!line.empty() && line.back() != '\n' && !std::feof(file))
            too_long = true;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
        if (too_long)
            break;
    }
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    if (read_error) {
        std::fprintf(stderr, "makefont: cannot read %s\n", path);
        return false;
    }
    if (too_long)
        return Fail(path, static_cast<int>(lines.size()), "line too long");

    std::vector<int> codes;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const int number = static_cast<int>(n + 1);
        if (line.empty() || line[0] == ';')
            continue;
        if (!ParseHeader(line, codes))
            return Fail(path, number, "expected a header: one or four hex codes (0x41 A), not \"" +
                                          line + "\"");
        for (int code : codes) {
            if (code > 255)
                return Fail(path, number, "character code " + std::to_string(code) +
                                              " is not a byte");
            if (art.defined[code])
                return Fail(path, number, "character code " + std::to_string(code) +
                                              " is drawn twice");
            art.defined[code] = true;
        }
        const int across = codes.size() == 4 ? 2 : 1;
        const int rows = CellHeight * across, columns = CellWidth * across;
        for (int row = 0; row < rows; ++row) {
            ++n;
            if (n >= lines.size())
                return Fail(path, number, "the picture ends after " + std::to_string(row) +
                                              " of its " + std::to_string(rows) + " rows");
            const std::string& pixels = lines[n];
            if (static_cast<int>(pixels.size()) != columns ||
                pixels.find_first_not_of(".#") != std::string::npos)
                return Fail(path, static_cast<int>(n + 1),
                            "expected a row of " + std::to_string(columns) +
                                " pixels ('#' ink, '.' blank), not \"" + pixels + "\"");
            for (int x = 0; x < columns; ++x) {
                const int code = codes[(row / CellHeight) * 2 + x / CellWidth];
                const int px = (code % Cells) * CellWidth + x % CellWidth;
                const int py = (code / Cells) * CellHeight + row % CellHeight;
                art.pixels[py][px] = pixels[x] == '#' ? Ink : Paper;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makefont ART OUTPUT.bmp\n");
        return 2;
    }
    static Art art;
    if (!ReadArt(argv[1], art))
        return 1;
    const auto row = [&](int y) { return art.pixels[y]; };
    const std::vector<uint8_t> bmp = bmpfile::Encode(Width, Height, ToolkitPalette, row);
    return bmpfile::WriteWhole("makefont", argv[2], bmp) ? 0 : 1;
}
