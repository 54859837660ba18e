// ravlox-headless: the emulated machine without a window, driven by steps
// given on the command line and run left to right.
//
// Exit status: 0 all steps done, 2 bad arguments or a file that cannot be
// read, 3 a step timed out, 4 an expectation failed.
#include <SDL.h>
#include <strings.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "controls/keymap.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "disc/discimage.h"
#include "core/frontend.h"
#include "host/host.h"
#include "host/main.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "video/render.h"
#include "video/video.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitBadArguments = 2;
constexpr int ExitTimedOut = 3;
constexpr int ExitExpectationFailed = 4;

constexpr int64_t CyclesPerSecond = 2000000;

const char Usage[] =
    "usage: ravlox-headless [--dir DIR] STEP...\n"
    "steps, run left to right:\n"
    "  --ram-image FILE          load a 64 KB image into memory instead of the ROMs\n"
    "  --load FILE@ADDR          copy a file into memory at ADDR (0x hex or decimal)\n"
    "  --pc ADDR                 set the program counter\n"
    "  --run SECONDS             run that much emulated time\n"
    "  --run-until-loop SECONDS  run until an instruction branches or jumps to itself\n"
    "                            (exit 3 if that takes longer than SECONDS)\n"
    "  --type TEXT               type TEXT on the BBC keyboard (\\n is RETURN)\n"
    "  --key NAME[:down|:up]     press and release (or only press, or release) a BBC key\n"
    "  --print-cpu               print the processor registers and cycle count\n"
    "  --print-screen            print the teletext screen, 25 lines of 40 characters\n"
    "  --expect-screen TEXT      exit 4 unless the teletext screen contains TEXT\n"
    "  --screenshot FILE         write the 320x240 display as an 8-bit BMP\n"
    "  --audio FILE.wav          from now on, write every sample generated to a WAV file\n"
    "  --disc PATH, --disc1 PATH insert a .ssd or .dsd image in drive 0 / 1\n"
    "  --boot-disc PATH          insert with its mapping files and boot it (SHIFT held)\n"
    "  --button NAME[:down|:up]  press and release (or press, or release) a handheld\n"
    "                            button: A, B, X, Y, L, R, SELECT, START, UP, ...,\n"
    "                            and the stick's UPLEFT, UPRIGHT, DOWNLEFT, DOWNRIGHT\n"
    "  --host-key NAME[:down|:up] the same for a host key by its SDL name (PAUSE,\n"
    "                            F2, RETURN, UP, a, ...), as the window's keyboard\n"
    "  --volume N                set the sound volume, 0-100\n"
    "  --orientation normal|flipped\n"
    "  --vscale centered|top|bottom|scaled\n"
    "  --speed                   print emulated seconds per host second so far\n";

enum class StepKind {
    RamImage, Load, Pc, Run, RunUntilLoop, Type, Key, PrintCpu, PrintScreen, ExpectScreen,
    Screenshot, Audio, Volume, Orientation, VerticalScale, Disc, BootDisc, Button, HostKey, Speed
};

enum class KeyAction { PressAndRelease, Down, Up };

struct KeyStroke {
    int row, column;
    bool shift;         // SHIFT held with it
    bool letter;        // shifted or not as caps lock says
    bool upper;         // for a letter: an upper-case one
};

struct Step {
    StepKind kind;
    std::string file;   // or the text to type or expect
    long address = 0;
    int64_t cycles = 0;
    std::vector<KeyStroke> keys;
    KeyAction action = KeyAction::PressAndRelease;
};

