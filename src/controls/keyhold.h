// Keys from the host on their way to the keyboard matrix, and what the
// user is physically holding.
//
// The OS reads the keyboard only when its 100 Hz scan looks, so a press
// and its release that arrive together (a fast typist, pasted text, a
// script) would never be seen. Every press from the host side (host keys,
// buttons, the stick, the on-screen keyboard) therefore stays in the
// matrix for at least KeyMinimumHoldCycles of emulated time; a release
// that comes sooner is applied when the hold ends, and whatever arrived
// after it waits behind it, so that keys arrive whole and in order.
#pragma once

#include <SDL.h>

#include <cstdint>

// 40 ms at 2 MHz: four of the OS's 100 Hz keyboard scans (so at least two
// even when the first falls just before the press), and far below its
// auto-repeat delay, so a tap never repeats.
constexpr int64_t KeyMinimumHoldCycles = 80000;

// A press (down) or release of matrix key row 0-7, column 0-9 from the
// host side; applied now when nothing waits and the rules allow it,
// otherwise queued. Positions outside the matrix are ignored.
void HostMatrixKey(int row, int column, bool down);

// Applies the queued presses and releases that are due at CycleCount; the
// event loop calls it before every batch.
void PumpHostKeys();

// The hold in force; unit tests of where keys go (not when) set 0, which
// applies everything at once.
void SetKeyMinimumHold(int64_t cycles);

// Presses and releases still waiting.
int HostKeysQueued();

// Whether the key is down once everything queued has been applied.
bool HostMatrixKeyWillBeDown(int row, int column);

// Forgets the queue and every press time, leaving the matrix as it is
// (a loaded state brings its own matrix and its own clock).
void ForgetHostKeyQueue();

// ---- What is physically held ----------------------------------------------------

// Every host key event, whichever loop takes it (the event loop, a menu,
// a box), before anything translates it.
void NoteHostInput(const SDL_Event& event);
bool HostKeyHeld(int sym);
void ForgetHostInputs();  // tests

enum class Latches { Keep, Release };

// Releases (through the queue) every matrix key that nothing physically
// held keeps down: no host key, button or stick direction that is held
// now stands for it, and it is not a latched CTRL or SHIFT of the
// on-screen keyboard (when latches are kept) or the SHIFT held for a
// disc's boot. Called when a window that took the input closes.
void ReleaseUnheldKeys(Latches latches);

// After a state is loaded: its matrix keeps only what is physically held,
// and the on-screen keyboard's latches and picture follow the matrix.
void SettleKeysAfterStateLoad();
