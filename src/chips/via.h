// The 6522 VIA model shared by the System VIA and the User VIA.
#pragma once

#include <cstdint>

struct ViaState {
    uint8_t ora, orb;    // output registers
    uint8_t ira, irb;    // input registers
    uint8_t ddra, ddrb;  // data direction (1 = output)
    uint8_t acr, pcr;
    uint8_t ifr, ier;
    int32_t timer1c, timer2c;  // counters in CPU cycles
    int32_t timer1l, timer2l;  // latches in VIA ticks
    int timer1hasshot, timer2hasshot;
};

// Power-on state of one VIA.
void ViaReset(ViaState& via);