// Where each printable character is on the BBC keyboard, and whether it
// needs SHIFT. Letters follow caps lock when typed.
bool CharacterKey(char c, KeyStroke& key)
{
    struct Place {
        char c;
        int row, column;
        bool shift;
    };
    static const Place places[] = {
        {'0', 2, 7, false}, {'1', 3, 0, false}, {'2', 3, 1, false}, {'3', 1, 1, false},
        {'4', 1, 2, false}, {'5', 1, 3, false}, {'6', 3, 4, false}, {'7', 2, 4, false},
        {'8', 1, 5, false}, {'9', 2, 6, false}, {'!', 3, 0, true},  {'"', 3, 1, true},
        {'#', 1, 1, true},  {'$', 1, 2, true},  {'%', 1, 3, true},  {'&', 3, 4, true},
        {'\'', 2, 4, true}, {'(', 1, 5, true},  {')', 2, 6, true},  {'-', 1, 7, false},
        {'=', 1, 7, true},  {'^', 1, 8, false}, {'~', 1, 8, true},  {'\\', 7, 8, false},
        {'|', 7, 8, true},  {'@', 4, 7, false}, {'[', 3, 8, false}, {'{', 3, 8, true},
        {'_', 2, 8, false}, {'`', 2, 8, true},  {';', 5, 7, false}, {'+', 5, 7, true},
        {':', 4, 8, false}, {'*', 4, 8, true},  {']', 5, 8, false}, {'}', 5, 8, true},
        {',', 6, 6, false}, {'<', 6, 6, true},  {'.', 6, 7, false}, {'>', 6, 7, true},
        {'/', 6, 8, false}, {'?', 6, 8, true},  {' ', 6, 2, false}, {'\n', 4, 9, false},
        {'\t', 6, 0, false}, {'\b', 5, 9, false}, {27, 7, 0, false},
    };
    static const char* const letter_names[26] = {
        "BBC_A", "BBC_B", "BBC_C", "BBC_D", "BBC_E", "BBC_F", "BBC_G", "BBC_H", "BBC_I",
        "BBC_J", "BBC_K", "BBC_L", "BBC_M", "BBC_N", "BBC_O", "BBC_P", "BBC_Q", "BBC_R",
        "BBC_S", "BBC_T", "BBC_U", "BBC_V", "BBC_W", "BBC_X", "BBC_Y", "BBC_Z",
    };
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        bool upper = c <= 'Z';
        int code = keyname_to_code(letter_names[(upper ? c - 'A' : c - 'a')]);
        translate_key(code, &key.row, &key.column);
        key.shift = false;
        key.letter = true;
        key.upper = upper;
        return true;
    }
    for (const Place& p : places) {
        if (p.c == c) {
            key = KeyStroke{p.row, p.column, p.shift, false, false};
            return true;
        }
    }
    return false;
}

