// Bitmap modes on the host screen, and the 6845 hardware cursor.
#include "video/render.h"

#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "host/frontend.h"
#include "host/services.h"
#include "video/video.h"

int PixelTablesValid = 0;
int CursorDisabled = 0;
unsigned CursorBlinkDue = 0;
int CursorVisible = 0;

namespace {

// Field line (0-255) to host line (0-239), or 255 for a line not shown.
struct LineMapTable {
    uint8_t line[256];
    template <typename Rule>
    constexpr explicit LineMapTable(Rule rule) : line()
    {
        for (int l = 0; l < 256; ++l)
            line[l] = static_cast<uint8_t>(rule(l));
    }
};

constexpr LineMapTable LineMapCentered([](int l) { return l < 8 || l > 247 ? 255 : l - 8; });
constexpr LineMapTable LineMapTop([](int l) { return l < 240 ? l : 255; });
constexpr LineMapTable LineMapBottom([](int l) { return l < 16 ? 255 : l - 16; });
constexpr LineMapTable LineMapScaled([](int l) { return l % 16 == 15 ? 255 : l - l / 16; });

const LineMapTable* const LineMaps[4] = {&LineMapCentered, &LineMapTop, &LineMapBottom,
                                         &LineMapScaled};

constexpr int CursorWidthTable[8] = {2, 1, 0, 0, 4, 2, 0, 4};

// The host pixel of a physical colour (0 black ... 7 white).
uint8_t HostColour(int colour)
{
    return FrontEnd ? FrontEnd->ColourMap[colour] : static_cast<uint8_t>(colour);
}

}  // namespace

const uint8_t* LineMap = LineMapScaled.line;
int VerticalPlacement = 3;

void SetVerticalPlacement(int value)
{
    if (value < 0 || value > 3)
        return;
    VerticalPlacement = value;
    LineMap = LineMaps[value]->line;
}

// The bitmap line renderer arrives with the graphics modes.
void DrawScanLine() {}
void BlankBelowPicture() {}

void DrawCursor()
{
    const uint8_t control = VideoULA_ControlReg;
    if (CursorDisabled || !(control & 0xE0) || !(CRTC_CursorStart & 0x40))
        return;

    // Blink: 20 fields on, 20 off, whatever R10's rate bits say.
    if (CursorBlinkDue <= static_cast<unsigned>(FrameCounter)) {
        CursorBlinkDue = static_cast<unsigned>(FrameCounter) + 20;
        CursorVisible ^= 1;
    }

    // Geometry in a 640-pixel-wide space, halved at the end.
    int width = (control & 0x80) ? 8 * CursorWidthTable[(control >> 4) & 7] : 16;
    const bool teletext = ScanState.TeletextField != 0;
    int cursor, start, first, last, height;
    if (teletext) {
        cursor = (((CRTC_CursorPosHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_CursorPosLow;
        start = (((CRTC_ScreenStartHigh ^ 0x20) + 0x74) & 0xFF) * 256 + CRTC_ScreenStartLow;
        first = (CRTC_CursorStart & 0x1F) >> 1;
        last = CRTC_CursorEnd >> 1;
        height = 9;
    } else {
        cursor = CRTC_CursorPosHigh * 256 + CRTC_CursorPosLow;
        start = CRTC_ScreenStartHigh * 256 + CRTC_ScreenStartLow;
        first = CRTC_CursorStart & 0x1F;
        last = CRTC_CursorEnd;
        height = 8;
    }
    const int r1 = CRTC_HorizontalDisplayed;
    const int offset = cursor - start;
    if (offset < 0 || r1 == 0)
        return;
    const int x = (offset % r1) * 640 / r1;
    if (x + width >= 640)
        width = 640 - x;
    if (width <= 0)
        return;
    if (last > 9)
        last = 9;
    if (first > last)
        return;
    const int y = (offset / r1) * height + first;
    if (y > 255)
        return;

    const int host_x = x / 2;
    const int host_width = width / 2;
    const bool shown = FrontEnd && FrontEnd->KeyboardShown;
    const bool flipped = FrontEnd && FrontEnd->Flipped;

    // The bar sits one line above the scanline R10 names.
    for (int s = first; s <= last; ++s) {
        const int line = y + (s - first) - 1;
        if (line + 1 > 255)
            break;
        if (!CursorVisible || line < 0)
            continue;
        int h = teletext ? line : LineMap[line & 0xFF];
        if (h > 239)
            continue;
        int bar = host_x + host_width < 320 ? host_width : 320 - host_x;
        if (bar <= 0)
            continue;
        if (shown && h > 104)
            continue;
        int bar_x = host_x;
        if (flipped) {
            h = 239 - h;
            bar_x = 320 - host_x - bar;
        }
        if (h > 239 || bar_x < 0 || bar_x >= 320 || bar <= 0) {
            std::printf("TELEXT PAINTING OUT OF BOUNDS y=%d sx=%d width=%d\n", h, bar_x, bar);
            continue;
        }
        std::memset(Host->HostLinePointer(h) + bar_x, HostColour(7), static_cast<size_t>(bar));
    }
}
