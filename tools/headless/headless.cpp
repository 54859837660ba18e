// ravlox-headless: the emulated machine without a window, driven by steps
// given on the command line and run left to right.
//
// Exit status: 0 all steps done, 2 bad arguments or a file that cannot be
// read, 3 a step timed out, 4 an expectation failed.
//
// Every step is one row of a group's table (runner.h, steps_*.cpp): its
// name, its argument, its help line, whether it may run inside an open
// window, how its argument is checked and what it does. The help text is
// made from the same rows, group by group.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "controls/config.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "gui/modal.h"
#include "host/host.h"
#include "host/main.h"
#include "host/window.h"
#include "runner.h"

namespace {

// The start-up's options, which are not steps and come first.
const StepDef StartUpRows[] = {
    {"--dir", "DIR", "start directory (default: the working directory);\nmust come first",
     WaitsForWindows, [](const std::string& v, Step&, Script& script) { script.dir = v; },
     nullptr},
};
const StepGroup StartUpSteps = GroupOf(StartUpRows);

// The help's order.
const StepGroup* const Groups[] = {&StartUpSteps, &MachineSteps, &KeySteps,
                                   &GuiSteps,       &FileSteps,    &CaptureSteps};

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
    UseCaptureAudio(services);
    return services;
}

// "--run SECONDS", as the help shows an entry.
std::string Synopsis(const StepDef& def)
{
    return def.argument ? std::string(def.name) + " " + def.argument : def.name;
}

// The help, from the groups: the start-up's options, then the steps, each
// with its help lines in a column (below its name when that is too long).
std::string UsageText()
{
    constexpr size_t Column = 26;
    std::string text = "usage: ravlox-headless [--dir DIR] STEP...\n";
    bool steps_begun = false;
    for (const StepGroup* group : Groups) {
        for (size_t i = 0; i < group->count; ++i) {
            const StepDef& def = group->rows[i];
            if (!def.help)
                continue;  // shown with the entry before
            if (def.run && !steps_begun) {
                text += "steps, run left to right:\n";
                steps_begun = true;
            }
            std::string synopsis = Synopsis(def);
            for (size_t j = i + 1; j < group->count && !group->rows[j].help; ++j)
                synopsis += ", " + Synopsis(group->rows[j]);
            text += "  " + synopsis;
            if (synopsis.size() > Column)
                text += "\n" + std::string(Column + 2, ' ');
            else
                text += std::string(synopsis.size() < Column ? Column - synopsis.size() : 1, ' ');
            for (const char* c = def.help; *c; ++c)
                text += *c == '\n' ? "\n" + std::string(Column + 2, ' ') : std::string(1, *c);
            text += "\n";
        }
    }
    return text;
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
    for (const StepGroup* group : Groups)
        for (size_t i = 0; i < group->count; ++i)
            if (name == group->rows[i].name)
                return &group->rows[i];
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

void BadArguments(const std::string& why)
{
    std::fprintf(stderr, "ravlox-headless: %s\n%s", why.c_str(), UsageText().c_str());
    std::exit(ExitBadArguments);
}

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
    DrainAudioDevice();
    SDL_Quit();
    return ExitOk;
}
