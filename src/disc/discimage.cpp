#include "disc/discimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/support.h"
#include "disc/discstore.h"
#include "core/services.h"

namespace {

// The tab a drive had before a blank disc just made in it was let write;
// -1 for none. A blank disc exists to be written to, but the drive's own
// tab comes back with the next disc inserted, and a tab set in between is
// the drive's from then on.
int TabBeforeBlank[DiscDrives] = {-1, -1};

constexpr int MaxCatalogueEntries = 31;
constexpr int MaxDiscSectors = 800;  // 80 tracks of 10

void Notice(const char* title, const std::string& text)
{
    Host->MessageBox(0, title, text.c_str(), "Continue", nullptr, nullptr, nullptr, 0);
}

// The filing system tries a write that ends in a fault again (ten times
// over, within milliseconds): that is one failure to the user, and it gets
// one box. A failure on the same drive with the same reason within this
// long of the drive's last one is taken as part of it.
constexpr int64_t RetryWindowCycles = 2000000;  // a second of emulated time

struct WriteFailure {
    int64_t at = 0;
    int error = 0;
    bool shown = false;
};
WriteFailure LastWriteFailure[DiscDrives];

void ReportWriteBackFailure(int drive, const std::string& path, int error)
{
    WriteFailure& last = LastWriteFailure[drive];
    const bool same = last.shown && last.error == error && CycleCount - last.at >= 0 &&
                      CycleCount - last.at < RetryWindowCycles;
    last.at = CycleCount;
    last.error = error;
    last.shown = true;
    if (same)
        return;
    Notice("Disc image:",
           Format("Could not write to the disc image: %s.\n\nThe image file no longer matches "
                  "what the BBC wrote to drive %d: '%s'",
                  std::strerror(error), drive, BoxPath(path).c_str()));
}

// DriveImagePath holds 255 characters. A longer path is refused rather than
// cut short: the shortened name could be some other file, and writing back
// to it would damage that file.
bool PathFits(const char* path, const char* outcome)
{
    size_t length = std::strlen(path);
    if (length <= static_cast<size_t>(DriveImagePathMax))
        return true;
    std::printf("Disc image path is too long (%zu characters, at most %d); not %s: %s\n", length,
                DriveImagePathMax, outcome, path);
    Notice("Disc image:", Format("The disc image path is too long (%zu characters, at most %d "
                                 "can be used), so the image was not %s:\n\n'%s'",
                                 length, DriveImagePathMax, outcome, BoxPath(path).c_str()));
    return false;
}

// One file in both drives would have each drive write its own copy of a
// track back over the other's, and what was saved through one drive would
// be lost. The file is compared by device and inode, so that another path
// to it (a link, "./", "..") is caught too; the other drive's path is
// looked at now, as write-back opens it by that path. True, after saying
// so, when `path` is the file in the drive other than `drive`.
bool InOtherDrive(const char* path, int drive, const char* outcome)
{
    static_assert(DiscDrives == 2, "the other drive is 1 - drive");
    const int other = 1 - drive;
    struct stat mine, theirs;
    if (DriveImagePath[other][0] == '\0' || stat(path, &mine) != 0 ||
        stat(DriveImagePath[other], &theirs) != 0 || mine.st_dev != theirs.st_dev ||
        mine.st_ino != theirs.st_ino)
        return false;
    std::printf("Disc image '%s' is already in drive %d; not %s.\n", path, other, outcome);
    Notice("Disc image:", Format("This disc image is already in drive %d:\n\n'%s'\n\nOne image "
                                 "cannot be in both drives, as each would write its own copy "
                                 "over the other's, so it was not %s.",
                                 other, BoxPath(path).c_str(), outcome));
    return true;
}

// The sector at index i of a track, when it is there with its 256 bytes.
const uint8_t* SectorData(const TrackRecord& track, int i)
{
    int count = std::min(track.SectorCount, static_cast<int>(track.Sectors.size()));
    if (i < 0 || i >= count)
        return nullptr;
    const SectorRecord& sector = track.Sectors[static_cast<size_t>(i)];
    if (sector.SectorBytes.size() < static_cast<size_t>(SectorSize))
        return nullptr;
    return sector.SectorBytes.data();
}

bool TrackEmpty(const TrackRecord& track) { return track.Sectors.empty() || track.SectorCount < 1; }

int TotalSectors(const uint8_t* info) { return ((info[6] & 0x03) << 8) | info[7]; }

int StartSector(const uint8_t* info, int entry)
{
    return ((info[14 + 8 * entry] & 0x03) << 8) | info[15 + 8 * entry];
}

// One catalogue's information sector describes a disc the filing system
// can write to without damaging it.
bool InformationSectorConsistent(const uint8_t* info)
{
    int total = TotalSectors(info);
    if (total != 400 && total != 800)
        return false;
    int files = info[5] >> 3;
    if (files >= 1 && StartSector(info, 0) > MaxDiscSectors)
        return false;
    for (int i = 1; i < files; ++i)
        if (StartSector(info, i) > StartSector(info, i - 1))
            return false;
    return true;
}

std::string DescribeFileProblem(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return DiscImageMissing;
        return Format("it cannot be looked at: %s", std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (S_ISFIFO(info.st_mode))
        return "it is a FIFO (a named pipe), not a file";
    if (!S_ISREG(info.st_mode))
        return "it is a device or other special file, not a file";
    // Without waiting: a file swapped for a FIFO since the look above
    // must not hang the menu.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Format("it cannot be read: %s", std::strerror(errno));
    close(fd);
    return std::string();
}

// Reads up to `size` bytes of an image; what the file lacks stays zero. Only
// a regular file is read, and nothing of the drive is touched here, so a
// file that cannot be read leaves the drive as it was.
bool ReadImage(const char* path, size_t size, std::vector<uint8_t>& image)
{
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    ScopedFile file(path, "rb");
    if (!file.f)
        return false;
    image.assign(size, 0);
    if (size == 0)
        return true;
    std::fread(image.data(), 1, size, file.f);
    return !std::ferror(file.f);
}

void WarnImageType(int drive, const char* looks_like)
{
    std::printf("WARNING - Incorrect disc type selected(?) in drive %d\n", drive);
    std::printf("This disc file looks like a %s disc image.\n", looks_like);
    std::printf("Check files before copying them.\n");
}

void BoxImageType(const char* looks_like)
{
    Notice("Disc image format:",
           Format("WARNING - Incorrect disc type selected?\n\nThis disc file looks like a %s disc "
                  "image. Check files before copying them.",
                  looks_like));
}

// sides 2: both heads, track by track; sides 1: the one head given.
int LoadImage(const char* path, int drive, int head, int tracks, int sides)
{
    if (!path || drive < 0 || drive >= DiscDrives || head < 0 || head >= DiscHeads)
        return 0;
    if (!PathFits(path, "loaded"))
        return 0;
    // The store has 80 tracks a head; nothing beyond them is kept.
    tracks = std::clamp(tracks, 0, DiscTracks);

    std::string name(path);  // path may be this drive's own DriveImagePath
    if (InOtherDrive(name.c_str(), drive, Format("loaded into drive %d", drive).c_str()))
        return 0;
    std::vector<uint8_t> image;
    std::string problem = DescribeFileProblem(name.c_str());
    if (problem.empty() && !ReadImage(name.c_str(), static_cast<size_t>(tracks) * sides * TrackSize, image))
        problem = Format("it cannot be read: %s", std::strerror(errno != 0 ? errno : EIO));
    if (!problem.empty()) {
        std::printf("%s%s: %s\n", sides == 2 ? "Could not open disc file " : "Could not open disc file: ",
                    name.c_str(), problem.c_str());
        Notice("Disc image:",
               Format("Could not open the disc image: %s.\n\n'%s'", problem.c_str(),
                      BoxPath(name).c_str()));
        return 0;
    }

    std::memcpy(DriveImagePath[drive], name.c_str(), name.size() + 1);
    LastWriteFailure[drive] = WriteFailure{};  // a new disc's failures are its own
    DriveHeads[drive] = sides;
    EmptyDrive(drive);
    if (TabBeforeBlank[drive] >= 0) {
        DriveWritable[drive] = TabBeforeBlank[drive];
        TabBeforeBlank[drive] = -1;
    }

    size_t position = 0;
    for (int t = 0; t < tracks; ++t) {
        for (int side = 0; side < sides; ++side) {
            int h = sides == 2 ? side : head;
            TrackRecord& track = DriveTracks[drive][h][t];
            track.SectorCount = SectorsPerTrack;
            track.Sectors.resize(SectorsPerTrack);
            for (int s = 0; s < SectorsPerTrack; ++s) {
                SectorRecord& sector = track.Sectors[static_cast<size_t>(s)];
                sector.IdCylinder = static_cast<uint8_t>(t & 0x7F);
                sector.IdRecord = static_cast<uint8_t>(s);
                sector.IdHead = static_cast<uint8_t>(h);
                sector.RecordLength = SectorSize;
                sector.DeletedMark = 0;
                sector.SectorBytes.assign(image.begin() + static_cast<long>(position),
                                          image.begin() + static_cast<long>(position + SectorSize));
                position += SectorSize;
            }
        }
    }

    // Advice only: the disc stays loaded as the user chose it. A drive
    // already writable takes writes from now on: its catalogue is looked
    // at as when writing is switched on.
    if (DriveWritable[drive])
        WarnOfUnsafeCatalogue(drive);
    if (sides == 2) {
        if (!CataloguePlausible(DriveTracks[drive][1][0])) {
            WarnImageType(drive, "single sided");
            BoxImageType("single sided");
        }
    } else {
        const TrackRecord& second = DriveTracks[drive][head][1];
        const uint8_t* info = SectorData(second, 1);
        if (CataloguePlausible(second) && info && (info[5] >> 3) >= 1) {
            BoxImageType("double sided");
            WarnImageType(drive, "double sided");
        }
    }
    return 1;
}

// Zeros up to `offset` when the file is shorter, then the track at `offset`.
bool WriteTrackAt(std::FILE* f, long offset, const std::vector<uint8_t>& bytes)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    long length = std::ftell(f);
    if (length < 0)
        return false;
    static const uint8_t zeros[TrackSize] = {};
    while (length < offset) {
        size_t chunk = static_cast<size_t>(std::min<long>(offset - length, TrackSize));
        if (std::fwrite(zeros, 1, chunk, f) != chunk)
            return false;
        length += static_cast<long>(chunk);
    }
    if (std::fseek(f, offset, SEEK_SET) != 0)
        return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return false;
    return std::fflush(f) == 0;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool EndsWith(const char* path, const char* extension)
{
    size_t length = std::strlen(path), tail = std::strlen(extension);
    return length >= tail && EqualsIgnoringCase(path + length - tail, extension);
}

void EnvironmentFormatHelp()
{
    std::printf("Incorrect format for TolmDiscLoad - the correct format is\n");
    std::printf("  D|S:tracks:filename\n e.g. D:80:discims/elite\n");
    std::printf("  for a double sided, 80 track disc image called discims/elite\n");
}

}  // namespace

bool CataloguePlausible(const TrackRecord& track)
{
    const uint8_t* names = SectorData(track, 0);
    const uint8_t* info = SectorData(track, 1);
    if (!names || !info)
        return false;
    if (TotalSectors(info) > MaxDiscSectors)
        return false;
    if (info[5] % 8 != 0)
        return false;
    int files = info[5] >> 3;
    for (int i = 0; i < files; ++i) {
        for (int b = 0; b < 8; ++b) {
            uint8_t c = names[8 + 8 * i + b];
            if (b == 7)
                c &= 0x7F;  // the lock flag
            if (c < 0x20 || c > 0x7F)
                return false;
        }
    }
    for (int i = files; i < MaxCatalogueEntries; ++i)
        for (int b = 0; b < 8; ++b)
            if (names[8 + 8 * i + b] != 0)
                return false;
    return true;
}

bool CatalogueConsistent(const TrackRecord& track)
{
    const uint8_t* first_info = SectorData(track, 1);
    if (!SectorData(track, 0) || !first_info)
        return false;
    if (!InformationSectorConsistent(first_info))
        return false;
    // Eight 0xAA bytes at the start of sector 2 mark a second catalogue in
    // sectors 2 and 3.
    const uint8_t* marker = SectorData(track, 2);
    if (!marker || !std::all_of(marker, marker + 8, [](uint8_t b) { return b == 0xAA; }))
        return true;
    const uint8_t* second_info = SectorData(track, 3);
    return second_info && InformationSectorConsistent(second_info);
}

int LoadSingleSidedImage(const char* path, int drive, int head, int tracks)
{
    return LoadImage(path, drive, head, tracks, 1);
}

int LoadDoubleSidedImage(const char* path, int drive, int tracks)
{
    return LoadImage(path, drive, 0, tracks, 2);
}

void SetDriveWritable(int drive, int enable)
{
    if (enable != 1)
        enable = 0;  // anything but 1 leaves the tab at read only
    if (drive < 0 || drive >= DiscDrives)
        return;
    DriveWritable[drive] = enable;
    TabBeforeBlank[drive] = -1;
    if (enable)
        WarnOfUnsafeCatalogue(drive);
}

void WarnOfUnsafeCatalogue(int drive)
{
    if (drive < 0 || drive >= DiscDrives)
        return;
    int heads = std::clamp(DriveHeads[drive], 0, DiscHeads);
    for (int h = 0; h < heads; ++h) {
        const TrackRecord& track = DriveTracks[drive][h][0];
        if (TrackEmpty(track))
            return;
        if (!CatalogueConsistent(track)) {
            std::printf("WARNING - Invalid Disc Catalogue in drive %d\n", drive);
            std::printf("This disc image will get corrupted if files are written to it.\n");
            std::printf("Copy all the files to a new image to fix it.\n");
            Notice("Disc image:",
                   "Invalid Disc Catalogue.\n\nThis disc image will get corrupted if files are "
                   "written to it. Copy all the files to a new image to fix it.");
            return;
        }
    }
}

int WriteTrackBack(int drive, int head, int track)
{
    if (drive < 0 || drive >= DiscDrives || head < 0 || head >= DiscHeads || track < 0 ||
        track >= DiscTracks)
        return 1;
    const TrackRecord& record = DriveTracks[drive][head][track];
    if (TrackEmpty(record))
        return 1;  // nothing in memory to write

    int count = std::min({record.SectorCount, static_cast<int>(record.Sectors.size()), SectorsPerTrack});
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * SectorSize, 0);
    for (int s = 0; s < count; ++s) {
        const std::vector<uint8_t>& data = record.Sectors[static_cast<size_t>(s)].SectorBytes;
        std::copy_n(data.begin(), std::min(data.size(), static_cast<size_t>(SectorSize)),
                    bytes.begin() + static_cast<long>(s) * SectorSize);
    }

