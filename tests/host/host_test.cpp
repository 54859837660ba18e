// The host layer under SDL's dummy drivers: audio ring, clock and volume
// stand-ins, display, virtual pad, and the event loop's rules.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "controls/keyhold.h"
#include "controls/keymap.h"
#include "controls/virtualkeyboard.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/frontend.h"
#include "gui/graphics.h"
#include "gui/input.h"
#include "gui/modal.h"
#include "gui/palette.h"
#include "gui/window.h"
#include "host/host.h"
#include "host/main.h"
#include "host/pad.h"
#include "pages/ravlox_pages.h"
#include "video/render.h"

namespace {

class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(InitHost(), 1);
        InstallHostServices(SdlHostServices());
        CreateFrontEndState();
        InstallDefaultPalette();
        BuildColourMap(FrontEnd);
    }

    void SetUp() override
    {
        // A fresh ring, as the audio device's opening leaves it.
        RingWrite = RingRead = RingCount = 0;
        SoundPlaying = 0;
        CatchUps = 0;
        std::memset(SoundRing, 0, sizeof SoundRing);
    }

    static void Push(int count, uint8_t first = 1)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
        PushSamples(bytes.data(), count);
    }
};

// ---- The audio ring ---------------------------------------------------------------

TEST_F(HostTest, PlaybackStartsAt3072Bytes)
{
    testing::internal::CaptureStdout();
    Push(3071);
    EXPECT_EQ(SoundPlaying, 0);
    Push(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Now have 3072, starting sound\n");
    EXPECT_EQ(SoundPlaying, 1);
    EXPECT_EQ(SoundBufferedCount(), 3072);
}

TEST_F(HostTest, CallbackWithTooLittleDataTakesNothingAndStopsPlayback)
{
    Push(1000);
    SoundPlaying = 1;
    uint8_t stream[1024];
    std::memset(stream, 0x80, sizeof stream);
    AudioCallback(nullptr, stream, 1024);
    EXPECT_EQ(RingCount, 1000);
    EXPECT_EQ(RingRead, 0);
    EXPECT_EQ(SoundPlaying, 0);
    for (uint8_t b : stream)
        ASSERT_EQ(b, 0x80);  // left silent

    // The next push that reaches the threshold starts it again.
    testing::internal::CaptureStdout();
    Push(2072);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Now have 3072, starting sound\n");
    EXPECT_EQ(SoundPlaying, 1);
}

TEST_F(HostTest, CallbackCutsABacklogBackTo2048)
{
    Push(6024);
    uint8_t stream[1024];
    testing::internal::CaptureStderr();
    AudioCallback(nullptr, stream, 1024);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dumping 1928 sound samples, caught up 1 times so far..\n");
    EXPECT_EQ(RingCount, 2048);
    // The oldest bytes went: the next one to play is the 1024 + 2952nd pushed.
    EXPECT_EQ(RingRead, 1024 + 5000 - 2048);
    EXPECT_EQ(SoundRing[RingRead], static_cast<uint8_t>(1 + RingRead));
    for (int i = 0; i < RingRead; ++i)
        ASSERT_EQ(SoundRing[i], 0) << i;  // taken bytes are zeroed

    // A callback that leaves no more than 3072 dumps nothing.
    Push(2048);
    testing::internal::CaptureStderr();
    AudioCallback(nullptr, stream, 1024);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(RingCount, 3072);
    EXPECT_EQ(CatchUps, 1u);
}

TEST_F(HostTest, OverrunKeepsTheNewest10240Bytes)
{
    SoundPlaying = 1;  // already playing: no start line
    Push(60000);
    testing::internal::CaptureStdout();
    Push(6000, 0x40);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** SOUND BUFFER OVERRUN ***\n");
    EXPECT_EQ(RingCount, 10240);
    EXPECT_EQ(RingWrite, 66000 - 65536);
    EXPECT_EQ(RingRead, (RingWrite - 10240 + 65536) % 65536);
    // The last byte pushed is the newest one kept.
    EXPECT_EQ(SoundRing[(RingWrite + 65535) % 65536], static_cast<uint8_t>(0x40 + 5999));
    // The push that crossed the end of the ring lies in order across it.
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(SoundRing[(60000 + i) % 65536], static_cast<uint8_t>(0x40 + i)) << i;
    // Of a push larger than the ring only the newest bytes stay.
    Push(65536 + 300, 0x10);
    EXPECT_EQ(RingWrite, (66000 + 65536 + 300) % 65536);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(SoundRing[(RingWrite + i) % 65536], static_cast<uint8_t>(0x10 + 300 + i)) << i;
}

TEST_F(HostTest, OverrunOnAStoppedRingStartsPlayback)
{
    testing::internal::CaptureStdout();
    Push(2000);
    SoundPlaying = 0;
    RingCount = 65000;  // as if the device never played
    Push(1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** SOUND BUFFER OVERRUN ***\nNow have 10240, starting sound\n");
    EXPECT_EQ(SoundPlaying, 1);
}

TEST_F(HostTest, OpeningTheDeviceGivesAFreshPausedRing)
{
    Push(5000);
    testing::internal::CaptureStdout();
    OpenAudio(44100);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RingCount, 0);
    EXPECT_EQ(RingRead, 0);
    EXPECT_EQ(RingWrite, 0);
    EXPECT_EQ(SoundPlaying, 0);
    EXPECT_EQ(SoundRing[10], 0);
    // A desktop device is asked for the generation rate itself.
    EXPECT_NE(out.find("Sound:\nfreq=44100\nformat=8\nchannels=1\n"), std::string::npos) << out;
    SDL_CloseAudio();
}

// ---- Clock and volume -------------------------------------------------------------------

TEST_F(HostTest, ClockIsClampedAndRecorded)
{
    EXPECT_EQ(FpllSetting(200), 0x4904);
    struct Case {
        int asked, set;
    };
    for (Case c : {Case{50, 100}, Case{300, 240}, Case{200, 200}}) {
        testing::internal::CaptureStdout();
        SetCpuClock(c.asked);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(CurrentClock, c.set);
        EXPECT_NE(out.find("Processor clock " + std::to_string(c.set) + " MHz"), std::string::npos)
            << out;
    }
    testing::internal::CaptureStdout();
    SetCpuClock(200);  // a repeated value writes nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(HostTest, VolumeIsASoftwareMixerLevel)
{
    // Until a volume is set, full scale.
    ASSERT_EQ(CurrentVolume, 0);
    EXPECT_EQ(SoftwareMixLevel(), SDL_MIX_MAXVOLUME);
    CloseMixer();
    CurrentVolume = 0;
    SetVolume(50);
    EXPECT_EQ(GetVolume(), -1);  // without a mixer nothing is set
    EXPECT_EQ(CurrentVolume, 0);

    OpenMixer();
    testing::internal::CaptureStdout();
    SetVolume(55);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Volume changed to 55.\n");
    EXPECT_EQ(GetVolume(), 55);
    EXPECT_EQ(SoftwareMixLevel(), SDL_MIX_MAXVOLUME * 44 / 100);  // level 55 * 80 / 100
    testing::internal::CaptureStdout();
    SetVolume(55);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SetVolume(0);
    EXPECT_EQ(SoftwareMixLevel(), 0);
}

TEST_F(HostTest, PacingWaitSleepsAndEndsOnTime)
{
    const uint32_t start = SDL_GetTicks();
    const std::clock_t cpu = std::clock();
    WaitMilliseconds(40);
    const uint32_t elapsed = SDL_GetTicks() - start;
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    EXPECT_GE(elapsed, 40u);
    EXPECT_LE(elapsed, 60u);
    EXPECT_LT(cpu_ms, 15.0);  // asleep for all but the last few milliseconds
}

// ---- Display -------------------------------------------------------------------------------

TEST_F(HostTest, DisplayIsA320x240PalettedSurface)
{
    ASSERT_NE(DisplaySurface, nullptr);
    EXPECT_EQ(DisplaySurface->w, 320);
    EXPECT_EQ(DisplaySurface->h, 240);
    EXPECT_EQ(DisplaySurface->format->BitsPerPixel, 8);
    ASSERT_NE(DisplaySurface->format->palette, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(FrontEnd->ColourMap[i], i);  // the BBC colours map exactly
    // The start-up palette is the shared table, all of it.
    const SDL_Color* colours = DisplaySurface->format->palette->colors;
    ASSERT_EQ(DisplaySurface->format->palette->ncolors, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(colours[i].r == ToolkitPalette[i].r && colours[i].g == ToolkitPalette[i].g &&
                    colours[i].b == ToolkitPalette[i].b)
            << "index " << i;

    EXPECT_EQ(HostLinePointer(FrontEnd, -5), static_cast<uint8_t*>(DisplaySurface->pixels));
    EXPECT_EQ(FrontEnd->CurrentLine, 0);
    EXPECT_EQ(HostLinePointer(FrontEnd, 300),
              static_cast<uint8_t*>(DisplaySurface->pixels) + 239 * DisplaySurface->pitch);
    EXPECT_EQ(FrontEnd->CurrentLine, 239);
}

// ---- The virtual pad ------------------------------------------------------------------------

TEST_F(HostTest, PadKeysBecomeJoystickButtonsAndReachNoBbcKey)
{
    ASSERT_TRUE(PadEnabled());  // no joystick under the dummy driver
    for (int button = 0; button < PadButtonCount; ++button) {
        int row, column;
        EXPECT_FALSE(translate_key(PadKeys[button], &row, &column)) << button;
        for (int other = 0; other < button; ++other)
            EXPECT_NE(PadKeys[button], PadKeys[other]);

        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = PadKeys[button];
        ASSERT_TRUE(PadTranslateEvent(&event));
        EXPECT_EQ(event.type, SDL_JOYBUTTONDOWN);
        EXPECT_EQ(event.jbutton.button, button);
        EXPECT_EQ(JoystickButtonState(button), 1);
        event = SDL_Event{};
        event.type = SDL_KEYUP;
        event.key.keysym.sym = PadKeys[button];
        ASSERT_TRUE(PadTranslateEvent(&event));
        EXPECT_EQ(event.type, SDL_JOYBUTTONUP);
        EXPECT_EQ(JoystickButtonState(button), 0);
    }
    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    other.key.keysym.sym = SDLK_a;
    EXPECT_FALSE(PadTranslateEvent(&other));
    EXPECT_EQ(other.type, SDL_KEYDOWN);
}

TEST_F(HostTest, ButtonEventsHoldThePadsButtonsWhileItStandsIn)
{
    // A script's button events, as the headless runner sends them: the
    // smart stick asks the pad whether a straight neighbour is held.
    ASSERT_TRUE(PadEnabled());
    for (int button : {int(PadLeft), int(PadUpLeft), int(PadA)}) {
        SDL_Event event{};
        event.type = SDL_JOYBUTTONDOWN;
        event.jbutton.button = static_cast<Uint8>(button);
        EXPECT_FALSE(PadTranslateEvent(&event));
        EXPECT_EQ(event.type, SDL_JOYBUTTONDOWN);  // passed on as it is
        EXPECT_EQ(JoystickButtonState(button), 1);
        event.type = SDL_JOYBUTTONUP;
        EXPECT_FALSE(PadTranslateEvent(&event));
        EXPECT_EQ(JoystickButtonState(button), 0);
    }
}

// ---- Events ---------------------------------------------------------------------------------

SDL_Event Key(bool down, SDLKey sym)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    return event;
}

class EventTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ResetMemory();
        SetVector(0xFFFC, 0xC000);
        MainMemory[0xC000] = 0x4C;  // JMP 0xC000
        MainMemory[0xC001] = 0x00;
        MainMemory[0xC002] = 0xC0;
        ResetChips();
        ForgetHostKeyQueue();
        ForgetHostInputs();
        FrontEnd->KeyboardShown = 0;
        FrontEnd->BootShiftHeld = 0;
        ClearFlipped(FrontEnd);
        SDL_Event discard;
        while (SDL_PollEvent(&discard)) {
        }
    }
    static void SetVector(uint16_t at, uint16_t to)
    {
        MainMemory[at] = static_cast<uint8_t>(to);
        MainMemory[at + 1] = static_cast<uint8_t>(to >> 8);
    }
    // Batches of the loop until a press has had its minimum hold.
    static void LetTheHoldPass()
    {
        const int64_t end = CycleCount + KeyMinimumHoldCycles;
        while (CycleCount < end)
            RunBatch();
        PumpHostKeys();  // as the next batch starts
    }
};

TEST_F(EventTest, HostKeysPressAndReleaseMatrixKeys)
{
    struct Case {
        SDLKey key;
        int row, column;
    };
    for (Case c : {Case{SDLK_a, 4, 1}, Case{SDLK_LSHIFT, 0, 0}, Case{SDLK_QUOTE, 4, 8},
                   Case{SDLK_F10, 2, 0}, Case{SDLK_RETURN, 4, 9}}) {
        HandleEvent(Key(true, c.key));
        EXPECT_TRUE(MatrixKeyIsDown(c.row, c.column)) << c.key;
        // A release at once waits until the machine has had time to see it.
        HandleEvent(Key(false, c.key));
        EXPECT_TRUE(MatrixKeyIsDown(c.row, c.column)) << c.key;
        LetTheHoldPass();
        EXPECT_FALSE(MatrixKeyIsDown(c.row, c.column)) << c.key;
    }
    // While the virtual keyboard is shown, host keys type nothing.
    FrontEnd->KeyboardShown = 1;
    HandleEvent(Key(true, SDLK_a));
    EXPECT_FALSE(MatrixKeyIsDown(4, 1));
}

TEST_F(EventTest, BreakResetsOnlyTheProcessorAndTheDiscController)
{
    MainMemory[0x2000] = 0x55;  // a program in RAM
    SysVia.ier = 0x40;          // and a chip's state
    ProgramCounter = 0x1234;
    Accumulator = 0x99;
    HandleEvent(Key(true, SDLK_PAUSE));
    EXPECT_EQ(ProgramCounter, 0xC000);
    EXPECT_EQ(Accumulator, 0);
    EXPECT_EQ(MainMemory[0x2000], 0x55);
    EXPECT_EQ(SysVia.ier, 0x40);
}

TEST_F(EventTest, F2TurnsTheScreenAndInvalidatesThePixelTables)
{
    PixelTablesValid = 1;
    HandleEvent(Key(true, SDLK_F2));
    EXPECT_EQ(IsFlipped(FrontEnd), 1);
    EXPECT_EQ(PixelTablesValid, 0);
    HandleEvent(Key(true, SDLK_F2));
    EXPECT_EQ(IsFlipped(FrontEnd), 0);
}

TEST_F(EventTest, FirstKeyReleasesTheBootShift)
{
    FrontEnd->BootShiftHeld = 1;
    MatrixKeyDown(0, 0);
    HandleEvent(Key(true, SDLK_x));
    EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
    EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    EXPECT_TRUE(MatrixKeyIsDown(4, 2));  // X
    HandleEvent(Key(false, SDLK_x));
}

SDL_Event Button(int button)
{
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.button = static_cast<Uint8>(button);
    return event;
}

// Without a volume in the startup script, a desktop starts at 100: the
// level of the stand-in is 80 % of full scale, and the volume buttons step
// by 10 from there, within 0-100. (It started at a recorded 0 while
// playing at full scale, so the first VOL+ made it far quieter and VOL-
// did nothing.)
TEST_F(EventTest, WithoutAVolumeSetTheButtonsStepFrom100)
{
    CloseMixer();
    CurrentVolume = 0;  // as the program starts
    testing::internal::CaptureStdout();
    StartMixer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Volume changed to 100.\n");
    ASSERT_EQ(GetVolume(), 100);
    EXPECT_EQ(SoftwareMixLevel(), SDL_MIX_MAXVOLUME * 80 / 100);

    struct Press {
        int button, volume;
    };
    const Press presses[] = {{PadVolDown, 90}, {PadVolDown, 80}, {PadVolUp, 90},
                             {PadVolUp, 100},  {PadVolUp, 100}};
    for (const Press& p : presses) {
        HandleEvent(Button(p.button));
        EXPECT_EQ(GetVolume(), p.volume);
        EXPECT_EQ(SoftwareMixLevel(), SDL_MIX_MAXVOLUME * (p.volume * 80 / 100) / 100);
    }
    for (int i = 0; i < 12; ++i)
        HandleEvent(Button(PadVolDown));
    EXPECT_EQ(GetVolume(), 0);
    EXPECT_EQ(SoftwareMixLevel(), 0);
}

TEST_F(EventTest, OneEventPerIterationAndOneMoreBatchAfterQuit)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event key = Key(true, SDLK_q);
    ASSERT_EQ(SDL_PushEvent(&key), 0);
    ASSERT_EQ(SDL_PushEvent(&quit), 0);

    const int64_t start = CycleCount;
    EXPECT_TRUE(EventLoopIteration());  // the key: no emulation yet
    EXPECT_EQ(CycleCount, start);
    EXPECT_TRUE(MatrixKeyIsDown(1, 0));
    EXPECT_TRUE(EventLoopIteration());  // the quit request
    EXPECT_EQ(CycleCount, start);
    EXPECT_TRUE(QuitRequested());
    EXPECT_FALSE(EventLoopIteration());  // one more batch, then the end
    EXPECT_EQ(CycleCount, start + 2048 * 3);
    MatrixKeyUp(1, 0);
}

