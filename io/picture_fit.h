#pragma once
// Fitting a whole picture to the 144 x 168 crop window instead of cutting a window out of it.

#include "core/converter.h"
#include "core/result.h"

namespace vexlo {

enum class FitMode {
    Cover,   // scaled to fill the window; the longer side overhangs and is cropped later
    Contain, // scaled to fit inside the window, centred on black
};

// The size the picture is scaled to: one side equals the window's, the other overhangs (Cover) or
// falls short (Contain, at least 1 pixel). Aspect ratio kept, rounded down.
struct FittedSize {
    int Width = 0;
    int Height = 0;
};
FittedSize FitSize(int width, int height, FitMode mode);

// Cover: the scaled picture, at least 144 x 168. Contain: a 144 x 168 picture with the scaled one
// centred on black. Shrinking averages over areas; enlarging interpolates (Qt's smooth scaling,
// through the installed ImagingFunctions). Fails when the scaled picture would be over the size
// limit (a very long strip under Cover) or cannot be allocated.
Result<Picture> FitPicture(const Picture& picture, FitMode mode);

} // namespace vexlo
