#include "machine_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "chips/sysvia.h"
#include "chips/uservia.h"
#include "core/adc.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/memory.h"
#include "disc/disc8271.h"
#include "disc/discstore.h"
#include "sound/soundchip.h"
#include "video/render.h"
#include "video/video.h"

namespace {

class Dump {
public:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text_ += buffer;
        text_ += '\n';
    }

    // A deadline as cycles from now.
    static std::string When(int64_t deadline)
    {
        if (deadline == NoDeadline)
            return "none";
        if (deadline == schedule::MustLookNow)
            return "now";
        return std::to_string(deadline - CycleCount);
    }

    void Bytes(const char* name, const uint8_t* bytes, int count, int base = 0)
    {
        constexpr int PerLine = 32;
        for (int at = 0; at < count; at += PerLine) {
            std::string line = name;
            char address[16];
            std::snprintf(address, sizeof address, " %04X:", base + at);
            line += address;
            for (int i = at; i < at + PerLine && i < count; ++i) {
                char two[4];
                std::snprintf(two, sizeof two, " %02X", bytes[i]);
                line += two;
            }
            text_ += line + "\n";
        }
    }

    std::string& text() { return text_; }

private:
    std::string text_;
};

void DescribeVia(Dump& d, const char* name, const ViaState& via, int64_t trigger)
{
    d.Line("%s ora=%02X orb=%02X ira=%02X irb=%02X ddra=%02X ddrb=%02X sr=%02X acr=%02X pcr=%02X "
           "ifr=%02X ier=%02X",
           name, via.ora, via.orb, via.ira, via.irb, via.ddra, via.ddrb, via.sr, via.acr, via.pcr,
           via.ifr, via.ier);
    d.Line("%s timer1end=%s timer2end=%s timer1c=%d timer2c=%d timer1l=%d timer2l=%d "
           "timer1loaded=%d timer1hasshot=%d timer2hasshot=%d trigger=%s",
           name, Dump::When(via.timer1end).c_str(), Dump::When(via.timer2end).c_str(),
           ViaTimer1c(via), ViaTimer2c(via), via.timer1l, via.timer2l, via.timer1loaded,
           via.timer1hasshot, via.timer2hasshot, Dump::When(trigger).c_str());
}

