// The file selector's save-as-new entry: a name typed with the on-screen
// text entry becomes a path in the level's folder, and a name that is
// already taken is only used once the user has said so.
#pragma once

#include <SDL.h>

#include "dialogs/fileselector.h"

// The text entry's starting name: the file name of the disc image in drive
// 0 without its folder and extension ("" with no disc).
void FileSelector_DefaultName(FileSelectorName& name);

// Asks for a name and makes level->path + name + extension of it. 1 with the
// path in result; 0 (result "") to go back to the list: the entry was
// cancelled or left empty, the path would not fit, or something other than
// a file has that name. An existing file's name is returned: its writer
// asks before overwriting it.
int SelectorLevel_SaveAs(SelectorLevel* level, SDL_Surface* surface, const char* extension,
                         FileSelectorResult& result);

// Whether saving to path may go ahead: 1 when nothing or a plain file has
// that name (the writer asks before overwriting a file); 0, with a box
// saying why, when a folder or anything but a plain file has that name.
int FileSelector_MayWrite(SDL_Surface* surface, const char* path);
