// The sound chip: its registers as bytes are written, the samples made from
// them in emulated time, the blocks handed to the host and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "disc/disc8271.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "sound/soundchip.h"
#include "video/video.h"

namespace {

// The cycle count at the start of every test: far from zero and odd.
constexpr int64_t Start = 1000001;

constexpr uint8_t High = 128 + 120 / 4;  // a full-volume channel, level high
constexpr uint8_t Low = 128 - 120 / 4;   // and low
constexpr uint8_t Silence = 128;

// What reached the host, call by call.
struct HostRecord {
    std::vector<int> pushes;  // count of each PushSamples call
    std::vector<std::string> events;
    // The state seen as the device was closed and as it was opened.
    int enabled_at_close = -1;
    int64_t trigger_at_close = 0;
    int fill_at_close = -1;
    int enabled_at_open = -1;
    int64_t trigger_at_open = 0;
    uint64_t clock_at_open = 0;
};
HostRecord Record;

HostServices RecordingTable;

void RecordingPush(const uint8_t* samples, int count)
{
    Record.pushes.push_back(count);
    PlainHostServices()->PushSamples(samples, count);
}

void RecordingClose()
{
    Record.events.push_back("close");
    Record.enabled_at_close = SoundEnabled;
    Record.trigger_at_close = SampleTrigger;
    Record.fill_at_close = LocalBlockFill;
}

int RecordingOpen(int rate)
{
    Record.events.push_back("open " + std::to_string(rate));
    Record.enabled_at_open = SoundEnabled;
    Record.trigger_at_open = SampleTrigger;
    Record.clock_at_open = SampleClock();
    return PlainHostServices()->OpenAudio(rate);
}

class SoundTest : public ::testing::Test {
public:
    void SetUp() override
    {
        RecordingTable = *PlainHostServices();
        RecordingTable.PushSamples = RecordingPush;
        RecordingTable.CloseAudio = RecordingClose;
        RecordingTable.OpenAudio = RecordingOpen;
        InstallHostServices(&RecordingTable);

        CycleCount = Start;
        InstrCycles = 0;
        SampleClockBase = 0;
        // The chip as at program start.
        std::memset(TonePeriod, 0, sizeof TonePeriod);
        std::memset(Attenuation, 0, sizeof Attenuation);
        NoiseShift = NoiseWhite = DataTarget = 0;
        std::memset(SoundChannels, 0, sizeof SoundChannels);
        SoundEnabled = 1;
        GenerationInterval = 5000;
        std::srand(1);
        ResetSound();

        ResetPlainHost();
        PlainHost.capture_samples = true;
        Record = HostRecord{};
        SoundChipWrites = 0;
        LastSoundChipByte = 0;
    }

    void TearDown() override { InstallHostServices(nullptr); }

    static void WriteChip(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            SoundChipWrite(b);
    }

    // Emulated time going by as the processor loop sees it: generation runs
    // whenever the trigger has come.
    static void Advance(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (CycleCount < end) {
            CycleCount = std::max(CycleCount, std::min(end, SampleTrigger));
            if (CycleCount >= SampleTrigger)
                GenerateSamples();
        }
    }

    // Every sample made so far: those handed over and the waiting block.
    static std::vector<uint8_t> Made()
    {
        std::vector<uint8_t> all = PlainHost.captured_samples;
        all.insert(all.end(), LocalBlock, LocalBlock + LocalBlockFill);
        return all;
    }
    static uint64_t MadeCount() { return PlainHost.samples_pushed + LocalBlockFill; }

    // Lengths of the runs of equal bytes, without the last (which may be cut
    // short).
    static std::vector<int> Runs(const std::vector<uint8_t>& samples)
    {
        std::vector<int> runs;
        size_t i = 0;
        while (i < samples.size()) {
            size_t j = i;
            while (j < samples.size() && samples[j] == samples[i])
                ++j;
            if (j == samples.size())
                break;
            runs.push_back(static_cast<int>(j - i));
            i = j;
        }
        return runs;
    }
};

// ---- Registers --------------------------------------------------------------------

TEST_F(SoundTest, LatchAndDataBytesFillTheRegisters)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int period[3];
        int target;
        int shift, white;
    };
    const Case cases[] = {
        {"latch then data", {0x8E, 0x0F}, {0xFE, 0, 0}, 0, 0, 0},
        {"data bits 0-5 only", {0x80, 0x7F}, {0x3F0, 0, 0}, 0, 0, 0},
        {"a latch keeps the upper six bits", {0x80, 0x3F, 0x85}, {0x3F5, 0, 0}, 0, 0, 0},
        {"a second data byte replaces the upper bits", {0xC3, 0x05, 0x06}, {0, 0, 0x063}, 2, 0, 0},
        {"data completes the channel last latched", {0xAF, 0x01}, {0, 0x01F, 0}, 1, 0, 0},
        {"noise control leaves the target", {0xA2, 0xE5, 0x12}, {0, 0x122, 0}, 1, 1, 1},
        {"noise volume leaves the target", {0xC1, 0xF3, 0x20}, {0, 0, 0x201}, 2, 0, 0},
        {"a volume latch sets the target", {0xA0, 0xD0, 0x01}, {0, 0, 0x010}, 2, 0, 0},
        {"periodic noise, shift 3", {0xE3}, {0, 0, 0}, 0, 3, 0},
        {"noise control bit 3 is nothing", {0xEE}, {0, 0, 0}, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint8_t b : c.bytes)
            SoundChipWrite(b);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(TonePeriod[ch], c.period[ch]) << c.name << ", tone " << ch;
        EXPECT_EQ(DataTarget, c.target) << c.name;
        EXPECT_EQ(NoiseShift, c.shift) << c.name;
        EXPECT_EQ(NoiseWhite, c.white) << c.name;
        EXPECT_EQ(SoundChipWrites, static_cast<int>(c.bytes.size())) << c.name;
        EXPECT_EQ(LastSoundChipByte, c.bytes.back()) << c.name;
    }
}

