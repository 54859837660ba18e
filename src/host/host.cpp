#include "host/host.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if RAVLOX_GP2X
#include <linux/soundcard.h>
#endif

#include "core/frontend.h"
#include "host/main.h"
#include "host/gamepad.h"
#include "host/pad.h"
#include "host/window.h"
#include "core/services_plain.h"
#include "core/storage.h"
#include "video/teletext.h"

SDL_Surface* DisplaySurface = nullptr;
SDL_Joystick* Joystick = nullptr;
int MixerFd = -1;
int CurrentVolume = 0;
int MemFd = 0;
int CurrentClock = 0;
volatile uint16_t* SystemRegisters = nullptr;

uint8_t SoundRing[SoundRingSize];
int RingWrite = 0;
int RingRead = 0;
int RingCount = 0;
int SoundPlaying = 0;
unsigned CatchUps = 0;
int AudioChunk = 1024;

namespace {

constexpr int StartThreshold = 3072;   // bytes buffered before playback starts
constexpr int CatchUpLevel = 2048;     // a backlog is cut back to this
constexpr int OverrunLevel = 10240;    // a runaway producer is cut back to this

// On a desktop there is no OSS mixer: the audio callback applies the level
// the mixer would have been set to.
bool SoftwareMixerOpen = false;
// 0-100, as the mixer would hold it; -1 until a volume is set (start-up
// sets one): full scale.
int MixerLevel = -1;

// The desktop's terminal is quiet unless asked: standard output (progress,
// settings, traces) goes nowhere, and its own copy waits for --verbose.
std::atomic<bool> VerboseOutput{true};
#if !RAVLOX_GP2X
int SavedStdout = -1;
bool VerboseFixed = false;
#endif

// Set when the audio device could not be opened: the samples have nowhere
// to go, so they are not kept (and no overrun is reported for them).
bool NoAudioDevice = false;

void StartPlayback()
{
    std::printf("Now have %d, starting sound\n", RingCount);
    SDL_PauseAudio(0);
    SoundPlaying = 1;
}

}  // namespace

int InitHost()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        std::fprintf(stderr, "Unable to initialise SDL: %s\n", SDL_GetError());
        return 0;
    }
    // Some ends of the program skip the shutdown sequence (a fatal ROM or
    // disc error, the emulated program's own exit). SDL's audio thread must
    // still stop before the process is torn down under it.
    std::atexit(SDL_Quit);
#if RAVLOX_GP2X
    DisplaySurface = SDL_SetVideoMode(320, 240, 8, SDL_HWSURFACE | SDL_HWPALETTE);
    if (!DisplaySurface || !OpenWindow(DisplaySurface)) {
        std::fprintf(stderr, "Unable to set video mode: %s\n", SDL_GetError());
        return 0;
    }
#else
    // Without a display SDL falls back to a driver that shows nothing; a
    // program nobody can see is no use unless that driver was asked for.
    char driver[32] = "";
    if (!std::getenv("SDL_VIDEODRIVER") && SDL_VideoDriverName(driver, sizeof driver) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "No display to open a window on (DISPLAY is not set, or no X or "
                             "Wayland server answers).\n");
        return 0;
    }
    // Everything draws on the 320x240 picture; the window shows it at
    // whatever size the user gives the window (host/window).
    DisplaySurface = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 8, 0, 0, 0, 0);
    if (!DisplaySurface || !OpenWindow(DisplaySurface)) {
        std::fprintf(stderr, "Unable to set video mode: %s\n", SDL_GetError());
        return 0;
    }
#endif
    SDL_WM_SetCaption("Ravlox", "Ravlox");
    SDL_ShowCursor(SDL_DISABLE);
    // The surface comes with whatever its memory held: a box shown before the
    // machine has drawn a field would stand on that.
    SDL_FillRect(DisplaySurface, nullptr, 0);

    Joystick = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : nullptr;
#if RAVLOX_GP2X
    if (!Joystick) {
        std::fprintf(stderr, "Couldn't open the joystick: %s\n", SDL_GetError());
        return 0;
    }
#else
    // A desktop's gamepad speaks its driver's numbering, which is turned
    // into the handheld's; the keypad stands in for the pad beside it.
    if (Joystick)
        GamepadAttach();
    PadEnable();
#endif
    return 1;
}

