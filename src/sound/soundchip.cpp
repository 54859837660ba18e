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
// samples with the fraction carried, all in integers (see FractionBits).
#include "sound/soundchip.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "core/cpu.h"
#include "core/services.h"
#include "core/stateio.h"

int GenerationInterval = 5000;

int TonePeriod[3];
int Attenuation[4];
int NoiseShift;
int NoiseWhite;
int DataTarget;

SoundChannel SoundChannels[4];
uint16_t NoiseLfsr = NoiseLfsrStart;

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

// SampleRate / f as a double holds it, times FractionOne / 2: the half
// period in fixed point. The quotient is worked out bit by bit to 53
// significant bits and rounded to nearest, ties to even; f (122 to 125000)
// puts it between 0.35 and 362, so the result is a whole number of
// 1 / FractionOne at this scale, and below 2^63.
uint64_t HalfPeriodFixed(uint32_t f)
{
    uint64_t m = static_cast<uint32_t>(SampleRate) / f;
    uint32_t r = static_cast<uint32_t>(SampleRate) % f;
    int bits = 0;  // binary places of m
    while (m < (uint64_t{1} << 52)) {
        r <<= 1;
        m <<= 1;
        if (r >= f) {
            r -= f;
            m |= 1;
        }
        ++bits;
    }
    if (2 * r > f || (2 * r == f && (m & 1)))
        ++m;
    // m / 2^bits is the quotient; halved and at FractionOne's scale.
    return m << (FractionBits - 1 - bits);
}

// a + b as a double would round it: both below 1, multiples of
// 1 / FractionOne, so the sum below 2 needs rounding only to the places a
// double of its size keeps (52 below its leading bit).
uint64_t AddAsDouble(uint64_t a, uint64_t b)
{
    const uint64_t sum = a + b;
    int drop = 0;  // places below what the double keeps
    if (sum >= FractionOne)
        drop = 3;
    else if (sum >= FractionOne >> 1)
        drop = 2;
    else if (sum >= FractionOne >> 2)
        drop = 1;
    if (drop == 0)
        return sum;
    const uint64_t unit = uint64_t{1} << drop;
    const uint64_t low = sum & (unit - 1);
    const uint64_t kept = sum - low;
    const uint64_t half = unit >> 1;
    if (low > half || (low == half && (kept & unit)))
        return kept + unit;
    return kept;
}

