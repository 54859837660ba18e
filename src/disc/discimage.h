// Disc image files (.ssd single-sided, .dsd double-sided: 256-byte sectors,
// 10 a track, no header) to and from the disc store.
#pragma once

#include <string>

struct TrackRecord;

// Why the file at path cannot be read as a disc image, in words for the
// user ("it is a folder", "it does not exist", "it cannot be read:
// Permission denied"), or empty when it is a regular file that opens for
// reading. The file is opened and closed here; nothing is loaded. Every
// way of choosing a disc asks this before the machine or a drive changes.
std::string DiscImageFileProblem(const char* path);
// What DiscImageFileProblem says of a name with no file behind it.
constexpr const char* DiscImageMissing = "it does not exist";

// Load an image into a drive, `tracks` tracks (at most 80 are stored).
// On failure the drive keeps what it had. Return 1 when loaded. Every way
// of inserting a disc comes here; a file that is already in the other
// drive is refused (with a message), whatever path names it.
int LoadSingleSidedImage(const char* path, int drive, int head, int tracks);
int LoadDoubleSidedImage(const char* path, int drive, int tracks);

// The drive's read/write tab. Switched on, the disc's catalogue is looked
// at (WarnOfUnsafeCatalogue).
void SetDriveWritable(int drive, int enable);

// Says so (a line and a box) when the drive's disc has a catalogue that
// writing would damage; nothing for an empty drive. Also when an image is
// inserted into a drive already writable.
void WarnOfUnsafeCatalogue(int drive);

// Writes one track of a drive's store back into its image file. Returns 1
// when the track is in the file (or there was nothing to write), 0 when the
// file could not be opened or written: the message has been given and the
// memory copy keeps the track.
int WriteTrackBack(int drive, int head, int track);

// Creates a blank image and loads it into the drive; refused, before
// anything is written, when the file is the other drive's image.
void CreateBlankDiscImage(const char* path, int drive, int sides, int tracks);

// Loads the disc an environment variable names ("D|S:tracks:filename").
void LoadDiscFromEnvironment(int drive, const char* text);

// Inserts an image by its name as the menu does: ".dsd" double-sided,
// ".ssd" single-sided (either case), 80 tracks. Returns 1 when loaded, 0
// when it could not be (with a message), -1 for any other extension.
int InsertDiscImage(const char* path, int drive);

// The filing system's catalogue in sectors 0 and 1 of a track looks like one:
// the image-type check after loading. False for a track without them.
bool CataloguePlausible(const TrackRecord& track);

// Track 0's catalogue (or both, when sector 2 starts with eight 0xAA bytes)
// can safely be written to: the check when writes are enabled. False for a
// track without the sectors it needs.
bool CatalogueConsistent(const TrackRecord& track);

// The longest file name LoadDiscFromEnvironment accepts.
constexpr int EnvironmentNameMax = 1023;
