// Writes the main menu's logo: our own owl, perched on a branch, drawn from
// simple shapes (circles, ellipses, triangles, bars) into an 8-bit BMP with
// the shared palette. White is the transparent background the menu's image
// widget keys out.
//
// Usage: makeowl OUTPUT.bmp
//
// The picture is centred in the menu's 148 x 189 image area; its size
// leaves the same margin on either side, so that the picture turned round
// for the flipped screen lands exactly where the normal one's turned
// picture would.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/palette.h"

namespace {

constexpr int AreaWidth = 148, AreaHeight = 189;
constexpr int Width = 132, Height = 173;
static_assert(Width <= AreaWidth && Height <= AreaHeight, "the owl fits the menu's image area");
static_assert((AreaWidth - Width) % 2 == 0 && (AreaHeight - Height) % 2 == 0,
              "even margins: the picture centres on a whole pixel both ways round");

constexpr PaletteTable Palette = palette_detail::BuildToolkitPalette();

// The palette entry of a colour; -1 when the palette lacks it.
constexpr int IndexOf(PaletteColour c)
{
    for (int i = 0; i < 256; ++i)
        if (Palette[i] == c)
            return i;
    return -1;
}

// Every colour the owl uses must be in the palette exactly: the screen
// shows it without rounding to a neighbour.
#define COLOUR(name, r, g, b)                                                   \
    constexpr int name = IndexOf(PaletteColour{r, g, b});                       \
    static_assert(name >= 0, #name " is a colour of the shared palette")

COLOUR(Transparent, 255, 255, 255);
COLOUR(Outline, 0, 0, 0);
COLOUR(Feathers, 200, 100, 50);    // the brown of the body and head
COLOUR(DarkFeathers, 133, 66, 33); // wings, ear tufts
COLOUR(Breast, 239, 119, 59);      // the lighter front
COLOUR(BreastMarks, 180, 90, 45);  // the chevrons on it
COLOUR(FaceDisc, 254, 254, 254);   // almost white, so that it is not keyed out
COLOUR(Iris, 255, 255, 0);
COLOUR(Pupil, 0, 0, 0);
COLOUR(Beak, 96, 96, 96);
COLOUR(Toes, 255, 255, 0);
COLOUR(Bark, 93, 46, 23);
COLOUR(BarkLight, 133, 66, 33);
COLOUR(Leaf, 100, 200, 50);
COLOUR(LeafDark, 66, 133, 33);
#undef COLOUR

struct Canvas {
    uint8_t pixels[Height][Width];

    Canvas()
    {
        for (auto& row : pixels)
            for (uint8_t& p : row)
                p = Transparent;
    }

    void Put(int x, int y, int colour)
    {
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            pixels[y][x] = static_cast<uint8_t>(colour);
    }

    // Integers only: (dx/rx)^2 + (dy/ry)^2 <= 1 without dividing.
    void Ellipse(int cx, int cy, int rx, int ry, int colour)
    {
        const int64_t rx2 = int64_t{rx} * rx, ry2 = int64_t{ry} * ry;
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const int64_t dx = x - cx, dy = y - cy;
                if (dx * dx * ry2 + dy * dy * rx2 <= rx2 * ry2)
                    Put(x, y, colour);
            }
    }

    void Circle(int cx, int cy, int r, int colour) { Ellipse(cx, cy, r, r, colour); }

    void Bar(int x0, int y0, int w, int h, int colour)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Put(x, y, colour);
    }

    // The triangle's inside by the signs of its three edges.
    void Triangle(int ax, int ay, int bx, int by, int cx, int cy, int colour)
    {
        auto edge = [](int x0, int y0, int x1, int y1, int x, int y) {
            return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
        };
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const int e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y),
                          e2 = edge(cx, cy, ax, ay, x, y);
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    Put(x, y, colour);
            }
    }

    // A dark edge round every shape, where it meets the background.
    void OutlineShapes()
    {
        static uint8_t before[Height][Width];
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                before[y][x] = pixels[y][x];
        auto background = [&](int x, int y) {
            return x < 0 || x >= Width || y < 0 || y >= Height || before[y][x] == Transparent;
        };
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (!background(x, y) && (background(x - 1, y) || background(x + 1, y) ||
                                          background(x, y - 1) || background(x, y + 1)))
                    pixels[y][x] = Outline;
    }
};

