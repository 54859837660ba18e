#include "host/main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/sysvia.h"
#include "controls/config.h"
#include "controls/keyhold.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "controls/virtualkeyboard.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "disc/disc8271.h"
#include "core/services_plain.h"
#include "core/support.h"
#include "dialogs/fileselector.h"
#include "dialogs/messagebox.h"
#include "gui/graphics.h"
#include "gui/input.h"
#include "gui/modal.h"
#include "gui/palette.h"
#include "host/host.h"
#include "host/gamepad.h"
#include "host/pad.h"
#include "host/window.h"
#include "pages/keyboardmapper.h"
#include "pages/ravlox_pages.h"
#include "video/render.h"

namespace {

// Event-loop state (StraightSeen lives with the stick modes).
bool QuitFlag = false;
int LedCountdown = 0;

// ---- The virtual keyboard -------------------------------------------------------

// Its picture, which brings the display's palette; a picture that is not
// there may be stood in for by the options' own (the headless runner's
// build picture).
bool InitVirtualKeyboard(const StartUpOptions& options)
{
    if (options.fallback_keyboard && !RegularFile(VIRTUAL_KEYBOARD_LOC) &&
        RegularFile(options.fallback_keyboard))
        SetPathSetting(VIRTUAL_KEYBOARD_LOC, options.fallback_keyboard);
    return vkbd_load(DisplaySurface) == 1;
}

// The window's own events (resizing, Alt+Return) are taken, and the
// gamepad's and the virtual pad's become the handheld's button events.
void TranslateHostEvent(SDL_Event* event)
{
    if (WindowEvent(event))
        return;
    GamepadTranslateEvent(event);
    PadTranslateEvent(event);
}

// ---- The toolkit ---------------------------------------------------------------

// The toolkit with the configured font; a font that is not there may be
// stood in for by the options' own (the headless runner's build font).
bool StartToolkit(const StartUpOptions& options)
{
    if (options.fallback_font && !RegularFile(GUI_FONT_LOC) && RegularFile(options.fallback_font))
        SetPathSetting(GUI_FONT_LOC, options.fallback_font);
    // The modal loops see the window's own events handled, and the
    // gamepad's and the virtual pad's as the handheld's buttons, except
    // Page Up and Down: there they page the list and move the text entry's
    // cursor, as on any desktop, rather than change the volume.
    EG_ModalLoop_HostEventHook = [](SDL_Event* event) {
        NoteHostInput(*event);
        const bool key = event->type == SDL_KEYDOWN || event->type == SDL_KEYUP;
        if (key && (event->key.keysym.sym == SDLK_PAGEUP || event->key.keysym.sym == SDLK_PAGEDOWN))
            return;
        TranslateHostEvent(event);
    };
    return EG_Initialize(GUI_FONT_LOC) == EG_TRUE;
}

int CurrentCpuClock() { return CurrentClock; }

void SetToolkitFlipped(int flipped) { flipped ? EG_Graphics_SetFlipped() : EG_Graphics_ClearFlipped(); }

// The options of the desktop's window, gamepad and terminal.
bool HostOption(const char* name, const char* value)
{
    return WindowOption(name, value) || GamepadOption(name, value) || VerboseOption(name, value);
}

// What the configuration files change in the host layer.
const ConfigHooks HostConfigHooks = {SetCpuClock, CurrentCpuClock, SetVolume, GetVolume,
                                     SetToolkitFlipped, HostOption};

// What the menu reads of the host layer, and its way out of the program.
const MenuHooks HostMenuHooks = {CurrentCpuClock, GetVolume, RequestQuit};

// Releases the SHIFT the program held down for a disc's auto-boot.
void ReleaseBootShift()
{
    if (FrontEnd && FrontEnd->BootShiftHeld) {
        FrontEnd->BootShiftHeld = 0;
        HostMatrixKey(0, 0, false);
    }
}

void ToggleOrientation()
{
    SetOrientation(!IsFlipped(FrontEnd));
    ClearDisplay(0);
    // The keyboard moves to the other end of the screen, turned round.
    if (IsKeyboardShown(FrontEnd))
        vkbd_draw();
}

// The main menu, over the game: the machine stands still until it is
// left, then the picture comes back with the next fields drawn.
void RunMenu()
{
    // A key pressed on the virtual keyboard would stay down all through
    // the menu: its button's release goes to the menu.
    vkbd_release_pressed();
    // A SHIFT held for a disc's boot would stay down all through the menu.
    if (FrontEnd)
        FrontEnd->BootShiftHeld = 0;
    HostMatrixKey(0, 0, false);
    vkbd_sync_latches();  // a latched Shift went with it
    SetPaused(true);
    run_main_menu();
    SetPaused(false);
    ClearDisplay(0);
    if (IsKeyboardShown(FrontEnd))
        HideKeyboardFlag(FrontEnd);
    // The menu took every release meant for the machine.
    ReleaseUnheldKeys(Latches::Keep);
}

void HandleKeyDown(const SDL_KeyboardEvent& key)
{
    switch (key.keysym.sym) {
    case SDLK_F2: ToggleOrientation(); return;
    case SDLK_F1: RunMenu(); return;
    case SDLK_F11: vkbd_toggle(); return;
    default: break;
    }
    if (IsKeyboardShown(FrontEnd))
        return;
    ReleaseBootShift();
    int row, column;
    if (translate_key(key.keysym.sym, &row, &column)) {
        HostMatrixKey(row, column, true);
    } else if (row == -2) {
        // BREAK: the processor and the disc controller only; memory,
        // ROMs and the other chips keep their state.
        ResetCpu();
        Disc8271Reset();
    }
}

// A handheld button, by the rules in their order: the volume buttons
// (also while the on-screen keyboard is up), START, the release of a boot
// SHIFT, then the mapped buttons and the stick.
void HandleButton(int button, bool down)
{
    const int volume = GetVolume();
    if (down && volume >= 0) {
        // Steps of 10, kept within 0-100 (a volume of 95 goes to 100).
        if (button == PadVolUp && get_button_key(PadVolUp) == KeyCodeVolume && volume <= 99)
            SetVolume(volume + 10 > 100 ? 100 : volume + 10);
        if (button == PadVolDown && get_button_key(PadVolDown) == KeyCodeVolume && volume > 0)
            SetVolume(volume - 10 < 0 ? 0 : volume - 10);
    }
    // START's release shows and hides the on-screen keyboard; while it is
    // shown, the buttons drive it instead (DriveKeyboard).
    if (button == PadStart && !down)
        vkbd_toggle();
    if (IsKeyboardShown(FrontEnd))
        return;
    ReleaseBootShift();
    if (button >= PadSelect && button <= PadClick)
        press_key_code(down, get_button_key(button));
    else if (button >= PadUp && button <= PadUpRight)
        stick_button_event(button, down);
    // START presses no key.
}

void Trace(const char* text)
{
    if (VkbdTrace)
        std::printf("%s\n", text);
}

// While the keyboard is shown every event drives it too: the buttons (and
// cursor keys) become GUI commands, and the commands move, press and
// release its keys; close opens the menu.
void DriveKeyboard(const SDL_Event& event)
{
    Trace("got here");
    const int command = button_command(event);
    if (command < 0) {
        Trace("calling button_translateevent");
        button_translateevent(&event, IsFlipped(FrontEnd) ? EG_TRUE : EG_FALSE);
        return;
    }
    if (VkbdTrace)
        std::printf("user event %d\n", command);
    switch (command) {
    case GUI_LEFT: Trace("left"); vkbd_move(VKBD_LEFT); break;
    case GUI_RIGHT: Trace("right"); vkbd_move(VKBD_RIGHT); break;
    case GUI_UP: Trace("up"); vkbd_move(VKBD_UP); break;
    case GUI_DOWN: Trace("down"); vkbd_move(VKBD_DOWN); break;
    case GUI_CLOSE: RunMenu(); break;
    case GUI_SELECT_PRESSED: vkbd_press(); break;
    case GUI_SELECT_RELEASED: vkbd_release(); break;
    default: break;
    }
}

// Also while the on-screen keyboard is shown: a key held when it came up
// must not stay down.
void HandleKeyUp(const SDL_KeyboardEvent& key)
{
    int row, column;
    if (translate_key(key.keysym.sym, &row, &column))
        HostMatrixKey(row, column, false);
}

}  // namespace

