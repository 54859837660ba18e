#include "gui/graphics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/services.h"
#include "core/support.h"
#include "gui/palette.h"

namespace {

// ---- State -----------------------------------------------------------------------

bool Flipped = false;
Uint32 Foreground = 255;
Uint32 Background = 0;
int Pattern = 0;
// Text is drawn in pixel value 0; a focused caption, inverted, in white.
Uint32 Ink = 0;
EG_Font* Font = nullptr;
std::FILE* LogStream = nullptr;  // null: standard error

// The logical clip rectangle; without one, the surface alone clips.
bool Clipping = false;
SDL_Rect Clip = {0, 0, 0, 0};

constexpr Uint8 Patterns[16][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFD, 0xFF, 0xDF, 0xFF, 0xFD, 0xFF, 0xDF},
    {0xEE, 0xFF, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB},
    {0xDD, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x55, 0xAA, 0x55, 0xFF, 0x55, 0xAA, 0x55, 0xFF},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x55, 0xA8, 0x55, 0xAA, 0x55, 0x8A, 0x55, 0xAA},
    {0x55, 0xA8, 0x55, 0x8A, 0x55, 0xA8, 0x55, 0x8A},
    {}, {}, {}, {}, {},
};

// ---- Pixels --------------------------------------------------------------------------

// Locks the surface for direct pixel access while in scope, when SDL needs it.
class SurfaceLock {
public:
    explicit SurfaceLock(SDL_Surface* surface) : surface_(surface)
    {
        locked_ = surface_ && SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) == 0;
    }
    ~SurfaceLock()
    {
        if (locked_)
            SDL_UnlockSurface(surface_);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

private:
    SDL_Surface* surface_;
    bool locked_ = false;
};

inline bool Inside(const SDL_Surface* s, int x, int y)
{
    return x >= 0 && y >= 0 && x < s->w && y < s->h;
}

// Stores a pixel value at a physical position known to be on the surface.
inline void Store(SDL_Surface* s, int x, int y, Uint32 value)
{
    Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1: *p = static_cast<Uint8>(value); break;
    case 2: *reinterpret_cast<Uint16*>(p) = static_cast<Uint16>(value); break;
    case 3:
        p[0] = static_cast<Uint8>(value);
        p[1] = static_cast<Uint8>(value >> 8);
        p[2] = static_cast<Uint8>(value >> 16);
        break;
    default: *reinterpret_cast<Uint32*>(p) = value; break;
    }
}

// The part of a logical rectangle that may be drawn: inside the clip
// rectangle and the surface. False when nothing is left.
bool ClipLogical(const SDL_Surface* s, int& x, int& y, int& w, int& h)
{
    int x0 = 0, y0 = 0, x1 = s->w, y1 = s->h;
    if (Clipping) {
        x0 = std::max(x0, static_cast<int>(Clip.x));
        y0 = std::max(y0, static_cast<int>(Clip.y));
        x1 = std::min(x1, Clip.x + static_cast<int>(Clip.w));
        y1 = std::min(y1, Clip.y + static_cast<int>(Clip.h));
    }
    const int left = std::max(x, x0), top = std::max(y, y0);
    const int right = std::min(x + w, x1), bottom = std::min(y + h, y1);
    if (right <= left || bottom <= top)
        return false;
    x = left;
    y = top;
    w = right - left;
    h = bottom - top;
    return true;
}

inline bool Drawable(const SDL_Surface* s, int x, int y)
{
    if (!Inside(s, x, y))
        return false;
    return !Clipping || (x >= Clip.x && y >= Clip.y && x < Clip.x + Clip.w && y < Clip.y + Clip.h);
}

// One logical pixel, clipped, mirrored when flipped; the surface is locked.
inline void Plot(SDL_Surface* s, int x, int y, Uint32 value)
{
    if (!Drawable(s, x, y))
        return;
    if (Flipped)
        Store(s, s->w - 1 - x, s->h - 1 - y, value);
    else
        Store(s, x, y, value);
}

