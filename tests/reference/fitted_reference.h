#pragma once
// The fitted dither written plainly: every distance, blurred error and weight sum worked out from
// its definition where it is needed, nothing kept that could be worked out again. Slow and
// obviously right; the fast version must choose exactly the same overlay colour, pairs and pixels.

#include "hifli/fitted_dither.h"

#include <cstdint>

namespace vexlo::reference {

// Stage 1 alone, for one overlay colour.
fitted::FittedPicture DiffuseWithOverlay(const Plane& red, const Plane& green, const Plane& blue,
                                         PaletteChoice palette, int overlay);

// The blurred perceptual error of a picture, by which stage 2 picks the overlay colour.
std::int64_t PerceptualError(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette,
                             const fitted::FittedPicture& picture);

// All three stages.
fitted::FittedPicture FitHiFli(const Plane& red, const Plane& green, const Plane& blue,
                               PaletteChoice palette);

} // namespace vexlo::reference
