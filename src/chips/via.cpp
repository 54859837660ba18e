// The 6522 VIA, as both of the machine's VIAs use it.
//
// Registers 2-14 live here: data directions (2, 3), timer 1's counter and
// latch (4-7), timer 2 (8, 9), the shift register (10, held and read back,
// never shifted), ACR (11), PCR (12), the interrupt flags (13) and enables
// (14); the ports (0, 1, 15) are each VIA's own. The bits are named in
// via.h (ViaInt..., ViaAcr..., ViaPcr...).
//
// Timing: the counters run at the VIA's 1 MHz, two processor cycles a
// tick, and are never counted down. Each is kept as the CycleCount at which
// it reads zero; a read works the value out. As the 6522 does, a counter
// loaded with N by a write reads N from the tick after the write, counts
// down to 0, reads 0xFFFF on the next tick, and that tick sets its
// interrupt flag; timer 1 then reloads from its latch (N + 2 ticks a
// period) and reads N again, timer 2 rolls on through 65536 ticks. The
// VIA's deadline is the first 0xFFFF tick, when the loop polls the timers;
// every register access first brings them up to its own cycle (the memory
// map calls us with CycleCount at the access). Timer 1 interrupts once a
// load, or every time with ACR's free-run bit, toggling PB7 if asked;
// timer 2 once a load.
#include "chips/via.h"

#include "core/cpu.h"
#include "core/stateio.h"

namespace {

// The tick after a counter's zero reads 0xFFFF and raises its flag.
constexpr int64_t FlagTick = 2;

void UpdateTrigger(const ViaState& via, const ViaKind& kind)
{
    int64_t first_zero = via.timer1end < via.timer2end ? via.timer1end : via.timer2end;
    *kind.trigger = first_zero + FlagTick;
}

// The count a counter shows cycles before its zero: it changes on the 1 MHz
// edges (even cycles), so an odd count of cycles shows the tick it is in.
inline int32_t Ticks(int32_t counter) { return counter >= 0 ? (counter + 1) / 2 : -(-counter / 2); }

// Timer 1 reads 0xFFFF on the tick after its zero; by then the loop has
// reloaded it (to zero N + 2 ticks on), so a counter of more than N ticks
// is that tick. N is the latch it was loaded from: one written since
// (smaller, say) takes effect only at the next time-out.
uint8_t Timer1Byte(int32_t counter, int32_t loaded, bool high)
{
    if (counter > 2 * loaded)
        return 0xFF;
    const int32_t ticks = Ticks(counter);
    return static_cast<uint8_t>(high ? ticks >> 8 : ticks);
}

// Timer 2 is never reloaded by a time-out: from zero it goes on to 0xFFFF.
uint8_t Timer2Byte(int32_t counter, bool high)
{
    const int32_t ticks = Ticks(counter) & 0xFFFF;
    return static_cast<uint8_t>(high ? ticks >> 8 : ticks);
}

// A write to a counter's high byte loads it on the tick after the write.
constexpr int32_t LoadTick = 2;

// A tick at 0xFFFF and one loading the latch: timer 1 runs latch + 2
// ticks from one zero to the next.
inline int64_t Timer1Period(const ViaState& via) { return 2 * static_cast<int64_t>(via.timer1l) + 4; }

// Timer 2 rolls over and counts all 65536 ticks from one zero to the next.
constexpr int64_t Timer2RollOver = 2 * 0x10000;

}  // namespace

int32_t ViaTimer1c(const ViaState& via) { return static_cast<int32_t>(via.timer1end - CycleCount); }
int32_t ViaTimer2c(const ViaState& via) { return static_cast<int32_t>(via.timer2end - CycleCount); }

void SetViaTimer1c(ViaState& via, const ViaKind& kind, int32_t cycles)
{
    via.timer1end = CycleCount + cycles;
    UpdateTrigger(via, kind);
}

