// The 8271 floppy disc controller (0xFE80-0xFE9F), at the level the disc
// filing system uses it.
//
// Registers: command and status (0), parameter and result (1), reset (2),
// data (4); the status bits and result codes are named in disc8271.h. A
// command byte picks its entry in Disc8271Commands (code, mask, parameter
// count, start and interrupt routines); once its last parameter has come,
// the command starts.
//
// Timing: no rotating disc. A data command interrupts (NMI) once a byte,
// every 160 cycles (80 us), with the byte in the data register; seeks and
// verifies take 100 cycles, an error 50, and the result follows the last
// byte. The controller's deadline is its next interrupt, Disc8271Trigger.
// The discs themselves are the disc store (discstore.h).
#include "disc/disc8271.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cpu.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "core/services.h"
#include "core/support.h"
#include "state/stateio.h"

int64_t Disc8271Trigger = NoDeadline;
uint8_t StatusReg;
uint8_t ResultReg;
uint8_t DataReg;
int ThisCommand = -1;
int NParamsInThisCommand;
int PresentParam;
uint8_t Disc8271Params[16];
int Selects[2];
uint8_t Internal_CurrentTrack[2];
uint8_t Internal_BadTracks[2][2] = {{0xFF, 0xFF}, {0xFF, 0xFF}};
uint8_t Internal_DriveControlOutputPort;
uint8_t Internal_DriveControlInputPort;
uint8_t Internal_Scan_SectorNum;
uint16_t Internal_Scan_Count;
uint8_t Internal_ModeReg;
int NextInterruptIsErr;
TransferRecord TransferState;
int DiscInitialised;

