// The analogue-to-digital converter, as delivered (off) and switched on.
#include <gtest/gtest.h>

#include "core/machine_fixture.h"

namespace {

using AdcTest = MachineTest;

TEST_F(AdcTest, DeliveredConverterIgnoresWrites)
{
    WriteMemory(0xFEC0, 0x08);
    EXPECT_EQ(AdcStatus, 0x40);
    EXPECT_EQ(AdcTrigger, NoDeadline);
    const struct {
        uint16_t address;
        uint8_t value;
    } reads[] = {{0xFEC0, 0x40}, {0xFEC1, 0x00}, {0xFEC2, 0x00}, {0xFEC3, 0xFF},
                 {0xFECF, 0xFF}, {0xFED0, 0x40}, {0xFEDF, 0xFF}};
    for (const auto& r : reads)
        EXPECT_EQ(ReadMemory(r.address), r.value) << std::hex << r.address;
}

// Runs NOPs until CycleCount reaches at least `until`.
void RunUntil(int64_t until)
{
    while (CycleCount < until)
        MachineTest::Step();
}

TEST_F(AdcTest, ConversionTimesAndResults)
{
    struct Case {
        uint8_t control;
        uint16_t channel0, channel1;
        int64_t duration;
        uint8_t busy_status, done_status, high, low;
    };
    const Case cases[] = {
        {0x01, 0, 0, 8000, 0x81, 0x41, 0, 0},           // as the machine has it: both 0
        {0x08, 0, 0, 20000, 0x88, 0x48, 0, 0},          // 12-bit: 10 ms
        {0x01, 0, 0xC3A5, 8000, 0x81, 0x71, 0xC3, 0xA0},  // top bits into status 5-4
        {0x00, 0x4123, 0, 8000, 0x80, 0x50, 0x41, 0x20},
        {0x0A, 0xFFFF, 0xFFFF, 20000, 0x8A, 0x4A, 0, 0},  // channels 2 and 3 read 0
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 0x8000; ++i)
            MainMemory[i] = 0xEA;
        ProgramCounter = 0x0200;
        AdcEnable();
        AdcChannelValue[0] = c.channel0;
        AdcChannelValue[1] = c.channel1;
        CycleCount = 1000;
        WriteMemory(0xFEC0, c.control);
        EXPECT_EQ(AdcControl, c.control);
        EXPECT_EQ(AdcTrigger, 1000 + c.duration);
        RunUntil(1000 + c.duration - 2);
        EXPECT_EQ(ReadMemory(0xFEC0), c.busy_status) << int(c.control);
        RunUntil(1000 + c.duration);
        EXPECT_EQ(ReadMemory(0xFEC0), c.done_status) << int(c.control);
        EXPECT_EQ(ReadMemory(0xFEC1), c.high) << int(c.control);
        EXPECT_EQ(ReadMemory(0xFEC2), c.low) << int(c.control);
        EXPECT_EQ(AdcTrigger, NoDeadline);
    }
    AdcChannelValue[0] = AdcChannelValue[1] = 0;
}

TEST_F(AdcTest, OnlyRegisterZeroStartsAConversion)
{
    AdcEnable();
    WriteMemory(0xFEC1, 0x01);
    WriteMemory(0xFEC4, 0x01);
    EXPECT_EQ(AdcStatus, 0x40);
    EXPECT_EQ(AdcTrigger, NoDeadline);
    WriteMemory(0xFED0, 0x03);  // register 0 again, through the mirror
    EXPECT_EQ(AdcStatus, 0x83);
}

TEST_F(AdcTest, DisableStopsAConversionInProgress)
{
    AdcEnable();
    WriteMemory(0xFEC0, 0x05);
    ASSERT_NE(AdcTrigger, NoDeadline);
    AdcDisable();
    EXPECT_EQ(AdcEnabled, 0);
    EXPECT_EQ(AdcStatus, 0x80);
    EXPECT_EQ(AdcHigh, 0);
    EXPECT_EQ(AdcControl, 0);
    EXPECT_EQ(AdcTrigger, NoDeadline);
    WriteMemory(0xFEC0, 0x01);
    EXPECT_EQ(AdcStatus, 0x80);
    AdcEnable();
    EXPECT_EQ(AdcStatus, 0x40);
}

}  // namespace