void SetViaTimer2c(ViaState& via, const ViaKind& kind, int32_t cycles)
{
    via.timer2end = CycleCount + cycles;
    UpdateTrigger(via, kind);
}

void ViaReset(ViaState& via, const ViaKind& kind)
{
    via.ora = via.orb = via.ira = via.irb = 0xFF;
    via.ddra = via.ddrb = via.sr = via.acr = via.pcr = via.ifr = 0;
    via.ier = ViaIntAny;
    via.timer1l = via.timer2l = via.timer1loaded = 0xFFFF;
    via.timer1hasshot = via.timer2hasshot = 0;
    via.timer1end = via.timer2end = CycleCount + 0xFFFF;
    UpdateTrigger(via, kind);
    ViaRefreshInterrupt(via, kind);
}

void ViaRefreshInterrupt(ViaState& via, const ViaKind& kind)
{
    if (via.ifr & via.ier & ViaIntFlags) {
        via.ifr |= ViaIntAny;
        IrqSources |= kind.irq_bit;
    } else {
        via.ifr &= ViaIntFlags;
        IrqSources &= static_cast<uint8_t>(~kind.irq_bit);
    }
}

uint8_t ViaReadCommon(ViaState& via, const ViaKind& kind, int reg)
{
    switch (reg) {
    case 2: return via.ddrb;
    case 3: return via.ddra;
    case 4:
        via.ifr &= static_cast<uint8_t>(~ViaIntTimer1);
        ViaRefreshInterrupt(via, kind);
        return Timer1Byte(ViaTimer1c(via), via.timer1loaded, false);
    case 5: return Timer1Byte(ViaTimer1c(via), via.timer1loaded, true);
    case 6: return static_cast<uint8_t>(via.timer1l);
    case 7: return static_cast<uint8_t>(via.timer1l >> 8);
    case 8:
        via.ifr &= static_cast<uint8_t>(~ViaIntTimer2);
        ViaRefreshInterrupt(via, kind);
        return Timer2Byte(ViaTimer2c(via), false);
    case 9: return Timer2Byte(ViaTimer2c(via), true);
    case 10: return via.sr;
    case 11: return via.acr;
    case 12: return via.pcr;
    case 13:
        ViaRefreshInterrupt(via, kind);
        return via.ifr;
    case 14: return via.ier | ViaIntAny;
    default: return 0xFF;
    }
}

void ViaWriteCommon(ViaState& via, const ViaKind& kind, int reg, uint8_t value)
{
    switch (reg) {
    case 2: via.ddrb = value; break;
    case 3: via.ddra = value; break;
    case 4:
    case 6: via.timer1l = (via.timer1l & 0xFF00) | value; break;
    case 5:
        via.timer1l = (via.timer1l & 0x00FF) | (value << 8);
        via.timer1loaded = via.timer1l;
        SetViaTimer1c(via, kind, 2 * via.timer1l + LoadTick);
        via.timer1hasshot = 0;
        via.ifr &= static_cast<uint8_t>(~ViaIntTimer1);
        if (via.acr & ViaAcrTimer1PB7) {
            via.orb &= static_cast<uint8_t>(~ViaPB7);
            via.irb &= static_cast<uint8_t>(~ViaPB7);
        }
        ViaRefreshInterrupt(via, kind);
        break;
    case 7: via.timer1l = (via.timer1l & 0x00FF) | (value << 8); break;
    case 8: via.timer2l = (via.timer2l & 0xFF00) | value; break;
    case 9:
        via.timer2l = (via.timer2l & 0x00FF) | (value << 8);
        SetViaTimer2c(via, kind, 2 * via.timer2l + LoadTick);
        via.ifr &= static_cast<uint8_t>(~ViaIntTimer2);
        via.timer2hasshot = 0;
        ViaRefreshInterrupt(via, kind);
        break;
    case 10: via.sr = value; break;  // kept, not shifted
    case 11: via.acr = value; break;
    case 12: via.pcr = value; break;
    case 13:
        via.ifr &= static_cast<uint8_t>(~value);
        ViaRefreshInterrupt(via, kind);
        break;
    case 14:
        if (value & ViaIntAny)
            via.ier |= value;
        else
            via.ier &= static_cast<uint8_t>(~value);
        via.ier &= ViaIntFlags;
        ViaRefreshInterrupt(via, kind);
        break;
    default: break;
    }
}

