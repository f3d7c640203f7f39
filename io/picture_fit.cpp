/*
 * Computes the contain or cover size of a picture for the crop window, and hands fitting itself to
 * the installed imaging functions.
 */
#include "io/picture_fit.h"

#include "io/imaging_functions.h"

#include <algorithm>
#include <cstdint>

namespace vexlo {

FittedSize FitSize(int width, int height, FitMode mode) {
    const std::int64_t w = width, h = height;
    // Scaling to the window's height gives a width of w * 168 / h.
    const bool heightDecides = mode == FitMode::Cover ? w * PictureRows >= h * PictureColumns
                                                      : w * PictureRows <= h * PictureColumns;
    // At 300 x 200, cover: 50400 >= 28800, so the height decides and the size is 252 x 168;
    // contain gives 144 x 96.
    if (heightDecides) return {static_cast<int>(std::max<std::int64_t>(1, w * PictureRows / h)), PictureRows};
    return {PictureColumns, static_cast<int>(std::max<std::int64_t>(1, h * PictureColumns / w))};
}

Result<Picture> FitPicture(const Picture& picture, FitMode mode) {
    return Imaging().Fit(picture, mode);
}

} // namespace vexlo