TEST_F(SoundTest, DividerGivesTheHalfPeriod)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int channel;
        int half_period;
        double fraction;
        int constant;
    };
    const Case cases[] = {
        {{0x8E, 0x0F}, 0, 44, 0.8170, 0},   // 254: 492 Hz
        {{0x8F, 0x3F}, 0, 180, 0.7377, 0},  // 1023: 122 Hz
        {{0xA4, 0x06}, 1, 17, 0.6400, 0},   // 100: 1250 Hz
        {{0xC5, 0x00}, 2, 0, 0.8820, 0},    // 5: the shortest that still swings
        {{0xC4, 0x00}, 2, 0, 0.7056, 1},    // 4
        {{0x83, 0x00}, 0, 0, 0.5292, 1},    // 3
        {{0x81, 0x00}, 0, 0, 0.1764, 1},    // 1: 125000 Hz
        {{0x80, 0x00}, 0, 0, 0.1764, 1},    // 0 counts as 1
    };
    for (const Case& c : cases) {
        SetUp();
        SoundChannels[c.channel].Accumulator = FractionOne / 2;
        SoundChannels[c.channel].Counter = 7;
        SoundChannels[c.channel].Output = 1;
        for (uint8_t b : c.bytes)
            SoundChipWrite(b);
        const SoundChannel& ch = SoundChannels[c.channel];
        const int n = TonePeriod[c.channel];
        EXPECT_EQ(ch.HalfPeriod, c.half_period) << "divider " << n;
        EXPECT_NEAR(static_cast<double>(ch.Fraction) / FractionOne, c.fraction, 0.0001)
            << "divider " << n;
        EXPECT_EQ(ch.Constant, c.constant) << "divider " << n;
        EXPECT_EQ(ch.Accumulator, 0.0) << "divider " << n;
        EXPECT_EQ(ch.Counter, 7) << "divider " << n << ": the wave is not restarted";
        EXPECT_EQ(ch.Output, 1) << "divider " << n;
    }
}

TEST_F(SoundTest, VolumeRuleSetsAmplitudeAndActivity)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int channel;
        int amplitude, active, attenuation;
    };
    const Case cases[] = {
        {"loudest on a silent channel", {0x90}, 0, 120, 1, 0},
        {"then silenced", {0x90, 0x9F}, 0, 0, 0, 15},
        {"5 then 7 keeps it sounding", {0xB5, 0xB7}, 1, 39, 1, 7},
        {"5 alone", {0xB5}, 1, 54, 1, 5},
        {"silence on a silent channel", {0xDF}, 2, 0, 0, 15},
        {"silenced and woken again", {0xD3, 0xDF, 0xDE}, 2, 11, 1, 14},
        {"noise", {0xF8}, NoiseChannel, 33, 1, 8},
        {"noise silenced", {0xF8, 0xFF}, NoiseChannel, 0, 0, 15},
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint8_t b : c.bytes)
            SoundChipWrite(b);
        EXPECT_EQ(SoundChannels[c.channel].Amplitude, c.amplitude) << c.name;
        EXPECT_EQ(SoundChannels[c.channel].Active, c.active) << c.name;
        EXPECT_EQ(Attenuation[c.channel], c.attenuation) << c.name;
        for (int k = 0; k < 4; ++k) {
            if (k == c.channel)
                continue;
            EXPECT_EQ(SoundChannels[k].Active, 0) << c.name << ": channel " << k;
        }
    }

    // Every step of the attenuator.
    const int amplitude[16] = {120, 102, 87, 74, 63, 54, 46, 39, 33, 28, 24, 20, 17, 14, 11, 0};
    for (int d = 0; d < 16; ++d) {
        SoundChipWrite(static_cast<uint8_t>(0x90 | d));
        EXPECT_EQ(SoundChannels[0].Amplitude, amplitude[d]) << "attenuation " << d;
    }
}

TEST_F(SoundTest, WritesAreIgnoredWhileDisabledButStillCounted)
{
    SoundEnabled = 0;
    const int64_t trigger = SampleTrigger;
    Advance(2000);
    WriteChip({0x90, 0x8E, 0x0F, 0xE4});
    EXPECT_EQ(TonePeriod[0], 0);
    EXPECT_EQ(SoundChannels[0].Amplitude, 0);
    EXPECT_EQ(SoundChannels[0].Active, 0);
    EXPECT_EQ(NoiseWhite, 0);
    EXPECT_EQ(SampleTrigger, trigger) << "no catching up either";
    EXPECT_EQ(MadeCount(), 0u);
    EXPECT_EQ(SoundChipWrites, 4);
    EXPECT_EQ(LastSoundChipByte, 0xE4);
}