void ViaPortAAccessed(ViaState& via, const ViaKind& kind)
{
    via.ifr &= static_cast<uint8_t>(~(ViaIntCA1 | ViaIntCA2));
    ViaRefreshInterrupt(via, kind);
}

void ViaPortBWritten(ViaState& via, const ViaKind& kind)
{
    if ((via.ifr & ViaIntCA2) && !(via.pcr & ViaPcrCA2Independent)) {
        via.ifr &= static_cast<uint8_t>(~ViaIntCA2);
        ViaRefreshInterrupt(via, kind);
    }
}

void ViaPollTimers(ViaState& via, const ViaKind& kind)
{
    // A time-out counts on from the counter's own zero, not from the
    // moment the loop looks, so a poll that comes late loses no cycles.
    const int64_t now = CycleCount;
    while (via.timer1end + FlagTick <= now) {
        via.timer1loaded = via.timer1l;
        via.timer1end += Timer1Period(via);
        if (!via.timer1hasshot || (via.acr & ViaAcrTimer1FreeRun)) {
            via.ifr |= ViaIntTimer1;
            if (via.acr & ViaAcrTimer1PB7) {
                via.orb ^= ViaPB7;
                via.irb ^= ViaPB7;
            }
        }
        via.timer1hasshot = 1;
    }
    if (via.timer2end + FlagTick <= now) {
        // One flag per load of the high byte.
        if (!via.timer2hasshot)
            via.ifr |= ViaIntTimer2;
        via.timer2hasshot = 1;
        do
            via.timer2end += Timer2RollOver;
        while (via.timer2end + FlagTick <= now);
    }
    ViaRefreshInterrupt(via, kind);
    UpdateTrigger(via, kind);
}

// ---- Save states

namespace {

// The chunk holds a counter in 1 MHz ticks in 16 bits: the cycles halved
// (truncated towards zero) and held to 0-0xFFFF. Just after a reload timer 1
// holds up to 2 x latch + 4 cycles, which does not fit; our own chunk keeps
// the exact deadline.
unsigned CounterTicks(int32_t cycles)
{
    const int32_t ticks = cycles / 2;
    return ticks < 0 ? 0u : ticks > 0xFFFF ? 0xFFFFu : static_cast<unsigned>(ticks);
}

// A counter's deadline from a file: at most a little over one time-out
// behind (the poll catches up from there) and within the 32-bit counter
// ViaTimer1c/ViaTimer2c return.
int64_t RestoredEnd(int64_t end) { return ClampDeadline(end, CycleCount, 0x40000, INT32_MAX - 1); }

}  // namespace

void SaveViaChunk(StateWriter& w, const ViaState& via, uint8_t last)
{
    w.U8(via.orb);
    w.U8(via.irb);
    w.U8(via.ora);
    w.U8(via.ira);
    w.U8(via.ddrb);
    w.U8(via.ddra);
    // The counters are deadlines here: ViaTimer1c/ViaTimer2c give the cycles.
    w.U16(CounterTicks(ViaTimer1c(via)));
    w.U16(static_cast<unsigned>(via.timer1l) & 0xFFFF);
    w.U16(CounterTicks(ViaTimer2c(via)));
    w.U16(static_cast<unsigned>(via.timer2l) & 0xFFFF);
    w.U8(via.acr);
    w.U8(via.pcr);
    w.U8(via.ifr);
    w.U8(via.ier);
    w.U8(via.timer1hasshot ? 1 : 0);
    w.U8(via.timer2hasshot ? 1 : 0);
    w.U8(last);
}

