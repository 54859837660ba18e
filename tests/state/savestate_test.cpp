// Save states at the machine level: the file's layout read by a parser of
// the tests' own, round trips that must continue exactly as an
// uninterrupted run, and the reader's checks on bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "disc/disc_builder.h"
#include "disc/discimage.h"
#include "state/savestate.h"
#include "core/stateio.h"
#include "state/state_machine.h"
#include "video/teletext.h"
#include "video/video.h"

using namespace state_machine;

namespace {

// ---- The tests' own reading of the container ----------------------------

struct Chunk {
    unsigned id;
    size_t offset;  // of the chunk's head in the file
    std::vector<uint8_t> data;
};

unsigned Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Splits a whole, well-formed file into its chunks; fails the test (and
// returns what it has) on anything else.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& file)
{
    std::vector<Chunk> out;
    EXPECT_GE(file.size(), 12u);
    if (file.size() < 12)
        return out;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 10),
              std::string("UEF File!\0", 10));
    EXPECT_EQ(file[10], 0x0A);
    EXPECT_EQ(file[11], 0x00);
    size_t p = 12;
    while (p < file.size()) {
        EXPECT_LE(p + 6, file.size());
        if (p + 6 > file.size())
            break;
        const unsigned id = Le16(&file[p]);
        const uint32_t n = Le32(&file[p + 2]);
        EXPECT_LE(p + 6 + n, file.size()) << "chunk at " << p;
        if (p + 6 + n > file.size())
            break;
        out.push_back({id, p, std::vector<uint8_t>(file.begin() + p + 6, file.begin() + p + 6 + n)});
        p += 6 + n;
    }
    return out;
}

const Chunk* Find(const std::vector<Chunk>& chunks, unsigned id, int nth = 0)
{
    for (const Chunk& c : chunks)
        if (c.id == id && nth-- == 0)
            return &c;
    return nullptr;
}

std::vector<uint8_t> Join(const std::vector<Chunk>& chunks)
{
    std::vector<uint8_t> f = {'U', 'E', 'F', ' ', 'F', 'i', 'l', 'e', '!', 0, 0x0A, 0};
    for (const Chunk& c : chunks) {
        f.push_back(static_cast<uint8_t>(c.id));
        f.push_back(static_cast<uint8_t>(c.id >> 8));
        const uint32_t n = static_cast<uint32_t>(c.data.size());
        for (int i = 0; i < 4; ++i)
            f.push_back(static_cast<uint8_t>(n >> (8 * i)));
        f.insert(f.end(), c.data.begin(), c.data.end());
    }
    return f;
}

std::vector<uint8_t> Save(StateChunks which = StateChunks::WithOwn)
{
    testing::internal::CaptureStdout();
    std::vector<uint8_t> s = SerialiseMachineState(which);
    testing::internal::GetCapturedStdout();
    return s;
}

bool Load(const std::vector<uint8_t>& file, std::string* reason = nullptr)
{
    std::string why;
    testing::internal::CaptureStdout();
    const bool ok = RestoreMachineState(file.data(), file.size(), &why);
    testing::internal::GetCapturedStdout();
    if (reason)
        *reason = why;
    return ok;
}

// Where two serialisations first differ, by chunk, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a == b)
        return "none";
    const std::vector<Chunk> ca = Chunks(a), cb = Chunks(b);
    for (size_t i = 0; i < std::min(ca.size(), cb.size()); ++i) {
        if (ca[i].id != cb[i].id || ca[i].data.size() != cb[i].data.size())
            return "chunk " + std::to_string(i) + " differs in id or length";
        for (size_t k = 0; k < ca[i].data.size(); ++k)
            if (ca[i].data[k] != cb[i].data[k]) {
                char text[120];
                std::snprintf(text, sizeof text, "chunk %zu (0x%04X) byte %zu: %02X vs %02X", i,
                              ca[i].id, k, ca[i].data[k], cb[i].data[k]);
                return text;
            }
    }
    return "chunk counts " + std::to_string(ca.size()) + " and " + std::to_string(cb.size());
}

// ---- The machine ------------------------------------------------------------

struct Key {
    int row, column;
};
constexpr Key Shift{0, 0}, Return{4, 9}, F1{7, 1}, F2{7, 2}, F8{7, 6}, Star{4, 8};

Key CharKey(char c)
{
    switch (c) {
    case '0': return {2, 7};
    case '1': return {3, 0};
    case '2': return {3, 1};
    case '3': return {1, 1};
    case '4': return {1, 2};
    case '5': return {1, 3};
    case 'A': return {4, 1};
    case 'R': return {3, 3};
    case 'T': return {2, 3};
    case '\n': return Return;
    default: ADD_FAILURE() << "no key for " << c; return Return;
    }
}

constexpr int64_t KeyHold = 120000;  // 60 ms

void Press(Key k, bool shift = false)
{
    if (shift)
        MatrixKeyDown(Shift.row, Shift.column);
    MatrixKeyDown(k.row, k.column);
    RunFor(KeyHold);
    MatrixKeyUp(k.row, k.column);
    if (shift)
        MatrixKeyUp(Shift.row, Shift.column);
    RunFor(KeyHold);
}

void Type(const std::string& text)
{
    for (char c : text) {
        if (c == '*')
            Press(Star, true);
        else
            Press(CharKey(c));
    }
}

// The mode 7 screen as text (the test OS keeps it at 0x7C00).
std::string ScreenText()
{
    std::string s;
    for (int i = 0; i < 1000; ++i) {
        const uint8_t c = MainMemory[0x7C00 + i] & 0x7F;
        s += c >= 32 && c < 127 ? static_cast<char>(c) : ' ';
    }
    return s;
}

class StateTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(MakeTree(dir.path(), RAVLOX_TESTOS_ROM));
        testing::internal::CaptureStdout();
        FreshMachine();
        testing::internal::GetCapturedStdout();
        // The test OS sets itself up and starts its 100 Hz count.
        RunFor(1000000);
    }
    void TearDown() override
    {
        InstallHostServices(nullptr);
        for (int d = 0; d < DiscDrives; ++d) {
            EmptyDrive(d);
            DriveImagePath[d][0] = 0;
        }
    }

    // An 80-track single-sided image of patterned sectors, in the folder.
    std::string MakeDisc(const std::string& name, uint8_t seed, bool double_sided = false)
    {
        disc_builder::Side side0, side1;
        side0.FillPattern(seed);
        side1.FillPattern(static_cast<uint8_t>(seed + 1));
        disc_builder::Catalogue cat;
        cat.title = "STATE";
        side0.WriteCatalogue(cat);
        side1.WriteCatalogue(cat);
        const std::string path = dir / name;
        EXPECT_TRUE(disc_builder::SaveImage(path, double_sided
                                                      ? disc_builder::DoubleSidedImage(side0, side1)
                                                      : disc_builder::SingleSidedImage(side0)));
        return path;
    }

    void Insert(const std::string& path)
    {
        testing::internal::CaptureStdout();
        const bool dsd = path.size() > 4 && (path.back() == 'd' || path.back() == 'D') &&
                         (path[path.size() - 3] == 'd' || path[path.size() - 3] == 'D');
        const int ok = dsd ? LoadDoubleSidedImage(path.c_str(), 0, 80)
                           : LoadSingleSidedImage(path.c_str(), 0, 0, 80);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1);
    }
};