namespace {

constexpr uint8_t NmiBit = NmiDisc8271;  // the controller's bit in NmiSources

// A byte every 80 microseconds; seek and verify take a little less.
constexpr int ByteTime = 160;
constexpr int SeekTime = 100;
constexpr int ErrorDelay = 50;

struct CommandEntry {
    uint8_t code;
    uint8_t mask;
    int params;
    void (*start)();
    void (*interrupt)();  // null: the interrupt only raises the request
    const char* name;
};

// ---- Status and interrupt line

// The interrupt request bit and the NMI line always move together.
void SetNmi(bool on)
{
    if (on)
        NmiSources |= NmiBit;
    else
        NmiSources &= static_cast<uint8_t>(~NmiBit);
}

void SetStatus(uint8_t status)
{
    StatusReg = status;
    SetNmi((status & Disc8271InterruptRequest) != 0);
}

void ClearStatusBits(uint8_t bits) { StatusReg &= static_cast<uint8_t>(~bits); }

void Fail(int code)
{
    NextInterruptIsErr = code;
    SetStatus(Disc8271Busy);
    Disc8271Trigger = CycleCount + ErrorDelay;
}

void NextByteIn160()
{
    SetStatus(Disc8271Busy | Disc8271InterruptRequest | Disc8271DataRequest);
    Disc8271Trigger = CycleCount + ByteTime;
}

// Busy, no request yet: the command's first interrupt comes after `delay`.
void BeginTransfer(int delay)
{
    SetStatus(Disc8271Busy);
    Disc8271Trigger = CycleCount + delay;
}

void Complete() { SetStatus(Disc8271ResultFull | Disc8271InterruptRequest); }

// ---- Drives, tracks and sectors

// Selects from the command's drive bits; returns the command's drive, or -1
// when it names none.
int SelectDrive()
{
    const int command = ThisCommand;
    Selects[0] = (command & 0x40) ? 1 : 0;
    Selects[1] = (command & 0x80) ? 1 : 0;
    Internal_DriveControlOutputPort =
        static_cast<uint8_t>((Internal_DriveControlOutputPort & 0x3F) | (command & 0xC0));
    if (command & 0x80)
        return 1;
    if (command & 0x40)
        return 0;
    return -1;
}

int SelectedHead() { return (Internal_DriveControlOutputPort >> 5) & 1; }

// A logical track steps over the drive's bad tracks.
int PhysicalTrack(int drive, int track)
{
    if (track >= Internal_BadTracks[drive][0])
        ++track;
    if (track >= Internal_BadTracks[drive][1])
        ++track;
    return track > DiscTracks - 1 ? DiscTracks - 1 : track;
}

TrackRecord* CurrentTrack()
{
    const TransferRecord& t = TransferState;
    if (t.Drive < 0 || t.Drive >= DiscDrives || t.Head < 0 || t.Head >= DiscHeads ||
        t.PhysicalTrack < 0 || t.PhysicalTrack >= DiscTracks)
        return nullptr;
    return &DriveTracks[t.Drive][t.Head][t.PhysicalTrack];
}

// Index of the first sector on the current track with ID record `number`;
// -1 if there is none.
int FindSector(int number)
{
    const TrackRecord* track = CurrentTrack();
    if (!track || track->SectorCount < 1)
        return -1;
    int count = static_cast<int>(track->Sectors.size());
    if (track->SectorCount < count)
        count = track->SectorCount;
    for (int i = 0; i < count; ++i)
        if (track->Sectors[i].IdRecord == number)
            return i;
    return -1;
}

// The sector in hand, or null if it has gone (the disc was changed).
SectorRecord* CurrentSector()
{
    TrackRecord* track = CurrentTrack();
    const int index = TransferState.SectorIndex;
    if (!track || index < 0 || index >= static_cast<int>(track->Sectors.size()))
        return nullptr;
    return &track->Sectors[index];
}

// The sector's byte at the transfer's byte index, or null.
uint8_t* CurrentByte()
{
    SectorRecord* sector = CurrentSector();
    const int index = TransferState.ByteIndex;
    if (!sector || index < 0 || index >= static_cast<int>(sector->SectorBytes.size()))
        return nullptr;
    return &sector->SectorBytes[index];
}

// The sector vanished under the transfer: report it as not found.
void LostSector()
{
    TransferState.SectorIndex = -1;
    Fail(Disc8271NotFound);
}

// On to the next sector number of the track, without the start's ID checks.
void NextSector()
{
    ++TransferState.SectorNumber;
    TransferState.SectorIndex = FindSector(TransferState.SectorNumber);
    if (TransferState.SectorIndex < 0) {
        Fail(Disc8271NotFound);
        return;
    }
    NextByteIn160();
}

// Sets the current track from the command's logical track; returns the
// drive, or -1 after failing for want of one.
int StartOnTrack(bool needs_write)
{
    const int drive = SelectDrive();
    if (drive < 0) {
        Fail(Disc8271NoDrive);
        return -1;
    }
    if (needs_write && !DriveWritable[drive]) {
        Fail(Disc8271WriteProtect);
        return -1;
    }
    const int track = Disc8271Params[0];
    Internal_CurrentTrack[drive] = static_cast<uint8_t>(track);
    TransferState.Drive = drive;
    TransferState.Head = SelectedHead();
    TransferState.PhysicalTrack = PhysicalTrack(drive, track);
    return drive;
}

int SectorLengthOf(uint8_t p) { return 1 << ((p >> 5) + 7); }
int SectorCountOf(uint8_t p) { return p & 0x1F; }

// The last sector of a write or format is done: the track goes back to its
// image file and the completing interrupt follows at once. It is the drive
// the bytes went to that is written back (with both select bits set that
// is drive 1), so that no change stays only in memory. When the file would
// not take the track, the command ends as a drive's write fault ends it, so
// that the filing system stops rather than record data that is not there.
void FinishWriting()
{
    TransferState.SectorsLeft = -1;
    if (!WriteTrackBack(TransferState.Drive, SelectedHead(), TransferState.LogicalTrack)) {
        Fail(Disc8271WriteFault);
        return;
    }
    SetStatus(Disc8271ResultFull);
    Disc8271Trigger = CycleCount;
}

// The last byte of a read or read ID is in DataReg: one more interrupt ends it.
void FinishReading()
{
    SetStatus(Disc8271Busy | Disc8271ResultFull | Disc8271InterruptRequest |
              Disc8271DataRequest);
    TransferState.SectorsLeft = -1;
    Disc8271Trigger = CycleCount + ByteTime;
}

// ---- Read Data and Write Data

void StartReadOrWrite(bool write)
{
    if (StartOnTrack(write) < 0)
        return;
    const int sector = Disc8271Params[1];
    const int index = FindSector(sector);
    TransferState.SectorIndex = index;
    if (index < 0) {
        Fail(Disc8271NotFound);
        return;
    }
    TransferRecord& t = TransferState;
    t.LogicalTrack = Disc8271Params[0];
    t.SectorNumber = sector;
    t.SectorLength = SectorLengthOf(Disc8271Params[2]);
    t.SectorsLeft = SectorCountOf(Disc8271Params[2]);
    const SectorRecord* record = CurrentSector();
    if (record->IdCylinder != t.LogicalTrack || record->RecordLength != t.SectorLength) {
        Fail(Disc8271NotFound);
        return;
    }
    t.ByteIndex = 0;
    if (write)
        t.FirstInterrupt = 1;
    BeginTransfer(ByteTime);
}

void DoVarLength_ReadDataCommand() { StartReadOrWrite(false); }
void DoVarLength_WriteDataCommand() { StartReadOrWrite(true); }

// A transfer whose finish has run ends at its next interrupt.
bool TransferEnded()
{
    if (TransferState.SectorsLeft >= 0)
        return false;
    Complete();
    return true;
}

// Every transfer's interrupt ends the same way: the next byte of this
// sector 160 us on, or else the next sector, or after the last one the
// command's finish.
void NextByteOrSector(bool sector_done, void (*finish)())
{
    TransferRecord& t = TransferState;
    if (!sector_done) {
        NextByteIn160();
        return;
    }
    t.ByteIndex = 0;
    if (--t.SectorsLeft == 0) {
        finish();
        return;
    }
    NextSector();
}

void ReadInterrupt()
{
    if (TransferEnded())
        return;
    TransferRecord& t = TransferState;
    const uint8_t* byte = CurrentByte();
    if (!byte) {
        LostSector();
        return;
    }
    DataReg = *byte;
    ResultReg = 0;
    NextByteOrSector(++t.ByteIndex >= t.SectorLength, FinishReading);
}

void WriteInterrupt()
{
    if (TransferEnded())
        return;
    TransferRecord& t = TransferState;
    if (t.FirstInterrupt) {
        t.FirstInterrupt = 0;  // this one only asks for the first byte
    } else {
        uint8_t* byte = CurrentByte();
        if (!byte) {
            LostSector();
            return;
        }
        *byte = DataReg;
        ++t.ByteIndex;
    }
    ResultReg = 0;
    NextByteOrSector(t.ByteIndex >= t.SectorLength, FinishWriting);
}

// ---- Read ID

// Read ID and Format start at the track's first sector in the store.
bool StartAtFirstSector(bool writing)
{
    if (StartOnTrack(writing) < 0)
        return false;
    const int index = FindSector(0);
    TransferState.SectorIndex = index;
    if (index < 0) {
        Fail(Disc8271NotFound);
        return false;
    }
    TransferState.SectorNumber = 0;
    TransferState.LogicalTrack = Disc8271Params[0];
    return true;
}

void DoReadIDCommand()
{
    if (!StartAtFirstSector(false))
        return;
    TransferRecord& t = TransferState;
    t.SectorsLeft = Disc8271Params[2];
    t.ByteIndex = 0;
    BeginTransfer(ByteTime);
}

void ReadIDInterrupt()
{
    if (TransferEnded())
        return;
    TransferRecord& t = TransferState;
    const SectorRecord* sector = CurrentSector();
    if (!sector) {
        LostSector();
        return;
    }
    ResultReg = 0;
    switch (t.ByteIndex) {
    case 0: DataReg = sector->IdCylinder; break;
    case 1: DataReg = sector->IdHead; break;
    case 2: DataReg = sector->IdRecord; break;
    default: DataReg = 1; break;  // size code: 256 bytes
    }
    const bool sector_done = t.ByteIndex >= 3;
    if (!sector_done)
        ++t.ByteIndex;
    NextByteOrSector(sector_done, FinishReading);
}

// ---- Verify and Seek

void DoVarLength_VerifyDataAndDeldCommand()
{
    if (StartOnTrack(false) < 0)
        return;
    TransferState.SectorIndex = FindSector(Disc8271Params[1]);
    if (TransferState.SectorIndex < 0) {
        Fail(Disc8271NotFound);
        return;
    }
    BeginTransfer(SeekTime);
}

void DoSeekCommand()
{
    const int drive = SelectDrive();
    if (drive < 0) {
        Fail(Disc8271NoDrive);
        return;
    }
    Internal_CurrentTrack[drive] = Disc8271Params[0];
    BeginTransfer(SeekTime);
}

// Verify compares nothing; both simply succeed.
void SucceedInterrupt()
{
    Complete();
    ResultReg = 0;
}

// ---- Format

void DoFormatCommand()
{
    if (!StartAtFirstSector(true))
        return;
    TransferRecord& t = TransferState;
    t.SectorLength = SectorLengthOf(Disc8271Params[2]);
    t.SectorsLeft = SectorCountOf(Disc8271Params[2]);
    // The store's tracks are ten sectors of 256 bytes; nothing else fits.
    if (t.SectorsLeft != SectorsPerTrack || t.SectorLength != SectorSize) {
        Fail(Disc8271NotFound);
        return;
    }
    t.ByteIndex = 0;
    t.FirstInterrupt = 1;
    BeginTransfer(ByteTime);
}

void FormatInterrupt()
{
    if (TransferEnded())
        return;
    TransferRecord& t = TransferState;
    // The four ID bytes the filing system gives for each sector are only
    // counted: sector IDs never change.
    if (t.FirstInterrupt)
        t.FirstInterrupt = 0;
    else
        ++t.ByteIndex;
    ResultReg = 0;
    if (t.ByteIndex <= 3) {
        NextByteIn160();
        return;
    }
    SectorRecord* sector = CurrentSector();
    if (!sector) {
        LostSector();
        return;
    }
    for (uint8_t& b : sector->SectorBytes)
        b = 0xE5;
    NextByteOrSector(true, FinishWriting);
}

// ---- Drive status and the special registers

void DoReadDriveStatusCommand()
{
    SelectDrive();
    int drive = -1;
    if (ThisCommand & 0x80)
        drive = 1;
    else if (ThisCommand & 0x40)
        drive = 0;
    const bool protect = drive >= 0 && !DriveWritable[drive];
    const bool track0 = drive >= 0 && Internal_CurrentTrack[drive] == 0;
    ResultReg = static_cast<uint8_t>(0x80 | ((ThisCommand & 0x80) ? 0x40 : 0) |
                                     (protect ? 0x08 : 0) | ((ThisCommand & 0x40) ? 0x04 : 0) |
                                     (track0 ? 0x02 : 0));
    StatusReg |= Disc8271ResultFull;
}

// The byte behind a special register number; null for one not emulated.
uint8_t* SpecialRegister(int reg)
{
    switch (reg) {
    case 0x06: return &Internal_Scan_SectorNum;
    case 0x10: return &Internal_BadTracks[0][0];
    case 0x11: return &Internal_BadTracks[0][1];
    case 0x12: return &Internal_CurrentTrack[0];
    case 0x17: return &Internal_ModeReg;
    case 0x18: return &Internal_BadTracks[1][0];
    case 0x19: return &Internal_BadTracks[1][1];
    case 0x1A: return &Internal_CurrentTrack[1];
    case 0x22: return &Internal_DriveControlInputPort;
    case 0x23: return &Internal_DriveControlOutputPort;
    default: return nullptr;
    }
}

void DoWriteSpecialCommand()
{
    SelectDrive();
    const int reg = Disc8271Params[0];
    const uint8_t value = Disc8271Params[1];
    if (reg == 0x13) {
        Internal_Scan_Count = static_cast<uint16_t>((Internal_Scan_Count & 0xFF00) | value);
        return;
    }
    if (reg == 0x14) {
        Internal_Scan_Count = static_cast<uint16_t>((Internal_Scan_Count & 0x00FF) | (value << 8));
        return;
    }
    uint8_t* target = SpecialRegister(reg);
    if (!target)
        return;
    *target = value;
    if (reg == 0x23) {
        Selects[1] = (value & 0x80) ? 1 : 0;
        Selects[0] = (value & 0x40) ? 1 : 0;
    }
}

void DoReadSpecialCommand()
{
    SelectDrive();
    const int reg = Disc8271Params[0];
    uint8_t value;
    if (reg == 0x13) {
        value = static_cast<uint8_t>(Internal_Scan_Count);
    } else if (reg == 0x14) {
        value = static_cast<uint8_t>(Internal_Scan_Count >> 8);
    } else {
        const uint8_t* source = SpecialRegister(reg);
        if (!source)
            return;
        value = *source;
    }
    ResultReg = value;
    StatusReg |= Disc8271ResultFull;
}

// ---- Commands the filing system does not use

[[noreturn]] void RaiseNotImplemented(const char* name)
{
    SelectDrive();
    std::printf("%s has not been implemented in disc8271 - sorry\n", name);
    std::fflush(stdout);
    const std::string text = std::string(name) + " has not been implemented in disc8271 - sorry!";
    Host->MessageBox(0, "Not implemented:", text.c_str(), "Exit Ravlox", nullptr, nullptr,
                     nullptr, 0);
    EndProgramNow(0);
}

void DoVarLength_ScanDataCommand() { RaiseNotImplemented(__func__); }
void DoVarLength_ScanDataAndDeldCommand() { RaiseNotImplemented(__func__); }
void Do128ByteSR_WriteDataCommand() { RaiseNotImplemented(__func__); }
void Do128ByteSR_WriteDeletedDataCommand() { RaiseNotImplemented(__func__); }
void DoVarLength_WriteDeletedDataCommand() { RaiseNotImplemented(__func__); }
void Do128ByteSR_ReadDataCommand() { RaiseNotImplemented(__func__); }
void Do128ByteSR_ReadDataAndDeldCommand() { RaiseNotImplemented(__func__); }
void Do128ByteSR_VerifyDataAndDeldCommand() { RaiseNotImplemented(__func__); }

void DoNothing() {}

// Matched in order against (command AND mask); the last entry takes every
// byte.
constexpr CommandEntry Disc8271Commands[] = {
    {0x00, 0x3F, 3, DoVarLength_ScanDataCommand, nullptr,
     "Scan Data (Variable Length/Multi-Record)"},
    {0x04, 0x3F, 3, DoVarLength_ScanDataAndDeldCommand, nullptr,
     "Scan Data & deleted data (Variable Length/Multi-Record)"},
    {0x0A, 0x3F, 2, Do128ByteSR_WriteDataCommand, nullptr,
     "Write Data (128 byte/single record)"},
    {0x0B, 0x3F, 3, DoVarLength_WriteDataCommand, WriteInterrupt,
     "Write Data (Variable Length/Multi-Record)"},
    {0x0E, 0x3F, 2, Do128ByteSR_WriteDeletedDataCommand, nullptr,
     "Write Deleted Data (128 byte/single record)"},
    {0x0F, 0x3F, 3, DoVarLength_WriteDeletedDataCommand, nullptr,
     "Write Deleted Data (Variable Length/Multi-Record)"},
    {0x12, 0x3F, 2, Do128ByteSR_ReadDataCommand, nullptr,
     "Read Data (128 byte/single record)"},
    {0x13, 0x3F, 3, DoVarLength_ReadDataCommand, ReadInterrupt,
     "Read Data (Variable Length/Multi-Record)"},
    {0x16, 0x3F, 2, Do128ByteSR_ReadDataAndDeldCommand, nullptr,
     "Read Data & deleted data (128 byte/single record)"},
    {0x17, 0x3F, 3, DoVarLength_ReadDataCommand, ReadInterrupt,
     "Read Data & deleted data (Variable Length/Multi-Record)"},
    {0x1B, 0x3F, 3, DoReadIDCommand, ReadIDInterrupt,
     "ReadID"},
    {0x1E, 0x3F, 2, Do128ByteSR_VerifyDataAndDeldCommand, nullptr,
     "Verify Data and Deleted Data (128 byte/single record)"},
    {0x1F, 0x3F, 3, DoVarLength_VerifyDataAndDeldCommand, SucceedInterrupt,
     "Verify Data and Deleted Data (Variable Length/Multi-Record)"},
    {0x23, 0x3F, 5, DoFormatCommand, FormatInterrupt,
     "Format"},
    {0x29, 0x3F, 1, DoSeekCommand, SucceedInterrupt,
     "Seek"},
    {0x2C, 0x3F, 0, DoReadDriveStatusCommand, nullptr,
     "Read drive status"},
    {0x35, 0xFF, 4, DoNothing, nullptr,
     "Specify"},
    {0x3A, 0x3F, 2, DoWriteSpecialCommand, nullptr,
     "Write special registers"},
    {0x3D, 0x3F, 1, DoReadSpecialCommand, nullptr,
     "Read special registers"},
    {0x00, 0x00, 0, DoNothing, nullptr,
     "Unknown command"},
};

const CommandEntry& LookUpCommand(uint8_t command)
{
    for (const CommandEntry& entry : Disc8271Commands)
        if ((command & entry.mask) == entry.code)
            return entry;
    return Disc8271Commands[sizeof Disc8271Commands / sizeof Disc8271Commands[0] - 1];
}

// The entry of ThisCommand for the interrupt step, looked up again only when
// ThisCommand has changed (a state restore sets it directly); null for none.
int EntryCommand = -1;
const CommandEntry* Entry;

const CommandEntry* ThisCommandEntry()
{
    if (ThisCommand != EntryCommand) {
        EntryCommand = ThisCommand;
        Entry = ThisCommand < 0 ? nullptr : &LookUpCommand(static_cast<uint8_t>(ThisCommand));
    }
    return Entry;
}

// ---- Register writes

void WriteCommand(uint8_t value)
{
    const CommandEntry& entry = LookUpCommand(value);
    ThisCommand = value;
    NParamsInThisCommand = entry.params;
    PresentParam = 0;
    StatusReg |= Disc8271Busy | Disc8271ResultFull;
    if (entry.params == 0) {
        ClearStatusBits(Disc8271Busy | Disc8271ParameterFull);
        entry.start();
    }
}

void WriteParameter(uint8_t value)
{
    if (PresentParam >= NParamsInThisCommand)
        return;
    Disc8271Params[PresentParam++] = value;
    ClearStatusBits(Disc8271ParameterFull);
    if (PresentParam == NParamsInThisCommand) {
        ClearStatusBits(Disc8271Busy | Disc8271ParameterFull);
        LookUpCommand(static_cast<uint8_t>(ThisCommand)).start();
    }
}

}  // namespace

