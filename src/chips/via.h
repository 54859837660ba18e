// The 6522 VIA model shared by the System VIA and the User VIA.
//
// Each timer counts down in CPU cycles (twice the VIA's 1 MHz count). The
// counters are not decremented one instruction at a time: a counter is kept
// as the CycleCount at which it reads zero, so its value is always
// timerNend - CycleCount, and the CPU loop only compares CycleCount with the
// VIA's trigger (the first moment a counter is below zero).
#pragma once

#include <cstdint>

struct ViaState {
    uint8_t ora, orb;    // output registers
    uint8_t ira, irb;    // input registers
    uint8_t ddra, ddrb;  // data direction (1 = output)
    uint8_t sr;          // shift register: held and read back, never shifted
    uint8_t acr;         // bit 7 PB7 toggled by timer 1, bit 6 timer 1 free-running
    uint8_t pcr;         // bit 0 CA1 active edge, bits 1-3 CA2 control
    uint8_t ifr;         // 0 CA2, 1 CA1, 5 timer 2, 6 timer 1, 7 any enabled
    uint8_t ier;         // enables, bits 0-6
    int64_t timer1end, timer2end;  // CycleCount at which each counter is zero
    int32_t timer1l, timer2l;      // latches, in VIA ticks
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
