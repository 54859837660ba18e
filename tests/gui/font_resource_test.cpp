// The generated font bitmap (resources/font5x8.bmp, drawn at build time from
// tools/font5x8.txt): what the toolkit's font loader will get, and the
// generator's refusal of bad art.
#include "gui/palette.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Glyph = std::array<std::string, 8>;  // 8 rows of 5, '#' ink

// Our own reading of the art file, to hold the bitmap against.
std::map<int, Glyph> ReadArt(const std::string& path)
{
    std::map<int, Glyph> glyphs;
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty() || lines[n][0] == ';')
            continue;
        std::istringstream header(lines[n]);
        std::vector<int> codes;
        for (std::string word; header >> word && word.rfind("0x", 0) == 0;)
            codes.push_back(std::stoi(word, nullptr, 16));
        const int cells = codes.size() == 4 ? 2 : 1;
        for (int row = 0; row < 8 * cells; ++row) {
            const std::string& pixels = lines.at(++n);
            for (int cell = 0; cell < cells; ++cell)
                glyphs[codes.at((row / 8) * 2 + cell)][row % 8] = pixels.substr(cell * 5, 5);
        }
    }
    return glyphs;
}

using Surface = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

Surface LoadBmp(const std::string& path) { return Surface(SDL_LoadBMP(path.c_str()), SDL_FreeSurface); }

uint8_t PixelAt(const SDL_Surface* s, int x, int y)
{
    return static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x];
}

// Glyph c as the bitmap holds it: '#' where the pixel is the ink.
Glyph CellOf(const SDL_Surface* bitmap, int c, uint8_t ink)
{
    Glyph g;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 5; ++j)
            g[i] += PixelAt(bitmap, (c % 16) * 5 + j, (c / 16) * 8 + i) == ink ? '#' : '.';
    return g;
}

bool Empty(const Glyph& g)
{
    for (const std::string& row : g)
        if (row.find('#') != std::string::npos)
            return false;
    return true;
}

std::string Show(const Glyph& g)
{
    std::string s;
    for (const std::string& row : g)
        s += "\n" + row;
    return s;
}

// The characters text is written in: printable ASCII and the pound sign.
std::vector<int> TextCharacters()
{
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c)
        codes.push_back(c);
    codes.push_back(0xA3);
    return codes;
}

class FontResource : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bitmap_ = SDL_LoadBMP(RAVLOX_FONT_BMP);
        art_ = new std::map<int, Glyph>(ReadArt(RAVLOX_FONT_ART));
    }
    static void TearDownTestSuite()
    {
        SDL_FreeSurface(bitmap_);
        bitmap_ = nullptr;
        delete art_;
        art_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(bitmap_, nullptr) << RAVLOX_FONT_BMP << ": " << SDL_GetError();
        ASSERT_EQ(bitmap_->format->BitsPerPixel, 8);
        ASSERT_FALSE(art_->empty());
    }
    // The font loader's ink: black mapped into the bitmap's palette.
    static uint8_t Ink() { return static_cast<uint8_t>(SDL_MapRGB(bitmap_->format, 0, 0, 0)); }
    static Glyph Art(int c)
    {
        auto it = art_->find(c);
        return it == art_->end() ? Glyph{".....", ".....", ".....", ".....",
                                         ".....", ".....", ".....", "....."}
                                 : it->second;
    }

    static SDL_Surface* bitmap_;
    static std::map<int, Glyph>* art_;
};
SDL_Surface* FontResource::bitmap_ = nullptr;
std::map<int, Glyph>* FontResource::art_ = nullptr;

TEST_F(FontResource, IsAnEightBitBitmapWithTheSharedPalette)
{
    EXPECT_EQ(bitmap_->w, 80);
    EXPECT_EQ(bitmap_->h, 128);
    ASSERT_NE(bitmap_->format->palette, nullptr);
    ASSERT_EQ(bitmap_->format->palette->ncolors, 256);
    for (int i = 0; i < 256; ++i) {
        const SDL_Color c = bitmap_->format->palette->colors[i];
        EXPECT_TRUE(c.r == ToolkitPalette[i].r && c.g == ToolkitPalette[i].g &&
                    c.b == ToolkitPalette[i].b)
            << "index " << i;
    }
    EXPECT_EQ(Ink(), 0);  // black ink at index 0, as the font loader keys it
}

// Every one of the 256 cells holds exactly its art, the unlisted ones blank;
// the paper is never the ink colour.
TEST_F(FontResource, EveryCellShowsItsArt)
{
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(Show(CellOf(bitmap_, c, Ink())), Show(Art(c))) << "character " << c;
    std::set<int> paper;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 80; ++x)
            if (PixelAt(bitmap_, x, y) != Ink())
                paper.insert(PixelAt(bitmap_, x, y));
    ASSERT_EQ(paper.size(), 1u);
    const PaletteColour white{255, 255, 255};
    EXPECT_EQ(ToolkitPalette[*paper.begin()], white);
}