inline Uint32 PatternPixel(int x, int y)
{
    return (Patterns[Pattern][x & 7] >> (y & 7)) & 1 ? Foreground : Background;
}

// A colour channel-wise through a shade.
SDL_Color ShadeColor(SDL_Color c, Uint8 (*shade)(Uint8))
{
    return EG_MakeColor(shade(c.r), shade(c.g), shade(c.b));
}

Uint32 MapColor(const SDL_Surface* s, SDL_Color c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

SDL_Color ForegroundColor(const SDL_Surface* s)
{
    SDL_Color c = {0, 0, 0, 0};
    SDL_GetRGB(Foreground, s->format, &c.r, &c.g, &c.b);
    return c;
}

// The four edges of a frame: left and top in `first`, right and bottom in
// `second`, as lines of the current pattern.
void Frame(SDL_Surface* s, int x, int y, int w, int h, Uint32 first, Uint32 second)
{
    Foreground = first;
    EG_Graphics_DrawLine(s, x, y, x, y + h - 1);
    EG_Graphics_DrawLine(s, x, y, x + w - 1, y);
    Foreground = second;
    EG_Graphics_DrawLine(s, x + w - 1, y, x + w - 1, y + h - 1);
    EG_Graphics_DrawLine(s, x, y + h - 1, x + w - 1, y + h - 1);
}

void WriteLog(const char* prefix, const char* format, va_list args)
{
    std::FILE* out = LogStream ? LogStream : stderr;
    std::fputs(prefix, out);
    std::vfprintf(out, format, args);
    const size_t n = std::strlen(format);
    if (n == 0 || format[n - 1] != '\n')
        std::fputc('\n', out);
}

}  // namespace

// ---- Messages ------------------------------------------------------------------------

void EG_Write(int, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    const size_t n = std::strlen(format);
    if (n == 0 || format[n - 1] != '\n')
        std::putchar('\n');
}

const char* EG_Where(const char* file, int line)
{
    static thread_local char where[128];
    const char* slash = std::strrchr(file, '/');
    std::snprintf(where, sizeof where, "%s:%d: ", slash ? slash + 1 : file, line);
    return where;
}

#define EG_LOG_WRITER(name, prefix)          \
    void name(const char* format, ...)       \
    {                                        \
        va_list args;                        \
        va_start(args, format);              \
        WriteLog(prefix, format, args);      \
        va_end(args);                        \
    }
EG_LOG_WRITER(EG_Log_Fatal, "[FATAL] ")
EG_LOG_WRITER(EG_Log_Info, "[INFO]  ")
EG_LOG_WRITER(EG_Log_Error, "[ERROR] ")
EG_LOG_WRITER(EG_Log_Warn, "[WARN]  ")
#undef EG_LOG_WRITER

void EG_Log_SetStream(std::FILE* stream) { LogStream = stream; }

// ---- Graphics state ------------------------------------------------------------------

void EG_Graphics_SetFlipped() { Flipped = true; }
void EG_Graphics_ClearFlipped() { Flipped = false; }
EG_BOOL EG_Graphics_IsFlipped() { return Flipped ? EG_TRUE : EG_FALSE; }
void EG_Graphics_SetForeground(Uint32 pixel) { Foreground = pixel; }
Uint32 EG_Graphics_GetForeground() { return Foreground; }
void EG_Graphics_SetBackground(Uint32 pixel) { Background = pixel; }
Uint32 EG_Graphics_GetBackground() { return Background; }
void EG_Graphics_SetPattern(int pattern) { Pattern = pattern & 15; }
int EG_Graphics_GetPattern() { return Pattern; }

void EG_Graphics_SetClipRect(const SDL_Rect* area)
{
    Clipping = area != nullptr;
    if (area)
        Clip = *area;
}