uint16_t FpllSetting(int mhz)
{
    // PLL multiplier for the 7.3728 MHz reference, pre-divider 3.
    int m = static_cast<int>(static_cast<int64_t>(mhz) * 3000000 / 7372800);
    return static_cast<uint16_t>(((m - 8) << 8) | 0x04);
}

bool OnTheHandheld(const char* menu_program, const char* cpu_info)
{
    if (access(menu_program, X_OK) != 0)
        return false;
    std::FILE* info = std::fopen(cpu_info, "r");
    if (!info)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info))
        found = std::strstr(line, "920T") != nullptr;
    std::fclose(info);
    return found;
}

bool RunningOnTheHandheld()
{
    static const bool on = OnTheHandheld("/usr/gp2x/gp2xmenu", "/proc/cpuinfo");
    return on;
}

void MapSystemRegisters()
{
#if RAVLOX_GP2X
    if (MemFd != 0 || !RunningOnTheHandheld())
        return;
    MemFd = open("/dev/mem", O_RDWR);
    if (MemFd < 0) {
        MemFd = 0;
        return;
    }
    void* block = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, MemFd, 0xC0000000);
    if (block == MAP_FAILED) {
        close(MemFd);
        MemFd = 0;
        return;
    }
    SystemRegisters = static_cast<volatile uint16_t*>(block);
#endif
    // A desktop's processor clock is not ours to set: nothing is mapped.
}

void CloseSystemRegisters()
{
    if (MemFd != 0) {
        if (SystemRegisters)
            munmap(const_cast<uint16_t*>(SystemRegisters), 0x10000);
        SystemRegisters = nullptr;
        close(MemFd);
        MemFd = 0;
    }
}

void SetCpuClock(int mhz)
{
    if (mhz < 100)
        mhz = 100;
    if (mhz > 240)
        mhz = 240;
    if (mhz == CurrentClock)
        return;
    const uint16_t setting = FpllSetting(mhz);
#if RAVLOX_GP2X
    MapSystemRegisters();
    if (!SystemRegisters) {
        std::printf("Unable to set GP2x 920T CPU speed - could not access MMSP2 registers.\n");
        return;
    }
    SystemRegisters[0x910 >> 1] = setting;
#else
    std::printf("Processor clock %d MHz: FPLL setting 0x%04X (recorded; not written on a "
                "desktop).\n",
                mhz, setting);
#endif
    CurrentClock = mhz;
}

void OpenMixer()
{
#if RAVLOX_GP2X
    MixerFd = RunningOnTheHandheld() ? open("/dev/mixer", O_RDWR) : -1;
    if (MixerFd < 0) {
        MixerFd = -1;
        std::printf("Can't open mixer.\n");
    }
#else
    SoftwareMixerOpen = true;
#endif
}

void CloseMixer()
{
    if (MixerFd != -1) {
        close(MixerFd);
        MixerFd = -1;
    }
    SoftwareMixerOpen = false;
}

void SetVolume(int volume)
{
    if (volume == CurrentVolume)
        return;
    if (MixerFd == -1 && !SoftwareMixerOpen)
        return;
    const int level = volume * 80 / 100;
#if RAVLOX_GP2X
    int both = level | (level << 8);
    ioctl(MixerFd, SOUND_MIXER_WRITE_PCM, &both);
#endif
    MixerLevel = level;
    CurrentVolume = volume;
    std::printf("Volume changed to %d.\n", volume);
}

void StartMixer()
{
    OpenMixer();
    SetVolume(RAVLOX_GP2X ? 0 : 100);
}

int GetVolume() { return (MixerFd == -1 && !SoftwareMixerOpen) ? -1 : CurrentVolume; }

int SoftwareMixLevel()
{
#if RAVLOX_GP2X
    return SDL_MIX_MAXVOLUME;  // the hardware mixer sets the level
#else
    return MixerLevel < 0 ? SDL_MIX_MAXVOLUME : SDL_MIX_MAXVOLUME * MixerLevel / 100;
#endif
}