struct RunRecord {
    std::vector<uint8_t> state;    // the whole machine, our own chunk too
    std::vector<uint8_t> memory;   // all 64 KB
    std::vector<uint8_t> samples;  // everything handed to the host
    std::vector<uint8_t> screen;   // the host picture
};

RunRecord RunOn(int64_t cycles, int batch)
{
    PlainHost.captured_samples.clear();
    PlainHost.capture_samples = true;
    std::memset(PlainHost.screen, 0, sizeof PlainHost.screen);
    ForgetTeletextRows();  // wiped from outside: every row is drawn again
    RunFor(cycles, batch);
    RunRecord r;
    r.memory.assign(MainMemory, MainMemory + 0x10000);
    r.samples = PlainHost.captured_samples;
    r.screen.assign(&PlainHost.screen[0][0], &PlainHost.screen[0][0] + sizeof PlainHost.screen);
    r.state = Save();
    PlainHost.capture_samples = false;
    return r;
}

// The strongest check: a state saved now and restored (after the machine
// has gone on and been disturbed) runs on exactly as the machine did
// without the interruption: the same memory, samples, picture and every
// chip's state, our own chunk included.
void ExpectExactRoundTrip(int64_t cycles, const std::function<void()>& disturb = nullptr)
{
    const std::vector<uint8_t> saved = Save();
    // Saving changes nothing, and restoring gives the same bytes back.
    ASSERT_TRUE(Save() == saved);
    const RunRecord straight = RunOn(cycles, 2048);
    ASSERT_NE(straight.state, saved);  // the machine did move on
    ASSERT_GT(straight.samples.size(), static_cast<size_t>(cycles / 50));

    RunFor(777777);
    if (disturb)
        disturb();
    ASSERT_TRUE(Load(saved));
    const std::vector<uint8_t> again = Save();
    ASSERT_TRUE(again == saved) << FirstDifference(again, saved);
    const RunRecord resumed = RunOn(cycles, 777);

    EXPECT_TRUE(resumed.state == straight.state) << FirstDifference(resumed.state, straight.state);
    EXPECT_TRUE(resumed.memory == straight.memory);
    EXPECT_EQ(resumed.samples.size(), straight.samples.size());
    EXPECT_TRUE(resumed.samples == straight.samples);
    EXPECT_TRUE(resumed.screen == straight.screen);
}

constexpr int64_t TwoSeconds = 4000000;

void SpillRecord(const std::string& dir, const RunRecord& r)
{
    ASSERT_TRUE(Spill(dir + "/resumed.state", r.state));
    ASSERT_TRUE(Spill(dir + "/resumed.memory", r.memory));
    ASSERT_TRUE(Spill(dir + "/resumed.samples", r.samples));
    ASSERT_TRUE(Spill(dir + "/resumed.screen", r.screen));
}

RunRecord SlurpRecord(const std::string& dir)
{
    RunRecord r;
    r.state = Slurp(dir + "/resumed.state");
    r.memory = Slurp(dir + "/resumed.memory");
    r.samples = Slurp(dir + "/resumed.samples");
    r.screen = Slurp(dir + "/resumed.screen");
    return r;
}

// The same check across processes: the state goes to a file, and a new
// run of this program (DISABLED_StateResume.InANewProcess, below) builds a
// machine of its own, runs it a while, loads the file and runs on; what it
// ends with must be what this machine ends with, uninterrupted.
void ExpectExactResumeInANewProcess(const std::string& dir, int64_t cycles)
{
    const std::vector<uint8_t> saved = Save();
    ASSERT_TRUE(Spill(dir + "/resume.uef", saved));
    const RunRecord straight = RunOn(cycles, 2048);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = "RAVLOX_STATE_RESUME='" + dir + "' RAVLOX_STATE_CYCLES=" +
                                std::to_string(cycles) + " '" + self +
                                "' --gtest_also_run_disabled_tests"
                                " --gtest_filter=DISABLED_StateResume.InANewProcess >'" +
                                dir + "/resume.log' 2>&1";
    if (std::system(command.c_str()) != 0) {
        const std::vector<uint8_t> log = ReadFile(dir + "/resume.log");
        FAIL() << "the new process failed:\n" << std::string(log.begin(), log.end());
    }
    const RunRecord resumed = SlurpRecord(dir);
    ASSERT_FALSE(resumed.state.empty());
    EXPECT_TRUE(resumed.state == straight.state) << FirstDifference(resumed.state, straight.state);
    EXPECT_TRUE(resumed.memory == straight.memory);
    EXPECT_EQ(resumed.samples.size(), straight.samples.size());
    EXPECT_TRUE(resumed.samples == straight.samples);
    EXPECT_TRUE(resumed.screen == straight.screen);
}

}  // namespace

// ---- The layout -------------------------------------------------------------

TEST_F(StateTest, ChunksComeInTheirOrderWithTheirLengths)
{
    for (StateChunks which : {StateChunks::StandardOnly, StateChunks::WithOwn}) {
        const std::vector<Chunk> chunks = Chunks(Save(which));
        std::vector<std::pair<unsigned, size_t>> want = {
            {0x046C, 16}, {0x046A, 16}, {0x0460, 16}, {0x0461, 2}, {0x0462, 32768}};
        // Every bank but the OS's (loaded into 0xC000) and bank 12's ROM is
        // sideways RAM.
        for (int b = 0; b < 16; ++b)
            if (b != 12)
                want.push_back({0x0466, 16385});
        for (auto c : std::vector<std::pair<unsigned, size_t>>{
                 {0x0468, 47}, {0x0467, 22}, {0x0467, 22}, {0x046B, 20}, {0x046E, 613}})
            want.push_back(c);
        if (which == StateChunks::WithOwn) {
            want.push_back({0x0470, 2880});  // version 2's size, as docs/state-files.md gives it
            EXPECT_EQ(StateExactChunkSize(), 2880u);
        }
        ASSERT_EQ(chunks.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(chunks[i].id, want[i].first) << "chunk " << i;
            EXPECT_EQ(chunks[i].data.size(), want[i].second) << "chunk " << i;
        }
        const uint8_t creator[16] = {'R', 'a', 'v', 'l', 'o', 'x', '-', 'G',
                                     'P', '2', 'X', 0,   '.', '.', 0,   5};
        EXPECT_EQ(0, std::memcmp(chunks[0].data.data(), creator, 16));
        EXPECT_EQ(chunks[1].data, std::vector<uint8_t>(16, 0));
        int bank = 0;
        for (const Chunk& c : chunks)
            if (c.id == 0x0466) {
                if (bank == 12)
                    ++bank;
                EXPECT_EQ(c.data[0], bank);
                EXPECT_EQ(0, std::memcmp(c.data.data() + 1, RomBanks[bank], 0x4000));
                ++bank;
            }
        if (which == StateChunks::WithOwn) {
            EXPECT_EQ(Le16(Find(chunks, 0x0470)->data.data()), StateExactVersion);
        }
    }
}

