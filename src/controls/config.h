// The startup script and the configuration (.kbd) files: one line format
// of SET options and button mappings; the paths; loading a disc with its
// mapping files; writing a game's configuration beside its disc.
#pragma once

#include <cstdio>
#include <string>

// What the options change that lives in the host layer (the processor
// clock, the volume) or in the toolkit (its orientation); the host installs
// the real ones at start-up. Null entries are skipped.
struct ConfigHooks {
    void (*SetCpuClock)(int mhz);
    int (*GetCpuClock)();  // last clock set, 0 when never set
    void (*SetVolume)(int volume);
    int (*GetVolume)();
    void (*SetToolkitFlipped)(int flipped);
    // Any other option the host knows (its window, gamepad, terminal): true
    // when it took the name.
    bool (*HostOption)(const char* name, const char* value);
};
void InstallConfigHooks(const ConfigHooks* hooks);

// A line is what one read of at most this many characters returns; a longer
// line is taken as several.
constexpr int ConfigLineMax = 511;

// Reads a configuration stream to its end, line by line, then rebuilds the
// held-key slots.
void read_config_stream(std::FILE* file);

// Opens, reads and closes a file; false when it cannot be opened.
bool load_config_file(const char* path);

// An option line: name and value of "SET name = value", applied; false when
// the line is not one (so "SET" without "=" is not).
bool split_set_line(const char* line);
// One option by name (any case); an unknown name is ignored, a bad value
// leaves its setting as it was. Messages go to standard output.
void apply_set_option(const char* name, const char* value);

// 1 (the default): a disc loaded with no mapping file of its own says so
// in a box; 0 (SET mapping_warning = off): only on standard output.
extern int MappingWarning;

// Finds the start directory (the working directory, or the program's own
// when "startup.cnf" is there and not in the working directory), gives every
// path its default under it and runs the script. start_dir, when given, is
// used instead of searching.
// False, after saying so, when the start directory is too long for the
// paths under it: nothing was set or read, and nothing can be started.
bool run_startup_script(const char* program_path, const char* start_dir = nullptr);

// The start directory found by the last run_startup_script.
const char* StartDirectory();

// The default mapping file, the disc's own (beside it or in the mappings
// folder) and the forced one, in that order; the disc (when given and not
// empty) is loaded into drive 0 and booted with SHIFT held. 1 on success, 0
// when a given image could not be loaded.
int load_disc_with_config(const char* image_path);
// The same after a state has been loaded: a missing mapping file is said on
// standard output only, with no box to answer over the restored machine.
int load_disc_with_config_quietly(const char* image_path);

// Writes the present configuration beside the disc in drive 0. 1 when
// written.
// reason, when given, is set on a failure to what went wrong, in words for
// the user.
int write_game_configuration(std::string* reason = nullptr);

