// Writes the generated seeds of the disc image target: small images made
// with the tests' own disc builder. Usage: fuzz_seeds FOLDER
//
// tools/fuzz.sh runs it before the targets, so no image is kept in the
// repository; the text seeds of the other targets are written by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "disc/disc_builder.h"

using namespace disc_builder;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Filled(size_t n, uint8_t value) { return Bytes(n, value); }

Catalogue TwoFiles(int total)
{
    Catalogue c;
    c.title = "SEED DISC";
    c.total_sectors = total;
    c.boot_option = 3;
    c.Add("!BOOT", Filled(20, '*'));
    c.Add("GAME", Filled(700, 0x42), 0x1100, 0x1100, 'G').locked = true;
    return c;
}

bool Save(const std::string& folder, const char* name, const Bytes& bytes)
{
    bool ok = SaveImage(folder + "/" + name, bytes);
    if (!ok)
        std::fprintf(stderr, "could not write %s/%s\n", folder.c_str(), name);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    bool ok = true;

    // Two tracks, catalogued as an 80-track disc.
    Side two(2);
    two.WriteCatalogue(TwoFiles(800));
    ok &= Save(out, "catalogued.ssd", SingleSidedImage(two));

    // One track a side, both catalogued (a 40-track disc each): also a
    // single-sided load that looks double-sided.
    Side a(1), b(1);
    a.WriteCatalogue(TwoFiles(400));
    Catalogue other;
    other.title = "SIDE TWO";
    other.total_sectors = 400;
    other.Add("DATA", Filled(300, 0x44));
    b.WriteCatalogue(other);
    ok &= Save(out, "both-sides.dsd", DoubleSidedImage(a, b));

    // A second catalogue in sectors 2 and 3, marked by eight 0xAA bytes.
    Side second(1);
    second.WriteCatalogue(TwoFiles(800));
    for (int i = 0; i < 256; ++i) {
        second.Sector(0, 2)[i] = i < 8 ? 0xAA : 0;
        second.Sector(0, 3)[i] = 0;
    }
    second.Sector(0, 3)[5] = 8;   // one file
    second.Sector(0, 3)[6] = 3;   // 800 sectors
    second.Sector(0, 3)[7] = 0x20;
    second.Sector(0, 3)[15] = 0x10;
    ok &= Save(out, "second-catalogue.ssd", SingleSidedImage(second));

    // Catalogues that are not safe to write to: an odd disc size, start
    // sectors out of order.
    Side odd(1);
    odd.WriteCatalogue(TwoFiles(500));
    ok &= Save(out, "odd-size.ssd", SingleSidedImage(odd));
    Side unordered(1);
    Catalogue u = TwoFiles(800);
    std::swap(u.files[0], u.files[1]);
    unordered.WriteCatalogue(u);
    ok &= Save(out, "unordered.ssd", SingleSidedImage(unordered));

    // A full catalogue of 31 files.
    Side full(1);
    Catalogue many;
    many.title = "FULL";
    for (int i = 0; i < 31; ++i)
        many.Add("F" + std::to_string(i), Filled(1, static_cast<uint8_t>(i)));
    full.WriteCatalogue(many);
    ok &= Save(out, "full-catalogue.ssd", SingleSidedImage(full));

    // Not catalogues: a pattern, a part of a sector, nothing at all.
    Side pattern(1);
    pattern.FillPattern(0x5A);
    ok &= Save(out, "pattern.ssd", SingleSidedImage(pattern));
    Bytes part(two.bytes().begin(), two.bytes().begin() + 300);
    ok &= Save(out, "part-sector.ssd", part);
    ok &= Save(out, "empty.ssd", Bytes());
    return ok ? 0 : 1;
}
