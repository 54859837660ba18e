// The SN76489 sound chip and the generation of samples in emulated time.
#pragma once

#include <cstdint>

// The CycleCount at which GenerateSamples next runs (the moment the sample
// clock reaches its due value).
extern int64_t SampleTrigger;

void GenerateSamples();
void ResetSound();
void SoundChipWrite(uint8_t value);

// What the chip has been given so far: the last byte and the number of
// writes (the chip itself is not emulated yet).
extern uint8_t LastSoundChipByte;
extern int SoundChipWrites;