// Every box the machine and the controls show is the toolkit's, answered
// with the stick and buttons. Before the toolkit has its font (start-up
// before the font is loaded), the plain box on standard error stands in.
int ToolkitMessageBox(int type, const char* title, const char* text, const char* button1,
                      const char* button2, const char* button3, const char* button4,
                      int default_button)
{
    if (!DisplaySurface || !EG_Graphics_GetFont())
        return PlainHostServices()->MessageBox(type, title, text, button1, button2, button3,
                                               button4, default_button);
    const int answer = EG_MessageBox(DisplaySurface, type, title, text, button1, button2,
                                     button3, button4, default_button);
    // The log a script or a user reads afterwards.
    const char* b[4] = {button1, button2, button3, button4};
    CloseUpMessageBoxButtons(b);
    std::fprintf(stderr, "[message box] %s %s [", title ? title : "", text ? text : "");
    for (int i = 0; i < 4; ++i)
        if (b[i])
            std::fprintf(stderr, "%s%s%s", i ? " " : "", i + 1 == answer ? "*" : "", b[i]);
    std::fprintf(stderr, "]\n");
    // The box took the events meant for the machine: no key stays down
    // because its release went to the box (one still held stays), and a
    // latch goes with its key.
    if (FrontEnd)
        FrontEnd->BootShiftHeld = 0;
    ReleaseUnheldKeys(Latches::Release);
    vkbd_sync_latches();
    return answer;
}

