// The SN76489 sound chip and the generation of samples in emulated time.
//
// Three square-wave tone channels and a noise channel, written a byte at a
// time through the System VIA. Samples are made at SampleRate per emulated
// second, whenever the processor loop reaches SampleTrigger and after every
// register write, and go to the host's audio ring BlockSize at a time.
#pragma once

#include <cstdint>

constexpr int SampleRate = 44100;       // samples per emulated second
constexpr int BlockSize = 111;          // samples handed to the host at a time
constexpr int MaxLag = 1000;            // samples: a longer backlog becomes silence
constexpr int ConstantOffset = 33;      // taken off a channel too high to hear

// Amplitude by 15 - attenuation.
constexpr int VolumeTable[16] = {0, 11, 14, 17, 20, 24, 28, 33, 39, 46, 54, 63, 74, 87, 102, 120};

// Cycles between calls of GenerateSamples, chosen at reset from the rate.
extern int GenerationInterval;

// The interval for a generation rate: 44100 gives 5000, 22050 10000, 11025
// 20000; any other rate keeps the previous interval.
int ChooseGenerationInterval(int rate, int previous);

// ---- The chip's registers

extern int TonePeriod[3];   // 10-bit dividers: 4 MHz / (32 x N)
extern int Attenuation[4];  // tone 0, 1, 2, noise; 0 loudest, 15 silent
extern int NoiseShift;      // noise rate 0-3
extern int NoiseWhite;      // 1 white, 0 periodic
extern int DataTarget;      // tone channel a data byte completes

// ---- The generators: tone 0, 1, 2, then the noise

constexpr int NoiseChannel = 3;

// Parts of a sample in fixed point: FractionOne is one sample. The half
// period 44100 / f / 2 and its left-over parts are kept as IEEE doubles
// would hold them (53 significant bits, rounded to nearest, ties to even),
// in integers: at this scale every such value of the generator is exact,
// so the samples are the ones double arithmetic makes, without any
// floating point.
constexpr int FractionBits = 55;
constexpr uint64_t FractionOne = uint64_t{1} << FractionBits;

struct SoundChannel {
    int Amplitude;         // VolumeTable[15 - Attenuation]
    int Active;            // contributes to the output
    int Output;            // square-wave level: 1 adds, 0 subtracts
    int Counter;           // samples since the last level change
    int HalfPeriod;        // whole samples per half cycle (tones)
    uint64_t Fraction;     // and the part of a sample left over, below FractionOne
    uint64_t Accumulator;  // the left-over parts so far, below 2 x FractionOne
    int Constant;          // divider 4 or less: a steady level
    int Limit;             // HalfPeriod + whole part of Accumulator, kept up to
                           // date at each level change
};

extern SoundChannel SoundChannels[4];

// White noise comes from the chip's 15-bit shift register: at each chance
// to change, bits 0 and 1 are exclusive-ored into bit 14 as the register
// shifts right, and the bit shifted out is the level. A write to the noise
// control register starts it again from 0x4000, as on the chip.
extern uint16_t NoiseLfsr;
constexpr uint16_t NoiseLfsrStart = 0x4000;

// ---- Emulated time

// The CycleCount at which GenerateSamples next runs (the moment the sample
// clock reaches its due value).
extern int64_t SampleTrigger;

extern int64_t LastSampleClock;  // SampleClock() at the last generation
// Sample positions, exact in integers: in units of 1/SampleUnit of a
// sample, so that each emulated cycle owes SampleRate units and each sample
// made is worth SampleUnit (the cycles in an emulated second).
constexpr int64_t SampleUnit = 2000000;
extern int64_t TargetSamples;    // sample positions owed so far
extern int64_t ProducedSamples;  // and made so far
extern uint8_t LocalBlock[BlockSize];
extern int LocalBlockFill;
extern int SoundEnabled;         // writes are ignored while 0

// Makes the samples the time since the last call is worth, then sets the
// next trigger.
void GenerateSamples();

// Part of the machine reset: restarts the sample clock and reopens the audio
// device. The registers and generators are kept, so a tone goes on sounding.
void ResetSound();
// After ResetSound, for a state load: the registers, the generators and
// the block in hand at their power-on values too, so that a load gives the
// same chip whatever played before it.
void ResetSoundForLoad();

// One byte written to the chip (System VIA, state loading).
void SoundChipWrite(uint8_t value);

// Every byte given to SoundChipWrite counts here, taken or ignored.
extern uint8_t LastSoundChipByte;
extern int SoundChipWrites;

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The sound chunk: the three tone periods, the four attenuations, the noise
// control, DataTarget (as 2 - channel) and the four generator counters.
// Restoring replays the registers through SoundChipWrite.
void SaveSoundChunk(StateWriter& w);
void RestoreSoundChunk(StateReader& r);
// The generators exactly (levels, phases, the noise register), the sample
// clock and the samples made but not yet handed over. Our chunk's version 1
// held each fraction and accumulator as the bits of a double; from version
// 2 they are the fixed-point values, in the same eight bytes.
void SaveSoundExact(StateWriter& w);
void RestoreSoundExact(StateReader& r, unsigned version);

// The fixed-point value (FractionOne is 1) of a double given by its IEEE 754
// bits, for the old chunk: false for a negative, infinite or NaN value or
// one of 4 or more. Parts below 1 / FractionOne are dropped.
bool FixedFromDoubleBits(uint64_t bits, uint64_t& value);