// F1 runs the menu there and then: the machine and its sound stand still
// until it is left, a SHIFT held for a boot is let go first, and the
// picture is cleared for the fields to draw again. A quit request (the
// window closed) while the menu is open closes it and reaches the loop's
// quit flag.
struct MenuSeen {
    int passes = 0;
    SDL_audiostatus audio = SDL_AUDIO_STOPPED;
    int64_t cycles = -1;
    bool shift = true;
} Seen;

TEST_F(EventTest, F1RunsTheMenuWithTheMachineAndItsSoundStopped)
{
    ASSERT_EQ(EG_Initialize(RAVLOX_FONT_BMP), EG_TRUE);
    const MenuHooks hooks = {nullptr, GetVolume, RequestQuit};
    InstallMenuHooks(&hooks);
    ASSERT_EQ(create_menu_pages(DisplaySurface), 1);
    ASSERT_EQ(OpenAudio(44100), 1);
    SDL_PauseAudio(0);
    ASSERT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    FrontEnd->BootShiftHeld = 1;
    MatrixKeyDown(0, 0);
    FrontEnd->KeyboardShown = 1;

    Seen = MenuSeen{};
    EG_ModalLoop_IdleHook = [](EG_Window*) {
        if (Seen.passes++ == 0) {
            Seen.audio = SDL_GetAudioStatus();
            Seen.cycles = CycleCount;
            Seen.shift = MatrixKeyIsDown(0, 0);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    const int64_t start = CycleCount;
    HandleEvent(Key(true, SDLK_F1));
    EG_ModalLoop_IdleHook = nullptr;

    EXPECT_EQ(Seen.passes, 1);  // the quit request ended it
    EXPECT_EQ(Seen.audio, SDL_AUDIO_PAUSED);
    EXPECT_EQ(Seen.cycles, start);
    EXPECT_FALSE(Seen.shift);
    EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
    EXPECT_EQ(CycleCount, start);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    EXPECT_EQ(FrontEnd->KeyboardShown, 0);
    EXPECT_EQ(EG_Window_OpenCount(), 0);
    for (int y = 0; y < 240; y += 17)
        for (int x = 0; x < 320; x += 13)
            ASSERT_EQ(HostLinePointer(nullptr, y)[x], 0) << x << "," << y;
    // The request the menu's loop took is the program's loop's next event
    // (an earlier test has left the flag set: the event is what counts).
    SDL_Event pending[8];
    const int queued = SDL_PeepEvents(pending, 8, SDL_PEEKEVENT, SDL_ALLEVENTS);
    ASSERT_GE(queued, 1);
    EXPECT_EQ(pending[0].type, SDL_QUIT);
    EXPECT_TRUE(EventLoopIteration());
    EXPECT_EQ(CycleCount, start);  // the event, no emulation
    EXPECT_TRUE(QuitRequested());
    EXPECT_FALSE(EventLoopIteration());

    SDL_CloseAudio();
    destroy_menu_pages();
    EG_Quit();
}

// The loop's event half on its own, as the headless runner uses it: a key
// and a button posted to SDL's queue reach the handlers in order, one per
// call, and an empty queue runs no emulation; whether SDL gathers the
// host's input first or not.
TEST_F(EventTest, PendingEventsAreHandledOneByOneWithoutEmulation)
{
    testing::internal::CaptureStdout();  // the mixer's messages
    CloseMixer();
    StartMixer();
    for (EventSource source : {EventSource::HostAndQueue, EventSource::QueueOnly}) {
        SCOPED_TRACE(source == EventSource::QueueOnly ? "queue only" : "host and queue");
        SetVolume(50);
        SDL_Event down = Key(true, SDLK_a), button = Button(PadVolDown), up = Key(false, SDLK_a);
        ASSERT_EQ(SDL_PushEvent(&down), 0);
        ASSERT_EQ(SDL_PushEvent(&button), 0);
        ASSERT_EQ(SDL_PushEvent(&up), 0);

        const int64_t start = CycleCount;
        EXPECT_TRUE(HandlePendingEvent(source));
        EXPECT_TRUE(MatrixKeyIsDown(4, 1));
        EXPECT_EQ(GetVolume(), 50);
        EXPECT_TRUE(HandlePendingEvent(source));
        EXPECT_EQ(GetVolume(), 40);
        EXPECT_TRUE(MatrixKeyIsDown(4, 1));
        // The release is taken, but the key stays down for its minimum
        // hold, which only emulation brings.
        EXPECT_TRUE(HandlePendingEvent(source));
        EXPECT_TRUE(MatrixKeyIsDown(4, 1));
        EXPECT_FALSE(HandlePendingEvent(source));
        EXPECT_EQ(CycleCount, start);
        LetTheHoldPass();
        EXPECT_FALSE(MatrixKeyIsDown(4, 1));
        LetTheHoldPass();  // the release, too, is seen before the next press
    }
    testing::internal::GetCapturedStdout();
}

// ---- START, F11 and the virtual keyboard -----------------------------------------------

SDL_Event ButtonEvent(int button, bool down)
{
    SDL_Event event = Button(button);
    if (!down)
        event.type = SDL_JOYBUTTONUP;
    return event;
}

// Every event pending, as the loop would take them before the next batch.
void HandleAllPending()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        HandleEvent(event);
}

class KeyboardEventTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        ASSERT_EQ(SetPathSetting(VIRTUAL_KEYBOARD_LOC, RAVLOX_VKBD_BMP), 1);
        testing::internal::CaptureStdout();
        const int loaded = vkbd_load(DisplaySurface);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, 1);
        std::memset(KeyMatrix, 0, sizeof KeyMatrix);
    }
    void TearDown() override { vkbd_free(); }
};

