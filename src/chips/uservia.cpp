#include "chips/uservia.h"

// Registers, timers and interrupts of this VIA are not emulated yet: it
// answers like an empty bus and its timers never interrupt.

ViaState UserVia;

uint8_t UserViaRead(int) { return 0xFE; }

void UserViaWrite(int, uint8_t) {}

void PollUserVia()
{
    // Keep the counters from running down for ever.
    UserVia.timer1c = UserVia.timer2c = 0xFFFF * 2;
}

void UserViaReset() { ViaReset(UserVia); }
