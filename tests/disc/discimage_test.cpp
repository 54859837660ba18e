// Disc image files: loading, the image-type and catalogue checks, writing
// tracks back, blank images, the environment's disc names and inserting by
// extension. Every image is built here with disc_builder.h.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/file_size_limit.h"
#include "core/flush_recorder.h"
#include "core/support.h"
#include "core/temp_dir.h"
#include "disc/disc_builder.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "core/services.h"
#include "core/services_plain.h"

namespace {

using namespace disc_builder;
using Bytes = std::vector<uint8_t>;

// ---- Helpers ---------------------------------------------------------------------

void ClearDrives()
{
    for (int d = 0; d < DiscDrives; ++d) {
        EmptyDrive(d);
        DriveImagePath[d][0] = '\0';
        DriveHeads[d] = 1;
        DriveWritable[d] = 0;
    }
}

// Everything a drive holds, to show that a failure changed nothing.
struct DriveSnapshot {
    std::string path;
    int heads = 0;
    int writable = 0;
    Bytes store;  // per track: sector count, then IDs and bytes of each sector

    bool operator==(const DriveSnapshot& o) const
    {
        return path == o.path && heads == o.heads && writable == o.writable && store == o.store;
    }
};

DriveSnapshot Snapshot(int drive)
{
    DriveSnapshot s;
    s.path = DriveImagePath[drive];
    s.heads = DriveHeads[drive];
    s.writable = DriveWritable[drive];
    for (const auto& head : DriveTracks[drive])
        for (const TrackRecord& track : head) {
            s.store.push_back(static_cast<uint8_t>(track.SectorCount));
            for (const SectorRecord& r : track.Sectors) {
                s.store.insert(s.store.end(), {r.IdCylinder, r.IdRecord, r.IdHead,
                                               static_cast<uint8_t>(r.RecordLength >> 8),
                                               static_cast<uint8_t>(r.DeletedMark)});
                s.store.insert(s.store.end(), r.SectorBytes.begin(), r.SectorBytes.end());
            }
        }
    return s;
}

// The 2560 bytes of a track in the store, sector after sector.
Bytes StoreTrack(int drive, int head, int track)
{
    Bytes out;
    for (const SectorRecord& r : DriveTracks[drive][head][track].Sectors)
        out.insert(out.end(), r.SectorBytes.begin(), r.SectorBytes.end());
    return out;
}

// A loaded track: ten 256-byte sectors in order with their IDs, holding
// the bytes at `expected`.
void ExpectLoadedTrack(int drive, int head, int track, const uint8_t* expected)
{
    const TrackRecord& t = DriveTracks[drive][head][track];
    ASSERT_EQ(t.SectorCount, 10) << "head " << head << " track " << track;
    ASSERT_EQ(t.Sectors.size(), 10u) << "head " << head << " track " << track;
    for (int s = 0; s < 10; ++s) {
        const SectorRecord& r = t.Sectors[static_cast<size_t>(s)];
        EXPECT_EQ(r.IdCylinder, track & 0x7F);
        EXPECT_EQ(r.IdRecord, s);
        EXPECT_EQ(r.IdHead, head);
        EXPECT_EQ(r.RecordLength, 256);
        EXPECT_EQ(r.DeletedMark, 0);
        ASSERT_EQ(r.SectorBytes.size(), 256u);
        EXPECT_EQ(0, std::memcmp(r.SectorBytes.data(), expected + s * 256, 256))
            << "head " << head << " track " << track << " sector " << s;
    }
}

TrackRecord TrackFrom(const uint8_t* bytes, int sectors = 10)
{
    TrackRecord t;
    t.SectorCount = sectors;
    t.Sectors.resize(static_cast<size_t>(sectors));
    for (int s = 0; s < sectors; ++s) {
        SectorRecord& r = t.Sectors[static_cast<size_t>(s)];
        r.IdRecord = static_cast<uint8_t>(s);
        r.RecordLength = 256;
        r.SectorBytes.assign(bytes + s * 256, bytes + (s + 1) * 256);
    }
    return t;
}

// Runs f and returns what it wrote to standard output.
std::string Stdout(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::string Fmt(const char* format, const std::string& a)
{
    std::vector<char> buffer(a.size() + std::strlen(format) + 64);
    std::snprintf(buffer.data(), buffer.size(), format, a.c_str());
    return buffer.data();
}

void ExpectBox(size_t index, int type, const std::string& title, const std::string& text,
               const std::vector<std::string>& buttons = {"Continue"})
{
    ASSERT_GT(PlainHost.boxes.size(), index);
    const PlainMessageBox& box = PlainHost.boxes[index];
    EXPECT_EQ(box.type, type);
    EXPECT_EQ(box.title, title);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.buttons, buttons);
}

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

// A single-sided disc of `tracks` tracks with a catalogue and two small
// files on track 0; track 1 onwards holds nothing.
Side CataloguedSide(int tracks = 80, int total = 800)
{
    Side side(tracks);
    Catalogue c;
    c.title = "RAVLOX TEST";
    c.total_sectors = total;
    c.Add("LOADER", Filled(300, 0x41));
    c.Add("GAME", Filled(700, 0x42), 0x1100, 0x1100, 'G').locked = true;
    side.WriteCatalogue(c);
    return side;
}

class DiscImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallHostServices(nullptr);
        ResetPlainHost();
        ClearDrives();
    }
    void TearDown() override
    {
        ClearDrives();
        ResetPlainHost();
    }

    // A disc already in drive 0, which failed loads must leave alone.
    void LoadPreviousDisc()
    {
        Side side = CataloguedSide();
        ASSERT_TRUE(SaveImage(dir / "previous.ssd", SingleSidedImage(side)));
        ASSERT_EQ(LoadSingleSidedImage((dir / "previous.ssd").c_str(), 0, 0, 80), 1);
        DriveWritable[0] = 1;
        ResetPlainHost();
    }

    TempDir dir;
};

// ---- Loading ---------------------------------------------------------------------

struct LoadCase {
    const char* name;
    int sides;
    int head;
    int file_tracks;
    int load_tracks;
};

