// Writes the on-screen keyboard's picture: our own drawing of a BBC Micro
// keyboard, an 8-bit BMP with the shared palette, laid out as the program
// cuts it (src/controls/virtualkeyboard_keys.h): from the top, five
// 320 x 135 pictures of the whole keyboard, each below a separating row,
// with every key in one look (selected, unselected, held and selected,
// pressed, held), then the LED pictures, off and on, for the tape, caps
// lock and shift lock LEDs. Every key sits at its table rectangle with its
// legend in the toolkit's 5x8 glyphs (tools/font5x8.txt).
//
// Usage: makevkbd FONT_ART OUTPUT.bmp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/virtualkeyboard_keys.h"
#include "bmpfile.h"
#include "gui/palette.h"

namespace {

using namespace vkbd_keys;

constexpr int Width = FileWidth, Height = FileHeight;

using bmpfile::Palette;

COLOUR(Black, 0, 0, 0);
COLOUR(White, 255, 255, 255);
COLOUR(Yellow, 255, 255, 0);
COLOUR(CaseGrey, 191, 191, 191);
COLOUR(CaseLight, 254, 254, 254);
COLOUR(CaseDark, 127, 127, 127);
COLOUR(KeyDark, 96, 96, 96);
COLOUR(KeyDarkLight, 127, 127, 127);
COLOUR(KeyDarkShadow, 63, 63, 63);
COLOUR(FunctionRed, 223, 0, 0);
COLOUR(FunctionLight, 255, 0, 0);
COLOUR(FunctionShadow, 148, 0, 0);
COLOUR(PressedFace, 200, 100, 50);
COLOUR(PressedDark, 133, 66, 33);
COLOUR(PressedLight, 255, 133, 66);
COLOUR(HeldFace, 100, 200, 50);
COLOUR(HeldDark, 66, 133, 33);
COLOUR(HeldLight, 133, 255, 66);
COLOUR(LedOff, 148, 0, 0);
COLOUR(LedOn, 255, 0, 0);
COLOUR(LedRim, 63, 63, 63);
#undef COLOUR

// ---- The glyph art -------------------------------------------------------------

struct Glyphs {
    // glyph[c][row] holds five bits, bit 4 the leftmost pixel.
    uint8_t rows[256][8] = {};
    bool defined[256] = {};
};

bool ReadGlyphs(const char* path, Glyphs& glyphs)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        std::fprintf(stderr, "makevkbd: cannot read %s\n", path);
        return false;
    }
    std::vector<std::string> lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    std::fclose(file);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == ';')
            continue;
        if (line.compare(0, 2, "0x") != 0) {
            std::fprintf(stderr, "makevkbd: %s:%zu: not a glyph header\n", path, i + 1);
            return false;
        }
        const long code = std::strtol(line.c_str() + 2, nullptr, 16);
        // A header of four codes is a 10 x 16 picture; no legend uses one.
        const bool picture = line.find(" 0x") != std::string::npos;
        const size_t rows = picture ? 16 : 8;
        if (i + rows >= lines.size()) {
            std::fprintf(stderr, "makevkbd: %s:%zu: glyph cut short\n", path, i + 1);
            return false;
        }
        if (!picture && code >= 0 && code < 256) {
            for (int r = 0; r < 8; ++r) {
                const std::string& art = lines[i + 1 + r];
                if (art.size() != 5) {
                    std::fprintf(stderr, "makevkbd: %s:%zu: a row of 5 pixels\n", path, i + 2 + r);
                    return false;
                }
                uint8_t bits = 0;
                for (int x = 0; x < 5; ++x)
                    bits = static_cast<uint8_t>(bits << 1 | (art[x] == '#'));
                glyphs.rows[code][r] = bits;
            }
            glyphs.defined[code] = true;
        }
        i += rows;
    }
    return true;
}

// ---- The canvas -------------------------------------------------------------------

struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{Width} * Height, Black);

    void Put(int x, int y, int colour)
    {
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            pixels[size_t(y) * Width + x] = static_cast<uint8_t>(colour);
    }
    void Bar(int x0, int y0, int w, int h, int colour)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Put(x, y, colour);
    }
};

const Glyphs* Font = nullptr;

// Text in the 5x8 cells from (x, y), clipped to the rectangle given.
void Text(Canvas& c, int x, int y, const char* text, int colour, int cx0 = 0, int cy0 = 0,
          int cx1 = Width - 1, int cy1 = Height - 1)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, x += 5)
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 5; ++b)
                if (Font->rows[*p][r] & (0x10 >> b)) {
                    const int px = x + b, py = y + r;
                    if (px >= cx0 && px <= cx1 && py >= cy0 && py <= cy1)
                        c.Put(px, py, colour);
                }
}

// The ink of a text line: five pixels a character, the last column blank.
int TextWidth(const char* text) { return static_cast<int>(std::strlen(text)) * 5 - 1; }

// ---- The keys ---------------------------------------------------------------------

enum class Kind { Main, Function, Control };

