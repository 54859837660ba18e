#include "sound/soundchip.h"

#include "core/cpu.h"

// The sound chip is not emulated yet: writes are dropped and no samples are
// generated.

int64_t SampleTrigger = NoDeadline;

void GenerateSamples() { SampleTrigger = NoDeadline; }

void ResetSound() { SampleTrigger = NoDeadline; }

void SoundChipWrite(uint8_t) {}