TEST_F(StateTest, EachChipsFieldsSitWhereTheFormatPutsThem)
{
    ProgramCounter = 0x1234;
    Accumulator = 0xA1;
    XReg = 0xB2;
    YReg = 0xC3;
    StackReg = 0xD4;
    PSR = 0x65;
    CycleCount = 0x123456789ALL;
    NmiLatch = 1;
    WriteMemory(0xFE30, 5);
    VideoULA_Palette[3] = 0x0A ^ 7;  // the processor wrote 0x3A
    CRTC_ScanLinesPerChar = 0x13;
    CRTC_Control = 0x0E;
    SetViaTimer1c(SysVia, SysViaKind, 1001);
    SysVia.timer1l = 0x4321;
    SetViaTimer2c(UserVia, UserViaKind, 0x200);
    UserVia.timer2l = 0x0789;
    UserVia.acr = 0x40;
    UserVia.ier = 0x22;
    TonePeriod[0] = 0x3FE;
    TonePeriod[2] = 0x101;
    Attenuation[1] = 9;
    Attenuation[3] = 4;
    NoiseShift = 2;
    NoiseWhite = 1;
    DataTarget = 0;
    SoundChannels[3].Counter = 0x1234;
    SoundChannels[0].Counter = 0x55;
    const std::string disc = MakeDisc("fields.ssd", 3);
    Insert(disc);
    Disc8271Trigger = CycleCount + 777;
    ThisCommand = 0x53;
    NParamsInThisCommand = 3;
    PresentParam = 2;
    std::memset(Disc8271Params, 0, sizeof Disc8271Params);
    Disc8271Params[1] = 0x44;
    StatusReg = 0x10;
    ResultReg = 0x18;
    DataReg = 0x3C;
    Internal_BadTracks[1][0] = 0x21;
    TransferState.SectorsLeft = 6;
    TransferState.ByteIndex = 0x80;

    const std::vector<Chunk> chunks = Chunks(Save(StateChunks::StandardOnly));
    const std::vector<uint8_t>& cpu = Find(chunks, 0x0460)->data;
    EXPECT_EQ(cpu, (std::vector<uint8_t>{0x34, 0x12, 0xA1, 0xB2, 0xC3, 0xD4, 0x65, 0x9A, 0x78,
                                         0x56, 0x34, IrqSources, NmiSources, 1, 0, 0}));
    EXPECT_EQ(Find(chunks, 0x0461)->data, (std::vector<uint8_t>{5, 0}));
    EXPECT_EQ(0, std::memcmp(Find(chunks, 0x0462)->data.data(), MainMemory, 0x8000));

    const std::vector<uint8_t>& video = Find(chunks, 0x0468)->data;
    EXPECT_EQ(video[9], 0x13);
    EXPECT_EQ(video[18], VideoULA_ControlReg);
    EXPECT_EQ(video[19 + 3], 0x0A);
    EXPECT_EQ(video[41], 0x0E);
    for (int i : {35, 36, 37, 38, 39, 40, 42, 43, 44, 45, 46})
        EXPECT_EQ(video[i], 0) << i;

    const std::vector<uint8_t>& sys = Find(chunks, 0x0467, 0)->data;
    const std::vector<uint8_t>& user = Find(chunks, 0x0467, 1)->data;
    EXPECT_EQ(sys[0], 0);
    EXPECT_EQ(user[0], 1);
    EXPECT_EQ(Le16(&sys[7]), 500u);  // 1001 cycles, in 1 MHz ticks
    EXPECT_EQ(Le16(&sys[9]), 0x4321u);
    EXPECT_EQ(sys[21], IC32State);
    EXPECT_EQ(Le16(&user[11]), 0x100u);
    EXPECT_EQ(Le16(&user[13]), 0x0789u);
    EXPECT_EQ(user[15], 0x40);
    EXPECT_EQ(user[18], 0x22);
    EXPECT_EQ(user[21], 0);

    const std::vector<uint8_t>& sound = Find(chunks, 0x046B)->data;
    EXPECT_EQ(Le16(&sound[0]), 0x3FEu);
    EXPECT_EQ(Le16(&sound[4]), 0x101u);
    EXPECT_EQ(sound[7], 9);
    EXPECT_EQ(sound[9], 2 | 4);
    EXPECT_EQ(sound[10], 4);
    EXPECT_EQ(sound[11], 2);  // channel 0 is stored as 2
    EXPECT_EQ(Le16(&sound[12]), 0x1234u);
    EXPECT_EQ(Le16(&sound[18]), 0x55u);

    const std::vector<uint8_t>& fdc = Find(chunks, 0x046E)->data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fdc.data())), disc);
    EXPECT_EQ(fdc[255], 0);
    EXPECT_EQ(std::vector<uint8_t>(fdc.begin() + 256, fdc.begin() + 512), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(Le32(&fdc[512]), 777u);
    EXPECT_EQ(fdc[531], 0x21);  // drive 1's first bad track
    EXPECT_EQ(Le32(&fdc[533]), 0x53u);
    EXPECT_EQ(Le32(&fdc[537]), 3u);
    EXPECT_EQ(Le32(&fdc[541]), 2u);
    EXPECT_EQ(fdc[545 + 1], 0x44);
    EXPECT_EQ(Le32(&fdc[561]), 1u);  // drive 0's heads
    EXPECT_EQ(Le32(&fdc[605]), 6u);  // sectors left
    EXPECT_EQ(Le32(&fdc[609]), 0x80u);

    Disc8271Trigger = NoDeadline;
    EXPECT_EQ(Le32(&Find(Chunks(Save()), 0x046E)->data[512]), 0x7FFFFFFFu);
}

TEST_F(StateTest, NoWritableBankMeansNoSidewaysChunk)
{
    for (int& w : RomWritable)
        w = 0;
    const std::vector<Chunk> chunks = Chunks(Save());
    EXPECT_EQ(Find(chunks, 0x0466), nullptr);
    EXPECT_NE(Find(chunks, 0x0468), nullptr);
}

TEST_F(StateTest, ADirtyPagedBankIsSavedAsItStands)
{
    WriteMemory(0xFE30, 4);
    WriteMemory(0x8100, 0x5A);
    ASSERT_EQ(PagedRomDirty, 1);
    const std::vector<Chunk> chunks = Chunks(Save());
    const Chunk* bank4 = nullptr;
    for (const Chunk& c : chunks)
        if (c.id == 0x0466 && c.data[0] == 4)
            bank4 = &c;
    ASSERT_NE(bank4, nullptr);
    EXPECT_EQ(bank4->data[1 + 0x100], 0x5A);
}

// ---- Round trips --------------------------------------------------------------

TEST_F(StateTest, Mode7WithTypingRoundTripsExactly)
{
    Type("A1");
    // Saved with a key held down and the machine mid-field.
    MatrixKeyDown(2, 3);
    RunFor(3001);
    ExpectExactRoundTrip(TwoSeconds, [] {
        MatrixKeyUp(2, 3);
        MatrixKeyDown(4, 1);
    });
    EXPECT_TRUE(MatrixKeyIsDown(2, 3));
    MatrixKeyUp(2, 3);
}

TEST_F(StateTest, BitmapModeWithToneAndNoiseRoundTripsExactly)
{
    Press(F2);   // mode 2
    Press(F8);   // a tone on channel 0
    Press(F1, true);  // white noise
    RunFor(12345);
    ASSERT_NE(Attenuation[NoiseChannel], 15);
    ASSERT_EQ(NoiseWhite, 1);
    ExpectExactRoundTrip(TwoSeconds, [] { SoundChipWrite(0x9F); });
    // And it was sound: more than one level.
    PlainHost.captured_samples.clear();
    PlainHost.capture_samples = true;
    RunFor(100000);
    const std::vector<uint8_t>& made = PlainHost.captured_samples;
    EXPECT_GT(std::count_if(made.begin(), made.end(), [&](uint8_t v) { return v != made[0]; }), 100);
}

