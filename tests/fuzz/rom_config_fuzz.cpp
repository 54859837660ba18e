// The ROM configuration file and the ROM images it names. The input is a
// header line and the text of romimg.rc:
//
//   16384 8192 0 20000      sizes of roms/r0, roms/r1, ... (at most five;
//   OS r0                   each at most 40000 bytes; no number, no file)
//   ROM r1 15
//   ...
//
// Each file's bytes are a pattern of its number and place, so that it can
// be told from any other and from what the banks held before.
//
// LoadRoms ends the program on a failure, through the host's EndProgram:
// here that throws the status instead, so every input runs in this process
// and must end with status 0 (everything loaded) or RomLoadFailureStatus,
// as the rules below say it should, and with no sanitizer report.
//
// After each load, whether it ended the program or not, every bank is checked against
// what the lines say: a bank that no usable ROM line names still holds what
// it held and stays sideways RAM; a named bank holds its images' bytes, in
// line order (an 8 KB image leaves the upper half alone); memory below the
// paged area is untouched. The rules, as README.md gives them and the code
// keeps them: lines are what fgets reads into 224 bytes (a UTF-8 byte-order
// mark before the first is skipped); "OS name" names the
// OS image (the last one counts); "ROM name bank" with a bank number in
// 0-15 (decimal, 0x hexadecimal, leading-0 octal) loads a bank; any other
// first word is a comment; a ROM line without a name or number, or with a
// number outside 0-15, is skipped. A ROM image loads when it is 8 KB or at
// least 16 KB (its first 16 KB then); the OS when it is at least 16 KB.
// Anything else that the lines name and that cannot be loaded ends the
// program.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "fuzz_support.h"
#include "core/frontend.h"
#include "core/services.h"
#include "core/services_plain.h"

namespace {

constexpr int MaxFiles = 5;
constexpr size_t MaxFileSize = 40000;
constexpr size_t BankBytes = 0x4000;

uint8_t FileByte(int file, size_t i)
{
    return static_cast<uint8_t>(i * 7 + (i >> 8) * 3 + static_cast<size_t>(file) * 59 + 1);
}

// What the banks and memory hold before each load: a different pattern
// for every bank, so that a bank written in another's place shows.
uint8_t SentinelBanks[16][BankBytes];
uint8_t SentinelMemory[0x10000];
std::vector<uint8_t> FileBytes[MaxFiles];  // MaxFileSize of each file's pattern

std::string Start() { return fuzz::Scratch() + "/start"; }

// What a name in a line stands for, as far as this target can know it.
struct Named {
    bool known = false;     // inside the start directory, a file or folder or nothing
    bool exists = false;
    bool regular = false;
    std::vector<uint8_t> bytes;  // of a regular file
};

Named Look(const std::string& name)
{
    Named n;
    const std::string path = std::string(ROMS_DIR) + name;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
        // Nothing there (or a path through something that is not a folder).
        n.known = errno == ENOENT || errno == ENOTDIR;
        return n;
    }
    const std::string resolved = real;
    std::free(real);
    static const std::string real_start = [] {
        char* r = realpath(Start().c_str(), nullptr);
        std::string text = r ? r : Start();
        std::free(r);
        return text + "/";
    }();
    if ((resolved + "/").compare(0, real_start.size(), real_start) != 0)
        return n;  // somewhere else on this machine: outcome not predicted
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return n;
    n.known = S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
    n.exists = true;
    n.regular = S_ISREG(info.st_mode);
    if (n.regular)
        n.bytes = fuzz::ReadBytes(path);
    return n;
}