void DrawOwl(Canvas& c)
{
    const int mid = Width / 2;

    // The branch across the foot of the picture, with a twig and leaves.
    c.Bar(0, 150, Width, 12, Bark);
    c.Bar(0, 150, Width, 3, BarkLight);
    c.Triangle(96, 152, 124, 132, 106, 156, Bark);
    c.Ellipse(122, 128, 9, 5, Leaf);
    c.Ellipse(112, 138, 7, 4, LeafDark);
    c.Ellipse(14, 146, 8, 4, Leaf);

    // Ear tufts, then the head and body over their feet.
    c.Triangle(mid - 38, 4, mid - 32, 34, mid - 14, 22, DarkFeathers);
    c.Triangle(mid + 38, 4, mid + 32, 34, mid + 14, 22, DarkFeathers);
    c.Ellipse(mid - 40, 100, 14, 38, DarkFeathers);  // wings
    c.Ellipse(mid + 40, 100, 14, 38, DarkFeathers);
    c.Ellipse(mid, 102, 38, 48, Feathers);
    c.Circle(mid, 48, 36, Feathers);

    // The front, with rows of chevrons.
    c.Ellipse(mid, 112, 24, 34, Breast);
    for (int row = 0; row < 4; ++row) {
        const int y = 92 + 13 * row;
        for (int x = mid - 16; x <= mid + 12; x += 14) {
            c.Triangle(x, y, x + 4, y + 4, x + 8, y, BreastMarks);
            c.Triangle(x + 1, y - 2, x + 4, y + 1, x + 7, y - 2, Breast);
        }
    }

    // The face: two discs, the eyes, the beak between them.
    c.Circle(mid - 16, 46, 15, FaceDisc);
    c.Circle(mid + 16, 46, 15, FaceDisc);
    c.Circle(mid - 16, 46, 9, Iris);
    c.Circle(mid + 16, 46, 9, Iris);
    c.Circle(mid - 16, 47, 4, Pupil);
    c.Circle(mid + 16, 47, 4, Pupil);
    c.Bar(mid - 18, 44, 2, 2, FaceDisc);  // a glint in each eye
    c.Bar(mid + 14, 44, 2, 2, FaceDisc);
    c.Triangle(mid - 6, 56, mid + 6, 56, mid, 70, Beak);

    // The toes round the branch.
    for (int side : {-1, 1})
        for (int toe = 0; toe < 3; ++toe)
            c.Bar(mid + side * 14 - 5 + 4 * toe, 146, 3, 8, Toes);

    c.OutlineShapes();
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A Windows BMP: file header, BITMAPINFOHEADER, 256 palette entries (blue,
// green, red, 0), then the rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> EncodeBmp(const Canvas& canvas)
{
    const uint32_t stride = (Width + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t size = offset + stride * Height;
    std::vector<uint8_t> out;
    out.reserve(size);
    out.push_back('B');
    out.push_back('M');
    Put32(out, size);
    Put32(out, 0);  // reserved
    Put32(out, offset);
    Put32(out, 40);  // BITMAPINFOHEADER
    Put32(out, Width);
    Put32(out, Height);  // positive: bottom-up
    Put16(out, 1);       // planes
    Put16(out, 8);       // bits per pixel
    Put32(out, 0);       // no compression
    Put32(out, stride * Height);
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 256);  // colours used
    Put32(out, 0);    // all important
    for (const PaletteColour& c : Palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = Height - 1; y >= 0; --y) {
        out.insert(out.end(), canvas.pixels[y], canvas.pixels[y] + Width);
        out.insert(out.end(), stride - Width, 0);
    }
    return out;
}

// Through a temporary file, so that a failed write leaves no half a bitmap
// for the build to take as done.
bool WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "makeowl: cannot write %s\n", temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::fprintf(stderr, "makeowl: cannot write %s\n", path);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeowl OUTPUT.bmp\n");
        return 2;
    }
    static Canvas canvas;
    DrawOwl(canvas);
    return WriteFile(argv[1], EncodeBmp(canvas)) ? 0 : 1;
}
