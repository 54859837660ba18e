#include "dialogs/fileselector.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/services.h"
#include "dialogs/fileselector_saveas.h"
#include "dialogs/messagebox.h"

namespace {

SelectorLevel* States[static_cast<int>(FileSelectorPurpose::Count)] = {};

SelectorLevel*& State(FileSelectorPurpose purpose) { return States[static_cast<int>(purpose)]; }

// Between one folder's list and the next, so that the screen settles.
constexpr Uint32 LevelChangeWait = 100;

constexpr const char* BoxTitle = "File selector:";

// printf into a buffer of known size: false, with the buffer holding what
// fitted, when the text was longer.
template <size_t N>
bool Format(char (&out)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));

template <size_t N>
bool Format(char (&out)[N], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, N, format, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) < N;
}

bool EndsWithSlash(const char* path)
{
    const size_t n = std::strlen(path);
    return n > 0 && path[n - 1] == '/';
}

const char* SlashAfter(const char* path) { return EndsWithSlash(path) ? "" : "/"; }

void Notice(SDL_Surface* surface, const char* text)
{
    EG_MessageBox(surface, 0, BoxTitle, text, "Continue", nullptr, nullptr, nullptr, 1);
}

void CannotOpenStart(SDL_Surface* surface, const char* directory)
{
    char text[1536];
    Format(text,
           "Unable to open a directory named:\n\n'%s'.\n\nPlease check the value of "
           "DISC_IMAGES_DIR.\n\n(It's probably in ./config/default.kbd).",
           directory);
    Notice(surface, text);
}

// A file's path that would not fit.
void CannotUse(SDL_Surface* surface, const char* path)
{
    char text[1536];
    Format(text, "Unable to open '%s'.\n\nThe path is too long.", path);
    Notice(surface, text);
}

// An entry holds only the start of a longer name: that is some other
// folder's name, or none.
void FolderNameTooLong(SDL_Surface* surface, const char* shown)
{
    char text[1536];
    Format(text, "This folder's name is longer than the file selector can hold (%d characters), "
                 "so it cannot be opened from here:\n\n'%s...'",
           EG_LISTBOX_TEXT_MAX - 2, shown);
    Notice(surface, text);
}

void CannotOpen(SDL_Surface* surface, const char* directory)
{
    char text[1536];
    Format(text, "Unable to open '%s' directory. Failed to create directory entry list.", directory);
    Notice(surface, text);
}

// ---- Reading a folder ---------------------------------------------------------------

// The wanted extensions, split out of a copy of the list.
struct Extensions {
    char text[FILESELECTOR_EXTENSIONS_MAX + 2];
    const char* items[FILESELECTOR_EXTENSION_COUNT];
    int count;
};

bool SplitExtensions(const char* list, Extensions& out)
{
    out.count = 0;
    const size_t n = list ? std::strlen(list) : 0;
    if (n == 0 || n > static_cast<size_t>(FILESELECTOR_EXTENSIONS_MAX)) {
        std::fputs("FileTypes: Source string is empty.\n", stderr);
        std::fputs("Failed to create File Type list.\n", stderr);
        return false;
    }
    std::memcpy(out.text, list, n + 1);
    if (out.text[n - 1] != ',') {
        out.text[n] = ',';
        out.text[n + 1] = '\0';
    }
    char* start = out.text;
    for (char* p = out.text; *p; ++p) {
        if (*p != ',')
            continue;
        *p = '\0';
        // An empty piece (",," in the list) names nothing.
        if (*start && out.count < FILESELECTOR_EXTENSION_COUNT)
            out.items[out.count++] = start;
        start = p + 1;
    }
    return true;
}

// The text after the name's last dot is one of the extensions, letter case
// and all.
bool Wanted(const char* name, const Extensions& extensions)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    for (int i = 0; i < extensions.count; ++i)
        if (std::strcmp(dot + 1, extensions.items[i]) == 0)
            return true;
    return false;
}

enum class Kind { Folder, File, Other };

// Folders and plain files are offered; links (to either), devices, pipes
// and sockets are not. A file system that does not say asks lstat.
Kind Classify(const char* directory, const dirent* entry)
{
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
        char path[FILESELECTOR_PATH_SIZE];
        struct stat st;
        if (!Format(path, "%s%s%s", directory, SlashAfter(directory), entry->d_name) ||
            lstat(path, &st) != 0)
            return Kind::Other;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    return type == DT_DIR ? Kind::Folder : type == DT_REG ? Kind::File : Kind::Other;
}