// The test OS's answer to a read of `count` sectors from track 2, sector 3
// of the image: the result, the 16-bit sum of the bytes and the first four.
std::string ReadAnswer(const std::string& disc, int count)
{
    const std::vector<uint8_t> image = ReadFile(disc);
    const size_t first = 2 * 2560 + 3 * 256;
    unsigned sum = 0;
    for (size_t i = first; i < first + static_cast<size_t>(count) * 256; ++i)
        sum += image[i];
    char line[64];
    std::snprintf(line, sizeof line, "RES 00 SUM %04X %02X %02X %02X %02X", sum & 0xFFFF,
                  image[first], image[first + 1], image[first + 2], image[first + 3]);
    return line;
}

// Types a read of five sectors and stops the machine in the middle of it:
// sectors done and to come, mid-sector.
void StopMidRead()
{
    Type("*R020305");
    MatrixKeyDown(Return.row, Return.column);
    int64_t guard = 0;
    while (!(TransferState.SectorsLeft >= 1 && TransferState.SectorsLeft <= 3 &&
             TransferState.ByteIndex >= 100 && (StatusReg & Disc8271Busy)) &&
           guard++ < 20000000)
        RunInstructions(1);
    ASSERT_GE(TransferState.SectorsLeft, 1);
    MatrixKeyUp(Return.row, Return.column);
}

TEST_F(StateTest, ASoundChipNeverWrittenComesBackAsItWas)
{
    // Nothing has written the chip since power-on, so its generators'
    // derived fields (level, half period, steady level) were never worked
    // out from its registers. A channel turned up after the load, its period
    // still unset, must sound as it would have without the load.
    for (SoundChannel& ch : SoundChannels)
        ch = SoundChannel{};  // as at power-on: all zero, nothing derived
    for (int& p : TonePeriod)
        p = 0;
    for (int& a : Attenuation)
        a = 0;
    const std::vector<uint8_t> saved = Save();
    const auto turn_up_and_run = [] {
        SoundChipWrite(0x90);  // channel 0 loudest
        SoundChipWrite(0xB0);  // channel 1 loudest
        return RunOn(TwoSeconds / 4, 2048);
    };
    const RunRecord straight = turn_up_and_run();
    ASSERT_TRUE(Load(saved));
    const RunRecord resumed = turn_up_and_run();
    EXPECT_TRUE(resumed.samples == straight.samples);
    EXPECT_TRUE(resumed.state == straight.state) << FirstDifference(resumed.state, straight.state);
}

TEST_F(StateTest, DiscReadInTheMiddleRoundTripsWithTheRightBytes)
{
    const std::string disc = MakeDisc("game.ssd", 9);
    Insert(disc);
    StopMidRead();
    ExpectExactRoundTrip(TwoSeconds, [] { Disc8271Reset(); });
    const std::string text = ScreenText();
    EXPECT_NE(text.find(ReadAnswer(disc, 5)), std::string::npos) << ReadAnswer(disc, 5) << " not in " << text;
}

// From the standard chunks alone the transfer goes on from its logical
// place (track, sector number, byte), its sector found again on the disc.
TEST_F(StateTest, DiscReadInTheMiddleGoesOnFromTheStandardChunks)
{
    const std::string disc = MakeDisc("plain.ssd", 11);
    Insert(disc);
    StopMidRead();
    const std::vector<uint8_t> plain = Save(StateChunks::StandardOnly);
    RunFor(100000);
    EmptyDrive(0);
    Disc8271Reset();
    ASSERT_TRUE(Load(plain));
    EXPECT_GE(TransferState.SectorIndex, 0);
    EXPECT_EQ(TransferState.Drive, 0);
    RunFor(TwoSeconds / 4);
    const std::string text = ScreenText();
    EXPECT_NE(text.find(ReadAnswer(disc, 5)), std::string::npos) << ReadAnswer(disc, 5) << " not in " << text;
}

TEST_F(StateTest, ViaTimersMidCountAndJustAfterAReloadRoundTripExactly)
{
    // The User VIA: timer 1 free running, timer 2 one shot, no interrupts.
    UserViaWrite(11, 0x40);
    UserViaWrite(4, 0xE8);
    UserViaWrite(5, 0x03);
    UserViaWrite(8, 0x10);
    UserViaWrite(9, 0x27);
    RunFor(5000);
    ExpectExactRoundTrip(TwoSeconds / 4);
    // Just after the System VIA's timer 1 reloaded: its counter is more than
    // the chunk's 16 bits hold.
    int64_t guard = 0;
    while (ViaTimer1c(SysVia) <= 2 * SysVia.timer1l && guard++ < 1000000)
        RunInstructions(1);
    ASSERT_GT(ViaTimer1c(SysVia), 2 * SysVia.timer1l);
    ExpectExactRoundTrip(TwoSeconds / 4);
}

TEST_F(StateTest, SelectedDirtySidewaysRamRoundTripsExactly)
{
    WriteMemory(0xFE30, 6);
    for (int i = 0; i < 64; ++i)
        WriteMemory(static_cast<uint16_t>(0x9000 + i), static_cast<uint8_t>(i * 3));
    ASSERT_EQ(PagedRomDirty, 1);
    ExpectExactRoundTrip(TwoSeconds / 4, [] {
        WriteMemory(0xFE30, 12);
        std::memset(RomBanks[6], 0xEE, 0x4000);
    });
    EXPECT_EQ(PagedRomSelect, 6);
    EXPECT_EQ(MainMemory[0x9000 + 5], 15);
}

TEST_F(StateTest, AStandardOnlyStateLoadsAndRuns)
{
    Type("A");
    const std::string before = ScreenText();
    const std::vector<uint8_t> plain = Save(StateChunks::StandardOnly);
    FreshMachine();
    ASSERT_TRUE(Load(plain));
    EXPECT_EQ(ScreenText(), before);
    // The test OS goes on echoing the keys typed.
    const auto count_t = [] {
        const std::string text = ScreenText();
        return std::count(text.begin(), text.end(), 'T');
    };
    const auto before_t = count_t();
    Type("T");
    EXPECT_EQ(count_t(), before_t + 1);
}

// ---- The format's edge cases ------------------------------------------------

TEST_F(StateTest, Bank12RomSelectedRestoresWithItsRom)
{
    WriteMemory(0xFE30, 12);
    const std::vector<uint8_t> s = Save();
    WriteMemory(0xFE30, 3);
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(PagedRomSelect, 12);
    EXPECT_EQ(std::vector<uint8_t>(MainMemory + 0x8000, MainMemory + 0xC000), Bank12Rom());
}

TEST_F(StateTest, A1001CycleCounterIsStoredAs500AndRestoredAs1000)
{
    SetViaTimer1c(UserVia, UserViaKind, 1001);
    const std::vector<uint8_t> s = Save(StateChunks::StandardOnly);
    EXPECT_EQ(Le16(&Find(Chunks(s), 0x0467, 1)->data[7]), 500u);
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(ViaTimer1c(UserVia), 1000);
}

