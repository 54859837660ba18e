// Driving ravlox-headless from tests: a start directory holding the test OS,
// running steps, reading the screen text and screenshots back.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace runner {

struct RunResult {
    int status = -1;
    std::string out;  // standard output
};

inline std::string Quote(const std::string& arg)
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

// A start directory holding the test OS as the only ROM, the toolkit's font
// and the virtual keyboard's picture.
class TestOsTree {
public:
    TestOsTree()
    {
        char pattern[] = "/tmp/ravlox-testos-XXXXXX";
        dir_ = mkdtemp(pattern);
        mkdir((dir_ + "/config").c_str(), 0755);
        mkdir((dir_ + "/roms").c_str(), 0755);
        mkdir((dir_ + "/resources").c_str(), 0755);
        std::string copy = "cp " + Quote(RAVLOX_TESTOS_ROM) + " " + Quote(dir_ + "/roms/testos.rom") +
                           " && cp " + Quote(RAVLOX_FONT_BMP) + " " +
                           Quote(dir_ + "/resources/font5x8.bmp") + " && cp " +
                           Quote(RAVLOX_VKBD_BMP) + " " +
                           Quote(dir_ + "/resources/newvirtualkeyboard.bmp");
        EXPECT_EQ(std::system(copy.c_str()), 0);
        std::FILE* f = std::fopen((dir_ + "/config/romimg.rc").c_str(), "w");
        std::fputs("OS testos.rom\n", f);
        std::fclose(f);
    }
    ~TestOsTree() { EXPECT_EQ(std::system(("rm -rf " + Quote(dir_)).c_str()), 0); }
    const std::string& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    // Runs the runner on the tree; env is put before the command (NAME=value ...).
    RunResult Run(const std::vector<std::string>& steps, const std::string& env = "") const
    {
        return Execute(steps, env, " 2>/dev/null");
    }

    // The same, with standard error in `out` too.
    RunResult RunWithErrors(const std::vector<std::string>& steps, const std::string& env = "") const
    {
        return Execute(steps, env, " 2>&1");
    }

    // Runs the program itself in the tree with SDL's dummy drivers, sent
    // `signal` if it is still running after `seconds`; standard error goes
    // to `out` too when asked. Its status is -1 when it did not end itself.
    // Verbose, its progress and trace lines are there to read too.
    RunResult RunProgram(const std::vector<std::string>& args, const char* signal, int seconds,
                         bool with_errors, bool verbose = true) const
    {
        std::string command = "cd " + Quote(dir_) +
                              " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s " +
                              signal + " " + std::to_string(seconds) + " " + Quote(RAVLOX_PROGRAM) +
                              (verbose ? " --verbose" : "");
        for (const std::string& arg : args)
            command += " " + Quote(arg);
        return Capture(command + (with_errors ? " 2>&1" : " 2>/dev/null"));
    }

private:
    RunResult Execute(const std::vector<std::string>& steps, const std::string& env,
                      const char* errors) const
    {
        std::string command = env + Quote(RAVLOX_HEADLESS) + " --dir " + Quote(dir_);
        for (const std::string& step : steps)
            command += " " + Quote(step);
        return Capture(command + errors);
    }

    static RunResult Capture(const std::string& command)
    {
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

    std::string dir_;
};

// Writes `text` to the file at `path`, replacing it.
inline void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// The teletext screen printed by --print-screen: the last 25 lines of 40
// characters before the given count of them in the output.
inline std::vector<std::string> Screens(const std::string& out)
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

inline long CounterOn(const std::string& row)
{
    // "IRQs: 00000123" from column 1.
    return std::strtol(row.substr(7, 8).c_str(), nullptr, 10);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline const Rgb Black{0, 0, 0}, Red{255, 0, 0}, Green{0, 255, 0}, Yellow{255, 255, 0},
    Blue{0, 0, 255}, Cyan{0, 255, 255}, White{255, 255, 255};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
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
inline void ExpectGlyphRow(const Shot& shot, int column, int row, int line, uint8_t bits, Rgb lit,
                    Rgb background)
{
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(shot.cell(column, row, k, line), (bits & (0x80 >> k)) ? lit : background)
            << "cell " << column << "," << row << " line " << line << " pixel " << k;
}


}  // namespace runner
