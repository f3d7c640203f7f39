#include "colour/dither.h"

#include "core/texts.h"
#include "colour/palette.h"
#include "colour/palette_search.h"

namespace vexlo {
namespace {

constexpr std::int32_t ClampChannel(std::int32_t value) {
    if (value > 255) value = 255;
    if (value < 0) value = 0;
    return value;
}

void DiffuseChannel(Plane& plane, int i, int rightOffset, int chosen, int current) {
    const int quarter = (current - chosen) / 4; // truncates toward zero: -3..3 spread nothing
    plane[i] = chosen;
    plane[i + rightOffset] = ClampChannel(plane[i + rightOffset] + 2 * quarter);
    plane[i + PictureColumns] = ClampChannel(plane[i + PictureColumns] + quarter);
    plane[i + PictureColumns - 1] = ClampChannel(plane[i + PictureColumns - 1] + quarter);
}

inline void DiffuseErrorAt(ChannelPlanes planes, int x, int y, RGB24 chosen, RGB24 current) {
    // At x = 0 the below-left share lands on (143, y), still to come in this row.
    const int i = PlaneIndex(x, y);
    DiffuseChannel(planes.Red, i, 2, RedOf(chosen), RedOf(current));
    DiffuseChannel(planes.Green, i, 1, GreenOf(chosen), GreenOf(current));
    DiffuseChannel(planes.Blue, i, 1, BlueOf(chosen), BlueOf(current));
}

// Each pixel waits for the error of the one before it: the palette search is inlined into the row
// so the chain from pixel to pixel stays short. The planes never overlap (__restrict): without that
// promise every store to one channel would force the others to be read again.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
DiffuseRow(Plane& __restrict red, Plane& __restrict green, Plane& __restrict blue, int y, bool useYuv,
           PaletteChoice palette) {
    const ChannelPlanes planes{red, green, blue};
    const palette_search::SearchLanes lanes =
        palette_search::LoadSearchLanes(palette_search::ColumnsOf(palette), useYuv);
    const PaletteColours& colours = ColoursOf(palette);
    for (int x = 0; x < PictureColumns; ++x) {
        const RGB24 current = PlaneColour(red, green, blue, PlaneIndex(x, y));
        DiffuseErrorAt(planes, x, y, colours[palette_search::FindNearestPaletteIndex(current, useYuv, lanes)],
                       current);
    }
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void
MapRow(const Plane& red, const Plane& green, const Plane& blue, Plane& c64Colours, int y, bool useYuv,
       PaletteChoice palette) {
    const palette_search::SearchLanes lanes =
        palette_search::LoadSearchLanes(palette_search::ColumnsOf(palette), useYuv);
    const PaletteColours& colours = ColoursOf(palette);
    for (int x = 0; x < PictureColumns; ++x) {
        const int i = PlaneIndex(x, y);
        const RGB24 colour = PlaneColour(red, green, blue, i);
        c64Colours[i] =
            static_cast<std::int32_t>(colours[palette_search::FindNearestPaletteIndex(colour, useYuv, lanes)]);
    }
}

inline void OrderedDitherAt(ChannelPlanes planes, int x, int y, int strength) {
    const std::int32_t darkening = BayerMatrix[x & 3][y & 3] * strength;
    const int i = PlaneIndex(x, y);
    for (Plane* plane : {&planes.Red, &planes.Green, &planes.Blue}) {
        const std::int32_t value = (*plane)[i] - darkening;
        (*plane)[i] = value < 0 ? 0 : value;
    }
}

void OrderedDitherRow(Plane& __restrict red, Plane& __restrict green, Plane& __restrict blue, int y,
                      int strength) {
    const ChannelPlanes planes{red, green, blue};
    for (int x = 0; x < PictureColumns; ++x) OrderedDitherAt(planes, x, y, strength);
}

} // namespace

void DiffuseError(ChannelPlanes planes, int x, int y, RGB24 chosen, RGB24 current) {
    DiffuseErrorAt(planes, x, y, chosen, current);
}

void ErrorDiffusionDither(ChannelPlanes planes, bool useYuv, PaletteChoice palette, ProgressReporter& reporter) {
    reporter.SetStatusText(ErrorDiffusionStatusText);
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        DiffuseRow(planes.Red, planes.Green, planes.Blue, y, useYuv, palette);
    }
    reporter.SetProgress(0);
}

void OrderedDitherPixel(ChannelPlanes planes, int x, int y, int strength) {
    OrderedDitherAt(planes, x, y, strength);
}

void OrderedDither(ChannelPlanes planes, int strength, ProgressReporter& reporter) {
    reporter.SetStatusText(OrderedDitherStatusText);
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        OrderedDitherRow(planes.Red, planes.Green, planes.Blue, y, strength);
    }
    reporter.SetProgress(0);
}

void MapToC64Colours(const Plane& red, const Plane& green, const Plane& blue, Plane& c64Colours, bool useYuv,
                     PaletteChoice palette, ProgressReporter& reporter) {
    reporter.SetStatusText(MappingStatusText);
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        MapRow(red, green, blue, c64Colours, y, useYuv, palette);
    }
    reporter.SetProgress(0);
}

} // namespace vexlo
