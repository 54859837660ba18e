#include "video/video.h"

#include "core/cpu.h"

// The CRTC and Video ULA are not emulated yet: their registers answer like an
// empty bus and no field is ever started.

int64_t VideoTrigger = NoDeadline;

uint8_t CrtcRead(int) { return 0xFE; }

void CrtcWrite(int, uint8_t) {}

uint8_t UlaRead(int) { return 0xFE; }

void UlaWrite(int, uint8_t) {}

void PollVideo() { VideoTrigger = NoDeadline; }

void VideoInit() { VideoTrigger = NoDeadline; }
