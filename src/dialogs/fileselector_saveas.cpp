#include "dialogs/fileselector_saveas.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dialogs/messagebox.h"
#include "dialogs/textentry.h"
#include "disc/discstore.h"

namespace {

constexpr const char* BoxTitle = "File selector:";

void Notice(SDL_Surface* surface, const char* text)
{
    EG_MessageBox(surface, 0, BoxTitle, text, "Continue", nullptr, nullptr, nullptr, 1);
}

}  // namespace

void FileSelector_DefaultName(FileSelectorName& name)
{
    const char* path = DriveImagePath[0];
    const char* slash = std::strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    std::snprintf(name, sizeof name, "%s", file);
    // A leading dot starts a hidden file's name, not its extension.
    char* dot = std::strrchr(name, '.');
    if (dot && dot != name)
        *dot = '\0';
}

int FileSelector_MayWrite(SDL_Surface* surface, const char* path)
{
    // A plain file of that name is the writer's to ask about (the state and
    // blank-disc writers ask before they overwrite); anything else there
    // cannot be written.
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISREG(st.st_mode))
        return 1;
    char text[1536];
    std::snprintf(text, sizeof text,
                  "Unable to open '%s' for writing.\n\nSomething that is not a file has that name.",
                  path);
    Notice(surface, text);
    return 0;
}

int SelectorLevel_SaveAs(SelectorLevel* level, SDL_Surface* surface, const char* extension,
                         FileSelectorResult& result)
{
    result[0] = '\0';
    if (!level)
        return 0;
    FileSelectorName default_name;
    FileSelector_DefaultName(default_name);
    const char* name = SaveAs_EnterName(surface, default_name);
    if (!name || !name[0])
        return 0;
    const char* slash = level->path[0] && level->path[std::strlen(level->path) - 1] == '/' ? "" : "/";
    char path[FILESELECTOR_PATH_SIZE];
    const int n = std::snprintf(path, sizeof path, "%s%s%s%s", level->path, slash, name,
                                extension ? extension : "");
    // The whole must fit, and the typed name must stay a name in this folder.
    const bool fits = n >= 0 && static_cast<size_t>(n) < sizeof path;
    if (!fits || std::strchr(name, '/')) {
        char text[1536];
        std::snprintf(text, sizeof text, "Unable to open '%s%s' in '%s'.\n\n%s", name,
                      extension ? extension : "", level->path,
                      fits ? "A name cannot hold a '/'." : "The path is too long.");
        Notice(surface, text);
        return 0;
    }
    if (!FileSelector_MayWrite(surface, path))
        return 0;
    std::snprintf(result, sizeof result, "%s", path);
    return 1;
}
