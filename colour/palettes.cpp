/*
 * Exposes the 16-lane nearest-palette search as one function, built once per vector instruction
 * set and chosen when the program runs.
 */
#include "colour/palettes.h"

#include "colour/palette_search.h"

namespace vexlo {

__attribute__((target_clones("avx512f", "avx2", "default"))) int
NearestPaletteIndex(RGB24 colour, bool useYuv, PaletteChoice palette) {
    using namespace palette_search;
    return FindNearestPaletteIndex(colour, useYuv, LoadSearchLanes(ColumnsOf(palette), useYuv));
}

} // namespace vexlo
