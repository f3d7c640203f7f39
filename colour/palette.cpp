#include "colour/palette.h"

#include "core/converter.h"
#include "colour/palette_search.h"

namespace vexlo {

bool UsesYuvForColourReduction(const ConversionOptions& options) {
    return options.YuvDistance && !options.SkipYuvColourReduction;
}

__attribute__((target_clones("avx512f", "avx2", "default"))) int NearestC64ColourIndex(RGB24 colour, bool useYuv) {
    using namespace palette_search;
    return FindNearestPaletteIndex(colour, useYuv, LoadSearchLanes(ClassicColumns, useYuv));
}

RGB24 NearestC64Colour(RGB24 colour, const ConversionOptions& options) {
    return ColoursOf(options.Palette)[NearestPaletteIndex(colour, UsesYuvForColourReduction(options), options.Palette)];
}

} // namespace vexlo
