// ravlox-headless: the emulated machine without a window, driven by steps
// given on the command line and run left to right.
//
// Exit status: 0 all steps done, 2 bad arguments or a file that cannot be
// read, 3 a step timed out, 4 an expectation failed.
//
// Every step is one entry of the table below (StepTable): its name, its
// argument, its help line, whether it may run inside an open window, how
// its argument is checked and what it does. The help text is made from the
// same table.
#include <SDL.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "controls/keymap.h"
#include "controls/virtualkeyboard.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "disc/discimage.h"
#include "core/frontend.h"
#include "host/gamepad.h"
#include "host/host.h"
#include "host/main.h"
#include "host/window.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "core/support.h"
#include "demo.h"
#include "machine_dump.h"
#include "dialogs/fileselector.h"
#include "dialogs/messagebox.h"
#include "dialogs/textentry.h"
#include "gui/button.h"
#include "gui/describe.h"
#include "gui/input.h"
#include "gui/modal.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "pages/states.h"
#include "video/render.h"
#include "video/video.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitBadArguments = 2;
constexpr int ExitTimedOut = 3;
constexpr int ExitExpectationFailed = 4;

constexpr int64_t CyclesPerSecond = 2000000;

enum class KeyAction { PressAndRelease, Down, Up };

struct KeyStroke {
    int row, column;
    bool shift;         // SHIFT held with it
    bool letter;        // shifted or not as caps lock says
    bool upper;         // for a letter: an upper-case one
};

[[noreturn]] void BadArguments(const std::string& why);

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
    if (Opcodes[opcode].mode != AddressingMode::Relative || MainMemory[(pc + 1) & 0xFFFF] != 0xFE)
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

