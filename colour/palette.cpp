#include "colour/palette.h"

#include "app/core/converter.h"

namespace vexlo {

bool UsesYuvForColourReduction(const ConversionOptions& options) {
    return options.YuvDistance && !options.SkipYuvColourReduction;
}

int NearestC64ColourIndex(RGB24 colour, bool useYuv) {
    int best = 0;
    if (useYuv) {
        const Yuv yuv = RgbToYuv(colour);
        std::uint32_t bestDistance = YuvDistanceOf(yuv, C64PaletteYuv[0]);
        for (int i = 1; i < 16; ++i) {
            const std::uint32_t distance = YuvDistanceOf(yuv, C64PaletteYuv[i]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
    } else {
        std::uint32_t bestDistance = RgbColourDistance(colour, C64Palette[0]);
        for (int i = 1; i < 16; ++i) {
            const std::uint32_t distance = RgbColourDistance(colour, C64Palette[i]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
    }
    return best;
}

} // namespace vexlo