void SetHalfPeriod(int c)
{
    SoundChannel& ch = SoundChannels[c];
    const int n = TonePeriod[c];
    const int f = n == 0 ? 125000 : 4000000 / (32 * n);
    ch.Constant = n <= 4;
    const uint64_t h = HalfPeriodFixed(static_cast<uint32_t>(f));
    ch.HalfPeriod = static_cast<int>(h >> FractionBits);
    ch.Fraction = h & (FractionOne - 1);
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

// A tone's level change, the next half period's length with it. Out of
// line: the per-sample loop stays small and keeps its values in registers.
[[gnu::noinline]] void ChangeLevel(SoundChannel& ch)
{
    if (ch.Accumulator >= FractionOne)
        ch.Accumulator -= FractionOne;
    ch.Accumulator = AddAsDouble(ch.Accumulator, ch.Fraction);
    ch.Limit = ch.HalfPeriod + static_cast<int>(ch.Accumulator >> FractionBits);
    ch.Output ^= 1;
    ch.Counter = 0;
}

// White noise's next level: the bit the shift register shifts out.
inline void NextWhiteLevel(SoundChannel& noise)
{
    if (NoiseLfsr == 0)
        NoiseLfsr = NoiseLfsrStart;  // all zeros would never change
    noise.Output = NoiseLfsr & 1;
    const unsigned feedback = (NoiseLfsr ^ (NoiseLfsr >> 1)) & 1;
    NoiseLfsr = static_cast<uint16_t>((NoiseLfsr >> 1) | (feedback << 14));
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
        if (++ch.Counter >= ch.Limit)
            ChangeLevel(ch);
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
                NextWhiteLevel(noise);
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

// The samples of one run are made channel by channel: a square wave holds
// its level for whole runs of samples, so each run is one tight loop of
// adds into Mix, and the level change between runs is what OneSample would
// have done at that sample. Only periodic noise that follows tone 2 needs
// tone 2's length as it changes sample by sample: then the run is made a
// sample at a time.
int Mix[BlockSize];

// Adds value to Mix[from, to).
inline void AddRun(int from, int to, int value)
{
    for (int i = from; i < to; ++i)
        Mix[i] += value;
}

void ToneRuns(SoundChannel& ch, int n)
{
    int i = 0;
    while (i < n) {
        // The sample on which the counter reaches the limit ends the run.
        const int to_change = ch.Limit - ch.Counter;
        const int run = to_change < 1 ? 1 : to_change < n - i ? to_change : n - i;
        AddRun(i, i + run,
               ch.Constant ? ch.Amplitude - ConstantOffset
                           : ch.Output ? ch.Amplitude : -ch.Amplitude);
        i += run;
        ch.Counter += run;
        if (ch.Counter >= ch.Limit)
            ChangeLevel(ch);
    }
}

// The noise's next level when its counter reaches limit.
inline int NoiseLimit(const SoundChannel& noise)
{
    if (NoiseWhite)
        return NoiseShift == 3 ? SoundChannels[2].HalfPeriod : WhiteLimit[NoiseShift];
    return noise.Output ? PeriodicHighLimit[NoiseShift] : PeriodicLowLimit[NoiseShift];
}

void NoiseRuns(SoundChannel& noise, int n)
{
    int i = 0;
    while (i < n) {
        const int limit = NoiseLimit(noise);
        const int to_change = limit - noise.Counter;
        const int run = to_change < 1 ? 1 : to_change < n - i ? to_change : n - i;
        AddRun(i, i + run, noise.Output ? noise.Amplitude : -noise.Amplitude);
        i += run;
        noise.Counter += run;
        if (noise.Counter < limit)
            continue;
        noise.Counter = 0;
        if (NoiseWhite)
            NextWhiteLevel(noise);
        else
            noise.Output = noise.Output ? 0 : 1;
    }
}

// n samples (at least 1) into out.
void MakeSamples(uint8_t* out, int n)
{
    const SoundChannel& noise = SoundChannels[NoiseChannel];
    if (noise.Active && !NoiseWhite && NoiseShift == 3) {
        for (int i = 0; i < n; ++i)
            out[i] = OneSample();
        return;
    }
    std::memset(Mix, 0, sizeof(int) * static_cast<size_t>(n));
    for (int c = 0; c < 3; ++c) {
        if (SoundChannels[c].Active)
            ToneRuns(SoundChannels[c], n);
    }
    if (noise.Active)
        NoiseRuns(SoundChannels[NoiseChannel], n);
    // 128 is silence for the unsigned device.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(Mix[i] / 4 + 128);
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
        // The whole samples that reach the target, rounded up, within the
        // room in the block.
        const int room = BlockSize - LocalBlockFill;
        const int64_t owed = (TargetSamples - ProducedSamples + SampleUnit - 1) / SampleUnit;
        const int n = owed < room ? static_cast<int>(owed) : room;
        if (silent)
            std::memset(LocalBlock + LocalBlockFill, 128, static_cast<size_t>(n));
        else
            MakeSamples(LocalBlock + LocalBlockFill, n);
        LocalBlockFill += n;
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
    // A gap longer than the backlog kept becomes silence whatever its
    // length, so it is counted only to just past that, and the sum cannot
    // overflow however long the gap.
    constexpr int64_t LongestGap = (int64_t{MaxLag} + 1) * SampleUnit / SampleRate + 1;
    TargetSamples += (elapsed < LongestGap ? elapsed : LongestGap) * SampleRate;
    Synthesise();
    // Only the difference of the two positions matters: whole emulated
    // hours come off both long before either could overflow.
    constexpr int64_t Hour = int64_t{3600} * SampleRate * SampleUnit;
    const int64_t lower = TargetSamples < ProducedSamples ? TargetSamples : ProducedSamples;
    if (lower >= (int64_t{1} << 60)) {
        const int64_t hours = lower - lower % Hour;
        ProducedSamples -= hours;
        TargetSamples -= hours;
    }
    SampleTrigger = CycleCount + GenerationInterval;
}

void ResetSound()
{
    const int64_t clock = static_cast<int64_t>(SampleClock());
    LastSampleClock = clock;
    TargetSamples = ProducedSamples = 0;  // positions count from here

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

void ResetSoundForLoad()
{
    std::memset(TonePeriod, 0, sizeof TonePeriod);
    std::memset(Attenuation, 0, sizeof Attenuation);
    NoiseShift = NoiseWhite = DataTarget = 0;
    for (SoundChannel& ch : SoundChannels)
        ch = SoundChannel{};
    NoiseLfsr = NoiseLfsrStart;
    std::memset(LocalBlock, 0, sizeof LocalBlock);
    LastSoundChipByte = 0;
    SoundChipWrites = 0;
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
        NoiseLfsr = NoiseLfsrStart;
        break;
    default:
        ApplyVolume(NoiseChannel, d);
        break;
    }
    GenerateSamples();
}

// ---- Save states

void SaveSoundChunk(StateWriter& w)
{
    for (int c = 0; c < 3; ++c)
        w.U16(static_cast<unsigned>(TonePeriod[c]) & 0x3FF);
    for (int c = 0; c < 3; ++c)
        w.U8(static_cast<unsigned>(Attenuation[c]) & 0x0F);
    w.U8(static_cast<unsigned>((NoiseShift & 3) | ((NoiseWhite & 1) << 2)));
    w.U8(static_cast<unsigned>(Attenuation[NoiseChannel]) & 0x0F);
    // DataTarget is kept as the channel; the chunk holds 2 - channel.
    w.U8(static_cast<unsigned>(2 - DataTarget));
    const int order[4] = {NoiseChannel, 2, 1, 0};
    for (int c : order)
        w.U16(static_cast<unsigned>(SoundChannels[c].Counter) & 0xFFFF);
}

void RestoreSoundChunk(StateReader& r)
{
    // The derived fields (half periods, fractions, limits) are rebuilt by
    // replaying the registers as the processor would have written them.
    uint32_t period[3] = {0, 0, 0}, att[4] = {15, 15, 15, 15}, noise = 0, target = 0;
    bool have_period[3], have_att[4];
    for (int c = 0; c < 3; ++c)
        have_period[c] = r.Read16(period[c]);
    for (int c = 0; c < 3; ++c)
        have_att[c] = r.Read8(att[c]);
    const bool have_noise = r.Read8(noise);
    have_att[3] = r.Read8(att[3]);
    const bool have_target = r.Read8(target);

    for (int c = 0; c < 3; ++c) {
        if (!have_period[c])
            continue;
        SoundChipWrite(static_cast<uint8_t>(0x80 | (c << 5) | (period[c] & 0x0F)));
        SoundChipWrite(static_cast<uint8_t>((period[c] >> 4) & 0x3F));
    }
    for (int k = 0; k < 4; ++k) {
        if (!have_att[k])
            continue;
        const int a = static_cast<int>(att[k] & 0x0F);
        if (k == NoiseChannel) {
            if (have_noise)
                SoundChipWrite(static_cast<uint8_t>(0xE0 | (noise & 7)));
            SoundChipWrite(static_cast<uint8_t>(0xF0 | a));
        } else {
            SoundChipWrite(static_cast<uint8_t>(0x90 | (k << 5) | a));
        }
        SoundChannels[k].Amplitude = VolumeTable[15 - a];
        SoundChannels[k].Active = a != 15 ? 1 : 0;
    }
    if (have_noise && !have_att[3])
        SoundChipWrite(static_cast<uint8_t>(0xE0 | (noise & 7)));
    if (have_target && target <= 2)
        DataTarget = 2 - static_cast<int>(target);
    const int order[4] = {NoiseChannel, 2, 1, 0};
    for (int c : order)
        r.Get16(SoundChannels[c].Counter);
}

namespace {

// Our own chunk's part for the sound, in its order, both ways; the
// restore's copy.
struct SoundSaved {
    int32_t period[3], att[4], shift, white, target;
    struct {
        int32_t active, output, counter;
        uint64_t accumulator;  // fixed point (version 1: a double's bits)
        int32_t amplitude, half_period;
        uint64_t fraction;     // the same
        int32_t constant;
    } ch[4];
    uint32_t lfsr;
    int64_t trigger, last_clock, target_samples, produced;
    uint8_t block[BlockSize];
    int32_t fill;
    uint32_t last_byte;
    int32_t writes;
};

template <class Io> bool SoundExactFields(Io& io, SoundSaved& t)
{
    bool ok = true;
    for (int c = 0; c < 3; ++c)
        ok = ok && io.I32(TonePeriod[c], t.period[c]);
    for (int k = 0; k < 4; ++k)
        ok = ok && io.I32(Attenuation[k], t.att[k]);
    ok = ok && io.I32(NoiseShift, t.shift) && io.I32(NoiseWhite, t.white) &&
         io.I32(DataTarget, t.target);
    for (int k = 0; k < 4; ++k) {
        const SoundChannel& live = SoundChannels[k];
        auto& c = t.ch[k];
        // The amplitude and half period are what the registers would give,
        // but not always what the channel holds: a chip never written
        // since power-on has derived nothing.
        ok = ok && io.I32(live.Active, c.active) && io.I32(live.Output, c.output) &&
             io.I32(live.Counter, c.counter) && io.U64(live.Accumulator, c.accumulator) &&
             io.I32(live.Amplitude, c.amplitude) && io.I32(live.HalfPeriod, c.half_period) &&
             io.U64(live.Fraction, c.fraction) && io.I32(live.Constant, c.constant);
    }
    return ok && io.U16(NoiseLfsr, t.lfsr) && io.I64(SampleTrigger, t.trigger) &&
           io.I64(LastSampleClock, t.last_clock) && io.I64(TargetSamples, t.target_samples) &&
           io.I64(ProducedSamples, t.produced) && io.Bytes(LocalBlock, t.block, sizeof t.block) &&
           io.I32(LocalBlockFill, t.fill) && io.U8(LastSoundChipByte, t.last_byte) &&
           io.I32(SoundChipWrites, t.writes);
}

}  // namespace

void SaveSoundExact(StateWriter& w)
{
    StateSave io(w);
    SoundSaved t{};
    SoundExactFields(io, t);
}

namespace {

// A sample position from a file: one that years of emulated time reach and
// that the sums made with it cannot overflow.
bool PlausibleCount(int64_t v) { return v >= 0 && v < (int64_t{1} << 62); }

// A fraction or accumulator as the chunk's version holds it; false when it
// is not a number the generator could use.
bool ReadFixed(uint64_t raw, unsigned version, uint64_t& value)
{
    if (version >= 2) {
        value = raw;
        return true;
    }
    return FixedFromDoubleBits(raw, value);
}

}  // namespace

bool FixedFromDoubleBits(uint64_t bits, uint64_t& value)
{
    const bool negative = bits >> 63;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    value = 0;
    if (exponent == 0)  // zero (either sign), or far below what is kept
        return !negative || mantissa == 0;
    if (negative || exponent == 0x7FF || exponent >= 1023 + 2)
        return false;
    // (2^52 + mantissa) x 2^(exponent - 1023 - 52), at FractionOne's scale.
    const int shift = exponent - 1023 - 52 + FractionBits;
    const uint64_t m = mantissa | (uint64_t{1} << 52);
    value = shift >= 0 ? m << shift : shift > -64 ? m >> -shift : 0;
    return true;
}

void RestoreSoundExact(StateReader& r, unsigned version)
{
    StateLoad io(r);
    SoundSaved t{};
    if (!SoundExactFields(io, t))
        return;  // our own chunk is checked for its full length before use
    for (int c = 0; c < 3; ++c) {
        TonePeriod[c] = t.period[c] & 0x3FF;
        SetHalfPeriod(c);
    }
    for (int k = 0; k < 4; ++k) {
        Attenuation[k] = t.att[k] & 0x0F;
        SoundChannels[k].Amplitude = VolumeTable[15 - Attenuation[k]];
    }
    NoiseShift = t.shift & 3;
    NoiseWhite = t.white & 1;
    DataTarget = t.target >= 0 && t.target <= 2 ? t.target : 0;
    for (int k = 0; k < 4; ++k) {
        SoundChannel& s = SoundChannels[k];
        s.Active = t.ch[k].active ? 1 : 0;
        s.Output = t.ch[k].output ? 1 : 0;
        s.Counter = t.ch[k].counter;
        // A level is one of the table's; the rest keep what the registers
        // gave unless the saved values are ones the chip can hold (a half
        // period is at most a divider of 1023's, 180 samples).
        if (std::find(std::begin(VolumeTable), std::end(VolumeTable), t.ch[k].amplitude) !=
            std::end(VolumeTable))
            s.Amplitude = t.ch[k].amplitude;
        if (k < 3) {
            uint64_t fraction = 0, accumulator = 0;
            if (t.ch[k].half_period >= 0 && t.ch[k].half_period <= 180 &&
                ReadFixed(t.ch[k].fraction, version, fraction) && fraction < FractionOne &&
                (t.ch[k].constant == 0 || t.ch[k].constant == 1)) {
                s.HalfPeriod = t.ch[k].half_period;
                s.Fraction = fraction;
                s.Constant = t.ch[k].constant;
            }
            // The left-over parts of a sample stay below two (one taken off
            // at a change, a fraction below one added); the limit is always
            // the half period and their whole part.
            const bool usable = ReadFixed(t.ch[k].accumulator, version, accumulator) &&
                                accumulator < 2 * FractionOne;
            s.Accumulator = usable ? accumulator : 0;
            s.Limit = s.HalfPeriod + static_cast<int>(s.Accumulator >> FractionBits);
        }
    }
    NoiseLfsr = static_cast<uint16_t>(t.lfsr & 0x7FFF);
    SampleTrigger = ClampDeadline(t.trigger, CycleCount, 0x10000, 0x1000000);
    const int64_t clock = static_cast<int64_t>(SampleClock());
    LastSampleClock = t.last_clock >= 0 && t.last_clock <= clock ? t.last_clock : clock;
    if (PlausibleCount(t.target_samples) && PlausibleCount(t.produced)) {
        TargetSamples = t.target_samples;
        ProducedSamples = t.produced;
    } else {
        TargetSamples = ProducedSamples = 0;
    }
    std::memcpy(LocalBlock, t.block, sizeof LocalBlock);
    LocalBlockFill = t.fill >= 0 && t.fill < BlockSize ? t.fill : 0;
    LastSoundChipByte = static_cast<uint8_t>(t.last_byte);
    SoundChipWrites = t.writes;
}
