// Disc image files: the input is an image of any bytes and any length. It is
// loaded as a single-sided image into each head and as a double-sided image,
// with 80 tracks (what the menu asks for) and with a count taken from the
// input's length (-1 to 82, so that the clamping is crossed too). After each
// load: the store must hold exactly the file's bytes (zeros past its end) in
// the right places; the catalogue checks and the write tab run on it; and
// tracks (one the input picks, and the last one loaded) are changed in the
// store and written back to the file, which must then equal the store for
// that track and be unchanged everywhere else. A fresh load of the file
// must then give the store that was written back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/discimage.h"
#include "disc/discstore.h"
#include "fuzz_support.h"
#include "core/services.h"
#include "core/services_plain.h"

namespace {

using Bytes = std::vector<uint8_t>;

void ResetDrives()
{
    for (int d = 0; d < DiscDrives; ++d) {
        EmptyDrive(d);
        DriveImagePath[d][0] = '\0';
        DriveHeads[d] = 1;
        DriveWritable[d] = 0;
    }
}

size_t ImageOffset(int sides, int head, int track, int sector)
{
    size_t t = sides == 2 ? static_cast<size_t>(2 * track + head) : static_cast<size_t>(track);
    return t * TrackSize + static_cast<size_t>(sector) * SectorSize;
}

// Every track the load should have filled holds the file's sectors with
// their IDs; every other track of the drive is empty.
void CheckStore(const Bytes& image, const std::string& path, int drive, int head, int sides,
                int tracks)
{
    const int loaded = std::clamp(tracks, 0, DiscTracks);
    FUZZ_CHECK(DriveHeads[drive] == sides, "heads %d, loaded %d-sided", DriveHeads[drive], sides);
    FUZZ_CHECK(path == DriveImagePath[drive], "path '%s'", DriveImagePath[drive]);
    for (int h = 0; h < DiscHeads; ++h) {
        for (int t = 0; t < DiscTracks; ++t) {
            const TrackRecord& track = DriveTracks[drive][h][t];
            const bool filled = t < loaded && (sides == 2 || h == head);
            if (!filled) {
                FUZZ_CHECK(track.Sectors.empty() && track.SectorCount == 0,
                           "head %d track %d should be empty (loaded %d)", h, t, loaded);
                continue;
            }
            FUZZ_CHECK(track.SectorCount == SectorsPerTrack &&
                           track.Sectors.size() == static_cast<size_t>(SectorsPerTrack),
                       "head %d track %d: %d sectors", h, t, track.SectorCount);
            for (int s = 0; s < SectorsPerTrack; ++s) {
                const SectorRecord& r = track.Sectors[static_cast<size_t>(s)];
                FUZZ_CHECK(r.IdCylinder == (t & 0x7F) && r.IdRecord == s && r.IdHead == h &&
                               r.RecordLength == SectorSize && r.DeletedMark == 0 &&
                               r.SectorBytes.size() == static_cast<size_t>(SectorSize),
                           "head %d track %d sector %d: IDs or size", h, t, s);
                const size_t at = ImageOffset(sides, h, t, s);
                uint8_t want[SectorSize] = {};
                if (at < image.size())
                    std::memcpy(want, image.data() + at,
                                std::min<size_t>(SectorSize, image.size() - at));
                FUZZ_CHECK(std::memcmp(r.SectorBytes.data(), want, SectorSize) == 0,
                           "head %d track %d sector %d: not the file's bytes", h, t, s);
            }
        }
    }
}

// A track as the controller might leave it: fewer or more sectors than it
// counts, sectors cut short. The checks must not read past any of it.
TrackRecord MangledTrack(const Bytes& image, uint8_t shape)
{
    TrackRecord track;
    const int present = shape % 5;                      // 0-4 sectors
    track.SectorCount = static_cast<int>(shape >> 4) - 2;  // -2 to 13
    for (int s = 0; s < present; ++s) {
        SectorRecord r;
        size_t length = (shape & 8) && s == present - 1 ? (shape * 37u) % SectorSize : SectorSize;
        for (size_t b = 0; b < length; ++b) {
            size_t at = static_cast<size_t>(s) * SectorSize + b;
            r.SectorBytes.push_back(at < image.size() ? image[at] : 0);
        }
        r.RecordLength = static_cast<int>(length);
        track.Sectors.push_back(std::move(r));
    }
    return track;
}

bool HasWholeSector(const TrackRecord& track, int i)
{
    if (i >= track.SectorCount || i >= static_cast<int>(track.Sectors.size()))
        return false;
    const size_t bytes = track.Sectors[static_cast<size_t>(i)].SectorBytes.size();
    return bytes >= static_cast<size_t>(SectorSize);
}

void CheckCatalogues(int drive, const Bytes& image)
{
    for (int h = 0; h < DiscHeads; ++h)
        for (int t = 0; t < 2; ++t) {
            const TrackRecord& track = DriveTracks[drive][h][t];
            bool plausible = CataloguePlausible(track);
            bool consistent = CatalogueConsistent(track);
            if (track.Sectors.empty())
                FUZZ_CHECK(!plausible && !consistent, "an empty track passed a catalogue check");
        }
    const uint8_t shape = image.empty() ? 0 : image[image.size() / 2];
    TrackRecord mangled = MangledTrack(image, shape);
    bool plausible = CataloguePlausible(mangled);
    bool consistent = CatalogueConsistent(mangled);
    if (!HasWholeSector(mangled, 0) || !HasWholeSector(mangled, 1))
        FUZZ_CHECK(!plausible && !consistent, "a track without sectors 0 and 1 passed (shape %u)",
                   shape);

    SetDriveWritable(drive, 1);
    FUZZ_CHECK(DriveWritable[drive] == 1, "write tab not set");
    SetDriveWritable(drive, 0);
    FUZZ_CHECK(DriveWritable[drive] == 0, "write tab not cleared");
}

// Changes every byte of the track in the store, writes it back and checks
// the file: the track at its place (zeros before it if the file was
// shorter), everything else as it was.
void CheckWriteBack(const std::string& path, int drive, int head, int track, uint8_t flip)
{
    const Bytes before = fuzz::ReadBytes(path);
    bool stored = track >= 0 && track < DiscTracks && head >= 0 && head < DiscHeads &&
                  !DriveTracks[drive][head][track].Sectors.empty();
    Bytes store;
    if (stored) {
        TrackRecord& record = DriveTracks[drive][head][track];
        for (size_t s = 0; s < record.Sectors.size(); ++s)
            for (uint8_t& b : record.Sectors[s].SectorBytes) {
                b = static_cast<uint8_t>(b ^ (flip + s));
                store.push_back(b);
            }
    }
    const size_t boxes = PlainHost.boxes.size();
    const int written_back = WriteTrackBack(drive, head, track);
    const Bytes after = fuzz::ReadBytes(path);
    FUZZ_CHECK(PlainHost.boxes.size() == boxes, "write-back reported a failure: %s",
               PlainHost.boxes.back().text.c_str());
    FUZZ_CHECK(written_back == 1, "write-back of head %d track %d returned %d with no message",
               head, track, written_back);
    if (!stored) {
        FUZZ_CHECK(after == before, "head %d track %d is not in the store, yet the file changed",
                   head, track);
        return;
    }
    Bytes expected = before;
    const size_t offset = ImageOffset(DriveHeads[drive], head, track, 0);
    if (expected.size() < offset + store.size())
        expected.resize(offset + store.size(), 0);
    std::copy(store.begin(), store.end(), expected.begin() + static_cast<long>(offset));
    FUZZ_CHECK(after == expected, "head %d track %d: file (%zu bytes) differs from the store",
               head, track, after.size());
}

// Every byte of a drive's store, track after track, both heads.
Bytes StoreBytes(int drive)
{
    Bytes bytes;
    for (const auto& head : DriveTracks[drive])
        for (const TrackRecord& track : head)
            for (const SectorRecord& r : track.Sectors)
                bytes.insert(bytes.end(), r.SectorBytes.begin(), r.SectorBytes.end());
    return bytes;
}

void LoadAndCheck(const Bytes& image, const std::string& path, int drive, int head, int sides,
                  int tracks)
{
    fuzz::WriteBytes(path, image);
    ResetDrives();
    int result = sides == 2 ? LoadDoubleSidedImage(path.c_str(), drive, tracks)
                            : LoadSingleSidedImage(path.c_str(), drive, head, tracks);
    FUZZ_CHECK(result == 1, "%d-sided load of %zu bytes, %d tracks, failed", sides, image.size(),
               tracks);
    CheckStore(image, path, drive, head, sides, tracks);
    CheckCatalogues(drive, image);

    const int loaded = std::clamp(tracks, 0, DiscTracks);
    uint32_t hash = 2166136261u;
    for (uint8_t b : image)
        hash = (hash ^ b) * 16777619u;
    const uint8_t flip = static_cast<uint8_t>(hash >> 24) | 1;
    // A track the input picks, from the first to just past the file's end
    // (or past the store's), and the last track loaded: writing it pads a
    // shorter file with zeros. (Picked in this way, most files stay small,
    // which keeps the runs quick.)
    const size_t side_bytes = static_cast<size_t>(sides) * TrackSize;
    const int file_tracks = static_cast<int>(image.size() / side_bytes);
    const uint32_t choices = static_cast<uint32_t>(std::min(file_tracks + 3, DiscTracks + 1));
    const int picked = static_cast<int>(hash % choices);
    for (int h = 0; h < DiscHeads; ++h) {
        CheckWriteBack(path, drive, h, picked, flip);
        if (tracks != DiscTracks)
            CheckWriteBack(path, drive, h, loaded - 1, flip);
    }
    // What was written back is what a fresh load of the file finds: the
    // store as it was, changed tracks and all.
    const Bytes store = StoreBytes(drive);
    const Bytes written = fuzz::ReadBytes(path);
    result = sides == 2 ? LoadDoubleSidedImage(path.c_str(), drive, tracks)
                        : LoadSingleSidedImage(path.c_str(), drive, head, tracks);
    FUZZ_CHECK(result == 1, "reload after write-back failed");
    CheckStore(written, path, drive, head, sides, tracks);
    FUZZ_CHECK(StoreBytes(drive) == store, "the reloaded store differs from the one written back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallHostServices(nullptr);
    ResetPlainHost();
    const Bytes image(data, data + size);
    const std::string path = fuzz::Scratch() + "/image";
    const int counts[2] = {DiscTracks, static_cast<int>(size % 84) - 1};
    for (int tracks : counts) {
        LoadAndCheck(image, path, 0, 0, 1, tracks);
        LoadAndCheck(image, path, 1, 1, 1, tracks);
        LoadAndCheck(image, path, 0, 0, 2, tracks);
    }
    ResetDrives();
    ResetPlainHost();
    return 0;
}
