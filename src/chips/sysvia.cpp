#include "chips/sysvia.h"

#include "core/cpu.h"

// Registers, timers and interrupts of this VIA are not emulated yet: it
// answers like an empty bus and its timers never interrupt.

ViaState SysVia;
int64_t SysViaTrigger = NoDeadline;
uint8_t IC32State;

uint8_t SysViaRead(int) { return 0xFE; }

void SysViaWrite(int, uint8_t) {}

void PollSystemVia() { SysViaTrigger = NoDeadline; }

void SysViaReset() { ViaReset(SysVia); }