// ---- Samples --------------------------------------------------------------------

TEST_F(SoundTest, ToneAlternatesByWholeAndFractionalHalfPeriods)
{
    struct Case {
        uint8_t latch, data;
        int shorter;  // the two run lengths
        double mean;
    };
    const Case cases[] = {
        {0x8E, 0x0F, 44, 44.817},  // 254
        {0x8F, 0x3F, 180, 180.738},  // 1023
        {0x84, 0x06, 17, 17.640},  // 100
    };
    for (const Case& c : cases) {
        SetUp();
        WriteChip({0x90, c.latch, c.data});
        Advance(2000000);
        const std::vector<uint8_t> samples = Made();
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples[0], Low) << "the wave starts low";
        for (uint8_t s : samples)
            ASSERT_TRUE(s == High || s == Low) << int(s);
        const std::vector<int> runs = Runs(samples);
        ASSERT_GT(runs.size(), 100u);
        EXPECT_EQ(runs[0], c.shorter) << "no fraction owed yet";
        int shorter = 0, longer = 0;
        for (int r : runs) {
            if (r == c.shorter)
                ++shorter;
            else if (r == c.shorter + 1)
                ++longer;
            else
                ADD_FAILURE() << "run of " << r << " for half period " << c.shorter;
        }
        EXPECT_GT(shorter, 0);
        EXPECT_GT(longer, 0);
        const double mean = static_cast<double>(shorter * c.shorter + longer * (c.shorter + 1)) /
                            static_cast<double>(runs.size());
        EXPECT_NEAR(mean, c.mean, 0.01) << "divider " << TonePeriod[0];
    }
}

// The generator keeps its half periods and their left-over parts in
// integers, but must make the very samples double arithmetic made (a
// level change one sample late is a full swing wrong): every divider
// against the double-precision algorithm, over a second of samples, and
// the fraction and the left-over parts at the end the same to the last bit
// (rounding that drifted would change a sample only now and then).
struct DoubleTone {
    std::vector<uint8_t> samples;
    double fraction, accumulator;
};

DoubleTone ToneInDoubles(int divider, size_t count)
{
    const int f = divider == 0 ? 125000 : 4000000 / (32 * divider);
    const double h = static_cast<double>(SampleRate) / f * 0.5;
    const int whole = static_cast<int>(h);
    const double fraction = h - whole;
    double accumulator = 0;
    int limit = whole, counter = 0, output = 0;
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < count; ++i) {
        const int s = divider <= 4 ? 120 - ConstantOffset : output ? 120 : -120;
        samples.push_back(static_cast<uint8_t>(s / 4 + 128));
        if (++counter >= limit) {
            if (accumulator >= 1.0)
                accumulator -= 1.0;
            accumulator += fraction;
            limit = whole + static_cast<int>(accumulator);
            output ^= 1;
            counter = 0;
        }
    }
    return {samples, fraction, accumulator};
}

uint64_t FixedOf(double v)
{
    uint64_t b, fixed = 0;
    std::memcpy(&b, &v, sizeof b);
    EXPECT_TRUE(FixedFromDoubleBits(b, fixed)) << v;
    return fixed;
}

TEST_F(SoundTest, EveryDividerMakesTheSamplesOfDoubleArithmetic)
{
    int differing = 0;
    for (int n = 0; n < 1024; ++n) {
        SetUp();
        WriteChip({0x90, static_cast<uint8_t>(0x80 | (n & 0x0F)), static_cast<uint8_t>(n >> 4)});
        Advance(2000000);
        const std::vector<uint8_t> made = Made();
        const DoubleTone want = ToneInDoubles(n, made.size());
        ASSERT_GE(made.size(), 44000u);
        const auto diff = std::mismatch(made.begin(), made.end(), want.samples.begin());
        const SoundChannel& ch = SoundChannels[0];
        if (diff.first != made.end() || ch.Fraction != FixedOf(want.fraction) ||
            ch.Accumulator != FixedOf(want.accumulator)) {
            if (++differing <= 5)
                ADD_FAILURE() << "divider " << n << ": first differing sample "
                              << (diff.first - made.begin()) << " of " << made.size()
                              << "; fraction " << ch.Fraction << " against "
                              << FixedOf(want.fraction) << ", left over " << ch.Accumulator
                              << " against " << FixedOf(want.accumulator);
        }
    }
    EXPECT_EQ(differing, 0);
}

