// Small helpers the file readers share.
#pragma once

#include <cstdio>
#include <string>

// printf into a string of whatever length the text needs (paths can be far
// longer than any fixed buffer).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True for an existing regular file. The readers open nothing else: a
// folder opens but holds no lines, a device (a path option can name any
// file, say /dev/zero) may never end, and a pipe may never open.
bool RegularFile(const char* path);

// A stdio file, closed when it goes out of scope. Close() is for writers:
// it reports whether the last of the data reached the file.
struct ScopedFile {
    std::FILE* f;
    ScopedFile(const char* path, const char* mode) : f(std::fopen(path, mode)) {}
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