uint8_t Disc8271Read(int reg)
{
    switch (reg) {
    case 0: return StatusReg;
    case 1: {
        ClearStatusBits(Disc8271ResultFull | Disc8271InterruptRequest);
        SetNmi(false);
        const uint8_t result = ResultReg;
        ResultReg = 0;
        return result;
    }
    case 4:
        ClearStatusBits(Disc8271InterruptRequest | Disc8271DataRequest);
        SetNmi(false);
        return DataReg;
    default: return 0;
    }
}

void Disc8271Write(int reg, uint8_t value)
{
    switch (reg) {
    case 0: WriteCommand(value); break;
    case 1: WriteParameter(value); break;
    case 2: Disc8271Reset(); break;
    case 4:
        DataReg = value;
        ClearStatusBits(Disc8271InterruptRequest | Disc8271DataRequest);
        SetNmi(false);
        break;
    default: break;
    }
}

void PollDisc8271()
{
    StatusReg |= Disc8271InterruptRequest;
    SetNmi(true);
    Disc8271Trigger = NoDeadline;
    if (NextInterruptIsErr) {
        ResultReg = static_cast<uint8_t>(NextInterruptIsErr);
        SetStatus(Disc8271ResultFull | Disc8271InterruptRequest);
        NextInterruptIsErr = 0;
        return;
    }
    const CommandEntry* entry = ThisCommandEntry();
    if (entry && entry->interrupt)
        entry->interrupt();
}

