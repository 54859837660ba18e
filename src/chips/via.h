// The 6522 VIA model shared by the System VIA and the User VIA.
//
// Each timer counts down in CPU cycles (twice the VIA's 1 MHz count). The
// counters are not decremented one instruction at a time: a counter is kept
// as the CycleCount at which it reads zero, so its value is always
// timerNend - CycleCount, and the CPU loop only compares CycleCount with the
// VIA's trigger (the first moment a counter is below zero).
#pragma once

#include <cstdint>

// Interrupt flag (ifr) and enable (ier) bits. The machine uses CA1, CA2
// and the two timers; the shift register and CB1/CB2 never interrupt here.
enum : uint8_t {
    ViaIntCA2 = 0x01,
    ViaIntCA1 = 0x02,
    ViaIntShift = 0x04,
    ViaIntCB2 = 0x08,
    ViaIntCB1 = 0x10,
    ViaIntTimer2 = 0x20,
    ViaIntTimer1 = 0x40,
    // ifr: set while any enabled flag is. ier: reads as 1; in a write, 1
    // sets the enables named in bits 0-6 and 0 clears them.
    ViaIntAny = 0x80,
    ViaIntFlags = 0x7F,  // bits 0-6, the flags themselves
};

// Auxiliary control (acr) bits the model uses.
enum : uint8_t {
    ViaAcrTimer1FreeRun = 0x40,  // timer 1 interrupts at every time-out, not once a load
    ViaAcrTimer1PB7 = 0x80,      // timer 1 toggles PB7 at each time-out (low from a load)
};

// Peripheral control (pcr) bits the model uses: CA1's active edge and
// CA2's control (bits 1-3; as an input: bit 2 the edge, bit 1 whether
// port accesses leave its flag alone).
enum : uint8_t {
    ViaPcrCA1Rising = 0x01,
    ViaPcrCA2Independent = 0x02,
    ViaPcrCA2Rising = 0x04,
    ViaPcrCA2Output = 0x08,
};

constexpr uint8_t ViaPB7 = 0x80;  // port B's bit 7, which timer 1 may drive

struct ViaState {
    uint8_t ora, orb;    // output registers
    uint8_t ira, irb;    // input registers
    uint8_t ddra, ddrb;  // data direction (1 = output)
    uint8_t sr;          // shift register: held and read back, never shifted
    uint8_t acr;         // ViaAcr... bits
    uint8_t pcr;         // ViaPcr... bits
    uint8_t ifr;         // ViaInt... flags
    uint8_t ier;         // ViaInt... enables, bits 0-6
    int64_t timer1end, timer2end;  // CycleCount at which each counter is zero
    int32_t timer1l, timer2l;      // latches, in VIA ticks
    int32_t timer1loaded;          // the latch timer 1 last loaded or reloaded from
    int timer1hasshot, timer2hasshot;  // timed out since the last load by a write
};

// What tells the two VIAs apart to the shared model: their interrupt line
// and their deadline.
struct ViaKind {
    uint8_t irq_bit;   // its bit in IrqSources
    int64_t* trigger;  // SysViaTrigger or UserViaTrigger
};

// Counter values in cycles, as the CPU loop would have left them.
int32_t ViaTimer1c(const ViaState& via);
int32_t ViaTimer2c(const ViaState& via);
void SetViaTimer1c(ViaState& via, const ViaKind& kind, int32_t cycles);
void SetViaTimer2c(ViaState& via, const ViaKind& kind, int32_t cycles);

// Power-on state.
void ViaReset(ViaState& via, const ViaKind& kind);

// ifr bit 7 and the VIA's interrupt line follow ifr & ier.
void ViaRefreshInterrupt(ViaState& via, const ViaKind& kind);

// Registers 2-14, which both VIAs share. Ports (0, 1, 15) are the VIAs'
// own.
uint8_t ViaReadCommon(ViaState& via, const ViaKind& kind, int reg);
void ViaWriteCommon(ViaState& via, const ViaKind& kind, int reg, uint8_t value);

// The port accesses that clear flags, which both VIAs share: an access to
// port A through register 1 (not 15) clears CA1 and CA2; a write to port B
// clears CA2 unless it is an independent input.
void ViaPortAAccessed(ViaState& via, const ViaKind& kind);
void ViaPortBWritten(ViaState& via, const ViaKind& kind);

// Timer time-outs, called when the trigger has come.
void ViaPollTimers(ViaState& via, const ViaKind& kind);

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// A VIA chunk after its number byte: orb, irb, ora, ira, ddrb, ddra, the
// timer 1 counter and latch, the timer 2 counter and latch (16 bits each,
// counters in 1 MHz ticks), acr, pcr, ifr, ier, the two has-shot flags and
// `last` (the System VIA's latch; 0 for the User VIA).
void SaveViaChunk(StateWriter& w, const ViaState& via, uint8_t last);
// Returns true with *last set when the chunk holds its last byte.
bool RestoreViaChunk(StateReader& r, ViaState& via, const ViaKind& kind, uint8_t* last);
// Every field exactly: the counters as their deadlines, the shift register.
void SaveViaExact(StateWriter& w, const ViaState& via);
void RestoreViaExact(StateReader& r, ViaState& via, const ViaKind& kind);
