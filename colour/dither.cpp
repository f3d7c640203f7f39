#include "colour/dither.h"

#include "core/converter.h"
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

inline void DiffuseErrorAt(ConverterState& state, int x, int y, RGB24 chosen, RGB24 current) {
    // At x = 0 the below-left share lands on (143, y), still to come in this row.
    const int i = PlaneIndex(x, y);
    DiffuseChannel(state.RedPlane, i, 2, RedOf(chosen), RedOf(current));
    DiffuseChannel(state.GreenPlane, i, 1, GreenOf(chosen), GreenOf(current));
    DiffuseChannel(state.BluePlane, i, 1, BlueOf(chosen), BlueOf(current));
}

// Each pixel waits for the error of the one before it: the palette search is inlined into the row
// so the chain from pixel to pixel stays short.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
DiffuseRow(ConverterState& state, int y, bool useYuv, PaletteChoice palette) {
    const palette_search::SearchLanes lanes = palette_search::LoadSearchLanes(palette_search::ColumnsOf(palette), useYuv);
    const PaletteColours& colours = ColoursOf(palette);
    for (int x = 0; x < PictureColumns; ++x) {
        const RGB24 current = PlaneColour(state.RedPlane, state.GreenPlane, state.BluePlane, PlaneIndex(x, y));
        DiffuseErrorAt(state, x, y, colours[palette_search::FindNearestPaletteIndex(current, useYuv, lanes)], current);
    }
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void MapRow(ConverterState& state, int y, bool useYuv,
                                                                        PaletteChoice palette) {
    const palette_search::SearchLanes lanes = palette_search::LoadSearchLanes(palette_search::ColumnsOf(palette), useYuv);
    const PaletteColours& colours = ColoursOf(palette);
    for (int x = 0; x < PictureColumns; ++x) {
        const int i = PlaneIndex(x, y);
        const RGB24 colour = PlaneColour(state.RedPlane, state.GreenPlane, state.BluePlane, i);
        state.C64ColourPlane[i] =
            static_cast<std::int32_t>(colours[palette_search::FindNearestPaletteIndex(colour, useYuv, lanes)]);
    }
}

} // namespace

void DiffuseError(ConverterState& state, int x, int y, RGB24 chosen, RGB24 current) {
    DiffuseErrorAt(state, x, y, chosen, current);
}

void ErrorDiffusionDither(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter) {
    reporter.SetStatusText(ErrorDiffusionStatusText);
    const bool useYuv = UsesYuvForColourReduction(options);
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        DiffuseRow(state, y, useYuv, options.Palette);
    }
    reporter.SetProgress(0);
}

void OrderedDitherPixel(ConverterState& state, int x, int y, int strength) {
    const std::int32_t darkening = BayerMatrix[x & 3][y & 3] * strength;
    const int i = PlaneIndex(x, y);
    for (Plane* plane : {&state.RedPlane, &state.GreenPlane, &state.BluePlane}) {
        const std::int32_t value = (*plane)[i] - darkening;
        (*plane)[i] = value < 0 ? 0 : value;
    }
}

void OrderedDither(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter) {
    reporter.SetStatusText(OrderedDitherStatusText);
    const int strength = options.DitherMode == DitherMode::Ordered1 ? 3 : 4;
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        for (int x = 0; x < PictureColumns; ++x) OrderedDitherPixel(state, x, y, strength);
    }
    reporter.SetProgress(0);
}

void MapToC64Colours(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter) {
    reporter.SetStatusText(MappingStatusText);
    const bool useYuv = UsesYuvForColourReduction(options);
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        MapRow(state, y, useYuv, options.Palette);
    }
    reporter.SetProgress(0);
}

} // namespace vexlo