TEST_F(StateTest, DiscPathsAreReopenedOnlyWhenTheyNameAnImage)
{
    const std::string ssd = MakeDisc("here.ssd", 1);
    const std::string dsd = MakeDisc("BOTH.DSD", 2, true);
    const std::string other = MakeDisc("notes.txt", 3);
    struct Case {
        std::string path;
        int loaded;  // drive 0 holds the image afterwards
        int heads;
    };
    const Case cases[] = {
        {ssd, 1, 1},
        {dsd, 1, 2},                       // capitals: double sided
        {dir / "gone.ssd", 0, 1},          // no longer there
        {other, 0, 1},                     // not a disc image's name
        {dir.path(), 0, 1},                // a folder
    };
    Insert(ssd);
    ThisCommand = 0x13;  // a field only the disc chunk's full read restores
    TransferState.SectorsLeft = 4;
    const std::vector<Chunk> base = Chunks(Save(StateChunks::StandardOnly));
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = base;
        std::vector<uint8_t>& fdc = const_cast<Chunk*>(Find(chunks, 0x046E))->data;
        std::fill(fdc.begin(), fdc.begin() + 256, 0);
        std::memcpy(fdc.data(), c.path.c_str(), c.path.size());
        fdc[577] = 1;  // the write tab of drive 0
        ASSERT_TRUE(Load(Join(chunks)));
        EXPECT_EQ(!DriveTracks[0][0][0].Sectors.empty(), c.loaded == 1) << c.path;
        EXPECT_EQ(DriveImagePath[0][0] != 0, c.loaded == 1) << c.path;
        EXPECT_EQ(DriveHeads[0], c.heads) << c.path;
        EXPECT_EQ(DriveWritable[0], c.loaded) << c.path;
        // Without its image the controller keeps its reset state.
        EXPECT_EQ(ThisCommand, c.loaded ? 0x13 : -1) << c.path;
        EXPECT_EQ(NmiSources & 1, 0) << c.path;
    }
}

TEST_F(StateTest, APathThatDoesNotEndWithinItsBytesNamesNothing)
{
    std::vector<Chunk> chunks = Chunks(Save(StateChunks::StandardOnly));
    std::vector<uint8_t>& fdc = const_cast<Chunk*>(Find(chunks, 0x046E))->data;
    std::fill(fdc.begin(), fdc.begin() + 256, 'x');
    const std::string ssd = MakeDisc("drive1.ssd", 5);
    std::memcpy(&fdc[256], ssd.c_str(), ssd.size() + 1);
    ASSERT_TRUE(Load(Join(chunks)));
    EXPECT_EQ(DriveImagePath[0][0], 0);
    EXPECT_TRUE(DriveTracks[0][0][0].Sectors.empty());
    EXPECT_EQ(std::string(DriveImagePath[1]), ssd);
}

TEST_F(StateTest, AnUnknownChunkBetweenKnownOnesIsSkipped)
{
    const std::vector<uint8_t> s = Save();
    std::vector<Chunk> chunks = Chunks(s);
    const auto video = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.id == 0x0468; });
    chunks.insert(video, Chunk{0x1234, 0, std::vector<uint8_t>(40, 0xC3)});
    RunFor(100000);
    ASSERT_TRUE(Load(Join(chunks)));
    const std::vector<uint8_t> again = Save();
    EXPECT_TRUE(again == s) << FirstDifference(again, s);
}

// ---- Bad files ----------------------------------------------------------------

TEST_F(StateTest, FilesThatAreNotWholeLeaveTheMachineUntouched)
{
    const std::vector<uint8_t> good = Save();
    RunFor(50000);
    const std::vector<uint8_t> before = Save();
    const std::vector<Chunk> chunks = Chunks(good);
    // Every cut inside a chunk's head or data, at each chunk.
    std::vector<size_t> cuts = {0, 5, 9, 10, 11};
    for (const Chunk& c : chunks) {
        const size_t end = c.offset + 6 + c.data.size();
        for (size_t cut : {c.offset + 1, c.offset + 5, c.offset + 6, c.offset + 7,
                           c.offset + 6 + c.data.size() / 2, end - 1})
            if (cut < end && cut < good.size())
                cuts.push_back(cut);
    }
    for (size_t cut : cuts) {
        std::string reason;
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_FALSE(Load(part, &reason)) << "cut at " << cut;
        EXPECT_FALSE(reason.empty()) << "cut at " << cut;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        ASSERT_TRUE(Save() == before) << "cut at " << cut;
    }
    std::string reason;
    EXPECT_FALSE(Load(std::vector<uint8_t>{'U', 'E', 'F', ' ', 'F'}, &reason));
    EXPECT_EQ(reason, "This file is not an UEF File!");
    EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.begin() + 11), &reason));
    EXPECT_NE(reason.find("truncated"), std::string::npos) << reason;
}

// A file without one of the chunks every state we write holds is no
// machine: loading it would throw the running one away for a part-reset
// one. Each is refused, naming what is missing, and the machine is as it was.
TEST_F(StateTest, AFileWithoutEveryChipsChunkIsRefusedNamingWhatIsMissing)
{
    Type("AT");
    const std::vector<uint8_t> good = Save();
    const std::vector<Chunk> chunks = Chunks(good);
    const auto without = [&chunks](std::initializer_list<unsigned> ids, int via = -1) {
        std::vector<Chunk> kept;
        for (const Chunk& c : chunks) {
            const bool dropped = std::find(ids.begin(), ids.end(), c.id) != ids.end() &&
                                 (c.id != 0x0467 || via < 0 || c.data[0] == via);
            if (!dropped)
                kept.push_back(c);
        }
        return Join(kept);
    };
    // A tape image: the container with chunks of its own (0x0100 data,
    // 0x0110 carrier tone) and nothing of a machine.
    std::vector<uint8_t> tape = Join({});
    for (const int b : {0x00, 0x01, 3, 0, 0, 0, 0x41, 0x42, 0x43, 0x10, 0x01, 2, 0, 0, 0, 0x20, 0x00})
        tape.push_back(static_cast<uint8_t>(b));
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* says;
    };
    const Case cases[] = {
        {"a header alone", Join({}), "processor (0x0460), paged ROM select (0x0461), main memory"},
        {"a tape image", tape, "no processor (0x0460)"},
        {"cut before the video chunk",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(Find(chunks, 0x0468)->offset)),
         "no video (0x0468), System VIA (0x0467), User VIA (0x0467), sound chip (0x046B), disc "
         "controller (0x046E) chunks."},
        {"no processor", without({0x0460}), "no processor (0x0460) chunk."},
        {"no main memory", without({0x0462}), "no main memory (0x0462) chunk."},
        {"no User VIA", without({0x0467}, 1), "no User VIA (0x0467) chunk."},
        {"no System VIA", without({0x0467}, 0), "no System VIA (0x0467) chunk."},
        {"no sound or disc", without({0x046B, 0x046E}), "no sound chip (0x046B), disc controller (0x046E) chunks."},
    };
    const std::vector<uint8_t> before = Save();
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(Load(c.file, &reason)) << c.what;
        EXPECT_NE(reason.find("not a saved state"), std::string::npos) << c.what << ": " << reason;
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.what << ": " << reason;
        EXPECT_TRUE(Save() == before) << c.what << " changed the machine";
    }
    // The whole state still loads.
    EXPECT_TRUE(Load(good));
}