void WaitMilliseconds(uint32_t ms)
{
    if (ms == 0)
        return;
    const uint32_t start = SDL_GetTicks();
    auto elapsed = [start]() {
        uint32_t now = SDL_GetTicks();
        return now >= start ? now - start : now - start - 1;
    };
#if RAVLOX_GP2X
    while (elapsed() < ms) {
    }
#else
    // Sleep through most of the wait rather than spin a desktop's core; the
    // last two milliseconds are polled so that the wait ends on time, with
    // short naps between the polls.
    if (ms > 2)
        SDL_Delay(ms - 2);
    const timespec nap = {0, 200000};
    while (elapsed() < ms)
        nanosleep(&nap, nullptr);
#endif
}

int OpenAudio(int rate)
{
    AudioChunk = 1024;
    RingWrite = RingRead = RingCount = 0;
    std::memset(SoundRing, 0, sizeof SoundRing);
    SoundPlaying = 0;

    SDL_AudioSpec wanted{}, obtained{};
#if RAVLOX_GP2X
    wanted.freq = rate / 2;
#else
    // A desktop device plays at the rate asked for, so ask for the true one.
    wanted.freq = rate;
#endif
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(AudioChunk);
    wanted.callback = AudioCallback;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, &obtained) < 0) {
#if RAVLOX_GP2X
        std::fprintf(stderr, "Couldn't open audio: %s\n", SDL_GetError());
#else
        // Said once, not at every reset.
        if (!NoAudioDevice)
            std::fprintf(stderr, "No audio device (%s): Ravlox runs without sound.\n",
                         SDL_GetError());
        NoAudioDevice = true;
#endif
        obtained = SDL_AudioSpec{};
    } else {
        NoAudioDevice = false;
    }
    std::printf("Sound:\n");
    std::printf("freq=%d\n", obtained.freq);
    std::printf("format=%d\n", obtained.format);
    std::printf("channels=%d\n", obtained.channels);
    std::printf("silence=%d\n", obtained.silence);
    std::printf("samples=%d\n", obtained.samples);
    std::printf("size=%d\n------------\n\n", obtained.samples);
    return 1;
}

void PushSamples(const uint8_t* bytes, int count)
{
    if (count <= 0 || NoAudioDevice)
        return;
    SDL_LockAudio();
    // Into the ring in at most two copies; of more than the ring holds only
    // the newest samples would survive, so only those are copied.
    const int skip = count > SoundRingSize ? count - SoundRingSize : 0;
    RingWrite = (RingWrite + skip) & (SoundRingSize - 1);
    for (int done = skip; done < count;) {
        const int chunk = std::min(count - done, SoundRingSize - RingWrite);
        std::memcpy(SoundRing + RingWrite, bytes + done, static_cast<size_t>(chunk));
        RingWrite = (RingWrite + chunk) & (SoundRingSize - 1);
        done += chunk;
    }
    RingCount += count;
    if (RingCount > SoundRingSize) {
        // The producer ran far ahead: keep only the newest samples.
        std::printf("*** SOUND BUFFER OVERRUN ***\n");
        RingCount = OverrunLevel;
        RingRead = (RingWrite - OverrunLevel) & (SoundRingSize - 1);
        if (!SoundPlaying)
            StartPlayback();
    } else if (RingCount >= StartThreshold && !SoundPlaying) {
        StartPlayback();
    }
    SDL_UnlockAudio();
}

void AudioCallback(void*, uint8_t* stream, int length)
{
    static uint8_t taken[SoundRingSize];
    if (length <= 0)
        return;
    if (length > SoundRingSize)
        length = SoundRingSize;

    // SDL holds the audio lock around the callback, so the main thread
    // cannot change the ring while this runs.
    if (RingCount == 0)
        return;
    if (RingCount < length) {
        SoundPlaying = 0;  // ran dry: wait for the start threshold again
        return;
    }
    for (int i = 0; i < length; ++i) {
        taken[i] = SoundRing[RingRead];
        SoundRing[RingRead] = 0;
        RingRead = (RingRead + 1) & (SoundRingSize - 1);
    }
    RingCount -= length;
    if (RingCount > StartThreshold) {
        ++CatchUps;
        if (VerboseOutput)
            std::fprintf(stderr, "Dumping %d sound samples, caught up %u times so far..\n",
                     RingCount - StartThreshold, CatchUps);
        while (RingCount > CatchUpLevel) {
            SoundRing[RingRead] = 0;
            RingRead = (RingRead + 1) & (SoundRingSize - 1);
            --RingCount;
        }
    }
    SDL_MixAudio(stream, taken, static_cast<Uint32>(length), SoftwareMixLevel());
}