// ---- Primitives ----------------------------------------------------------------------

Uint32 EG_Graphics_GetPixel(SDL_Surface* surface, int x, int y)
{
    if (!surface || !Inside(surface, x, y))
        return 0;
    if (surface->format->BytesPerPixel == 3) {
        std::printf("EG_Graphics_GetPixel: 24bit is not supported...\n");
        return 0;
    }
    SurfaceLock lock(surface);
    return EG_Draw_GetPixel(surface, x, y);
}

void EG_Graphics_PutInkPixel(SDL_Surface* surface, int x, int y)
{
    if (!surface)
        return;
    SurfaceLock lock(surface);
    Plot(surface, x, y, Ink);
}

void EG_Graphics_FillRect(SDL_Surface* surface, int x, int y, int w, int h)
{
    if (!surface || !ClipLogical(surface, x, y, w, h))
        return;
    if (Pattern == 0) {
        SDL_Rect r;
        r.x = static_cast<Sint16>(Flipped ? surface->w - x - w : x);
        r.y = static_cast<Sint16>(Flipped ? surface->h - y - h : y);
        r.w = static_cast<Uint16>(w);
        r.h = static_cast<Uint16>(h);
        SDL_FillRect(surface, &r, Foreground);
        return;
    }
    SurfaceLock lock(surface);
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px)
            Plot(surface, px, py, PatternPixel(px, py));
}

void EG_Graphics_DrawLine(SDL_Surface* surface, int x1, int y1, int x2, int y2)
{
    if (!surface)
        return;
    SurfaceLock lock(surface);
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        Plot(surface, x1, y1, PatternPixel(x1, y1));
        if (x1 == x2 && y1 == y2)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

void EG_Graphics_DrawBox(SDL_Surface* surface, int x, int y, int w, int h, int style)
{
    if (!surface || w <= 0 || h <= 0)
        return;
    const Uint32 old_foreground = Foreground;
    const int old_pattern = Pattern;
    Pattern = 0;
    Uint32 first = Foreground, second = Foreground;
    if (style == 1 || style == 2) {
        const SDL_Color c = ForegroundColor(surface);
        const Uint32 lighter = MapColor(surface, EG_Color_Lighter(c));
        const Uint32 darker = MapColor(surface, EG_Color_Darker(c));
        first = style == 1 ? lighter : darker;
        second = style == 1 ? darker : lighter;
    }
    Frame(surface, x, y, w, h, first, second);
    Foreground = old_foreground;
    Pattern = old_pattern;
}

void EG_Graphics_DrawString(SDL_Surface* surface, int x, int y, const char* text, int flags)
{
    EG_Font_DrawString(Font, surface, text, x, y, flags);
}

Uint32 EG_Draw_GetPixel(SDL_Surface* surface, int x, int y)
{
    if (!surface || !Inside(surface, x, y))
        return 0;
    const Uint8* p =
        static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    default: return *reinterpret_cast<const Uint32*>(p);
    }
}

void EG_Draw_PutPixel(SDL_Surface* surface, int x, int y, Uint32 value)
{
    if (surface && Inside(surface, x, y))
        Store(surface, x, y, value);
}

// ---- Widget drawing -------------------------------------------------------------------

void EG_Draw_Box(SDL_Surface* surface, const SDL_Rect* area, const SDL_Color* colour)
{
    if (!surface || !area)
        return;
    Pattern = 0;
    if (colour)
        Foreground = MapColor(surface, *colour);
    EG_Graphics_FillRect(surface, area->x, area->y, area->w, area->h);
}