// START's press lets go of a SHIFT held for a disc's boot, as any button
// does; its release shows the keyboard, and the next hides it.
TEST_F(KeyboardEventTest, StartShowsAndHidesTheKeyboardAndLetsGoOfTheBootShift)
{
    FrontEnd->BootShiftHeld = 1;
    MatrixKeyDown(0, 0);
    HandleEvent(ButtonEvent(PadStart, true));
    EXPECT_EQ(FrontEnd->BootShiftHeld, 0);
    EXPECT_FALSE(MatrixKeyIsDown(0, 0));
    EXPECT_EQ(IsKeyboardShown(FrontEnd), 0);
    HandleEvent(ButtonEvent(PadStart, false));
    EXPECT_EQ(IsKeyboardShown(FrontEnd), 1);
    HandleAllPending();

    // A on the space bar, and START with it still held: no key stays down.
    HandleEvent(ButtonEvent(PadA, true));
    HandleAllPending();
    EXPECT_TRUE(MatrixKeyIsDown(6, 2));
    HandleEvent(ButtonEvent(PadStart, true));
    HandleEvent(ButtonEvent(PadStart, false));
    HandleAllPending();
    EXPECT_EQ(IsKeyboardShown(FrontEnd), 0);
    LetTheHoldPass();
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));
    // A's release now goes to its mapping (the space bar's key, up).
    HandleEvent(ButtonEvent(PadA, false));
    HandleAllPending();
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));
}

