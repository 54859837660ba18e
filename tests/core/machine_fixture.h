// A clean machine for each test: memory and banks zero, registers cleared,
// recording chips, the plain host services.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/fake_chips.h"
#include "core/memory.h"
#include "disc/disc8271.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "sound/soundchip.h"
#include "video/video.h"

class MachineTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ResetMemory();
        ResetFakeChips();
        InstallHostServices(nullptr);
        ResetPlainHost();
        ProgramCounter = 0x1000;
        Accumulator = XReg = YReg = 0;
        StackReg = 0xFF;
        PSR = 0;
        CycleCount = 0;
        InstrCycles = 0;
        SampleClockBase = 0;
        IrqSources = NmiSources = 0;
        NmiLatch = 0;
        FrameCounter = SleptCount = FramesAtLastStats = 0;
        LastPaceTime = LastStatsSecond = 0;
        CyclesAtLastStats = 0;
        SkipUnsupportedOpcodes = true;
        // The converter as delivered.
        AdcEnabled = 0;
        AdcControl = 0;
        AdcStatus = 0x40;
        AdcHigh = AdcLow = 0;
        AdcTrigger = NoDeadline;
    }

    void TearDown() override { InstallHostServices(nullptr); }

    static void Poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            MainMemory[address++] = b;
    }

    static void SetVector(uint16_t vector, uint16_t target)
    {
        MainMemory[vector] = static_cast<uint8_t>(target);
        MainMemory[vector + 1] = static_cast<uint8_t>(target >> 8);
    }

    // Runs one instruction with its step and returns the cycles it took.
    static int64_t Step()
    {
        int64_t before = CycleCount;
        RunInstructions(1);
        return CycleCount - before;
    }
};