void Disc8271Reset()
{
    SetNmi(false);
    Disc8271Trigger = NoDeadline;
    ThisCommand = -1;
    ResultReg = StatusReg = 0;
    Internal_Scan_SectorNum = 0;
    Internal_Scan_Count = 0;
    Internal_ModeReg = 0;
    Internal_DriveControlOutputPort = Internal_DriveControlInputPort = 0;
    Internal_CurrentTrack[0] = Internal_CurrentTrack[1] = 0;
    Selects[0] = Selects[1] = 0;
    NParamsInThisCommand = PresentParam = 0;
    Internal_BadTracks[0][0] = Internal_BadTracks[0][1] = 0xFF;
    Internal_BadTracks[1][0] = Internal_BadTracks[1][1] = 0xFF;
    // NextInterruptIsErr, DataReg and TransferState stay as they are.

    if (DiscInitialised)
        return;
    DiscInitialised = 1;
    for (int drive = 0; drive < DiscDrives; ++drive)
        EmptyDrive(drive);
    const char* drive0 = std::getenv("TolmDiscLoad");
    if (!drive0)
        drive0 = std::getenv("TolmDiscLoad0");
    if (drive0)
        LoadDiscFromEnvironment(0, drive0);
    if (const char* drive1 = std::getenv("TolmDiscLoad1"))
        LoadDiscFromEnvironment(1, drive1);
    if (std::getenv("TolmDiscWrites")) {
        SetDriveWritable(0, 1);
        SetDriveWritable(1, 1);
    }
}

