#include "host/frontend.h"

#include <cstring>
#include <string>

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

int SetDefaultPaths(const char* start_dir)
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
    for (const Default& d : defaults)
        if (std::strlen(start_dir) + std::strlen(d.suffix) > static_cast<size_t>(PathSettingMax))
            return 0;
    for (const Default& d : defaults)
        SetPathSetting(d.setting, (std::string(start_dir) + d.suffix).c_str());
    return 1;
}
