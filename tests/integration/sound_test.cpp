// Sound end to end: the test OS plays fixed tones and noise; the runner's
// --audio file and SDL's disk audio device hold what was generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "integration/runner_support.h"

namespace {

using namespace runner;

constexpr int Rate = 44100;

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The samples of an 8-bit mono 44100 Hz WAV file, header checked.
std::vector<uint8_t> WavSamples(const std::string& path)
{
    std::vector<uint8_t> b = ReadBytes(path);
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44)
        return {};
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(b[20] | (b[21] << 8), 1);   // PCM
    EXPECT_EQ(b[22] | (b[23] << 8), 1);   // mono
    EXPECT_EQ(Le32(b, 24), static_cast<uint32_t>(Rate));
    EXPECT_EQ(b[34] | (b[35] << 8), 8);   // bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Le32(b, 40), b.size() - 44);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    return std::vector<uint8_t>(b.begin() + 44, b.end());
}

// Rising crossings of the middle level per second.
double Frequency(const std::vector<uint8_t>& s, size_t from, size_t to)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 128 && s[i] >= 128) {
            if (!crossings)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * static_cast<double>(Rate) / static_cast<double>(last - first);
}

// Lengths of the runs of equal samples, the unfinished first and last left out.
std::vector<int> Runs(const std::vector<uint8_t>& s, size_t from, size_t to)
{
    std::vector<int> runs;
    int length = 0;
    bool started = false;
    for (size_t i = from + 1; i < to; ++i) {
        ++length;
        if (s[i] != s[i - 1]) {
            if (started)
                runs.push_back(length);
            started = true;
            length = 0;
        }
    }
    return runs;
}

// Plays a sound on the test OS: KEY with or without SHIFT, then records.
std::vector<uint8_t> Record(const TestOsTree& tree, const std::string& key, bool shift,
                            const std::string& seconds)
{
    std::vector<std::string> steps = {"--run", "0.3"};
    if (shift)
        steps.insert(steps.end(), {"--key", "BBC_SHIFT:down"});
    steps.insert(steps.end(), {"--key", key});
    if (shift)
        steps.insert(steps.end(), {"--key", "BBC_SHIFT:up"});
    steps.insert(steps.end(), {"--audio", tree.file("out.wav"), "--run", seconds});
    EXPECT_EQ(tree.Run(steps).status, 0);
    return WavSamples(tree.file("out.wav"));
}

TEST(TestOsSound, ToneZeroWithDivider254Is492Hz)
{
    TestOsTree tree;
    std::vector<uint8_t> s = Record(tree, "BBC_F8", false, "2");
    // Two emulated seconds of samples, less at most one block waiting, and
    // the rest of the last batch of instructions (up to 2048 x 7 cycles).
    ASSERT_GE(s.size(), 2u * Rate - 111);
    ASSERT_LE(s.size(), 2u * Rate + 2048 * 7 * Rate / 2000000 + 1);
    EXPECT_NEAR(Frequency(s, 0, s.size()), 492.0, 4.92);
    // A square wave at full volume: levels 128 ± 120 / 4.
    for (uint8_t b : s)
        ASSERT_TRUE(b == 128 + 30 || b == 128 - 30) << int(b);
    // 44100 / 492 / 2 = 44.8 samples: half cycles of 44 or 45.
    for (int run : Runs(s, 0, s.size()))
        ASSERT_TRUE(run == 44 || run == 45) << run;
}

TEST(TestOsSound, AttenuationFifteenIsSilence)
{
    TestOsTree tree;
    // A tone, then f9 writes attenuation 15 to every channel.
    std::vector<std::string> steps = {"--run", "0.3", "--key", "BBC_F8", "--run", "0.3",
                                      "--key", "BBC_F9", "--audio", tree.file("out.wav"),
                                      "--run", "1"};
    ASSERT_EQ(tree.Run(steps).status, 0);
    std::vector<uint8_t> s = WavSamples(tree.file("out.wav"));
    ASSERT_GE(s.size(), static_cast<size_t>(Rate) - 111);
    for (uint8_t b : s)
        ASSERT_EQ(b, 128);

    // And before anything is written the chip is silent too.
    ASSERT_EQ(tree.Run({"--audio", tree.file("boot.wav"), "--run", "1"}).status, 0);
    for (uint8_t b : WavSamples(tree.file("boot.wav")))
        ASSERT_EQ(b, 128);
}

