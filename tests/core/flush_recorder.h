// Host services that record every flush to storage, and can refuse them,
// for the length of a scope: the services in force otherwise. Each call keeps
// what the flushed file and a watched file held at that moment, so that a
// test can see what was on the card before a file took its name.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "core/services.h"
#include "core/services_plain.h"
#include "core/temp_dir.h"

struct FlushCall {
    std::string path;
    int created = 0;
    std::vector<uint8_t> bytes;     // of path
    std::vector<uint8_t> watched;   // of the watched file
    bool watched_exists = false;
};

class FlushRecorder {
public:
    explicit FlushRecorder(bool refuse = false, std::string watch = "")
        : refuse_(refuse), watch_(std::move(watch)), old_(Host)
    {
        table_ = Host ? *Host : *PlainHostServices();
        table_.FlushToStorage = Flush;
        Active() = this;
        InstallHostServices(&table_);
    }
    ~FlushRecorder()
    {
        InstallHostServices(old_);
        Active() = nullptr;
    }
    FlushRecorder(const FlushRecorder&) = delete;
    FlushRecorder& operator=(const FlushRecorder&) = delete;

    std::vector<FlushCall> calls;

private:
    static FlushRecorder*& Active()
    {
        static FlushRecorder* active = nullptr;
        return active;
    }
    static int Flush(const char* path, int created)
    {
        FlushRecorder* self = Active();
        FlushCall call;
        call.path = path ? path : "";
        call.created = created;
        call.bytes = ReadFile(call.path);
        if (self && !self->watch_.empty()) {
            call.watched_exists = access(self->watch_.c_str(), F_OK) == 0;
            call.watched = ReadFile(self->watch_);
        }
        if (!self)
            return 0;
        self->calls.push_back(call);
        return self->refuse_ ? 0 : 1;
    }

    bool refuse_;
    std::string watch_;
    const HostServices* old_;
    HostServices table_{};
};
