#pragma once
// Where the photo sits under the 144 x 168 crop window, the same in the window, vexlo and the web
// page: the picture sizes (the picture as it is, or scaled from the size that shows it whole in
// the window, contain, to the size that fills the window, cover), the canvas a smaller picture is
// centred on, and where the crop goes after an Open and after a change of size.

#include "core/converter.h"

#include <optional>

namespace vexlo {

// A picture size as a percentage of the way from the contain size (0) to the cover size (100).
constexpr int ContainPercent = 0;
constexpr int CoverPercent = 100;

// The picture size a front end shows: nothing for the picture as it is (the actual size), else a
// percentage ContainPercent..CoverPercent.
using PicturePercent = std::optional<int>;

struct FittedSize {
    int Width = 0;
    int Height = 0;

    friend bool operator==(const FittedSize&, const FittedSize&) = default;
};

// The size a width x height picture is scaled to. Contain and cover keep the aspect ratio, rounded
// down, at least 1 pixel: one side equals the window's, the other falls short (contain) or
// overhangs (cover). A percentage between moves each side that part of the way from its contain
// length to its cover length, rounded to the nearest pixel. `percent` is 0..100.
FittedSize FitSize(int width, int height, int percent);

// The picture the crop window is placed on: the scaled picture, centred on black where it is smaller
// than the window. Cover needs no black; contain is always the window's size.
FittedSize CanvasSize(FittedSize scaled);

// Where the scaled picture's top-left corner lies on its canvas.
constexpr int ScaledLeftOnCanvas(FittedSize scaled) {
    return scaled.Width < PictureColumns ? (PictureColumns - scaled.Width) / 2 : 0;
}
constexpr int ScaledTopOnCanvas(FittedSize scaled) {
    return scaled.Height < PictureRows ? (PictureRows - scaled.Height) / 2 : 0;
}

// The picture as it is at its actual size, else FitSize.
FittedSize ScaledSize(int width, int height, PicturePercent percent);

// What the crop window is placed on at a picture size: at the actual size the picture itself (a
// smaller one lies in the crop's top-left corner, on black), else CanvasSize.
FittedSize CanvasAt(int width, int height, PicturePercent percent);

// The crop's offsets on a canvas (PlaceCrop): picture column Left and row Top in its corner.
struct CropOffset {
    int Left = 0;
    int Top = 0;

    friend bool operator==(const CropOffset&, const CropOffset&) = default;
};

// The crop in the middle of the canvas (rounded towards the top-left).
CropOffset CentredCrop(FittedSize canvas);

// Whether the crop is centred where it is not placed by hand: always, except at the actual size
// when the crop starts in the top-left corner (the window's first settings).
constexpr bool CropStartsCentred(PicturePercent percent, bool centredAtActualSize) {
    return percent.has_value() || centredAtActualSize;
}

// The crop's place after a change of picture size, keeping the picture point under the middle of the
// crop window where it is (as far as the new canvas allows). `oldCrop` holds the crop's offsets on
// the old canvas; the result is clamped to the new canvas.
CropOffset CropAfterSizeChange(FittedSize oldScaled, CropOffset oldCrop, FittedSize newScaled);

} // namespace vexlo