int SoundBufferedCount() { return RingCount; }

void SetVerbose(bool verbose, bool fixed)
{
#if !RAVLOX_GP2X
    if (VerboseFixed && !fixed)
        return;  // the command line's (or the runner's) choice stands
    VerboseFixed = VerboseFixed || fixed;
    std::fflush(stdout);
    if (!verbose) {
        if (SavedStdout < 0)
            SavedStdout = dup(STDOUT_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY);
        if (SavedStdout < 0 || nowhere < 0) {
            if (nowhere >= 0)
                close(nowhere);
            return;  // stays verbose rather than lose standard output for good
        }
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    } else if (SavedStdout >= 0) {
        dup2(SavedStdout, STDOUT_FILENO);
    }
    VerboseOutput = verbose;
#else
    (void)verbose;  // the handheld prints everything
    (void)fixed;
#endif
}

bool Verbose() { return VerboseOutput; }

bool VerboseOption(const char* name, const char* value)
{
    if (strcasecmp(name, "verbose") != 0)
        return false;
    bool verbose;
    if (strcasecmp(value, "yes") == 0 || strcasecmp(value, "y") == 0 ||
        strcasecmp(value, "true") == 0 || std::strcmp(value, "1") == 0) {
        verbose = true;
    } else if (strcasecmp(value, "no") == 0 || strcasecmp(value, "n") == 0 ||
               strcasecmp(value, "false") == 0 || std::strcmp(value, "0") == 0) {
        verbose = false;
    } else {
        std::fprintf(stderr, "Invalid verbose '%s', please enter 'yes' or 'no'.\n", value);
        return true;
    }
    // Said while standard output is still (or already) there to say it on.
    if (!verbose)
        std::printf("Setting verbose to no.\n");
    SetVerbose(verbose);
    if (verbose)
        std::printf("Setting verbose to yes.\n");
    return true;
}

void ClearDisplay(uint8_t colour)
{
    if (!DisplaySurface)
        return;
    SDL_FillRect(DisplaySurface, nullptr, colour);
    ForgetTeletextRows();  // the rows are drawn again, not left as they were
    PresentPicture();
}

namespace {

uint32_t SdlGetTicks() { return SDL_GetTicks(); }

uint8_t* SdlHostLinePointer(int y) { return HostLinePointer(FrontEnd, y); }

void SdlLockDisplay()
{
    if (DisplaySurface && SDL_MUSTLOCK(DisplaySurface))
        SDL_LockSurface(DisplaySurface);
}

void SdlUnlockDisplay()
{
    if (DisplaySurface && SDL_MUSTLOCK(DisplaySurface))
        SDL_UnlockSurface(DisplaySurface);
}

// Presenting a window costs far more than comparing a copy of the screen,
// so an unchanged picture is not presented again (except once a second, in
// case the window itself needs redrawing).
void SdlUpdateDisplay()
{
    static uint8_t shown[240][320];
    static uint32_t last_present = 0;
    if (!DisplaySurface)
        return;
    bool changed = false;
    for (int y = 0; y < 240 && !changed; ++y)
        changed = std::memcmp(shown[y], HostLinePointer(nullptr, y), 320) != 0;
    const uint32_t now = SDL_GetTicks();
    if (!changed && now - last_present < 1000)
        return;
    for (int y = 0; y < 240; ++y)
        std::memcpy(shown[y], HostLinePointer(nullptr, y), 320);
    PresentPicture();
    last_present = now;
}

HostServices MakeSdlServices()
{
    // Message boxes are plain until the toolkit draws them.
    HostServices services = *PlainHostServices();
    services.GetTicks = SdlGetTicks;
    services.WaitMilliseconds = WaitMilliseconds;
    services.OpenAudio = OpenAudio;
    services.CloseAudio = SDL_CloseAudio;
    services.PushSamples = PushSamples;
    services.SoundBufferedCount = SoundBufferedCount;
    services.HostLinePointer = SdlHostLinePointer;
    services.LockDisplay = SdlLockDisplay;
    services.UnlockDisplay = SdlUnlockDisplay;
    services.UpdateDisplay = SdlUpdateDisplay;
    services.FlushToStorage = FlushFileToStorage;
    return services;
}

const HostServices SdlTable = MakeSdlServices();

}  // namespace

const HostServices* SdlHostServices() { return &SdlTable; }
