// The steps that drive the machine: memory and the processor, emulated
// time, the teletext screen as text, and the machine's settings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "host/host.h"
#include "host/main.h"
#include "runner.h"
#include "video/render.h"
#include "video/video.h"

namespace {

// Hex with a 0x prefix, or decimal; the whole text must be the number.
bool ParseAddress(const std::string& text, long& value)
{
    const char* s = text.c_str();
    int base = 10;
    if (text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    if (!*s)
        return false;
    char* end = nullptr;
    value = std::strtol(s, &end, base);
    return *end == '\0' && value >= 0 && value <= 0xFFFF;
}

bool ParseSeconds(const std::string& text, int64_t& cycles)
{
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9)
        return false;
    cycles = static_cast<int64_t>(seconds * CyclesPerSecond + 0.5);
    return true;
}

// Reads a whole file; exits with the bad-file status when it cannot.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "ravlox-headless: cannot read '%s'\n", path.c_str());
        std::exit(ExitBadArguments);
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + got);
        if (data.size() > 0x10000)
            break;  // more than fits anywhere; the caller says so
    }
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "ravlox-headless: cannot read '%s'\n", path.c_str());
        std::exit(ExitBadArguments);
    }
    return data;
}


void SecondsArgument(const std::string& v, Step& step, Script&)
{
    if (!ParseSeconds(v, step.cycles))
        BadArguments(std::string(step.def->name) + " wants a number of seconds, not '" + v + "'");
}

// The teletext screen as text: 25 rows of 40 characters from the screen
// start the CRTC holds, control codes shown as blanks.
std::vector<std::string> TeletextScreen()
{
    const int start = (((CRTC_ScreenStartHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_ScreenStartLow;
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        const uint8_t* bytes = TeletextMemoryView(start + 40 * r, 40);
        std::string row;
        for (int i = 0; i < 40; ++i) {
            int c = bytes[i] & 0x7F;
            row += c < 0x20 ? ' ' : c == 0x7F ? '#' : static_cast<char>(c);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string ScreenText()
{
    std::string screen;
    for (const std::string& row : TeletextScreen())
        screen += row + "\n";
    return screen;
}

const StepDef MachineRows[] = {
    {"--ram-image", "FILE", "load a 64 KB image into memory instead of the ROMs", WaitsForWindows,
     [](const std::string& v, Step& step, Script& script) {
         step.text = v;
         script.load_roms = false;
     },
     [](Runner&, const Step& step) {
         std::vector<uint8_t> image = ReadWholeFile(step.text);
         if (image.size() != 0x10000) {
             std::fprintf(stderr, "ravlox-headless: '%s' is not a 64 KB image\n",
                          step.text.c_str());
             return ExitBadArguments;
         }
         std::memcpy(MainMemory, image.data(), image.size());
         ResetCpu();  // from the image's own reset vector
         return ExitOk;
     }},
    {"--load", "FILE@ADDR", "copy a file into memory at ADDR (0x hex or decimal)", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         std::string::size_type at = v.rfind('@');
         if (at == std::string::npos || at == 0 || !ParseAddress(v.substr(at + 1), step.number))
             BadArguments("--load wants FILE@ADDR with ADDR 0-0xFFFF, not '" + v + "'");
         step.text = v.substr(0, at);
     },
     [](Runner&, const Step& step) {
         std::vector<uint8_t> data = ReadWholeFile(step.text);
         if (step.number + static_cast<long>(data.size()) > 0x10000) {
             std::fprintf(stderr, "ravlox-headless: '%s' does not fit at 0x%04lX\n",
                          step.text.c_str(), step.number);
             return ExitBadArguments;
         }
         std::memcpy(MainMemory + step.number, data.data(), data.size());
         return ExitOk;
     }},
    {"--pc", "ADDR", "set the program counter", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         if (!ParseAddress(v, step.number))
             BadArguments("--pc wants an address 0-0xFFFF, not '" + v + "'");
     },
     [](Runner&, const Step& step) {
         ProgramCounter = static_cast<uint16_t>(step.number);
         return ExitOk;
     }},
    {"--run", "SECONDS", "run that much emulated time", WaitsForWindows, SecondsArgument,
     [](Runner& runner, const Step& step) {
         runner.Run(step.cycles);
         return ExitOk;
     }},
    {"--run-until-loop", "SECONDS",
     "run until an instruction branches or jumps to itself\n"
     "(exit 3 if that takes longer than SECONDS)",
     WaitsForWindows, SecondsArgument,
     [](Runner& runner, const Step& step) { return runner.RunUntilLoop(step.cycles); }},
    {"--print-cpu", nullptr, "print the processor registers and cycle count", WaitsForWindows,
     nullptr,
     [](Runner&, const Step&) {
         std::printf("PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X CYCLES=%lld\n", ProgramCounter,
                     Accumulator, XReg, YReg, StackReg, PSR, static_cast<long long>(CycleCount));
         return ExitOk;
     }},
    {"--print-screen", nullptr, "print the teletext screen, 25 lines of 40 characters",
     WaitsForWindows, nullptr,
     [](Runner&, const Step&) {
         std::fputs(ScreenText().c_str(), stdout);
         return ExitOk;
     }},
    {"--expect-screen", "TEXT", "exit 4 unless the teletext screen contains TEXT",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         return ExpectText(ScreenText(), step.text, "the screen does not show");
     }},
    {"--volume", "N", "set the sound volume, 0-100", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         if (!ParseWhole(v, 0, 100, step.number))
             BadArguments("--volume wants 0-100, not '" + v + "'");
     },
     [](Runner&, const Step& step) {
         SetVolume(static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--orientation", "normal|flipped", "turn the picture upside down, or back", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         if (v != "normal" && v != "flipped")
             BadArguments("--orientation is normal or flipped, not '" + v + "'");
         step.number = v == "flipped";
     },
     [](Runner&, const Step& step) {
         SetOrientation(step.number != 0);  // the picture and the toolkit
         return ExitOk;
     }},
    {"--vscale", "centered|top|bottom|scaled|dropped",
     "how the 256 emulated lines fill the 240 of the screen", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         static const char* const names[] = {"centered", "top", "bottom", "scaled", "dropped"};
         step.number = v == "centred" ? 0 : -1;
         for (int i = 0; i < 5; ++i)
             if (v == names[i])
                 step.number = i;
         if (step.number < 0)
             BadArguments("--vscale is centered, top, bottom, scaled or dropped, not '" + v + "'");
     },
     [](Runner&, const Step& step) {
         SetVerticalPlacement(static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--hires", "blend|right", "in a 640-pixel mode, blend each pair of pixels or show the right one",
     WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         if (v != "blend" && v != "right")
             BadArguments("--hires is blend or right, not '" + v + "'");
         step.number = v == "blend";
     },
     [](Runner&, const Step& step) {
         SetHiresBlend(static_cast<int>(step.number));
         return ExitOk;
     }},
    {"--speed", nullptr, "print emulated seconds per host second so far", WaitsForWindows,
     nullptr,
     [](Runner& runner, const Step&) {
         runner.PrintSpeed();
         return ExitOk;
     }},
    {"--host-time", nullptr, "print the host's milliseconds since the runner started", InWindow,
     nullptr,
     [](Runner& runner, const Step&) {
         std::printf("HOST_MS=%.3f\n", runner.HostMilliseconds());
         return ExitOk;
     }},
};

}  // namespace

const StepGroup MachineSteps = GroupOf(MachineRows);
