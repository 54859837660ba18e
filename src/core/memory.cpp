#include "core/memory.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/support.h"
#include "disc/disc8271.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/stateio.h"
#include "video/video.h"

uint8_t MainMemory[MainMemorySize + MainMemoryWrapBytes];
uint8_t RomBanks[16][0x4000];
int RomWritable[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int PagedRomSelect;
int PagedRomDirty;
unsigned SlowReadCounter;
unsigned SlowWriteCounter;

namespace {

constexpr int BankSize = 0x4000;
constexpr uint16_t PagedArea = 0x8000;

// What a read finds on the data bus where nothing answers it: the value of
// the access before it. The processor fetches operands and pointers
// straight from MainMemory, so those leave nothing here; but the access
// before a read of these pages is always one of them, the fetch of the
// address's high byte, unless it was itself an access to these pages on
// the cycle just before (the read before an index's carry, JMP (ind)'s low
// byte). So each read here notes its value and the cycle after it, and a
// read that starts on that cycle finds the value; any other finds the high
// byte. (No instruction reads right after a write.) Nothing on the
// processor's own path pays for it.
struct HeldBus {
    int64_t next;  // the cycle the next access starts on, if it follows at once
    uint8_t value;
};
HeldBus Bus = {-1, 0};

inline uint8_t BusBefore(uint16_t address, int64_t at)
{
    return at == Bus.next ? Bus.value : static_cast<uint8_t>(address >> 8);
}

// An access to the I/O pages at its own cycle of the instruction: a 1 MHz
// one is stretched by the phase it starts on, and the device is called with
// CycleCount at the cycle it sees the access on. On the instruction's last
// cycle the processor has already sampled its interrupt line, which the
// access may change: the line as it stood before (with the VIAs' time-outs
// up to then) is noted for the step after the instruction first.
//
// access is given the cycle the access starts on; a read's value is noted
// as the bus after it.
//
// Afterwards the loop need look at the chips only when one of their
// deadlines has come, which the access may have brought forward, or when
// it changed the IRQ line (a flag cleared or set): then at once, after
// this instruction. A write may move any chip's deadline (a timer
// written, a command started, and through the system VIA's port the sound
// chip or the keyboard; a box shown on a failed disc write-back); a read
// only its own chip's (moved, null for none), as it starts nothing. A
// change of the NMI line (the 8271's, which its handler lowers by reading
// the chip for every byte) needs no step of its own: an NMI only starts
// from a rise in a poll.
//
// one_mhz is IsOneMhzAddress of the address, which a caller that has
// decoded it already knows.
template <bool IsRead, typename Access>
inline auto OnTheBus(int32_t cycle, bool one_mhz, unsigned& counter,
                     Access access, const int64_t* moved = nullptr)
{
    const uint8_t irq_before = IrqSources;
    const int64_t start = CycleCount;
    const int64_t at = start + cycle;
    const bool last_cycle = cycle == InstrCycles - 1;
    int64_t seen_at = at;
    int stretch = 0;
    if (one_mhz) {
        ++counter;
        stretch = OneMhzStretch(at);
        InstrCycles += stretch;
        seen_at = OneMhzCycleOf(at);
    }
    if (last_cycle) {
        if (SysViaTrigger < at || UserViaTrigger < at)
            CatchUpViasTo(at - 1);
        schedule::LastCycleLine = {start + InstrCycles, IrqSources};
    }
    CycleCount = seen_at;
    const auto result = access(at);
    CycleCount = start;
    if constexpr (IsRead)
        Bus = {at + 1 + stretch, result};
    if (IrqSources != irq_before)
        ChipsMayHaveChanged();
    else if (!IsRead)
        ChipDeadlinesMayHaveMoved();
    else if (moved && *moved < schedule::NextChipStep)
        schedule::NextChipStep = *moved;
    return result;
}

void SelectPagedRom(int bank)
{
    if (bank == PagedRomSelect)
        return;
    if (PagedRomDirty) {
        std::memcpy(RomBanks[PagedRomSelect], MainMemory + PagedArea, BankSize);
        PagedRomDirty = 0;
    }
    PagedRomSelect = bank;
    std::memcpy(MainMemory + PagedArea, RomBanks[bank], BankSize);
}

}  // namespace

namespace {

// A read that nothing answers finds the bus (BusBefore, for a read starting
// on cycle at): the CRTC's address register (this 6845 has no status
// register behind it), the serial chips, which are not emulated, the Video
// ULA and the paged-ROM select, which are write-only. The 1 MHz bus pages
// read 0.
uint8_t CrtcSlotRead(uint16_t address, int64_t at)
{
    if ((address & 0xFFF9) == 0xFE01)
        return CrtcRead(address & 7);  // the data register and its mirrors
    return BusBefore(address, at);
}

// Returns a value so that reads and writes share OnTheBus. The VIAs, the
// most written, come first.
int DecodeWrite(uint16_t address, uint8_t value)
{
    if ((address & 0xFFE0) == 0xFE40)
        SysViaWrite(address & 0xF, value);
    else if ((address & 0xFFE0) == 0xFE60)
        UserViaWrite(address & 0xF, value);
    else if ((address & 0xFFF0) == 0xFE20)
        UlaWrite(address & 0xF, value);
    else if ((address & 0xFFF8) == 0xFE00)
        CrtcWrite(address & 7, value);
    else if (address == 0xFE30)
        SelectPagedRom(value & 0x0F);
    else if ((address & 0xFFE0) == 0xFE80)
        Disc8271Write(address & 7, value);
    else if ((address & 0xFFE0) == 0xFEC0)
        AdcWrite(address & 0xF, value);
    else if (address == 0xFC01)
        EndProgramNow(0);  // the emulated program asked to leave
    return 0;
}

}  // namespace

// The speeds ReadMemory's slots are written with.
static_assert(IsOneMhzAddress(0xFC00) && IsOneMhzAddress(0xFDFF) && IsOneMhzAddress(0xFE00) &&
              !IsOneMhzAddress(0xFE20) && IsOneMhzAddress(0xFE40) && IsOneMhzAddress(0xFE60) &&
              !IsOneMhzAddress(0xFE80) && !IsOneMhzAddress(0xFEA0) && IsOneMhzAddress(0xFEC0) &&
              !IsOneMhzAddress(0xFEE0));

uint8_t ReadMemory(uint16_t address, int32_t cycle)
{
    // Only 0xFC00-0xFEFF is I/O; the processor never calls us below it.
    if (address >= 0xFF00 || address < 0xFC00)
        return MainMemory[address];
    // One dispatch on the 32-byte slot: each device's access is its own
    // copy of OnTheBus, with its speed and its deadline (the only one a
    // read can move) known.
    unsigned& n = SlowReadCounter;
    switch ((address - 0xFC00) >> 5) {
    case 0x10:  // 0xFE00: the CRTC, the serial controller
        return OnTheBus<true>(cycle, true, n,
                              [address](int64_t at) { return CrtcSlotRead(address, at); });
    case 0x11:  // 0xFE20: the Video ULA and the paged-ROM select
        return OnTheBus<true>(cycle, false, n,
                              [address](int64_t at) { return BusBefore(address, at); });
    case 0x12:
        return OnTheBus<true>(
            cycle, true, n, [address](int64_t) { return SysViaRead(address & 0xF); },
            &SysViaTrigger);
    case 0x13:
        return OnTheBus<true>(
            cycle, true, n, [address](int64_t) { return UserViaRead(address & 0xF); },
            &UserViaTrigger);
    case 0x14:
        return OnTheBus<true>(
            cycle, false, n, [address](int64_t) { return Disc8271Read(address & 7); },
            &Disc8271Trigger);
    case 0x16:
        return OnTheBus<true>(
            cycle, true, n, [address](int64_t) { return AdcRead(address & 0xF); },
            &AdcTrigger);
    case 0x15:  // 0xFEA0: the network
    case 0x17:  // 0xFEE0
        return OnTheBus<true>(cycle, false, n, [](int64_t) { return uint8_t{0xFE}; });
    default:  // the 1 MHz bus pages
        return OnTheBus<true>(cycle, true, n, [](int64_t) { return uint8_t{0}; });
    }
}

void WriteMemory(uint16_t address, uint8_t value, int32_t cycle)
{
    if (address < 0x8000) {
        MainMemory[address] = value;
        return;
    }
    if (address < 0xC000) {
        if (RomWritable[PagedRomSelect]) {
            MainMemory[address] = value;
            PagedRomDirty = 1;
        }
        return;
    }
    // The OS ROM and page 0xFF ignore writes, at 2 MHz.
    if (address < 0xFC00 || address >= 0xFF00)
        return;
    OnTheBus<false>(cycle, IsOneMhzAddress(address), SlowWriteCounter,
                    [address, value](int64_t) { return DecodeWrite(address, value); });
}

// ---- ROM loading -------------------------------------------------------

namespace {

// A failed ROM load cannot be run past: say so on standard error and in a
// box, then end the program.
[[noreturn]] void RomFailure(const char* stderr_line, const char* box_text,
                             bool stderr_after_box = false)
{
    if (!stderr_after_box)
        std::fputs(stderr_line, stderr);
    Host->MessageBox(0, "Read ROM error:", box_text, "Exit Ravlox", nullptr, nullptr, nullptr, 0);
    if (stderr_after_box)
        std::fputs(stderr_line, stderr);
    EndProgramNow(RomLoadFailureStatus);
}

// A "ROM" line that cannot be used is left out, with a message naming it,
// and loading goes on: the rest of the machine may still be useful.
void RejectRomLine(int line_number, const char* line, const char* why)
{
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    char message[1024];
    std::snprintf(message, sizeof message,
                  "Line %d of the ROM configuration '%s' was ignored: %s.\n\n\"%s\"", line_number,
                  ROM_CONFIG_LOC, why, text.c_str());
    std::fprintf(stderr, "%s\n", message);
    Host->MessageBox(0, "Read ROM error:", message, "Continue", nullptr, nullptr, nullptr, 0);
}

// The bank number of a ROM line: decimal, 0x hexadecimal or octal with a
// leading 0, read up to the first character that is not a digit, as %i
// reads it. But a number too big for an int is not cut down to one (which
// could land it in a bank the line does not name): strtol keeps it beyond
// 0-15. False when the word does not start with a number.
bool ReadBankNumber(const char* word, long* bank)
{
    char* end = nullptr;
    long value = std::strtol(word, &end, 0);
    if (end == word)
        return false;
    *bank = value;
    return true;
}

// The first words of a line, split at white space as sscanf's %s splits
// them, into words in order; the count found, up to their number.
int SplitWords(const char* text, std::initializer_list<std::string*> words)
{
    int found = 0;
    for (std::string* word : words) {
        while (*text && std::isspace(static_cast<unsigned char>(*text)))
            ++text;
        if (!*text)
            break;
        const char* start = text;
        while (*text && !std::isspace(static_cast<unsigned char>(*text)))
            ++text;
        word->assign(start, text);
        ++found;
    }
    return found;
}

}  // namespace

void LoadRoms()
{
    std::printf("[%s]\n", ROM_CONFIG_LOC);
    // Every image is read into this first: a wrong-sized file leaves the
    // bank (or the OS's place) as it was.
    std::vector<uint8_t> image(BankSize);
    std::string os_path;
    bool os_line = false;
    {
        ScopedFile config(OpenRegularFile(ROM_CONFIG_LOC));
        if (!config.f)
            RomFailure("Could not open romimg.rc file\n",
                       Format("Could not open the ROM list '%s'.", ROM_CONFIG_LOC).c_str());

        // A line is what fgets reads into 224 bytes; a longer one goes on
        // as the next line. The numbers in messages count the file's own
        // lines: the rest of a long one is still that line.
        char line[224];
        int line_number = 0;
        bool line_start = true, first = true;
        // Cleared before each read, so that a newline found in it is this
        // read's, even after a NUL byte in the line.
        while ((std::memset(line, 0, sizeof line), std::fgets(line, sizeof line, config.f))) {
            if (line_start)
                ++line_number;
            const bool ended = std::memchr(line, '\n', sizeof line) != nullptr;
            // Cut by the buffer, not by the line's end (nor the file's).
            const bool cut = !ended && std::strlen(line) == sizeof line - 1 && !std::feof(config.f);
            line_start = ended;
            // An editor's UTF-8 byte-order mark would hide the first line's type.
            const char* text = line;
            if (first && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0)
                text += 3;
            first = false;
            std::string type, name, number;
            const int fields = SplitWords(text, {&type, &name, &number});
            std::printf("<%s><%s>\n", type.c_str(), name.c_str());

            if (type == "OS") {
                std::printf("found os: \n");
                os_path = ROMS_DIR + name;
                os_line = true;
                continue;
            }
            if (type != "ROM")
                continue;
            long bank = 0;
            if (fields < 3 || !ReadBankNumber(number.c_str(), &bank)) {
                RejectRomLine(line_number, line,
                              cut ? "the line is too long (its file name runs past the 223 "
                                    "characters a line can hold)"
                                  : "a ROM line needs a file name and a bank number");
                continue;
            }
            if (bank < 0 || bank > 15) {
                RejectRomLine(line_number, line, "the bank number must be 0 to 15");
                continue;
            }

            const std::string full = ROMS_DIR + name;
            std::printf("fullname = [%s]\n", full.c_str());
            // The path tried, not the name as written: that alone does not
            // say which folder was looked in.
            ScopedFile rom(OpenRegularFile(full.c_str()));
            if (!rom.f)
                RomFailure(Format("Could not open %s rom file\n", full.c_str()).c_str(),
                           Format("Cannot open ROM image file '%s'!", full.c_str()).c_str());
            size_t got = std::fread(image.data(), 1, BankSize, rom.f);
            if (got != static_cast<size_t>(BankSize) && got != static_cast<size_t>(BankSize / 2))
                RomFailure(Format("Could not read %s\n", name.c_str()).c_str(),
                           Format("ROM image '%s' is the wrong size!", name.c_str()).c_str(), true);
            // An 8 KB image fills the lower half; the upper half keeps what it held.
            std::memcpy(RomBanks[bank], image.data(), got);
            RomWritable[bank] = 0;
        }
    }

    std::printf("[%s]\n", os_path.c_str());
    if (!os_line)
        RomFailure("The ROM list has no OS line\n",
                   Format("The ROM list '%s' has no OS line: there is no OS ROM to start the "
                          "machine with.",
                          ROM_CONFIG_LOC)
                       .c_str());
    ScopedFile os(OpenRegularFile(os_path.c_str()));
    if (!os.f)
        RomFailure("Could not open OS rom file\n",
                   Format("Could not open OS ROM image '%s'!", os_path.c_str()).c_str());
    if (std::fread(image.data(), 1, BankSize, os.f) != static_cast<size_t>(BankSize))
        RomFailure("Could not read OS\n", "The OS ROM is the wrong size!");
    std::memcpy(MainMemory + 0xC000, image.data(), BankSize);

    std::memcpy(MainMemory + PagedArea, RomBanks[15], BankSize);
    PagedRomSelect = 15;
    PagedRomDirty = 0;
}

void ResetMemory()
{
    std::memset(MainMemory, 0, MainMemorySize);
    std::memset(RomBanks, 0, sizeof RomBanks);
    for (int& writable : RomWritable)
        writable = 1;
    PagedRomSelect = 0;
    PagedRomDirty = 0;
    SlowReadCounter = 0;
    SlowWriteCounter = 0;
    Bus = {-1, 0};
}

// ---- Screen views ----------------------------------------------------------

namespace {

int WrapBitmapAddress(int address)
{
    static const int wrap_by_size[4] = {0x4000, 0x6000, 0x3000, 0x5800};
    if (address < 0x8000)
        return address;
    return (address + wrap_by_size[(IC32State & Ic32ScreenSize) >> 4]) & 0x7FFF;
}

int WrapTeletextAddress(int address)
{
    return address < 0x8000 ? address : (address + 0x7C00) & 0x7FFF;
}

const uint8_t* View(int start, int length, int (*wrap)(int), uint8_t* scratch)
{
    if (length > ScreenViewMax)
        length = ScreenViewMax;
    if (length < 1)
        length = 1;
    int s = wrap(start);
    int e = wrap(start + length - 1);
    if (s <= e)
        return MainMemory + s;
    // The run passes the top of RAM: join its two pieces.
    int first = length < 0x8000 - s ? length : 0x8000 - s;
    int rest = length - first;
    std::memcpy(scratch, MainMemory + s, static_cast<size_t>(first));
    std::memcpy(scratch + first, MainMemory + e - rest + 1, static_cast<size_t>(rest));
    return scratch;
}

}  // namespace

const uint8_t* ScreenMemoryView(int start, int length)
{
    static uint8_t scratch[ScreenViewMax];
    return View(start, length, WrapBitmapAddress, scratch);
}

const uint8_t* TeletextMemoryView(int start, int length)
{
    static uint8_t scratch[ScreenViewMax];
    return View(start, length, WrapTeletextAddress, scratch);
}

// ---- Save states

void CopyDirtyPagedBankBack()
{
    if (PagedRomDirty)
        std::memcpy(RomBanks[PagedRomSelect], MainMemory + PagedArea, BankSize);
}

void SavePagedRomSelectChunk(StateWriter& w)
{
    w.U8(static_cast<unsigned>(PagedRomSelect));
    w.U8(0);
}

void SaveMainMemoryChunk(StateWriter& w) { w.Bytes(MainMemory, 0x8000); }

void SaveSidewaysBankChunk(StateWriter& w, int bank)
{
    w.U8(static_cast<unsigned>(bank));
    w.Bytes(RomBanks[bank], BankSize);
}

void RestorePagedRomSelectChunk(StateReader& r)
{
    uint32_t v;
    if (!r.Read8(v))
        return;
    PagedRomSelect = static_cast<int>(v & 0x0F);
    std::memcpy(MainMemory + PagedArea, RomBanks[PagedRomSelect], BankSize);
    PagedRomDirty = 0;
}

void RestoreMainMemoryChunk(StateReader& r) { r.ReadSome(MainMemory, 0x8000); }

int RestoreSidewaysBankChunk(StateReader& r)
{
    uint32_t b;
    if (!r.Read8(b) || b > 15)
        return -1;
    const int bank = static_cast<int>(b);
    // The bank becomes sideways RAM whatever the ROM configuration says.
    RomWritable[bank] = 1;
    r.ReadSome(RomBanks[bank], BankSize);
    if (bank == PagedRomSelect) {
        std::printf("Changing rom to %d\n", bank);
        std::memcpy(MainMemory + PagedArea, RomBanks[bank], BankSize);
        PagedRomDirty = 0;
    }
    std::printf("Loading Sideways ram bank (%d) %d\n", PagedRomSelect, bank);
    return bank;
}

namespace {

// Our own chunk's fields, in their order, both ways; the restore's copy.
struct MemorySaved {
    uint32_t dirty;
    uint32_t reads;
    uint32_t writes;
};

template <class Io> bool MemoryExactFields(Io& io, MemorySaved& t)
{
    return io.U8(PagedRomDirty ? 1 : 0, t.dirty) && io.U32(SlowReadCounter, t.reads) &&
           io.U32(SlowWriteCounter, t.writes);
}

}  // namespace

void SaveMemoryExact(StateWriter& w)
{
    StateSave io(w);
    MemorySaved t{};
    MemoryExactFields(io, t);
}

void RestoreMemoryExact(StateReader& r)
{
    StateLoad io(r);
    MemorySaved t{};
    MemoryExactFields(io, t);
    // Only a RAM bank can be newer in the paged area than in the bank.
    PagedRomDirty = t.dirty && RomWritable[PagedRomSelect] ? 1 : 0;
    SlowReadCounter = t.reads;
    SlowWriteCounter = t.writes;
    // The processor's count is set back or on with this chunk: a read noted
    // at the old count is no access just before any read to come.
    Bus = {-1, 0};
}