    // A single-sided image holds one head's tracks one after another,
    // whichever head it was loaded into.
    long offset = (DriveHeads[drive] == 2 ? head + 2L * track : static_cast<long>(track)) * TrackSize;

    std::string path(DriveImagePath[drive]);
    LetWritesFailPastSizeLimit();
    ScopedFile file(path.c_str(), "r+b");
    if (!file.f) {
        const int error = errno;
        std::printf("Could not open disc file for write %s: %s\n", path.c_str(), std::strerror(error));
        ReportWriteBackFailure(drive, path, error);
        return 0;
    }
    // Unbuffered, so that a failing write shows where it happens.
    std::setvbuf(file.f, nullptr, _IONBF, 0);
    bool written = WriteTrackAt(file.f, offset, bytes);
    int error = written ? 0 : errno;
    if (!file.Close() && written) {
        written = false;
        error = errno;
    }
    // The handheld may be switched off at any moment: the track must be on
    // the card before we carry on.
    if (written && Host->FlushToStorage(path.c_str(), 0) != 1) {
        written = false;
        error = errno;
    }
    if (!written) {
        error = error != 0 ? error : EIO;
        std::printf("Failed writing to disc file %s: %s\n", path.c_str(), std::strerror(error));
        ReportWriteBackFailure(drive, path, error);
        return 0;
    }
    LastWriteFailure[drive].shown = false;
    return 1;
}

