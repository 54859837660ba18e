// The front-end state shared by the renderers, the key and stick handling and
// the virtual keyboard, and the configured paths. No SDL types here: the
// machine layer reads both.
#pragma once

#include <cstddef>
#include <cstdint>

struct FrontEndState {
    int CurrentLine;     // host screen line last handed out
    int KeyboardShown;   // the virtual keyboard is on screen
    int Flipped;         // the screen orientation is flipped
    int ThirdLed;        // never set; the virtual keyboard shows it off
    int ShiftLockLed;    // inverse of addressable-latch bit 7
    int CapsLockLed;     // inverse of addressable-latch bit 6
    uint8_t ColourMap[8];  // host pixels of black, red, green, yellow,
                           // blue, magenta, cyan, white
    int BootShiftHeld;   // SHIFT held down by the program for auto-boot
};

// Published once created (early in start-up); null before. Never freed.
extern FrontEndState* FrontEnd;

// Creates the record (cleared) on the first call and publishes it; later
// calls return the same record.
FrontEndState* CreateFrontEndState();

// Orientation: also invalidates the bitmap renderer's tables.
void SetFlipped(FrontEndState* state);
void ClearFlipped(FrontEndState* state);
int IsFlipped(const FrontEndState* state);

void ShowKeyboardFlag(FrontEndState* state);
void HideKeyboardFlag(FrontEndState* state);
int IsKeyboardShown(const FrontEndState* state);

// The keyboard LEDs the virtual keyboard shows; setters store 0 or 1.
void SetCapsLockLed(FrontEndState* state, int on);
void SetShiftLockLed(FrontEndState* state, int on);
void SetThirdLed(FrontEndState* state, int on);
int GetCapsLockLed(const FrontEndState* state);
int GetShiftLockLed(const FrontEndState* state);
int GetThirdLed(const FrontEndState* state);

// Path settings: texts of at most PathSettingMax characters.
constexpr int PathSettingMax = 256;
extern char BASE_DIR[PathSettingMax + 1];
extern char GUI_FONT_LOC[PathSettingMax + 1];
extern char GUI_OWL_LOC[PathSettingMax + 1];
extern char ROM_CONFIG_LOC[PathSettingMax + 1];
extern char ROMS_DIR[PathSettingMax + 1];
extern char DEFAULT_CONFIG_LOC[PathSettingMax + 1];
extern char FORCED_CONFIG_LOC[PathSettingMax + 1];
extern char DISC_IMAGES_DIR[PathSettingMax + 1];
extern char SAVES_DIR[PathSettingMax + 1];
extern char KBD_MAPPINGS_DIR[PathSettingMax + 1];
extern char VIRTUAL_KEYBOARD_LOC[PathSettingMax + 1];

// Stores value in a path setting. A value longer than the setting holds is
// refused (returns 0, setting unchanged) rather than cut to another name.
int SetPathSetting(char* setting, const char* value);

// Every path gets its default under start_dir (given without a trailing
// "/"). Returns 0, changing nothing, when a default would not fit.
// longest, when given, is set to the length of the longest path it makes
// (also when that does not fit).
int SetDefaultPaths(const char* start_dir, size_t* longest = nullptr);