struct Legend {
    const char* top;     // the shifted character, or the first line
    const char* bottom;  // null: one line, centred
    Kind kind;
};

// By key index. Two lines show the shifted character above the plain one,
// as the keys themselves do.
const Legend Legends[KeyCount] = {
    {"f0", nullptr, Kind::Function}, {"f1", nullptr, Kind::Function},
    {"f2", nullptr, Kind::Function}, {"f3", nullptr, Kind::Function},
    {"f4", nullptr, Kind::Function}, {"f5", nullptr, Kind::Function},
    {"f6", nullptr, Kind::Function}, {"f7", nullptr, Kind::Function},
    {"f8", nullptr, Kind::Function}, {"f9", nullptr, Kind::Function},
    {"BRK", nullptr, Kind::Control}, {"ESC", nullptr, Kind::Control},
    {"!", "1", Kind::Main},   {"\"", "2", Kind::Main}, {"#", "3", Kind::Main},
    {"$", "4", Kind::Main},   {"%", "5", Kind::Main},  {"&", "6", Kind::Main},
    {"'", "7", Kind::Main},   {"(", "8", Kind::Main},  {")", "9", Kind::Main},
    {"0", nullptr, Kind::Main}, {"=", "-", Kind::Main}, {"~", "^", Kind::Main},
    {"|", "\\", Kind::Main},
    {"\x04", nullptr, Kind::Control}, {"\x03", nullptr, Kind::Control},
    {"TAB", nullptr, Kind::Control},
    {"Q", nullptr, Kind::Main}, {"W", nullptr, Kind::Main}, {"E", nullptr, Kind::Main},
    {"R", nullptr, Kind::Main}, {"T", nullptr, Kind::Main}, {"Y", nullptr, Kind::Main},
    {"U", nullptr, Kind::Main}, {"I", nullptr, Kind::Main}, {"O", nullptr, Kind::Main},
    {"P", nullptr, Kind::Main}, {"@", nullptr, Kind::Main}, {"{", "[", Kind::Main},
    {"\xA3", "_", Kind::Main},
    {"\x01", nullptr, Kind::Control}, {"\x02", nullptr, Kind::Control},
    {"CAP", "LCK", Kind::Control}, {"CTL", nullptr, Kind::Control},
    {"A", nullptr, Kind::Main}, {"S", nullptr, Kind::Main}, {"D", nullptr, Kind::Main},
    {"F", nullptr, Kind::Main}, {"G", nullptr, Kind::Main}, {"H", nullptr, Kind::Main},
    {"J", nullptr, Kind::Main}, {"K", nullptr, Kind::Main}, {"L", nullptr, Kind::Main},
    {"+", ";", Kind::Main}, {"*", ":", Kind::Main}, {"}", "]", Kind::Main},
    {"RETURN", nullptr, Kind::Control},
    {"SHF", "LCK", Kind::Control}, {"SHFT", nullptr, Kind::Control},
    {"Z", nullptr, Kind::Main}, {"X", nullptr, Kind::Main}, {"C", nullptr, Kind::Main},
    {"V", nullptr, Kind::Main}, {"B", nullptr, Kind::Main}, {"N", nullptr, Kind::Main},
    {"M", nullptr, Kind::Main}, {"<", ",", Kind::Main}, {">", ".", Kind::Main},
    {"?", "/", Kind::Main},
    {"SHFT", nullptr, Kind::Control}, {"DEL", nullptr, Kind::Control},
    {"CPY", nullptr, Kind::Control},
    {"SPACE", nullptr, Kind::Main},
};

struct KeyColours {
    int face, light, dark, ink;
    bool sunken;
    bool ringed;  // a yellow edge instead of the raised or sunken one
};

KeyColours ColoursOf(Kind kind, int look)
{
    switch (look) {
    case Selected: return {Yellow, White, CaseDark, Black, false, false};
    case Pressed: return {PressedFace, PressedDark, PressedLight, White, true, true};
    case Held: return {HeldFace, HeldDark, HeldLight, Black, true, false};
    case HeldSelected: return {HeldLight, HeldDark, HeldFace, Black, true, true};
    default: break;
    }
    switch (kind) {
    case Kind::Function: return {FunctionRed, FunctionLight, FunctionShadow, White, false, false};
    case Kind::Control: return {CaseGrey, CaseLight, CaseDark, Black, false, false};
    case Kind::Main: break;
    }
    return {KeyDark, KeyDarkLight, KeyDarkShadow, White, false, false};
}