// Said after a failure over an image the user agreed to replace.
constexpr const char* KeptOld = "\n\nYour old disc image was NOT overwritten!";

void CreateBlankDiscImage(const char* path, int drive, int sides, int tracks)
{
    if (!path || !PathFits(path, "created"))
        return;
    std::string name(path);
    if (sides != 2)
        sides = 1;
    // Emptying the other drive's file under it would lose that disc.
    if (drive >= 0 && drive < DiscDrives && InOtherDrive(name.c_str(), drive, "created"))
        return;

    // Anything already at that name, readable or not, is the user's.
    struct stat info;
    bool existed = lstat(name.c_str(), &info) == 0;
    if (existed) {
        int answer = Host->MessageBox(1, "Disc image:",
                                      Format("File '%s' already exists! Overwrite it?", name.c_str()).c_str(),
                                      "Yes", "No", nullptr, nullptr, 2);
        if (answer != 1) {
            Notice("Cancelled overwrite",
                   "Cancelled creation of disc image. Your old disc image was NOT overwritten!");
            return;
        }
    }

    // Empty catalogues for each side: only the disc size is set.
    const int total = tracks * SectorsPerTrack;
    std::vector<uint8_t> image(static_cast<size_t>(sides == 2 ? 12 : 2) * SectorSize, 0);
    for (int s : {1, 11}) {
        const size_t at = static_cast<size_t>(s) * SectorSize;
        if (at < image.size()) {
            image[at + 6] = static_cast<uint8_t>(total >> 8);
            image[at + 7] = static_cast<uint8_t>(total & 0xFF);
        }
    }

    // Written beside the old image and renamed over it only once it is
    // whole and on the card: a failure (a full card, a folder in the way)
    // leaves the old image as it was.
    const WholeFile file = {name.c_str(), image.data(), image.size()};
    switch (WriteFilesWhole(&file, 1)) {
    case WriteFilesResult::Written: break;
    case WriteFilesResult::CannotOpen:
        std::printf("Could not create disc file '%s'.\n", name.c_str());
        Notice("Disc image:", Format("Could not create '%s'. Creation of disc image failed.%s",
                                     name.c_str(), existed ? KeptOld : ""));
        return;
    case WriteFilesResult::CannotWrite:
        std::printf("Failed writing to disc file %s\n", name.c_str());
        Notice("Disc image:", Format("Failed writing to disc image '%s'.%s", name.c_str(),
                                     existed ? KeptOld : ""));
        return;
    }
    const int loaded = sides == 1 ? LoadSingleSidedImage(name.c_str(), drive, 0, tracks)
                                  : LoadDoubleSidedImage(name.c_str(), drive, tracks);
    if (!loaded) {
        // The loader has said why it is not in the drive.
        Host->MessageBox(2, "Disc image:", "Blank disc image successfully created.", "Continue",
                         nullptr, nullptr, nullptr, 0);
        return;
    }
    // Inserted read only, as the drive's tab usually is, saving to it would
    // fail at once.
    const int tab = DriveWritable[drive];
    SetDriveWritable(drive, 1);
    TabBeforeBlank[drive] = tab;
    Host->MessageBox(2, "Disc image:",
                     Format("Blank disc image successfully created and inserted in drive %d, "
                            "writable, so files can be saved to it at once.%s",
                            drive,
                            tab == 1 ? ""
                                     : "\n\nThe next disc inserted in the drive is read only "
                                       "again, as the drive is set.")
                         .c_str(),
                     "Continue", nullptr, nullptr, nullptr, 0);
}

