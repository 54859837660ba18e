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

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The User VIA's chunk after its number byte (its last byte is zero).
void SaveUserViaChunk(StateWriter& w);
void RestoreUserViaChunk(StateReader& r);
void SaveUserViaExact(StateWriter& w);
void RestoreUserViaExact(StateReader& r);
