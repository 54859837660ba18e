// Shared pieces of the fuzz targets: a scratch directory of their own, file
// helpers and the check that stops the run with a report.
//
// The scratch directory is made under $RAVLOX_FUZZ_TMP (tools/fuzz.sh sets
// it), else /dev/shm when it is there (write-backs flush every file, which
// costs nothing in memory), else /tmp. It goes when the fuzzer exits
// normally.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// Where the checks report: the standard error the fuzzer started with,
// kept before libFuzzer closes it for the target (-close_fd_mask=2, which
// keeps the message boxes out of the log).
inline int& ReportFd()
{
    static int fd = 2;
    return fd;
}

// A property the code must keep: otherwise say which and stop, so that
// libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, ...)                                                            \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            dprintf(fuzz::ReportFd(), "\nFUZZ CHECK FAILED at %s:%d: %s\n  ", __FILE__,      \
                    __LINE__, #condition);                                                    \
            dprintf(fuzz::ReportFd(), __VA_ARGS__);                                           \
            dprintf(fuzz::ReportFd(), "\n");                                                  \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

inline std::string& ScratchRoot()
{
    static std::string root;
    return root;
}

inline void RemoveScratch()
{
    if (ScratchRoot().empty())
        return;
    std::string command = "rm -rf '" + ScratchRoot() + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", ScratchRoot().c_str());
}

// The target's own directory, made on the first call.
inline const std::string& Scratch()
{
    std::string& root = ScratchRoot();
    if (!root.empty())
        return root;
    std::string base;
    if (const char* env = std::getenv("RAVLOX_FUZZ_TMP"))
        base = env;
    else if (access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    else
        base = "/tmp";
    std::string pattern = base + "/ravlox-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror(pattern.c_str());
        std::abort();
    }
    root = buffer.data();
    std::atexit(RemoveScratch);
    return root;
}

inline void MakeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0) {
        struct stat info;
        FUZZ_CHECK(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode), "mkdir %s",
                   path.c_str());
    }
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot create %s", path.c_str());
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    FUZZ_CHECK(ok, "cannot write %s", path.c_str());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes.data(), bytes.size());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
    std::fclose(f);
    return bytes;
}

}  // namespace fuzz

// libFuzzer calls this before it looks at its flags: the one place to keep
// the real standard error. (This header goes into one file of each target.)
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int fd = dup(2);
    if (fd >= 0)
        fuzz::ReportFd() = fd;
    return 0;
}