// "\n" in the text is RETURN and "\\" a backslash, as a shell passes them.
bool ParseTypedText(const std::string& text, std::vector<KeyStroke>& keys, std::string& bad)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n' || next == 'r') {
                c = '\n';
                ++i;
            } else if (next == 't') {
                c = '\t';
                ++i;
            } else if (next == '\\') {
                ++i;
            }
        } else if (c == '\r') {
            c = '\n';
        }
        KeyStroke key{};
        if (!CharacterKey(c, key)) {
            bad = std::string(1, c);
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

// NAME, NAME:down or NAME:up: the name, and the action into `action`.
std::string KeyNameAndAction(const std::string& text, KeyAction& action)
{
    std::string::size_type colon = text.rfind(':');
    if (colon != std::string::npos && colon > 0) {
        std::string how = text.substr(colon + 1);
        if (how == "down" || how == "up") {
            action = how == "down" ? KeyAction::Down : KeyAction::Up;
            return text.substr(0, colon);
        }
    }
    return text;
}

// The handheld's physical buttons: the names of the normal set, START, and
// the stick's diagonals, which have no mapping of their own.
int PhysicalButton(const std::string& name)
{
    static const struct {
        const char* name;
        int button;
    } extra[] = {{"START", 8}, {"UPLEFT", 1}, {"DOWNLEFT", 3}, {"DOWNRIGHT", 5}, {"UPRIGHT", 7}};
    for (const auto& e : extra)
        if (strcasecmp(name.c_str(), e.name) == 0)
            return e.button;
    const int code = buttonname_to_code(name.c_str());
    return code >= 0 && code <= 18 ? code : -1;
}

[[noreturn]] void BadArguments(const std::string& why)
{
    std::fprintf(stderr, "ravlox-headless: %s\n%s", why.c_str(), Usage);
    std::exit(ExitBadArguments);
}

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

std::vector<Step> ParseSteps(int argc, char** argv, std::string& dir)
{
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                BadArguments(arg + " needs a value");
            return argv[++i];
        };
        Step step{};
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::exit(ExitOk);
        } else if (arg == "--dir") {
            if (i != 1)
                BadArguments("--dir must come first");
            dir = value();
            continue;
        } else if (arg == "--ram-image") {
            step.kind = StepKind::RamImage;
            step.file = value();
        } else if (arg == "--load") {
            std::string v = value();
            std::string::size_type at = v.rfind('@');
            if (at == std::string::npos || at == 0 || !ParseAddress(v.substr(at + 1), step.address))
                BadArguments("--load wants FILE@ADDR with ADDR 0-0xFFFF, not '" + v + "'");
            step.kind = StepKind::Load;
            step.file = v.substr(0, at);
        } else if (arg == "--pc") {
            std::string v = value();
            if (!ParseAddress(v, step.address))
                BadArguments("--pc wants an address 0-0xFFFF, not '" + v + "'");
            step.kind = StepKind::Pc;
        } else if (arg == "--run" || arg == "--run-until-loop") {
            std::string v = value();
            if (!ParseSeconds(v, step.cycles))
                BadArguments(arg + " wants a number of seconds, not '" + v + "'");
            step.kind = arg == "--run" ? StepKind::Run : StepKind::RunUntilLoop;
        } else if (arg == "--type") {
            step.kind = StepKind::Type;
            std::string bad;
            if (!ParseTypedText(value(), step.keys, bad))
                BadArguments("--type cannot type the character '" + bad + "'");
        } else if (arg == "--key") {
            step.kind = StepKind::Key;
            std::string name = KeyNameAndAction(value(), step.action);
            KeyStroke key{};
            if (!translate_key(keyname_to_code(name.c_str()), &key.row, &key.column))
                BadArguments("--key: '" + name + "' is not a BBC key");
            step.keys.push_back(key);
        } else if (arg == "--print-cpu") {
            step.kind = StepKind::PrintCpu;
        } else if (arg == "--print-screen") {
            step.kind = StepKind::PrintScreen;
        } else if (arg == "--expect-screen") {
            step.kind = StepKind::ExpectScreen;
            step.file = value();
        } else if (arg == "--screenshot") {
            step.kind = StepKind::Screenshot;
            step.file = value();
        } else if (arg == "--audio") {
            step.kind = StepKind::Audio;
            step.file = value();
        } else if (arg == "--disc" || arg == "--disc1") {
            step.kind = StepKind::Disc;
            step.file = value();
            step.address = arg == "--disc1";
        } else if (arg == "--boot-disc") {
            step.kind = StepKind::BootDisc;
            step.file = value();
        } else if (arg == "--button") {
            std::string name = KeyNameAndAction(value(), step.action);
            const int code = PhysicalButton(name);
            if (code < 0)
                BadArguments("--button: '" + name + "' is not a button of the handheld");
            step.kind = StepKind::Button;
            step.address = code;
        } else if (arg == "--host-key") {
            std::string name = KeyNameAndAction(value(), step.action);
            const int code = keyname_to_code(name.c_str());
            if (name.empty() || code < 0 || code > HostKeyLast)
                BadArguments("--host-key: '" + name + "' is not a host key");
            step.kind = StepKind::HostKey;
            step.address = code;
        } else if (arg == "--volume") {
            std::string v = value();
            char* end = nullptr;
            step.address = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || step.address < 0 || step.address > 100)
                BadArguments("--volume wants 0-100, not '" + v + "'");
            step.kind = StepKind::Volume;
        } else if (arg == "--orientation") {
            std::string v = value();
            if (v != "normal" && v != "flipped")
                BadArguments("--orientation is normal or flipped, not '" + v + "'");
            step.kind = StepKind::Orientation;
            step.address = v == "flipped";
        } else if (arg == "--vscale") {
            std::string v = value();
            static const char* const names[] = {"centered", "top", "bottom", "scaled", "centred"};
            step.address = -1;
            for (int i = 0; i < 5; ++i)
                if (v == names[i])
                    step.address = i % 4;
            if (step.address < 0)
                BadArguments("--vscale is centered, top, bottom or scaled, not '" + v + "'");
            step.kind = StepKind::VerticalScale;
        } else if (arg == "--speed") {
            step.kind = StepKind::Speed;
        } else {
            BadArguments("unknown step '" + arg + "'");
        }
        steps.push_back(step);
    }
    return steps;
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