// Our chunk's old version held the fractions as doubles' bits: they come
// back as the same values; what no fraction can be is refused.
TEST(SoundFixedPoint, DoubleBitsConvertBothWays)
{
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    struct Case {
        double value;
        bool taken;
        uint64_t fixed;
    };
    const double tiny = 1e-300;
    const Case cases[] = {
        {0.0, true, 0},
        {-0.0, true, 0},
        {0.5, true, FractionOne / 2},
        {1.0, true, FractionOne},
        {44100.0 / 492 * 0.5 - 44, true, 0},  // fixed worked out below
        {1.75, true, FractionOne + FractionOne / 2 + FractionOne / 4},
        {3.5, true, 3 * FractionOne + FractionOne / 2},
        {tiny, true, 0},
        {4.0, false, 0},
        {-0.5, false, 0},
        {1.0 / 0.0, false, 0},
        {0.0 / 0.0, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t fixed = 12345;
        EXPECT_EQ(FixedFromDoubleBits(bits(c.value), fixed), c.taken) << c.value;
        if (!c.taken)
            continue;
        const uint64_t want = c.fixed ? c.fixed : static_cast<uint64_t>(std::ldexp(c.value, FractionBits));
        EXPECT_EQ(fixed, want) << c.value;
    }
}

TEST_F(SoundTest, ShortDividersGiveASteadyLevel)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t level;
    };
    const Case cases[] = {
        {"divider 3", {0x90, 0x83, 0x00}, 128 + (120 - 33) / 4},
        {"divider 0", {0x90, 0x80, 0x00}, 128 + (120 - 33) / 4},
        {"divider 4", {0x90, 0x84, 0x00}, 128 + (120 - 33) / 4},
        {"amplitude 33 gives silence", {0x98, 0x81, 0x00}, 128},
        {"below 33 goes negative, rounded towards zero", {0x9E, 0x82, 0x00}, 128 - 5},
        {"two steady tones add", {0x90, 0x83, 0x00, 0xB0, 0xA0, 0x00}, 128 + (2 * 87) / 4},
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint8_t b : c.bytes)
            SoundChipWrite(b);
        Advance(200000);
        const std::vector<uint8_t> samples = Made();
        ASSERT_GT(samples.size(), 4000u) << c.name;
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], c.level) << c.name << ", sample " << i;
    }

    // Divider 5 is past the steady range: it swings.
    SetUp();
    WriteChip({0x90, 0x85, 0x00});
    Advance(200000);
    const std::vector<uint8_t> samples = Made();
    EXPECT_NE(std::count(samples.begin(), samples.end(), High), 0);
    EXPECT_NE(std::count(samples.begin(), samples.end(), Low), 0);
}

TEST_F(SoundTest, AllChannelsInactiveIsSilence)
{
    // Periods and noise set, volumes silent or silenced again.
    WriteChip({0x8E, 0x0F, 0xA5, 0x02, 0xC3, 0x00, 0xE4, 0x9F, 0xB0, 0xBF, 0xF2, 0xFF});
    Advance(1000000);
    const std::vector<uint8_t> samples = Made();
    ASSERT_GT(samples.size(), 20000u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], Silence) << "sample " << i;
}

TEST_F(SoundTest, WhiteNoiseChangesOnlyAtItsRate)
{
    struct Case {
        uint8_t control;
        int limit;  // samples between chances to change
    };
    const Case cases[] = {
        {0xE4, 4},
        {0xE5, 8},
        {0xE6, 17},
        {0xE7, 44},  // tone 2's half period (divider 254)
    };
    for (const Case& c : cases) {
        SetUp();
        // Tone 2 stays silent: only its period matters.
        WriteChip({0xCE, 0x0F, c.control, 0xF0});
        Advance(2000000);
        const std::vector<uint8_t> samples = Made();
        const std::vector<int> runs = Runs(samples);
        ASSERT_GT(runs.size(), 100u) << "shift " << (c.control & 3);
        int shortest = 1 << 30;
        for (int r : runs) {
            ASSERT_EQ(r % c.limit, 0) << "shift " << (c.control & 3) << ": run of " << r;
            shortest = std::min(shortest, r);
        }
        EXPECT_EQ(shortest, c.limit) << "shift " << (c.control & 3);
        for (uint8_t s : samples)
            ASSERT_TRUE(s == High || s == Low) << int(s);
    }
}

// White noise is the chip's 15-bit shift register, started at 0x4000 by
// the noise register's write: at each chance to change the level is the
// bit shifted out, and bits 0 and 1 go back in at bit 14. The same in
// every run, so a saved state's noise goes on as it would have.
TEST_F(SoundTest, WhiteNoiseFollowsTheShiftRegister)
{
    WriteChip({0xE4, 0xF0});  // rate 0: a chance every 4 samples; loudest
    Advance(400000);          // 8820 samples
    const std::vector<uint8_t> samples = Made();
    ASSERT_GT(samples.size(), 8000u);
    uint16_t lfsr = 0x4000;
    const uint8_t high = samples[0] > 128 ? samples[0] : static_cast<uint8_t>(256 - samples[0]);
    int changes = 0;
    for (size_t chance = 1; chance * 4 + 3 < samples.size(); ++chance) {
        const int level = lfsr & 1;
        const unsigned feedback = (lfsr ^ (lfsr >> 1)) & 1;
        lfsr = static_cast<uint16_t>((lfsr >> 1) | (feedback << 14));
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t got = samples[chance * 4 + k];
            ASSERT_EQ(got, level ? high : static_cast<uint8_t>(256 - high))
                << "chance " << chance << " sample " << k;
        }
        changes += chance > 1 && samples[chance * 4] != samples[chance * 4 - 1];
    }
    EXPECT_GT(changes, 500);
}

