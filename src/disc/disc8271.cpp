#include "disc/disc8271.h"

#include "core/cpu.h"

// The controller is not emulated yet: it answers like an empty bus and never
// interrupts.

int64_t Disc8271Trigger = NoDeadline;

uint8_t Disc8271Read(int) { return 0xFE; }

void Disc8271Write(int, uint8_t) {}

void PollDisc8271() { Disc8271Trigger = NoDeadline; }

void Disc8271Reset() { Disc8271Trigger = NoDeadline; }
