#include "sound/soundchip.h"

#include <cstdint>

// The sound chip is not emulated yet: writes are dropped and no samples are
// generated.

uint64_t SampleDue = UINT64_MAX;

void GenerateSamples() { SampleDue = UINT64_MAX; }

void ResetSound() { SampleDue = UINT64_MAX; }

void SoundChipWrite(uint8_t) {}
