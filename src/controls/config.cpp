#include "controls/config.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "chips/sysvia.h"
#include "controls/keymap.h"
#include "controls/stick.h"
#include "core/support.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "core/frontend.h"
#include "core/services.h"
#include "video/render.h"

int MappingWarning = 1;

namespace {

ConfigHooks Hooks = {};
std::string FoundStartDirectory;

// Only a regular file is read (OpenRegularFile); anything else counts as
// missing.
bool Readable(const std::string& path)
{
    ScopedFile file(OpenRegularFile(path.c_str()));
    return file.f != nullptr;
}

std::string FindStartDirectory(const char* program_path)
{
    char cwd[PathSettingMax + 1];
    std::string working = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (Readable(working + "/startup.cnf"))
        return working;
    if (program_path) {
        std::string program(program_path);
        std::string::size_type slash = program.rfind('/');
        if (slash != std::string::npos) {
            std::string dir = program.substr(0, slash);
            if (Readable(dir + "/startup.cnf"))
                return dir;
        }
    }
    return working;
}

// The white space the reader strips: space, tab, vertical tab, form feed,
// carriage return and line feed.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* SkipBlanks(const char* text)
{
    while (*text && IsBlank(*text))
        ++text;
    return text;
}

void Trim(std::string& text)
{
    std::string::size_type end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    std::string::size_type start = 0;
    while (start < end && IsBlank(text[start]))
        ++start;
    text = text.substr(start, end - start);
}

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameWord(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b))
            return false;
    return *a == *b;
}

bool EndsWithIgnoringCase(const std::string& text, const char* tail)
{
    size_t length = std::strlen(tail);
    return text.size() >= length && SameWord(text.c_str() + text.size() - length, tail);
}

