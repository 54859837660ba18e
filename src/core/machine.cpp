#include "core/machine.h"

#include <cstdio>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "disc/disc8271.h"
#include "sound/soundchip.h"
#include "video/video.h"

void BuildMachine()
{
    LoadRoms();
    ResetChips();
}

void ResetMachine()
{
    std::printf("Reset.\n");
    BuildMachine();
}

void ResetChips()
{
    ResetCpu();
    SysViaReset();
    ResetSound();
    UserViaReset();
    VideoInit();
    Disc8271Reset();
}