// A load gives the same machine whatever was loaded or ran before it: the
// loader brings every field to a known value before it applies the file,
// also those a machine reset keeps (the 8271's transfer, data register and
// error flag, the teletext flash, the sound registers). The clocks that run
// on through a load of a file without our own chunk are put back.
TEST_F(StateTest, AStateLoadedAfterAnotherGivesWhatItGivesAlone)
{
    const std::vector<uint8_t> plain = Save(StateChunks::StandardOnly);
    const int64_t cycles = CycleCount, sample_base = SampleClockBase;
    const int frames = FrameCounter;
    ASSERT_TRUE(Load(plain));
    const std::vector<uint8_t> alone = Save();

    const std::string disc = MakeDisc("before.ssd", 7);
    Insert(disc);
    Type("AT");
    ASSERT_TRUE(Load(Save()));
    // What ran after that load: a transfer in hand and the chips' inner state.
    TransferState.SectorsLeft = 3;
    TransferState.ByteIndex = 77;
    TransferState.LogicalTrack = 9;
    NextInterruptIsErr = 0x10;
    DataReg = 0x5A;
    Disc8271Params[3] = 0x44;
    TeletextFlashCounter = 3;
    TeletextFlashPhase = 0;
    SoundChipWrite(0x8F);
    SoundChipWrite(0x3F);

    CycleCount = cycles;
    SampleClockBase = sample_base;
    FrameCounter = frames;
    ASSERT_TRUE(Load(plain));
    EXPECT_EQ(FirstDifference(Save(), alone), "none");
}

TEST_F(StateTest, LengthsThatRunPastTheEndAreRefused)
{
    const std::vector<uint8_t> good = Save();
    const std::vector<Chunk> chunks = Chunks(good);
    const std::vector<uint8_t> before = Save();
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFAu, 0x80000000u,
                            static_cast<uint32_t>(good.size())}) {
        for (const Chunk* c : {&chunks[0], Find(chunks, 0x0462), &chunks.back()}) {
            std::vector<uint8_t> bad = good;
            for (int i = 0; i < 4; ++i)
                bad[c->offset + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
            std::string reason;
            EXPECT_FALSE(Load(bad, &reason)) << length;
            EXPECT_NE(reason.find("0x"), std::string::npos) << reason;
            ASSERT_TRUE(Save() == before);
        }
    }
}

TEST_F(StateTest, OurChunkFromANewerVersionOrOfTheWrongSizeIsRefused)
{
    const std::vector<uint8_t> good = Save();
    const std::vector<uint8_t> before = Save();
    struct Case {
        unsigned version;
        int size_change;
        const char* says;
    };
    const Case cases[] = {{StateExactVersion + 1, 0, "newer"},
                          {0xFFFF, 7, "newer"},
                          {StateExactVersion, -1, "damaged"},
                          {StateExactVersion, 1, "damaged"},
                          // Version 1 is read, but only at its own size.
                          {1, 0, "damaged"},
                          {1, -15, "damaged"},
                          {0, 0, "damaged"}};
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = Chunks(good);
        Chunk& own = chunks.back();
        ASSERT_EQ(own.id, 0x0470u);
        own.data[0] = static_cast<uint8_t>(c.version);
        own.data[1] = static_cast<uint8_t>(c.version >> 8);
        own.data.resize(own.data.size() + c.size_change);
        std::string reason;
        EXPECT_FALSE(Load(Join(chunks), &reason)) << c.version;
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
        ASSERT_TRUE(Save() == before);
    }
}

