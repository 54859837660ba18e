// Recording stand-ins for the chips, linked into the core tests in place of
// the real ones: every register access is logged, reads answer a chosen
// value, and each poll can run a test's own action.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChipCall {
    std::string function;
    int reg;
    int value;  // -1 for reads
    bool operator==(const ChipCall& o) const
    {
        return function == o.function && reg == o.reg && value == o.value;
    }
};

struct FakeChipState {
    std::vector<ChipCall> calls;
    std::vector<int64_t> call_cycles;  // CycleCount as each call saw it
    uint8_t read_value = 0x5A;
    int video_polls = 0, sysvia_polls = 0, uservia_polls = 0, disc_polls = 0, sample_calls = 0;
    std::vector<int64_t> video_poll_cycles;  // CycleCount at each video poll
    std::function<void()> on_video_poll, on_sysvia_poll, on_uservia_poll, on_disc_poll,
        on_generate_samples;
    // Run after each register access is logged: what the chip does to its
    // deadlines and interrupt lines when it is read or written.
    std::function<void()> on_access;
};

extern FakeChipState Fake;

// Clears the log and the counters, and puts every deadline out of reach.
void ResetFakeChips();