TEST_F(SoundTest, PeriodicNoiseHasItsHighAndLowLengths)
{
    struct Case {
        uint8_t control;
        int high, low;
    };
    const Case cases[] = {
        {0xE0, 88, 8},
        {0xE1, 176, 17},
        {0xE2, 352, 35},
        {0xE3, 31 * 44, 44},  // from tone 2's half period (divider 254)
    };
    for (const Case& c : cases) {
        SetUp();
        WriteChip({0xCE, 0x0F, c.control, 0xF0});
        Advance(2000000);
        const std::vector<uint8_t> samples = Made();
        ASSERT_EQ(samples[0], Low);
        const std::vector<int> runs = Runs(samples);
        ASSERT_GT(runs.size(), 20u);
        for (size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i], i % 2 == 0 ? c.low : c.high)
                << "shift " << (c.control & 3) << ", run " << i;
    }
}

// Each channel alone is checked above; together they must add up sample by
// sample, whatever the lengths of their levels and wherever a block or a
// call of the generator cuts them. With amplitudes that are multiples of 4
// a sample holds its sum exactly, so the mix must be 128 plus each group's
// own samples less 128. Periodic noise that follows tone 2 is one group
// with it. Writes part-way through change a divider with a level under way
// (a longer one, and one shorter than the samples already counted).
TEST_F(SoundTest, ChannelsTogetherAddUpSampleBySample)
{
    struct Write {
        int64_t at;  // cycles from the start
        int group;
        std::vector<uint8_t> bytes;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
    };
    // Volumes: 0x_0 is amplitude 120, 0x_9 28, 0x_A 24, 0x_B 20.
    const Case cases[] = {
        {"three tones",
         {{0, 0, {0x90, 0x85, 0x0A}},
          {0, 1, {0xB9, 0xA3, 0x11}},
          {0, 2, {0xDA, 0xC7, 0x03}},
          {300001, 0, {0x8F, 0x3F}},   // longer
          {500003, 1, {0xA6, 0x00}},   // far shorter than the level so far
          {700005, 2, {0xDF}}}},       // silenced
        {"tones and white noise",
         {{0, 0, {0x9B, 0x82, 0x01}},
          {0, 1, {0xB0, 0xA0, 0x20}},
          {0, 3, {0xF9, 0xE5}},
          {400001, 3, {0xE6}}}},
        {"tone and periodic noise",
         {{0, 0, {0x90, 0x8C, 0x08}},
          {0, 3, {0xF0, 0xE1}},
          {350001, 3, {0xE2}}}},
        {"white noise at tone 2's rate",
         {{0, 0, {0x9A, 0x84, 0x05}},
          {0, 2, {0xD9, 0xC3, 0x02, 0xF0, 0xE7}},
          {450001, 2, {0xC9, 0x01}}}},
        {"periodic noise at tone 2's rate",
         {{0, 1, {0xB0, 0xA6, 0x06}},
          {0, 2, {0xDB, 0xC2, 0x04, 0xF9, 0xE3}},
          {250001, 2, {0xC5, 0x02}}}},
    };
    static constexpr int64_t Length = 1000000;
    static constexpr int64_t Step = 3001;  // no multiple of a block's cycles
    // The samples of the case's writes of the groups wanted. At each write's
    // moment every run makes its samples so far, so that all of them make
    // each sample with the same registers.
    auto play = [this](const Case& c, int only) {
        SetUp();
        const int64_t begin = CycleCount;
        size_t next = 0;
        while (CycleCount - begin < Length) {
            const int64_t stop = next < c.writes.size() ? c.writes[next].at : Length;
            Advance(std::min(Step, begin + stop - CycleCount));
            if (next < c.writes.size() && CycleCount - begin == c.writes[next].at) {
                GenerateSamples();
                if (only < 0 || c.writes[next].group == only) {
                    for (uint8_t b : c.writes[next].bytes)
                        SoundChipWrite(b);
                }
                ++next;
            }
        }
        GenerateSamples();  // every run made up to the same moment
        return Made();
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> mix = play(c, -1);
        std::vector<int> want(mix.size(), 128);
        int moving = 0;  // groups that change level at all
        for (int group = 0; group < 4; ++group) {
            if (std::none_of(c.writes.begin(), c.writes.end(),
                             [group](const Write& w) { return w.group == group; }))
                continue;
            const std::vector<uint8_t> alone = play(c, group);
            ASSERT_EQ(alone.size(), mix.size()) << c.name;
            moving += Runs(alone).size() > 10;
            for (size_t i = 0; i < alone.size(); ++i)
                want[i] += alone[i] - 128;
        }
        EXPECT_GE(moving, 2) << c.name;
        ASSERT_GT(mix.size(), 20000u) << c.name;
        size_t first = 0;
        while (first < mix.size() && mix[first] == want[first])
            ++first;
        EXPECT_EQ(first, mix.size()) << c.name << ": sample " << first << " is "
                                     << (first < mix.size() ? int{mix[first]} : 0) << ", not "
                                     << (first < mix.size() ? want[first] : 0);
    }
}