// True when the instruction at PC branches or jumps to itself, so the
// program will stay there until an interrupt takes it away.
bool InSelfLoop()
{
    const uint16_t pc = ProgramCounter;
    const uint8_t opcode = MainMemory[pc];
    const uint16_t operand =
        static_cast<uint16_t>(MainMemory[(pc + 1) & 0xFFFF] | (MainMemory[(pc + 2) & 0xFFFF] << 8));
    if (opcode == 0x4C)
        return operand == pc;
    if (opcode == 0x6C)
        return static_cast<uint16_t>(MainMemory[operand] |
                                     (MainMemory[static_cast<uint16_t>(operand + 1)] << 8)) == pc;
    if ((opcode & 0x1F) != 0x10 || MainMemory[(pc + 1) & 0xFFFF] != 0xFE)
        return false;
    // Branch opcodes: bits 7-6 pick the flag, bit 5 the value wanted.
    static const uint8_t flag_of[4] = {FlagN, FlagV, FlagC, FlagZ};
    bool set = (PSR & flag_of[opcode >> 6]) != 0;
    return set == ((opcode & 0x20) != 0);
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

constexpr int64_t KeyHoldCycles = 120000;  // 60 ms

// Every sample generated, also written to a WAV file (8-bit unsigned mono,
// 44100 Hz). The header's sizes are brought up to date after every block,
// so the file is whole whatever way the runner ends.
struct WavFile {
    std::FILE* f = nullptr;
    uint32_t samples = 0;

    static void Put32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    bool Open(const std::string& path)
    {
        f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        samples = 0;
        WriteHeader();
        return true;
    }

    void WriteHeader()
    {
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                         16,  0,   0,   0,   1, 0, 1, 0, 0,   0,   0,   0,   0,   0,   0,   0,
                         1,   0,   8,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
        Put32(h + 4, 36 + samples);
        Put32(h + 24, 44100);  // samples a second
        Put32(h + 28, 44100);  // bytes a second
        Put32(h + 40, samples);
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, f);
        std::fseek(f, 0, SEEK_END);
    }

    void Add(const uint8_t* bytes, int count)
    {
        if (!f || count <= 0)
            return;
        std::fwrite(bytes, 1, static_cast<size_t>(count), f);
        samples += static_cast<uint32_t>(count);
        WriteHeader();
        std::fflush(f);
    }
};

WavFile Wav;

// SDL's dummy audio device never plays what it is given, so behind it the
// ring would only fill and overrun: with that driver (the runner's own
// choice) there is no device, and the sound is the WAV capture alone. A
// driver the caller chose (disk, say) is opened as the program opens it,
// and counts as none if it cannot be opened.
bool AudioDriverWanted = false;
bool AudioDeviceOpen = false;

int HeadlessOpenAudio(int rate)
{
    AudioDeviceOpen = false;
    if (!AudioDriverWanted) {
        std::printf("Sound: no audio device; --audio FILE.wav keeps the samples.\n");
        return PlainHostServices()->OpenAudio(rate);
    }
    const int opened = SdlHostServices()->OpenAudio(rate);
    AudioDeviceOpen = SDL_GetAudioStatus() != SDL_AUDIO_STOPPED;
    return opened;
}

void HeadlessCloseAudio()
{
    if (AudioDriverWanted)
        SdlHostServices()->CloseAudio();
    AudioDeviceOpen = false;
}

void HeadlessPushSamples(const uint8_t* bytes, int count)
{
    Wav.Add(bytes, count);
    if (AudioDeviceOpen)
        SdlHostServices()->PushSamples(bytes, count);
}

int HeadlessSoundBufferedCount()
{
    return AudioDeviceOpen ? SdlHostServices()->SoundBufferedCount() : 0;
}

struct Runner {
    std::chrono::steady_clock::time_point host_start;
    int64_t cycles_at_start = 0;
    uint64_t instructions = 0;

    void RunBatch()
    {
        ExecuteInstructions();
        instructions += 2048;
    }

    void Run(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (CycleCount < end)
            RunBatch();
    }