TEST_F(DiscImageTest, LoadPutsEveryTrackAndSectorInPlace)
{
    const LoadCase cases[] = {
        {"ssd into head 0", 1, 0, 80, 80},   {"ssd into head 1", 1, 1, 80, 80},
        {"ssd, 40 of 80 tracks", 1, 0, 80, 40}, {"dsd", 2, 0, 80, 80},
        {"dsd, 35 of 40 tracks", 2, 0, 40, 35}, {"ssd, 1 track", 1, 0, 80, 1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        Side side0(c.file_tracks), side1(c.file_tracks);
        side0.FillPattern(0x11);
        side1.FillPattern(0x77);
        Bytes image = c.sides == 2 ? DoubleSidedImage(side0, side1) : SingleSidedImage(side0);
        std::string path = dir / "disc.img";
        ASSERT_TRUE(SaveImage(path, image));

        int result = 0;
        Stdout([&] {  // a patterned side 1 draws the image-type warning: not looked at here
            result = c.sides == 2 ? LoadDoubleSidedImage(path.c_str(), 1, c.load_tracks)
                                  : LoadSingleSidedImage(path.c_str(), 1, c.head, c.load_tracks);
        });
        ASSERT_EQ(result, 1);
        EXPECT_STREQ(DriveImagePath[1], path.c_str());
        EXPECT_EQ(DriveHeads[1], c.sides);
        EXPECT_EQ(DriveWritable[1], 0);
        for (int t = 0; t < 80; ++t) {
            for (int h = 0; h < 2; ++h) {
                bool loaded = t < c.load_tracks && (c.sides == 2 || h == c.head);
                if (!loaded) {
                    EXPECT_TRUE(DriveTracks[1][h][t].Sectors.empty()) << "head " << h << " track " << t;
                    continue;
                }
                size_t offset = c.sides == 2 ? DoubleSidedOffset(t, h, 0) : SingleSidedOffset(t, 0);
                ExpectLoadedTrack(1, h, t, image.data() + offset);
            }
        }
        // Drive 0 is not touched.
        EXPECT_TRUE(DriveTracks[0][0][0].Sectors.empty());
    }
}

TEST_F(DiscImageTest, ShortFilesLoadWithZeros)
{
    struct Case {
        const char* name;
        int sides;
        size_t file_bytes;
    };
    const Case cases[] = {
        {"40-track ssd opened with 80", 1, 40 * 2560},
        {"ssd ending inside a sector", 1, 1000},
        {"dsd ending inside side 1 of track 0", 2, 3000},
        {"empty ssd", 1, 0},
        {"empty dsd", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        Side side(80);
        side.FillPattern(0x3C);
        Bytes file(side.bytes().begin(), side.bytes().begin() + static_cast<long>(c.file_bytes));
        std::string path = dir / "short.img";
        ASSERT_TRUE(SaveImage(path, file));

        int result = 0;
        Stdout([&] {
            result = c.sides == 2 ? LoadDoubleSidedImage(path.c_str(), 0, 80)
                                  : LoadSingleSidedImage(path.c_str(), 0, 0, 80);
        });
        ASSERT_EQ(result, 1);
        Bytes expected = file;
        expected.resize(static_cast<size_t>(80) * c.sides * 2560, 0);
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < c.sides; ++h) {
                size_t offset = c.sides == 2 ? DoubleSidedOffset(t, h, 0) : SingleSidedOffset(t, 0);
                ExpectLoadedTrack(0, h, t, expected.data() + offset);
            }
        // The file itself is not changed by loading.
        EXPECT_EQ(ReadFile(path), file);
    }
}

TEST_F(DiscImageTest, LongerFileLoadsEightyTracksAndKeepsTheRest)
{
    Side side(90);
    side.FillPattern(0x5A);
    Bytes image = SingleSidedImage(side);
    std::string path = dir / "long.ssd";
    ASSERT_TRUE(SaveImage(path, image));

    ASSERT_EQ(InsertDiscImage(path.c_str(), 0), 1);
    for (int t = 0; t < 80; ++t)
        ExpectLoadedTrack(0, 0, t, image.data() + SingleSidedOffset(t, 0));

    DriveTracks[0][0][79].Sectors[9].SectorBytes.assign(256, 0xEE);
    WriteTrackBack(0, 0, 79);
    Bytes expected = image;
    std::fill_n(expected.begin() + static_cast<long>(SingleSidedOffset(79, 9)), 256, 0xEE);
    EXPECT_EQ(ReadFile(path), expected);  // tracks 80-89 still there, unchanged
    EXPECT_TRUE(PlainHost.boxes.empty());
}

// ---- Image-type warnings ---------------------------------------------------------

const char* const LooksSingle =
    "WARNING - Incorrect disc type selected(?) in drive 0\n"
    "This disc file looks like a single sided disc image.\n"
    "Check files before copying them.\n";
const char* const LooksDouble =
    "WARNING - Incorrect disc type selected(?) in drive 0\n"
    "This disc file looks like a double sided disc image.\n"
    "Check files before copying them.\n";

TEST_F(DiscImageTest, ImageTypeWarnings)
{
    // A single-sided disc with a file across track 1: file data where side
    // 1's catalogue would be.
    Side single = CataloguedSide();
    {
        Catalogue c;
        c.Add("BIG", Filled(4000, 0xFF));
        single.WriteCatalogue(c);
    }
    Side side0 = CataloguedSide();
    Side side1_files = CataloguedSide();
    Side side1_empty(80);
    {
        Catalogue c;  // a catalogue with no files
        side1_empty.WriteCatalogue(c);
    }
    Side zeros(80);

    struct Case {
        const char* name;
        Bytes image;
        bool load_double;
        const char* warning;  // stdout expected, null for none
    };
    const Case cases[] = {
        {"dsd made from a single-sided disc", SingleSidedImage(single), true, LooksSingle},
        {"dsd whose side 1 is all zeros", DoubleSidedImage(side0, zeros), true, nullptr},
        {"dsd with a catalogue on each side", DoubleSidedImage(side0, side1_files), true, nullptr},
        {"ssd holding a double-sided disc", DoubleSidedImage(side0, side1_files), false, LooksDouble},
        {"ssd holding a double-sided disc, side 1 without files",
         DoubleSidedImage(side0, side1_empty), false, nullptr},
        {"ssd of a single-sided disc with a file across track 1", SingleSidedImage(single), false,
         nullptr},
        {"ssd of a single-sided disc, track 1 empty", SingleSidedImage(side0), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        ResetPlainHost();
        std::string path = dir / "type.img";
        ASSERT_TRUE(SaveImage(path, c.image));
        int result = 0;
        std::string out = Stdout([&] {
            result = c.load_double ? LoadDoubleSidedImage(path.c_str(), 0, 80)
                                   : LoadSingleSidedImage(path.c_str(), 0, 0, 80);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(DriveHeads[0], c.load_double ? 2 : 1);  // loaded as chosen all the same
        ExpectLoadedTrack(0, 0, 0, c.image.data());
        if (!c.warning) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(PlainHost.boxes.empty());
            continue;
        }
        EXPECT_EQ(out, c.warning);
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        ExpectBox(0, 0, "Disc image format:",
                  std::string("WARNING - Incorrect disc type selected?\n\nThis disc file looks like a ") +
                      (c.load_double ? "single" : "double") +
                      " sided disc image. Check files before copying them.");
    }
}

TEST_F(DiscImageTest, CataloguePlausibleRules)
{
    struct Case {
        const char* name;
        std::function<void(Side&)> make;
        bool plausible;
    };
    auto with_files = [](int n) {
        return [n](Side& s) {
            Catalogue c;
            for (int i = 0; i < n; ++i)
                c.Add("F" + std::to_string(i), Filled(10, 1));
            s.WriteCatalogue(c);
        };
    };
    const Case cases[] = {
        {"all zeros", [](Side&) {}, true},
        {"three files", with_files(3), true},
        {"31 files", with_files(31), true},
        {"800 sectors", [](Side& s) { s.Sector(0, 1)[6] = 0x03; s.Sector(0, 1)[7] = 0x20; }, true},
        {"801 sectors", [](Side& s) { s.Sector(0, 1)[6] = 0x03; s.Sector(0, 1)[7] = 0x21; }, false},
        {"bits above the sector count are ignored",
         [](Side& s) { s.Sector(0, 1)[6] = 0x31; s.Sector(0, 1)[7] = 0x90; }, true},
        {"file count not a multiple of 8", [](Side& s) { s.Sector(0, 1)[5] = 9; }, false},
        {"control character in a name",
         [&](Side& s) { with_files(2)(s); s.Sector(0, 0)[8 + 8 + 3] = 0x1F; }, false},
        {"bit 7 set in a name character",
         [&](Side& s) { with_files(2)(s); s.Sector(0, 0)[8] |= 0x80; }, false},
        {"locked file (bit 7 of the directory)",
         [&](Side& s) { with_files(2)(s); s.Sector(0, 0)[15 + 8] |= 0x80; }, true},
        {"0x7F in a name", [&](Side& s) { with_files(1)(s); s.Sector(0, 0)[9] = 0x7F; }, true},
        {"unused entry not zero",
         [&](Side& s) { with_files(2)(s); s.Sector(0, 0)[8 + 8 * 30 + 7] = '$'; }, false},
        {"no files but a name", [](Side& s) { s.Sector(0, 0)[8] = 'A'; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side side(1);
        c.make(side);
        EXPECT_EQ(CataloguePlausible(TrackFrom(side.Sector(0, 0))), c.plausible);
    }
    // A track without its two catalogue sectors holds no catalogue.
    Side side(1);
    EXPECT_FALSE(CataloguePlausible(TrackRecord{}));
    EXPECT_FALSE(CataloguePlausible(TrackFrom(side.Sector(0, 0), 1)));
}

// ---- Catalogue consistency and the read/write tab ----------------------------------

// A catalogue on track 0 with the given total and files at these start
// sectors, listed in this order.
Side DiscWith(int total, const std::vector<int>& starts)
{
    Side side(80);
    Catalogue c;
    c.total_sectors = total;
    for (size_t i = 0; i < starts.size(); ++i) {
        File f;
        f.name = "F" + std::to_string(i);
        f.start_sector = starts[i];
        f.data = Filled(16, 0x30);
        c.files.push_back(f);
    }
    side.WriteCatalogue(c);
    return side;
}

// Adds a second catalogue in sectors 2 and 3 (eight 0xAA bytes first).
Side WithSecondCatalogue(Side side, int total, int marker_bytes = 8)
{
    std::fill_n(side.Sector(0, 2), marker_bytes, 0xAA);
    side.Sector(0, 3)[6] = static_cast<uint8_t>(total >> 8);
    side.Sector(0, 3)[7] = static_cast<uint8_t>(total & 0xFF);
    return side;
}

TEST_F(DiscImageTest, CatalogueConsistentRules)
{
    struct Case {
        const char* name;
        Side side;
        bool consistent;
    };
    const Case cases[] = {
        {"400 sectors", DiscWith(400, {}), true},
        {"800 sectors", DiscWith(800, {}), true},
        {"720 sectors", DiscWith(720, {}), false},
        {"0 sectors", DiscWith(0, {}), false},
        {"start sectors descending", DiscWith(800, {300, 10, 2}), true},
        {"start sectors equal", DiscWith(800, {5, 5}), true},
        {"start sectors ascending 2, 10", DiscWith(800, {2, 10}), false},
        {"first file at sector 800", DiscWith(800, {800}), true},
        {"first file past sector 800", DiscWith(800, {801}), false},
        {"two catalogues, both 800", WithSecondCatalogue(DiscWith(800, {10, 2}), 800), true},
        {"two catalogues, second 720", WithSecondCatalogue(DiscWith(800, {10, 2}), 720), false},
        {"two catalogues, first 720", WithSecondCatalogue(DiscWith(720, {}), 800), false},
        {"seven 0xAA bytes are not a second catalogue", WithSecondCatalogue(DiscWith(400, {}), 720, 7),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CatalogueConsistent(TrackFrom(c.side.Sector(0, 0))), c.consistent);
    }
    EXPECT_FALSE(CatalogueConsistent(TrackRecord{}));
}

const char* const InvalidCatalogueText =
    "Invalid Disc Catalogue.\n\nThis disc image will get corrupted if files are written to it. "
    "Copy all the files to a new image to fix it.";

std::string InvalidCatalogueLines(int drive)
{
    return "WARNING - Invalid Disc Catalogue in drive " + std::to_string(drive) +
           "\nThis disc image will get corrupted if files are written to it.\n"
           "Copy all the files to a new image to fix it.\n";
}

TEST_F(DiscImageTest, EnablingWritesChecksTheCatalogue)
{
    struct Case {
        const char* name;
        Bytes image;     // empty: nothing loaded
        bool double_sided;
        int drive;
        int enable;
        bool warning;
        int writable;    // DriveWritable[drive] afterwards
        bool tab_first = false;  // the tab set on the empty drive, then the image inserted
    };
    const Case cases[] = {
        {"720 sectors into a writable drive", SingleSidedImage(DiscWith(720, {})), false, 0, 1, true, 1, true},
        {"dsd, side 1 invalid, into a writable drive", DoubleSidedImage(DiscWith(800, {}), DiscWith(720, {})),
         true, 1, 1, true, 1, true},
        {"400 sectors into a writable drive", SingleSidedImage(DiscWith(400, {})), false, 0, 1, false, 1, true},
        {"720 sectors into a read-only drive", SingleSidedImage(DiscWith(720, {})), false, 0, 0, false, 0, true},
        {"720 sectors", SingleSidedImage(DiscWith(720, {})), false, 0, 1, true, 1},
        {"400 sectors", SingleSidedImage(DiscWith(400, {})), false, 0, 1, false, 1},
        {"800 sectors", SingleSidedImage(DiscWith(800, {10, 2})), false, 1, 1, false, 1},
        {"ascending start sectors", SingleSidedImage(DiscWith(800, {2, 10})), false, 1, 1, true, 1},
        {"second catalogue invalid", SingleSidedImage(WithSecondCatalogue(DiscWith(800, {}), 720)),
         false, 0, 1, true, 1},
        {"720 sectors, writes disabled", SingleSidedImage(DiscWith(720, {})), false, 0, 0, false, 0},
        {"720 sectors, enable 2 counts as 0", SingleSidedImage(DiscWith(720, {})), false, 0, 2, false, 0},
        {"dsd, side 1 invalid", DoubleSidedImage(DiscWith(800, {}), DiscWith(720, {})), true, 1, 1, true,
         1},
        {"dsd, both sides invalid: one warning", DoubleSidedImage(DiscWith(720, {}), DiscWith(720, {})),
         true, 0, 1, true, 1},
        {"dsd, both valid", DoubleSidedImage(DiscWith(800, {}), DiscWith(400, {})), true, 0, 1, false, 1},
        {"no disc", {}, false, 0, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        const std::string path = dir / "tab.img";
        const auto insert = [&] {
            ASSERT_EQ(c.double_sided ? LoadDoubleSidedImage(path.c_str(), c.drive, 80)
                                     : LoadSingleSidedImage(path.c_str(), c.drive, 0, 80),
                      1);
        };
        if (!c.image.empty()) {
            ASSERT_TRUE(SaveImage(path, c.image));
        }
        if (!c.image.empty() && !c.tab_first)
            Stdout(insert);
        if (c.tab_first) {
            EXPECT_EQ(Stdout([&] { SetDriveWritable(c.drive, c.enable); }), "");  // nothing in it yet
        }
        ResetPlainHost();
        std::string out = Stdout([&] {
            if (c.tab_first)
                insert();
            else
                SetDriveWritable(c.drive, c.enable);
        });
        EXPECT_EQ(DriveWritable[c.drive], c.writable);
        if (c.warning) {
            EXPECT_EQ(out, InvalidCatalogueLines(c.drive));
            ASSERT_EQ(PlainHost.boxes.size(), 1u);
            ExpectBox(0, 0, "Disc image:", InvalidCatalogueText);
        } else {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(PlainHost.boxes.empty());
        }
    }
}

TEST_F(DiscImageTest, WritableCheckStopsAtAnEmptyTrackZero)
{
    // Head 0's track 0 empty, head 1's catalogue invalid: no warning.
    Side bad = DiscWith(720, {});
    DriveHeads[0] = 2;
    DriveTracks[0][1][0] = TrackFrom(bad.Sector(0, 0));
    std::string out = Stdout([] { SetDriveWritable(0, 1); });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(PlainHost.boxes.empty());
    EXPECT_EQ(DriveWritable[0], 1);

    // Drives other than 0 and 1 are ignored; turning writes off again works.
    SetDriveWritable(2, 1);
    SetDriveWritable(-1, 1);
    EXPECT_EQ(DriveWritable[1], 0);
    SetDriveWritable(0, 0);
    EXPECT_EQ(DriveWritable[0], 0);
}

// ---- Write-back ------------------------------------------------------------------

// Changes every sector of a track in the store a little differently.
void ChangeTrack(int drive, int head, int track)
{
    std::vector<SectorRecord>& sectors = DriveTracks[drive][head][track].Sectors;
    for (size_t s = 0; s < sectors.size(); ++s) {
        std::vector<uint8_t>& b = sectors[s].SectorBytes;
        b[0] = static_cast<uint8_t>(0xC0 + s);
        b[255] ^= 0xFF;
        if (s == 4)
            std::fill(b.begin(), b.end(), 0xE5);
    }
}

// The file as it should be after track `track` of `head` (the store's
// bytes) went to `offset`: zeros fill any gap up to it.
Bytes AfterWrite(Bytes file, size_t offset, const Bytes& track)
{
    if (file.size() < offset + track.size())
        file.resize(offset + track.size(), 0);
    std::copy(track.begin(), track.end(), file.begin() + static_cast<long>(offset));
    return file;
}

TEST_F(DiscImageTest, WriteBackChangesExactlyThatTrack)
{
    struct Case {
        const char* name;
        int sides;
        int load_head;  // single-sided only
        int file_tracks;
        int head;
        int track;
        size_t offset;
    };
    const Case cases[] = {
        {"ssd track 0", 1, 0, 80, 0, 0, 0},
        {"ssd track 37", 1, 0, 80, 0, 37, 37 * 2560},
        {"ssd track 79", 1, 0, 80, 0, 79, 79 * 2560},
        {"ssd loaded into head 1, track 3", 1, 1, 80, 1, 3, 3 * 2560},
        {"dsd head 0 track 0", 2, 0, 80, 0, 0, 0},
        {"dsd head 1 track 0", 2, 0, 80, 1, 0, 2560},
        {"dsd head 0 track 41", 2, 0, 80, 0, 41, 82 * 2560},
        {"dsd head 1 track 79", 2, 0, 80, 1, 79, 159 * 2560},
        {"40-track ssd, track 50: file grows", 1, 0, 40, 0, 50, 128000},
        {"40-track dsd, head 1 track 50: file grows", 2, 0, 40, 1, 50, 101 * 2560},
        {"40-track ssd, track 40: just past the end", 1, 0, 40, 0, 40, 102400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        ResetPlainHost();
        Side side0(c.file_tracks), side1(c.file_tracks);
        side0.FillPattern(0x21);
        side1.FillPattern(0x84);
        Bytes image = c.sides == 2 ? DoubleSidedImage(side0, side1) : SingleSidedImage(side0);
        std::string path = dir / "rw.img";
        ASSERT_TRUE(SaveImage(path, image));
        int loaded = 0;
        Stdout([&] {
            loaded = c.sides == 2 ? LoadDoubleSidedImage(path.c_str(), 0, 80)
                                  : LoadSingleSidedImage(path.c_str(), 0, c.load_head, 80);
        });
        ASSERT_EQ(loaded, 1);
        ResetPlainHost();

        ChangeTrack(0, c.head, c.track);
        Bytes track = StoreTrack(0, c.head, c.track);
        ASSERT_EQ(track.size(), 2560u);
        DriveSnapshot before = Snapshot(0);
        int result = -1;
        std::string out = Stdout([&] { result = WriteTrackBack(0, c.head, c.track); });

        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(PlainHost.boxes.empty());
        Bytes written = ReadFile(path);
        EXPECT_EQ(written, AfterWrite(image, c.offset, track));
        EXPECT_EQ(written.size(), std::max(image.size(), c.offset + 2560));
        EXPECT_TRUE(Snapshot(0) == before);  // memory is not touched
    }
}

TEST_F(DiscImageTest, WriteBackPastTheEndPadsWithZeros)
{
    Side side = CataloguedSide(40);
    Bytes image = SingleSidedImage(side);
    ASSERT_EQ(image.size(), 102400u);
    std::string path = dir / "forty.ssd";
    ASSERT_TRUE(SaveImage(path, image));
    ASSERT_EQ(InsertDiscImage(path.c_str(), 0), 1);
    for (int t = 40; t < 80; ++t)
        ExpectLoadedTrack(0, 0, t, Bytes(2560, 0).data());

    for (SectorRecord& r : DriveTracks[0][0][50].Sectors)
        std::fill(r.SectorBytes.begin(), r.SectorBytes.end(), static_cast<uint8_t>(0x50 + r.IdRecord));
    WriteTrackBack(0, 0, 50);
    Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 128000u + 2560u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + 102400, file.begin() + 128000, [](uint8_t b) { return b == 0; }));
    for (int s = 0; s < 10; ++s)
        EXPECT_TRUE(std::all_of(file.begin() + 128000 + s * 256, file.begin() + 128000 + (s + 1) * 256,
                                [s](uint8_t b) { return b == 0x50 + s; }))
            << "sector " << s;
}

TEST_F(DiscImageTest, WriteBackWritesSectorsInStoreOrder)
{
    Side side(80);
    side.FillPattern(0x09);
    std::string path = dir / "order.ssd";
    ASSERT_TRUE(SaveImage(path, SingleSidedImage(side)));
    ASSERT_EQ(LoadSingleSidedImage(path.c_str(), 0, 0, 80), 1);
    std::vector<SectorRecord>& sectors = DriveTracks[0][0][2].Sectors;
    std::swap(sectors[0], sectors[9]);
    Bytes track = StoreTrack(0, 0, 2);
    WriteTrackBack(0, 0, 2);
    EXPECT_EQ(ReadFile(path), AfterWrite(SingleSidedImage(side), 2 * 2560, track));
}

TEST_F(DiscImageTest, WriteBackIgnoresWhatIsNotInTheStore)
{
    Side side(80);
    side.FillPattern(0x66);
    Bytes image = SingleSidedImage(side);
    std::string path = dir / "keep.ssd";
    ASSERT_TRUE(SaveImage(path, image));
    ASSERT_EQ(LoadSingleSidedImage(path.c_str(), 0, 0, 80), 1);
    ResetPlainHost();

    const int calls[][3] = {
        {0, 1, 0},   // head 1 of a single-sided disc: empty
        {0, 0, 80},  // past the store
        {0, 0, -1},  {0, 2, 0}, {0, -1, 0}, {2, 0, 0}, {-1, 0, 0},
        {1, 0, 0},   // empty drive
    };
    std::string out = Stdout([&] {
        for (const auto& call : calls)  // nothing to write is nothing lost
            EXPECT_EQ(WriteTrackBack(call[0], call[1], call[2]), 1)
                << call[0] << " " << call[1] << " " << call[2];
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(PlainHost.boxes.empty());
    EXPECT_EQ(ReadFile(path), image);
}

TEST_F(DiscImageTest, WriteBackFailuresAreReportedAndKeepTheMemoryCopy)
{
    struct Case {
        const char* name;
        int file_tracks;
        int track;
        // After loading: what goes wrong. Returns the path write-back uses.
        std::function<std::string(const std::string& path)> spoil;
        bool open_fails;        // the open message rather than the write one
        bool original_kept;     // the original bytes are still at the path
        rlim_t size_limit;      // 0: none
        bool needs_non_root;
        const char* reason;     // as the system says it
    };
    const Case cases[] = {
        {"image replaced by a directory", 80, 3,
         [](const std::string& p) {
             EXPECT_EQ(unlink(p.c_str()), 0);
             EXPECT_EQ(mkdir(p.c_str(), 0755), 0);
             return p;
         },
         true, false, 0, false, "Is a directory"},
        {"parent directory removed", 80, 3,
         [](const std::string& p) {
             std::string parent = p.substr(0, p.rfind('/'));
             EXPECT_EQ(std::system(("rm -rf '" + parent + "'").c_str()), 0);
             return p;
         },
         true, false, 0, false, "No such file or directory"},
        {"a device that is full (short write)", 80, 0,
         [](const std::string&) {
             std::strcpy(DriveImagePath[0], "/dev/full");
             return std::string("/dev/full");
         },
         false, true, 0, false, "No space left on device"},
        {"the file cannot grow (size limit)", 10, 50, [](const std::string& p) { return p; }, false,
         true, 64000, false, "File too large"},
        {"read-only file", 80, 3,
         [](const std::string& p) {
             EXPECT_EQ(chmod(p.c_str(), 0444), 0);
             return p;
         },
         true, true, 0, true, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_non_root && geteuid() == 0) {
            std::printf("[ skipped  ] '%s': file permissions do not stop root\n", c.name);
            continue;
        }
        if (std::string(c.name).find("full") != std::string::npos && access("/dev/full", W_OK) != 0) {
            std::printf("[ skipped  ] '%s': no writable /dev/full\n", c.name);
            continue;
        }
        ClearDrives();
        ResetPlainHost();
        std::string sub = dir / "sub";
        ASSERT_EQ(std::system(("rm -rf '" + sub + "'").c_str()), 0);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        std::string path = sub + "/disc.ssd";
        Side side(c.file_tracks);
        side.FillPattern(0x2B);
        Bytes image = SingleSidedImage(side);
        ASSERT_TRUE(SaveImage(path, image));
        ASSERT_EQ(LoadSingleSidedImage(path.c_str(), 0, 0, 80), 1);
        ChangeTrack(0, 0, c.track);
        DriveSnapshot changed = Snapshot(0);
        std::string used = c.spoil(path);
        changed.path = DriveImagePath[0];
        ResetPlainHost();

        std::string out;
        int result = -1;
        if (c.size_limit) {
            FileSizeLimit limit(c.size_limit);
            out = Stdout([&] { result = WriteTrackBack(0, 0, c.track); });
        } else {
            out = Stdout([&] { result = WriteTrackBack(0, 0, c.track); });
        }

        EXPECT_EQ(result, 0);  // the controller ends the command with a write fault
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        // The reason first, and that the file is now behind the BBC.
        const std::string reason = c.reason;
        EXPECT_EQ(out, (c.open_fails ? "Could not open disc file for write " : "Failed writing to disc file ") +
                           used + ": " + reason + "\n");
        ExpectBox(0, 0, "Disc image:",
                  "Could not write to the disc image: " + reason +
                      ".\n\nThe image file no longer matches what the BBC wrote to drive 0: '" +
                      used + "'");
        EXPECT_TRUE(Snapshot(0) == changed);  // the memory copy is kept as it was
        if (c.original_kept && used == path) {
            Bytes now = ReadFile(path);
            ASSERT_GE(now.size(), image.size());
            EXPECT_TRUE(std::equal(image.begin(), image.end(), now.begin()));
            if (c.size_limit) {
                // Zeros were appended up to the limit, then the next write failed.
                EXPECT_EQ(now.size(), c.size_limit);
                EXPECT_TRUE(std::all_of(now.begin() + static_cast<long>(image.size()), now.end(),
                                        [](uint8_t b) { return b == 0; }));
            }
        }
    }
}

// The filing system tries a faulted write again at once, ten times over:
// the user gets one box for that, and one again for the next failure (after
// a write that went in, or a second later), not one per try.
TEST_F(DiscImageTest, AFailedWriteTriedAgainAtOnceIsOneBox)
{
    std::string path = dir / "retry.ssd";
    Side side(80);
    side.FillPattern(0x3C);
    ASSERT_TRUE(SaveImage(path, SingleSidedImage(side)));
    ASSERT_EQ(LoadSingleSidedImage(path.c_str(), 0, 0, 80), 1);
    ResetPlainHost();
    const auto tries = [](int count, int track) {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(WriteTrackBack(0, 0, track), 0);
            CycleCount += 4000;  // the filing system's next try, 2 ms on
        }
    };
    {
        FileSizeLimit limit(2 * 2560);
        Stdout([&] { tries(11, 5); });
        EXPECT_EQ(PlainHost.boxes.size(), 1u);
        EXPECT_NE(PlainHost.boxes.back().text.find("File too large"), std::string::npos);
        CycleCount += 2000000;  // a second later: the user's next try
        Stdout([&] { tries(11, 5); });
        EXPECT_EQ(PlainHost.boxes.size(), 2u);
        Stdout([&] { EXPECT_EQ(WriteTrackBack(0, 0, 1), 1); });  // below the limit it goes in
        Stdout([&] { tries(1, 5); });
        EXPECT_EQ(PlainHost.boxes.size(), 3u);
    }
}


// ---- Bad input to the loaders ----------------------------------------------------

TEST_F(DiscImageTest, LoadFailuresLeaveTheDriveAsItWas)
{
    std::string missing = dir / "missing.ssd";
    std::string directory = dir / "adir.ssd";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    std::string fifo = dir / "pipe.ssd";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    struct Case {
        const char* name;
        std::string path;
        const char* said;  // what is wrong, as the user is told
    };
    const Case cases[] = {
        {"missing file", missing, "it does not exist"},
        {"directory", directory, "it is a folder"},
        {"named pipe (not a regular file)", fifo, "it is a FIFO (a named pipe), not a file"},
        {"a file that cannot be read", "/proc/self/mem", "it cannot be read: Input/output error"},
        {"empty path", "", "it does not exist"},
    };
    for (const Case& c : cases) {
        for (int sides = 1; sides <= 2; ++sides) {
            SCOPED_TRACE(std::string(c.name) + (sides == 2 ? " (dsd)" : " (ssd)"));
            ClearDrives();
            LoadPreviousDisc();
            DriveSnapshot before = Snapshot(0);
            int result = -1;
            std::string out = Stdout([&] {
                result = sides == 2 ? LoadDoubleSidedImage(c.path.c_str(), 0, 80)
                                    : LoadSingleSidedImage(c.path.c_str(), 0, 0, 80);
            });
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out, (sides == 2 ? "Could not open disc file " : "Could not open disc file: ") +
                               c.path + ": " + c.said + "\n");
            ASSERT_EQ(PlainHost.boxes.size(), 1u);
            ExpectBox(0, 0, "Disc image:",
                      "Could not open the disc image: " + std::string(c.said) + ".\n\n'" + c.path + "'");
            EXPECT_TRUE(Snapshot(0) == before);
        }
    }
}

// ---- One file in one drive --------------------------------------------------------

enum class Insert { Single, Double, ByName };

int InsertInto(Insert how, const std::string& path, int drive)
{
    switch (how) {
    case Insert::Single: return LoadSingleSidedImage(path.c_str(), drive, 0, 80);
    case Insert::Double: return LoadDoubleSidedImage(path.c_str(), drive, 80);
    default: return InsertDiscImage(path.c_str(), drive);
    }
}

// The file of the other drive is refused by whatever path names it and
// whichever way it is inserted; nothing changes in either drive. The same
// drive may take its own file again, and a copy is another file.
TEST_F(DiscImageTest, AnImageInTheOtherDriveIsRefused)
{
    Side side0 = CataloguedSide(), side1 = CataloguedSide();
    const Bytes image = DoubleSidedImage(side0, side1);
    ASSERT_TRUE(SaveImage(dir / "game.dsd", image));
    ASSERT_TRUE(SaveImage(dir / "copy.dsd", image));
    ASSERT_EQ(symlink((dir / "game.dsd").c_str(), (dir / "symlink.dsd").c_str()), 0);
    ASSERT_EQ(link((dir / "game.dsd").c_str(), (dir / "hardlink.dsd").c_str()), 0);
    ASSERT_EQ(link((dir / "game.dsd").c_str(), (dir / "game.ssd").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_TRUE(SaveImage(dir / "other.ssd", SingleSidedImage(CataloguedSide())));

    struct Case {
        const char* name;
        int first_drive;
        Insert first;
        std::string second_path;
        int second_drive;
        Insert second;
        bool refused;
    };
    const Case cases[] = {
        {"same path, drive 0 then 1", 0, Insert::Double, dir / "game.dsd", 1, Insert::Double, true},
        {"same path, drive 1 then 0", 1, Insert::Double, dir / "game.dsd", 0, Insert::Double, true},
        {"by name", 0, Insert::Double, dir / "game.dsd", 1, Insert::ByName, true},
        {"through a symbolic link", 0, Insert::Double, dir / "symlink.dsd", 1, Insert::Double, true},
        {"through a hard link", 1, Insert::Double, dir / "hardlink.dsd", 0, Insert::Double, true},
        {"through another directory", 0, Insert::Double, dir / "sub/../game.dsd", 1, Insert::Double,
         true},
        // Both sides of a double-sided disc are drive 0's (drives 0 and 2 of
        // the filing system): read as one side it is still the same file.
        {"double-sided in 0, single-sided in 1", 0, Insert::Double, dir / "game.ssd", 1,
         Insert::Single, true},
        {"single-sided in 1, by name in 0", 1, Insert::Single, dir / "game.ssd", 0, Insert::ByName,
         true},
        {"the same drive again", 0, Insert::Double, dir / "game.dsd", 0, Insert::Double, false},
        {"the same drive through a link", 1, Insert::Double, dir / "symlink.dsd", 1, Insert::Double,
         false},
        {"a copy", 0, Insert::Double, dir / "copy.dsd", 1, Insert::Double, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        ResetPlainHost();
        const int other = 1 - c.first_drive;
        // The drive being inserted into already holds a disc of its own.
        if (c.second_drive != c.first_drive) {
            ASSERT_EQ(LoadSingleSidedImage((dir / "other.ssd").c_str(), c.second_drive, 0, 80), 1);
        }
        const std::string first_path =
            dir / (c.first == Insert::Single ? "game.ssd" : "game.dsd");
        ASSERT_EQ(InsertInto(c.first, first_path, c.first_drive), 1);
        DriveWritable[c.first_drive] = 1;
        ChangeTrack(c.first_drive, 0, 4);  // saved there, not yet written back
        const DriveSnapshot first = Snapshot(c.first_drive), second = Snapshot(other);
        ResetPlainHost();

        int result = -1;
        std::string out = Stdout([&] { result = InsertInto(c.second, c.second_path, c.second_drive); });

        if (!c.refused) {
            EXPECT_EQ(result, 1);
            EXPECT_STREQ(DriveImagePath[c.second_drive], c.second_path.c_str());
            continue;
        }
        EXPECT_EQ(result, 0);
        const std::string drive = std::to_string(c.first_drive);
        EXPECT_EQ(out, "Disc image '" + c.second_path + "' is already in drive " + drive +
                           "; not loaded into drive " + std::to_string(c.second_drive) + ".\n");
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        ExpectBox(0, 0, "Disc image:",
                  "This disc image is already in drive " + drive + ":\n\n'" + c.second_path +
                      "'\n\nOne image cannot be in both drives, as each would write its own copy "
                      "over the other's, so it was not loaded into drive " +
                      std::to_string(c.second_drive) + ".");
        EXPECT_TRUE(Snapshot(c.first_drive) == first);
        EXPECT_TRUE(Snapshot(other) == second);
        EXPECT_EQ(ReadFile(dir / "game.dsd"), image);
    }
}

// A blank disc made over the other drive's file would empty that disc
// under it: refused before the question, and the file stays whole. Over
// the drive's own file it is the usual question.
TEST_F(DiscImageTest, NoBlankImageOverTheOtherDrivesFile)
{
    const Bytes image = SingleSidedImage(CataloguedSide());
    const std::string path = dir / "game.ssd";
    ASSERT_TRUE(SaveImage(path, image));
    ASSERT_EQ(LoadSingleSidedImage(path.c_str(), 0, 0, 80), 1);
    const DriveSnapshot before = Snapshot(0), empty = Snapshot(1);
    ResetPlainHost();
    PlainHost.scripted_answers = {1};  // "Yes", should the question come

    std::string out = Stdout([&] { CreateBlankDiscImage(path.c_str(), 1, 1, 80); });

    EXPECT_EQ(out, "Disc image '" + path + "' is already in drive 0; not created.\n");
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    ExpectBox(0, 0, "Disc image:",
              "This disc image is already in drive 0:\n\n'" + path +
                  "'\n\nOne image cannot be in both drives, as each would write its own copy "
                  "over the other's, so it was not created.");
    EXPECT_EQ(ReadFile(path), image);
    EXPECT_TRUE(Snapshot(0) == before);
    EXPECT_TRUE(Snapshot(1) == empty);

    ResetPlainHost();
    PlainHost.scripted_answers = {2};  // "No"
    Stdout([&] { CreateBlankDiscImage(path.c_str(), 0, 1, 80); });
    ASSERT_EQ(PlainHost.boxes.size(), 2u);
    EXPECT_EQ(PlainHost.boxes[0].text, "File '" + path + "' already exists! Overwrite it?");
}

TEST_F(DiscImageTest, PathLongerThan255CharactersIsRefused)
{
    // Both files exist; the path of one is 255 characters, the other 256.
    size_t prefix = dir.path().size() + 1;
    std::string fits = dir / (std::string(255 - prefix - 4, 'f') + ".ssd");
    std::string too_long = dir / (std::string(256 - prefix - 4, 'g') + ".ssd");
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_EQ(too_long.size(), 256u);
    Side side = CataloguedSide();
    ASSERT_TRUE(SaveImage(fits, SingleSidedImage(side)));
    ASSERT_TRUE(SaveImage(too_long, SingleSidedImage(side)));

    LoadPreviousDisc();
    DriveSnapshot before = Snapshot(0);
    for (int sides = 1; sides <= 2; ++sides) {
        SCOPED_TRACE(sides);
        ResetPlainHost();
        int result = -1;
        std::string out = Stdout([&] {
            result = sides == 2 ? LoadDoubleSidedImage(too_long.c_str(), 0, 80)
                                : InsertDiscImage(too_long.c_str(), 0);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "Disc image path is too long (256 characters, at most 255); not loaded: " +
                           too_long + "\n");
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        ExpectBox(0, 0, "Disc image:",
                  "The disc image path is too long (256 characters, at most 255 can be used), so the "
                  "image was not loaded:\n\n'" + BoxPath(too_long) + "'");
        EXPECT_TRUE(Snapshot(0) == before);
    }

    // Exactly 255 characters is fine, and write-back finds the same file.
    ResetPlainHost();
    ASSERT_EQ(InsertDiscImage(fits.c_str(), 0), 1);
    EXPECT_EQ(std::string(DriveImagePath[0]), fits);
    ChangeTrack(0, 0, 1);
    Bytes track = StoreTrack(0, 0, 1);
    WriteTrackBack(0, 0, 1);
    EXPECT_EQ(ReadFile(fits), AfterWrite(SingleSidedImage(side), 2560, track));
    EXPECT_TRUE(PlainHost.boxes.empty());
}

// ---- Blank images ----------------------------------------------------------------

// A blank image as it must be: empty catalogues holding only the disc size.
Bytes BlankImage(int sides, int tracks)
{
    Bytes image(sides == 2 ? 3072 : 512, 0);
    const int total = tracks * 10;
    image[262] = static_cast<uint8_t>(total >> 8);
    image[263] = static_cast<uint8_t>(total & 0xFF);
    if (sides == 2) {
        image[2822] = static_cast<uint8_t>(total >> 8);
        image[2823] = static_cast<uint8_t>(total & 0xFF);
    }
    return image;
}

// A temporary beside `path`: its name and a suffix.
bool BesideAsTemporary(const std::string& temporary, const std::string& path)
{
    return temporary.size() > path.size() + 1 && temporary.compare(0, path.size() + 1, path + ".") == 0;
}

// What the box says once a blank disc is made and in the drive.
std::string BlankMadeText(int drive, bool drive_was_writable)
{
    return "Blank disc image successfully created and inserted in drive " + std::to_string(drive) +
           ", writable, so files can be saved to it at once." +
           (drive_was_writable ? ""
                               : "\n\nThe next disc inserted in the drive is read only again, as "
                                 "the drive is set.");
}

// A blank disc goes in writable whatever the drive's tab; the tab the drive
// had comes back with the next disc, unless it was set in between, which
// then stands.
TEST_F(DiscImageTest, ABlankDiscIsWritableAndTheNextDiscHasTheDrivesTab)
{
    struct Case {
        const char* label;
        int tab;                       // the drive's tab before
        int set_between;               // -1: none, else SetDriveWritable with it
        int next_tab;                  // after the next disc goes in
    };
    const Case cases[] = {
        {"read only drive", 0, -1, 0},
        {"writable drive", 1, -1, 1},
        {"set writable while the blank is in", 0, 1, 1},
        {"set read only while the blank is in", 1, 0, 0},
    };
    const std::string next = dir / "next.ssd";
    ASSERT_TRUE(SaveImage(next, SingleSidedImage(CataloguedSide())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDrives();
        ResetPlainHost();
        DriveWritable[0] = c.tab;
        const std::string path = dir / "made.ssd";
        std::remove(path.c_str());
        Stdout([&] { CreateBlankDiscImage(path.c_str(), 0, 1, 80); });
        ASSERT_EQ(PlainHost.boxes.size(), 1u);
        ExpectBox(0, 2, "Disc image:", BlankMadeText(0, c.tab == 1));
        EXPECT_EQ(DriveWritable[0], 1);
        EXPECT_EQ(DriveWritable[1], 0);  // the other drive is left alone
        if (c.set_between >= 0)
            Stdout([&] { SetDriveWritable(0, c.set_between); });
        ASSERT_EQ(LoadSingleSidedImage(next.c_str(), 0, 0, 80), 1);
        EXPECT_EQ(DriveWritable[0], c.next_tab);
        // And once more: the drive's tab stays.
        ASSERT_EQ(LoadSingleSidedImage(path.c_str(), 0, 0, 80), 1);
        EXPECT_EQ(DriveWritable[0], c.next_tab);
    }
}

TEST_F(DiscImageTest, BlankImagesByteForByteAndLoaded)
{
    struct Case {
        int sides;
        int tracks;
        uint8_t high, low;  // total sectors
    };
    const Case cases[] = {{1, 80, 0x03, 0x20}, {1, 40, 0x01, 0x90}, {2, 80, 0x03, 0x20}, {2, 40, 0x01, 0x90}};
    std::vector<std::string> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sides) + " sides, " + std::to_string(c.tracks) + " tracks");
        ClearDrives();
        ResetPlainHost();
        const std::string name = "blank" + std::to_string(c.sides) + "_" + std::to_string(c.tracks) + ".ssd";
        std::string path = dir / name;
        FlushRecorder flushes(false, path);
        std::string out = Stdout([&] { CreateBlankDiscImage(path.c_str(), 1, c.sides, c.tracks); });
        EXPECT_EQ(out, "");

        // Written whole under another name and flushed before it took its
        // own, then the folder flushed; nothing else left in the folder.
        ASSERT_EQ(flushes.calls.size(), 2u);
        EXPECT_TRUE(BesideAsTemporary(flushes.calls[0].path, path)) << flushes.calls[0].path;
        EXPECT_EQ(flushes.calls[0].bytes, BlankImage(c.sides, c.tracks));
        EXPECT_FALSE(flushes.calls[0].watched_exists);
        EXPECT_EQ(flushes.calls[1].path, path);
        EXPECT_EQ(flushes.calls[1].created, 1);
        made.push_back(name);
        std::sort(made.begin(), made.end());
        EXPECT_EQ(FolderNames(dir.path()), made);

        Bytes expected(c.sides == 2 ? 3072 : 512, 0);
        expected[262] = c.high;
        expected[263] = c.low;
        if (c.sides == 2) {
            expected[2822] = c.high;
            expected[2823] = c.low;
        }
        EXPECT_EQ(ReadFile(path), expected);

        ASSERT_EQ(PlainHost.boxes.size(), 1u);  // no image-type warning for a blank disc
        ExpectBox(0, 2, "Disc image:", BlankMadeText(1, false));
        EXPECT_EQ(DriveWritable[1], 1);  // made to be written to

        EXPECT_STREQ(DriveImagePath[1], path.c_str());
        EXPECT_EQ(DriveHeads[1], c.sides);
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h) {
                bool loaded = t < c.tracks && h < c.sides;
                EXPECT_EQ(DriveTracks[1][h][t].Sectors.size(), loaded ? 10u : 0u) << h << " " << t;
            }
        Bytes store = StoreTrack(1, 0, 0);
        if (c.sides == 2)
            for (uint8_t b : StoreTrack(1, 1, 0))
                store.push_back(b);
        store.resize(expected.size());
        EXPECT_EQ(store, expected);

        // The new disc takes writes without a catalogue warning.
        SetDriveWritable(1, 1);
        EXPECT_EQ(PlainHost.boxes.size(), 1u);
    }
}

TEST_F(DiscImageTest, BlankImageOverwriteQuestion)
{
    struct Case {
        const char* name;
        std::vector<int> answers;  // none: the default button
        bool overwrite;
    };
    const Case cases[] = {
        {"default answer is No", {}, false},
        {"No", {2}, false},
        {"Yes", {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        LoadPreviousDisc();
        DriveSnapshot before = Snapshot(0);
        std::string path = dir / "old.dsd";
        Side side0 = CataloguedSide(), side1 = CataloguedSide();
        side0.FillPattern(0x99);
        Bytes old = DoubleSidedImage(side0, side1);
        ASSERT_TRUE(SaveImage(path, old));
        PlainHost.scripted_answers = c.answers;

        FlushRecorder flushes(false, path);
        std::string out = Stdout([&] { CreateBlankDiscImage(path.c_str(), 0, 2, 80); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>({"old.dsd", "previous.ssd"}));
        ASSERT_EQ(PlainHost.boxes.size(), 2u);
        ExpectBox(0, 1, "Disc image:", Fmt("File '%s' already exists! Overwrite it?", path), {"Yes", "No"});
        EXPECT_EQ(PlainHost.boxes[0].answer, c.overwrite ? 1 : 2);
        if (c.overwrite) {
            ExpectBox(1, 2, "Disc image:", BlankMadeText(0, true));  // the drive was R/W already
            EXPECT_EQ(ReadFile(path), BlankImage(2, 80));
            EXPECT_STREQ(DriveImagePath[0], path.c_str());
            EXPECT_EQ(DriveHeads[0], 2);
            // The old image kept its name until the new one was on the card.
            ASSERT_FALSE(flushes.calls.empty());
            EXPECT_TRUE(BesideAsTemporary(flushes.calls[0].path, path)) << flushes.calls[0].path;
            EXPECT_EQ(flushes.calls[0].bytes, BlankImage(2, 80));
            EXPECT_EQ(flushes.calls[0].watched, old);
        } else {
            ExpectBox(1, 0, "Cancelled overwrite",
                      "Cancelled creation of disc image. Your old disc image was NOT overwritten!");
            EXPECT_EQ(ReadFile(path), old);
            EXPECT_TRUE(Snapshot(0) == before);
        }
    }
}

// Whatever stops the new image being written, the old one stays whole
// under its name, the drive keeps its disc, no temporary is left behind,
// and the only outcome box says it failed.
TEST_F(DiscImageTest, BlankImageFailures)
{
    std::string no_dir = dir / "nodir/new.ssd";
    size_t prefix = dir.path().size() + 1;
    std::string too_long = dir / (std::string(300 - prefix - 4, 'h') + ".ssd");
    const std::string old_path = dir / "old.dsd";
    const std::string new_path = dir / "new.dsd";
    const std::string folder = dir / "folder.dsd";
    const std::string previous = dir / "previous.ssd";
    const std::string kept = "\n\nYour old disc image was NOT overwritten!";

    struct Case {
        const char* name;
        std::string path;
        bool old_image;          // an old image there, answered "Yes"
        rlim_t size_limit;       // 0: none
        bool flush_refused;
        std::string out;
        std::vector<PlainMessageBox> boxes;  // type, title, text; buttons checked by count
    };
    const std::string question = "File '%s' already exists! Overwrite it?";
    std::vector<Case> cases = {
        {"directory missing", no_dir, false, 0, false, Fmt("Could not create disc file '%s'.\n", no_dir),
         {{0, "Disc image:", Fmt("Could not create '%s'. Creation of disc image failed.", no_dir), {}, 0}}},
        {"path too long", too_long, false, 0, false,
         "Disc image path is too long (300 characters, at most 255); not created: " + too_long + "\n",
         {{0, "Disc image:",
           "The disc image path is too long (300 characters, at most 255 can be used), so the image "
           "was not created:\n\n'" + BoxPath(too_long) + "'",
           {}, 0}}},
        {"the card is full, over an old image", old_path, true, 1000, false,
         Fmt("Failed writing to disc file %s\n", old_path),
         {{1, "Disc image:", Fmt(question.c_str(), old_path), {}, 0},
          {0, "Disc image:", Fmt("Failed writing to disc image '%s'.", old_path) + kept, {}, 0}}},
        {"the card is full, over the drive's own image", previous, true, 1000, false,
         Fmt("Failed writing to disc file %s\n", previous),
         {{1, "Disc image:", Fmt(question.c_str(), previous), {}, 0},
          {0, "Disc image:", Fmt("Failed writing to disc image '%s'.", previous) + kept, {}, 0}}},
        {"the card is full, a new name", new_path, false, 1000, false,
         Fmt("Failed writing to disc file %s\n", new_path),
         {{0, "Disc image:", Fmt("Failed writing to disc image '%s'.", new_path), {}, 0}}},
        {"the flush to the card fails, over an old image", old_path, true, 0, true,
         Fmt("Failed writing to disc file %s\n", old_path),
         {{1, "Disc image:", Fmt(question.c_str(), old_path), {}, 0},
          {0, "Disc image:", Fmt("Failed writing to disc image '%s'.", old_path) + kept, {}, 0}}},
        {"a folder has the name", folder, true, 0, false,
         Fmt("Could not create disc file '%s'.\n", folder),
         {{1, "Disc image:", Fmt(question.c_str(), folder), {}, 0},
          {0, "Disc image:", Fmt("Could not create '%s'. Creation of disc image failed.", folder) + kept,
           {}, 0}}},
    };

    Side side0 = CataloguedSide(), side1 = CataloguedSide();
    side0.FillPattern(0x99);
    const Bytes old = DoubleSidedImage(side0, side1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        LoadPreviousDisc();
        DriveSnapshot before = Snapshot(0);
        ASSERT_TRUE(SaveImage(old_path, old));
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' '" + new_path + "'").c_str()), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::vector<std::string> names = FolderNames(dir.path());
        const Bytes previous_bytes = ReadFile(previous);
        if (c.old_image)
            PlainHost.scripted_answers = {1};

        std::string out;
        {
            FlushRecorder flushes(c.flush_refused);
            if (c.size_limit) {
                FileSizeLimit limit(c.size_limit);
                out = Stdout([&] { CreateBlankDiscImage(c.path.c_str(), 0, 2, 80); });
            } else {
                out = Stdout([&] { CreateBlankDiscImage(c.path.c_str(), 0, 2, 80); });
            }
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(PlainHost.boxes.size(), c.boxes.size());
        for (size_t i = 0; i < std::min(c.boxes.size(), PlainHost.boxes.size()); ++i) {
            EXPECT_EQ(PlainHost.boxes[i].type, c.boxes[i].type);
            EXPECT_EQ(PlainHost.boxes[i].title, c.boxes[i].title);
            EXPECT_EQ(PlainHost.boxes[i].text, c.boxes[i].text);
            EXPECT_NE(PlainHost.boxes[i].text.rfind("Blank disc image successfully", 0), 0u);
        }
        EXPECT_TRUE(Snapshot(0) == before);
        EXPECT_EQ(ReadFile(old_path), old);
        EXPECT_EQ(ReadFile(previous), previous_bytes);
        EXPECT_EQ(FolderNames(dir.path()), names);  // nothing created, nothing left behind
    }
}

// ---- The environment -------------------------------------------------------------

const char* const FormatHelp =
    "Incorrect format for TolmDiscLoad - the correct format is\n"
    "  D|S:tracks:filename\n e.g. D:80:discims/elite\n"
    "  for a double sided, 80 track disc image called discims/elite\n";
const char* const WrongCharacter =
    "TolmDiscLoad environment variable set wrong - the\n"
    "first character is either S or D signifying\n"
    "single or double sided\n";
const char* const AdfsLine =
    "The 8271 FDC Cannot load the ADFS disc image specified in the TolmDiscLoad environment variable\n";

TEST_F(DiscImageTest, EnvironmentFormats)
{
    TempDir here(true);  // names in the variable are relative to the working directory
    ASSERT_TRUE(SaveImage("games.ssd", SingleSidedImage(CataloguedSide(40))));
    ASSERT_TRUE(SaveImage("games.dsd", DoubleSidedImage(CataloguedSide(), CataloguedSide())));

    struct Case {
        std::string text;
        int drive;
        std::string out;
        const char* loaded;  // DriveImagePath afterwards; null for nothing loaded
        int heads;
        int tracks;
        int boxes;
    };
    const std::string long_name(1024, 'n');
    const std::string longest_name(1023, 'm');
    const Case cases[] = {
        {"S:80:games.ssd", 0, "", "games.ssd", 1, 80, 0},
        {"s:40:games.ssd", 0, "", "games.ssd", 1, 40, 0},
        {"D:80:games.dsd", 0, "", "games.dsd", 2, 80, 0},
        {"d:20:games.dsd", 1, "", "games.dsd", 2, 20, 0},
        {"S:80:games.ssd other words", 1, "", "games.ssd", 1, 80, 0},
        {"S:80: games.ssd", 0, "", "games.ssd", 1, 80, 0},
        {"S:+2:games.ssd", 0, "", "games.ssd", 1, 2, 0},
        {"A:80:games.ssd", 0, AdfsLine, nullptr, 0, 0, 0},
        {"a:80:games.ssd", 0, AdfsLine, nullptr, 0, 0, 0},
        {"X:80:a", 0, WrongCharacter, nullptr, 0, 0, 0},
        {"1:80:games.ssd", 0, WrongCharacter, nullptr, 0, 0, 0},
        {"D80:a", 0, FormatHelp, nullptr, 0, 0, 0},
        {"S:80:", 0, FormatHelp, nullptr, 0, 0, 0},
        {"S:80:   ", 0, FormatHelp, nullptr, 0, 0, 0},
        {"S:80", 0, FormatHelp, nullptr, 0, 0, 0},
        {"S:eighty:games.ssd", 0, FormatHelp, nullptr, 0, 0, 0},
        {"S::games.ssd", 0, FormatHelp, nullptr, 0, 0, 0},
        {"", 0, FormatHelp, nullptr, 0, 0, 0},
        {"S:81:games.ssd", 0, "Only 80 tracks can be loaded; loading 80 of 81 from 'games.ssd'.\n",
         "games.ssd", 1, 80, 0},
        {"D:99999999999:games.dsd", 0,
         "Only 80 tracks can be loaded; loading 80 of 2147483647 from 'games.dsd'.\n", "games.dsd", 2, 80,
         0},
        {"S:0:games.ssd", 0,
         "TolmDiscLoad asks for 0 tracks of 'games.ssd'; at least 1 is needed, so no disc was loaded.\n",
         nullptr, 0, 0, 0},
        {"D:-5:games.dsd", 0,
         "TolmDiscLoad asks for -5 tracks of 'games.dsd'; at least 1 is needed, so no disc was loaded.\n",
         nullptr, 0, 0, 0},
        {"S:80:missing.ssd", 0, "Could not open disc file: missing.ssd: it does not exist\n", nullptr, 0, 0, 1},
        {"D:80:missing.dsd", 1, "Could not open disc file missing.dsd: it does not exist\n", nullptr, 0, 0, 1},
        {"S:80:" + long_name, 0,
         "The file name in TolmDiscLoad is too long (1024 characters, at most 1023); no disc was "
         "loaded.\n",
         nullptr, 0, 0, 1},
        {"S:80:" + longest_name + " ", 0,
         "Disc image path is too long (1023 characters, at most 255); not loaded: " + longest_name + "\n",
         nullptr, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        ClearDrives();
        ResetPlainHost();
        std::string out = Stdout([&] { LoadDiscFromEnvironment(c.drive, c.text.c_str()); });
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(static_cast<int>(PlainHost.boxes.size()), c.boxes);
        if (!c.loaded) {
            for (int d = 0; d < 2; ++d) {
                EXPECT_STREQ(DriveImagePath[d], "");
                EXPECT_TRUE(DriveTracks[d][0][0].Sectors.empty());
            }
            continue;
        }
        EXPECT_STREQ(DriveImagePath[c.drive], c.loaded);
        EXPECT_EQ(DriveHeads[c.drive], c.heads);
        for (int h = 0; h < c.heads; ++h) {
            EXPECT_EQ(DriveTracks[c.drive][h][c.tracks - 1].Sectors.size(), 10u);
            if (c.tracks < 80) {
                EXPECT_TRUE(DriveTracks[c.drive][h][c.tracks].Sectors.empty());
            }
        }
        EXPECT_TRUE(DriveTracks[1 - c.drive][0][0].Sectors.empty());
    }
    LoadDiscFromEnvironment(0, nullptr);  // no variable: nothing happens
    EXPECT_STREQ(DriveImagePath[0], "");
}

TEST_F(DiscImageTest, EnvironmentLongNameBox)
{
    ResetPlainHost();
    std::string text = "D:80:" + std::string(2000, 'z');
    Stdout([&] { LoadDiscFromEnvironment(0, text.c_str()); });
    ASSERT_EQ(PlainHost.boxes.size(), 1u);
    ExpectBox(0, 0, "Disc image:",
              "The file name in TolmDiscLoad is too long (2000 characters, at most 1023 can be used). "
              "No disc was loaded.");
}

// ---- Inserting by name -----------------------------------------------------------

TEST_F(DiscImageTest, InsertDiscImageByExtension)
{
    Side side = CataloguedSide();
    Bytes single = SingleSidedImage(side);
    Bytes dual = DoubleSidedImage(side, CataloguedSide());
    struct Case {
        const char* name;
        const Bytes* contents;  // null: no such file
        int result;
        int heads;
        const char* out;        // beginning of stdout
    };
    const Case cases[] = {
        {"a.ssd", &single, 1, 1, ""},
        {"B.SSD", &single, 1, 1, ""},
        {"c.Ssd", &single, 1, 1, ""},
        {"d.dsd", &dual, 1, 2, ""},
        {"E.DSD", &dual, 1, 2, ""},
        {"f.dSd", &dual, 1, 2, ""},
        {"g.img", &single, -1, 0, ""},
        {"h.ssd.bak", &single, -1, 0, ""},
        {"ssd", &single, -1, 0, ""},
        {"i.sd", &single, -1, 0, ""},
        {"missing.ssd", nullptr, 0, 0, "Could not open disc file: "},
        {"missing.DSD", nullptr, 0, 0, "Could not open disc file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrives();
        ResetPlainHost();
        std::string path = dir / c.name;
        if (c.contents) {
            ASSERT_TRUE(SaveImage(path, *c.contents));
        }
        int result = 99;
        std::string out = Stdout([&] { result = InsertDiscImage(path.c_str(), 1); });
        EXPECT_EQ(result, c.result);
        if (c.result == 1) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(PlainHost.boxes.empty());
            EXPECT_STREQ(DriveImagePath[1], path.c_str());
            EXPECT_EQ(DriveHeads[1], c.heads);
            ExpectLoadedTrack(1, 0, 79, c.contents->data() + (c.heads == 2 ? DoubleSidedOffset(79, 0, 0)
                                                                         : SingleSidedOffset(79, 0)));
        } else if (c.result == -1) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(PlainHost.boxes.empty());
            EXPECT_STREQ(DriveImagePath[1], "");
            EXPECT_TRUE(DriveTracks[1][0][0].Sectors.empty());
        } else {
            EXPECT_EQ(out, std::string(c.out) + path + ": it does not exist\n");
            EXPECT_EQ(PlainHost.boxes.size(), 1u);
            EXPECT_STREQ(DriveImagePath[1], "");
        }
    }
    EXPECT_EQ(InsertDiscImage(nullptr, 0), -1);
}

}  // namespace
