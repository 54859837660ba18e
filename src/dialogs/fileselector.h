// The file selector: choosing a disc image or a saved state from any folder,
// or naming a new one, with nothing but the stick. Each folder is shown as a
// list box of a cancel entry, the save-as-new entries (when saving), the
// parent entry, the subfolders and the files of the wanted types; choosing a
// subfolder opens it as a new level, the parent entry goes back up.
//
// Every purpose (load state, save state, a disc for drive 0 or 1, load and
// run a disc, create a blank disc) keeps its chain of levels from one call to
// the next, so the next call shows the folder and the cursor the user left.
// The chains live from start-up (FileSelector_Init) to shutdown
// (FileSelector_FreeAll).
#pragma once

#include <SDL.h>

#include "dialogs/listbox.h"

// The first byte of every entry: its kind. It is also the font character
// drawn as the entry's icon, and it sorts the groups into this order.
enum : int {
    FILESELECTOR_CANCEL = 5,
    FILESELECTOR_SAVE_AS = 6,
    FILESELECTOR_PARENT = 7,
    FILESELECTOR_DIRECTORY = 8,
    FILESELECTOR_FILE = 9,
};

// A path buffer, its terminating zero included.
constexpr int FILESELECTOR_PATH_SIZE = 1024;
// Files with longer names are not listed (a box says so).
constexpr int FILESELECTOR_NAME_MAX = 55;
// The comma-separated list of wanted extensions, and how many it may name.
constexpr int FILESELECTOR_EXTENSIONS_MAX = 40;
constexpr int FILESELECTOR_EXTENSION_COUNT = 10;

// A chosen path, or the empty string for none.
using FileSelectorResult = char[FILESELECTOR_PATH_SIZE];
// An entry's name (the text after its kind byte and blank).
using FileSelectorName = char[EG_LISTBOX_TEXT_MAX + 1];

// One folder of a chain.
struct SelectorLevel {
    EG_ListBox* list;                    // never null once the level is in a chain
    char path[FILESELECTOR_PATH_SIZE];   // absolute, ending in "/"
    Sint32 spare;
    SelectorLevel* parent;               // the level this one was opened from
    SelectorLevel* child;                // the level opened from this one
    int names_left_out;                  // files whose names an entry cannot hold
    bool told;                           // and the box saying so has been shown
};

enum class FileSelectorPurpose : int {
    LoadState, SaveState, CreateBlank, LoadDisc, InsertDisc0, InsertDisc1, Save, Count
};

// The list box of one folder: null, with the reason on standard error where
// there is one, for a missing surface or folder, a bad extension list, or a
// folder that cannot be read. save_mode adds a save-as entry per extension.
// A wanted file whose name is longer than FILESELECTOR_NAME_MAX is left out
// and counted in *names_left_out (when given); the level's list says so in
// one box when it is first shown.
EG_ListBox* FileTypes(SDL_Surface* surface, const char* directory, const char* title,
                      const char* extensions, int save_mode, int* names_left_out = nullptr);

// Runs a selection for the purpose whose chain *state holds, starting at
// start_directory when it has none (a relative one is taken from the working
// directory). reset 1 throws the old chain away and only prepares the new
// first level, showing nothing. The path chosen, or "", is left in result.
void SelectorLevel_Create(SelectorLevel** state, SDL_Surface* surface, const char* start_directory,
                          const char* title, const char* extensions, int save_mode, int reset,
                          FileSelectorResult& result);

// Runs the level's list and returns the kind of entry chosen (a list backed
// out of counts as cancel), its name in `name` (for save-as: the extension
// with its dot). *name_cut, when given, is set when the name was longer than
// an entry holds, so that what `name` says is not the folder's real name.
int SelectorLevel_Choose(SelectorLevel* level, FileSelectorName& name, bool* name_cut = nullptr);

// Frees the level and every level below it, unlinking it from its parent.
void SelectorLevel_Free(SelectorLevel* level);

// Start-up: no purpose has a chain (any left from before are freed).
void FileSelector_Init();

// The purposes' selections; directory is where a purpose with no chain
// starts (DISC_IMAGES_DIR for discs, SAVES_DIR for states).
void FileSelector_LoadState(SDL_Surface* surface, const char* directory, const char* extensions,
                            FileSelectorResult& result);
void FileSelector_InsertDisc0(SDL_Surface* surface, const char* directory, const char* extensions,
                              FileSelectorResult& result);
void FileSelector_InsertDisc1(SDL_Surface* surface, const char* directory, const char* extensions,
                              FileSelectorResult& result);
void FileSelector_LoadDisc(SDL_Surface* surface, const char* directory, const char* extensions,
                           FileSelectorResult& result);
void FileSelector_Save(SDL_Surface* surface, const char* directory, const char* extensions,
                       FileSelectorResult& result);
// A name chosen here throws away the load-state and save-state chains (they
// are built again, by FileSelector_RefreshStates, to show the new file).
void FileSelector_SaveState(SDL_Surface* surface, const char* directory, const char* extensions,
                            FileSelectorResult& result);
// A name chosen here throws away the three disc chains, which would not
// show the new image.
void FileSelector_CreateBlank(SDL_Surface* surface, const char* directory, const char* extensions,
                              FileSelectorResult& result);

// After a state was saved or loaded: the save-state and load-state chains
// built again at directory, each with its cursor on state_file when that
// file is in it. Nothing for an empty path.
void FileSelector_RefreshStates(SDL_Surface* surface, const char* directory, const char* extensions,
                                const char* state_file);

// Shutdown: every chain freed.
void FileSelector_FreeAll();

// The purpose's current level, or null (for tests and the headless runner).
SelectorLevel* FileSelector_Current(FileSelectorPurpose purpose);

// The folder whose list has this window, or null (for the headless runner).
const char* FileSelector_FolderOfWindow(const EG_Window* window);
