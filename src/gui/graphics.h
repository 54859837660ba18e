// The toolkit's bottom layer: drawing straight into the pixels of an SDL
// surface (the 320x240 8-bit screen), the 5x8 bitmap font, the routines
// widget paint callbacks use, start-up and shut-down, the message writer and
// the levelled log, and small utilities.
//
// Every drawing primitive works in logical coordinates: while the toolkit is
// flipped, pixel (x, y) of a w x h surface is stored at (w - 1 - x, h - 1 - y).
// Clipping (to the clip rectangle and the surface) happens in logical
// coordinates before that mirroring, so nothing is ever written outside the
// surface's pixels.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>

typedef int EG_BOOL;
constexpr EG_BOOL EG_TRUE = 1;
constexpr EG_BOOL EG_FALSE = 0;

// ---- Messages --------------------------------------------------------------------

// Severities of the message writer and the levelled log.
enum : int { EG_LOG_FATAL = 0, EG_LOG_INFO = 1, EG_LOG_ERROR = 2, EG_LOG_WARN = 3, EG_LOG_DEBUG = 4 };

// The toolkit's message writer: a printf format whose leading "%s" receives
// the source location ("file.cpp:123: "), written to standard output with a
// newline added unless the format ends in one. The severity is not printed.
void EG_Write(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "file:line: " for the message writer's leading %s (the file without its
// folders). The text lives until the next call on the same thread.
const char* EG_Where(const char* file, int line);

// EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.") writes the message with
// the caller's location.
#define EG_Say(severity, format, ...) \
    EG_Write((severity), (format), EG_Where(__FILE__, __LINE__), ##__VA_ARGS__)

// The levelled log: "[FATAL] ", "[INFO]  ", "[ERROR] " or "[WARN]  ", then the
// text, then a newline unless the format ends in one, to the log stream
// (standard error once EG_Initialize has run).
void EG_Log_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EG_Log_Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EG_Log_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EG_Log_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where the levelled log goes (tests); null puts standard error back.
void EG_Log_SetStream(std::FILE* stream);

// ---- Graphics state --------------------------------------------------------------

void EG_Graphics_SetFlipped();
void EG_Graphics_ClearFlipped();
EG_BOOL EG_Graphics_IsFlipped();

// Pixel values (in the target surface's format) of solid fills and lines,
// and the second colour of patterned ones.
void EG_Graphics_SetForeground(Uint32 pixel);
Uint32 EG_Graphics_GetForeground();
void EG_Graphics_SetBackground(Uint32 pixel);
Uint32 EG_Graphics_GetBackground();

// Fill pattern 0-15 (stored masked to 4 bits): byte (x mod 8) of the pattern,
// bit (y mod 8), picks the foreground (1) or the background (0). Pattern 0 is
// solid; 7 is a checkerboard, foreground where x + y is even.
void EG_Graphics_SetPattern(int pattern);
int EG_Graphics_GetPattern();

// The clip rectangle, in logical coordinates; null clips to the surface only.
void EG_Graphics_SetClipRect(const SDL_Rect* area);

// ---- Primitives (surface first; each locks the surface when SDL needs it) --------

// The stored pixel at (x, y), not mirrored; 0 outside the surface, for a null
// surface and for 24-bit surfaces.
Uint32 EG_Graphics_GetPixel(SDL_Surface* surface, int x, int y);
// One pixel of text ink: pixel value 0.
void EG_Graphics_PutInkPixel(SDL_Surface* surface, int x, int y);
void EG_Graphics_FillRect(SDL_Surface* surface, int x, int y, int w, int h);
// Bresenham, both end points included.
void EG_Graphics_DrawLine(SDL_Surface* surface, int x1, int y1, int x2, int y2);
// A one-pixel frame: left and top in the first colour, right and bottom in
// the second. Style 1 raised (lighter, darker shades of the foreground), 2
// sunken (darker, lighter), others both the foreground. The foreground and
// pattern are restored afterwards.
void EG_Graphics_DrawBox(SDL_Surface* surface, int x, int y, int w, int h, int style);
void EG_Graphics_DrawString(SDL_Surface* surface, int x, int y, const char* text, int flags);

// General pixel access for 8-, 16-, 24- and 32-bit surfaces, not mirrored and
// not clipped but to the surface (outside it: ignored, or 0).
Uint32 EG_Draw_GetPixel(SDL_Surface* surface, int x, int y);
void EG_Draw_PutPixel(SDL_Surface* surface, int x, int y, Uint32 value);

// ---- Widget drawing ----------------------------------------------------------------

// Fills the area; a colour (mapped into the surface's palette) becomes the
// foreground first. Pattern 0.
void EG_Draw_Box(SDL_Surface* surface, const SDL_Rect* area, const SDL_Color* colour);
// The area's four edges in shades of the colour (null: the foreground's):
// style 0 flat, 1 raised, 2 sunken, 3 shadow (x 0.7), others pixel value 0.
// The foreground is left at the second colour.
void EG_Draw_Border(SDL_Surface* surface, const SDL_Rect* area, const SDL_Color* colour,
                    int style);
// One line of text in the area: alignment 0 centred, 1 right, others left;
// centred vertically in an area taller than 8; clipped to the area. A
// colour makes the foreground black; the ink is always pixel value 0.
void EG_Draw_String(SDL_Surface* surface, const SDL_Color* colour, EG_BOOL bold,
                    const SDL_Rect* area, int alignment, const char* text);
// A widget's caption, as EG_Draw_String; focused, it is also inverted
// (white bold text on a black band, the text's width and the cell's
// height), which shows where the focus is even on a two-letter caption.
void EG_Draw_Caption(SDL_Surface* surface, const SDL_Color* colour, EG_BOOL focused,
                     const SDL_Rect* area, int alignment, const char* text);

// The toolkit's shades of one colour channel (gui/palette.h): lighter
// min(c x 1.3333, 255), darker c x 0.6666, shadow c x 0.7, dim c x 0.9, each
// truncated; no floating point at run time.
Uint8 EG_Shade_Lighter(Uint8 c);
Uint8 EG_Shade_Darker(Uint8 c);
Uint8 EG_Shade_Shadow(Uint8 c);
Uint8 EG_Shade_Dim(Uint8 c);
SDL_Color EG_Color_Lighter(SDL_Color c);
SDL_Color EG_Color_Darker(SDL_Color c);
SDL_Color EG_Color_Shadow(SDL_Color c);
SDL_Color EG_Color_Dim(SDL_Color c);

// ---- Font --------------------------------------------------------------------------

enum : int { EG_FONT_UNDERLINE = 1, EG_FONT_BOLD = 2, EG_FONT_ITALIC = 4 };

// Where each character's glyph is in the font bitmap.
struct EG_FontDescriptor {
    int rows, columns;  // glyph cells in the bitmap
    struct {
        int row, column, advance;
    } glyph[256];
};

struct EG_Font {
    Uint32 name_hash;  // h = h * 31 + byte over the name
    char* name;
    int cell_width;    // bitmap width / columns
    int row_stride;    // bytes of one glyph row in `bits`
    int cell_height;   // bitmap height / rows
    int advance[256];
    // 256 glyphs of cell_height rows of row_stride bytes, as 32-bit words:
    // bit j of a row (bit j mod 32 of word j / 32) is ink.
    Uint32* bits;
};

// The descriptor of the toolkit's font: 16 x 16 cells, character c at row
// c / 16, column c mod 16, advance 5.
const EG_FontDescriptor* EG_Font_DefaultDescriptor();

// Loads the BMP at path and builds the toolkit's font from it (black pixels
// are ink). Failures are reported ("Could not load font [path].") and give
// EG_FALSE, the old font staying.
EG_BOOL EG_Graphics_LoadFont(const char* path);
EG_Font* EG_Graphics_GetFont();
void EG_Graphics_FreeFont();

// key: the ink colour as 0x00BBGGRR. Null for bad arguments or no memory.
EG_Font* EG_Font_CreateFromBitmap(const char* name, const EG_FontDescriptor* descriptor,
                                  SDL_Surface* bitmap, Uint32 key);
void EG_Font_Free(EG_Font* font);
void EG_Font_DrawString(EG_Font* font, SDL_Surface* surface, const char* text, int x, int y,
                        int flags);
void EG_Font_DrawGlyph(EG_Font* font, SDL_Surface* surface, unsigned char code, int x, int y,
                       int flags);

// ---- Start-up and utilities --------------------------------------------------------

// The levelled log to standard error, pending SDL events drained, the font
// loaded. EG_FALSE when the font cannot be loaded.
EG_BOOL EG_Initialize(const char* font_path);
// Frees the font; closes the log stream unless it is standard output or error.
void EG_Quit();

SDL_Color EG_MakeColor(Uint8 r, Uint8 g, Uint8 b);
SDL_Rect EG_MakeRect(int x, int y, int w, int h);
// Discards every pending SDL event.
void EG_FlushEvents();
// The host services' millisecond clock (emulated time in the headless
// runner), and the time since t across the clock's wrap.
Uint32 EG_GetTicks();
Uint32 EG_TicksSince(Uint32 t);
