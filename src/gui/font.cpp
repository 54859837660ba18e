// The toolkit's font: built from a bitmap of 16 x 16 glyph cells into one
// bit per pixel, and the font the drawing layer writes text with.
#include "gui/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/support.h"
#include "gui/graphics.h"

namespace {

EG_Font* Font = nullptr;

}  // namespace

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
                if (x < bitmap->w && y < bitmap->h && EG_Graphics_GetPixel(bitmap, x, y) == ink)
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

EG_BOOL EG_Graphics_LoadFont(const char* path)
{
    EG_Graphics_SetForeground(255);
    EG_Graphics_SetBackground(0);
    EG_Graphics_SetPattern(0);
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
