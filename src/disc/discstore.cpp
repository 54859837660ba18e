#include "disc/discstore.h"

TrackRecord DriveTracks[DiscDrives][DiscHeads][DiscTracks];
int DriveHeads[DiscDrives] = {1, 1};
int DriveWritable[DiscDrives] = {0, 0};
char DriveImagePath[DiscDrives][DriveImagePathMax + 1];

void EmptyDrive(int drive)
{
    if (drive < 0 || drive >= DiscDrives)
        return;
    for (auto& head : DriveTracks[drive])
        for (TrackRecord& track : head)
            track = TrackRecord{};
}
