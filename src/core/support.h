// Small helpers the file readers share.
#pragma once

#include <string>

// printf into a string of whatever length the text needs (paths can be far
// longer than any fixed buffer).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True for an existing regular file. The readers open nothing else: a
// folder opens but holds no lines, a device (a path option can name any
// file, say /dev/zero) may never end, and a pipe may never open.
bool RegularFile(const char* path);