// FNV-1a over everything a drive's head holds: each track's count, each
// sector's ID, length and bytes.
uint64_t TrackStoreHash(int drive, int head)
{
    uint64_t hash = 1469598103934665603ull;
    const auto add = [&hash](uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (int t = 0; t < DiscTracks; ++t) {
        const TrackRecord& track = DriveTracks[drive][head][t];
        add(static_cast<uint64_t>(track.SectorCount));
        add(track.Sectors.size());
        for (const SectorRecord& s : track.Sectors) {
            add(s.IdCylinder | (s.IdRecord << 8) | (s.IdHead << 16));
            add(static_cast<uint64_t>(s.RecordLength) | (static_cast<uint64_t>(s.DeletedMark) << 32));
            for (uint8_t b : s.SectorBytes) {
                hash ^= b;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

}  // namespace

std::string DescribeMachine()
{
    Dump d;

    // (InstrCycles is left out: every instruction sets it before it is read.)
    d.Line("cpu PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X", ProgramCounter, Accumulator, XReg, YReg,
           StackReg, PSR);
    d.Line("cpu IrqSources=%02X NmiSources=%02X NmiLatch=%d NextChipStep=%s", IrqSources, NmiSources,
           NmiLatch, Dump::When(schedule::NextChipStep).c_str());
    // Only the parity of the field count reaches the machine (which fields
    // are drawn); the cursor blinks by the 6845's own frames.
    d.Line("fields odd=%d crtc_frames=%u monitor_elapsed=%d", FrameCounter & 1, CrtcFrameCounter,
           MonitorElapsed);

    d.Line("memory PagedRomSelect=%d PagedRomDirty=%d SlowReadCounter=%u SlowWriteCounter=%u",
           PagedRomSelect, PagedRomDirty, SlowReadCounter, SlowWriteCounter);
    std::string writable = "memory RomWritable";
    for (int b = 0; b < 16; ++b)
        writable += RomWritable[b] ? " 1" : " 0";
    d.Line("%s", writable.c_str());

    d.Line("crtc R0-R17 %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X "
           "%02X %02X %02X address=%02X",
           CRTC_HorizontalTotal, CRTC_HorizontalDisplayed, CRTC_HorizontalSyncPos, CRTC_SyncWidth,
           CRTC_VerticalTotal, CRTC_VerticalTotalAdjust, CRTC_VerticalDisplayed,
           CRTC_VerticalSyncPos, CRTC_InterlaceAndDelay, CRTC_ScanLinesPerChar, CRTC_CursorStart,
           CRTC_CursorEnd, CRTC_ScreenStartHigh, CRTC_ScreenStartLow, CRTC_CursorPosHigh,
           CRTC_CursorPosLow, CRTC_LightPenHigh, CRTC_LightPenLow, CRTC_Control);
    std::string palette = "ula palette";
    for (int i = 0; i < 16; ++i) {
        char one[4];
        std::snprintf(one, sizeof one, " %X", VideoULA_Palette[i] & 0x0F);
        palette += one;
    }
    d.Line("ula control=%02X", VideoULA_ControlReg);
    d.Line("%s", palette.c_str());
    d.Line("video RowAddress=%d FieldLine=%d LastFieldLines=%d TeletextField=%d CharRow=%d "
           "RowLinesLeft=%d RowLine=%d VSyncLinesLeft=%d RowChars=%d CursorColumn=%d RowData=%s",
           ScanState.RowAddress, ScanState.FieldLine, ScanState.LastFieldLines,
           ScanState.TeletextField, ScanState.CharRow, ScanState.RowLinesLeft, ScanState.RowLine,
           ScanState.VSyncLinesLeft, ScanState.RowChars, ScanState.CursorColumn,
           ScanState.RowData ? "set" : "none");
    d.Line("video trigger=%s RefreshFreq=%d RefreshCountdown=%d ExtraLineToggle=%d "
           "FlashCounter=%d FlashPhase=%d VSyncPending=%d",
           Dump::When(VideoTrigger).c_str(), VideoRefreshFreq, RefreshCountdown, ExtraLineToggle,
           TeletextFlashCounter, TeletextFlashPhase, TeletextVSyncPending);

    DescribeVia(d, "sysvia", SysVia, SysViaTrigger);
    DescribeVia(d, "uservia", UserVia, UserViaTrigger);
    d.Line("latch IC32State=%02X KeysDown=%d KeyColumn=%d KeyRow=%d SlowDataBus=%02X", IC32State,
           KeysDown, KeyColumn, KeyRow, SlowDataBus);
    std::string keys = "keys down";
    for (int i = 0; i < 10 * 8; ++i)
        if (KeyMatrix[i])
            keys += " " + std::to_string(i % 8) + "," + std::to_string(i / 8);
    d.Line("%s", keys.c_str());
    if (FrontEnd)
        d.Line("leds caps=%d shift=%d boot_shift_held=%d", FrontEnd->CapsLockLed,
               FrontEnd->ShiftLockLed, FrontEnd->BootShiftHeld);

    d.Line("sound TonePeriod=%d,%d,%d Attenuation=%d,%d,%d,%d NoiseShift=%d NoiseWhite=%d "
           "DataTarget=%d Enabled=%d NoiseLfsr=%04X",
           TonePeriod[0], TonePeriod[1], TonePeriod[2], Attenuation[0], Attenuation[1],
           Attenuation[2], Attenuation[3], NoiseShift, NoiseWhite, DataTarget, SoundEnabled,
           NoiseLfsr);
    for (int c = 0; c < 4; ++c) {
        const SoundChannel& ch = SoundChannels[c];
        d.Line("sound channel %d Amplitude=%d Active=%d Output=%d Counter=%d HalfPeriod=%d "
               "Fraction=%" PRIu64 " Accumulator=%" PRIu64 " (of 2^%d) Constant=%d Limit=%d",
               c, ch.Amplitude, ch.Active, ch.Output, ch.Counter, ch.HalfPeriod, ch.Fraction,
               ch.Accumulator, FractionBits, ch.Constant, ch.Limit);
    }
    d.Line("sound trigger=%s SampleClock=%" PRIu64 " LastSampleClock=%" PRId64
           " TargetSamples=%" PRId64 " ProducedSamples=%" PRId64 " Interval=%d BlockFill=%d",
           Dump::When(SampleTrigger).c_str(), SampleClock(), LastSampleClock, TargetSamples,
           ProducedSamples, GenerationInterval, LocalBlockFill);
    d.Bytes("sound block", LocalBlock, LocalBlockFill);

    d.Line("adc enabled=%d control=%02X status=%02X high=%02X low=%02X trigger=%s", AdcEnabled,
           AdcControl, AdcStatus, AdcHigh, AdcLow, Dump::When(AdcTrigger).c_str());

    d.Line("fdc trigger=%s Status=%02X Result=%02X Data=%02X Command=%d NParams=%d PresentParam=%d "
           "NextInterruptIsErr=%d",
           Dump::When(Disc8271Trigger).c_str(), StatusReg, ResultReg, DataReg, ThisCommand,
           NParamsInThisCommand, PresentParam, NextInterruptIsErr);
    d.Bytes("fdc params", Disc8271Params, 16);
    d.Line("fdc Selects=%d,%d CurrentTrack=%d,%d BadTracks=%02X,%02X,%02X,%02X Output=%02X "
           "Input=%02X ScanSector=%d ScanCount=%d Mode=%02X",
           Selects[0], Selects[1], Internal_CurrentTrack[0], Internal_CurrentTrack[1],
           Internal_BadTracks[0][0], Internal_BadTracks[0][1], Internal_BadTracks[1][0],
           Internal_BadTracks[1][1], Internal_DriveControlOutputPort,
           Internal_DriveControlInputPort, Internal_Scan_SectorNum, Internal_Scan_Count,
           Internal_ModeReg);
    const TransferRecord& t = TransferState;
    d.Line("fdc transfer LogicalTrack=%d SectorNumber=%d SectorLength=%d SectorsLeft=%d Drive=%d "
           "Head=%d PhysicalTrack=%d SectorIndex=%d ByteIndex=%d FirstInterrupt=%d",
           t.LogicalTrack, t.SectorNumber, t.SectorLength, t.SectorsLeft, t.Drive, t.Head,
           t.PhysicalTrack, t.SectorIndex, t.ByteIndex, t.FirstInterrupt);
    for (int drive = 0; drive < DiscDrives; ++drive) {
        d.Line("drive %d heads=%d writable=%d path='%s' store=%016" PRIx64 ",%016" PRIx64, drive,
               DriveHeads[drive], DriveWritable[drive], DriveImagePath[drive],
               TrackStoreHash(drive, 0), TrackStoreHash(drive, 1));
    }

    d.Bytes("ram", MainMemory, 0x10000);
    for (int b = 0; b < 16; ++b) {
        char name[16];
        std::snprintf(name, sizeof name, "bank %X", b);
        d.Bytes(name, RomBanks[b], 0x4000);
    }
    return std::move(d.text());
}
