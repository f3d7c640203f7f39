#include "colour/palette.h"

#include "colour/palette_search.h"

namespace vexlo {

__attribute__((target_clones("avx512f", "avx2", "default"))) int NearestC64ColourIndex(RGB24 colour, bool useYuv) {
    using namespace palette_search;
    return FindNearestPaletteIndex(colour, useYuv, LoadSearchLanes(ClassicColumns, useYuv));
}

} // namespace vexlo
