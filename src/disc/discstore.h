// The discs in the drives, held in memory as tracks of sectors: filled from
// image files and written back to them track by track (discimage), read and
// written by the controller (disc8271).
#pragma once

#include <cstdint>
#include <vector>

constexpr int DiscDrives = 2;
constexpr int DiscHeads = 2;
constexpr int DiscTracks = 80;
constexpr int SectorsPerTrack = 10;
constexpr int SectorSize = 256;
constexpr int TrackSize = SectorsPerTrack * SectorSize;  // bytes of a track in an image
constexpr int DriveImagePathMax = 255;                   // characters

struct SectorRecord {
    uint8_t IdCylinder = 0;  // 7 bits
    uint8_t IdRecord = 0;    // 5 bits
    uint8_t IdHead = 0;      // 1 bit
    int RecordLength = 0;    // bytes
    int DeletedMark = 0;     // always 0
    std::vector<uint8_t> SectorBytes;  // RecordLength bytes
};

struct TrackRecord {
    int SectorCount = 0;
    std::vector<SectorRecord> Sectors;  // empty for an empty track
};

// [drive][head][physical track]
extern TrackRecord DriveTracks[DiscDrives][DiscHeads][DiscTracks];
extern int DriveHeads[DiscDrives];      // 1 single-sided, 2 double-sided
extern int DriveWritable[DiscDrives];   // the read/write tab; 0 read only
extern char DriveImagePath[DiscDrives][DriveImagePathMax + 1];  // "" when empty

// Empties every track of a drive's two heads.
void EmptyDrive(int drive);
