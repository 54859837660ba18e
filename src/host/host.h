// The handheld's display, joystick, processor clock, volume and audio, and
// their desktop stand-ins.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/services.h"

// A build for the handheld itself (-DRAVLOX_TARGET=gp2x) talks to its
// registers, mixer device and menu program; any other build is a desktop.
#ifndef RAVLOX_GP2X
#define RAVLOX_GP2X 0
#endif

extern SDL_Surface* DisplaySurface;
extern SDL_Joystick* Joystick;  // null when the virtual pad stands in
extern int MixerFd;
extern int CurrentVolume;
extern int MemFd;
extern int CurrentClock;
extern volatile uint16_t* SystemRegisters;

// The audio ring between the main thread and SDL's audio thread.
constexpr int SoundRingSize = 65536;
extern uint8_t SoundRing[SoundRingSize];
extern int RingWrite;
extern int RingRead;
extern int RingCount;
extern int SoundPlaying;
extern unsigned CatchUps;
extern int AudioChunk;

// SDL video and joystick, the 320x240x8 display, joystick 0 (or the
// virtual pad on a desktop). 1 on success; 0 with the message printed.
int InitHost();

// Whether this is the handheld itself: its menu program is there and the
// processor calls itself an ARM920T. The handheld build maps /dev/mem,
// opens the mixer and starts the menu program only then, so the same build
// run anywhere else (on a desktop, or under an ARM emulator that hands the
// desktop's own files through) touches none of that machine's devices.
bool OnTheHandheld(const char* menu_program, const char* cpu_info);
// The same for this machine ("/usr/gp2x/gp2xmenu", "/proc/cpuinfo"),
// asked once.
bool RunningOnTheHandheld();

void SetCpuClock(int mhz);
void MapSystemRegisters();
void CloseSystemRegisters();

// The FPLL setting written for a clock (already clamped to 100-240).
uint16_t FpllSetting(int mhz);

void OpenMixer();
void CloseMixer();
void SetVolume(int volume);
int GetVolume();

// Start-up's step for the sound level: OpenMixer, then the start-up
// volume. The handheld's mixer keeps the level the system left it at (its
// start-up volume is 0, the volume already recorded, so nothing is
// written). A desktop's software level has no system level behind it: it
// starts at 100, and the volume buttons step from there.
void StartMixer();

void WaitMilliseconds(uint32_t ms);

int OpenAudio(int rate);
void PushSamples(const uint8_t* bytes, int count);
void AudioCallback(void* userdata, uint8_t* stream, int length);
int SoundBufferedCount();

// The fraction of full scale the audio callback mixes at (desktop
// stand-in for the mixer), in 1/128 steps as SDL_MixAudio takes it.
int SoftwareMixLevel();

// The desktop's terminal: quiet (standard output, the program's progress,
// settings and trace lines, goes nowhere, and so do the few diagnostics on
// standard error) unless verbose; errors, start-up failures and the boxes'
// texts are on standard error either way. Verbose until set (the headless
// runner, the tests); the handheld is always verbose. A fixed choice (the
// command line's, the runner's) stands against the startup script's.
void SetVerbose(bool verbose, bool fixed = false);
bool Verbose();
// "SET verbose = yes|no": true when name is that option.
bool VerboseOption(const char* name, const char* value);

// Fills the display with a palette index and shows it.
void ClearDisplay(uint8_t colour);

// The services table for the machine when it runs under SDL.
const HostServices* SdlHostServices();
