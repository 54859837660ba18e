#include "core/frontend.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "video/render.h"

FrontEndState* FrontEnd = nullptr;

FrontEndState* CreateFrontEndState()
{
    static FrontEndState state;
    if (!FrontEnd) {
        state = FrontEndState{};
        FrontEnd = &state;
    }
    return FrontEnd;
}

void SetFlipped(FrontEndState* state)
{
    if (!state)
        return;
    state->Flipped = 1;
    PixelTablesValid = 0;
}

void ClearFlipped(FrontEndState* state)
{
    if (!state)
        return;
    state->Flipped = 0;
    PixelTablesValid = 0;
}

int IsFlipped(const FrontEndState* state) { return state ? state->Flipped : 0; }

void ShowKeyboardFlag(FrontEndState* state)
{
    if (state)
        state->KeyboardShown = 1;
}

void HideKeyboardFlag(FrontEndState* state)
{
    if (state)
        state->KeyboardShown = 0;
}

int IsKeyboardShown(const FrontEndState* state) { return state ? state->KeyboardShown : 0; }

void SetCapsLockLed(FrontEndState* state, int on)
{
    if (state)
        state->CapsLockLed = on ? 1 : 0;
}

void SetShiftLockLed(FrontEndState* state, int on)
{
    if (state)
        state->ShiftLockLed = on ? 1 : 0;
}

void SetThirdLed(FrontEndState* state, int on)
{
    if (state)
        state->ThirdLed = on ? 1 : 0;
}

int GetCapsLockLed(const FrontEndState* state) { return state ? state->CapsLockLed : 0; }
int GetShiftLockLed(const FrontEndState* state) { return state ? state->ShiftLockLed : 0; }
int GetThirdLed(const FrontEndState* state) { return state ? state->ThirdLed : 0; }

char BASE_DIR[PathSettingMax + 1];
char GUI_FONT_LOC[PathSettingMax + 1];
char GUI_OWL_LOC[PathSettingMax + 1];
char ROM_CONFIG_LOC[PathSettingMax + 1];
char ROMS_DIR[PathSettingMax + 1];
char DEFAULT_CONFIG_LOC[PathSettingMax + 1];
char FORCED_CONFIG_LOC[PathSettingMax + 1];
char DISC_IMAGES_DIR[PathSettingMax + 1];
char SAVES_DIR[PathSettingMax + 1];
char KBD_MAPPINGS_DIR[PathSettingMax + 1];
char VIRTUAL_KEYBOARD_LOC[PathSettingMax + 1];

int SetPathSetting(char* setting, const char* value)
{
    size_t length = std::strlen(value);
    if (length > static_cast<size_t>(PathSettingMax))
        return 0;
    std::memcpy(setting, value, length + 1);
    return 1;
}

int SetDefaultPaths(const char* start_dir, size_t* longest)
{
    struct Default {
        char* setting;
        const char* suffix;
    };
    static const Default defaults[] = {
        {BASE_DIR, "/"},
        {GUI_FONT_LOC, "/resources/font5x8.bmp"},
        {GUI_OWL_LOC, "/resources/owl.bmp"},
        {ROM_CONFIG_LOC, "/config/romimg.rc"},
        {ROMS_DIR, "/roms/"},
        {DEFAULT_CONFIG_LOC, "/config/default.kbd"},
        {FORCED_CONFIG_LOC, "/config/forced.kbd"},
        {DISC_IMAGES_DIR, "/discs/"},
        {SAVES_DIR, "/saves/"},
        {KBD_MAPPINGS_DIR, "/kbd/"},
        {VIRTUAL_KEYBOARD_LOC, "/resources/newvirtualkeyboard.bmp"},
    };
    // Check every default first so that a failure changes nothing.
    size_t most = 0;
    for (const Default& d : defaults)
        most = std::max(most, std::strlen(start_dir) + std::strlen(d.suffix));
    if (longest)
        *longest = most;
    if (most > static_cast<size_t>(PathSettingMax))
        return 0;
    for (const Default& d : defaults)
        SetPathSetting(d.setting, (std::string(start_dir) + d.suffix).c_str());
    return 1;
}