// While it is shown, the mapped buttons press nothing: A is the keyboard's.
TEST_F(KeyboardEventTest, WhileShownTheButtonsDriveTheKeyboardInsteadOfTheirMappings)
{
    HandleEvent(Key(true, SDLK_F11));
    ASSERT_EQ(IsKeyboardShown(FrontEnd), 1);
    HandleEvent(ButtonEvent(PadUp, true));
    HandleEvent(ButtonEvent(PadUp, false));
    HandleAllPending();
    EXPECT_EQ(vkbd_selected_key(), 65);  // N
    HandleEvent(ButtonEvent(PadA, true));
    HandleAllPending();
    EXPECT_TRUE(MatrixKeyIsDown(5, 5));   // N
    EXPECT_FALSE(MatrixKeyIsDown(6, 2));  // not A's own SPACE
    HandleEvent(ButtonEvent(PadA, false));
    HandleAllPending();
    LetTheHoldPass();
    EXPECT_FALSE(MatrixKeyIsDown(5, 5));
    HandleEvent(Key(true, SDLK_F11));
    EXPECT_EQ(IsKeyboardShown(FrontEnd), 0);
}

// A closed window while the keyboard is shown ends the program; it is not
// the close command that would open the menu.
TEST_F(KeyboardEventTest, AQuitWhileShownOpensNoMenu)
{
    HandleEvent(Key(true, SDLK_F11));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    HandleEvent(quit);
    EXPECT_TRUE(QuitRequested());
    SDL_Event pending;
    EXPECT_EQ(SDL_PeepEvents(&pending, 1, SDL_PEEKEVENT, SDL_ALLEVENTS), 0);
}

