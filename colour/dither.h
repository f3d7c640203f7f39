#pragma once
// The dithers and the mapping of every pixel to its nearest C64 colour.

#include "colour/palettes.h"
#include "colour/planes.h"
#include "colour/reporting.h"

#include <array>
#include <cstdint>

namespace vexlo {

// [x & 3][y & 3]: the 4 x 4 Bayer index matrix plus one, read with x first (its transpose).
inline constexpr std::array<std::array<std::int32_t, 4>, 4> BayerMatrix = {{
    {1, 9, 3, 11},
    {13, 5, 15, 7},
    {4, 12, 2, 10},
    {16, 8, 14, 6},
}};

// Writes the chosen colour into pixel (x, y) and spreads a quarter of the error, per channel, to
// pixels still to come: red two to the right, green and blue one to the right, below, below left.
// The offsets run over the row ends on purpose; the planes' tail catches the last row's spill.
void DiffuseError(ChannelPlanes planes, int x, int y, RGB24 chosen, RGB24 current);
void ErrorDiffusionDither(ChannelPlanes planes, bool useYuv, PaletteChoice palette, ProgressReporter& reporter);

// Darkens pixel (x, y) by strength times its Bayer threshold, not below 0.
void OrderedDitherPixel(ChannelPlanes planes, int x, int y, int strength);
void OrderedDither(ChannelPlanes planes, int strength, ProgressReporter& reporter);

// Every pixel of the three planes to its nearest colour of the palette, into c64Colours.
void MapToC64Colours(const Plane& red, const Plane& green, const Plane& blue, Plane& c64Colours, bool useYuv,
                     PaletteChoice palette, ProgressReporter& reporter);

} // namespace vexlo
