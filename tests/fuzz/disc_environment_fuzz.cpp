// The environment's disc names ("D|S:tracks:filename"): the input is the
// variable's text (cut at its first zero byte, as the environment would).
// Names are relative to the working directory, which is the target's own
// folder holding a few images (disc.ssd, disc.dsd, short.ssd, empty.ssd)
// and a folder (folder.ssd). The text goes to drive 0 and drive 1 in turn.
//
// After each call: either nothing was loaded and the drive is as it was,
// or the drive holds the image the text names, side count as its first
// character says, and never more than 80 tracks.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/disc_builder.h"
#include "disc/discimage.h"
#include "disc/discstore.h"
#include "fuzz_support.h"
#include "core/services.h"
#include "core/services_plain.h"

namespace {

void ResetDrives()
{
    for (int d = 0; d < DiscDrives; ++d) {
        EmptyDrive(d);
        DriveImagePath[d][0] = '\0';
        DriveHeads[d] = 1;
        DriveWritable[d] = 0;
    }
}

// The names are relative to the working directory: the target's folder
// while the text is read, libFuzzer's own at all other times (its corpus
// paths may be relative).
class InScratch {
public:
    InScratch() : home_(open(".", O_RDONLY | O_DIRECTORY))
    {
        FUZZ_CHECK(home_ >= 0 && chdir(fuzz::Scratch().c_str()) == 0, "chdir %s",
                   fuzz::Scratch().c_str());
    }
    ~InScratch()
    {
        if (fchdir(home_) != 0)
            std::abort();
        close(home_);
    }
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;

private:
    int home_;
};

void Initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InScratch here;
    disc_builder::Side side(3), other(3);
    disc_builder::Catalogue catalogue;
    catalogue.title = "ENV";
    catalogue.Add("BOOT", std::vector<uint8_t>(40, 0x2A));
    side.WriteCatalogue(catalogue);
    other.FillPattern(7);
    fuzz::WriteBytes("disc.ssd", disc_builder::SingleSidedImage(side));
    fuzz::WriteBytes("disc.dsd", disc_builder::DoubleSidedImage(side, other));
    fuzz::WriteBytes("short.ssd", side.bytes().data(), 1000);
    fuzz::WriteBytes("empty.ssd", nullptr, 0);
    fuzz::MakeDirectory("folder.ssd");
}

// The name the text gives, when it has the shape "c:number:name".
std::string NameIn(const std::string& text)
{
    size_t second = text.find(':', 2);
    if (text.size() < 2 || text[1] != ':' || second == std::string::npos)
        return "";
    size_t start = second + 1;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    size_t end = start;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return text.substr(start, end - start);
}

void CheckDrive(int drive, const std::string& text)
{
    const int other = 1 - drive;
    FUZZ_CHECK(DriveImagePath[other][0] == '\0' && DriveTracks[other][0][0].Sectors.empty() &&
                   DriveTracks[other][1][0].Sectors.empty(),
               "drive %d was touched", other);
    FUZZ_CHECK(DriveWritable[drive] == 0, "the write tab changed");
    if (DriveImagePath[drive][0] == '\0') {
        for (int h = 0; h < DiscHeads; ++h)
            for (int t = 0; t < DiscTracks; ++t)
                FUZZ_CHECK(DriveTracks[drive][h][t].Sectors.empty(),
                           "nothing loaded, yet head %d track %d is filled", h, t);
        return;
    }
    const std::string loaded = DriveImagePath[drive];
    FUZZ_CHECK(loaded.size() <= static_cast<size_t>(DriveImagePathMax), "path of %zu characters",
               loaded.size());
    FUZZ_CHECK(loaded == NameIn(text), "loaded '%s' for a text naming '%s'", loaded.c_str(),
               NameIn(text).c_str());
    const char kind = text[0];
    const int heads = (kind == 'D' || kind == 'd') ? 2 : 1;
    FUZZ_CHECK(kind == 'D' || kind == 'd' || kind == 'S' || kind == 's', "loaded for kind '%c'",
               kind);
    FUZZ_CHECK(DriveHeads[drive] == heads, "heads %d for kind '%c'", DriveHeads[drive], kind);
    int tracks = 0;
    for (int t = 0; t < DiscTracks; ++t)
        if (!DriveTracks[drive][0][t].Sectors.empty())
            tracks = t + 1;
    FUZZ_CHECK(tracks >= 1, "a loaded disc without tracks");
    for (int t = 0; t < DiscTracks; ++t)
        for (int h = 0; h < DiscHeads; ++h)
            FUZZ_CHECK(DriveTracks[drive][h][t].Sectors.empty() == (h >= heads || t >= tracks),
                       "head %d track %d out of step (%d heads, %d tracks)", h, t, heads, tracks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();
    InstallHostServices(nullptr);
    ResetPlainHost();
    const char* chars = reinterpret_cast<const char*>(data);
    const std::string text(chars, strnlen(chars, size));
    InScratch here;
    for (int drive = 0; drive < DiscDrives; ++drive) {
        ResetDrives();
        LoadDiscFromEnvironment(drive, text.c_str());
        CheckDrive(drive, text);
    }
    ResetDrives();
    ResetPlainHost();
    return 0;
}