// ---- Knowing it is on the handheld -------------------------------------------------

// The handheld build touches /dev/mem, the mixer and the menu program only
// when the menu program is there and the processor is an ARM920T; a
// desktop's own files (or a desktop's files seen through an ARM emulator)
// must never pass.
TEST(HandheldCheck, OnlyTheMenuProgramAndAnArm920tTogetherPass)
{
    char folder[] = "/tmp/ravlox-handheld-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string menu = std::string(folder) + "/gp2xmenu";
    const std::string info = std::string(folder) + "/cpuinfo";
    struct Case {
        const char* name;
        int menu;  // 0 missing, 1 not executable, 2 executable
        const char* cpu_info;  // null: no such file
        bool expected;
    };
    const Case cases[] = {
        {"the handheld", 2, "Processor\t: ARM920Tid(wb) rev 0 (v4l)\nBogoMIPS\t: 99.73\n", true},
        {"the ARM920T further down", 2, "system type\t: MMSP2\nProcessor\t: ARM920Tid(wb) rev 0\n", true},
        {"a desktop with a copied menu program", 2, "model name\t: AMD EPYC 7B13\nflags\t: fpu vme\n", false},
        {"an ARM920T without the menu program", 0, "Processor\t: ARM920Tid(wb) rev 0 (v4l)\n", false},
        {"a menu program that cannot run", 1, "Processor\t: ARM920Tid(wb) rev 0 (v4l)\n", false},
        {"no processor information", 2, nullptr, false},
        {"empty processor information", 2, "", false},
        {"another ARM", 2, "Processor\t: ARM926EJ-S rev 5 (v5l)\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(menu.c_str());
        std::remove(info.c_str());
        if (c.menu > 0) {
            std::FILE* f = std::fopen(menu.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            ASSERT_EQ(chmod(menu.c_str(), c.menu == 2 ? 0755 : 0644), 0);
        }
        if (c.cpu_info) {
            std::FILE* f = std::fopen(info.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.cpu_info, f);
            std::fclose(f);
        }
        EXPECT_EQ(OnTheHandheld(menu.c_str(), info.c_str()), c.expected);
    }
    std::remove(menu.c_str());
    std::remove(info.c_str());
    rmdir(folder);
}

// This build machine is no handheld, whoever runs the tests.
TEST(HandheldCheck, ThisMachineIsNotTheHandheld)
{
    EXPECT_FALSE(RunningOnTheHandheld());
}

}  // namespace
