// The steps that capture what the machine shows and plays: screenshots of
// the display, and every sample written to a WAV file, with the runner's
// audio services that feed it.
#include <SDL.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/services.h"
#include "core/services_plain.h"
#include "host/host.h"
#include "host/window.h"
#include "runner.h"

namespace {

// Every sample generated, also written to a WAV file (8-bit unsigned mono,
// 44100 Hz). The header's sizes are brought up to date after every block,
// so the file is whole whatever way the runner ends.
struct WavFile {
    std::FILE* f = nullptr;
    uint32_t samples = 0;

    static void Put32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    bool Open(const std::string& path)
    {
        f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        samples = 0;
        WriteHeader();
        return true;
    }

    void WriteHeader()
    {
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                         16,  0,   0,   0,   1, 0, 1, 0, 0,   0,   0,   0,   0,   0,   0,   0,
                         1,   0,   8,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
        Put32(h + 4, 36 + samples);
        Put32(h + 24, 44100);  // samples a second
        Put32(h + 28, 44100);  // bytes a second
        Put32(h + 40, samples);
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, f);
        std::fseek(f, 0, SEEK_END);
    }

    void Add(const uint8_t* bytes, int count)
    {
        if (!f || count <= 0)
            return;
        std::fwrite(bytes, 1, static_cast<size_t>(count), f);
        samples += static_cast<uint32_t>(count);
        WriteHeader();
        std::fflush(f);
    }
};

WavFile Wav;

// SDL's dummy audio device never plays what it is given, so behind it the
// ring would only fill and overrun: with that driver (the runner's own
// choice) there is no device, and the sound is the WAV capture alone. A
// driver the caller chose (disk, say) is opened as the program opens it,
// and counts as none if it cannot be opened.
bool AudioDriverWanted = false;
bool AudioDeviceOpen = false;

int HeadlessOpenAudio(int rate)
{
    AudioDeviceOpen = false;
    if (!AudioDriverWanted) {
        std::printf("Sound: no audio device; --audio FILE.wav keeps the samples.\n");
        return PlainHostServices()->OpenAudio(rate);
    }
    const int opened = SdlHostServices()->OpenAudio(rate);
    AudioDeviceOpen = SDL_GetAudioStatus() != SDL_AUDIO_STOPPED;
    return opened;
}

void HeadlessCloseAudio()
{
    if (AudioDriverWanted)
        SdlHostServices()->CloseAudio();
    AudioDeviceOpen = false;
}

void HeadlessPushSamples(const uint8_t* bytes, int count)
{
    Wav.Add(bytes, count);
    if (AudioDeviceOpen)
        SdlHostServices()->PushSamples(bytes, count);
}

int HeadlessSoundBufferedCount()
{
    return AudioDeviceOpen ? SdlHostServices()->SoundBufferedCount() : 0;
}

const StepDef CaptureRows[] = {
    {"--screenshot", "FILE", "write the 320x240 display as an 8-bit BMP", InWindow, nullptr,
     [](Runner&, const Step& step) {
         if (DisplaySurface && SDL_SaveBMP(DisplaySurface, step.text.c_str()) == 0)
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: cannot write '%s': %s\n", step.text.c_str(),
                      SDL_GetError());
         return ExitBadArguments;
     }},
    {"--audio", "FILE.wav", "from now on, write every sample generated to a WAV file",
     WaitsForWindows, nullptr,
     [](Runner&, const Step& step) {
         if (Wav.Open(step.text))
             return ExitOk;
         std::fprintf(stderr, "ravlox-headless: cannot write '%s'\n", step.text.c_str());
         return ExitBadArguments;
     }},
};

}  // namespace

const StepGroup CaptureSteps = GroupOf(CaptureRows);

void UseCaptureAudio(HostServices& services)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    AudioDriverWanted = driver && strcasecmp(driver, "dummy") != 0;
    services.OpenAudio = HeadlessOpenAudio;
    services.CloseAudio = HeadlessCloseAudio;
    services.PushSamples = HeadlessPushSamples;
    services.SoundBufferedCount = HeadlessSoundBufferedCount;
}

void DrainAudioDevice()
{
    const Uint32 draining = SDL_GetTicks();
    while (AudioDeviceOpen && HeadlessSoundBufferedCount() >= 1024 &&
           SDL_GetTicks() - draining < 2000)
        SDL_Delay(5);
}
