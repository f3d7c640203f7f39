#pragma once
// The palettes a conversion can work in. The colour codes are the C64's, whatever the palette: the
// .raw and .prg files hold codes, so only the previews, the PNG pictures and the colour decisions
// depend on it. Classic is C64Palette and the default; the others are measurements of what a real
// VIC-II shows.

#include "colour/palette.h"

#include <array>
#include <cstdint>

namespace vexlo {

enum class PaletteChoice : std::uint8_t { Classic, Colodore, Pepto };

using PaletteColours = std::array<RGB24, PaletteSize>;

// Index = C64 colour code. Colodore is the most careful measurement of a PAL VIC-II's output.
inline constexpr PaletteColours ColodorePalette = {
    0x000000, 0xFFFFFF, 0x813338, 0x75CEC8, 0x8E3C97, 0x56AC4D, 0x2E2C9B, 0xEDF071,
    0x8E5029, 0x553800, 0xC46C71, 0x4A4A4A, 0x7B7B7B, 0xA9FF9F, 0x706EEB, 0xB2B2B2,
};

// The older Pepto measurement.
inline constexpr PaletteColours PeptoPalette = {
    0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
    0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595,
};

constexpr const PaletteColours& ColoursOf(PaletteChoice palette) {
    switch (palette) {
    case PaletteChoice::Colodore:
        return ColodorePalette;
    case PaletteChoice::Pepto:
        return PeptoPalette;
    case PaletteChoice::Classic:
        break;
    }
    return C64Palette;
}

// The colour code of a colour of the palette; -1 for any other colour.
constexpr int ColourCodeOf(RGB24 colour, PaletteChoice palette) {
    const PaletteColours& colours = ColoursOf(palette);
    for (int code = 0; code < PaletteSize; ++code)
        if (colours[code] == colour) return code;
    return -1;
}

// The palette entry nearest to the colour by the YUV or the RGB distance, the lowest index on equal
// distances.
int NearestPaletteIndex(RGB24 colour, bool useYuv, PaletteChoice palette);

} // namespace vexlo
