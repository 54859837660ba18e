// The machine's window on the outside world.
//
// Everything the emulated machine needs from the host goes through this one
// table: message boxes, the millisecond clock and the pacing wait, the audio
// ring, host screen lines, flushing written files to storage and ending the
// program. The SDL host
// installs its own table at start-up; tests and the headless runner use the
// plain table (services_plain.h). Nothing here is called per instruction, so
// the indirect calls cost nothing that matters.
#pragma once

#include <cstdint>

struct HostServices {
    // Modal message or question box. type: 0 error/notice, 1 question,
    // 2 outcome. Null captions are closed up as the toolkit does; returns the
    // number (1-4) of the button chosen.
    int (*MessageBox)(int type, const char* title, const char* text,
                      const char* button1, const char* button2,
                      const char* button3, const char* button4,
                      int default_button);

    // Millisecond clock (wraps at 2^32) and the pacing wait on it.
    uint32_t (*GetTicks)();
    void (*WaitMilliseconds)(uint32_t ms);

    // Audio: (re)open the device for a generation rate, push finished 8-bit
    // unsigned mono samples, and report how many are waiting to be played.
    int (*OpenAudio)(int rate);
    void (*CloseAudio)();
    void (*PushSamples)(const uint8_t* samples, int count);
    int (*SoundBufferedCount)();

    // Host screen: pointer to line y (clamped to 0..239) of the 320x240
    // 8-bit display, and locking around direct pixel access.
    uint8_t* (*HostLinePointer)(int y);
    void (*LockDisplay)();
    void (*UnlockDisplay)();
    // A drawn field is complete: show it (a window needs telling; the
    // handheld's hardware surface shows every pixel as it is written).
    void (*UpdateDisplay)();

    // Make a file just written survive a power cut. created_file is 1 when
    // the file did not exist before, so its directory entry is flushed too.
    // Returns 1 on success.
    int (*FlushToStorage)(const char* path, int created_file);

    // End the program now with this exit status: the emulated program asked
    // to leave, a ROM could not be loaded, the user chose to quit. The
    // program's tables do it with exit; it must not return. Tests install
    // one that throws, to see the end without ending the test.
    void (*EndProgram)(int status);
};

// Ends the program at once through the table in force.
[[noreturn]] void EndProgramNow(int status);

// The message box's closing-up of missing captions, in place: with no
// captions at all a single "OK" remains. Shared by every implementation so
// that button numbers mean the same everywhere.
void CloseUpMessageBoxButtons(const char* buttons[4]);

// The button that has the focus when a box opens: default_button when it
// names a present button, otherwise the right-most (highest-numbered) one.
int FocusedMessageBoxButton(const char* const buttons[4], int default_button);

// The table in force. Never null: it starts as the plain table.
extern const HostServices* Host;

// Installs a table; null puts the plain table back.
void InstallHostServices(const HostServices* services);