void EG_Draw_Border(SDL_Surface* surface, const SDL_Rect* area, const SDL_Color* colour, int style)
{
    if (!surface || !area || area->w == 0 || area->h == 0)
        return;
    Pattern = 0;
    const SDL_Color c = colour ? *colour : ForegroundColor(surface);
    Uint32 first, second;
    switch (style) {
    case 0: first = second = MapColor(surface, c); break;
    case 1:
        first = MapColor(surface, EG_Color_Lighter(c));
        second = MapColor(surface, EG_Color_Darker(c));
        break;
    case 2:
        first = MapColor(surface, EG_Color_Darker(c));
        second = MapColor(surface, EG_Color_Lighter(c));
        break;
    case 3: first = second = MapColor(surface, EG_Color_Shadow(c)); break;
    default: first = second = 0; break;
    }
    Frame(surface, area->x, area->y, area->w, area->h, first, second);
}

namespace {

// Where one line of text goes in an area: its start, and the area it is
// clipped to.
struct TextPlace {
    int x, y;
    SDL_Rect clip;
};

TextPlace PlaceText(const SDL_Rect& area, int alignment, const char* text)
{
    int x = area.x, y = area.y, w = area.w, h = area.h;
    const int width = static_cast<int>(std::strlen(text)) * 5;
    if (width < w) {
        if (alignment == 0) {
            x += (w - width) / 2;
            w -= (w - width) / 2;
        } else if (alignment == 1) {
            x += w - width;
            w = width;
        }
    }
    if (h > 8) {
        y += (h - 8) / 2;
        h -= (h - 8) / 2;
    }
    return {x, y, EG_MakeRect(x, y, w, h)};
}

}  // namespace

void EG_Draw_String(SDL_Surface* surface, const SDL_Color* colour, EG_BOOL bold,
                    const SDL_Rect* area, int alignment, const char* text)
{
    if (!surface || !area || !text)
        return;
    if (colour)
        Foreground = SDL_MapRGB(surface->format, 0, 0, 0);
    const TextPlace place = PlaceText(*area, alignment, text);
    EG_Graphics_SetClipRect(&place.clip);
    EG_Graphics_DrawString(surface, place.x, place.y, text, bold == 1 ? EG_FONT_BOLD : 0);
    EG_Graphics_SetClipRect(nullptr);
}

void EG_Draw_Caption(SDL_Surface* surface, const SDL_Color* colour, EG_BOOL focused,
                     const SDL_Rect* area, int alignment, const char* text)
{
    if (focused != EG_TRUE || !surface || !area || !text || !text[0]) {
        EG_Draw_String(surface, colour, focused, area, alignment, text);
        return;
    }
    // A black band from a pixel before the text to the end of its bold
    // smear, the cell's height, inside the area.
    const TextPlace place = PlaceText(*area, alignment, text);
    const int width = static_cast<int>(std::strlen(text)) * 5 + 2;
    const int x0 = std::max<int>(place.x - 1, area->x);
    const int x1 = std::min<int>(place.x - 1 + width, area->x + area->w);
    const int y1 = std::min<int>(place.y + 8, area->y + area->h);
    const Uint32 foreground = Foreground;
    const int pattern = Pattern;
    Pattern = 0;
    Foreground = SDL_MapRGB(surface->format, 0, 0, 0);
    if (x1 > x0 && y1 > place.y)
        EG_Graphics_FillRect(surface, x0, place.y, x1 - x0, y1 - place.y);
    Ink = SDL_MapRGB(surface->format, 255, 255, 255);
    EG_Graphics_SetClipRect(&place.clip);
    EG_Graphics_DrawString(surface, place.x, place.y, text, EG_FONT_BOLD);
    EG_Graphics_SetClipRect(nullptr);
    Ink = 0;
    Pattern = pattern;
    Foreground = colour ? SDL_MapRGB(surface->format, 0, 0, 0) : foreground;
}