TEST_F(FontResource, HasEveryGlyphTheToolkitDraws)
{
    EXPECT_TRUE(Empty(CellOf(bitmap_, ' ', Ink())));
    for (int c : TextCharacters()) {
        if (c != ' ') {
            EXPECT_FALSE(Empty(CellOf(bitmap_, c, Ink()))) << "character " << c;
        }
    }
    // Arrows 1-4, the file selector's icons 5-9, the slide bar's grip 10,
    // the tick box 14-15, the message-box icons 16-27, backspace 28, shift
    // 30 and the text cursor 31.
    const int symbols[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 14, 15, 16, 17,
                           18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31};
    for (int c : symbols)
        EXPECT_FALSE(Empty(CellOf(bitmap_, c, Ink()))) << "symbol " << c;
    // The empty and the ticked box differ, and so do the three icons.
    EXPECT_NE(Show(CellOf(bitmap_, 14, Ink())), Show(CellOf(bitmap_, 15, Ink())));
    for (int t = 0; t < 3; ++t)
        for (int u = t + 1; u < 3; ++u) {
            std::string a, b;
            for (int c : {16, 17, 22, 23}) {
                a += Show(CellOf(bitmap_, c + 2 * t, Ink()));
                b += Show(CellOf(bitmap_, c + 2 * u, Ink()));
            }
            EXPECT_NE(a, b) << "icons " << t << " and " << u;
        }
}

// Letters never touch their neighbours or the line above: column 4 and row
// 0 of every text character are blank. And no two characters look alike.
TEST_F(FontResource, TextGlyphsKeepTheirGapsAndDiffer)
{
    std::map<std::string, int> seen;
    for (int c : TextCharacters()) {
        const Glyph g = CellOf(bitmap_, c, Ink());
        EXPECT_EQ(g[0], ".....") << "character " << c << Show(g);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(g[i][4], '.') << "character " << c << Show(g);
        const auto [it, fresh] = seen.emplace(Show(g), c);
        EXPECT_TRUE(fresh) << "characters " << it->second << " and " << c << " look alike";
    }
}

// ---- The generator ---------------------------------------------------------------

class MakeFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/makefont-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs the generator on the art; its exit status, stderr in `message`.
    int Run(const std::string& art, const std::string& output)
    {
        {
            std::ofstream(dir_ + "/art.txt") << art;
        }
        const std::string command = std::string("'") + RAVLOX_MAKEFONT + "' '" + dir_ +
                                    "/art.txt' '" + output + "' 2>'" + dir_ + "/err.txt'";
        const int status = std::system(command.c_str());
        std::ifstream err(dir_ + "/err.txt");
        message.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    std::string message;
};

TEST_F(MakeFont, DrawsTheListedCellsOnly)
{
    const std::string output = dir_ + "/font.bmp";
    ASSERT_EQ(Run("; one glyph\n\n0x42 B\n#....\n.#...\n..#..\n...#.\n....#\n.....\n.....\n#####\n",
                  output),
              0)
        << message;
    Surface bitmap = LoadBmp(output);
    ASSERT_TRUE(bitmap) << SDL_GetError();
    const Glyph b{"#....", ".#...", "..#..", "...#.", "....#", ".....", ".....", "#####"};
    for (int c = 0; c < 256; ++c) {
        if (c == 'B') {
            EXPECT_EQ(Show(CellOf(bitmap.get(), c, 0)), Show(b));
        } else {
            EXPECT_TRUE(Empty(CellOf(bitmap.get(), c, 0))) << "character " << c;
        }
    }
}

TEST_F(MakeFont, RefusesBadArtAndKeepsTheOldBitmap)
{
    const std::string rows7 = ".....\n.....\n.....\n.....\n.....\n.....\n.....\n";
    struct Case {
        const char* what;
        std::string art;
        std::string message;
    };
    const Case cases[] = {
        {"short row", "0x41 A\n....\n" + rows7, "art.txt:2: expected a row of 5 pixels"},
        {"stray character", "0x41 A\n..x..\n" + rows7, "art.txt:2: expected a row of 5 pixels"},
        {"picture cut short", "0x41 A\n.....\n", "art.txt:1: the picture ends after 1 of its 8"},
        {"icon cut short", "; icon\n0x10 0x11 0x16 0x17 icon\n..........\n",
         "art.txt:2: the picture ends after 1 of its 16"},
        {"code twice", "0x41 A\n" + rows7 + ".....\n0x41 A again\n" + rows7 + ".....\n",
         "art.txt:10: character code 65 is drawn twice"},
        {"code not a byte", "0x100 big\n" + rows7 + ".....\n", "art.txt:1: character code 256"},
        {"art without a header", "#####\n", "art.txt:1: expected a header"},
        {"two codes", "0x41 0x42 AB\n" + rows7 + ".....\n", "art.txt:1: expected a header"},
    };
    const std::string output = dir_ + "/font.bmp";
    for (const Case& k : cases) {
        std::ofstream(output) << "old";
        EXPECT_EQ(Run(k.art, output), 1) << k.what;
        EXPECT_NE(message.find(k.message), std::string::npos) << k.what << ": " << message;
        std::ifstream kept(output);
        std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "old") << k.what;
    }
    // A missing art file says so.
    const std::string command = std::string("'") + RAVLOX_MAKEFONT + "' '" + dir_ +
                                "/none.txt' '" + output + "' 2>'" + dir_ + "/err.txt'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream err(dir_ + "/err.txt");
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("cannot read"), std::string::npos) << text;
}

}  // namespace
