// Flushing written files to storage, shared by every host services table.
#pragma once

// fsync the file and, when it was newly created, its directory. Returns 1 on
// success, 0 when either could not be opened or flushed.
int FlushFileToStorage(const char* path, int created_file);
