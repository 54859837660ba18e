// The 8271 floppy disc controller at 0xFE80-0xFE9F.
#pragma once

#include <cstdint>

// CycleCount of the controller's next interrupt; NoDeadline if none.
extern int64_t Disc8271Trigger;

uint8_t Disc8271Read(int reg);
void Disc8271Write(int reg, uint8_t value);
void PollDisc8271();
void Disc8271Reset();