// The program's services, but with virtual time for the clock (emulated
// time plus the time waited, so that nothing waits for real time), no
// window to present the display in (screenshots read the surface itself)
// and an audio device only when a driver that plays was asked for. Message
// boxes are the program's own, which the script sees and answers.
HostServices HeadlessServices()
{
    HostServices services = *SdlHostServices();
    const HostServices* plain = PlainHostServices();
    services.MessageBox = ToolkitMessageBox;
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

// ---- Steps and the runner -------------------------------------------------------------------

struct StepDef;

// One step of the script as parsed: its table entry and its argument in
// the form its run wants.
struct Step {
    const StepDef* def = nullptr;
    std::string text;   // a file, or the text to type or expect
    long number = 0;    // an address, button, key, volume, ...
    int64_t cycles = 0;
    std::vector<KeyStroke> keys;
    KeyAction action = KeyAction::PressAndRelease;
};

// What the command line asks for: the start-up's options, then the steps.
struct Script {
    std::string dir = ".";
    bool load_roms = true;
    std::vector<Step> steps;
};

class Runner;

// A host key event, as the event loop gets it from the window.
SDL_Event HostKeyEvent(int key, bool down);

// One entry of the step table. An entry without a run is an option of the
// start-up (--dir), not a step, and must come first.
struct StepDef {
    const char* name;      // "--run"
    const char* argument;  // the argument's name for the help, or null: none
    const char* help;      // one line ("\n" goes on below it); null: shown with the entry before
    bool in_window;        // may run inside an open window's modal loop
    // Checks the argument at parse time and keeps it in the step, or exits
    // through BadArguments. Null: the argument is kept as text.
    void (*parse)(const std::string& value, Step& step, Script& script);
    // ExitOk to go on with the next step, otherwise the runner's exit status.
    int (*run)(Runner& runner, const Step& step);
};

// The GUI steps (buttons, host keys, screenshots, and those the toolkit
// brings) may run inside an open window's modal loop; the others wait for
// the windows to close.
constexpr bool InWindow = true;
constexpr bool WaitsForWindows = false;

constexpr int64_t KeyHoldCycles = 120000;  // 60 ms

// Runs the script's steps. They are taken from one cursor, which two
// callers can advance: the main sequence (main, below) and, once the
// toolkit's modal loop is there, that loop's idle hook. While a window is
// open the hook runs the next step in the loop if NextStepMayRunInWindow(),
// one step per idle pass and only when SDL's queue is empty; any other step
// waits for the windows to close, after which the main sequence goes on
// from the cursor. The cursor moves past a step before the step runs, so
// the steps after one whose event opens a window are there for the hook.
// A status other than ExitOk ends the runner wherever its step ran.
//
// Emulated time passes only in the program's own event loop: each of its
// iterations handles the next event in SDL's queue if there is one,
// otherwise runs a batch. A button or host key is posted to SDL's queue and reaches the
// program's handler from there, before any more emulation. (Inside a
// window a GUI step will only post its events: the modal loop takes them.)
class Runner {
public:
    explicit Runner(std::vector<Step> steps)
        : steps_(std::move(steps)),
          host_start_(std::chrono::steady_clock::now()),
          speed_host_start_(host_start_),
          cycles_at_start_(CycleCount)
    {
    }

    bool Done() const { return cursor_ >= steps_.size(); }

    bool NextStepMayRunInWindow() const { return !Done() && steps_[cursor_].def->in_window; }

    // Runs the step at the cursor: ExitOk, or the status to end with.
    int RunNextStep()
    {
        const Step& step = steps_[cursor_++];
        const int status = step.def->run(*this, step);
        std::fflush(stdout);
        return status;
    }

    // The loop's iterations until that many more cycles are emulated.
    void Run(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (CycleCount < end)
            LoopIteration();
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
            LoopIteration();
        }
        return ExitOk;
    }

    // Posts a host event and lets the loop handle what is pending, with no
    // emulation between: the event takes effect at this emulated moment.
    void Send(SDL_Event event)
    {
        if (SDL_PushEvent(&event) != 0) {
            std::fprintf(stderr, "ravlox-headless: cannot post an event: %s\n", SDL_GetError());
            std::exit(ExitBadArguments);
        }
        while (HandlePendingEvent(EventSource::QueueOnly)) {
        }
    }

    // Press and release (held 60 ms, then 60 ms to let go, in emulated
    // time), or only one of them, of what `event` makes an event of. Inside
    // a window the events are handed to its loop on the same timing, in
    // virtual time.
    void Press(KeyAction action, SDL_Event (*event)(int code, bool down), int code)
    {
        if (in_window_) {
            const Uint32 now = Host->GetTicks();
            if (action != KeyAction::PressAndRelease) {
                pending_.push_back({event(code, action == KeyAction::Down), now});
                return;
            }
            pending_.push_back({event(code, true), now});
            pending_.push_back({event(code, false), now + KeyHoldMs});
            Wait(2 * KeyHoldMs);
            return;
        }
        if (action != KeyAction::PressAndRelease) {
            Send(event(code, action == KeyAction::Down));
            return;
        }
        Send(event(code, true));
        Run(KeyHoldCycles);
        Send(event(code, false));
        Run(KeyHoldCycles);
    }

    // Host key events for every character, all posted at this emulated
    // moment with nothing run between them, as `xdotool type` gives them
    // to a window: SHIFT down and up around each character that needs it
    // (a capital letter is SHIFT and the letter, whatever CAPS LOCK says).
    // Inside a window they go to its loop, all due now.
    void HostType(const std::vector<KeyStroke>& keys)
    {
        std::vector<SDL_Event> events;
        for (const KeyStroke& key : keys) {
            const int sym = HostKeyAt(key.row, key.column);
            const bool shift = key.letter ? key.upper : key.shift;
            if (shift)
                events.push_back(HostKeyEvent(SDLK_LSHIFT, true));
            events.push_back(HostKeyEvent(sym, true));
            events.push_back(HostKeyEvent(sym, false));
            if (shift)
                events.push_back(HostKeyEvent(SDLK_LSHIFT, false));
        }
        const Uint32 now = in_window_ ? Host->GetTicks() : 0;
        for (const SDL_Event& event : events) {
            if (in_window_)
                pending_.push_back({event, now});
            else
                Send(event);
        }
    }

    // The host key that reaches a BBC key (the first in SDL's order).
    static int HostKeyAt(int row, int column)
    {
        for (int sym = 0; sym <= HostKeyLast; ++sym) {
            int r, c;
            if (translate_key(sym, &r, &c) && r == row && c == column)
                return sym;
        }
        return SDLK_UNKNOWN;
    }

    // The quit event a closed window gives, now (inside a window: to its
    // loop at its next idle pass).
    void CloseWindow()
    {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        if (in_window_)
            pending_.push_back({quit, Host->GetTicks()});
        else
            Send(quit);
    }

    // A BBC key straight on the matrix, held 60 ms and let go for 60 ms.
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

    double HostMilliseconds() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                         host_start_)
            .count();
    }

    // A state load sets CycleCount from the file: the speed counts from
    // there, not across the jump.
    void RestartSpeed()
    {
        speed_host_start_ = std::chrono::steady_clock::now();
        cycles_at_start_ = CycleCount;
        instructions_ = 0;
    }

    void PrintSpeed() const
    {
        double host =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - speed_host_start_)
                .count();
        double emulated = static_cast<double>(CycleCount - cycles_at_start_) / CyclesPerSecond;
        // The process's peak resident memory so far (Linux counts it in KB).
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "SPEED=%.2f EMULATED_SECONDS=%.3f HOST_SECONDS=%.3f INSTRUCTIONS=%llu PEAK_KB=%ld\n",
            host > 0 ? emulated / host : 0.0, emulated, host,
            static_cast<unsigned long long>(instructions_), static_cast<long>(usage.ru_maxrss));
    }

    // Lets an open window idle for that many milliseconds of virtual time
    // before the next step; nothing while no window is open.
    void Wait(Uint32 ms)
    {
        if (!in_window_)
            return;
        busy_ = true;
        busy_until_ = Host->GetTicks() + ms;
    }

    // One idle pass of an open window's modal loop, with SDL's queue empty:
    // the next of the step's events that is due, or the next step if it may
    // run in a window. A step that needs the emulation waits for the window
    // to close; a message box left unanswered meanwhile is answered with its
    // focused button after IdlePassesAllowed passes, and any other window
    // still open then ends the runner (exit 3). So is a box still open when
    // the script has no steps left, so that the step that showed it ends as
    // it would; a script that ends with any other window open ends there.
    void IdlePass(EG_Window* window)
    {
        const Uint32 now = Host->GetTicks();
        if (!pending_.empty()) {
            if (Reached(now, pending_.front().at)) {
                SDL_PushEvent(&pending_.front().event);
                pending_.erase(pending_.begin());
            }
            idle_passes_ = 0;
            return;
        }
        if (busy_ && !Reached(now, busy_until_)) {
            idle_passes_ = 0;
            return;
        }
        busy_ = false;
        if (NextStepMayRunInWindow()) {
            in_window_ = true;
            const int status = RunNextStep();
            in_window_ = false;
            if (status != ExitOk)
                std::exit(status);
            idle_passes_ = 0;
            return;
        }
        const bool message_box = window && window == EG_MessageBox_Window();
        if (Done() && !message_box) {
            std::fflush(stdout);
            std::exit(ExitOk);
        }
        if (++idle_passes_ < IdlePassesAllowed)
            return;
        idle_passes_ = 0;
        if (message_box) {
            EG_Widget* focused = EG_Window_GetFocusedWidget(window);
            std::fprintf(stderr,
                         "ravlox-headless: the message box was left unanswered; answering it "
                         "with its focused button '%s'\n",
                         focused && EG_Widget_GetPayloadType(focused) == EG_TYPE_BUTTON
                             ? EG_Button_GetCaption(focused)
                             : "");
            button_postcommand(GUI_SELECT_PRESSED);
            button_postcommand(GUI_SELECT_RELEASED);
            return;
        }
        std::fprintf(stderr,
                     "ravlox-headless: window '%s' is still open after %d idle passes, and the "
                     "next step, %s, needs the emulation\n",
                     window ? EG_Window_GetName(window) : "", IdlePassesAllowed,
                     steps_[cursor_].def->name);
        std::exit(ExitTimedOut);
    }

