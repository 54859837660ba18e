// The SN76489 sound chip: three tone channels and a noise channel.
//
// Registers: a byte with bit 7 set latches a channel and a register (bits
// 6-4) and carries four data bits; one with bit 7 clear completes a tone's
// 10-bit divider. Tones are square waves of 4 MHz / (32 x divider); the
// noise is white or periodic, at one of three rates or tone 2's; each
// channel has a 4-bit attenuation (15 silent).
//
// Timing: samples are made in emulated time, SampleRate per emulated
// second, whenever the loop reaches SampleTrigger (every
// GenerationInterval cycles) and after every register write but a tone's
// first byte (its data byte follows). Half periods are counted in whole
// samples with the fraction carried; floating point stays here, in the
// generation of samples, and never reaches the processor's loop.
#include "sound/soundchip.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cpu.h"
#include "core/services.h"

int GenerationInterval = 5000;

int TonePeriod[3];
int Attenuation[4];
int NoiseShift;
int NoiseWhite;
int DataTarget;

SoundChannel SoundChannels[4];

int64_t SampleTrigger = NoDeadline;
int64_t LastSampleClock;
int64_t TargetSamples;
int64_t ProducedSamples;
uint8_t LocalBlock[BlockSize];
int LocalBlockFill;
int SoundEnabled = 1;

uint8_t LastSoundChipByte;
int SoundChipWrites;

namespace {

// Noise limits in samples for shifts 0-2; shift 3 follows tone 2.
constexpr int WhiteLimit[3] = {SampleRate / 10000, SampleRate / 5000, SampleRate / 2500};
constexpr int PeriodicHighLimit[3] = {SampleRate / 500, SampleRate / 250, SampleRate / 125};
constexpr int PeriodicLowLimit[3] = {SampleRate / 5000, SampleRate / 2500, SampleRate / 1250};

void SetHalfPeriod(int c)
{
    SoundChannel& ch = SoundChannels[c];
    const int n = TonePeriod[c];
    const int f = n == 0 ? 125000 : 4000000 / (32 * n);
    ch.Constant = n <= 4;
    const double h = static_cast<double>(SampleRate) / f * 0.5;
    ch.HalfPeriod = static_cast<int>(h);
    ch.Fraction = h - ch.HalfPeriod;
    ch.Accumulator = 0;
    ch.Limit = ch.HalfPeriod;
}

void ApplyVolume(int k, int d)
{
    SoundChannel& ch = SoundChannels[k];
    if (ch.Amplitude == 0 && d != 15)
        ch.Active = 1;
    if (ch.Amplitude != 0 && d == 15)
        ch.Active = 0;
    Attenuation[k] = d;
    ch.Amplitude = VolumeTable[15 - d];
}

uint8_t OneSample()
{
    int s = 0;
    for (int c = 0; c < 3; ++c) {
        SoundChannel& ch = SoundChannels[c];
        if (!ch.Active)
            continue;
        if (ch.Constant)
            s += ch.Amplitude - ConstantOffset;
        else
            s += ch.Output ? ch.Amplitude : -ch.Amplitude;
        if (++ch.Counter >= ch.Limit) {
            // Floating point only here, at a level change.
            if (ch.Accumulator >= 1.0)
                ch.Accumulator -= 1.0;
            ch.Accumulator += ch.Fraction;
            ch.Limit = ch.HalfPeriod + static_cast<int>(ch.Accumulator);
            ch.Output ^= 1;
            ch.Counter = 0;
        }
    }

    SoundChannel& noise = SoundChannels[NoiseChannel];
    if (noise.Active) {
        s += noise.Output ? noise.Amplitude : -noise.Amplitude;
        ++noise.Counter;
        const SoundChannel& tone2 = SoundChannels[2];
        if (NoiseWhite) {
            const int limit = NoiseShift == 3 ? tone2.HalfPeriod : WhiteLimit[NoiseShift];
            if (noise.Counter >= limit) {
                noise.Counter = 0;
                noise.Output = std::rand() & 1;
            }
        } else {
            const int tone2_half = tone2.Limit;
            if (noise.Output) {
                const int limit = NoiseShift == 3 ? 31 * tone2_half : PeriodicHighLimit[NoiseShift];
                if (noise.Counter >= limit) {
                    noise.Counter = 0;
                    noise.Output = 0;
                }
            } else {
                const int limit = NoiseShift == 3 ? tone2_half : PeriodicLowLimit[NoiseShift];
                if (noise.Counter >= limit) {
                    noise.Counter = 0;
                    noise.Output = 1;
                }
            }
        }
    }

    // 128 is silence for the unsigned device.
    return static_cast<uint8_t>(s / 4 + 128);
}

void Synthesise()
{
    if (TargetSamples - ProducedSamples > MaxLag * SampleUnit) {
        // A long gap (time spent in the menu, say) becomes silence.
        ProducedSamples = TargetSamples;
        LocalBlockFill = 0;
        return;
    }
    // With every channel off a sample is silence and changes nothing.
    const bool silent = !(SoundChannels[0].Active | SoundChannels[1].Active |
                          SoundChannels[2].Active | SoundChannels[NoiseChannel].Active);
    while (ProducedSamples < TargetSamples) {
        int n = 0;
        const int room = BlockSize - LocalBlockFill;
        if (silent) {
            // As many as the loop below would make: the whole samples that
            // reach the target, rounded up, within the room in the block.
            const int64_t owed = (TargetSamples - ProducedSamples + SampleUnit - 1) / SampleUnit;
            n = owed < room ? static_cast<int>(owed) : room;
            std::memset(LocalBlock + LocalBlockFill, 128, static_cast<size_t>(n));
            LocalBlockFill += n;
        } else {
            do {
                LocalBlock[LocalBlockFill++] = OneSample();
                ++n;
            } while (n < room && ProducedSamples + n * SampleUnit < TargetSamples);
        }
        if (LocalBlockFill == BlockSize) {
            Host->PushSamples(LocalBlock, BlockSize);
            LocalBlockFill = 0;
        }
        ProducedSamples += n * SampleUnit;
    }
}

}  // namespace

