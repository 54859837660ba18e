#include "sound/soundchip.h"

#include "core/cpu.h"

// The sound chip is not emulated yet: writes are only recorded and no
// samples are generated.

int64_t SampleTrigger = NoDeadline;

void GenerateSamples() { SampleTrigger = NoDeadline; }

void ResetSound() { SampleTrigger = NoDeadline; }

uint8_t LastSoundChipByte;
int SoundChipWrites;

void SoundChipWrite(uint8_t value)
{
    LastSoundChipByte = value;
    ++SoundChipWrites;
}
