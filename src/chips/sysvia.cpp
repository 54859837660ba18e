#include "chips/sysvia.h"

// Registers, timers and interrupts of this VIA are not emulated yet: it
// answers like an empty bus and its timers never interrupt.

ViaState SysVia;
uint8_t IC32State;

uint8_t SysViaRead(int) { return 0xFE; }

void SysViaWrite(int, uint8_t) {}

void PollSystemVia()
{
    // Keep the counters from running down for ever.
    SysVia.timer1c = SysVia.timer2c = 0xFFFF * 2;
}

void SysViaReset() { ViaReset(SysVia); }
