// The headless runner's pieces that its groups of steps share: the exit
// statuses, a step as parsed and its table entry, the runner that runs
// them, and the groups themselves. Each group (steps_*.cpp) holds the rows
// of the steps that drive one thing, with their helpers: a new step is one
// row in its group.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct EG_Window;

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

// Reports a bad command line with the help, and exits with ExitBadArguments.
[[noreturn]] void BadArguments(const std::string& why);

// A whole number from min to max, the whole text of it; false otherwise.
bool ParseWhole(const std::string& text, long min, long max, long& value);

// ExitOk when `shown` contains `wanted`; otherwise says so ("the screen
// does not show" is `what`) with what is shown (and `after`), and gives
// ExitExpectationFailed.
int ExpectText(const std::string& shown, const std::string& wanted, const char* what,
               const char* after = "");

// A host key event, as the event loop gets it from the window.
SDL_Event HostKeyEvent(int key, bool down);

// The rows of one group of steps, in the order of the help.
struct StepGroup {
    const StepDef* rows;
    size_t count;
};

template <size_t N>
constexpr StepGroup GroupOf(const StepDef (&rows)[N])
{
    return {rows, N};
}

// By what they drive: the machine (memory, processor, time and settings),
// keys and buttons, the GUI, files and states, and capture (screenshots,
// the sound).
extern const StepGroup MachineSteps;
extern const StepGroup KeySteps;
extern const StepGroup GuiSteps;
extern const StepGroup FileSteps;
extern const StepGroup CaptureSteps;

// The capture's audio in the runner's host services: samples go to the WAV
// file of --audio, and to a device only when a driver that plays was asked
// for (SDL_AUDIODRIVER other than dummy).
struct HostServices;
void UseCaptureAudio(HostServices& services);
// A device that plays (the disk driver, say) takes the samples in its own
// time, on SDL's thread, while the runner ran far ahead: lets it take what
// it can of the ring (at most 2 s) before the device goes.
void DrainAudioDevice();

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
    explicit Runner(std::vector<Step> steps);

    bool Done() const { return cursor_ >= steps_.size(); }

    bool NextStepMayRunInWindow() const { return !Done() && steps_[cursor_].def->in_window; }

    // Runs the step at the cursor: ExitOk, or the status to end with.
    int RunNextStep();

    // The loop's iterations until that many more cycles are emulated.
    void Run(int64_t cycles);

    int RunUntilLoop(int64_t cycles);

    // Posts a host event and lets the loop handle what is pending, with no
    // emulation between: the event takes effect at this emulated moment.
    void Send(SDL_Event event);

    // Press and release (held 60 ms, then 60 ms to let go, in emulated
    // time), or only one of them, of what `event` makes an event of. Inside
    // a window the events are handed to its loop on the same timing, in
    // virtual time.
    void Press(KeyAction action, SDL_Event (*event)(int code, bool down), int code);

    // Host key events for every character, all posted at this emulated
    // moment with nothing run between them, as `xdotool type` gives them
    // to a window: SHIFT down and up around each character that needs it
    // (a capital letter is SHIFT and the letter, whatever CAPS LOCK says).
    // Inside a window they go to its loop, all due now.
    void HostType(const std::vector<KeyStroke>& keys);

    // The host key that reaches a BBC key (the first in SDL's order).
    static int HostKeyAt(int row, int column);

    // The quit event a closed window gives, now (inside a window: to its
    // loop at its next idle pass).
    void CloseWindow();

    // A BBC key straight on the matrix, held 60 ms and let go for 60 ms.
    void Stroke(const KeyStroke& key);

    double HostMilliseconds() const;

    // A state load sets CycleCount from the file: the speed counts from
    // there, not across the jump.
    void RestartSpeed();

    void PrintSpeed() const;

    // Lets an open window idle for that many milliseconds of virtual time
    // before the next step; nothing while no window is open.
    void Wait(Uint32 ms);

    // One idle pass of an open window's modal loop, with SDL's queue empty:
    // the next of the step's events that is due, or the next step if it may
    // run in a window. A step that needs the emulation waits for the window
    // to close; a message box left unanswered meanwhile is answered with its
    // focused button after IdlePassesAllowed passes, and any other window
    // still open then ends the runner (exit 3). So is a box still open when
    // the script has no steps left, so that the step that showed it ends as
    // it would; a script that ends with any other window open ends there.
    void IdlePass(EG_Window* window);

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
    void LoopIteration();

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
extern Runner* ActiveRunner;