bool AddEntry(EG_ListBox* list, int kind, const char* text, Sint32 value1)
{
    FileSelectorName item;
    Format(item, "%c %s", kind, text);  // cut to what an entry holds
    return EG_ListBox_AddItem(list, item, value1, 0) == EG_TRUE;
}

// One box for a listing, however many names it left out.
void TellNamesLeftOut(SDL_Surface* surface, SelectorLevel* level)
{
    if (!level || level->names_left_out <= 0 || level->told)
        return;
    level->told = true;
    char text[1536];
    if (level->names_left_out == 1)
        Format(text, "One file name in this folder is too long to display in the file selector "
                     "(at most %d characters), so it was left out of the list.",
               FILESELECTOR_NAME_MAX);
    else
        Format(text, "%d file names in this folder are too long to display in the file selector "
                     "(at most %d characters), so they were left out of the list.",
               level->names_left_out, FILESELECTOR_NAME_MAX);
    Notice(surface, text);
}

// A name as it is printed: control bytes (a name may hold any but '/' and
// NUL) written as \xNN, so that they cannot act on the terminal.
std::string Printable(const char* name)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p < 0x20 || *p == 0x7F || *p == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", *p);
            out += escape;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

bool IsTopFolder(const char* directory)
{
    return directory[0] == '\0' || std::strcmp(directory, "/") == 0;
}

// The entry's name: its text after the kind byte and the blank.
const char* EntryName(const char* text)
{
    return text && text[0] && text[1] ? text + 2 : "";
}

// ---- Levels ------------------------------------------------------------------------------

// A level for the folder (a path ending in "/" that fits) with its list, or
// null when the folder cannot be listed.
SelectorLevel* NewLevel(SDL_Surface* surface, const char* directory, const char* title,
                        const char* extensions, int save_mode)
{
    SelectorLevel* level = static_cast<SelectorLevel*>(std::calloc(1, sizeof(SelectorLevel)));
    if (!level)
        return nullptr;
    if (!Format(level->path, "%s%s", directory, SlashAfter(directory)) ||
        !(level->list = FileTypes(surface, level->path, title, extensions, save_mode,
                                  &level->names_left_out))) {
        std::free(level);
        return nullptr;
    }
    return level;
}

// The start folder made absolute, so that the parent entry always has a
// folder above it to build; false when it does not fit.
bool AbsoluteFolder(const char* start, char (&out)[FILESELECTOR_PATH_SIZE])
{
    if (char* real = realpath(start, nullptr)) {
        const bool fits = Format(out, "%s%s", real, SlashAfter(real));
        std::free(real);
        return fits;
    }
    // Not there (or not reachable): kept as given, and listing it fails.
    return Format(out, "%s", start);
}

// The folder above path ("/a/b/" gives "/a/"; "/" gives "").
void ParentPath(const char* path, char (&out)[FILESELECTOR_PATH_SIZE])
{
    Format(out, "%s", path);
    size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == '/')
        out[--n] = '\0';
    char* slash = std::strrchr(out, '/');
    if (slash)
        slash[1] = '\0';
    else
        out[0] = '\0';
}

SelectorLevel* TopOf(SelectorLevel* level)
{
    while (level && level->parent)
        level = level->parent;
    return level;
}

void FreeChain(SelectorLevel*& state)
{
    SelectorLevel_Free(TopOf(state));
    state = nullptr;
}

void Wait() { Host->WaitMilliseconds(LevelChangeWait); }

void Hide(SelectorLevel* level)
{
    if (level && level->list)
        EG_ListBox_Hide(level->list);
}

void Run(FileSelectorPurpose purpose, SDL_Surface* surface, const char* directory,
         const char* title, const char* extensions, int save_mode, FileSelectorResult& result)
{
    SelectorLevel_Create(&State(purpose), surface, directory, title, extensions, save_mode, 0,
                         result);
}

}  // namespace

