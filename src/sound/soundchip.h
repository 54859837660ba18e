// The SN76489 sound chip and the generation of samples in emulated time.
#pragma once

#include <cstdint>

// SampleClock value at which GenerateSamples next runs.
extern uint64_t SampleDue;

void GenerateSamples();
void ResetSound();
void SoundChipWrite(uint8_t value);