private:
    // Passes of a window's loop (40 ms of virtual time each) a step that
    // needs the emulation waits before the runner steps in.
    static constexpr int IdlePassesAllowed = 1000;
    static constexpr Uint32 KeyHoldMs = 60;

    static bool Reached(Uint32 now, Uint32 when) { return static_cast<int32_t>(now - when) >= 0; }

    struct PendingEvent {
        SDL_Event event;
        Uint32 at;
    };

    // One iteration of the program's event loop, as EventLoopIteration
    // makes it: a quit request (the menu's Quit) ends the runner as it ends
    // the program, after one more batch, through the shutdown sequence,
    // whatever steps are left.
    void LoopIteration()
    {
        if (HandlePendingEvent(EventSource::QueueOnly))
            return;
        RunBatch();
        instructions_ += 2048;
        if (QuitRequested()) {
            Shutdown();
            std::exit(ExitOk);
        }
    }

    std::vector<Step> steps_;
    size_t cursor_ = 0;
    bool in_window_ = false;            // a step running in a window's loop
    std::vector<PendingEvent> pending_;  // its events, due in virtual time
    bool busy_ = false;                 // it asked for time before the next step
    Uint32 busy_until_ = 0;
    int idle_passes_ = 0;
    std::chrono::steady_clock::time_point host_start_;
    std::chrono::steady_clock::time_point speed_host_start_;
    int64_t cycles_at_start_;
    uint64_t instructions_ = 0;
};

// The runner whose steps an open window's loop runs.
Runner* ActiveRunner = nullptr;

// A handheld button event, as the event loop gets it from the joystick.
SDL_Event ButtonEvent(int button, bool down) { return HandheldButtonEvent(button, down); }

