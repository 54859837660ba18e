#include "chips/uservia.h"

#include "core/cpu.h"

// Registers, timers and interrupts of this VIA are not emulated yet: it
// answers like an empty bus and its timers never interrupt.

ViaState UserVia;
int64_t UserViaTrigger = NoDeadline;

uint8_t UserViaRead(int) { return 0xFE; }

void UserViaWrite(int, uint8_t) {}

void PollUserVia() { UserViaTrigger = NoDeadline; }

void UserViaReset() { ViaReset(UserVia); }
