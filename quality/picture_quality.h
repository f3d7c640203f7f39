#pragma once
// How close a converted picture looks to its source: both pictures in linear light, blurred by the
// same Gaussian (the eye at a distance merges neighbouring pixels, so a dither is judged by what it
// averages to), then CIELAB and the CIEDE2000 difference of every pixel, averaged.
//
// Not part of a conversion: it allocates, works on pictures of any size and is free to be slow.

#include <cstdint>
#include <span>
#include <vector>

namespace vexlo::quality {

// A picture of 0x00RRGGBB words (sRGB), rows top to bottom.
struct PictureView {
    int Width = 0;
    int Height = 0;
    std::span<const std::uint32_t> Pixels; // Width * Height words
};

struct Lab {
    double L = 0, A = 0, B = 0;
};

// sRGB channel 0..255 to linear light 0..1 (IEC 61966-2-1).
double SrgbToLinear(int channel);

// Linear sRGB (0..1 per channel) to CIELAB under D65, 2 degree observer; white is (100, 0, 0).
Lab LinearRgbToLab(double red, double green, double blue);

// CIEDE2000 with kL = kC = kH = 1.
double Ciede2000(const Lab& first, const Lab& second);

// One channel plane (width x height doubles) blurred in place by a Gaussian of standard deviation
// sigma, cut off beyond 4 sigma, borders mirrored with the edge pixel repeated (..., b, a | a, b, ...).
// Sigma 0 leaves the plane as it is.
void GaussianBlur(std::vector<double>& plane, int width, int height, double sigma);

struct Comparison {
    double MeanDeltaE = 0;          // at the requested sigma
    double MeanDeltaEUnblurred = 0; // at sigma 0: pixel against pixel
    double MeanLightnessShift = 0;  // mean of L*(result) - L*(source) at the requested sigma
};

// Both pictures must have the same, non-zero size (the caller checks it); sigma >= 0.
Comparison ComparePictures(const PictureView& source, const PictureView& result, double sigma);

} // namespace vexlo::quality
