// Writes the seeds of the save-state target: states of the test OS at work,
// saved by the program itself. Usage: fuzz_state_seeds FOLDER DISC_FOLDER
//
// DISC_FOLDER gets the disc image the states name, so that it is there
// while the target runs (tools/fuzz.sh makes both before every run).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/disc_builder.h"
#include "disc/discimage.h"
#include "state/savestate.h"
#include "state/state_machine.h"

namespace {

bool Save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    if (!state_machine::Spill(folder + "/" + name, bytes)) {
        std::fprintf(stderr, "could not write %s/%s\n", folder.c_str(), name);
        return false;
    }
    return true;
}

// The state without the chunks named: smaller seeds for the rest.
std::vector<uint8_t> Without(const std::vector<uint8_t>& file, std::vector<unsigned> ids)
{
    std::vector<uint8_t> out(file.begin(), file.begin() + 12);
    size_t p = 12;
    while (p + 6 <= file.size()) {
        const unsigned id = file[p] | (file[p + 1] << 8);
        const size_t n = file[p + 2] | (file[p + 3] << 8) | (file[p + 4] << 16) |
                         (static_cast<size_t>(file[p + 5]) << 24);
        bool keep = true;
        for (unsigned drop : ids)
            keep = keep && id != drop;
        if (keep)
            out.insert(out.end(), file.begin() + p, file.begin() + p + 6 + n);
        p += 6 + n;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER DISC_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1], discs = argv[2];
    const std::string tree = discs + "/tree";
    if (mkdir(tree.c_str(), 0755) != 0 && errno != EEXIST)
        return 1;
    if (!state_machine::MakeTree(tree, RAVLOX_TESTOS_ROM))
        return 1;
    state_machine::FreshMachine();
    for (int& w : RomWritable)
        w = 0;
    RomWritable[4] = 1;  // one bank of sideways RAM in one seed
    state_machine::RunFor(2000000);

    disc_builder::Side side;
    side.FillPattern(17);
    disc_builder::Catalogue cat;
    cat.title = "SEED";
    side.WriteCatalogue(cat);
    const std::string disc = discs + "/game.ssd";
    if (!disc_builder::SaveImage(disc, disc_builder::SingleSidedImage(side)) ||
        LoadSingleSidedImage(disc.c_str(), 0, 0, 80) != 1)
        return 1;

    bool ok = true;
    const std::vector<uint8_t> with_bank = SerialiseMachineState(StateChunks::WithOwn);
    RomWritable[4] = 0;
    // A transfer under way: the controller's fields set as a read leaves
    // them mid-sector.
    ThisCommand = 0x13;
    NParamsInThisCommand = 3;
    PresentParam = 3;
    Selects[0] = 1;
    TransferState.SectorsLeft = 3;
    TransferState.SectorLength = 256;
    TransferState.ByteIndex = 100;
    Disc8271Trigger = CycleCount + 160;
    StatusReg = 0x84;
    const std::vector<uint8_t> own = SerialiseMachineState(StateChunks::WithOwn);
    const std::vector<uint8_t> plain = SerialiseMachineState(StateChunks::StandardOnly);
    ok &= Save(out, "own.uef", own);
    ok &= Save(out, "plain.uef", plain);
    ok &= Save(out, "bank.uef", Without(with_bank, {0x0462}));
    ok &= Save(out, "chips.uef", Without(own, {0x0462}));
    ok &= Save(out, "plain_chips.uef", Without(plain, {0x0462}));
    ok &= Save(out, "header.uef", std::vector<uint8_t>(own.begin(), own.begin() + 12));
    return ok ? 0 : 1;
}
