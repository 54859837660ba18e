// The steps that drive and read the GUI: the open windows and the on-screen
// keyboard as text, idle time in a window, and the demonstration windows.
#include <cstdio>
#include <string>

#include "controls/virtualkeyboard.h"
#include "demo.h"
#include "dialogs/fileselector.h"
#include "dialogs/textentry.h"
#include "gui/describe.h"
#include "gui/window.h"
#include "runner.h"

namespace {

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

const StepDef GuiRows[] = {
    {"--print-gui", nullptr, "print the open windows, top first, with their widgets", InWindow,
     nullptr,
     [](Runner&, const Step&) {
         std::fputs(GuiText().c_str(), stdout);
         return ExitOk;
     }},
    {"--expect-gui", "TEXT", "exit 4 unless what --print-gui prints contains TEXT", InWindow,
     nullptr,
     [](Runner&, const Step& step) {
         return ExpectText(GuiText(), step.text, "the open windows do not show");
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
         return ExpectText(vkbd_describe(), step.text, "the keyboard does not show", "\n");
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
         if (!ParseWhole(v, 0, 86400000, step.number))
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
         if (!ParseWhole(v, 0, 100000, step.number))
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
};

}  // namespace

const StepGroup GuiSteps = GroupOf(GuiRows);
