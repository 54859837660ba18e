// The User VIA (0xFE60-0xFE7F): registers, timers and interrupts; its
// ports are not connected to anything.
#pragma once

#include <cstdint>

#include "chips/via.h"

extern ViaState UserVia;

// The first CycleCount at which one of this VIA's counters has run below
// zero: the processor loop calls the poll from then on.
extern int64_t UserViaTrigger;
extern const ViaKind UserViaKind;

uint8_t UserViaRead(int reg);
void UserViaWrite(int reg, uint8_t value);
void PollUserVia();
void UserViaReset();