EG_ListBox* FileTypes(SDL_Surface* surface, const char* directory, const char* title,
                      const char* extensions, int save_mode, int* names_left_out)
{
    if (names_left_out)
        *names_left_out = 0;
    if (!surface || !directory) {
        std::fputs("Not enough information provided to open file selector.\n", stderr);
        return nullptr;
    }
    EG_ListBox* list = EG_ListBox_New(surface);
    if (!list) {
        std::fputs("Failed to create File Selector.\n", stderr);
        return nullptr;
    }
    char full_title[256];
    Format(full_title, "%s: %s", title ? title : "", directory);
    EG_ListBox_SetTitle(list, full_title);
    EG_ListBox_SetAlignment(list, -1);

    Extensions wanted;
    if (!SplitExtensions(extensions, wanted)) {
        EG_ListBox_Free(list);
        return nullptr;
    }
    DIR* dir = opendir(directory);
    if (!dir) {
        EG_ListBox_Free(list);
        return nullptr;
    }
    bool ok = AddEntry(list, FILESELECTOR_CANCEL, "(Cancel)", 0);
    if (save_mode) {
        for (int i = 0; ok && i < wanted.count; ++i) {
            char text[64];
            Format(text, "(Save as new .%s)", wanted.items[i]);
            ok = AddEntry(list, FILESELECTOR_SAVE_AS, text, 0);
        }
    }
    while (ok) {
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0)
            continue;
        if (std::strcmp(name, "..") == 0) {
            if (!IsTopFolder(directory))
                ok = AddEntry(list, FILESELECTOR_PARENT, "(Parent)", 0);
            continue;
        }
        // value1 keeps the name's length, so that a name cut to fit an
        // entry is known when it is chosen.
        const Sint32 length = static_cast<Sint32>(std::strlen(name));
        switch (Classify(directory, entry)) {
        case Kind::Folder: ok = AddEntry(list, FILESELECTOR_DIRECTORY, name, length); break;
        case Kind::File:
            if (!Wanted(name, wanted))
                break;
            if (length > FILESELECTOR_NAME_MAX) {
                std::printf("File name too long for the file selector, left out: %s\n",
                            Printable(name).c_str());
                if (names_left_out)
                    ++*names_left_out;
            } else
                ok = AddEntry(list, FILESELECTOR_FILE, name, length);
            break;
        case Kind::Other: break;
        }
    }
    closedir(dir);
    if (!ok) {
        std::fputs("FileTypes: Unable to malloc struct.\n", stderr);
        std::fputs("Failed to create File Type list.\n", stderr);
        EG_ListBox_Free(list);
        return nullptr;
    }
    EG_ListBox_Sort(list);
    return list;
}

int SelectorLevel_Choose(SelectorLevel* level, FileSelectorName& name, bool* name_cut)
{
    name[0] = '\0';
    if (name_cut)
        *name_cut = false;
    if (!level || !level->list)
        return FILESELECTOR_CANCEL;
    TellNamesLeftOut(level->list->surface, level);
    EG_ListBox_Show(level->list);
    const int chosen = EG_ListBox_Run(level->list);
    if (chosen < 0) {
        std::printf("LISTBOX_ESCAPE\n");
        return FILESELECTOR_CANCEL;
    }
    const char* text = EG_ListBox_GetItemText(level->list, chosen);
    switch (text ? text[0] : 0) {
    case FILESELECTOR_SAVE_AS: {
        // "(Save as new .uef)": the extension with its dot.
        const char* dot = std::strrchr(text, '.');
        Format(name, "%s", dot ? dot : "");
        const size_t n = std::strlen(name);
        if (n > 0 && name[n - 1] == ')')
            name[n - 1] = '\0';
        std::printf("SAVE_AS\n");
        return FILESELECTOR_SAVE_AS;
    }
    case FILESELECTOR_PARENT: std::printf("PARENT\n"); return FILESELECTOR_PARENT;
    case FILESELECTOR_DIRECTORY:
    case FILESELECTOR_FILE: {
        Format(name, "%s", EntryName(text));
        if (name_cut)
            *name_cut = static_cast<Sint32>(std::strlen(name)) !=
                        EG_ListBox_GetItemValue1(level->list, chosen);
        const bool folder = text[0] == FILESELECTOR_DIRECTORY;
        std::printf(folder ? "Dir=%s\n" : "File=%s\n", Printable(name).c_str());
        return folder ? FILESELECTOR_DIRECTORY : FILESELECTOR_FILE;
    }
    default: std::printf("CANCEL\n"); return FILESELECTOR_CANCEL;
    }
}