bool RestoreViaChunk(StateReader& r, ViaState& via, const ViaKind& kind, uint8_t* last)
{
    r.Get8(via.orb);
    r.Get8(via.irb);
    r.Get8(via.ora);
    r.Get8(via.ira);
    r.Get8(via.ddrb);
    r.Get8(via.ddra);
    uint32_t v;
    // Ticks back to cycles (doubled), through the setters that move the
    // VIA's trigger with the counter.
    if (r.Read16(v))
        SetViaTimer1c(via, kind, static_cast<int32_t>(2 * v));
    r.Get16(via.timer1l);
    via.timer1loaded = via.timer1l;  // the chunk knows no other
    if (r.Read16(v))
        SetViaTimer2c(via, kind, static_cast<int32_t>(2 * v));
    r.Get16(via.timer2l);
    r.Get8(via.acr);
    r.Get8(via.pcr);
    if (r.Read8(v))
        via.ifr = static_cast<uint8_t>(v & 0x7F);  // bit 7 follows ifr & ier
    if (r.Read8(v))
        via.ier = static_cast<uint8_t>(v & 0x7F);
    if (r.Read8(v))
        via.timer1hasshot = v ? 1 : 0;
    if (r.Read8(v))
        via.timer2hasshot = v ? 1 : 0;
    ViaRefreshInterrupt(via, kind);
    return r.Get8(*last);
}

namespace {

// Our own chunk's part for a VIA, in its order, both ways; the restore's
// copy.
struct ViaSaved {
    uint8_t regs[12];  // ora orb ira irb ddra ddrb sr acr pcr ifr ier, the timers' shots
    int64_t end1, end2;
    int32_t latch1, latch2, loaded1;
};

template <class Io> bool ViaExactFields(Io& io, const ViaState& via, ViaSaved& t)
{
    const uint8_t regs[12] = {via.ora, via.orb, via.ira, via.irb, via.ddra, via.ddrb,
                              via.sr,  via.acr, via.pcr, via.ifr, via.ier,
                              static_cast<uint8_t>((via.timer1hasshot ? 1 : 0) |
                                                   (via.timer2hasshot ? 2 : 0))};
    return io.Bytes(regs, t.regs, sizeof regs) && io.I64(via.timer1end, t.end1) &&
           io.I64(via.timer2end, t.end2) && io.I32(via.timer1l, t.latch1) &&
           io.I32(via.timer2l, t.latch2) && io.I32(via.timer1loaded, t.loaded1);
}

}  // namespace

void SaveViaExact(StateWriter& w, const ViaState& via)
{
    StateSave io(w);
    ViaSaved t{};
    ViaExactFields(io, via, t);
}

void RestoreViaExact(StateReader& r, ViaState& via, const ViaKind& kind)
{
    StateLoad io(r);
    ViaSaved t{};
    if (!ViaExactFields(io, via, t))
        return;
    const uint8_t* regs = t.regs;
    via.ora = regs[0];
    via.orb = regs[1];
    via.ira = regs[2];
    via.irb = regs[3];
    via.ddra = regs[4];
    via.ddrb = regs[5];
    via.sr = regs[6];
    via.acr = regs[7];
    via.pcr = regs[8];
    via.ifr = regs[9];
    via.ier = regs[10];  // bit 7 means nothing here and is kept as it was
    via.timer1hasshot = regs[11] & 1;
    via.timer2hasshot = (regs[11] >> 1) & 1;
    via.timer1end = RestoredEnd(t.end1);
    via.timer2end = RestoredEnd(t.end2);
    via.timer1l = t.latch1 & 0xFFFF;
    via.timer2l = t.latch2 & 0xFFFF;
    via.timer1loaded = t.loaded1 & 0xFFFF;
    UpdateTrigger(via, kind);
    ViaRefreshInterrupt(via, kind);
}
