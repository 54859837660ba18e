// The runner: the cursor over the script's steps, shared by the main
// sequence and the modal loop's idle hook, and the emulated time and events
// the steps ask for.
#include "runner.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "chips/sysvia.h"
#include "controls/keymap.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/memory.h"
#include "core/opcodes.h"
#include "core/services.h"
#include "dialogs/messagebox.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "host/main.h"

namespace {

constexpr int64_t KeyHoldCycles = 120000;  // 60 ms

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

}  // namespace

Runner* ActiveRunner = nullptr;

bool ParseWhole(const std::string& text, long min, long max, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && !*end && value >= min && value <= max;
}

int ExpectText(const std::string& shown, const std::string& wanted, const char* what,
               const char* after)
{
    if (shown.find(wanted) != std::string::npos)
        return ExitOk;
    std::fprintf(stderr, "ravlox-headless: %s '%s':\n%s%s", what, wanted.c_str(), shown.c_str(),
                 after);
    return ExitExpectationFailed;
}

Runner::Runner(std::vector<Step> steps)
    : steps_(std::move(steps)),
      host_start_(std::chrono::steady_clock::now()),
      speed_host_start_(host_start_),
      cycles_at_start_(CycleCount)
{
}

int Runner::RunNextStep()
{
    const Step& step = steps_[cursor_++];
    const int status = step.def->run(*this, step);
    std::fflush(stdout);
    return status;
}

void Runner::Run(int64_t cycles)
{
    const int64_t end = CycleCount + cycles;
    while (CycleCount < end)
        LoopIteration();
}

int Runner::RunUntilLoop(int64_t cycles)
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

void Runner::Send(SDL_Event event)
{
    if (SDL_PushEvent(&event) != 0) {
        std::fprintf(stderr, "ravlox-headless: cannot post an event: %s\n", SDL_GetError());
        std::exit(ExitBadArguments);
    }
    while (HandlePendingEvent(EventSource::QueueOnly)) {
    }
}

void Runner::Press(KeyAction action, SDL_Event (*event)(int code, bool down), int code)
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

void Runner::HostType(const std::vector<KeyStroke>& keys)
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

int Runner::HostKeyAt(int row, int column)
{
    for (int sym = 0; sym <= HostKeyLast; ++sym) {
        int r, c;
        if (translate_key(sym, &r, &c) && r == row && c == column)
            return sym;
    }
    return SDLK_UNKNOWN;
}

void Runner::CloseWindow()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (in_window_)
        pending_.push_back({quit, Host->GetTicks()});
    else
        Send(quit);
}

void Runner::Stroke(const KeyStroke& key)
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

double Runner::HostMilliseconds() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                     host_start_)
        .count();
}

void Runner::RestartSpeed()
{
    speed_host_start_ = std::chrono::steady_clock::now();
    cycles_at_start_ = CycleCount;
    instructions_ = 0;
}

void Runner::PrintSpeed() const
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

void Runner::Wait(Uint32 ms)
{
    if (!in_window_)
        return;
    busy_ = true;
    busy_until_ = Host->GetTicks() + ms;
}

void Runner::IdlePass(EG_Window* window)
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

void Runner::LoopIteration()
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