int ChooseGenerationInterval(int rate, int previous)
{
    switch (rate) {
    case 44100: return 5000;
    case 22050: return 10000;
    case 11025: return 20000;
    default: return previous;
    }
}

void GenerateSamples()
{
    const int64_t clock = static_cast<int64_t>(SampleClock());
    // A clock below the last one has been restarted from zero since: count
    // from the restart rather than make a jump or a pause.
    const int64_t elapsed = clock >= LastSampleClock ? clock - LastSampleClock : clock;
    LastSampleClock = clock;
    TargetSamples += elapsed * SampleRate;
    Synthesise();
    SampleTrigger = CycleCount + GenerationInterval;
}

void ResetSound()
{
    const int64_t clock = static_cast<int64_t>(SampleClock());
    LastSampleClock = clock;
    TargetSamples = ProducedSamples = clock * SampleRate;

    SampleTrigger = NoDeadline;
    LocalBlockFill = 0;

    SoundEnabled = 0;
    Host->CloseAudio();
    GenerationInterval = ChooseGenerationInterval(SampleRate, GenerationInterval);
    SoundEnabled = 1;

    // The sample clock starts again from zero, and so does the count of it
    // already turned into samples: the first call after the reset makes the
    // samples for exactly the cycles since.
    SampleClockBase = CycleCount;
    LastSampleClock = 0;
    SampleTrigger = CycleCount + GenerationInterval;

    Host->OpenAudio(SampleRate);
}

void SoundChipWrite(uint8_t value)
{
    LastSoundChipByte = value;
    ++SoundChipWrites;
    if (!SoundEnabled)
        return;

    if (!(value & 0x80)) {
        const int c = DataTarget;
        TonePeriod[c] = ((value & 0x3F) << 4) | (TonePeriod[c] & 0x0F);
        SetHalfPeriod(c);
        GenerateSamples();
        return;
    }

    const int r = (value >> 4) & 7;
    const int d = value & 0x0F;
    switch (r) {
    case 0:
    case 2:
    case 4: {
        // The data byte that normally follows completes the divider, so the
        // samples wait for it.
        const int c = r / 2;
        TonePeriod[c] = (TonePeriod[c] & 0x3F0) | d;
        DataTarget = c;
        SetHalfPeriod(c);
        return;
    }
    case 1:
    case 3:
    case 5:
        ApplyVolume(r / 2, d);
        DataTarget = r / 2;
        break;
    case 6:
        NoiseShift = value & 3;
        NoiseWhite = (value >> 2) & 1;
        break;
    default:
        ApplyVolume(NoiseChannel, d);
        break;
    }
    GenerateSamples();
}