void Disc8271ResetForLoad()
{
    Disc8271Reset();
    NextInterruptIsErr = 0;
    DataReg = 0;
    std::memset(Disc8271Params, 0, sizeof Disc8271Params);
    TransferState = TransferRecord{};
}

// ---- Save states

void Disc8271RefreshNmi() { SetNmi((StatusReg & Disc8271InterruptRequest) != 0); }

const char* UnrestorableImage(const char* path)
{
    const size_t n = std::strlen(path);
    const char* ext = n >= 5 ? path + n - 4 : "";
    const bool known = ext[0] == '.' &&
                       ((std::tolower(static_cast<unsigned char>(ext[1])) == 's' ||
                         std::tolower(static_cast<unsigned char>(ext[1])) == 'd') &&
                        std::tolower(static_cast<unsigned char>(ext[2])) == 's' &&
                        std::tolower(static_cast<unsigned char>(ext[3])) == 'd');
    if (!known)
        return "is not a .ssd/.dsd file";
    struct stat info;
    if (stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "is no longer there" : "cannot be looked at";
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    return nullptr;
}

bool RestorableImagePath(const char* path) { return UnrestorableImage(path) == nullptr; }

namespace {

// The chunk's time to the next interrupt: Disc8271Trigger is a CycleCount
// value, stored as the cycles still to go, 0x7FFFFFFF for none.
constexpr int32_t NoInterrupt = 0x7FFFFFFF;
// A byte comes every 160 cycles, a seek or an error a little sooner: a
// file's deadline is held within this many cycles from now (both chunks
// alike, so that a state saved again restores the same).
constexpr int32_t LatestInterrupt = 0x100000;

int32_t CyclesToInterrupt()
{
    if (Disc8271Trigger == NoDeadline)
        return NoInterrupt;
    const int64_t left = Disc8271Trigger - CycleCount;
    return left < 0 ? 0 : left >= NoInterrupt ? NoInterrupt - 1 : static_cast<int32_t>(left);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Range checks shared by both chunks: no command past the table's bytes, no
// parameter written past the 16-byte buffer.
void CheckCommandFields()
{
    ThisCommand = Clamp(ThisCommand, -1, 255);
    NParamsInThisCommand = Clamp(NParamsInThisCommand, 0, 16);
    PresentParam = Clamp(PresentParam, 0, NParamsInThisCommand);
    NextInterruptIsErr = Clamp(NextInterruptIsErr, 0, 255);
    Selects[0] = Selects[0] ? 1 : 0;
    Selects[1] = Selects[1] ? 1 : 0;
    TransferRecord& t = TransferState;
    t.LogicalTrack = Clamp(t.LogicalTrack, 0, 255);
    // A multi-sector command counts its sector number on from its first ID
    // (up to 255) for up to 255 sectors (Read ID's count is a whole byte).
    t.SectorNumber = Clamp(t.SectorNumber, 0, 255 + 255);
    t.SectorLength = Clamp(t.SectorLength, 0, 16384);
    t.SectorsLeft = Clamp(t.SectorsLeft, -1, 255);
    t.ByteIndex = Clamp(t.ByteIndex, 0, 16384);
    t.FirstInterrupt = t.FirstInterrupt ? 1 : 0;
}

}  // namespace

void SaveDisc8271Chunk(StateWriter& w)
{
    for (int d = 0; d < DiscDrives; ++d) {
        // Zero-padded; "" (all zeros) for an empty drive.
        char path[DriveImagePathMax + 1] = {};
        std::memcpy(path, DriveImagePath[d], strnlen(DriveImagePath[d], DriveImagePathMax));
        w.Bytes(path, sizeof path);
    }
    w.I32(CyclesToInterrupt());
    w.U8(ResultReg);
    w.U8(StatusReg);
    w.U8(DataReg);
    w.U8(Internal_Scan_SectorNum);
    w.U32(Internal_Scan_Count);
    w.U8(Internal_ModeReg);
    w.U8(Internal_CurrentTrack[0]);
    w.U8(Internal_CurrentTrack[1]);
    w.U8(Internal_DriveControlOutputPort);
    w.U8(Internal_DriveControlInputPort);
    w.U8(Internal_BadTracks[0][0]);
    w.U8(Internal_BadTracks[0][1]);
    w.U8(Internal_BadTracks[1][0]);
    w.U8(Internal_BadTracks[1][1]);
    w.I32(ThisCommand);
    w.I32(NParamsInThisCommand);
    w.I32(PresentParam);
    w.Bytes(Disc8271Params, sizeof Disc8271Params);
    w.I32(DriveHeads[0]);
    w.I32(DriveHeads[1]);
    w.I32(Selects[0]);
    w.I32(Selects[1]);
    w.I32(DriveWritable[0]);
    w.I32(DriveWritable[1]);
    const TransferRecord& t = TransferState;
    w.I32(t.FirstInterrupt);
    w.I32(NextInterruptIsErr);
    w.I32(t.LogicalTrack);
    w.I32(t.SectorNumber);
    w.I32(t.SectorLength);
    w.I32(t.SectorsLeft);
    w.I32(t.ByteIndex);
}

int RestoreDisc8271Chunk(StateReader& r)
{
    // Both drives start empty; the images named are read again from their
    // files.
    for (int d = 0; d < DiscDrives; ++d) {
        EmptyDrive(d);
        DriveImagePath[d][0] = 0;
        DriveWritable[d] = 0;
        DriveHeads[d] = 1;
    }
    bool named[DiscDrives] = {false, false};
    bool loaded[DiscDrives] = {false, false};
    for (int d = 0; d < DiscDrives; ++d) {
        char path[DriveImagePathMax + 1];
        const size_t got = r.ReadSome(path, sizeof path);
        // A path that does not end within its 256 bytes names nothing.
        if (got < sizeof path || !std::memchr(path, 0, sizeof path) || !path[0])
            continue;
        named[d] = true;
        if (const char* why = UnrestorableImage(path)) {
            // The game goes on from the state without its disc: the user
            // must know why the drive is empty.
            std::fprintf(stderr, "The disc image named in the state %s: drive %d left empty: %s\n",
                         why, d, path);
            const std::string text = Format("The disc image named in the state %s: drive %d left "
                                            "empty.\n\n'%s'",
                                            why, d, BoxPath(path).c_str());
            Host->MessageBox(2, "Load state:", text.c_str(), "Continue", nullptr, nullptr, nullptr, 0);
            continue;
        }
        const size_t n = std::strlen(path);
        const bool dsd = std::tolower(static_cast<unsigned char>(path[n - 3])) == 'd';
        loaded[d] = (dsd ? LoadDoubleSidedImage(path, d, DiscTracks)
                         : LoadSingleSidedImage(path, d, 0, DiscTracks)) == 1;
    }
    if (!named[0] && !named[1])
        return 1;
    if ((named[0] && !loaded[0]) || (named[1] && !loaded[1]))
        return 0;

    int32_t trigger = NoInterrupt;
    r.ReadI32(trigger);
    Disc8271Trigger = trigger == NoInterrupt ? NoDeadline
                      : CycleCount + (trigger < 0 ? 0 : trigger > LatestInterrupt ? LatestInterrupt
                                                                                   : trigger);
    r.Get8(ResultReg);
    r.Get8(StatusReg);
    r.Get8(DataReg);
    r.Get8(Internal_Scan_SectorNum);
    r.Get32(Internal_Scan_Count);
    r.Get8(Internal_ModeReg);
    r.Get8(Internal_CurrentTrack[0]);
    r.Get8(Internal_CurrentTrack[1]);
    r.Get8(Internal_DriveControlOutputPort);
    r.Get8(Internal_DriveControlInputPort);
    r.Get8(Internal_BadTracks[0][0]);
    r.Get8(Internal_BadTracks[0][1]);
    r.Get8(Internal_BadTracks[1][0]);
    r.Get8(Internal_BadTracks[1][1]);
    r.Get32(ThisCommand);
    r.Get32(NParamsInThisCommand);
    r.Get32(PresentParam);
    r.ReadSome(Disc8271Params, sizeof Disc8271Params);
    // The heads are the image's own (set as it loaded); the stored ones are
    // read and passed over.
    uint32_t unused;
    r.Read32(unused);
    r.Read32(unused);
    r.Get32(Selects[0]);
    r.Get32(Selects[1]);
    for (int d = 0; d < DiscDrives; ++d) {
        uint32_t tab;
        // The write tab only goes with the image it was set for.
        if (r.Read32(tab) && loaded[d])
            SetDriveWritable(d, tab == 1 ? 1 : 0);
    }
    TransferRecord& t = TransferState;
    r.Get32(t.FirstInterrupt);
    r.Get32(NextInterruptIsErr);
    r.Get32(t.LogicalTrack);
    r.Get32(t.SectorNumber);
    r.Get32(t.SectorLength);
    r.Get32(t.SectorsLeft);
    r.Get32(t.ByteIndex);
    CheckCommandFields();

    // The current track and sector are indices into the store, not in the
    // chunk: rebuilt from the selected drive, the logical track stepped over
    // the drive's bad tracks, the head from the drive control port and the
    // first sector whose ID holds the stored sector number.
    t.Drive = Selects[1] ? 1 : Selects[0] ? 0 : -1;
    if (t.Drive < 0) {
        t.Head = t.PhysicalTrack = 0;
        t.SectorIndex = -1;
    } else {
        t.Head = SelectedHead();
        t.PhysicalTrack = PhysicalTrack(t.Drive, t.LogicalTrack);
        t.SectorIndex = FindSector(t.SectorNumber);
    }
    Disc8271RefreshNmi();
    return 1;
}

void SaveDisc8271Exact(StateWriter& w)
{
    w.I64(Disc8271Trigger);
    const TransferRecord& t = TransferState;
    const int32_t fields[] = {ThisCommand, NParamsInThisCommand, PresentParam, NextInterruptIsErr,
                              Selects[0], Selects[1], t.LogicalTrack, t.SectorNumber,
                              t.SectorLength, t.SectorsLeft, t.Drive, t.Head, t.PhysicalTrack,
                              t.SectorIndex, t.ByteIndex, t.FirstInterrupt};
    for (int32_t v : fields)
        w.I32(v);
    const uint8_t regs[] = {StatusReg, ResultReg, DataReg, Internal_Scan_SectorNum,
                            Internal_ModeReg, Internal_CurrentTrack[0], Internal_CurrentTrack[1],
                            Internal_DriveControlOutputPort, Internal_DriveControlInputPort,
                            Internal_BadTracks[0][0], Internal_BadTracks[0][1],
                            Internal_BadTracks[1][0], Internal_BadTracks[1][1]};
    w.Bytes(regs, sizeof regs);
    w.U16(Internal_Scan_Count);
    w.Bytes(Disc8271Params, sizeof Disc8271Params);
}

void RestoreDisc8271Exact(StateReader& r, bool apply)
{
    int64_t trigger = NoDeadline;
    int32_t f[16] = {};
    uint8_t regs[13] = {};
    uint32_t scan_count = 0;
    uint8_t params[16] = {};
    r.ReadI64(trigger);
    for (int32_t& v : f)
        r.ReadI32(v);
    r.ReadBytes(regs, sizeof regs);
    r.Read16(scan_count);
    if (!r.ReadBytes(params, sizeof params) || !apply)
        return;

    Disc8271Trigger = ClampDeadline(trigger, CycleCount, 0x10000, LatestInterrupt);
    ThisCommand = f[0];
    NParamsInThisCommand = f[1];
    PresentParam = f[2];
    NextInterruptIsErr = f[3];
    Selects[0] = f[4];
    Selects[1] = f[5];
    TransferRecord& t = TransferState;
    t.LogicalTrack = f[6];
    t.SectorNumber = f[7];
    t.SectorLength = f[8];
    t.SectorsLeft = f[9];
    t.FirstInterrupt = f[15];
    t.ByteIndex = f[14];
    CheckCommandFields();
    // The store's indices are checked again at every use; here they are
    // only kept within the store's shape.
    t.Drive = Clamp(f[10], -1, DiscDrives - 1);
    t.Head = Clamp(f[11], 0, DiscHeads - 1);
    t.PhysicalTrack = Clamp(f[12], 0, DiscTracks - 1);
    t.SectorIndex = Clamp(f[13], -1, 255);
    StatusReg = regs[0];
    ResultReg = regs[1];
    DataReg = regs[2];
    Internal_Scan_SectorNum = regs[3];
    Internal_ModeReg = regs[4];
    Internal_CurrentTrack[0] = regs[5];
    Internal_CurrentTrack[1] = regs[6];
    Internal_DriveControlOutputPort = regs[7];
    Internal_DriveControlInputPort = regs[8];
    Internal_BadTracks[0][0] = regs[9];
    Internal_BadTracks[0][1] = regs[10];
    Internal_BadTracks[1][0] = regs[11];
    Internal_BadTracks[1][1] = regs[12];
    Internal_Scan_Count = static_cast<uint16_t>(scan_count);
    std::memcpy(Disc8271Params, params, sizeof params);
    Disc8271RefreshNmi();
}
