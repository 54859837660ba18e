// The four-channel analogue-to-digital converter at 0xFEC0-0xFEDF.
//
// The channels read 0 and the converter is off as delivered, so writes that
// would start a conversion are ignored until AdcEnable is called.
#pragma once

#include <cstdint>

extern int AdcEnabled;
extern uint8_t AdcControl;
extern uint8_t AdcStatus;
extern uint8_t AdcHigh;
extern uint8_t AdcLow;
extern int64_t AdcTrigger;  // completion of the conversion; NoDeadline if none
extern uint16_t AdcChannelValue[2];

void AdcWrite(int reg, uint8_t value);
uint8_t AdcRead(int reg);
void CompleteAdcConversion();
void AdcEnable();
void AdcDisable();

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The converter's registers and its conversion in progress (our own chunk
// only: the standard chunks have none for it).
void SaveAdcExact(StateWriter& w);
void RestoreAdcExact(StateReader& r);