TEST_F(SoundTest, AWriteCatchesUpWithTheValuesJustWritten)
{
    WriteChip({0x90, 0x83, 0x00});  // steady level 149
    Advance(2000);                  // a trigger is 5000 away: nothing yet
    EXPECT_EQ(MadeCount(), 0u);

    CycleCount += 1000;  // 3000 cycles since the reset: 66.15 samples owed
    WriteChip({0x9F});
    const std::vector<uint8_t> samples = Made();
    EXPECT_EQ(samples.size(), 67u);
    for (uint8_t s : samples)
        ASSERT_EQ(s, Silence);
    EXPECT_EQ(SampleTrigger, CycleCount + 5000);

    // A tone latch alone waits for its data byte.
    CycleCount += 3000;
    const int64_t trigger = SampleTrigger;
    SoundChipWrite(0x85);
    EXPECT_EQ(MadeCount(), 67u);
    EXPECT_EQ(SampleTrigger, trigger);
    SoundChipWrite(0x00);  // 132.3 owed in all
    EXPECT_EQ(MadeCount(), 133u);
}

// ---- Time and blocks ----------------------------------------------------------------

TEST_F(SoundTest, SamplesGoToTheHostInWholeBlocks)
{
    WriteChip({0x90, 0x8E, 0x0F});
    Advance(5000);  // 110.25 samples owed: 111 made
    EXPECT_EQ(Record.pushes, std::vector<int>({111}));
    EXPECT_EQ(LocalBlockFill, 0);
    Advance(5000);  // 220.5: 110 more, waiting
    EXPECT_EQ(Record.pushes, std::vector<int>({111}));
    EXPECT_EQ(LocalBlockFill, 110);
    Advance(5000);  // 330.75: one completes the block, 109 wait
    EXPECT_EQ(Record.pushes, std::vector<int>({111, 111}));
    EXPECT_EQ(LocalBlockFill, 109);

    Advance(10 * 2000000);
    for (int n : Record.pushes)
        ASSERT_EQ(n, BlockSize);
    EXPECT_EQ(PlainHost.samples_pushed, Record.pushes.size() * BlockSize);
    EXPECT_EQ(PlainHost.captured_samples.size(), PlainHost.samples_pushed);
}

TEST_F(SoundTest, SilenceIsCountedAndBlockedExactlyLikeSound)
{
    // Silence is made in one go rather than sample by sample; the counts,
    // the block boundaries and the values owed must come out the same.
    const int64_t steps[] = {5000, 5000, 5000, 1, 3, 45, 777, 12345, 4999, 5001, 2000000, 17};
    struct Trace {
        std::vector<int> pushes;
        std::vector<int> fills;
        std::vector<int64_t> produced;
    };
    auto run = [&](std::initializer_list<uint8_t> bytes) {
        SetUp();
        WriteChip(bytes);
        Trace t;
        for (int64_t step : steps) {
            Advance(step);
            t.fills.push_back(LocalBlockFill);
            t.produced.push_back(ProducedSamples);
        }
        t.pushes = Record.pushes;
        return t;
    };
    const Trace sounding = run({0x90, 0x8E, 0x0F});
    const Trace silent = run({0x9F, 0x8E, 0x0F});
    ASSERT_FALSE(SoundChannels[0].Active);
    EXPECT_EQ(silent.pushes, sounding.pushes);
    EXPECT_EQ(silent.fills, sounding.fills);
    EXPECT_EQ(silent.produced, sounding.produced);
    const std::vector<uint8_t> samples = Made();
    EXPECT_EQ(std::count(samples.begin(), samples.end(), Silence),
              static_cast<long>(samples.size()));
}

TEST_F(SoundTest, AnEmulatedSecondIsWorthTheSampleRate)
{
    for (int seconds : {1, 3, 10}) {
        SetUp();
        WriteChip({0x90, 0x8E, 0x0F});
        Advance(int64_t{2000000} * seconds);
        const double want = 44100.0 * seconds;
        EXPECT_NEAR(static_cast<double>(MadeCount()), want, 1.0) << seconds << " s";
        EXPECT_NEAR(static_cast<double>(PlainHost.samples_pushed), want - BlockSize / 2.0,
                    BlockSize / 2.0 + 1)
            << seconds << " s";
    }
}

TEST_F(SoundTest, ALongGapIsSkippedAndGenerationResumesFromThePresent)
{
    struct Case {
        int64_t gap;  // cycles with no generation
        bool skipped;
    };
    const Case cases[] = {
        {45300, false},   // 998.9 samples: still made
        {45397, true},    // 1001 samples
        {2000000, true},  // a second in the menu
    };
    for (const Case& c : cases) {
        SetUp();
        WriteChip({0x90, 0x8E, 0x0F});
        Advance(2 * 5000);
        ASSERT_GT(LocalBlockFill, 0);
        const uint64_t before = MadeCount();
        const SoundChannel tone = SoundChannels[0];

        CycleCount += c.gap;
        GenerateSamples();
        if (c.skipped) {
            EXPECT_EQ(PlainHost.samples_pushed + LocalBlockFill, before - before % BlockSize)
                << c.gap << ": the waiting block is dropped too";
            EXPECT_EQ(LocalBlockFill, 0) << c.gap;
            EXPECT_EQ(ProducedSamples, TargetSamples) << c.gap;
            EXPECT_EQ(SoundChannels[0].Counter, tone.Counter) << c.gap << ": the wave waits";
            EXPECT_EQ(SoundChannels[0].Output, tone.Output) << c.gap;
            EXPECT_EQ(SoundChannels[0].Accumulator, tone.Accumulator) << c.gap;
        } else {
            const uint64_t made = MadeCount() - before;
            EXPECT_GE(made, 998u) << c.gap;
            EXPECT_LE(made, 999u) << c.gap;
        }

        // The next interval is made in full.
        const uint64_t after_gap = PlainHost.samples_pushed + LocalBlockFill;
        Advance(5000);
        const uint64_t next = PlainHost.samples_pushed + LocalBlockFill - after_gap;
        EXPECT_GE(next, 110u) << c.gap;
        EXPECT_LE(next, 111u) << c.gap;
    }
}

