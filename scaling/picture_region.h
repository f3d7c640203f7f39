#pragma once
// Plain values about pictures that the scaler, the decoders and the Exif turning share.

#include <cstdint>

namespace vexlo {

// A rectangle of picture pixels.
struct PictureRegion {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// A JPEG decoded at n/8 of its size (n = 1..8), as libjpeg-turbo does straight from the DCT
// coefficients.
constexpr int FullJpegScale = 8; // in eighths

// The length of a side decoded at n/8: rounded up.
constexpr int JpegScaledSide(int side, int eighths) {
    return static_cast<int>((static_cast<std::int64_t>(side) * eighths + FullJpegScale - 1) / FullJpegScale);
}

} // namespace vexlo
