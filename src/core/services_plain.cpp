#include "core/services_plain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cpu.h"
#include "core/storage.h"

PlainHostState PlainHost;

namespace {

int PlainMessageBoxCall(int type, const char* title, const char* text,
                        const char* button1, const char* button2,
                        const char* button3, const char* button4,
                        int default_button)
{
    if (!title || !text)
        return 0;
    const char* b[4] = {button1, button2, button3, button4};
    CloseUpMessageBoxButtons(b);

    PlainMessageBox box;
    box.type = type;
    box.title = title;
    box.text = text;
    for (const char* caption : b)
        if (caption)
            box.buttons.push_back(caption);

    int answer = FocusedMessageBoxButton(b, default_button);
    if (!PlainHost.scripted_answers.empty()) {
        answer = PlainHost.scripted_answers.front();
        PlainHost.scripted_answers.erase(PlainHost.scripted_answers.begin());
    }
    box.answer = answer;

    std::fprintf(stderr, "[message box] %s %s [", title, text);
    for (int i = 0; i < 4; ++i)
        if (b[i])
            std::fprintf(stderr, "%s%s%s", i ? " " : "", i + 1 == answer ? "*" : "", b[i]);
    std::fprintf(stderr, "]\n");

    PlainHost.boxes.push_back(std::move(box));
    return answer;
}

uint32_t PlainGetTicks()
{
    // Emulated milliseconds plus the time waited: the machine never waits for
    // the real clock, and a dialog's loop, which waits while the machine
    // stands still, sees its time pass.
    return static_cast<uint32_t>(CycleCount / 2000 + PlainHost.waited_ms.load());
}

void PlainWaitMilliseconds(uint32_t ms) { PlainHost.waited_ms += ms; }

int PlainOpenAudio(int rate)
{
    PlainHost.audio_rate = rate;
    return 1;
}

void PlainPushSamples(const uint8_t* samples, int count)
{
    if (count <= 0)
        return;
    PlainHost.samples_pushed += static_cast<uint64_t>(count);
    if (PlainHost.capture_samples)
        PlainHost.captured_samples.insert(PlainHost.captured_samples.end(), samples, samples + count);
}

int PlainSoundBufferedCount() { return 0; }

uint8_t* PlainHostLinePointer(int y)
{
    if (y < 0)
        y = 0;
    if (y > 239)
        y = 239;
    return PlainHost.screen[y];
}

void PlainNothing() {}

void PlainEndProgram(int status) { std::exit(status); }

const HostServices PlainTable = {
    PlainMessageBoxCall,  PlainGetTicks, PlainWaitMilliseconds, PlainOpenAudio,
    PlainNothing,         PlainPushSamples, PlainSoundBufferedCount, PlainHostLinePointer,
    PlainNothing,         PlainNothing,  PlainNothing,          FlushFileToStorage,
    PlainEndProgram,
};

}  // namespace

const HostServices* PlainHostServices() { return &PlainTable; }

void ResetPlainHost()
{
    PlainHost.scripted_answers.clear();
    PlainHost.boxes.clear();
    PlainHost.waited_ms = 0;
    PlainHost.audio_rate = 0;
    PlainHost.samples_pushed = 0;
    PlainHost.captured_samples.clear();
    PlainHost.capture_samples = false;
    std::memset(PlainHost.screen, 0, sizeof PlainHost.screen);
}
