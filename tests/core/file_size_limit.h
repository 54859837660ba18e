// A soft limit on the size of files written, for the length of a scope:
// writes past it fail (EFBIG) as on a full disc, for this process and for
// the programs it starts. SIGXFSZ is put back to its default disposition
// (which ends a process), as a freshly started program has it: the code
// under test must itself keep a write past the limit from ending it, as it
// must for a user who runs it under `ulimit -f`.
//
// The limit holds for every regular file the process writes, its own
// standard output and error included: a test log sent to a file that has
// grown past the limit would end the test program at its next line. So
// while the limit holds, a standard stream that is a regular file is sent
// through a pipe instead, and what came through is written to it once the
// limit is lifted.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 1; fd <= 2; ++fd) {
            struct stat info;
            if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                saved_[fd] = dup(fd);
        }
        if ((saved_[1] >= 0 || saved_[2] >= 0) && pipe(pipe_) == 0) {
            for (int fd = 1; fd <= 2; ++fd)
                if (saved_[fd] >= 0)
                    dup2(pipe_[1], fd);
            close(pipe_[1]);
            pipe_[1] = -1;
            reader_ = std::thread([this] {
                char buffer[4096];
                ssize_t got;
                while ((got = read(pipe_[0], buffer, sizeof buffer)) > 0)
                    held_.append(buffer, static_cast<size_t>(got));
            });
        }
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        signal(SIGXFSZ, SIG_DFL);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 1; fd <= 2; ++fd)
            if (saved_[fd] >= 0)
                dup2(saved_[fd], fd);  // the pipe's last writer goes: the reader ends
        if (reader_.joinable()) {
            reader_.join();
            close(pipe_[0]);
            const int to = saved_[1] >= 0 ? 1 : 2;
            for (size_t at = 0; at < held_.size();) {
                const ssize_t put = write(to, held_.data() + at, held_.size() - at);
                if (put <= 0)
                    break;
                at += static_cast<size_t>(put);
            }
        }
        for (int fd = 1; fd <= 2; ++fd)
            if (saved_[fd] >= 0)
                close(saved_[fd]);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    int saved_[3] = {-1, -1, -1};
    int pipe_[2] = {-1, -1};
    std::thread reader_;
    std::string held_;
};
