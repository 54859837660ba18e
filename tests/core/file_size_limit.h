// A soft limit on the size of files written, for the length of a scope:
// writes past it fail (EFBIG) as on a full disc, for this process and for
// the programs it starts. SIGXFSZ is put back to its default disposition
// (which ends a process), as a freshly started program has it: the code
// under test must itself keep a write past the limit from ending it, as it
// must for a user who runs it under `ulimit -f`.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        signal(SIGXFSZ, SIG_DFL);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};
