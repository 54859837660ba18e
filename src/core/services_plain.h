// The plain host services: no window, no sound device, no real-time clock.
//
// Used by the headless runner and the tests. The clock is emulated time
// (CycleCount / 2000) plus the time waited, so pacing never waits for real
// time, the once-a-second statistics line appears once per emulated second,
// and a dialog's loop runs on virtual time at full speed. Message boxes are
// written to standard error and answered without a user: by the next
// scripted answer if there is one, otherwise by the focused button.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/services.h"

struct PlainMessageBox {
    int type = 0;
    std::string title;
    std::string text;
    std::vector<std::string> buttons;  // after closing up missing captions
    int answer = 0;
};

struct PlainHostState {
    std::vector<int> scripted_answers;     // taken from the front
    std::vector<PlainMessageBox> boxes;    // every box shown, in order
    // Total asked of WaitMilliseconds. Atomic: while the main thread waits
    // under a progress dialog, the dialog's worker reads the clock.
    std::atomic<uint64_t> waited_ms{0};
    int audio_rate = 0;                    // last OpenAudio rate, 0 if never
    uint64_t samples_pushed = 0;
    std::vector<uint8_t> captured_samples; // filled while capture_samples
    bool capture_samples = false;
    // Aligned so that the renderers' word stores stay word stores (the
    // handheld's processor has no unaligned ones).
    alignas(8) uint8_t screen[240][320] = {};
};

extern PlainHostState PlainHost;

// The plain table; InstallHostServices(nullptr) installs it as well.
const HostServices* PlainHostServices();

// Clears the recorded state (boxes, answers, counters, screen).
void ResetPlainHost();
