// The 6845 CRTC and the Video ULA: registers and field timing.
#pragma once

#include <cstdint>

// CycleCount at which the next video poll is due.
extern int64_t VideoTrigger;

uint8_t CrtcRead(int reg);
void CrtcWrite(int reg, uint8_t value);
uint8_t UlaRead(int reg);
void UlaWrite(int reg, uint8_t value);
void PollVideo();
void VideoInit();