    int RunUntilLoop(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (!InSelfLoop()) {
            if (CycleCount >= end) {
                std::fprintf(stderr, "ravlox-headless: no self-loop within %.3f s; PC=%04X\n",
                             static_cast<double>(cycles) / CyclesPerSecond, ProgramCounter);
                return ExitTimedOut;
            }
            RunBatch();
        }
        return ExitOk;
    }

    // Holds a key 60 ms and lets it go for 60 ms, in emulated time.
    void Stroke(const KeyStroke& key)
    {
        bool shift = key.shift;
        if (key.letter)  // caps lock on: capitals unshifted, small letters shifted
            shift = GetCapsLockLed(FrontEnd) ? !key.upper : key.upper;
        if (shift)
            MatrixKeyDown(0, 0);
        MatrixKeyDown(key.row, key.column);
        Run(KeyHoldCycles);
        MatrixKeyUp(key.row, key.column);
        if (shift)
            MatrixKeyUp(0, 0);
        Run(KeyHoldCycles);
    }

    // A handheld button event, as the event loop gets it from the joystick.
    void Button(int button, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        event.jbutton.type = event.type;
        event.jbutton.button = static_cast<Uint8>(button);
        event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        HandleEvent(event);
    }

    // A host key event, as the event loop gets it from the window.
    void HostKey(int key, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.type = event.type;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = static_cast<SDLKey>(key);
        HandleEvent(event);
    }

    // Press and release, or only one of them, 60 ms apart in emulated time.
    template <typename Send>
    void Press(KeyAction action, Send send)
    {
        if (action == KeyAction::PressAndRelease) {
            send(true);
            Run(KeyHoldCycles);
            send(false);
            Run(KeyHoldCycles);
        } else {
            send(action == KeyAction::Down);
        }
    }

    void PrintSpeed() const
    {
        double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start)
                          .count();
        double emulated = static_cast<double>(CycleCount - cycles_at_start) / CyclesPerSecond;
        // The process's peak resident memory so far (Linux counts it in KB).
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "SPEED=%.2f EMULATED_SECONDS=%.3f HOST_SECONDS=%.3f INSTRUCTIONS=%llu PEAK_KB=%ld\n",
            host > 0 ? emulated / host : 0.0, emulated, host,
            static_cast<unsigned long long>(instructions), static_cast<long>(usage.ru_maxrss));
    }
};

