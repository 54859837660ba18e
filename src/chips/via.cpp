#include "chips/via.h"

void ViaReset(ViaState& via)
{
    via.ora = via.orb = via.ira = via.irb = 0xFF;
    via.ddra = via.ddrb = via.acr = via.pcr = via.ifr = 0;
    via.ier = 0x80;
    via.timer1c = via.timer2c = via.timer1l = via.timer2l = 0xFFFF;
    via.timer1hasshot = via.timer2hasshot = 0;
}