Uint8 EG_Shade_Lighter(Uint8 c) { return ShadeLighter(c); }
Uint8 EG_Shade_Darker(Uint8 c) { return ShadeDarker(c); }
Uint8 EG_Shade_Shadow(Uint8 c) { return ShadeShadow(c); }
Uint8 EG_Shade_Dim(Uint8 c) { return ShadeDim(c); }
SDL_Color EG_Color_Lighter(SDL_Color c) { return ShadeColor(c, EG_Shade_Lighter); }
SDL_Color EG_Color_Darker(SDL_Color c) { return ShadeColor(c, EG_Shade_Darker); }
SDL_Color EG_Color_Shadow(SDL_Color c) { return ShadeColor(c, EG_Shade_Shadow); }
SDL_Color EG_Color_Dim(SDL_Color c) { return ShadeColor(c, EG_Shade_Dim); }

// ---- Font ------------------------------------------------------------------------------

const EG_FontDescriptor* EG_Font_DefaultDescriptor()
{
    static const EG_FontDescriptor descriptor = [] {
        EG_FontDescriptor d{};
        d.rows = 16;
        d.columns = 16;
        for (int c = 0; c < 256; ++c)
            d.glyph[c] = {c / 16, c % 16, 5};
        return d;
    }();
    return &descriptor;
}

EG_Font* EG_Font_CreateFromBitmap(const char* name, const EG_FontDescriptor* descriptor,
                                  SDL_Surface* bitmap, Uint32 key)
{
    if (!name || !descriptor || !bitmap || descriptor->rows <= 0 || descriptor->columns <= 0)
        return nullptr;
    const int cell_width = bitmap->w / descriptor->columns;
    const int cell_height = bitmap->h / descriptor->rows;
    if (cell_width <= 0 || cell_height <= 0)
        return nullptr;
    EG_Font* font = new (std::nothrow) EG_Font{};
    if (!font)
        return nullptr;
    const size_t name_size = std::max<size_t>(std::strlen(name) + 1, 20);
    font->name = static_cast<char*>(std::calloc(name_size, 1));
    font->cell_width = cell_width;
    font->cell_height = cell_height;
    font->row_stride = ((cell_width - 1) / 32 + 1) * 4;
    const size_t words_per_row = static_cast<size_t>(font->row_stride) / 4;
    font->bits = static_cast<Uint32*>(
        std::calloc(256 * static_cast<size_t>(cell_height) * words_per_row, sizeof(Uint32)));
    if (!font->name || !font->bits) {
        EG_Font_Free(font);
        return nullptr;
    }
    std::strcpy(font->name, name);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        font->name_hash = font->name_hash * 31 + *p;

    const Uint32 ink = SDL_MapRGB(bitmap->format, key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
    for (int c = 0; c < 256; ++c) {
        const auto& g = descriptor->glyph[c];
        font->advance[c] = g.advance;
        Uint32* rows = font->bits + static_cast<size_t>(c) * cell_height * words_per_row;
        for (int i = 0; i < cell_height; ++i) {
            for (int j = 0; j < cell_width; ++j) {
                const int x = g.column * cell_width + j, y = g.row * cell_height + i;
                if (Inside(bitmap, x, y) && EG_Graphics_GetPixel(bitmap, x, y) == ink)
                    rows[i * words_per_row + j / 32] |= 1u << (j % 32);
            }
        }
    }
    return font;
}

void EG_Font_Free(EG_Font* font)
{
    if (!font)
        return;
    std::free(font->bits);
    std::free(font->name);
    delete font;
}

void EG_Font_DrawGlyph(EG_Font* font, SDL_Surface* surface, unsigned char code, int x, int y,
                       int flags)
{
    if (!font || !surface)
        return;
    const bool bold = flags & EG_FONT_BOLD;
    const int advance = font->advance[code] + (bold ? 1 : 0);
    const size_t words_per_row = static_cast<size_t>(font->row_stride) / 4;
    const Uint32* rows = font->bits + static_cast<size_t>(code) * font->cell_height * words_per_row;
    auto bit = [&](int i, int j) {
        return j >= 0 && j < font->cell_width &&
               ((rows[i * words_per_row + j / 32] >> (j % 32)) & 1);
    };
    SurfaceLock lock(surface);
    for (int i = 0; i < font->cell_height; ++i) {
        const int start = x + ((flags & EG_FONT_ITALIC) ? (font->cell_height - i) / 4 : 0);
        for (int j = 0; j < advance; ++j) {
            if (bit(i, j) || (bold && bit(i, j - 1)))
                Plot(surface, start + j, y + i, Ink);
        }
    }
    if (flags & EG_FONT_UNDERLINE) {
        for (int j = 0; j < advance; ++j)
            Plot(surface, x + j, y + font->cell_height + 1, Ink);
    }
}

void EG_Font_DrawString(EG_Font* font, SDL_Surface* surface, const char* text, int x, int y,
                        int flags)
{
    if (!font || !surface || !text)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        EG_Font_DrawGlyph(font, surface, *p, x, y, flags);
        x += font->advance[*p];
    }
}

