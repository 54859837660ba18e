// The System VIA (0xFE40-0xFE5F).
#pragma once

#include <cstdint>

#include "chips/via.h"

extern ViaState SysVia;

// The first CycleCount at which one of this VIA's counters has run below
// zero: the processor loop calls the poll from then on.
extern int64_t SysViaTrigger;

// The addressable latch: sound write enable, keyboard auto-scan, screen
// size (bits 4-5), caps-lock and shift-lock LEDs. Not changed by reset.
extern uint8_t IC32State;

uint8_t SysViaRead(int reg);
void SysViaWrite(int reg, uint8_t value);
void PollSystemVia();
void SysViaReset();
