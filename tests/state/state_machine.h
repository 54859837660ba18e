// A whole machine on the test OS for the save-state tests and fuzz target:
// its own folder with the ROM configuration, the OS ROM and a ROM image of
// our own for bank 12, the plain host services, a fresh machine.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/services.h"
#include "core/services_plain.h"
#include "disc/disc8271.h"
#include "disc/discstore.h"
#include "sound/soundchip.h"
#include "video/video.h"

namespace state_machine {

inline std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool Spill(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Bank 12's ROM: a pattern of our own with a ROM-like first few bytes.
inline std::vector<uint8_t> Bank12Rom()
{
    std::vector<uint8_t> rom(0x4000);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<uint8_t>(i * 29 + (i >> 7) + 12);
    return rom;
}

// Lays out dir (config/romimg.rc, roms/) and points the path settings at
// it. Returns false when a file could not be written.
inline bool MakeTree(const std::string& dir, const std::string& os_rom_path)
{
    mkdir((dir + "/config").c_str(), 0755);
    mkdir((dir + "/roms").c_str(), 0755);
    const std::vector<uint8_t> os = Slurp(os_rom_path);
    if (os.empty() || !Spill(dir + "/roms/testos.rom", os) ||
        !Spill(dir + "/roms/bank12.rom", Bank12Rom()))
        return false;
    std::ofstream rc(dir + "/config/romimg.rc");
    rc << "OS testos.rom 0\nROM bank12.rom 12\n";
    rc.close();
    return SetDefaultPaths(dir.c_str()) == 1 && static_cast<bool>(rc);
}

// The machine as at program start, then built: every test starts from the
// same state.
inline void FreshMachine()
{
    InstallHostServices(nullptr);
    ResetPlainHost();
    ResetMemory();
    CycleCount = 0;
    InstrCycles = 0;
    SampleClockBase = 0;
    IrqSources = NmiSources = 0;
    NmiLatch = 0;
    FrameCounter = SleptCount = FramesAtLastStats = 0;
    LastPaceTime = LastStatsSecond = 0;
    CyclesAtLastStats = 0;
    std::memset(TonePeriod, 0, sizeof TonePeriod);
    std::memset(Attenuation, 0, sizeof Attenuation);
    NoiseShift = NoiseWhite = DataTarget = 0;
    std::memset(SoundChannels, 0, sizeof SoundChannels);
    NoiseLfsr = NoiseLfsrStart;
    for (int d = 0; d < DiscDrives; ++d) {
        EmptyDrive(d);
        DriveImagePath[d][0] = 0;
        DriveWritable[d] = 0;
        DriveHeads[d] = 1;
    }
    TransferState = TransferRecord{};
    NextInterruptIsErr = 0;
    DiscInitialised = 0;
    AdcEnabled = 0;
    BuildMachine();
}

// Runs until CycleCount reaches end: in batches of `batch` instructions
// while far from it, then one at a time, so that any batch size stops on
// the same instruction.
inline void RunUntil(int64_t end, int batch = 2048)
{
    while (end - CycleCount > 16 * static_cast<int64_t>(batch))
        RunInstructions(batch);
    while (CycleCount < end)
        RunInstructions(1);
}

inline void RunFor(int64_t cycles, int batch = 2048) { RunUntil(CycleCount + cycles, batch); }

}  // namespace state_machine