// Decimal as atoi reads it; text that is not a number is 0. Kept within int.
int OptionNumber(const char* value)
{
    long number = std::strtol(value, nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

void Line(const char* text) { std::printf("%s\n", text); }

struct PathOption {
    const char* key;
    const char* name;
    char* setting;
    bool directory;
};

const PathOption PathOptions[] = {
    {"gui_font_loc", "GUI_FONT_LOC", GUI_FONT_LOC, false},
    {"gui_owl_loc", "GUI_OWL_LOC", GUI_OWL_LOC, false},
    {"roms_config_loc", "ROM_CONFIG_LOC", ROM_CONFIG_LOC, false},
    {"roms_dir", "ROMS_DIR", ROMS_DIR, true},
    {"default_config_loc", "DEFAULT_CONFIG_LOC", DEFAULT_CONFIG_LOC, false},
    {"forced_config_loc", "FORCED_CONFIG_LOC", FORCED_CONFIG_LOC, false},
    {"disc_images_dir", "DISC_IMAGES_DIR", DISC_IMAGES_DIR, true},
    {"saves_dir", "SAVES_DIR", SAVES_DIR, true},
    {"kbd_mappings_dir", "KBD_MAPPINGS_DIR", KBD_MAPPINGS_DIR, true},
    {"virtual_keyboard_loc", "VIRTUAL_KEYBOARD_LOC", VIRTUAL_KEYBOARD_LOC, false},
};

// A relative value lives under BASE_DIR. A result too long for the setting
// is refused rather than cut: the shortened path would name another file.
void SetPathOption(const PathOption& option, const char* value)
{
    std::string path = value[0] == '/' ? std::string(value) : std::string(BASE_DIR) + value;
    if (option.directory && !path.empty() && path.back() != '/')
        path += '/';
    if (path.size() > static_cast<size_t>(PathSettingMax) ||
        !SetPathSetting(option.setting, path.c_str())) {
        std::printf("Path for %s is too long (%zu characters, at most %d): not changed.\n",
                    option.name, path.size(), PathSettingMax);
        return;
    }
    std::printf("Setting %s to \"%s\"\n", option.name, option.setting);
}

void SetDriveTab(int drive, const char* name, const char* value)
{
    if (SameWord(value, "ro")) {
        std::printf("Setting DF%d R/W tab to Read only.\n", drive);
        SetDriveWritable(drive, 0);
    } else if (SameWord(value, "rw")) {
        std::printf("Setting DF%d R/W tab to Read/Write.\n", drive);
        SetDriveWritable(drive, 1);
    } else if (drive == 0) {
        std::printf("'%s' '%s' Invalid DF0 read/write tab state, please enter either 'ro' or "
                    "'rw'.\n",
                    name, value);
    } else {
        Line("Invalid DF1 read/write tab state, please enter either 'ro' or 'rw'.");
    }
}

void FailedDiscBox(const std::string& text)
{
    Host->MessageBox(0, "Loading disc image failed:", text.c_str(), "Continue", nullptr, nullptr,
                     nullptr, 0);
}

const char* const MissingDiscText =
    "The supplied command line disc image filename does not exist on the filesystem.\n\n"
    "Please check the filename is correct.\n\n"
    "(Remember GP2X filenames are case sensitive. So MyImage does not equal 'myimage'.)";

const char* const WrongExtensionText =
    "The supplied command line disc image filename does not have an .ssd or .dsd file "
    "extension.\n\n"
    "Only disc images ending in .ssd or .dsd are compatible with this version of Ravlox.";

const char* const NoMappingText =
    "There does not seem to be a keyboard mapping file associated with this disc image.\n\n"
    "So falling back to default values instead.\n\n"
    "In order to play this game, you may need to reconfigure some of the GP2X buttons "
    "manually.\n\n"
    "Once you have mapped the correct keys, press the 'Save game configuration' button on the "
    "main menu to store them for next time.\n\n"
    "To stop this message for all discs, put this line in startup.cnf:\n"
    "SET mapping_warning = off";

std::string FileName(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The image path has to fit the drive's remembered path, and the mapping
// file's path in the mappings folder a path setting. Both are checked before
// anything is loaded, so that a refused disc changes nothing.
bool PathsFit(const std::string& image, const std::string& in_folder)
{
    if (image.size() > static_cast<size_t>(DriveImagePathMax)) {
        std::printf("Disc image path is too long (%zu characters, at most %d); not loaded: %s\n",
                    image.size(), DriveImagePathMax, image.c_str());
        FailedDiscBox(Format("The disc image path is too long (%zu characters, at most %d can be "
                             "used), so the image was not loaded:\n\n'%s'",
                             image.size(), DriveImagePathMax, image.c_str()));
        return false;
    }
    if (in_folder.size() > static_cast<size_t>(PathSettingMax)) {
        std::printf("Mapping file path is too long (%zu characters, at most %d); disc not "
                    "loaded: %s\n",
                    in_folder.size(), PathSettingMax, in_folder.c_str());
        FailedDiscBox(Format("The path of this disc image's mapping file would be too long (%zu "
                             "characters, at most %d can be used), so the image was not "
                             "loaded:\n\n'%s'",
                             in_folder.size(), PathSettingMax, in_folder.c_str()));
        return false;
    }
    return true;
}

// Step 2 of loading a disc: the image, its own mapping file and SHIFT for
// the auto-boot. False when the image was not loaded. mapping_box: a
// missing mapping file is also said in a box, not only on standard output.
bool LoadDiscAndMapping(const char* image_path, bool mapping_box)
{
    std::string full = image_path[0] == '/' ? std::string(image_path)
                                            : std::string(DISC_IMAGES_DIR) + image_path;
    std::printf("Trying to load disc image: '%s'\n", full.c_str());

    const std::string problem = DiscImageFileProblem(full.c_str());
    if (problem == DiscImageMissing) {
        Line("Disc image does not exist.");
        FailedDiscBox(MissingDiscText);
        return false;
    }
    if (!problem.empty()) {
        std::printf("Disc image cannot be loaded: %s.\n", problem.c_str());
        FailedDiscBox(Format("The disc image cannot be loaded: %s.\n\n'%s'", problem.c_str(),
                             BoxPath(full).c_str()));
        return false;
    }
    const bool single = EndsWithIgnoringCase(full, ".ssd");
    if (!single && !EndsWithIgnoringCase(full, ".dsd")) {
        FailedDiscBox(WrongExtensionText);
        return false;
    }

    // Both names end in ".ssd" or ".dsd" here, so the last four characters
    // are the extension.
    const std::string beside = full.substr(0, full.size() - 4) + ".kbd";
    const std::string name = FileName(full);
    const std::string in_folder =
        std::string(KBD_MAPPINGS_DIR) + name.substr(0, name.size() - 4) + ".kbd";
    if (!PathsFit(full, in_folder))
        return false;

    const int loaded = single ? LoadSingleSidedImage(full.c_str(), 0, 0, DiscTracks)
                              : LoadDoubleSidedImage(full.c_str(), 0, DiscTracks);
    if (!loaded)
        return false;  // the image code has said why

    if (load_config_file(beside.c_str())) {
        std::printf("Loaded mapping file '%s'.\n", beside.c_str());
    } else if (load_config_file(in_folder.c_str())) {
        std::printf("Loaded mapping file '%s'.\n", in_folder.c_str());
    } else {
        Line("Unable to determine a mapping file for this disc image, falling back to defaults.");
        if (mapping_box && MappingWarning)
            Host->MessageBox(0, "No associated mapping file found:", NoMappingText, "Continue",
                             nullptr, nullptr, nullptr, 0);
    }

    // SHIFT stays down for the auto-boot until the first button event.
    CreateFrontEndState()->BootShiftHeld = 1;
    MatrixKeyDown(0, 0);
    return true;
}

const char* PlacementWord(int placement)
{
    switch (placement) {
    case 0: return "CENTERED";
    case 1: return "TOP";
    case 2: return "BOTTOM";
    default: return "SCALED";
    }
}

const char* StickWord(int mode)
{
    switch (mode) {
    case StickHorizontal: return "HORIZONTAL";
    case StickVertical: return "VERTICAL";
    case StickMulti: return "MULTI";
    default: return "SMART";
    }
}

const char* const NormalButtons[] = {"LEFT", "RIGHT", "UP", "DOWN", "CLICK", "A", "B",
                                     "X", "Y", "L", "R", "SELECT", "VOLUP", "VOLDOWN"};

void WriteButtons(std::string& text, const char* prefix)
{
    for (const char* button : NormalButtons) {
        std::string name = std::string(prefix) + button;
        text += Format("%s=%s\n", name.c_str(),
                       keycode_to_name(get_mapping(buttonname_to_code(name.c_str()))));
    }
}

// Editors that write UTF-8 may begin the file with a byte-order mark
// (EF BB BF). It is no part of the first line, which would otherwise start
// with three bytes that make it no option, mapping or comment. Bytes that
// only begin like a mark are kept in kept (at most two; the count is
// returned) for the first line to start with.
size_t SkipByteOrderMark(std::FILE* file, char* kept)
{
    static const unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    size_t matched = 0;
    while (matched < sizeof mark) {
        const int c = std::fgetc(file);
        if (c == EOF)
            break;
        if (c != mark[matched]) {
            std::ungetc(c, file);
            break;
        }
        ++matched;
    }
    if (matched == sizeof mark)
        return 0;
    for (size_t i = 0; i < matched; ++i)
        kept[i] = static_cast<char>(mark[i]);
    return matched;
}

}  // namespace

void InstallConfigHooks(const ConfigHooks* hooks)
{
    Hooks = hooks ? *hooks : ConfigHooks{};
}

// ---- Reading ---------------------------------------------------------------------

void read_config_stream(std::FILE* file)
{
    if (!file)
        return;
    char buffer[ConfigLineMax + 1];
    size_t kept = SkipByteOrderMark(file, buffer);
    for (;;) {
        // The first read goes on after the bytes kept, so that a line is at
        // most ConfigLineMax characters with or without a mark before it.
        if (!std::fgets(buffer + kept, static_cast<int>(sizeof buffer - kept), file)) {
            if (kept == 0)
                break;
            buffer[kept] = '\0';
        }
        kept = 0;
        buffer[std::strcspn(buffer, "\r\n")] = '\0';
        const char* line = SkipBlanks(buffer);
        if (*line == '#')
            continue;
        if (split_set_line(line))
            continue;
        const char* equals = std::strchr(line, '=');
        if (!equals)
            continue;
        // Both names exactly as written: no blanks are removed around "=".
        char button[ConfigLineMax + 1];
        const size_t length = static_cast<size_t>(equals - line);
        std::memcpy(button, line, length);
        button[length] = '\0';
        const char* key = equals + 1;
        std::printf("gp2x = %s, sdlk = %s\n", button, key);
        apply_mapping(buttonname_to_code(button), keyname_to_code(key));
    }
    rebuild_held_slots();
}

bool load_config_file(const char* path)
{
    ScopedFile file(OpenRegularFile(path));
    if (!file.f)
        return false;
    read_config_stream(file.f);
    return true;
}

bool split_set_line(const char* line)
{
    if (!line)
        return false;
    line = SkipBlanks(line);
    if (Fold(line[0]) != 's' || Fold(line[1]) != 'e' || Fold(line[2]) != 't')
        return false;
    const char* equals = std::strchr(line + 3, '=');
    if (!equals)
        return false;  // "SET" alone: ignored, and no mapping either
    std::string name, value;
    try {
        name.assign(line + 3, equals);
        value.assign(equals + 1);
    } catch (const std::bad_alloc&) {
        Line("*** Unable to process SET option. Not enough RAM.");
        return false;
    }
    Trim(name);
    Trim(value);
    apply_set_option(name.c_str(), value.c_str());
    return true;
}

void apply_set_option(const char* name, const char* value)
{
    if (!name || !value)
        return;
    if (SameWord(name, "speed")) {
        int mhz = OptionNumber(value);
        if (mhz < 100 || mhz > 240) {
            Line("Invalid processor speed, please enter a value between 100 and 240 MHz.");
            return;
        }
        std::printf("Setting processor speed to %d\n", mhz);
        if (Hooks.SetCpuClock)
            Hooks.SetCpuClock(mhz);
    } else if (SameWord(name, "volume")) {
        int volume = OptionNumber(value);
        if (volume < 0 || volume > 100) {
            Line("Invalid volume, please enter a value between 0 and 100.");
            return;
        }
        volume &= ~1;  // the mixer moves in steps of two
        std::printf("Setting volume to %d\n", volume);
        if (Hooks.SetVolume)
            Hooks.SetVolume(volume);
    } else if (SameWord(name, "disable_cursor")) {
        if (SameWord(value, "1") || SameWord(value, "true") || SameWord(value, "yes") ||
            SameWord(value, "y")) {
            CursorDisabled = 1;
            Line("Setting hardware cursor to: DISABLED");
        } else {
            CursorDisabled = 0;
            Line("Setting hardware cursor to: ENABLED");
        }
    } else if (SameWord(name, "mapping_warning")) {
        // Off silences only the box: the line on standard output stays.
        static const char* const words[][2] = {
            {"on", "off"}, {"yes", "no"}, {"1", "0"}, {"true", "false"}};
        for (const auto& pair : words) {
            for (int off = 0; off < 2; ++off) {
                if (SameWord(value, pair[off])) {
                    MappingWarning = !off;
                    std::printf("Setting the missing mapping file box to: %s\n", off ? "OFF" : "ON");
                    return;
                }
            }
        }
        Line("Invalid mapping_warning, please enter either 'on' or 'off'.");
    } else if (SameWord(name, "vscale")) {
        static const struct {
            const char* word;
            const char* said;
            int placement;
        } placements[] = {
            {"centered", "centered", 0}, {"centred", "centered", 0}, {"top", "top", 1},
            {"bottom", "bottom", 2},     {"scaled", "scaled", 3},
        };
        for (const auto& p : placements) {
            if (SameWord(value, p.word)) {
                std::printf("Setting screen centering to: %s.\n", p.said);
                SetVerticalPlacement(p.placement);
                return;
            }
        }
        Line("Invalid vscale, please enter 'centered', 'centred', 'top', 'bottom' or 'scaled'.");
    } else if (SameWord(name, "orientation")) {
        if (SameWord(value, "normal")) {
            Line("Setting screen orientation to normal.");
            ClearFlipped(FrontEnd);
            if (Hooks.SetToolkitFlipped)
                Hooks.SetToolkitFlipped(0);
        } else if (SameWord(value, "flipped")) {
            Line("Setting screen orientation to flipped.");
            SetFlipped(FrontEnd);
            if (Hooks.SetToolkitFlipped)
                Hooks.SetToolkitFlipped(1);
        } else {
            Line("Invalid screen orientation, please enter either 'normal' or 'flipped'.");
        }
    } else if (SameWord(name, "fd0_tab")) {
        SetDriveTab(0, name, value);
    } else if (SameWord(name, "fd1_tab")) {
        SetDriveTab(1, name, value);
    } else if (SameWord(name, "stick")) {
        static const struct {
            const char* word;
            const char* said;
            int mode;
        } modes[] = {
            {"smart", "SMART", StickSmart},
            {"multi", "MULTI", StickMulti},
            {"horizontal", "HORIZONTAL", StickHorizontal},
            {"vertical", "VERTICAL", StickVertical},
        };
        for (const auto& m : modes) {
            if (SameWord(value, m.word)) {
                std::printf("Setting stick to %s mode.\n", m.said);
                clear_stick_state();
                set_stick_mode(m.mode);
                return;
            }
        }
        Line("Invalid stick mode, please enter either 'smart', 'multi', 'horizontal' or "
             "'vertical'.");
    } else if (Hooks.HostOption && Hooks.HostOption(name, value)) {
        return;
    } else {
        for (const PathOption& option : PathOptions) {
            if (SameWord(name, option.key)) {
                SetPathOption(option, value);
                return;
            }
        }
        // Any other name is ignored without a word.
    }
}

// ---- Start-up and loading discs ------------------------------------------------

bool run_startup_script(const char* program_path, const char* start_dir)
{
    std::string dir = start_dir ? start_dir : FindStartDirectory(program_path);
    // Kept without its trailing "/"; the root directory becomes "", so that
    // BASE_DIR is "/".
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    size_t longest = 0;
    if (!SetDefaultPaths(dir.c_str(), &longest)) {
        std::printf("The start directory '%s' is too long: the paths under it would be up to %zu "
                    "characters long, and at most %d can be used. Nothing can be started from "
                    "it.\n",
                    dir.c_str(), longest, PathSettingMax);
        return false;
    }
    FoundStartDirectory = dir;
    MappingWarning = 1;  // the script's own default; only a SET line turns it off
    for (int drive = 0; drive < DiscDrives; ++drive)
        DriveImagePath[drive][0] = '\0';

    const std::string script = std::string(BASE_DIR) + "startup.cnf";
    if (load_config_file(script.c_str()))
        std::printf("Ran startup script '%s'.\n", script.c_str());
    else
        std::printf("Unable to load startup script '%s'.\n", script.c_str());

    load_disc_with_config(nullptr);
    return true;
}

const char* StartDirectory() { return FoundStartDirectory.c_str(); }

namespace {

int LoadDiscWithConfig(const char* image_path, bool mapping_box)
{
    // Copied first: a path option in the default file may change it.
    std::string defaults = DEFAULT_CONFIG_LOC;
    if (load_config_file(defaults.c_str()))
        std::printf("Loaded default keyboard mapping file '%s'.\n", defaults.c_str());
    else
        std::printf("Unable to load default keyboard mapping file '%s'.\n", defaults.c_str());

    int result = 1;
    if (image_path && image_path[0] != '\0' && !LoadDiscAndMapping(image_path, mapping_box))
        result = 0;

    std::string forced = FORCED_CONFIG_LOC;
    if (load_config_file(forced.c_str()))
        std::printf("Loaded default force mapping file '%s'.\n", forced.c_str());
    else
        std::printf("Unable to load force keyboard mapping file '%s'.\n", forced.c_str());
    return result;
}

}  // namespace

int load_disc_with_config(const char* image_path) { return LoadDiscWithConfig(image_path, true); }

int load_disc_with_config_quietly(const char* image_path)
{
    return LoadDiscWithConfig(image_path, false);
}

// ---- Writing ---------------------------------------------------------------------

int write_game_configuration(std::string* reason)
{
    const auto failed = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return 0;
    };
    const std::string image = DriveImagePath[0];
    if (image.empty())
        return failed("no disc is in drive 0");
    // Only a "." in the file's own name counts: one in a folder name would
    // put the file somewhere else altogether.
    const std::string::size_type dot = image.rfind('.');
    const std::string::size_type slash = image.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        Line("Illegal disc is loaded in drive 0! This shouldn't happen.");
        return failed("the disc in drive 0 has no file extension to put the mapping file beside");
    }
    const std::string path = image.substr(0, dot) + ".kbd";

    std::string text = "# !Ravlox-2x-kbd-config-file (v=0.5-1)\n# \n";
    text += Format("# For: %s\n\n", FileName(image).c_str());
    text += "# General configuration options:\n";
    const int clock = Hooks.GetCpuClock ? Hooks.GetCpuClock() : 0;
    if (clock != 0)
        text += Format("SET SPEED=%d\n", clock);
    text += Format("SET VSCALE=%s\n", PlacementWord(VerticalPlacement));
    text += Format("SET ORIENTATION=%s\n", IsFlipped(FrontEnd) ? "FLIPPED" : "NORMAL");
    text += Format("SET DISABLE_CURSOR=%s\n", CursorDisabled ? "YES" : "NO");
    text += Format("SET STICK=%s\n", StickWord(get_stick_mode()));
    text += Format("SET FD0_TAB=%s\n", DriveWritable[0] == 1 ? "RW" : "RO");
    text += Format("SET FD1_TAB=%s\n", DriveWritable[1] == 1 ? "RW" : "RO");
    text += "\n# Normal buttons:\n";
    WriteButtons(text, "");
    text += "\n# Flipped buttons:\n";
    WriteButtons(text, "R_");
    text += "\n";

    // Through a temporary beside it, flushed, then renamed over it: a save
    // that fails (a full card, a folder in the way) leaves the old file as
    // it was, never a half-written one.
    const WholeFile file = {path.c_str(), text.data(), text.size()};
    std::string why;
    switch (WriteFilesWhole(&file, 1, &why)) {
    case WriteFilesResult::Written: break;
    case WriteFilesResult::CannotOpen:
        std::printf("Unable to open/create '%s'\n", path.c_str());
        return failed(Format("'%s' could not be created: %s", path.c_str(), why.c_str()));
    case WriteFilesResult::CannotWrite:
        std::printf("Unable to write '%s'\n", path.c_str());
        return failed(Format("'%s' could not be written: %s", path.c_str(), why.c_str()));
    }
    if (reason)
        reason->clear();
    return 1;
}
