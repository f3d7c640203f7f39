#include "core/crop.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace vexlo {

void DrawCrop(ConverterState& state) {
    const Picture& picture = state.SourcePicture;
    // Crop columns x with 0 <= x - CropX < Width, clipped to the crop.
    const int firstColumn = std::max(0, state.CropX);
    const int endColumn = std::min(PictureColumns, state.CropX + picture.Width);
    if (firstColumn >= endColumn) return;
    for (int y = 0; y < PictureRows; ++y) {
        const int pictureRow = y - state.CropY;
        if (pictureRow < 0 || pictureRow >= picture.Height) continue;
        const std::size_t rowStart =
            static_cast<std::size_t>(pictureRow) * static_cast<std::size_t>(picture.Width);
        for (int x = firstColumn; x < endColumn; ++x)
            state.SourceCrop[PlaneIndex(x, y)] =
                picture.Pixels[rowStart + static_cast<std::size_t>(x - state.CropX)] & 0xFFFFFF;
    }
}

void PlaceCrop(ConverterState& state, int left, int top) {
    state.CropX = -left;
    state.CropY = -top;
    DrawCrop(state);
}

void ApplyLoadedPicture(ConverterState& state, Picture picture) {
    assert(picture.Width > 0 && picture.Height > 0);
    assert(picture.Pixels.size() ==
           static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height));
    state.SourcePicture = std::move(picture);
    // A picture smaller than the crop must not be converted together with the rest of the last one.
    state.SourceCrop.fill(0);
    PlaceCrop(state, 0, 0);
    state.PictureWidth = state.SourcePicture.Width;
    state.PictureHeight = state.SourcePicture.Height;
    state.ProcessEnabled = true;
}

} // namespace vexlo
