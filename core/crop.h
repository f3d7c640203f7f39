#pragma once
// The 144 x 168 crop window over the loaded picture, and what a successful load does to it.
//
// Offsets count in picture pixels from its top-left corner: the crop shows picture columns
// left..left+143 and rows top..top+167. The state keeps them as the window's scroll bars do, as
// the place of the picture's corner in the crop: CropX = -left, CropY = -top.

#include "core/converter.h"

namespace vexlo {

// Draws SourcePicture into SourceCrop with the picture's top-left corner at (CropX, CropY) (and
// a part of a picture where it lies in it). Crop pixels it does not cover keep their value (black
// since the load).
void DrawCrop(ConverterState& state);

// Moves the crop to picture column `left` and row `top` and draws it there: the one way the
// window's scroll bars, the command line's jobs and the tests move the crop.
void PlaceCrop(ConverterState& state, int left, int top);

// The offsets a picture allows: 0..MaximumCropLeft(width) and 0..MaximumCropTop(height).
constexpr int MaximumCropLeft(int pictureWidth) {
    return pictureWidth > PictureColumns ? pictureWidth - PictureColumns : 0;
}
constexpr int MaximumCropTop(int pictureHeight) {
    return pictureHeight > PictureRows ? pictureHeight - PictureRows : 0;
}

// Scroll bar minima (the maxima are 0): the same ranges as CropX and CropY hold them.
constexpr int HorizontalScrollMinimum(int pictureWidth) {
    return -MaximumCropLeft(pictureWidth);
}
constexpr int VerticalScrollMinimum(int pictureHeight) {
    return -MaximumCropTop(pictureHeight);
}

// The state changes of a successful load, shared by the window and the command line: the picture
// and its size replace the old ones, the crop is cleared to black, returns to (0, 0) and is drawn
// there, and Process becomes available. `picture` must hold Width * Height pixels.
void ApplyLoadedPicture(ConverterState& state, Picture picture);

// The same for a pictureWidth x pictureHeight picture of which only `part`, at (left, top) in it,
// is held: the window's picture sizes keep the part of a large scaled picture around the crop (a
// strip scaled to fill the window can be millions of pixels wide). The crop, its offsets and
// ranges are those of the whole picture; the holder keeps the part under the crop wherever the
// crop goes (ReplacePicturePart) before it places it.
void ApplyLoadedPicturePart(ConverterState& state, Picture part, int left, int top, int pictureWidth,
                            int pictureHeight);
void ReplacePicturePart(ConverterState& state, Picture part, int left, int top);

} // namespace vexlo
