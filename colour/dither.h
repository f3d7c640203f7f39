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

namespace dither_steps {

constexpr std::int32_t ClampChannel(std::int32_t value) {
    if (value > 255) value = 255;
    if (value < 0) value = 0;
    return value;
}

inline void DiffuseChannel(Plane& plane, int i, int rightOffset, int chosen, int current) {
    const int quarter = (current - chosen) / 4; // truncates toward zero: -3..3 spread nothing
    plane[i] = chosen;
    plane[i + rightOffset] = ClampChannel(plane[i + rightOffset] + 2 * quarter);
    plane[i + PictureColumns] = ClampChannel(plane[i + PictureColumns] + quarter);
    plane[i + PictureColumns - 1] = ClampChannel(plane[i + PictureColumns - 1] + quarter);
}

} // namespace dither_steps

// The step of ErrorDiffusionDither at one pixel: writes the chosen colour into pixel (x, y) and
// spreads a quarter of the error, per channel, to pixels still to come: red two to the right,
// green and blue one to the right, below, below left. The offsets run over the row ends on purpose
// (at x = 0 the below-left share lands on (143, y), still to come in this row); the planes' tail
// catches the last row's spill.
inline void DiffuseError(ChannelPlanes planes, int x, int y, RGB24 chosen, RGB24 current) {
    const int i = PlaneIndex(x, y);
    dither_steps::DiffuseChannel(planes.Red, i, 2, RedOf(chosen), RedOf(current));
    dither_steps::DiffuseChannel(planes.Green, i, 1, GreenOf(chosen), GreenOf(current));
    dither_steps::DiffuseChannel(planes.Blue, i, 1, BlueOf(chosen), BlueOf(current));
}
void ErrorDiffusionDither(ChannelPlanes planes, bool useYuv, PaletteChoice palette,
                          ProgressReporter& reporter);

// The step of OrderedDither at one pixel: darkens pixel (x, y) by strength times its Bayer
// threshold, not below 0.
inline void OrderedDitherPixel(ChannelPlanes planes, int x, int y, int strength) {
    const std::int32_t darkening = BayerMatrix[x & 3][y & 3] * strength;
    const int i = PlaneIndex(x, y);
    for (Plane* plane : {&planes.Red, &planes.Green, &planes.Blue}) {
        const std::int32_t value = (*plane)[i] - darkening;
        (*plane)[i] = value < 0 ? 0 : value;
    }
}
void OrderedDither(ChannelPlanes planes, int strength, ProgressReporter& reporter);

// Every pixel of the three planes to its nearest colour of the palette, into c64Colours.
void MapToC64Colours(const Plane& red, const Plane& green, const Plane& blue, Plane& c64Colours, bool useYuv,
                     PaletteChoice palette, ProgressReporter& reporter);

} // namespace vexlo
