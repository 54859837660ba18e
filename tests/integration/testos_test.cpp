// The machine end to end, as a user drives it: ravlox-headless booting the
// project's test OS, typing on it, and screenshots of what it draws.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RunResult {
    int status = -1;
    std::string out;  // standard output
};

std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// A start directory holding the test OS as the only ROM.
class TestOsTree {
public:
    TestOsTree()
    {
        char pattern[] = "/tmp/ravlox-testos-XXXXXX";
        dir_ = mkdtemp(pattern);
        mkdir((dir_ + "/config").c_str(), 0755);
        mkdir((dir_ + "/roms").c_str(), 0755);
        std::string copy = "cp " + Quote(RAVLOX_TESTOS_ROM) + " " + Quote(dir_ + "/roms/testos.rom");
        EXPECT_EQ(std::system(copy.c_str()), 0);
        std::FILE* f = std::fopen((dir_ + "/config/romimg.rc").c_str(), "w");
        std::fputs("OS testos.rom\n", f);
        std::fclose(f);
    }
    ~TestOsTree() { EXPECT_EQ(std::system(("rm -rf " + Quote(dir_)).c_str()), 0); }
    const std::string& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    RunResult Run(const std::vector<std::string>& steps) const
    {
        std::string command = Quote(RAVLOX_HEADLESS) + " --dir " + Quote(dir_);
        for (const std::string& step : steps)
            command += " " + Quote(step);
        command += " 2>/dev/null";
        RunResult result;
        std::FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.out.append(buffer, got);
        int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    std::string dir_;
};

// The teletext screen printed by --print-screen: the last 25 lines of 40
// characters before the given count of them in the output.
std::vector<std::string> Screens(const std::string& out)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        if (line.size() == 40 && line.rfind("frame = ", 0) != 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

long CounterOn(const std::string& row)
{
    // "IRQs: 00000123" from column 1.
    return std::strtol(row.substr(7, 8).c_str(), nullptr, 10);
}

// ---- What the screen says ---------------------------------------------------------------

TEST(TestOs, BootsToItsBanner)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.5", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_EQ(screen[0].substr(0, 16), "  Ravlox test OS");
    EXPECT_EQ(screen[1].substr(0, 16), "  Ravlox test OS");  // the bottom half
    EXPECT_EQ(screen[2].substr(0, 6), " IRQs:");
    EXPECT_EQ(screen[4].substr(0, 2), "> ");
    EXPECT_EQ(tree.Run({"--run", "0.5", "--expect-screen", "Ravlox test OS"}).status, 0);
    EXPECT_EQ(tree.Run({"--run", "0.5", "--expect-screen", "Acorn"}).status, 4);
}

TEST(TestOs, TimerInterruptsCount100AnEmulatedSecond)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "1", "--print-screen", "--run", "1", "--print-screen", "--run",
                            "3", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Screens(r.out);
    ASSERT_EQ(lines.size(), 75u);
    long at1 = CounterOn(lines[2]), at2 = CounterOn(lines[25 + 2]), at5 = CounterOn(lines[50 + 2]);
    EXPECT_NEAR(at2 - at1, 100, 1);
    EXPECT_NEAR(at5 - at2, 300, 1);
    EXPECT_NEAR(at1, 100, 2);
}

