// The User VIA (0xFE60-0xFE7F).
#pragma once

#include <cstdint>

#include "chips/via.h"

extern ViaState UserVia;

uint8_t UserViaRead(int reg);
void UserViaWrite(int reg, uint8_t value);
void PollUserVia();
void UserViaReset();