// A state saved before the sound generator went to fixed point: our
// chunk's version 1, laid out as now but with each tone's fraction and
// left-over parts as the bits of a double. It is made here from a state
// saved now, from those values as doubles (exact: they are doubles' values),
// and must load as that state and run on exactly as it does.
TEST_F(StateTest, AVersion1StateWithTheSoundInDoublesLoadsAndRunsTheSame)
{
    Press(F2);
    Press(Key{2, 0}, true);  // SHIFT+f0: three tones and noise
    RunFor(123457);
    ASSERT_NE(SoundChannels[0].Accumulator, 0u);
    const int elapsed = MonitorElapsed;
    const unsigned frames = CrtcFrameCounter;
    const int row_chars = ScanState.RowChars, cursor_column = ScanState.CursorColumn;
    const std::vector<uint8_t> now = Save();

    std::vector<Chunk> chunks = Chunks(now);
    Chunk& own = chunks.back();
    ASSERT_EQ(own.id, 0x0470u);
    own.data[0] = 1;
    own.data[1] = 0;
    // Where the sound's part starts: after the chips saved before it, and
    // the registers (ten 32-bit fields); then 40 bytes a channel, its
    // left-over parts at 12 and its fraction at 28.
    std::vector<uint8_t> before;
    StateWriter w(before);
    SaveCpuExact(w);
    SaveMemoryExact(w);
    SaveVideoExact(w);
    SaveSysViaExact(w);
    SaveUserViaExact(w);
    size_t at = 2 + before.size() + 40;
    auto le64 = [&](size_t i) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = v << 8 | own.data[i + b];
        return v;
    };
    for (int k = 0; k < 4; ++k, at += 40) {
        ASSERT_EQ(le64(at + 12), SoundChannels[k].Accumulator) << k;
        ASSERT_EQ(le64(at + 28), SoundChannels[k].Fraction) << k;
        for (size_t field : {at + 12, at + 28}) {
            const double value = std::ldexp(static_cast<double>(le64(field)), -FractionBits);
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            for (int b = 0; b < 8; ++b)
                own.data[field + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
    // Nor did version 1 keep the monitor's phase (the last 16 bytes now).
    own.data.resize(own.data.size() - 16);
    const std::vector<uint8_t> old = Join(chunks);
    ASSERT_NE(old, now);

    const RunRecord straight = RunOn(TwoSeconds, 2048);
    std::string reason;
    ASSERT_TRUE(Load(old, &reason)) << reason;
    // The phase version 1 did not hold, as it was, to compare the rest.
    MonitorElapsed = elapsed;
    CrtcFrameCounter = frames;
    ScanState.RowChars = row_chars;
    ScanState.CursorColumn = cursor_column;
    const std::vector<uint8_t> again = Save();
    ASSERT_TRUE(again == now) << FirstDifference(again, now);
    const RunRecord resumed = RunOn(TwoSeconds, 2048);
    EXPECT_TRUE(resumed.samples == straight.samples);
    EXPECT_TRUE(resumed.state == straight.state) << FirstDifference(resumed.state, straight.state);
    EXPECT_TRUE(resumed.screen == straight.screen);
}

TEST_F(StateTest, TheMonitorsPhaseIsKeptAndVersionOneStatesStillLoad)
{
    // Partway through a field: the monitor's phase, the 6845's frame count
    // and the row's cursor column come back exactly.
    RunFor(123457);
    const int elapsed = MonitorElapsed;
    const unsigned frames = CrtcFrameCounter;
    const std::vector<uint8_t> now = Save();
    RunFor(5000);
    ASSERT_TRUE(Load(now));
    EXPECT_EQ(MonitorElapsed, elapsed);
    EXPECT_EQ(CrtcFrameCounter, frames);
    EXPECT_TRUE(Save() == now);

    // The same state as version 1 wrote it (without the last 16 bytes):
    // it loads, and the monitor waits for the next pulse the registers give.
    std::vector<Chunk> chunks = Chunks(now);
    Chunk& own = chunks.back();
    ASSERT_EQ(own.id, 0x0470u);
    own.data[0] = 1;
    own.data[1] = 0;
    own.data.resize(own.data.size() - 16);
    ASSERT_EQ(own.data.size(), 2864u);
    std::string reason;
    ASSERT_TRUE(Load(Join(chunks), &reason)) << reason;
    EXPECT_EQ(reason, "");
    EXPECT_EQ(MonitorElapsed, MonitorPhaseForNextPulse());
    // Saved again, it is a version 2 state.
    EXPECT_EQ(Le16(Find(Chunks(Save()), 0x0470)->data.data()), 2u);
}

TEST_F(StateTest, ShortChunksFillOnlyWhatTheyHold)
{
    std::vector<Chunk> chunks = Chunks(Save(StateChunks::StandardOnly));
    // The processor chunk cut after X: PC, A and X come from it, Y keeps its
    // reset value. The User VIA's chunk cut after ddra leaves the timers;
    // the paged ROM select chunk holds its bank and no more.
    for (Chunk& c : chunks) {
        if (c.id == 0x0460) {
            c.data = {0x00, 0x30, 0x11, 0x22};
        } else if (c.id == 0x0467 && c.data[0] == 1) {
            c.data.resize(7);
            c.data[6] = 0x5F;  // ddra
        } else if (c.id == 0x0461) {
            c.data = {0x1C};  // bank 12 (the low four bits)
        }
    }
    ASSERT_TRUE(Load(Join(chunks)));
    EXPECT_EQ(PagedRomSelect, 12);
    EXPECT_EQ(ProgramCounter, 0x3000);
    EXPECT_EQ(Accumulator, 0x11);
    EXPECT_EQ(XReg, 0x22);
    EXPECT_EQ(YReg, 0);
    EXPECT_EQ(StackReg, 0xFF);
    EXPECT_EQ(UserVia.ddra, 0x5F);
    EXPECT_EQ(UserVia.timer1l, 0xFFFF);
}

TEST_F(StateTest, TransferCountsTheControllerReachesComeBackAsTheyWere)
{
    // A multi-sector read counts its sector number on past the 255 of its
    // first ID, and a Read ID counts down from up to 255 sectors: values the
    // controller reaches, which a save must bring back as they were.
    TransferState.SectorNumber = 255 + 31;
    TransferState.SectorsLeft = 255;
    const std::vector<uint8_t> saved = Save();
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(TransferState.SectorNumber, 255 + 31);
    EXPECT_EQ(TransferState.SectorsLeft, 255);
    const std::vector<uint8_t> again = Save();
    EXPECT_TRUE(again == saved) << FirstDifference(again, saved);
}

TEST_F(StateTest, FieldsOutOfRangeAreHeldToTheirRanges)
{
    Insert(MakeDisc("range.ssd", 7));
    std::vector<Chunk> chunks = Chunks(Save(StateChunks::StandardOnly));
    auto data = [&](unsigned id, int nth = 0) -> std::vector<uint8_t>& {
        return const_cast<Chunk*>(Find(chunks, id, nth))->data;
    };
    std::vector<uint8_t>& fdc = data(0x046E);
    const uint32_t command = 0x12345678, nparams = 100, present = 90;
    for (int i = 0; i < 4; ++i) {
        fdc[533 + i] = static_cast<uint8_t>(command >> (8 * i));
        fdc[537 + i] = static_cast<uint8_t>(nparams >> (8 * i));
        fdc[541 + i] = static_cast<uint8_t>(present >> (8 * i));
    }
    std::vector<uint8_t>& sound = data(0x046B);
    sound[6] = 0xF3;   // channel 0's attenuation
    sound[10] = 0xFF;  // the noise's
    sound[11] = 7;     // no channel
    std::vector<uint8_t>& user = data(0x0467, 1);
    user[17] = 0xFF;  // ifr
    user[18] = 0xFF;  // ier
    std::vector<uint8_t>& cpu = data(0x0460);
    cpu[12] = 0xFF;  // NmiSources, with no NMI asked for by the controller
    cpu[11] = 0xFF;
    ASSERT_TRUE(Load(Join(chunks)));
    EXPECT_GE(ThisCommand, -1);
    EXPECT_LE(ThisCommand, 255);
    EXPECT_LE(NParamsInThisCommand, 16);
    EXPECT_LE(PresentParam, NParamsInThisCommand);
    // The parameter buffer is never written past its end (the sanitizer
    // build would report it).
    for (int i = 0; i < 40; ++i)
        Disc8271Write(1, static_cast<uint8_t>(i));
    EXPECT_EQ(Attenuation[0], 3);
    EXPECT_EQ(Attenuation[NoiseChannel], 15);
    // Replaying channel 2's attenuation last leaves DataTarget at 2; a
    // stored value naming no channel changes nothing after it.
    EXPECT_EQ(DataTarget, 2);
    EXPECT_EQ(UserVia.ier, 0x7F);
    EXPECT_EQ(NmiSources & 1, (StatusReg & Disc8271InterruptRequest) ? 1 : 0);
    EXPECT_EQ((IrqSources >> 1) & 1, (UserVia.ifr & UserVia.ier & 0x7F) ? 1 : 0);
    EXPECT_EQ((IrqSources & 1), (SysVia.ifr & SysVia.ier & 0x7F) ? 1 : 0);
    // Bits no chip owns are not taken from the file.
    EXPECT_EQ(IrqSources & ~3, 0);
    EXPECT_EQ(NmiSources & ~1, 0);
}

TEST_F(StateTest, CountersTooLongForTheStandardChunkAreHeldTo16Bits)
{
    SetViaTimer1c(UserVia, UserViaKind, 0x20002);
    SetViaTimer2c(UserVia, UserViaKind, -6);
    const std::vector<Chunk> chunks = Chunks(Save());
    const std::vector<uint8_t>& user = Find(chunks, 0x0467, 1)->data;
    EXPECT_EQ(Le16(&user[7]), 0xFFFFu);
    EXPECT_EQ(Le16(&user[11]), 0u);
}

TEST_F(StateTest, ALoadedStateHasNoPhantomNmiWithoutADisc)
{
    NmiSources = 1;
    StatusReg = 0;
    const std::vector<uint8_t> s = Save(StateChunks::StandardOnly);
    ASSERT_EQ(Find(Chunks(s), 0x0460)->data[12], 1);
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(NmiSources, 0);
}

// Whatever a file holds, the state it gives saves and restores to the same
// bytes: the standard chunks' fields are held to the ranges our own chunk
// keeps (cases the fuzz target found).
TEST_F(StateTest, AStateTakenFromAnyFileSavesAndRestoresTheSame)
{
    const std::string disc = MakeDisc("far.ssd", 4);
    Insert(disc);
    const std::vector<Chunk> base = Chunks(Save(StateChunks::StandardOnly));
    struct Case {
        const char* name;
        unsigned id;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"an interrupt far in the future", 0x046E, 512, {0xF0, 0xFF, 0xFF, 0x7F}},
        {"an interrupt in the past", 0x046E, 512, {0x00, 0x00, 0x00, 0x80}},
        {"many vertical adjust lines", 0x0468, 5, {0x94}},
        {"many lines a row", 0x0468, 9, {0xF0}},
        {"no vertical sync", 0x0468, 7, {0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = base;
        std::vector<uint8_t>& data = const_cast<Chunk*>(Find(chunks, c.id))->data;
        std::copy(c.bytes.begin(), c.bytes.end(), data.begin() + static_cast<long>(c.at));
        ASSERT_TRUE(Load(Join(chunks))) << c.name;
        // At once, and after the machine has run on from it.
        for (int64_t run : {0, 300000}) {
            RunFor(run);
            const std::vector<uint8_t> first = Save();
            ASSERT_TRUE(Load(first)) << c.name;
            const std::vector<uint8_t> second = Save();
            EXPECT_TRUE(second == first) << c.name << " after " << run << ": "
                                         << FirstDifference(second, first);
        }
    }
}

// Saving and loading a full state (15 sideways RAM banks, a disc in the
// drive) take well under the 200 ms a user may wait, in host time: the
// slowest of ten of each is measured and shown.
TEST_F(StateTest, SavingAndLoadingTakeFarUnder200Milliseconds)
{
    Insert(MakeDisc("timed.ssd", 6));
    double slowest_save = 0, slowest_load = 0;
    std::vector<uint8_t> s;
    for (int i = 0; i < 10; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        s = SerialiseMachineState(StateChunks::WithOwn);
        const auto t1 = std::chrono::steady_clock::now();
        testing::internal::CaptureStdout();
        std::string reason;
        const bool ok = RestoreMachineState(s.data(), s.size(), &reason);
        const auto t2 = std::chrono::steady_clock::now();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << reason;
        slowest_save = std::max(slowest_save, std::chrono::duration<double, std::milli>(t1 - t0).count());
        slowest_load = std::max(slowest_load, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("state of %zu bytes: save %.2f ms, load %.2f ms (slowest of 10)\n", s.size(),
                slowest_save, slowest_load);
    RecordProperty("save_ms", std::to_string(slowest_save));
    RecordProperty("load_ms", std::to_string(slowest_load));
    EXPECT_LT(slowest_save, 100.0);
    EXPECT_LT(slowest_load, 100.0);
}

// ---- In a new process ------------------------------------------------------------

// The other half of ExpectExactResumeInANewProcess, run only by it.
TEST(DISABLED_StateResume, InANewProcess)
{
    const char* dir = std::getenv("RAVLOX_STATE_RESUME");
    const char* cycles = std::getenv("RAVLOX_STATE_CYCLES");
    ASSERT_TRUE(dir && cycles);
    const std::string own = std::string(dir) + "/child";
    mkdir(own.c_str(), 0755);
    ASSERT_TRUE(MakeTree(own, RAVLOX_TESTOS_ROM));
    testing::internal::CaptureStdout();
    FreshMachine();
    testing::internal::GetCapturedStdout();
    // A machine of its own, some way into a run of its own.
    RunFor(3333333);
    Press(F2);
    ASSERT_TRUE(Load(Slurp(std::string(dir) + "/resume.uef")));
    SpillRecord(dir, RunOn(std::atoll(cycles), 777));
}

TEST_F(StateTest, BitmapModeWithSoundResumesExactlyInANewProcess)
{
    Press(F2);
    Press(F1, true);  // white noise
    Press(F8);        // and a tone
    MatrixKeyDown(3, 3);  // a key held
    RunFor(4321);
    ExpectExactResumeInANewProcess(dir.path(), TwoSeconds);
}

TEST_F(StateTest, DiscReadResumesExactlyInANewProcess)
{
    const std::string disc = MakeDisc("resume.ssd", 21);
    Insert(disc);
    WriteMemory(0xFE30, 7);
    WriteMemory(0xA000, 0x77);  // sideways RAM selected and written
    StopMidRead();
    ExpectExactResumeInANewProcess(dir.path(), TwoSeconds);
    const std::string text = ScreenText();
    EXPECT_NE(text.find(ReadAnswer(disc, 5)), std::string::npos) << text;
}

// ---- Our own chunk, byte for byte -------------------------------------------

// FNV-1a over the bytes: a short stand-in for the 2880 of them.
uint64_t Digest(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}

// A machine just built (nothing run, so nothing but the format decides the
// bytes) with a distinct value in a field of every chip's part of our own
// chunk. The digest is of the chunk this program has always written for
// it: the chunk's version goes up whenever the digest has to change. And
// the chunk read back writes the same bytes, so no field is saved and not
// restored, or the other way round.
TEST(StateFormat, OurChunkIsWrittenByteForByteAsItWasAndReadsBackTheSame)
{
    TempDir dir;
    ASSERT_TRUE(MakeTree(dir.path(), RAVLOX_TESTOS_ROM));
    testing::internal::CaptureStdout();
    FreshMachine();
    testing::internal::GetCapturedStdout();

    FrameCounter = 77;
    // What a machine build leaves as it was: the row being drawn, the
    // teletext's phases and the cursor's frame count.
    ScanState = ScanStateRecord{};
    ScanState.RowData = MainMemory + 0x7C00;
    ScanState.RowChars = 40;
    ScanState.CursorColumn = 7;
    VideoTrigger = 1000;
    RefreshCountdown = 0;
    ExtraLineToggle = 0;
    TeletextFlashCounter = 3;
    TeletextFlashPhase = 1;
    TeletextVSyncPending = 0;
    std::memset(DoubleHeightPhase, 0, sizeof DoubleHeightPhase);
    CrtcFrameCounter = 5;
    MonitorElapsed = 20;
    SlowReadCounter = 0x1111;
    SlowWriteCounter = 0x2222;
    SetViaTimer1c(SysVia, SysViaKind, 1001);
    SysVia.timer1l = 0x4321;
    SysVia.acr = 0x40;
    SysVia.sr = 0x5A;
    SysVia.timer2hasshot = 1;
    SetViaTimer2c(UserVia, UserViaKind, 0x200);
    UserVia.timer2l = 0x0789;
    UserVia.ier = 0x22;
    UserVia.ddrb = 0xF0;
    KeyMatrix[4 * 8 + 1] = 1;
    KeyColumn = 9;
    KeyRow = 3;
    SlowDataBus = 0xA5;
    TonePeriod[0] = 0x3FE;
    Attenuation[2] = 7;
    NoiseShift = 2;
    NoiseWhite = 1;
    SoundChannels[1].Counter = 0x1234;
    SoundChannels[2].Accumulator = 0x12345;
    SoundChannels[0].Fraction = 0x2345;
    SampleTrigger = CycleCount + 100;
    NoiseLfsr = 0x2345;
    std::memset(LocalBlock, 0, sizeof LocalBlock);
    LocalBlock[3] = 0x99;
    LastSampleClock = 0;
    TargetSamples = 40;
    ProducedSamples = 36;
    LocalBlockFill = 4;
    LastSoundChipByte = 0x8F;
    SoundChipWrites = 12;
    Disc8271Trigger = CycleCount + 777;
    ThisCommand = 0x53;
    NParamsInThisCommand = 3;
    PresentParam = 2;
    std::memset(Disc8271Params, 0, sizeof Disc8271Params);
    Disc8271Params[1] = 0x44;
    StatusReg = 0x10;
    ResultReg = 0x18;
    DataReg = 0x3C;
    Internal_BadTracks[1][0] = 0x21;
    Internal_Scan_Count = 0x0102;
    TransferState.SectorsLeft = 6;
    TransferState.ByteIndex = 0x80;
    AdcEnabled = 1;
    AdcControl = 0x09;
    AdcStatus = 0x41;
    AdcHigh = 0x12;
    AdcLow = 0x30;
    AdcTrigger = CycleCount + 4000;

    const std::vector<uint8_t> saved = Save();
    const std::vector<Chunk> chunks = Chunks(saved);
    const Chunk* ours = Find(chunks, 0x0470);
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(ours->data.size(), StateExactChunkSize());
    EXPECT_EQ(Digest(ours->data), 0xB84D1401479AA7F4ull) << std::hex << Digest(ours->data);

    ASSERT_TRUE(Load(saved));
    const std::vector<uint8_t> again = Save();
    EXPECT_TRUE(again == saved) << FirstDifference(again, saved);
}