void SetOrientation(bool flipped)
{
    // The picture and the toolkit turn together.
    if (flipped)
        SetFlipped(FrontEnd);
    else
        ClearFlipped(FrontEnd);
    SetToolkitFlipped(flipped);
}

uint8_t* HostLinePointer(FrontEndState* state, int y)
{
    static uint8_t nowhere[320];
    if (y < 0)
        y = 0;
    if (y > 239)
        y = 239;
    if (state)
        state->CurrentLine = y;
    if (!DisplaySurface)
        return nowhere;
    return static_cast<uint8_t*>(DisplaySurface->pixels) + DisplaySurface->pitch * y;
}

void BuildColourMap(FrontEndState* state)
{
    static const uint8_t rgb[8][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (!state || !DisplaySurface)
        return;
    for (int i = 0; i < 8; ++i)
        state->ColourMap[i] =
            static_cast<uint8_t>(SDL_MapRGB(DisplaySurface->format, rgb[i][0], rgb[i][1], rgb[i][2]));
}

void InstallDefaultPalette()
{
    if (!DisplaySurface)
        return;
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{ToolkitPalette[i].r, ToolkitPalette[i].g, ToolkitPalette[i].b, 0};
    SDL_SetPalette(DisplaySurface, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, 256);
}

StartUpResult StartUp(int argc, char** argv, const StartUpOptions& options)
{
    std::printf("\nVersion: Ravlox 0.5-1 for GP2X\n");
    LetWritesFailPastSizeLimit();
    if (!InitHost())
        return StartUpResult::HostFailed;
    SetCpuClock(200);
    StartMixer();
    std::printf("Volume set to %d.\n", GetVolume());
    MapSystemRegisters();

    // Before the script, so that its orientation option turns the screen too.
    CreateFrontEndState();
    reset_stick_state();
    InstallConfigHooks(&HostConfigHooks);
    StickButtonQuery = JoystickButtonState;
    if (!run_startup_script(argc > 0 ? argv[0] : nullptr, options.start_dir)) {
        std::fprintf(stderr, "No start directory: the program cannot start.\n");
        Shutdown();
        return StartUpResult::FrontEndFailed;
    }

    if (!StartToolkit(options)) {
        std::fprintf(stderr, "EG failed to initialize! Quitting.\n");
        Shutdown();
        return StartUpResult::FrontEndFailed;
    }
    if (Verbose())
        std::fprintf(stderr, "EG initialized.\n");
    InstallMenuHooks(&HostMenuHooks);
    if (!create_menu_pages(DisplaySurface)) {
        std::fprintf(stderr, "Couldn't create the GUI.\n");
        Shutdown();
        return StartUpResult::FrontEndFailed;
    }
    button_initrepeat();
    if (!InitVirtualKeyboard(options)) {
        std::fprintf(stderr, "Couldn't initialize the virtual keyboard.\n");
        Shutdown();
        return StartUpResult::FrontEndFailed;
    }

    if (options.load_roms)
        BuildMachine();
    else
        ResetChips();
    BuildColourMap(FrontEnd);
    FileSelector_Init();
    if (argc > 1)
        load_disc_with_config(argv[1]);
    button_setrepeatinterval(GUI_REPEAT_DEFAULT);

    QuitFlag = false;
    LedCountdown = 0;
    StraightSeen = 0;
    return StartUpResult::Ready;
}

void HandleEvent(SDL_Event event)
{
    NoteHostInput(event);
    TranslateHostEvent(&event);
    if (event.type == SDL_NOEVENT)
        return;
    switch (event.type) {
    case SDL_KEYDOWN: HandleKeyDown(event.key); break;
    case SDL_KEYUP: HandleKeyUp(event.key); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: HandleButton(event.jbutton.button, event.type == SDL_JOYBUTTONDOWN); break;
    case SDL_QUIT: QuitFlag = true; break;
    default: break;
    }
    // A closed window ends the program: it is not the close command that
    // would open the menu over the keyboard.
    if (IsKeyboardShown(FrontEnd) && event.type != SDL_QUIT)
        DriveKeyboard(event);
}

void RunBatch()
{
    PumpHostKeys();
    ExecuteInstructions();
    if (IsKeyboardShown(FrontEnd)) {
        button_repeattick();
        // The virtual keyboard's LEDs, every sixth batch.
        if (--LedCountdown < 0) {
            vkbd_update_leds();
            LedCountdown = 5;
        }
    }
}

bool HandlePendingEvent(EventSource source)
{
    SDL_Event event;
    const bool pending = source == EventSource::HostAndQueue
                             ? SDL_PollEvent(&event) != 0
                             : SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0;
    if (!pending)
        return false;
    HandleEvent(event);
    return true;
}

bool EventLoopIteration()
{
    // Host events always come before emulation.
    if (HandlePendingEvent())
        return true;
    RunBatch();
    return !QuitFlag;
}

void RequestQuit() { QuitFlag = true; }

bool QuitRequested() { return QuitFlag; }

void Shutdown()
{
    std::printf("running at_exit.\n");
    ClearDisplay(0);
    FileSelector_FreeAll();
    vkbd_free();
    CloseSystemRegisters();
    destroy_menu_pages();
    destroy_bbc_keyboard_page();
    EG_Quit();
    SDL_Quit();
    DisplaySurface = nullptr;
    Joystick = nullptr;
    CloseMixer();
    std::printf("loading GP2X menu.\n");
    std::fflush(stdout);
#if RAVLOX_GP2X
    if (RunningOnTheHandheld() && chdir("/usr/gp2x") == 0)
        execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
#endif
    // On a desktop there is no menu program to return to: the caller exits.
}

namespace {

const char Version[] = "Ravlox 0.5-1";

const char Usage[] =
    "usage: ravlox [--scale N] [--fullscreen] [--verbose] [disc-image]\n"
    "       ravlox --help | --version\n"
    "\n"
    "A BBC Micro Model B. A disc image (.ssd or .dsd, absolute or in the disc\n"
    "folder) is inserted with its mapping file and booted with SHIFT held.\n"
    "\n"
    "  --scale N     the window 320x240 times N at start (1-10; 3 by default)\n"
    "  --fullscreen  start fullscreen\n"
    "  --verbose     print the progress, settings and trace lines too\n"
    "\n"
    "Keys: the keyboard is the BBC's, key by key by position.\n"
    "  F1            the menu              Pause        BREAK\n"
    "  F11 or START  on-screen keyboard    F2           turn the picture round\n"
    "  Alt+Return    fullscreen and back   the window   resize it at will\n"
    "  The keypad is the handheld's pad: 8/2/4/6 (and 7/9/1/3) the stick,\n"
    "  5 stick press, 0 A, . B, / X, * Y, Home L, End R, Enter START,\n"
    "  + SELECT, Page Up/Down volume. A gamepad (joystick 0) works beside it:\n"
    "  d-pad or left stick the stick, buttons 0-7 A B X Y L R SELECT START.\n"
    "\n"
    "Files, under the start directory (the working directory, or the program's\n"
    "when startup.cnf is there): startup.cnf, config/romimg.rc naming the ROM\n"
    "images, which go in roms/ (the Acorn OS and BASIC are not included),\n"
    "config/default.kbd and config/forced.kbd (button mappings, read before\n"
    "and after a disc's own NAME.kbd, beside the disc or in kbd/), discs/,\n"
    "saves/.\n"
    "\n"
    "Environment: TolmDiscLoad (or TolmDiscLoad0), TolmDiscLoad1 = D|S:tracks:file\n"
    "load discs at start; TolmDiscWrites makes both drives writable;\n"
    "TolmVideoRefreshFreq = N draws one field in N.\n";

// What the command line asks for. A bad one is said with the usage, and
// the program ends with status 2 before anything starts.
struct CommandLine {
    const char* disc = nullptr;
    bool verbose = false;
    bool fullscreen = false;
    int scale = 0;  // 0: not given
    bool help = false;
    bool version = false;
    std::string error;
};

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    bool options = true;
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            line.help = true;
        } else if (options && arg == "--version") {
            line.version = true;
        } else if (options && arg == "--verbose") {
            line.verbose = true;
        } else if (options && arg == "--fullscreen") {
            line.fullscreen = true;
        } else if (options && arg == "--scale") {
            char* end = nullptr;
            const long scale = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || !*argv[i + 1] || *end || scale < 1 || scale > MaxWindowScale)
                line.error = "--scale wants a whole number from 1 to " +
                             std::to_string(MaxWindowScale);
            else
                line.scale = static_cast<int>(scale);
            ++i;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            line.error = "unknown option '" + arg + "'";
        } else if (line.disc) {
            line.error = "one disc image at most ('" + std::string(line.disc) + "', then '" +
                         arg + "')";
        } else {
            line.disc = argv[i];
        }
    }
    return line;
}

}  // namespace

int RavloxMain(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "ravlox: %s\n\n%s", line.error.c_str(), Usage);
        return 2;
    }
    if (line.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s\n", Version);
        return 0;
    }
#if !RAVLOX_GP2X
    if (line.verbose)
        SetVerbose(true, true);
    else
        SetVerbose(false);
    if (line.scale)
        SetWindowScale(line.scale, true);
    if (line.fullscreen)
        SetFullscreen(true);
#endif
    static HostServices services = *SdlHostServices();
    services.MessageBox = ToolkitMessageBox;
    InstallHostServices(&services);
    char* start_argv[] = {argc > 0 ? argv[0] : nullptr, const_cast<char*>(line.disc), nullptr};
    switch (StartUp(line.disc ? 2 : 1, start_argv, StartUpOptions{})) {
    case StartUpResult::HostFailed:
#if RAVLOX_GP2X
        return 0;  // the handheld's launcher takes over
#else
        return 1;  // no display, say: said, and a failure for whoever started it
#endif
    case StartUpResult::FrontEndFailed: return 1;
    case StartUpResult::Ready: break;
    }
    while (EventLoopIteration()) {
    }
    Shutdown();
    return 0;
}