// A desktop gamepad's own events, as SDL gives them from joystick 0 (the
// program turns them into the handheld's buttons). The first posted
// attaches the gamepad, as opening joystick 0 does.
SDL_Event PadButtonEvent(int button, bool down)
{
    if (!GamepadAttached())
        GamepadAttach();
    SDL_Event event = ButtonEvent(button, down);
    event.jbutton.which = 0;
    return event;
}

// The hat at a direction (its SDL_HAT_ bits in the code) while down, centred
// when let go.
SDL_Event PadHatEvent(int hat, bool down)
{
    if (!GamepadAttached())
        GamepadAttach();
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.type = event.type;
    event.jhat.value = static_cast<Uint8>(down ? hat : SDL_HAT_CENTERED);
    return event;
}

// An axis moved to a value: the code is axis * 65536 + value + 32768.
SDL_Event PadAxisEvent(int code, bool)
{
    if (!GamepadAttached())
        GamepadAttach();
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.type = event.type;
    event.jaxis.axis = static_cast<Uint8>(code / 65536);
    event.jaxis.value = static_cast<Sint16>(code % 65536 - 32768);
    return event;
}

int HatBits(const std::string& name)
{
    static const struct {
        const char* name;
        int bits;
    } hats[] = {
        {"CENTERED", SDL_HAT_CENTERED}, {"CENTRED", SDL_HAT_CENTERED},
        {"UP", SDL_HAT_UP},             {"DOWN", SDL_HAT_DOWN},
        {"LEFT", SDL_HAT_LEFT},         {"RIGHT", SDL_HAT_RIGHT},
        {"UPLEFT", SDL_HAT_LEFTUP},     {"UPRIGHT", SDL_HAT_RIGHTUP},
        {"DOWNLEFT", SDL_HAT_LEFTDOWN}, {"DOWNRIGHT", SDL_HAT_RIGHTDOWN},
    };
    for (const auto& h : hats)
        if (strcasecmp(name.c_str(), h.name) == 0)
            return h.bits;
    return -1;
}

// A host key event, as the event loop gets it from the window.
SDL_Event HostKeyEvent(int key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = static_cast<SDLKey>(key);
    return event;
}

std::string ScreenText()
{
    std::string screen;
    for (const std::string& row : TeletextScreen())
        screen += row + "\n";
    return screen;
}

int InsertDisc(const Step& step, int drive)
{
    int loaded = InsertDiscImage(step.text.c_str(), drive);
    if (loaded < 0) {
        std::fprintf(stderr, "ravlox-headless: '%s' is not a .ssd or .dsd image\n",
                     step.text.c_str());
        return ExitBadArguments;
    }
    return loaded == 0 ? ExitBadArguments : ExitOk;  // for 0 the loader has said why
}