TEST_F(SoundTest, FarPositionsAndHugeGapsKeepCountingWithoutOverflow)
{
    WriteChip({0x90, 0x8E, 0x0F});
    Advance(2 * 5000);
    // Positions after years of play (a saved state carries them on): whole
    // hours come off both and the next interval is made as ever.
    TargetSamples += int64_t{1} << 61;
    ProducedSamples += int64_t{1} << 61;
    uint64_t before = PlainHost.samples_pushed + LocalBlockFill;
    Advance(5000);
    uint64_t made = PlainHost.samples_pushed + LocalBlockFill - before;
    EXPECT_GE(made, 110u);
    EXPECT_LE(made, 111u);
    EXPECT_LT(ProducedSamples, int64_t{1} << 60);
    EXPECT_GE(ProducedSamples, 0);

    // A clock that jumps by centuries is a long gap like any other.
    CycleCount += int64_t{1} << 61;
    GenerateSamples();
    EXPECT_EQ(ProducedSamples, TargetSamples);
    EXPECT_EQ(LocalBlockFill, 0);
    before = PlainHost.samples_pushed;
    Advance(5000);
    made = PlainHost.samples_pushed + LocalBlockFill - before;
    EXPECT_GE(made, 110u);
    EXPECT_LE(made, 111u);
}

TEST_F(SoundTest, AClockRestartedElsewhereCountsFromZero)
{
    WriteChip({0x90, 0x8E, 0x0F});
    Advance(2000000);
    const uint64_t before = MadeCount();
    ASSERT_GT(LastSampleClock, 10000);
    SampleClockBase = CycleCount;  // SampleClock back to 0
    CycleCount += 5000;
    GenerateSamples();
    const uint64_t made = MadeCount() - before;
    EXPECT_GE(made, 110u);
    EXPECT_LE(made, 111u);
}

// ---- Reset ----------------------------------------------------------------------------

TEST_F(SoundTest, ChooseGenerationIntervalByRate)
{
    EXPECT_EQ(ChooseGenerationInterval(44100, 1), 5000);
    EXPECT_EQ(ChooseGenerationInterval(22050, 1), 10000);
    EXPECT_EQ(ChooseGenerationInterval(11025, 1), 20000);
    EXPECT_EQ(ChooseGenerationInterval(48000, 1234), 1234);
}

TEST_F(SoundTest, ResetReopensTheDeviceInOrder)
{
    WriteChip({0x90, 0x8E, 0x0F});
    Advance(5000 + 5000 + 77);
    ASSERT_GT(LocalBlockFill, 0);
    GenerationInterval = 1234;

    ResetSound();
    EXPECT_EQ(Record.events, std::vector<std::string>({"close", "open 44100"}));
    EXPECT_EQ(PlainHost.audio_rate, 44100);
    // Disabled, with no trigger and the block dropped, while the device is
    // closed.
    EXPECT_EQ(Record.enabled_at_close, 0);
    EXPECT_EQ(Record.trigger_at_close, NoDeadline);
    EXPECT_EQ(Record.fill_at_close, 0);
    // Enabled, the clock restarted and the next trigger set before it opens.
    EXPECT_EQ(Record.enabled_at_open, 1);
    EXPECT_EQ(Record.trigger_at_open, CycleCount + 5000);
    EXPECT_EQ(Record.clock_at_open, 0u);

    EXPECT_EQ(GenerationInterval, 5000);
    EXPECT_EQ(SoundEnabled, 1);
    EXPECT_EQ(SampleClockBase, CycleCount);
    EXPECT_EQ(LastSampleClock, 0);
    EXPECT_EQ(TargetSamples, ProducedSamples);
}

TEST_F(SoundTest, ResetKeepsTheChipAndItsGenerators)
{
    WriteChip({0x90, 0x8E, 0x0F, 0xB5, 0xA3, 0x01, 0xE6, 0xF2});
    Advance(12345);
    int periods[3], attenuation[4];
    std::memcpy(periods, TonePeriod, sizeof periods);
    std::memcpy(attenuation, Attenuation, sizeof attenuation);
    SoundChannel channels[4];
    std::memcpy(channels, SoundChannels, sizeof channels);

    SoundEnabled = 0;
    ResetSound();
    EXPECT_EQ(SoundEnabled, 1);
    EXPECT_EQ(std::memcmp(periods, TonePeriod, sizeof periods), 0);
    EXPECT_EQ(std::memcmp(attenuation, Attenuation, sizeof attenuation), 0);
    EXPECT_EQ(std::memcmp(channels, SoundChannels, sizeof channels), 0);
    EXPECT_EQ(NoiseShift, 2);
    EXPECT_EQ(NoiseWhite, 1);
    EXPECT_EQ(DataTarget, 1);
}

