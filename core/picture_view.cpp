#include "core/picture_view.h"

#include "core/crop.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace vexlo {

namespace {

FittedSize ContainOrCover(std::int64_t width, std::int64_t height, bool cover) {
    // Scaling to the window's height gives a width of width * 168 / height.
    const bool heightDecides = cover ? width * PictureRows >= height * PictureColumns
                                     : width * PictureRows <= height * PictureColumns;
    if (heightDecides)
        return {static_cast<int>(std::max<std::int64_t>(1, width * PictureRows / height)), PictureRows};
    return {PictureColumns, static_cast<int>(std::max<std::int64_t>(1, height * PictureColumns / width))};
}

// Floor division for a positive divisor.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

} // namespace

FittedSize FitSize(int width, int height, int percent) {
    assert(width > 0 && height > 0 && percent >= ContainPercent && percent <= CoverPercent);
    const FittedSize contain = ContainOrCover(width, height, false);
    const FittedSize cover = ContainOrCover(width, height, true);
    // Cover's sides are never shorter than contain's.
    const auto between = [percent](std::int64_t from, std::int64_t to) {
        return static_cast<int>(from + ((to - from) * percent + CoverPercent / 2) / CoverPercent);
    };
    return {between(contain.Width, cover.Width), between(contain.Height, cover.Height)};
}

FittedSize CanvasSize(FittedSize scaled) {
    return {std::max(scaled.Width, PictureColumns), std::max(scaled.Height, PictureRows)};
}

FittedSize ScaledSize(int width, int height, PicturePercent percent) {
    return percent ? FitSize(width, height, *percent) : FittedSize{width, height};
}

FittedSize CanvasAt(int width, int height, PicturePercent percent) {
    return percent ? CanvasSize(FitSize(width, height, *percent)) : FittedSize{width, height};
}

CropOffset CentredCrop(FittedSize canvas) {
    return {MaximumCropLeft(canvas.Width) / 2, MaximumCropTop(canvas.Height) / 2};
}

CropOffset CropAfterSizeChange(FittedSize oldScaled, CropOffset oldCrop, FittedSize newScaled) {
    // The middle of the crop in the old scaled picture's pixels, scaled to the new picture and
    // rounded to the nearest pixel.
    const auto follow = [](int oldOffset, int oldPlace, int oldLength, int newPlace, int newLength,
                           int window) {
        const std::int64_t middle = static_cast<std::int64_t>(oldOffset) + window / 2 - oldPlace;
        const std::int64_t moved =
            FloorDiv(2 * middle * newLength + oldLength, 2 * static_cast<std::int64_t>(oldLength));
        return moved + newPlace - window / 2;
    };
    const FittedSize canvas = CanvasSize(newScaled);
    const std::int64_t left = follow(oldCrop.Left, ScaledLeftOnCanvas(oldScaled), oldScaled.Width,
                                     ScaledLeftOnCanvas(newScaled), newScaled.Width, PictureColumns);
    const std::int64_t top = follow(oldCrop.Top, ScaledTopOnCanvas(oldScaled), oldScaled.Height,
                                    ScaledTopOnCanvas(newScaled), newScaled.Height, PictureRows);
    return {static_cast<int>(std::clamp<std::int64_t>(left, 0, MaximumCropLeft(canvas.Width))),
            static_cast<int>(std::clamp<std::int64_t>(top, 0, MaximumCropTop(canvas.Height)))};
}

} // namespace vexlo
