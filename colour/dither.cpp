#include "colour/dither.h"

#include "colour/palette.h"
#include "colour/palette_search.h"
#include "colour/status_texts.h"

namespace vexlo {
namespace {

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
        DiffuseError(planes, x, y, colours[palette_search::FindNearestPaletteIndex(current, useYuv, lanes)],
                     current);
    }
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void MapRow(const Plane& red, const Plane& green,
                                                                         const Plane& blue, Plane& c64Colours,
                                                                         int y, bool useYuv,
                                                                         PaletteChoice palette) {
    const palette_search::SearchLanes lanes =
        palette_search::LoadSearchLanes(palette_search::ColumnsOf(palette), useYuv);
    const PaletteColours& colours = ColoursOf(palette);
    for (int x = 0; x < PictureColumns; ++x) {
        const int i = PlaneIndex(x, y);
        const RGB24 colour = PlaneColour(red, green, blue, i);
        c64Colours[i] = static_cast<std::int32_t>(
            colours[palette_search::FindNearestPaletteIndex(colour, useYuv, lanes)]);
    }
}

void OrderedDitherRow(Plane& __restrict red, Plane& __restrict green, Plane& __restrict blue, int y,
                      int strength) {
    const ChannelPlanes planes{red, green, blue};
    for (int x = 0; x < PictureColumns; ++x)
        OrderedDitherPixel(planes, x, y, strength);
}

} // namespace

void ErrorDiffusionDither(ChannelPlanes planes, bool useYuv, PaletteChoice palette,
                          ProgressReporter& reporter) {
    reporter.SetStatusText(ErrorDiffusionStatusText);
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        DiffuseRow(planes.Red, planes.Green, planes.Blue, y, useYuv, palette);
    }
    reporter.SetProgress(0);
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
