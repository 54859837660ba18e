// Small helpers the file readers and writers share.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// printf into a string of whatever length the text needs (paths can be far
// longer than any fixed buffer).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A path as a message box shows it: whole up to `most` characters, else
// its start and its end with "..." between, so that a long path cannot
// push the rest of the message out of the box (which holds 24 lines of
// 35). Messages give the reason before the path for the same cause.
std::string BoxPath(const std::string& path, size_t most = 96);

// A file-size limit (ulimit -f) ends a process at the write that passes
// it unless SIGXFSZ is ignored; ignored, the write fails with EFBIG and is
// reported as a full card is. Every writer calls this first (it is cheap,
// and a handler of the caller's own is left in place).
void LetWritesFailPastSizeLimit();

// True for an existing regular file. The readers open nothing else: a
// folder opens but holds no lines, a device (a path option can name any
// file, say /dev/zero) may never end, and a pipe may never open.
bool RegularFile(const char* path);

// Opens path for reading when it is a regular file, or returns null. The
// check is made on the file opened (fstat), so there is one open and
// nothing can change between the check and the read; the open does not
// wait, so a pipe without a writer is refused at once.
std::FILE* OpenRegularFile(const char* path);

// A stdio file, closed when it goes out of scope. Close() is for writers:
// it reports whether the last of the data reached the file.
struct ScopedFile {
    std::FILE* f;
    ScopedFile(const char* path, const char* mode) : f(std::fopen(path, mode)) {}
    explicit ScopedFile(std::FILE* file) : f(file) {}
    ~ScopedFile()
    {
        if (f)
            std::fclose(f);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    bool Close()
    {
        if (!f)
            return false;
        int result = std::fclose(f);
        f = nullptr;
        return result == 0;
    }
};

// Writes a set of files all or nothing. Each goes to a temporary file in its
// own folder, with every write and the close checked and the file flushed
// to storage (Host->FlushToStorage), and only when all of them are complete
// are they renamed over their names, and their folders flushed: a failure
// before the renames leaves every old file as it was, and no temporary
// behind. A name that holds something other than a regular file, or a file
// that may not be written, cannot be opened.
struct WholeFile {
    const char* path;
    const void* data;
    size_t size;
};
// reason, when given, is set on a failure to what went wrong, as the system
// says it ("No space left on device"), and emptied on success.
enum class WriteFilesResult { Written, CannotOpen, CannotWrite };
WriteFilesResult WriteFilesWhole(const WholeFile* files, int count, std::string* reason = nullptr);
