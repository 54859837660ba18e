#include "core/fake_chips.h"

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/cpu.h"
#include "disc/disc8271.h"
#include "sound/soundchip.h"
#include "video/video.h"

FakeChipState Fake;

ViaState SysVia;
ViaState UserVia;
uint8_t IC32State;
int64_t VideoTrigger = NoDeadline;
int64_t Disc8271Trigger = NoDeadline;
int64_t SysViaTrigger = NoDeadline;
int64_t UserViaTrigger = NoDeadline;
int64_t SampleTrigger = NoDeadline;
int PixelTablesValid;

namespace {
uint8_t Logged(const char* function, int reg)
{
    Fake.calls.push_back({function, reg, -1});
    Fake.call_cycles.push_back(CycleCount);
    return Fake.read_value;
}
void Logged(const char* function, int reg, uint8_t value)
{
    Fake.calls.push_back({function, reg, value});
    Fake.call_cycles.push_back(CycleCount);
}
}  // namespace

void ResetFakeChips()
{
    Fake = FakeChipState{};
    SysVia = ViaState{};
    UserVia = ViaState{};
    SysViaTrigger = UserViaTrigger = NoDeadline;
    IC32State = 0;
    VideoTrigger = NoDeadline;
    Disc8271Trigger = NoDeadline;
    SampleTrigger = NoDeadline;
}

uint8_t CrtcRead(int reg) { return Logged("CrtcRead", reg); }
void CrtcWrite(int reg, uint8_t value) { Logged("CrtcWrite", reg, value); }
void UlaWrite(int reg, uint8_t value) { Logged("UlaWrite", reg, value); }
uint8_t SysViaRead(int reg) { return Logged("SysViaRead", reg); }
void SysViaWrite(int reg, uint8_t value) { Logged("SysViaWrite", reg, value); }
uint8_t UserViaRead(int reg) { return Logged("UserViaRead", reg); }
void UserViaWrite(int reg, uint8_t value) { Logged("UserViaWrite", reg, value); }
uint8_t Disc8271Read(int reg) { return Logged("Disc8271Read", reg); }
void Disc8271Write(int reg, uint8_t value) { Logged("Disc8271Write", reg, value); }

void PollVideo()
{
    ++Fake.video_polls;
    Fake.video_poll_cycles.push_back(CycleCount);
    VideoTrigger = NoDeadline;
    if (Fake.on_video_poll)
        Fake.on_video_poll();
}

void PollSystemVia()
{
    ++Fake.sysvia_polls;
    SysViaTrigger = NoDeadline;
    if (Fake.on_sysvia_poll)
        Fake.on_sysvia_poll();
}

void PollUserVia()
{
    ++Fake.uservia_polls;
    UserViaTrigger = NoDeadline;
    if (Fake.on_uservia_poll)
        Fake.on_uservia_poll();
}

void PollDisc8271()
{
    ++Fake.disc_polls;
    Disc8271Trigger = NoDeadline;
    if (Fake.on_disc_poll)
        Fake.on_disc_poll();
}

void GenerateSamples()
{
    ++Fake.sample_calls;
    SampleTrigger = NoDeadline;
    if (Fake.on_generate_samples)
        Fake.on_generate_samples();
}
