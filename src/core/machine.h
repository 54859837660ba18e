// Building and resetting the whole emulated machine.
#pragma once

// Start-up build of the machine: ROMs, processor, System VIA, sound (which
// opens the audio device), User VIA, video and disc controller, in that
// order.
void BuildMachine();

// The full machine reset of the menu and of state loading: prints "Reset."
// and then does what BuildMachine does. ROMs are read again; RAM is kept.
void ResetMachine();

// The resets after the ROMs are loaded (processor first: it reads the
// reset vector), also for a machine whose memory was filled some other way
// (a RAM image in the headless runner).
void ResetChips();
