// The program: start-up in its fixed order, the event loop (one host event
// or one batch of emulation per iteration) and shutdown. The headless
// runner uses the same pieces.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/frontend.h"

struct StartUpOptions {
    const char* start_dir = nullptr;  // given: used instead of searching for it
    bool load_roms = true;            // false: memory is filled another way
    // A font for the toolkit when the configured one is not there (the
    // headless runner gives the build's own).
    const char* fallback_font = nullptr;
    // The same for the virtual keyboard's picture.
    const char* fallback_keyboard = nullptr;
};

enum class StartUpResult {
    Ready,           // the loop may run
    HostFailed,      // the program ends with status 0 (message printed)
    FrontEndFailed,  // shutdown has run; the program ends with status 1
};

StartUpResult StartUp(int argc, char** argv, const StartUpOptions& options);

// Handles one host event.
void HandleEvent(SDL_Event event);

// One batch of emulation and the steps that follow it.
void RunBatch();

// Where the next event comes from: the program has SDL gather the host's
// input into the queue first; the headless runner, with no window or
// joystick to hear from, takes only what has been posted to the queue
// (gathering would cost it a system call or two every batch).
enum class EventSource { HostAndQueue, QueueOnly };

// The next pending host event, taken from SDL's queue and handled; false
// when the queue was empty.
bool HandlePendingEvent(EventSource source = EventSource::HostAndQueue);

// One iteration of the event loop: the next pending host event if there is
// one, otherwise a batch. False once a batch has run with quit requested.
// (The headless runner makes its iterations from the same two pieces.)
bool EventLoopIteration();

void RequestQuit();
bool QuitRequested();

// The shutdown sequence. On the handheld it does not return.
void Shutdown();

// The whole program: start-up, loop, shutdown; returns the exit status.
int RavloxMain(int argc, char** argv);

// Host screen line y (clamped to 0-239), remembered in CurrentLine.
uint8_t* HostLinePointer(FrontEndState* state, int y);

// The host's message box: the toolkit's box on the display (the plain box
// on standard error until the toolkit has its font), logged on standard
// error once answered; afterwards no BBC key is left held down.
int ToolkitMessageBox(int type, const char* title, const char* text, const char* button1,
                      const char* button2, const char* button3, const char* button4,
                      int default_button);

// Turns the picture and the toolkit upside down, or back.
void SetOrientation(bool flipped);

// ColourMap from the display's palette.
void BuildColourMap(FrontEndState* state);

// The shared palette (gui/palette.h): the eight BBC colours at indices 0-7
// and the toolkit's colours after them. The virtual keyboard's picture
// brings its palette at start-up (ours is this one).
void InstallDefaultPalette();
