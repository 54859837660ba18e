// Saving and loading the whole machine from the menu and the headless
// runner: the state file written whole or not at all (a temporary beside
// it, checked, flushed, renamed over the old one), read and checked in full
// before the running machine is touched, and afterwards drive 0's disc put
// back with its mapping files and SHIFT let go, as after a new game.
//
// The machine layer (state/savestate.h) turns the machine into a file's
// bytes and back; here are the files, the dialogs and what the front end
// does around a load.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

#include "state/savestate.h"

// A state file larger than this is not one of ours (the largest we write,
// with all sixteen banks of sideways RAM, is under 300 KB).
constexpr std::size_t StateFileMax = 4 * 1024 * 1024;

// Between the groups of chunks while saving from the menu (stage k of 7),
// and after the file is on the card: the progress dialog's pauses, so that
// the user sees it move.
constexpr int StateStageWaitMs = 100;
constexpr int StateSavedWaitMs = 500;

// ---- Without dialogs (the runner; and the work inside the dialogs' forms)

// Serialises the machine and writes it to path whole, or leaves whatever
// was there as it was. False with a one-line reason ("File too large") on
// failure. stage_done (may be null) is handed to the serialiser.
bool WriteStateFile(const char* path, StateChunks chunks, std::string* reason,
                    void (*stage_done)(int stage, void* context) = nullptr,
                    void* context = nullptr);

// Reads a state file (a regular file of at most StateFileMax bytes) and
// restores the machine from it. False with a one-line reason when the file
// cannot be read or is not a state we can load: the running machine is
// then exactly as it was. On success drive 0's disc is put back with its
// mapping files (AfterStateLoaded) before this returns.
bool ReadStateFile(const char* path, std::string* reason);

// What follows every successful restore: drive 0's disc inserted again with
// load_disc_with_config (the image and the mapping files read again; a
// missing mapping file is said on standard output but gives no box), then
// BootShiftHeld cleared and SHIFT (row 0, column 0) released, so that the
// restored machine does not see the auto-boot's SHIFT.
void AfterStateLoaded();

// ---- The menu's forms, with their questions, progress and boxes

// Asks before overwriting an existing file; shows the progress dialog on
// `display` (none when it is null) while the chunks are made; then tells
// the outcome in a box: "Saving state succeeded:", or "Saving state
// FAILED:" with the reason, the old file kept. 1 when the state was saved.
int SaveState(SDL_Surface* display, const char* path);

// Loads the state in path: on success the machine continues from it; on
// failure a "Load state:" box says why and the machine runs on untouched.
// 1 when the state was loaded.
int LoadState(const char* path);