// The program's services, but with emulated time for the clock (so that
// nothing waits for real time), message boxes answered unseen, no window
// to present the display in (screenshots read the surface itself) and an
// audio device only when a driver that plays was asked for.
HostServices HeadlessServices()
{
    HostServices services = *SdlHostServices();
    const HostServices* plain = PlainHostServices();
    services.MessageBox = plain->MessageBox;
    services.GetTicks = plain->GetTicks;
    services.WaitMilliseconds = plain->WaitMilliseconds;
    services.UpdateDisplay = plain->UpdateDisplay;
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    AudioDriverWanted = driver && strcasecmp(driver, "dummy") != 0;
    services.OpenAudio = HeadlessOpenAudio;
    services.CloseAudio = HeadlessCloseAudio;
    services.PushSamples = HeadlessPushSamples;
    services.SoundBufferedCount = HeadlessSoundBufferedCount;
    return services;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = ".";
    std::vector<Step> steps = ParseSteps(argc, argv, dir);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();

    // SDL without a window or a sound card, unless the caller chose drivers.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static const HostServices services = HeadlessServices();
    InstallHostServices(&services);

    bool ram_image = false;
    for (const Step& step : steps)
        ram_image = ram_image || step.kind == StepKind::RamImage;

    // The same start-up as the program.
    StartUpOptions options;
    options.start_dir = dir.c_str();
    options.load_roms = !ram_image;
    char program[] = "ravlox-headless";
    char* start_argv[] = {program, nullptr};
    if (StartUp(1, start_argv, options) != StartUpResult::Ready) {
        std::fprintf(stderr, "ravlox-headless: start-up failed\n");
        return ExitBadArguments;
    }

    Runner runner;
    runner.host_start = std::chrono::steady_clock::now();
    runner.cycles_at_start = CycleCount;

    for (const Step& step : steps) {
        switch (step.kind) {
        case StepKind::RamImage: {
            std::vector<uint8_t> image = ReadWholeFile(step.file);
            if (image.size() != 0x10000) {
                std::fprintf(stderr, "ravlox-headless: '%s' is not a 64 KB image\n",
                             step.file.c_str());
                return ExitBadArguments;
            }
            std::memcpy(MainMemory, image.data(), image.size());
            ResetCpu();  // from the image's own reset vector
        } break;
        case StepKind::Load: {
            std::vector<uint8_t> data = ReadWholeFile(step.file);
            if (step.address + static_cast<long>(data.size()) > 0x10000) {
                std::fprintf(stderr, "ravlox-headless: '%s' does not fit at 0x%04lX\n",
                             step.file.c_str(), step.address);
                return ExitBadArguments;
            }
            std::memcpy(MainMemory + step.address, data.data(), data.size());
        } break;
        case StepKind::Pc: ProgramCounter = static_cast<uint16_t>(step.address); break;
        case StepKind::Run: runner.Run(step.cycles); break;
        case StepKind::RunUntilLoop: {
            int status = runner.RunUntilLoop(step.cycles);
            if (status != ExitOk)
                return status;
        } break;
        case StepKind::Type:
            for (const KeyStroke& key : step.keys)
                runner.Stroke(key);
            break;
        case StepKind::Key: {
            const KeyStroke& key = step.keys[0];
            if (step.action == KeyAction::PressAndRelease) {
                runner.Stroke(key);
            } else if (step.action == KeyAction::Down) {
                MatrixKeyDown(key.row, key.column);
            } else {
                MatrixKeyUp(key.row, key.column);
            }
        } break;
        case StepKind::PrintCpu:
            std::printf("PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X CYCLES=%lld\n", ProgramCounter,
                        Accumulator, XReg, YReg, StackReg, PSR,
                        static_cast<long long>(CycleCount));
            break;
        case StepKind::PrintScreen:
            for (const std::string& row : TeletextScreen())
                std::printf("%s\n", row.c_str());
            break;
        case StepKind::ExpectScreen: {
            std::string screen;
            for (const std::string& row : TeletextScreen())
                screen += row + "\n";
            if (screen.find(step.file) == std::string::npos) {
                std::fprintf(stderr, "ravlox-headless: the screen does not show '%s':\n%s",
                             step.file.c_str(), screen.c_str());
                return ExitExpectationFailed;
            }
        } break;
        case StepKind::Screenshot:
            if (!DisplaySurface || SDL_SaveBMP(DisplaySurface, step.file.c_str()) != 0) {
                std::fprintf(stderr, "ravlox-headless: cannot write '%s': %s\n", step.file.c_str(),
                             SDL_GetError());
                return ExitBadArguments;
            }
            break;
        case StepKind::Audio:
            if (!Wav.Open(step.file)) {
                std::fprintf(stderr, "ravlox-headless: cannot write '%s'\n", step.file.c_str());
                return ExitBadArguments;
            }
            break;
        case StepKind::Volume: SetVolume(static_cast<int>(step.address)); break;
        case StepKind::BootDisc:
            if (!load_disc_with_config(step.file.c_str()))
                return ExitBadArguments;  // the message has been given
            break;
        case StepKind::Button: {
            const int button = static_cast<int>(step.address);
            runner.Press(step.action, [&](bool down) { runner.Button(button, down); });
        } break;
        case StepKind::HostKey: {
            const int key = static_cast<int>(step.address);
            runner.Press(step.action, [&](bool down) { runner.HostKey(key, down); });
        } break;
        case StepKind::Disc: {
            int loaded = InsertDiscImage(step.file.c_str(), static_cast<int>(step.address));
            if (loaded < 0) {
                std::fprintf(stderr, "ravlox-headless: '%s' is not a .ssd or .dsd image\n",
                             step.file.c_str());
                return ExitBadArguments;
            }
            if (loaded == 0)
                return ExitBadArguments;  // the loader has said why
        } break;
        case StepKind::Orientation:
            if (step.address)
                SetFlipped(FrontEnd);
            else
                ClearFlipped(FrontEnd);
            break;
        case StepKind::VerticalScale: SetVerticalPlacement(static_cast<int>(step.address)); break;
        case StepKind::Speed: runner.PrintSpeed(); break;
        }
        std::fflush(stdout);
    }
    SDL_Quit();
    return ExitOk;
}
