// The program's command line and terminal as a user meets them: --version,
// --help's keys, a bad option, no display, and a quiet terminal unless
// --verbose (with and without a sound device).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

// The program in the tree with these variables (NAME=value ..., or "-u
// NAME" to take one away) and arguments, its standard output and error
// apart, stopped with SIGTERM after `seconds`.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, got);
        std::fclose(f);
    }
    return text;
}

ProgramRun RunIn(const TestOsTree& tree, const std::string& env,
                 const std::vector<std::string>& args, int seconds = 20)
{
    std::string command = "cd " + Quote(tree.dir()) + " && env " + env + " timeout -s TERM " +
                          std::to_string(seconds) + " " + Quote(RAVLOX_PROGRAM);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    command += " >" + Quote(tree.file("out.txt")) + " 2>" + Quote(tree.file("err.txt"));
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(tree.file("out.txt"));
    run.err = ReadAll(tree.file("err.txt"));
    return run;
}

// The test OS's tree with the menu's owl too, so that nothing is missing
// that would be said on standard error.
struct WholeTree : TestOsTree {
    WholeTree()
    {
        EXPECT_EQ(std::system(("cp " + Quote(RAVLOX_OWL_BMP) + " " +
                               Quote(file("resources/owl.bmp")))
                                  .c_str()),
                  0);
    }
};

const char Dummy[] = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CommandLine, VersionAndHelp)
{
    WholeTree tree;
    ProgramRun version = RunIn(tree, Dummy, {"--version"}, 5);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Ravlox 0.5-1\n");
    EXPECT_EQ(version.err, "");

    ProgramRun help = RunIn(tree, Dummy, {"--help"}, 5);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The keys at a glance, and where the ROMs go.
    for (const char* said : {"usage: ravlox", "F1            the menu", "Pause        BREAK",
                             "F11 or START  on-screen keyboard", "F2           turn the picture",
                             "Alt+Return    fullscreen", "The keypad is the handheld's pad",
                             "A gamepad (joystick 0)", "go in roms/", "--scale N", "--verbose"})
        EXPECT_NE(help.out.find(said), std::string::npos) << said << "\n" << help.out;
}

TEST(CommandLine, ABadCommandLineIsRefusedWithTheUsage)
{
    WholeTree tree;
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "Elite.ssd"}, "unknown option '-x'"},
        {{"--scale"}, "--scale wants a whole number from 1 to 10"},
        {{"--scale", "0"}, "--scale wants a whole number from 1 to 10"},
        {{"--scale", "2x"}, "--scale wants a whole number from 1 to 10"},
        {{"--scale", "11"}, "--scale wants a whole number from 1 to 10"},
        {{"a.ssd", "b.ssd"}, "one disc image at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ProgramRun run = RunIn(tree, Dummy, c.args, 5);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("ravlox: ") + c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: ravlox"), std::string::npos) << run.err;
    }
}

TEST(CommandLine, WithoutADisplayTheProgramSaysSoAndFails)
{
    WholeTree tree;
    ProgramRun run = RunIn(tree, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy",
                           {}, 10);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("No display to open a window on"), std::string::npos) << run.err;
}

// Ten seconds of the test OS: quiet, nothing on standard output and nothing
// but errors on standard error (there are none), so no statistics line.
TEST(CommandLine, QuietWithoutVerbose)
{
    WholeTree tree;
    ProgramRun run = RunIn(tree, Dummy, {}, 11);
    EXPECT_EQ(run.status, 124);  // still running: timeout's status
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// --verbose, or SET verbose = yes, brings the diagnostics back: the
// statistics line every second, the start-up's progress, the sound's set-up,
// the toolkit's start and the shutdown.
TEST(CommandLine, VerboseBringsTheDiagnostics)
{
    WholeTree tree;
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "--verbose" : "SET verbose = yes");
        WriteText(tree.file("startup.cnf"), way == 0 ? "" : "SET verbose = yes\n");
        ProgramRun run = RunIn(tree, Dummy, way == 0 ? std::vector<std::string>{"--verbose"}
                                                    : std::vector<std::string>{}, 2);
        EXPECT_GE(Count(run.out, "\nframe = "), 1u) << run.out;
        EXPECT_NE(run.out.find("Ran startup script '"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Sound:\nfreq="), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("running at_exit."), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("EG initialized."), std::string::npos) << run.err;
    }
    // Said by the script, verbose stops from there; but --verbose stands
    // against the script, as the command line's scale does.
    WriteText(tree.file("startup.cnf"), "SET verbose = yes\nSET verbose = no\n");
    ProgramRun quiet = RunIn(tree, Dummy, {}, 2);
    EXPECT_NE(quiet.out.find("Setting verbose to yes.\n"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("Setting verbose to no.\n"), std::string::npos) << quiet.out;
    EXPECT_EQ(Count(quiet.out, "frame = "), 0u) << quiet.out;
    EXPECT_EQ(Count(quiet.out, "running at_exit."), 0u) << quiet.out;
    ProgramRun verbose = RunIn(tree, Dummy, {"--verbose"}, 2);
    EXPECT_GE(Count(verbose.out, "frame = "), 1u) << verbose.out;
}

// Without an audio device one line says so, once, and the samples with
// nowhere to go are never reported as an overrun.
TEST(CommandLine, WithoutSoundOneLineSaysSo)
{
    WholeTree tree;
    ProgramRun quiet = RunIn(tree, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=nosuchdevice", {}, 2);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(Count(quiet.err, "runs without sound"), 1u) << quiet.err;
    EXPECT_EQ(Count(quiet.err, "\n"), 1u) << quiet.err;
    ProgramRun verbose =
        RunIn(tree, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=nosuchdevice", {"--verbose"}, 4);
    EXPECT_GE(Count(verbose.out, "frame = "), 2u) << verbose.out;
    EXPECT_EQ(Count(verbose.out, "OVERRUN"), 0u) << verbose.out;
    EXPECT_EQ(Count(verbose.err, "runs without sound"), 1u) << verbose.err;
}

}  // namespace