void SelectorLevel_Create(SelectorLevel** state, SDL_Surface* surface, const char* start_directory,
                          const char* title, const char* extensions, int save_mode, int reset,
                          FileSelectorResult& result)
{
    result[0] = '\0';
    if (!state)
        return;
    if (reset == 1 && *state) {
        SelectorLevel_Free(TopOf(*state));
        *state = nullptr;
    }
    SelectorLevel* level = *state;
    if (!level) {
        char start[FILESELECTOR_PATH_SIZE];
        const bool fits = start_directory && AbsoluteFolder(start_directory, start);
        level = fits ? NewLevel(surface, start, title, extensions, save_mode) : nullptr;
        if (!level) {
            CannotOpenStart(surface, start_directory ? start_directory : "");
            return;
        }
        *state = level;
    }
    if (reset == 1)
        return;

    for (;;) {
        FileSelectorName name;
        bool cut = false;
        switch (SelectorLevel_Choose(level, name, &cut)) {
        case FILESELECTOR_FILE: {
            char path[FILESELECTOR_PATH_SIZE];
            if (!Format(path, "%s%s%s", level->path, SlashAfter(level->path), name)) {
                CannotUse(surface, path);
                break;
            }
            if (save_mode && !FileSelector_MayWrite(surface, path))
                break;
            Format(result, "%s", path);
            Hide(level);
            return;
        }
        case FILESELECTOR_SAVE_AS:
            if (SelectorLevel_SaveAs(level, surface, name, result)) {
                Hide(level);
                return;
            }
            break;
        case FILESELECTOR_DIRECTORY: {
            char path[FILESELECTOR_PATH_SIZE];
            const bool fits = Format(path, "%s%s%s/", level->path, SlashAfter(level->path), name);
            if (cut) {
                FolderNameTooLong(surface, name);
                break;
            }
            if (!fits) {
                CannotOpen(surface, path);
                break;
            }
            if (level->child)
                std::fputs("SelectorLevel_Create: Wiping pointer to existing child!\n", stderr);
            SelectorLevel* child = NewLevel(surface, path, title, extensions, save_mode);
            if (!child) {
                CannotOpen(surface, path);
                break;
            }
            child->parent = level;
            level->child = child;
            Hide(level);
            Wait();
            level = child;
            *state = level;
            break;
        }
        case FILESELECTOR_PARENT: {
            if (SelectorLevel* parent = level->parent) {
                Hide(level);
                SelectorLevel_Free(level);
                level = parent;
                *state = level;
                Wait();
                break;
            }
            char path[FILESELECTOR_PATH_SIZE];
            ParentPath(level->path, path);
            SelectorLevel* above = NewLevel(surface, path, title, extensions, save_mode);
            if (!above) {
                // The user stays where the list still works.
                CannotOpen(surface, path);
                break;
            }
            Hide(level);
            SelectorLevel_Free(level);
            level = above;
            *state = level;
            Wait();
            break;
        }
        default:  // cancel, or the list backed out of
            Hide(level);
            return;
        }
    }
}

void SelectorLevel_Free(SelectorLevel* level)
{
    if (!level)
        return;
    if (level->parent && level->parent->child == level)
        level->parent->child = nullptr;
    while (level) {
        SelectorLevel* child = level->child;
        if (level->list)
            EG_ListBox_Free(level->list);
        std::free(level);
        level = child;
    }
}

void FileSelector_Init() { FileSelector_FreeAll(); }

void FileSelector_LoadState(SDL_Surface* surface, const char* directory, const char* extensions,
                            FileSelectorResult& result)
{
    Run(FileSelectorPurpose::LoadState, surface, directory, "Load state", extensions, 0, result);
}

void FileSelector_InsertDisc0(SDL_Surface* surface, const char* directory, const char* extensions,
                              FileSelectorResult& result)
{
    Run(FileSelectorPurpose::InsertDisc0, surface, directory, "Insert 0", extensions, 0, result);
}

void FileSelector_InsertDisc1(SDL_Surface* surface, const char* directory, const char* extensions,
                              FileSelectorResult& result)
{
    Run(FileSelectorPurpose::InsertDisc1, surface, directory, "Insert 1", extensions, 0, result);
}

void FileSelector_LoadDisc(SDL_Surface* surface, const char* directory, const char* extensions,
                           FileSelectorResult& result)
{
    Run(FileSelectorPurpose::LoadDisc, surface, directory, "Load", extensions, 0, result);
}