struct Expectation {
    bool known = true;   // false: a name outside the start directory was used
    int status = 0;
    bool named[16];      // by a usable ROM line, anywhere in the file
    uint8_t banks[16][BankBytes];
    int writable[16];
    std::vector<uint8_t> os;
};
Expectation Expected;

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < 3) {
        while (i < line.size() && Blank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        size_t start = i;
        while (i < line.size() && !Blank(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A bank number as written: leading digits in its base; false when there
// are none or the number does not fit.
bool BankNumber(const std::string& word, long& bank)
{
    errno = 0;
    char* end = nullptr;
    bank = std::strtol(word.c_str(), &end, 0);
    return end != word.c_str() && errno != ERANGE;
}

struct RomLine {
    int bank;
    std::string name;
};

void Predict(const std::string& text)
{
    Expectation& e = Expected;
    e.known = true;
    e.status = 0;
    e.os.clear();
    std::memcpy(e.banks, SentinelBanks, sizeof e.banks);
    for (int b = 0; b < 16; ++b) {
        e.writable[b] = 1;
        e.named[b] = false;
    }

    // The lines first: which banks usable lines name, and the OS line.
    std::vector<RomLine> roms;
    std::string os_name;
    bool os_line = false;
    size_t at = 0;
    while (at < text.size()) {
        // What one fgets of 224 bytes takes: up to a newline, at most 223.
        size_t end = at;
        while (end < text.size() && end - at < 223 && text[end] != '\n')
            ++end;
        if (end < text.size() && end - at < 223 && text[end] == '\n')
            ++end;
        std::string line = text.substr(at, end - at);
        // An editor's UTF-8 byte-order mark before the first line is skipped.
        if (at == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        at = end;
        line = line.substr(0, line.find('\0'));  // the line as a C string
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        if (w[0] == "OS") {
            os_line = true;
            os_name = w.size() > 1 ? w[1] : "";
            continue;
        }
        if (w[0] != "ROM")
            continue;
        long bank = -1;
        if (w.size() < 3 || !BankNumber(w[2], bank) || bank < 0 || bank > 15)
            continue;  // reported and skipped
        roms.push_back({static_cast<int>(bank), w[1]});
        e.named[bank] = true;
    }

    // Then the images, in line order, until one cannot be loaded.
    for (const RomLine& rom : roms) {
        const Named file = Look(rom.name);
        if (!file.known) {
            e.known = false;
            return;
        }
        const size_t size = file.bytes.size();
        if (!file.regular || (size != BankBytes / 2 && size < BankBytes)) {
            e.status = RomLoadFailureStatus;
            return;
        }
        std::memcpy(e.banks[rom.bank], file.bytes.data(), std::min(size, BankBytes));
        e.writable[rom.bank] = 0;
    }
    if (!os_line) {
        e.status = RomLoadFailureStatus;  // the OS path is empty
        return;
    }
    const Named os = Look(os_name);
    if (!os.known) {
        e.known = false;
        return;
    }
    if (!os.regular || os.bytes.size() < BankBytes) {
        e.status = RomLoadFailureStatus;
        return;
    }
    e.os.assign(os.bytes.begin(), os.bytes.begin() + BankBytes);
}

// After a load, as it finishes (either way).
void CheckLoad(int status)
{
    for (int b = 0; b < 16; ++b) {
        if (!Expected.named[b]) {
            FUZZ_CHECK(RomWritable[b] == 1, "bank %d, which no usable line names, became ROM", b);
            FUZZ_CHECK(std::memcmp(RomBanks[b], SentinelBanks[b], BankBytes) == 0,
                       "bank %d, which no usable line names, was written", b);
        }
    }
    FUZZ_CHECK(std::memcmp(MainMemory, SentinelMemory, 0x8000) == 0, "RAM below 0x8000 changed");
    if (!Expected.known)
        return;
    FUZZ_CHECK(status == Expected.status, "LoadRoms ended with status %d, expected %d", status,
               Expected.status);
    for (int b = 0; b < 16; ++b) {
        FUZZ_CHECK(RomWritable[b] == Expected.writable[b], "bank %d writable %d, expected %d", b,
                   RomWritable[b], Expected.writable[b]);
        FUZZ_CHECK(std::memcmp(RomBanks[b], Expected.banks[b], BankBytes) == 0,
                   "bank %d does not hold what the lines put there", b);
    }
    if (status == 0) {
        FUZZ_CHECK(std::memcmp(MainMemory + 0xC000, Expected.os.data(), BankBytes) == 0,
                   "the OS ROM is not the OS image");
        FUZZ_CHECK(std::memcmp(MainMemory + 0x8000, RomBanks[15], BankBytes) == 0 &&
                       PagedRomSelect == 15 && PagedRomDirty == 0,
                   "bank 15 is not paged in");
    }
}

// The plain host services but for the end of the program, which throws
// its status back to LLVMFuzzerTestOneInput.
struct ProgramEnded {
    int status;
};

HostServices Services;

void Initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::MakeDirectory(Start());
    fuzz::MakeDirectory(Start() + "/config");
    fuzz::MakeDirectory(Start() + "/roms");
    FUZZ_CHECK(SetDefaultPaths(Start().c_str()) == 1, "default paths");
    for (int b = 0; b < 16; ++b)
        for (size_t i = 0; i < BankBytes; ++i)
            SentinelBanks[b][i] = static_cast<uint8_t>(0xA5 ^ b ^ (i * 13));
    for (size_t i = 0; i < sizeof SentinelMemory; ++i)
        SentinelMemory[i] = static_cast<uint8_t>(0x3C ^ (i * 5) ^ (i >> 9));
    for (int f = 0; f < MaxFiles; ++f)
        for (size_t i = 0; i < MaxFileSize; ++i)
            FileBytes[f].push_back(FileByte(f, i));
    Services = *PlainHostServices();
    Services.EndProgram = [](int status) { throw ProgramEnded{status}; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string header = input.substr(0, newline);
    const std::string text = newline == std::string::npos ? "" : input.substr(newline + 1);

    // The files: as many as the header gives sizes, the rest removed.
    std::vector<size_t> sizes;
    const char* p = header.c_str();
    while (sizes.size() < MaxFiles) {
        while (*p == ' ')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            break;
        size_t value = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            value = std::min<size_t>(value * 10 + static_cast<size_t>(*p - '0'), MaxFileSize);
        sizes.push_back(value);
    }
    for (int i = 0; i < MaxFiles; ++i) {
        const std::string path = Start() + "/roms/r" + std::to_string(i);
        if (static_cast<size_t>(i) >= sizes.size()) {
            std::remove(path.c_str());
            continue;
        }
        fuzz::WriteBytes(path, FileBytes[i].data(), sizes[static_cast<size_t>(i)]);
    }
    fuzz::WriteBytes(Start() + "/config/romimg.rc", reinterpret_cast<const uint8_t*>(text.data()),
                     text.size());
    Predict(text);

    InstallHostServices(&Services);
    ResetPlainHost();
    std::memcpy(RomBanks, SentinelBanks, sizeof RomBanks);
    for (int& writable : RomWritable)
        writable = 1;
    std::memcpy(MainMemory, SentinelMemory, sizeof SentinelMemory);
    PagedRomSelect = 3;
    PagedRomDirty = 0;
    int status = 0;
    try {
        LoadRoms();
    } catch (const ProgramEnded& end) {
        status = end.status;
    }
    InstallHostServices(nullptr);
    FUZZ_CHECK(status == 0 || status == RomLoadFailureStatus, "LoadRoms ended with status %d",
               status);
    CheckLoad(status);
    return 0;
}