TEST(TestOsSound, NoiseRates)
{
    TestOsTree tree;
    struct Case {
        const char* key;  // with SHIFT
        bool white;
        int period;       // white: samples per random bit
        int high, low;    // periodic: samples high, then low
    };
    const Case cases[] = {
        {"BBC_F1", true, 4, 0, 0},   {"BBC_F2", true, 8, 0, 0},   {"BBC_F3", true, 17, 0, 0},
        {"BBC_F4", false, 0, 88, 8}, {"BBC_F5", false, 0, 176, 17}, {"BBC_F6", false, 0, 352, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<uint8_t> s = Record(tree, c.key, true, "1");
        ASSERT_GE(s.size(), static_cast<size_t>(Rate) - 111);
        std::vector<int> runs = Runs(s, 0, s.size());
        ASSERT_GT(runs.size(), 20u);
        if (c.white) {
            int longer = 0;
            for (int run : runs) {
                ASSERT_EQ(run % c.period, 0) << run;
                longer += run > c.period;
            }
            EXPECT_GT(longer, 0);  // random bits repeat now and then
            EXPECT_LT(longer, static_cast<int>(runs.size()));
        } else {
            for (size_t i = 0; i < runs.size(); ++i)
                ASSERT_TRUE(runs[i] == c.high || runs[i] == c.low) << runs[i];
            // High and low alternate.
            for (size_t i = 1; i < runs.size(); ++i)
                ASSERT_NE(runs[i], runs[i - 1]);
        }
    }
}

TEST(TestOsSound, TheAudioDeviceIsGivenTheToneAtItsOwnRate)
{
    // SDL's disk driver writes what the device plays to a file: behind
    // sdl12-compat that is 16-bit stereo at the rate the program opened it
    // with (44100 Hz), converted from the program's 8-bit samples. The
    // runner is not paced, so the ring drops samples to catch up between
    // callbacks; inside each 1024-frame callback the frames are consecutive.
    TestOsTree tree;
    const std::string device = tree.file("device.raw");
    const std::string env = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(device) +
                            " SDL_DISKAUDIODELAY=0 ";
    RunResult r =
        tree.Run({"--volume", "100", "--run", "0.3", "--key", "BBC_F8", "--run", "3"}, env);
    ASSERT_EQ(r.status, 0);
    std::vector<uint8_t> raw = ReadBytes(device);
    ASSERT_EQ(raw.size() % 4096, 0u) << "not whole callbacks of 16-bit stereo frames";

    // Left and right alike; the square wave as the sign of the left channel.
    std::vector<uint8_t> levels;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4) {
        int16_t left = static_cast<int16_t>(raw[at] | (raw[at + 1] << 8));
        int16_t right = static_cast<int16_t>(raw[at + 2] | (raw[at + 3] << 8));
        ASSERT_EQ(left, right);
        levels.push_back(left > 0 ? 200 : left < 0 ? 50 : 128);
    }

    double total = 0;
    int chunks = 0;
    for (size_t at = 0; at + 1024 <= levels.size(); at += 1024) {
        bool sounding = true;
        for (size_t i = at; i < at + 1024; ++i)
            sounding = sounding && levels[i] != 128;
        if (!sounding)
            continue;
        for (int run : Runs(levels, at, at + 1024))
            ASSERT_TRUE(run == 44 || run == 45) << run;  // half cycles at 44100 Hz
        total += Frequency(levels, at, at + 1024);
        ++chunks;
    }
    ASSERT_GE(chunks, 4) << "the device was given too little of the tone";
    EXPECT_NEAR(total / chunks, 492.0, 4.92);
}

// How loud the device plays the test OS's tone: the largest left-channel
// level SDL's disk driver was given, after the steps before the tone.
int DevicePeak(const std::vector<std::string>& before)
{
    TestOsTree tree;
    const std::string device = tree.file("device.raw");
    const std::string env = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(device) +
                            " SDL_DISKAUDIODELAY=0 ";
    std::vector<std::string> steps = before;
    for (const char* step : {"--run", "0.3", "--key", "BBC_F8", "--run", "2"})
        steps.push_back(step);
    RunResult r = tree.Run(steps, env);
    EXPECT_EQ(r.status, 0);
    const std::vector<uint8_t> raw = ReadBytes(device);
    int peak = 0;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4) {
        const int left = static_cast<int16_t>(raw[at] | (raw[at + 1] << 8));
        peak = std::max(peak, std::abs(left));
    }
    return peak;
}

// A desktop with no volume set starts at 100, as if set: the stand-in's
// level 80. VOL+ leaves it there and VOL- steps to 90. (It played at full
// scale with a recorded volume of 0: VOL+ made it over ten times quieter
// and VOL- changed nothing.)
TEST(TestOsSound, WithoutAVolumeSetTheDevicePlaysAtVolume100)
{
    const int unset = DevicePeak({});
    const int set = DevicePeak({"--volume", "100"});
    ASSERT_GT(set, 0) << "the device was given no tone";
    EXPECT_EQ(unset, set);
    EXPECT_EQ(DevicePeak({"--button", "VOLUP"}), set);
    const int down = DevicePeak({"--button", "VOLDOWN"});
    EXPECT_EQ(down, DevicePeak({"--volume", "90"}));
    EXPECT_LT(down, set);
    EXPECT_GT(down, set * 8 / 10);  // a step of 10, not a fall to silence
}

}  // namespace