void FileSelector_Save(SDL_Surface* surface, const char* directory, const char* extensions,
                       FileSelectorResult& result)
{
    Run(FileSelectorPurpose::Save, surface, directory, "Save", extensions, 1, result);
}

void FileSelector_SaveState(SDL_Surface* surface, const char* directory, const char* extensions,
                            FileSelectorResult& result)
{
    Run(FileSelectorPurpose::SaveState, surface, directory, "Save state", extensions, 1, result);
    if (result[0]) {
        FreeChain(State(FileSelectorPurpose::LoadState));
        FreeChain(State(FileSelectorPurpose::SaveState));
    }
}

void FileSelector_CreateBlank(SDL_Surface* surface, const char* directory, const char* extensions,
                              FileSelectorResult& result)
{
    Run(FileSelectorPurpose::CreateBlank, surface, directory, "Create blank", extensions, 1, result);
    if (result[0]) {
        FreeChain(State(FileSelectorPurpose::LoadDisc));
        FreeChain(State(FileSelectorPurpose::InsertDisc0));
        FreeChain(State(FileSelectorPurpose::InsertDisc1));
    }
}

namespace {

// The state file is in the level's folder: its own folder, made absolute,
// is the level's path.
bool InFolder(const char* state_file, const SelectorLevel* level)
{
    char folder[FILESELECTOR_PATH_SIZE];
    const char* slash = std::strrchr(state_file, '/');
    if (!slash)
        Format(folder, ".");
    else if (slash == state_file)
        Format(folder, "/");
    else if (!Format(folder, "%.*s", static_cast<int>(slash - state_file), state_file))
        return false;
    char absolute[FILESELECTOR_PATH_SIZE];
    return AbsoluteFolder(folder, absolute) && std::strcmp(absolute, level->path) == 0;
}

}  // namespace

void FileSelector_RefreshStates(SDL_Surface* surface, const char* directory, const char* extensions,
                                const char* state_file)
{
    if (!state_file || !state_file[0])
        return;
    FileSelectorResult none;
    SelectorLevel*& save = State(FileSelectorPurpose::SaveState);
    FreeChain(save);
    SelectorLevel_Create(&save, surface, directory, "Save state", extensions, 1, 1, none);
    // The file's own name: what follows the path's last "/".
    const char* slash = std::strrchr(state_file, '/');
    const char* file_name = slash ? slash + 1 : state_file;
    int reached = -1, save_as_entries = 0;
    if (save) {
        EG_ListBox* list = save->list;
        EG_ListBox_SetSelection(list, 5);
        const bool here = InFolder(state_file, save);
        const int count = EG_ListBox_GetCount(list);
        int i = 0;
        for (; i < count; ++i) {
            const char* text = EG_ListBox_GetItemText(list, i);
            save_as_entries += text[0] == FILESELECTOR_SAVE_AS;
            std::printf("[%s] - [%s]\n", Printable(EntryName(text)).c_str(),
                        Printable(file_name).c_str());
            if (here && text[0] == FILESELECTOR_FILE && std::strcmp(EntryName(text), file_name) == 0) {
                EG_ListBox_SetSelection(list, i);
                break;
            }
        }
        reached = i;
    }
    SelectorLevel*& load = State(FileSelectorPurpose::LoadState);
    FreeChain(load);
    SelectorLevel_Create(&load, surface, directory, "Load state", extensions, 0, 1, none);
    // The load list has no save-as entries above the files.
    if (load && reached >= 0)
        EG_ListBox_SetSelection(load->list, reached - save_as_entries);
}

void FileSelector_FreeAll()
{
    for (SelectorLevel*& state : States)
        FreeChain(state);
}

SelectorLevel* FileSelector_Current(FileSelectorPurpose purpose)
{
    const int i = static_cast<int>(purpose);
    return i >= 0 && i < static_cast<int>(FileSelectorPurpose::Count) ? States[i] : nullptr;
}

const char* FileSelector_FolderOfWindow(const EG_Window* window)
{
    if (!window)
        return nullptr;
    for (int p = 0; p < static_cast<int>(FileSelectorPurpose::Count); ++p)
        for (SelectorLevel* level = FileSelector_Current(static_cast<FileSelectorPurpose>(p)); level;
             level = level->parent)
            if (level->list && level->list->window == window)
                return level->path;
    return nullptr;
}
