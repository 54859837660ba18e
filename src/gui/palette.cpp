#include "gui/palette.h"

namespace {

constexpr PaletteTable Table = palette_detail::BuildToolkitPalette();

constexpr bool AllDistinct(const PaletteTable& t)
{
    for (int i = 0; i < 256; ++i)
        for (int j = i + 1; j < 256; ++j)
            if (t[i] == t[j])
                return false;
    return true;
}

// A duplicate would waste a slot, or mean the grey ramp ran out of levels.
static_assert(AllDistinct(Table), "every palette entry is a different colour");
static_assert(ToolkitPaletteFixedCount <= 128, "the toolkit's colours leave room for the greys");

}  // namespace

const PaletteTable ToolkitPalette = Table;