// One key at (x0, y0) of the canvas: a raised (or, down, sunken) edge, or
// the yellow edge of the key under the cursor, round its face and legend.
// The plate shows between the keys, so the edge is the key's outermost
// pixel and the legend has the whole face.
void DrawKey(Canvas& c, int index, int look, int x0, int y0)
{
    const KeyPlace& k = Keys[index];
    const Legend& legend = Legends[index];
    const KeyColours colours = ColoursOf(legend.kind, look);
    const int first = colours.ringed ? Yellow : colours.sunken ? colours.dark : colours.light;
    const int second = colours.ringed ? Yellow : colours.sunken ? colours.light : colours.dark;
    c.Bar(x0, y0, k.w, k.h, colours.face);
    c.Bar(x0, y0, k.w, 1, first);
    c.Bar(x0, y0, 1, k.h, first);
    c.Bar(x0, y0 + k.h - 1, k.w, 1, second);
    c.Bar(x0 + k.w - 1, y0, 1, k.h, second);
    // The legend stays on the face.
    const int cx0 = x0 + 1, cy0 = y0 + 1, cx1 = x0 + k.w - 2, cy1 = y0 + k.h - 2;
    if (legend.bottom) {
        // Capitals stand on rows 1-6 of their cells: rows 1-6 and 8-13 of the key.
        const int wide = TextWidth(legend.top) > TextWidth(legend.bottom) ? TextWidth(legend.top)
                                                                          : TextWidth(legend.bottom);
        const int x = x0 + (k.w - wide) / 2;
        Text(c, x + (wide - TextWidth(legend.top)) / 2, y0, legend.top, colours.ink, cx0, cy0, cx1,
             cy1);
        Text(c, x + (wide - TextWidth(legend.bottom)) / 2, y0 + 7, legend.bottom, colours.ink, cx0,
             cy0, cx1, cy1);
    } else {
        Text(c, x0 + (k.w - TextWidth(legend.top)) / 2, y0 + (k.h - 6) / 2 - 1, legend.top,
             colours.ink, cx0, cy0, cx1, cy1);
    }
}

// ---- The LEDs ---------------------------------------------------------------------

const char* const LedLabels[3] = {"TAP", "CAP", "SHF"};

// A lamp across the top of the 17 x 16 picture, its label below.
void DrawLed(Canvas& c, int which, bool on, int x0, int y0)
{
    c.Bar(x0, y0, LedWidth, LedHeight, Black);
    c.Bar(x0 + 3, y0 + 1, 11, 6, LedRim);
    c.Bar(x0 + 4, y0 + 2, 9, 4, on ? LedOn : LedOff);
    if (on)
        c.Bar(x0 + 5, y0 + 2, 2, 1, White);  // a glint
    const char* label = LedLabels[which];
    Text(c, x0 + (LedWidth - TextWidth(label)) / 2, y0 + 7, label, CaseGrey, x0, y0,
         x0 + LedWidth - 1, y0 + LedHeight - 1);
}

// ---- The pictures -----------------------------------------------------------------

// One whole keyboard with every key in one look, its top row at `top`.
void DrawKeyboard(Canvas& c, int look, int top)
{
    // The case, a name and what the buttons do, and the dark plate the
    // keys stand on.
    c.Bar(0, top, PictureWidth, PictureHeight, CaseGrey);
    c.Bar(0, top, PictureWidth, 1, CaseLight);
    c.Bar(0, top + PictureHeight - 1, PictureWidth, 1, CaseDark);
    Text(c, 8, top + 4, "Ravlox", Black);
    Text(c, 44, top + 4, "BBC Micro", FunctionShadow);
    Text(c, 8, top + 16, "stick: move  A: press  START: hide  SELECT: menu", KeyDarkShadow);
    c.Bar(24, top + 27, 292, 103, Black);
    for (int i = 0; i < KeyCount; ++i)
        DrawKey(c, i, look, Keys[i].x, top + Keys[i].y);
    for (int led = 0; led < 3; ++led)
        DrawLed(c, led, false, LedX[led], top + LedPictureY);
}

void Draw(Canvas& c)
{
    for (int look = 0; look < Looks; ++look)
        DrawKeyboard(c, look, PictureRow(look));
    for (int led = 0; led < 3; ++led) {
        DrawLed(c, led, false, LedX[led], LedOffRow);
        DrawLed(c, led, true, LedX[led], LedOnRow);
    }
}

// Every character a legend or label uses must have its glyph.
bool LegendsHaveGlyphs(const Glyphs& glyphs)
{
    auto check = [&](const char* text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
            if (*p != ' ' && !glyphs.defined[*p]) {
                std::fprintf(stderr, "makevkbd: the font has no glyph 0x%02X\n", *p);
                return false;
            }
        return true;
    };
    for (const Legend& legend : Legends)
        if (!check(legend.top) || !check(legend.bottom))
            return false;
    for (const char* label : LedLabels)
        if (!check(label))
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makevkbd FONT_ART OUTPUT.bmp\n");
        return 2;
    }
    static Glyphs glyphs;
    if (!ReadGlyphs(argv[1], glyphs) || !LegendsHaveGlyphs(glyphs))
        return 1;
    Font = &glyphs;
    static Canvas canvas;
    Draw(canvas);
    const auto row = [&](int y) { return canvas.pixels.data() + size_t(y) * Width; };
    const std::vector<uint8_t> bmp = bmpfile::Encode(Width, Height, Palette, row);
    return bmpfile::WriteWhole("makevkbd", argv[2], bmp) ? 0 : 1;
}