EG_BOOL EG_Graphics_LoadFont(const char* path)
{
    Foreground = 255;
    Background = 0;
    Pattern = 0;
    // Only a regular file is read: a pipe or device named by the setting
    // would otherwise block or never end.
    SDL_Surface* loaded = path && RegularFile(path) ? SDL_LoadBMP(path) : nullptr;
    if (!loaded) {
        std::fprintf(stderr, "Could not load font [%s].\n", path ? path : "");
        return EG_FALSE;
    }
    // The ink is found by comparing pixel values with black in the bitmap's
    // own format, which works for 8-, 16- and 32-bit pictures; a 24-bit one
    // (a common way to save a BMP) is made 32-bit first.
    SDL_Surface* bitmap = loaded;
    if (loaded->format->BytesPerPixel == 3) {
        bitmap = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x00FF0000,
                                      0x0000FF00, 0x000000FF, 0);
        if (bitmap && SDL_BlitSurface(loaded, nullptr, bitmap, nullptr) != 0) {
            SDL_FreeSurface(bitmap);
            bitmap = nullptr;
        }
        SDL_FreeSurface(loaded);
        if (!bitmap) {
            std::fprintf(stderr, "Could not load font [%s].\n", path);
            return EG_FALSE;
        }
    }
    std::printf("Building font.\n");
    EG_Font* font = EG_Font_CreateFromBitmap("ASCII", EG_Font_DefaultDescriptor(), bitmap, 0);
    SDL_FreeSurface(bitmap);
    if (!font) {
        std::fprintf(stderr, "Could not create font from bitmap.\n");
        return EG_FALSE;
    }
    EG_Graphics_FreeFont();
    Font = font;
    return EG_TRUE;
}

EG_Font* EG_Graphics_GetFont() { return Font; }

void EG_Graphics_FreeFont()
{
    EG_Font_Free(Font);
    Font = nullptr;
}

// ---- Start-up and utilities --------------------------------------------------------------

EG_BOOL EG_Initialize(const char* font_path)
{
    LogStream = stderr;
    EG_FlushEvents();
    return EG_Graphics_LoadFont(font_path);
}

void EG_Quit()
{
    EG_Graphics_FreeFont();
    if (LogStream && LogStream != stdout && LogStream != stderr)
        std::fclose(LogStream);
    LogStream = nullptr;
}

SDL_Color EG_MakeColor(Uint8 r, Uint8 g, Uint8 b)
{
    SDL_Color c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.unused = 0;
    return c;
}

SDL_Rect EG_MakeRect(int x, int y, int w, int h)
{
    SDL_Rect r;
    r.x = static_cast<Sint16>(x);
    r.y = static_cast<Sint16>(y);
    r.w = static_cast<Uint16>(w);
    r.h = static_cast<Uint16>(h);
    return r;
}

void EG_FlushEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) > 0) {
    }
}

Uint32 EG_GetTicks() { return Host->GetTicks(); }

Uint32 EG_TicksSince(Uint32 t) { return EG_GetTicks() - t; }