TEST_F(SoundTest, AToneKeepsSoundingAcrossAReset)
{
    struct Case {
        const char* name;
        int64_t clock;  // the sample clock at the reset
    };
    const Case cases[] = {
        {"soon after the last reset", 1500},
        {"early", 7001},
        {"after a second", 2000000 + 3333},
        {"past 2^30 cycles", (int64_t{1} << 30) + 4321},
        {"past 2^32 cycles", (int64_t{1} << 32) + 99},
    };
    for (const Case& c : cases) {
        SetUp();
        WriteChip({0x90, 0x8E, 0x0F});
        SampleClockBase = CycleCount - c.clock;
        ResetSound();
        ResetPlainHost();
        PlainHost.capture_samples = true;

        Advance(5000);
        EXPECT_EQ(MadeCount(), 111u) << c.name << ": the first interval after the reset";
        Advance(2000000 - 5000);
        EXPECT_NEAR(static_cast<double>(MadeCount()), 44100.0, 1.0) << c.name;
        const std::vector<uint8_t> samples = Made();
        const std::vector<int> runs = Runs(samples);
        ASSERT_GT(runs.size(), 900u) << c.name;
        for (int r : runs)
            ASSERT_TRUE(r == 44 || r == 45) << c.name << ": run of " << r;
    }
}

// ---- Through the processor loop and the System VIA -------------------------------------

class SoundLoopTest : public SoundTest {
public:
    static constexpr uint16_t WriteTone = 0x1000;
    static constexpr uint16_t Idle = 0x2000;  // NOPs

    void SetUp() override
    {
        SoundTest::SetUp();
        ResetMemory();
        VideoTrigger = SysViaTrigger = UserViaTrigger = Disc8271Trigger = AdcTrigger = NoDeadline;
        IrqSources = NmiSources = 0;
        NmiLatch = 0;
        IC32State = 0;  // the chip's write enable is low: port A goes straight to it
        SlowDataBus = 0;
        Accumulator = XReg = YReg = 0;
        StackReg = 0xFF;
        PSR = FlagI;
        // At WriteTone: LDA #$90 : STA $FE4F : LDA #$8E : STA $FE4F :
        // LDA #$0F : STA $FE4F, then NOPs up to a JMP back to Idle.
        const uint8_t program[] = {0xA9, 0x90, 0x8D, 0x4F, 0xFE, 0xA9, 0x8E, 0x8D, 0x4F,
                                   0xFE, 0xA9, 0x0F, 0x8D, 0x4F, 0xFE};
        std::memcpy(MainMemory + WriteTone, program, sizeof program);
        std::memset(MainMemory + WriteTone + sizeof program, 0xEA, 0x7F00 - WriteTone - sizeof program);
        MainMemory[0x7F00] = 0x4C;
        MainMemory[0x7F01] = Idle & 0xFF;
        MainMemory[0x7F02] = Idle >> 8;
        ProgramCounter = WriteTone;
    }

    static void RunFor(int64_t cycles)
    {
        const int64_t end = CycleCount + cycles;
        while (CycleCount < end)
            RunInstructions(1);
    }
};

TEST_F(SoundLoopTest, ProgramWritesATone)
{
    ResetSound();
    RunFor(2000000);
    EXPECT_EQ(SoundChipWrites, 3);
    EXPECT_EQ(TonePeriod[0], 254);
    EXPECT_EQ(SoundChannels[0].Active, 1);
    // Made up to the last generation, no more than an interval ago.
    EXPECT_GT(LastSampleClock, 2000000 - 5000 - 6);
    EXPECT_NEAR(static_cast<double>(MadeCount()), LastSampleClock * 0.02205, 1.0);
    EXPECT_EQ(PlainHost.samples_pushed, MadeCount() - MadeCount() % BlockSize);
    // The volume's catch-up makes one sample before the divider arrives;
    // from then on the wave is the divider's.
    const std::vector<int> runs = Runs(Made());
    ASSERT_GT(runs.size(), 900u);
    EXPECT_EQ(runs[0], 1);
    for (size_t i = 1; i < runs.size(); ++i)
        ASSERT_TRUE(runs[i] == 44 || runs[i] == 45) << "run " << i << " of " << runs[i];
}

TEST_F(SoundLoopTest, AWriteMovesTheTriggerAtOnce)
{
    ResetSound();
    const int64_t reset = CycleCount;
    ProgramCounter = Idle;
    RunFor(3000);
    ProgramCounter = WriteTone;
    while (SoundChipWrites < 3)
        RunInstructions(1);
    const int64_t written = LastSampleClock;  // the last write's catch-up
    EXPECT_GE(written, 3000);
    EXPECT_EQ(SampleTrigger, SampleClockBase + written + 5000);

    // The trigger set by the reset has gone.
    RunFor(reset + 5000 + 100 - CycleCount);
    EXPECT_EQ(LastSampleClock, written);

    // The moved one is kept.
    const int64_t due = SampleTrigger;
    RunFor(due + 2 - CycleCount);
    EXPECT_GE(LastSampleClock + SampleClockBase, due);
    EXPECT_LE(LastSampleClock + SampleClockBase, due + 2);
}

}  // namespace
