// The uPD7002 analogue-to-digital converter (0xFEC0-0xFEDF).
//
// Registers: writing 0 starts a conversion (bits 0-1 the channel, bit 3 a
// 12-bit one); reading 0 is the status (bit 7 busy, bit 6 idle, bits 5-4
// the value's top two bits, bits 3-0 the request), 1 and 2 the value's high
// byte and the top nibble of its low byte. Channels 0 and 1 read
// AdcChannelValue; 2 and 3 read 0.
//
// Timing: a conversion takes 8000 cycles (4 ms, 8-bit) or 20000 (10 ms,
// 12-bit); its completion is AdcTrigger. Off until AdcEnable is called.
#include "core/adc.h"

#include "core/cpu.h"
#include "core/stateio.h"

int AdcEnabled = 0;
uint8_t AdcControl = 0;
uint8_t AdcStatus = 0x40;
uint8_t AdcHigh = 0;
uint8_t AdcLow = 0;
int64_t AdcTrigger = NoDeadline;
uint16_t AdcChannelValue[2] = {0, 0};

void AdcWrite(int reg, uint8_t value)
{
    if (reg != 0 || !AdcEnabled)
        return;
    AdcControl = value;
    AdcStatus = static_cast<uint8_t>(0x80 | (value & 0x0F));  // busy
    // Bit 3 asks for a 12-bit conversion (10 ms), otherwise 8-bit (4 ms).
    AdcTrigger = CycleCount + ((value & 0x08) ? 20000 : 8000);
}

uint8_t AdcRead(int reg)
{
    switch (reg) {
    case 0: return AdcStatus;
    case 1: return AdcHigh;
    case 2: return AdcLow;
    default: return 0xFF;
    }
}

void CompleteAdcConversion()
{
    AdcTrigger = NoDeadline;
    uint8_t status = static_cast<uint8_t>((AdcStatus & 0x0F) | 0x40);
    int channel = status & 3;
    if (channel < 2) {
        uint16_t v = AdcChannelValue[channel];
        // The top two bits of the value also show in status bits 5 and 4.
        AdcStatus = static_cast<uint8_t>(status | ((v & 0xC000) >> 10));
        AdcHigh = static_cast<uint8_t>(v >> 8);
        AdcLow = static_cast<uint8_t>(v & 0xF0);
    } else {
        AdcStatus = status;
        AdcHigh = 0;
        AdcLow = 0;
    }
}

namespace {

// On (the status idle) or off (the status busy); either way no conversion
// is under way.
void SwitchAdc(int enabled, uint8_t status)
{
    AdcEnabled = enabled;
    AdcStatus = status;
    AdcHigh = 0;
    AdcControl = 0;
    AdcTrigger = NoDeadline;
}

}  // namespace

void AdcEnable() { SwitchAdc(1, 0x40); }

void AdcDisable() { SwitchAdc(0, 0x80); }

// ---- Save states

namespace {

// Our own chunk's fields, in their order, both ways; the restore's copy.
struct AdcSaved {
    uint8_t regs[4];
    int64_t trigger;
};

template <class Io> bool AdcExactFields(Io& io, AdcSaved& t)
{
    return io.U8(AdcControl, t.regs[0]) && io.U8(AdcStatus, t.regs[1]) &&
           io.U8(AdcHigh, t.regs[2]) && io.U8(AdcLow, t.regs[3]) && io.I64(AdcTrigger, t.trigger);
}

}  // namespace

void SaveAdcExact(StateWriter& w)
{
    StateSave io(w);
    AdcSaved t{};
    AdcExactFields(io, t);
}

void RestoreAdcExact(StateReader& r)
{
    StateLoad io(r);
    AdcSaved t{};
    if (!AdcExactFields(io, t))
        return;
    AdcControl = t.regs[0];
    AdcStatus = t.regs[1];
    AdcHigh = t.regs[2];
    AdcLow = t.regs[3];
    // A conversion takes at most 20000 cycles; none starts while the
    // converter is off.
    AdcTrigger = AdcEnabled ? ClampDeadline(t.trigger, CycleCount, 0x10000, 20000) : NoDeadline;
}
