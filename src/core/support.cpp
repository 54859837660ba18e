#include "core/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/services.h"

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

std::string BoxPath(const std::string& path, size_t most)
{
    if (path.size() <= most || most < 8)
        return path;
    // The end names the file: it gets the larger half.
    const size_t head = (most - 3) / 3;
    const size_t tail = most - 3 - head;
    return path.substr(0, head) + "..." + path.substr(path.size() - tail);
}

void LetWritesFailPastSizeLimit()
{
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool RegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* OpenRegularFile(const char* path)
{
    if (!path)
        return nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "r");
    if (!file)
        close(fd);
    return file;
}

namespace {

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t done = write(fd, next, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace

WriteFilesResult WriteFilesWhole(const WholeFile* files, int count, std::string* reason)
{
    LetWritesFailPastSizeLimit();
    // The first failure's errno, kept before the clean-up can change it.
    int failure = 0;
    const auto failed = [&failure](int error) {
        if (failure == 0)
            failure = error != 0 ? error : EIO;
    };
    const auto finish = [&failure, reason](WriteFilesResult result) {
        if (reason)
            *reason = result == WriteFilesResult::Written ? std::string() : std::strerror(failure);
        return result;
    };

    // Each name first: nothing there yet, or a regular file that may be
    // written. A folder in the way would otherwise only show when its
    // rename failed, after the files before it had been replaced.
    const mode_t mask = umask(0);
    umask(mask);
    std::vector<mode_t> modes;
    for (int i = 0; i < count; ++i) {
        struct stat info;
        if (stat(files[i].path, &info) == 0) {
            if (!S_ISREG(info.st_mode)) {
                failed(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
                return finish(WriteFilesResult::CannotOpen);
            }
            if (access(files[i].path, W_OK) != 0) {
                failed(errno);
                return finish(WriteFilesResult::CannotOpen);
            }
            modes.push_back(info.st_mode & 07777);  // a replaced file keeps its mode
        } else if (errno == ENOENT) {
            modes.push_back(0666 & ~mask);  // as a file created by fopen
        } else {
            failed(errno);
            return finish(WriteFilesResult::CannotOpen);
        }
    }

    std::vector<std::string> temporaries;
    WriteFilesResult result = WriteFilesResult::Written;
    for (int i = 0; i < count && result == WriteFilesResult::Written; ++i) {
        std::string name = std::string(files[i].path) + ".XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) {
            failed(errno);
            result = WriteFilesResult::CannotOpen;
            break;
        }
        temporaries.push_back(name);
        bool written = fchmod(fd, modes[static_cast<size_t>(i)]) == 0 &&
                       WriteAll(fd, files[i].data, files[i].size);
        if (!written)
            failed(errno);
        if (close(fd) != 0) {
            failed(errno);
            written = false;
        }
        // The new data must be on the card before it takes the old name: a
        // power cut just after the rename would otherwise leave neither.
        if (written && Host->FlushToStorage(name.c_str(), 0) != 1) {
            failed(errno);
            written = false;
        }
        if (!written)
            result = WriteFilesResult::CannotWrite;
    }
    if (result == WriteFilesResult::Written) {
        size_t renamed = 0;
        while (renamed < temporaries.size() &&
               std::rename(temporaries[renamed].c_str(), files[renamed].path) == 0)
            ++renamed;
        // Short only when the folder changed since the checks above.
        if (renamed < temporaries.size()) {
            failed(errno);
            result = WriteFilesResult::CannotWrite;
        }
        temporaries.erase(temporaries.begin(),
                          temporaries.begin() + static_cast<std::ptrdiff_t>(renamed));
        // The renames themselves are changes to the folder.
        for (size_t i = 0; i < renamed; ++i)
            if (Host->FlushToStorage(files[i].path, 1) != 1) {
                failed(errno);
                result = WriteFilesResult::CannotWrite;
            }
    }
    for (const std::string& name : temporaries)
        unlink(name.c_str());
    return finish(result);
}