// The open windows as --print-gui shows them: the toolkit's description of
// each, with what the dialogs hold beyond their widgets: a file selector's
// folder, the text entry's name and cursor.
std::string GuiText()
{
    std::string out;
    for (int i = 0; i < EG_Window_OpenCount(); ++i) {
        EG_Window* window = EG_Window_OpenAt(i);
        out += EG_Describe_Window(window);
        if (const char* folder = FileSelector_FolderOfWindow(window))
            out += "  folder " + EG_Describe_Quoted(folder) + "\n";
        if (window == SaveAs_Window()) {
            int cursor = -1;
            const std::string line = SaveAs_Line(&cursor);
            out += "  entry " + EG_Describe_Quoted(line.c_str()) + " cursor=" +
                   std::to_string(cursor) + "\n";
        }
    }
    return out;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// --save-state and --save-plain-state: the file written whole, or the old
// one kept and the reason said. The host time it took is printed.
int SaveStateStep(const Step& step, StateChunks chunks)
{
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    if (!WriteStateFile(step.text.c_str(), chunks, &reason)) {
        std::fprintf(stderr, "ravlox-headless: Saving state FAILED: cannot write '%s': %s\n",
                     step.text.c_str(), reason.c_str());
        return ExitBadArguments;
    }
    std::printf("State saved to '%s' in %.1f ms\n", step.text.c_str(), MillisecondsSince(start));
    return ExitOk;
}

void SecondsArgument(const std::string& v, Step& step, Script&)
{
    if (!ParseSeconds(v, step.cycles))
        BadArguments(std::string(step.def->name) + " wants a number of seconds, not '" + v + "'");
}

// ---- The table of steps, in the order of the help -------------------------------------------

const StepDef StepTable[] = {
    {"--dir", "DIR", "start directory (default: the working directory);\nmust come first",
     WaitsForWindows, [](const std::string& v, Step&, Script& script) { script.dir = v; },
     nullptr},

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

    {"--type", "TEXT", "type TEXT on the BBC keyboard (\\n is RETURN)", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         std::string bad;
         if (!ParseTypedText(v, step.keys, bad))
             BadArguments("--type cannot type the character '" + bad + "'");
     },
     [](Runner& runner, const Step& step) {
         for (const KeyStroke& key : step.keys)
             runner.Stroke(key);
         return ExitOk;
     }},

    {"--key", "NAME[:down|:up]", "press and release (or only press, or release) a BBC key",
     WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         std::string name = KeyNameAndAction(v, step.action);
         KeyStroke key{};
         if (!translate_key(keyname_to_code(name.c_str()), &key.row, &key.column))
             BadArguments("--key: '" + name + "' is not a BBC key");
         step.keys.push_back(key);
     },
     [](Runner& runner, const Step& step) {
         const KeyStroke& key = step.keys[0];
         if (step.action == KeyAction::PressAndRelease)
             runner.Stroke(key);
         else if (step.action == KeyAction::Down)
             MatrixKeyDown(key.row, key.column);
         else
             MatrixKeyUp(key.row, key.column);
         return ExitOk;
     }},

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
         const std::string screen = ScreenText();
         if (screen.find(step.text) != std::string::npos)
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: the screen does not show '%s':\n%s",
                      step.text.c_str(), screen.c_str());
         return ExitExpectationFailed;
     }},

    {"--screenshot", "FILE", "write the 320x240 display as an 8-bit BMP", InWindow, nullptr,
     [](Runner&, const Step& step) {
         if (DisplaySurface && SDL_SaveBMP(DisplaySurface, step.text.c_str()) == 0)
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: cannot write '%s': %s\n", step.text.c_str(),
                      SDL_GetError());
         return ExitBadArguments;
     }},

    {"--print-gui", nullptr, "print the open windows, top first, with their widgets", InWindow,
     nullptr,
     [](Runner&, const Step&) {
         std::fputs(GuiText().c_str(), stdout);
         return ExitOk;
     }},

    {"--expect-gui", "TEXT", "exit 4 unless what --print-gui prints contains TEXT", InWindow,
     nullptr,
     [](Runner&, const Step& step) {
         const std::string gui = GuiText();
         if (gui.find(step.text) != std::string::npos)
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: the open windows do not show '%s':\n%s",
                      step.text.c_str(), gui.c_str());
         return ExitExpectationFailed;
     }},

    {"--print-keyboard", nullptr,
     "print the virtual keyboard: shown or hidden, the\n"
     "selected key, keys held and pressed, latches, LEDs",
     InWindow, nullptr,
     [](Runner&, const Step&) {
         std::printf("%s\n", vkbd_describe().c_str());
         return ExitOk;
     }},

    {"--expect-keyboard", "TEXT", "exit 4 unless what --print-keyboard prints contains TEXT",
     InWindow, nullptr,
     [](Runner&, const Step& step) {
         const std::string line = vkbd_describe();
         if (line.find(step.text) != std::string::npos)
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: the keyboard does not show '%s':\n%s\n",
                      step.text.c_str(), line.c_str());
         return ExitExpectationFailed;
     }},

    {"--trace-keyboard", nullptr,
     "from now on, print the virtual keyboard's trace\n"
     "lines (events, commands, keys drawn)",
     InWindow, nullptr,
     [](Runner&, const Step&) {
         VkbdTrace = true;
         return ExitOk;
     }},

    {"--wait", "MS", "let the open window idle for MS milliseconds of virtual time", InWindow,
     [](const std::string& v, Step& step, Script&) {
         char* end = nullptr;
         step.number = std::strtol(v.c_str(), &end, 10);
         if (v.empty() || *end || step.number < 0 || step.number > 86400000)
             BadArguments("--wait wants a number of milliseconds, not '" + v + "'");
     },
     [](Runner& runner, const Step& step) {
         runner.Wait(static_cast<Uint32>(step.number));
         return ExitOk;
     }},

    {"--demo-page", nullptr, "open a page with a widget of every kind, until it is closed",
     WaitsForWindows, nullptr,
     [](Runner&, const Step&) {
         RunDemoPage();
         return ExitOk;
     }},

    {"--demo-list", "N", "open a list box of N items, until one is chosen or it is closed",
     WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         char* end = nullptr;
         step.number = std::strtol(v.c_str(), &end, 10);
         if (v.empty() || *end || step.number < 0 || step.number > 100000)
             BadArguments("--demo-list wants a number of items, 0-100000, not '" + v + "'");
     },
     [](Runner&, const Step& step) {
         RunDemoList(static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--demo-files", "DIR", "open the disc file selector on DIR, until a file is chosen or it is closed",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         RunDemoFiles(step.text.c_str());
         return ExitOk;
     }},

    {"--demo-save", "DIR", "open the save-state file selector on DIR (nothing is written)",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         RunDemoSave(step.text.c_str());
         return ExitOk;
     }},

    {"--host-time", nullptr, "print the host's milliseconds since the runner started", InWindow,
     nullptr,
     [](Runner& runner, const Step&) {
         std::printf("HOST_MS=%.3f\n", runner.HostMilliseconds());
         return ExitOk;
     }},

    {"--audio", "FILE.wav", "from now on, write every sample generated to a WAV file",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         if (Wav.Open(step.text))
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: cannot write '%s'\n", step.text.c_str());
         return ExitBadArguments;
     }},

    {"--save-state", "FILE", "save the machine's state to FILE, as the menu does\n"
     "(written whole or not at all; exit 2 when it fails)", WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return SaveStateStep(step, StateChunks::WithOwn); }},
    {"--save-plain-state", "FILE", "the same with the standard chunks alone (no chunk\nof our own)",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return SaveStateStep(step, StateChunks::StandardOnly); }},
    {"--load-state", "FILE", "load a state as the menu does, drive 0's disc put\n"
     "back; exit 2, the machine untouched, when it fails", WaitsForWindows, nullptr,
     [](Runner& runner, const Step& step) {
         const auto start = std::chrono::steady_clock::now();
         std::string reason;
         if (!ReadStateFile(step.text.c_str(), &reason)) {
             std::fprintf(stderr, "ravlox-headless: Load state: %s ('%s')\n", reason.c_str(),
                          step.text.c_str());
             return ExitBadArguments;
         }
         std::printf("State loaded from '%s' in %.1f ms\n", step.text.c_str(),
                     MillisecondsSince(start));
         runner.RestartSpeed();
         return ExitOk;
     }},
    {"--dump-machine", "FILE", "write memory, banks and every chip's registers and\n"
     "internal state to FILE as text (deadlines from now)", WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         const std::string text = DescribeMachine();
         ScopedFile file(step.text.c_str(), "wb");
         if (!file.f || std::fwrite(text.data(), 1, text.size(), file.f) != text.size() ||
             !file.Close()) {
             std::fprintf(stderr, "ravlox-headless: cannot write '%s'\n", step.text.c_str());
             return ExitBadArguments;
         }
         return ExitOk;
     }},

    {"--disc", "PATH", "insert a .ssd or .dsd image in drive 0 / 1", WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return InsertDisc(step, 0); }},
    {"--disc1", "PATH", nullptr, WaitsForWindows, nullptr,
     [](Runner&, const Step& step) { return InsertDisc(step, 1); }},

    {"--boot-disc", "PATH", "insert with its mapping files and boot it (SHIFT held)",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         // For a failed load the message has been given.
         return load_disc_with_config(step.text.c_str()) ? ExitOk : ExitBadArguments;
     }},

    {"--button", "NAME[:down|:up]",
     "press and release (or press, or release) a handheld\n"
     "button: A, B, X, Y, L, R, SELECT, START, UP, ...,\n"
     "and the stick's UPLEFT, UPRIGHT, DOWNLEFT, DOWNRIGHT",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         std::string name = KeyNameAndAction(v, step.action);
         step.number = PhysicalButton(name);
         if (step.number < 0)
             BadArguments("--button: '" + name + "' is not a button of the handheld");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, ButtonEvent, static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--pad-button", "N[:down|:up]",
     "the same for button N of a gamepad (joystick 0),\n"
     "as its driver numbers them: 0 south/A, 1 east/B, ...",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         const std::string n = KeyNameAndAction(v, step.action);
         char* end = nullptr;
         step.number = std::strtol(n.c_str(), &end, 10);
         if (n.empty() || *end || step.number < 0 || step.number > 255)
             BadArguments("--pad-button wants a button number 0-255, not '" + n + "'");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, PadButtonEvent, static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--pad-hat", "DIR[:down|:up]",
     "the gamepad's hat (d-pad) to UP, DOWN, LEFT, RIGHT,\n"
     "UPLEFT, ... and back to the centre (or only there,\n"
     "or only back), as --button",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         const std::string name = KeyNameAndAction(v, step.action);
         step.number = HatBits(name);
         if (step.number < 0)
             BadArguments("--pad-hat: '" + name + "' is not a direction");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, PadHatEvent, static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--pad-axis", "N VALUE",
     "move the gamepad's axis N (0 across, 1 down) to\nVALUE, -32768 to 32767, and leave it there",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         long axis = -1, value = 0;
         char* end = nullptr;
         const std::string::size_type space = v.find(' ');
         if (space != std::string::npos) {
             const std::string first = v.substr(0, space);
             axis = std::strtol(first.c_str(), &end, 10);
             if (*end || first.empty())
                 axis = -1;
             const std::string number = v.substr(space + 1);
             value = std::strtol(number.c_str(), &end, 10);
             if (number.empty() || *end)
                 axis = -1;
         }
         if (axis < 0 || axis > 255 || value < -32768 || value > 32767)
             BadArguments("--pad-axis wants an axis 0-255 and a value -32768 to 32767, not '" +
                          v + "'");
         step.number = axis * 65536 + value + 32768;
     },
     [](Runner& runner, const Step& step) {
         runner.Press(KeyAction::Down, PadAxisEvent, static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--host-key", "NAME[:down|:up]",
     "the same for a host key by its SDL name (PAUSE,\n"
     "F2, RETURN, UP, a, ...), as the window's keyboard",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         std::string name = KeyNameAndAction(v, step.action);
         step.number = keyname_to_code(name.c_str());
         if (name.empty() || step.number < 0 || step.number > HostKeyLast)
             BadArguments("--host-key: '" + name + "' is not a host key");
     },
     [](Runner& runner, const Step& step) {
         runner.Press(step.action, HostKeyEvent, static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--host-type", "TEXT",
     "type TEXT as a fast typist: every host key press and\n"
     "release posted at once, with no emulation between",
     InWindow,
     [](const std::string& v, Step& step, Script&) {
         std::string bad;
         if (!ParseTypedText(v, step.keys, bad))
             BadArguments("--host-type cannot type the character '" + bad + "'");
     },
     [](Runner& runner, const Step& step) {
         runner.HostType(step.keys);
         return ExitOk;
     }},

    {"--close-window", nullptr, "close the program's window (the quit event), as a\nwindow manager does",
     InWindow, nullptr,
     [](Runner& runner, const Step&) {
         runner.CloseWindow();
         return ExitOk;
     }},

    {"--volume", "N", "set the sound volume, 0-100", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         char* end = nullptr;
         step.number = std::strtol(v.c_str(), &end, 10);
         if (v.empty() || *end || step.number < 0 || step.number > 100)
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

    {"--vscale", "centered|top|bottom|scaled",
     "how the 256 emulated lines fill the 240 of the screen", WaitsForWindows,
     [](const std::string& v, Step& step, Script&) {
         static const char* const names[] = {"centered", "top", "bottom", "scaled", "centred"};
         step.number = -1;
         for (int i = 0; i < 5; ++i)
             if (v == names[i])
                 step.number = i % 4;
         if (step.number < 0)
             BadArguments("--vscale is centered, top, bottom or scaled, not '" + v + "'");
     },
     [](Runner&, const Step& step) {
         SetVerticalPlacement(static_cast<int>(step.number));
         return ExitOk;
     }},

    {"--speed", nullptr, "print emulated seconds per host second so far", WaitsForWindows,
     nullptr,
     [](Runner& runner, const Step&) {
         runner.PrintSpeed();
         return ExitOk;
     }},
};

// "--run SECONDS", as the help shows an entry.
std::string Synopsis(const StepDef& def)
{
    return def.argument ? std::string(def.name) + " " + def.argument : def.name;
}

// The help, from the table: the start-up's options, then the steps, each
// with its help lines in a column (below its name when that is too long).
std::string UsageText()
{
    constexpr size_t Column = 26;
    std::string text = "usage: ravlox-headless [--dir DIR] STEP...\n";
    bool steps_begun = false;
    const size_t count = sizeof StepTable / sizeof StepTable[0];
    for (size_t i = 0; i < count; ++i) {
        const StepDef& def = StepTable[i];
        if (!def.help)
            continue;  // shown with the entry before
        if (def.run && !steps_begun) {
            text += "steps, run left to right:\n";
            steps_begun = true;
        }
        std::string synopsis = Synopsis(def);
        for (size_t j = i + 1; j < count && !StepTable[j].help; ++j)
            synopsis += ", " + Synopsis(StepTable[j]);
        text += "  " + synopsis;
        if (synopsis.size() > Column)
            text += "\n" + std::string(Column + 2, ' ');
        else
            text += std::string(synopsis.size() < Column ? Column - synopsis.size() : 1, ' ');
        for (const char* c = def.help; *c; ++c)
            text += *c == '\n' ? "\n" + std::string(Column + 2, ' ') : std::string(1, *c);
        text += "\n";
    }
    return text;
}

[[noreturn]] void BadArguments(const std::string& why)
{
    std::fprintf(stderr, "ravlox-headless: %s\n%s", why.c_str(), UsageText().c_str());
    std::exit(ExitBadArguments);
}

// A resource the build draws (resources/NAME beside the runner).
std::string BuiltResource(const char* name)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    std::string path(self, static_cast<size_t>(n));
    const std::string::size_type slash = path.rfind('/');
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "resources/" + name;
}

const StepDef* FindStep(const std::string& name)
{
    for (const StepDef& def : StepTable)
        if (name == def.name)
            return &def;
    return nullptr;
}

Script ParseScript(int argc, char** argv)
{
    Script script;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(UsageText().c_str(), stdout);
            std::exit(ExitOk);
        }
        const StepDef* def = FindStep(arg);
        if (!def)
            BadArguments("unknown step '" + arg + "'");
        if (!def->run && i != 1)
            BadArguments(arg + " must come first");
        Step step;
        step.def = def;
        if (def->argument) {
            if (i + 1 >= argc)
                BadArguments(arg + " needs a value");
            std::string value = argv[++i];
            // An argument of two words ("N VALUE") takes the next one too.
            if (std::strchr(def->argument, ' ')) {
                if (i + 1 >= argc)
                    BadArguments(arg + " needs " + def->argument);
                value += std::string(" ") + argv[++i];
            }
            if (def->parse)
                def->parse(value, step, script);
            else
                step.text = value;
        }
        if (def->run)
            script.steps.push_back(std::move(step));
    }
    return script;
}

}  // namespace

