// The toolkit's font: where each glyph is in the font bitmap, the font built
// from it, and the one font the drawing layer writes text with.
#pragma once

#include <SDL.h>

#include "gui/result.h"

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
