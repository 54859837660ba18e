// The 8271 floppy disc controller at 0xFE80-0xFE9F.
//
// Emulated at the level the disc filing system uses it: command, parameter,
// status, result and data registers, the commands the filing system sends,
// one interrupt (NMI) per data byte and the result codes it can see. The
// discs themselves are the disc store (discstore.h).
//
// The state is global, one controller; the save-state code reads and
// restores it as it stands.
#pragma once

#include <cstdint>

// CycleCount of the controller's next interrupt; NoDeadline if none.
extern int64_t Disc8271Trigger;

// Status register bits.
enum : uint8_t {
    Disc8271Busy = 0x80,
    Disc8271ResultFull = 0x10,
    Disc8271InterruptRequest = 0x08,  // mirrored in NmiSources bit 0
    Disc8271DataRequest = 0x04,
    Disc8271ParameterFull = 0x01,
};

// Result codes.
enum : uint8_t {
    Disc8271NoDrive = 0x10,       // the command selected no drive
    Disc8271WriteProtect = 0x12,  // the selected drive is read only
    Disc8271WriteFault = 0x16,    // the data did not reach the image file
    Disc8271NotFound = 0x1E,      // sector not on the track, or its ID does not match
};

extern uint8_t StatusReg;
extern uint8_t ResultReg;             // 0 = success
extern uint8_t DataReg;               // the byte of the transfer in progress
extern int ThisCommand;               // last command byte written; -1 after reset
extern int NParamsInThisCommand;
extern int PresentParam;              // parameters received so far
extern uint8_t Disc8271Params[16];
extern int Selects[2];                // drive 0 and drive 1 select flags (command bits 6, 7)
extern uint8_t Internal_CurrentTrack[2];
extern uint8_t Internal_BadTracks[2][2];       // [drive][first, second]; 0xFF none
extern uint8_t Internal_DriveControlOutputPort;  // bit 7 drive 1, bit 6 drive 0, bit 5 head
extern uint8_t Internal_DriveControlInputPort;
extern uint8_t Internal_Scan_SectorNum;
extern uint16_t Internal_Scan_Count;
extern uint8_t Internal_ModeReg;
extern int NextInterruptIsErr;        // result code for the next interrupt; 0 none

// Progress of the data command in hand. The track and sector are indices
// into the disc store, never pointers: loading a disc replaces the store's
// vectors, and a transfer under way must then find nothing rather than
// touch what was freed.
struct TransferRecord {
    int LogicalTrack = 0;
    int SectorNumber = 0;      // ID record number of the current sector
    int SectorLength = 0;      // bytes, from the command
    int SectorsLeft = 0;       // -1 once the last sector is done
    int Drive = -1;            // current track: DriveTracks[Drive][Head][PhysicalTrack]
    int Head = 0;
    int PhysicalTrack = 0;
    int SectorIndex = -1;      // current sector in the track's Sectors; -1 none
    int ByteIndex = 0;         // within the current sector
    int FirstInterrupt = 0;    // write and format: the first interrupt only asks
};
extern TransferRecord TransferState;

// Clear until the first reset has run: that one empties the store and loads
// the discs named by the environment. Tests clear it to run that again.
extern int DiscInitialised;

// Registers 0-7 (the memory map passes address & 7).
uint8_t Disc8271Read(int reg);
void Disc8271Write(int reg, uint8_t value);

// The interrupt step; the processor loop calls it when CycleCount has
// reached Disc8271Trigger.
void PollDisc8271();

// At program start, every machine reset and a write to the reset register.
void Disc8271Reset();
// Disc8271Reset, and the fields a reset leaves alone (the transfer, the
// data register, the next-interrupt-is-error flag, the parameters) set to
// their power-on values too: what a state load starts from, so that a load
// gives the same controller whatever ran before it.
void Disc8271ResetForLoad();

// ---- Save states (called only from src/state)

class StateWriter;
class StateReader;

// The controller chunk: both drives' image paths (256 bytes each), the time
// to the next interrupt, the registers, the command in hand and the
// transfer's logical values (see the restore for how the rest is rebuilt).
void SaveDisc8271Chunk(StateWriter& w);
// Empties both drives and inserts the images the chunk names; the
// controller's fields are restored only when every image named loaded.
// Returns 1 when the controller's fields were restored or no image was
// named (what our own chunk then sets is consistent with the drives).
int RestoreDisc8271Chunk(StateReader& r);
// The controller exactly: the deadline, the transfer's place (drive, head,
// track, sector and byte) and everything the chunk holds in other forms.
void SaveDisc8271Exact(StateWriter& w);
void RestoreDisc8271Exact(StateReader& r, bool apply);
// NmiSources bit 0 from the status register's interrupt request.
void Disc8271RefreshNmi();
// True when path names an existing regular file ending ".ssd" or ".dsd"
// (either case): the only paths a state re-opens.
bool RestorableImagePath(const char* path);
// Why not, as the user is told ("is no longer there"), or null.
const char* UnrestorableImage(const char* path);