int main(int argc, char** argv)
{
    Script script = ParseScript(argc, argv);
    std::string& dir = script.dir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // Refused before anything starts: the paths under the folder must fit.
    size_t longest = 0;
    if (!dir.empty() && !SetDefaultPaths(dir == "/" ? "" : dir.c_str(), &longest)) {
        std::fprintf(stderr,
                     "ravlox-headless: the start directory '%s' is too long: the paths under it "
                     "would be up to %zu characters long, and at most %d can be used\n",
                     dir.c_str(), longest, PathSettingMax);
        return ExitBadArguments;
    }

    // SDL without a window or a sound card, unless the caller chose
    // drivers; and without SDL's handlers for SIGINT and SIGTERM, which make
    // them a quit event: a script ends on them at once, as any command does.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    static const HostServices services = HeadlessServices();
    InstallHostServices(&services);

    // The picture at its own size: a window scaled up would only cost the
    // runner a bigger copy of every picture it shows nobody.
    SetWindowScale(1, true);
    // Its results are on standard output: a script's SET verbose = no must
    // not take them away.
    SetVerbose(true, true);
    // From the start: a box may open while the program starts up.
    static Runner runner(std::move(script.steps));
    ActiveRunner = &runner;
    EG_ModalLoop_IdleHook = [](EG_Window* window) { ActiveRunner->IdlePass(window); };

    // The same start-up as the program. A start directory without the
    // toolkit's font or the keyboard's picture borrows the one built beside
    // the runner.
    StartUpOptions options;
    options.start_dir = dir.c_str();
    options.load_roms = script.load_roms;
    const std::string built_font = BuiltResource("font5x8.bmp");
    options.fallback_font = built_font.c_str();
    const std::string built_keyboard = BuiltResource("newvirtualkeyboard.bmp");
    options.fallback_keyboard = built_keyboard.c_str();
    char program[] = "ravlox-headless";
    char* start_argv[] = {program, nullptr};
    if (StartUp(1, start_argv, options) != StartUpResult::Ready) {
        std::fprintf(stderr, "ravlox-headless: start-up failed\n");
        return ExitBadArguments;
    }

    while (!runner.Done()) {
        const int status = runner.RunNextStep();
        if (status != ExitOk)
            return status;
    }
    // A quit asked for by the last steps: one more batch, then the
    // shutdown sequence, as in the program.
    if (QuitRequested())
        runner.Run(1);
    // A device that plays (the disk driver, say) takes the samples in its
    // own time, on SDL's thread, while the runner ran far ahead: let it take
    // what it can of the ring before the device goes.
    const Uint32 draining = SDL_GetTicks();
    while (AudioDeviceOpen && HeadlessSoundBufferedCount() >= 1024 &&
           SDL_GetTicks() - draining < 2000)
        SDL_Delay(5);
    SDL_Quit();
    return ExitOk;
}
