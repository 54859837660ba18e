// The User VIA (0xFE60-0xFE7F), the model of via.cpp with nothing on its
// ports: port A reads 0xFF, port B reads its outputs and its inputs
// (irb) as the direction register picks them. Its timers and interrupt
// (IrqUserVia) are all that programs see of it.
#include "chips/uservia.h"

#include "core/cpu.h"
#include "core/stateio.h"

ViaState UserVia;
int64_t UserViaTrigger = NoDeadline;
const ViaKind UserViaKind = {IrqUserVia, &UserViaTrigger};

// A register access sees the timers as they are on its own cycle.
inline void CatchUpUserVia()
{
    if (CycleCount >= UserViaTrigger)
        PollUserVia();
}

uint8_t UserViaRead(int reg)
{
    CatchUpUserVia();
    switch (reg) {
    case 0: return static_cast<uint8_t>((UserVia.orb & UserVia.ddrb) | (UserVia.irb & ~UserVia.ddrb));
    case 1:
        ViaPortAAccessed(UserVia, UserViaKind);
        return 0xFF;
    case 15: return 0xFF;
    default: return ViaReadCommon(UserVia, UserViaKind, reg);
    }
}

void UserViaWrite(int reg, uint8_t value)
{
    CatchUpUserVia();
    switch (reg) {
    case 0:
        UserVia.orb = value;
        ViaPortBWritten(UserVia, UserViaKind);
        break;
    case 1:
        UserVia.ora = value;
        ViaPortAAccessed(UserVia, UserViaKind);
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
