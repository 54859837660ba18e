#include "core/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

int FsyncPath(const char* path, int flags)
{
    int fd = open(path, flags);
    if (fd < 0)
        return 0;
    int ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace

int FlushFileToStorage(const char* path, int created_file)
{
    if (!path || !*path)
        return 0;
    if (!FsyncPath(path, O_RDONLY))
        return 0;
    if (!created_file)
        return 1;
    // A new file is only safe once its directory entry is on the card too.
    std::string dir(path);
    std::string::size_type slash = dir.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else if (slash == 0)
        dir = "/";
    else
        dir.resize(slash);
    return FsyncPath(dir.c_str(), O_RDONLY | O_DIRECTORY);
}
