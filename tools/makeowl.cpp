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

#include "bmpfile.h"
#include "gui/palette.h"

namespace {

constexpr int AreaWidth = 148, AreaHeight = 189;
constexpr int Width = 132, Height = 173;
static_assert(Width <= AreaWidth && Height <= AreaHeight, "the owl fits the menu's image area");
static_assert((AreaWidth - Width) % 2 == 0 && (AreaHeight - Height) % 2 == 0,
              "even margins: the picture centres on a whole pixel both ways round");

using bmpfile::Palette;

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeowl OUTPUT.bmp\n");
        return 2;
    }
    static Canvas canvas;
    DrawOwl(canvas);
    const auto row = [&](int y) { return canvas.pixels[y]; };
    const std::vector<uint8_t> bmp = bmpfile::Encode(Width, Height, Palette, row);
    return bmpfile::WriteWhole("makeowl", argv[1], bmp) ? 0 : 1;
}