TEST(TestOs, TypedTextIsEchoed)
{
    TestOsTree tree;
    RunResult r = tree.Run({"--run", "0.3", "--type", "PRINT \"Hello\"\\n10 GOTO 10\\n", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[4].substr(0, 15), "> PRINT \"Hello\"");
    EXPECT_EQ(screen[5].substr(0, 10), "10 GOTO 10");
}

TEST(TestOs, ShiftAndCapsLockMakeTheCase)
{
    TestOsTree tree;
    // The OS starts with CAPS LOCK on: a letter key alone types a capital,
    // with SHIFT a small letter. --type follows the lock either way.
    RunResult r = tree.Run({"--run", "0.3", "--key", "BBC_A", "--key", "BBC_SHIFT:down", "--key",
                            "BBC_B", "--key", "BBC_SHIFT:up", "--type", "cD", "--key",
                            "BBC_CAPSLOCK", "--key", "BBC_E", "--type", "fG!", "--print-screen"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> screen = Screens(r.out);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[4].substr(0, 10), "> AbcDefG!");
}

// ---- What the screen looks like ------------------------------------------------------------

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
const Rgb Black{0, 0, 0}, Red{255, 0, 0}, Green{0, 255, 0}, Yellow{255, 255, 0},
    Blue{0, 0, 255}, Cyan{0, 255, 255}, White{255, 255, 255};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class Shot {
public:
    explicit Shot(const std::string& path) : surface_(SDL_LoadBMP(path.c_str()), SDL_FreeSurface) {}
    bool ok() const
    {
        return surface_ && surface_->w == 320 && surface_->h == 240 &&
               surface_->format->BitsPerPixel == 8 && surface_->format->palette;
    }
    Rgb at(int x, int y) const
    {
        uint8_t index = static_cast<uint8_t*>(surface_->pixels)[y * surface_->pitch + x];
        const SDL_Color& c = surface_->format->palette->colors[index];
        return Rgb{c.r, c.g, c.b};
    }
    // Host pixel of teletext cell (column, row), cell-relative (dx, dy).
    Rgb cell(int column, int row, int dx, int dy) const { return at(8 * column + dx, 9 * row + dy); }

private:
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface_;
};

// The lit pixels of a glyph row byte, leftmost first.
void ExpectGlyphRow(const Shot& shot, int column, int row, int line, uint8_t bits, Rgb lit,
                    Rgb background)
{
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(shot.cell(column, row, k, line), (bits & (0x80 >> k)) ? lit : background)
            << "cell " << column << "," << row << " line " << line << " pixel " << k;
}

TEST(TestOs, ScreenshotShowsTheTestCard)
{
    TestOsTree tree;
    const std::string path = tree.file("shot.bmp");
    ASSERT_EQ(tree.Run({"--run", "0.5", "--screenshot", path}).status, 0);
    Shot shot(path);
    ASSERT_TRUE(shot.ok());

    // The banner: yellow double height. 'R' (glyph rows 7C 66 63 66 7C 66 63):
    // the top half shows glyph row y / 2 on cell line y, the bottom half row
    // (y + 1) / 2 + 4.
    ExpectGlyphRow(shot, 2, 0, 0, 0x7C, Yellow, Black);
    ExpectGlyphRow(shot, 2, 0, 2, 0x66, Yellow, Black);
    ExpectGlyphRow(shot, 2, 0, 3, 0x66, Yellow, Black);
    ExpectGlyphRow(shot, 2, 1, 1, 0x66, Yellow, Black);  // glyph row 5
    ExpectGlyphRow(shot, 2, 1, 3, 0x63, Yellow, Black);  // glyph row 6
    ExpectGlyphRow(shot, 0, 0, 4, 0x00, Yellow, Black);  // the control code's cell

    // "IRQs:" in cyan: 'I' is 3C 18 18 ...
    ExpectGlyphRow(shot, 1, 2, 0, 0x3C, Cyan, Black);
    ExpectGlyphRow(shot, 1, 2, 1, 0x18, Cyan, Black);

    // Colour letters: 'R' red, 'G' (1E ...) green, 'Y' (66 ...) yellow, 'B' (7E ...) blue.
    ExpectGlyphRow(shot, 1, 21, 0, 0x7C, Red, Black);
    ExpectGlyphRow(shot, 3, 21, 0, 0x1E, Green, Black);
    ExpectGlyphRow(shot, 5, 21, 0, 0x66, Yellow, Black);
    ExpectGlyphRow(shot, 7, 21, 0, 0x7E, Blue, Black);

    // Graphics: two solid white blocks, then two separated ones with their
    // gaps (cell lines 2, 5, 8 and pixel columns 3 and 7 dark).
    for (int line = 0; line < 9; ++line) {
        ExpectGlyphRow(shot, 1, 22, line, 0xFF, White, Black);
        ExpectGlyphRow(shot, 2, 22, line, 0xFF, White, Black);
        uint8_t separated = (line % 3 == 2) ? 0x00 : 0xEE;
        ExpectGlyphRow(shot, 4, 22, line, separated, White, Black);
        ExpectGlyphRow(shot, 5, 22, line, separated, White, Black);
        // Green contiguous sixels: 0x35 is the left column, 0x6A the right.
        ExpectGlyphRow(shot, 8, 22, line, 0xF0, Green, Black);
        ExpectGlyphRow(shot, 9, 22, line, 0x0F, Green, Black);
    }
    ExpectGlyphRow(shot, 3, 22, 4, 0x00, White, Black);  // the 0x9A code's blank cell

    // A new background: blue from the 0x9D cell on, white letters on it,
    // black again from the 0x9C cell. 'w' is 00 00 63 6B ...
    ExpectGlyphRow(shot, 0, 24, 4, 0x00, Blue, Black);
    ExpectGlyphRow(shot, 1, 24, 4, 0x00, Blue, Blue);
    ExpectGlyphRow(shot, 3, 24, 2, 0x63, White, Blue);
    ExpectGlyphRow(shot, 3, 24, 3, 0x6B, White, Blue);
    ExpectGlyphRow(shot, 16, 24, 4, 0x00, White, Black);
}

TEST(TestOs, FlashingTextAndTheCursorBlink)
{
    TestOsTree tree;
    // Screenshots every 0.1 s over 2.4 s of emulated time.
    std::vector<std::string> steps = {"--run", "0.3"};
    for (int i = 0; i < 24; ++i) {
        steps.insert(steps.end(), {"--run", "0.1", "--screenshot", tree.file("s" + std::to_string(i) + ".bmp")});
    }
    ASSERT_EQ(tree.Run(steps).status, 0);

    int flash_on = 0, flash_off = 0, cursor_on = 0, cursor_off = 0;
    for (int i = 0; i < 24; ++i) {
        Shot shot(tree.file("s" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(shot.ok());
        // 'F' (7F ...) flashes; 'S' of STEADY (3E ...) does not.
        ExpectGlyphRow(shot, 7, 23, 0, 0x3E, White, Black);
        if (shot.cell(1, 23, 1, 0) == White) {
            ExpectGlyphRow(shot, 1, 23, 0, 0x7F, White, Black);
            ++flash_on;
        } else {
            ExpectGlyphRow(shot, 1, 23, 0, 0x00, White, Black);
            ++flash_off;
        }
        // The cursor after "> ": one white bar on the cell's last line.
        if (shot.cell(2, 4, 0, 8) == White) {
            ExpectGlyphRow(shot, 2, 4, 8, 0xFF, White, Black);
            ++cursor_on;
        } else {
            ExpectGlyphRow(shot, 2, 4, 8, 0x00, White, Black);
            ++cursor_off;
        }
        ExpectGlyphRow(shot, 2, 4, 7, 0x00, White, Black);
    }
    // Flash: about 0.5 s each way; cursor: 20 fields (0.4 s) each way.
    EXPECT_GE(flash_on, 6);
    EXPECT_GE(flash_off, 6);
    EXPECT_GE(cursor_on, 6);
    EXPECT_GE(cursor_off, 6);
}

}  // namespace
