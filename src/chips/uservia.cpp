#include "chips/uservia.h"

#include "core/cpu.h"
#include "state/stateio.h"

ViaState UserVia;
int64_t UserViaTrigger = NoDeadline;
const ViaKind UserViaKind = {0x02, &UserViaTrigger};

uint8_t UserViaRead(int reg)
{
    switch (reg) {
    case 0: return static_cast<uint8_t>((UserVia.orb & UserVia.ddrb) | (UserVia.irb & ~UserVia.ddrb));
    case 1:
        UserVia.ifr &= static_cast<uint8_t>(~0x03);
        ViaRefreshInterrupt(UserVia, UserViaKind);
        return 0xFF;
    case 15: return 0xFF;
    default: return ViaReadCommon(UserVia, UserViaKind, reg);
    }
}

void UserViaWrite(int reg, uint8_t value)
{
    switch (reg) {
    case 0:
        UserVia.orb = value;
        if ((UserVia.ifr & 0x01) && !(UserVia.pcr & 0x02)) {
            UserVia.ifr &= static_cast<uint8_t>(~0x01);
            ViaRefreshInterrupt(UserVia, UserViaKind);
        }
        break;
    case 1:
        UserVia.ora = value;
        UserVia.ifr &= static_cast<uint8_t>(~0x03);
        ViaRefreshInterrupt(UserVia, UserViaKind);
        break;
    case 15: UserVia.ora = value; break;
    default: ViaWriteCommon(UserVia, UserViaKind, reg, value); break;
    }
}

void PollUserVia() { ViaPollTimers(UserVia, UserViaKind); }

void UserViaReset() { ViaReset(UserVia, UserViaKind); }

// ---- Save states

void SaveUserViaChunk(StateWriter& w) { SaveViaChunk(w, UserVia, 0); }

void RestoreUserViaChunk(StateReader& r)
{
    uint8_t unused;
    RestoreViaChunk(r, UserVia, UserViaKind, &unused);
}

void SaveUserViaExact(StateWriter& w) { SaveViaExact(w, UserVia); }
void RestoreUserViaExact(StateReader& r) { RestoreViaExact(r, UserVia, UserViaKind); }
