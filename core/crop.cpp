/*
 * Keeps the crop in step with the held picture. A load stores the picture, or a part of a larger
 * one with its offset, clears the crop and draws it at (0, 0). Moving the crop stores the negated
 * offsets and redraws. Replacing the part only swaps the pixels and offset, so PlaceCrop or
 * DrawCrop must follow to show it.
 */
#include "core/crop.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace vexlo {

void DrawCrop(ConverterState& state) {
    const Picture& picture = state.SourcePicture;
    // Where the held pixels' corner lands in the crop.
    const int cornerX = state.CropX + state.SourceLeft, cornerY = state.CropY + state.SourceTop;
    // Crop columns x with 0 <= x - cornerX < Width, clipped to the crop.
    const int firstColumn = std::max(0, cornerX);
    const int endColumn = std::min(PictureColumns, cornerX + picture.Width);
    // Example: CropX = -10, SourceLeft = 0 and Width = 100 give cornerX = -10 and columns 0..89.
    // An empty range means the picture lies wholly beside the crop, and nothing is drawn.
    if (firstColumn >= endColumn) return;
    for (int y = 0; y < PictureRows; ++y) {
        const int pictureRow = y - cornerY;
        if (pictureRow < 0 || pictureRow >= picture.Height) continue;
        const std::size_t rowStart =
            static_cast<std::size_t>(pictureRow) * static_cast<std::size_t>(picture.Width);
        // Masking to 24 bits leaves only red, green and blue in each crop entry.
        for (int x = firstColumn; x < endColumn; ++x)
            state.SourceCrop[PlaneIndex(x, y)] =
                picture.Pixels[rowStart + static_cast<std::size_t>(x - cornerX)] & 0xFFFFFF;
    }
}

void PlaceCrop(ConverterState& state, int left, int top) {
    state.CropX = -left;
    state.CropY = -top;
    DrawCrop(state);
}

void ApplyLoadedPicture(ConverterState& state, Picture picture) {
    const int width = picture.Width, height = picture.Height;
    ApplyLoadedPicturePart(state, std::move(picture), 0, 0, width, height);
}

void ApplyLoadedPicturePart(ConverterState& state, Picture part, int left, int top, int pictureWidth,
                            int pictureHeight) {
    assert(part.Width > 0 && part.Height > 0 && left >= 0 && top >= 0);
    assert(left + part.Width <= pictureWidth && top + part.Height <= pictureHeight);
    assert(part.Pixels.size() ==
           static_cast<std::size_t>(part.Width) * static_cast<std::size_t>(part.Height));
    state.SourcePicture = std::move(part);
    state.SourceLeft = left;
    state.SourceTop = top;
    // A picture smaller than the crop must not be converted together with the rest of the last one.
    state.SourceCrop.fill(0);
    PlaceCrop(state, 0, 0);
    // These are the whole picture's size, not the part's, so the crop ranges follow the whole
    // picture.
    state.PictureWidth = pictureWidth;
    state.PictureHeight = pictureHeight;
    state.ProcessEnabled = true;
}

void ReplacePicturePart(ConverterState& state, Picture part, int left, int top) {
    assert(left >= 0 && top >= 0 && left + part.Width <= state.PictureWidth &&
           top + part.Height <= state.PictureHeight);
    // Nothing is cleared or drawn here, and the crop offsets and picture size stay as they were.
    state.SourcePicture = std::move(part);
    state.SourceLeft = left;
    state.SourceTop = top;
}

} // namespace vexlo