void LoadDiscFromEnvironment(int drive, const char* text)
{
    if (!text)
        return;
    // A character, ':', a decimal number, ':' and a name ending at white space.
    const char* p = text;
    char kind = *p;
    if (!kind || p[1] != ':') {
        EnvironmentFormatHelp();
        return;
    }
    p += 2;
    char* end = nullptr;
    long number = std::strtol(p, &end, 10);
    if (end == p || *end != ':') {
        EnvironmentFormatHelp();
        return;
    }
    int tracks = static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
    p = end + 1;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* name_end = p;
    while (*name_end && !std::isspace(static_cast<unsigned char>(*name_end)))
        ++name_end;
    if (name_end == p) {
        EnvironmentFormatHelp();
        return;
    }
    size_t length = static_cast<size_t>(name_end - p);
    if (length > static_cast<size_t>(EnvironmentNameMax)) {
        std::printf("The file name in TolmDiscLoad is too long (%zu characters, at most %d); no "
                    "disc was loaded.\n",
                    length, EnvironmentNameMax);
        Notice("Disc image:", Format("The file name in TolmDiscLoad is too long (%zu characters, at "
                                     "most %d can be used). No disc was loaded.",
                                     length, EnvironmentNameMax));
        return;
    }
    std::string name(p, length);

    bool double_sided = kind == 'D' || kind == 'd';
    bool single_sided = kind == 'S' || kind == 's';
    if (kind == 'A' || kind == 'a') {
        std::printf("The 8271 FDC Cannot load the ADFS disc image specified in the TolmDiscLoad "
                    "environment variable\n");
        return;
    }
    if (!double_sided && !single_sided) {
        std::printf("TolmDiscLoad environment variable set wrong - the\n");
        std::printf("first character is either S or D signifying\n");
        std::printf("single or double sided\n");
        return;
    }
    if (tracks < 1) {
        std::printf("TolmDiscLoad asks for %d tracks of '%s'; at least 1 is needed, so no disc was "
                    "loaded.\n",
                    tracks, name.c_str());
        return;
    }
    if (tracks > DiscTracks) {
        std::printf("Only %d tracks can be loaded; loading %d of %d from '%s'.\n", DiscTracks,
                    DiscTracks, tracks, name.c_str());
        tracks = DiscTracks;
    }
    if (double_sided)
        LoadDoubleSidedImage(name.c_str(), drive, tracks);
    else
        LoadSingleSidedImage(name.c_str(), drive, 0, tracks);
}

std::string DiscImageFileProblem(const char* path)
{
    return path ? DescribeFileProblem(path) : std::string("no file was named");
}

int InsertDiscImage(const char* path, int drive)
{
    if (!path)
        return -1;
    if (EndsWith(path, ".dsd"))
        return LoadDoubleSidedImage(path, drive, DiscTracks);
    if (EndsWith(path, ".ssd"))
        return LoadSingleSidedImage(path, drive, 0, DiscTracks);
    return -1;
}
