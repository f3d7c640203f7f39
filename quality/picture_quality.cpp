/*
 * Measures how far a converted picture is from its source in perceived colour. ComparePictures
 * turns both 0x00RRGGBB pictures into linear-light planes through SrgbToLinear. It takes the
 * CIEDE2000 difference of each pixel pair twice: once as given, and once after GaussianBlur has
 * smoothed each channel in place. These differences, and the blurred lightness shift, are averaged
 * over the pixel count. Lab values come from LinearRgbToLab, using the sRGB-to-XYZ matrix and a
 * white point taken from its rows.
 */
#include "quality/picture_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vexlo::quality {
namespace {

// Multiply by these to convert radians to degrees and back; Ciede2000 does its hue arithmetic in
// degrees.
constexpr double Degrees = 180.0 / std::numbers::pi;
constexpr double Radians = std::numbers::pi / 180.0;

// sRGB primaries to XYZ (D65). The white point is the sum of each row, so that sRGB white comes
// out with a* = b* = 0 exactly.
constexpr double SrgbToXyz[3][3] = {
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
};

// The XYZ of linear white (1, 1, 1), which divides each XYZ component before companding.
constexpr double WhiteOf(int row) {
    return SrgbToXyz[row][0] + SrgbToXyz[row][1] + SrgbToXyz[row][2];
}

// The CIELAB cube root, with a straight line below (6/29)^3, about 0.008856, so values near black
// keep a finite slope; t = 1 gives 1.
double LabCompand(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

// Hue angle in degrees, 0..360; 0 for a neutral colour.
double HueDegrees(double b, double a) {
    // Gives grey a hue of 0 instead of depending on atan2(0, 0).
    if (a == 0 && b == 0) return 0;
    const double hue = std::atan2(b, a) * Degrees;
    return hue < 0 ? hue + 360 : hue;
}

// Index into 0..size-1 of the mirrored picture, repeated as far as needed.
int MirroredIndex(int index, int size) {
    const int period = 2 * size;
    // In C++, % keeps the sign of the index, so a negative remainder is moved into 0..period-1
    // first. With size 5, index -1 gives 9 and then 0, and index 5 gives 4, so the edge pixel is
    // repeated.
    int m = index % period;
    if (m < 0) m += period;
    return m < size ? m : period - 1 - m;
}

std::vector<double> GaussianKernel(double sigma) {
    // The kernel reaches four sigma: sigma 1.5 gives radius 6 and 13 weights. The weights are
    // normalised to sum to 1, so flat areas keep their value.
    const int radius = static_cast<int>(std::floor(4 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int d = -radius; d <= radius; ++d) {
        kernel[d + radius] = std::exp(-d * d / (2 * sigma * sigma));
        sum += kernel[d + radius];
    }
    for (double& weight : kernel)
        weight /= sum;
    return kernel;
}

struct LinearPlanes {
    std::array<std::vector<double>, 3> Channel;
};

LinearPlanes ToLinear(const PictureView& picture) {
    // The 256 conversions are computed once per picture instead of one pow per channel of every
    // pixel.
    std::array<double, 256> linear{};
    for (int i = 0; i < 256; ++i)
        linear[i] = SrgbToLinear(i);
    LinearPlanes planes;
    for (auto& channel : planes.Channel)
        channel.resize(picture.Pixels.size());
    for (std::size_t i = 0; i < picture.Pixels.size(); ++i) {
        const std::uint32_t pixel = picture.Pixels[i];
        // Red sits in bits 16..23, green in 8..15 and blue in 0..7.
        planes.Channel[0][i] = linear[(pixel >> 16) & 0xFF];
        planes.Channel[1][i] = linear[(pixel >> 8) & 0xFF];
        planes.Channel[2][i] = linear[pixel & 0xFF];
    }
    return planes;
}

Lab LabAt(const LinearPlanes& planes, std::size_t i) {
    return LinearRgbToLab(planes.Channel[0][i], planes.Channel[1][i], planes.Channel[2][i]);
}

} // namespace

double SrgbToLinear(int channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

Lab LinearRgbToLab(double red, double green, double blue) {
    double f[3];
    for (int row = 0; row < 3; ++row) {
        const double xyz = SrgbToXyz[row][0] * red + SrgbToXyz[row][1] * green + SrgbToXyz[row][2] * blue;
        f[row] = LabCompand(xyz / WhiteOf(row));
    }
    // White gives f = 1 in every row, hence L = 100 and a = b = 0.
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double Ciede2000(const Lab& first, const Lab& second) {
    constexpr double pow25To7 = 6103515625.0; // 25^7
    const double meanChroma = (std::hypot(first.A, first.B) + std::hypot(second.A, second.B)) / 2;
    const double meanChroma7 = std::pow(meanChroma, 7);
    // g stretches a* by up to 1.5 when the mean chroma is near 0, and hardly at all when it is
    // well above 25.
    const double g = 0.5 * (1 - std::sqrt(meanChroma7 / (meanChroma7 + pow25To7)));
    const double a1 = (1 + g) * first.A, a2 = (1 + g) * second.A;
    const double c1 = std::hypot(a1, first.B), c2 = std::hypot(a2, second.B);
    const double h1 = HueDegrees(first.B, a1), h2 = HueDegrees(second.B, a2);

    const double deltaL = second.L - first.L;
    const double deltaC = c2 - c1;
    double deltaHue = 0;
    // When either colour is neutral, the hue difference stays 0.
    if (c1 * c2 != 0) {
        deltaHue = h2 - h1;
        // Wraps the difference into -180..180: h1 = 350 and h2 = 10 give -340, then 20.
        if (deltaHue > 180)
            deltaHue -= 360;
        else if (deltaHue < -180)
            deltaHue += 360;
    }
    const double deltaH = 2 * std::sqrt(c1 * c2) * std::sin(deltaHue / 2 * Radians);

    const double meanL = (first.L + second.L) / 2;
    const double meanC = (c1 + c2) / 2;
    double meanHue = h1 + h2;
    // The mean takes the short way round the circle: 350 and 10 differ by 340 and sum to 360, so
    // the mean is 0 rather than 180. When either colour is neutral, it stays the plain sum.
    if (c1 * c2 != 0) {
        if (std::abs(h1 - h2) <= 180)
            meanHue = (h1 + h2) / 2;
        else if (h1 + h2 < 360)
            meanHue = (h1 + h2 + 360) / 2;
        else
            meanHue = (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos((meanHue - 30) * Radians) + 0.24 * std::cos(2 * meanHue * Radians) +
                     0.32 * std::cos((3 * meanHue + 6) * Radians) -
                     0.20 * std::cos((4 * meanHue - 63) * Radians);
    // A bump centred at 275 degrees that peaks at 30. Together with rc, it gives rt, the term
    // coupling chroma and hue differences near blue.
    const double deltaTheta = 30 * std::exp(-std::pow((meanHue - 275) / 25, 2));
    const double meanC7 = std::pow(meanC, 7);
    const double rc = 2 * std::sqrt(meanC7 / (meanC7 + pow25To7));
    const double lFromMid = (meanL - 50) * (meanL - 50);
    // sl is 1 at L = 50 and grows toward black and toward white.
    const double sl = 1 + 0.015 * lFromMid / std::sqrt(20 + lFromMid);
    const double sc = 1 + 0.045 * meanC;
    const double sh = 1 + 0.015 * meanC * t;
    const double rt = -std::sin(2 * deltaTheta * Radians) * rc;

    const double l = deltaL / sl, c = deltaC / sc, h = deltaH / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

void GaussianBlur(std::vector<double>& plane, int width, int height, double sigma) {
    // A sigma of 0 or below leaves the plane unchanged, so ComparePictures then reports equal
    // blurred and unblurred means.
    if (sigma <= 0) return;
    const std::vector<double> kernel = GaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    std::vector<double> line;
    // Rows, then columns: the Gaussian is separable.
    line.resize(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        double* row = &plane[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int d = -radius; d <= radius; ++d)
                sum += kernel[d + radius] * row[MirroredIndex(x + d, width)];
            // Results go to line and are copied back after the whole row, because the sums must
            // still read the unblurred neighbours in that row.
            line[x] = sum;
        }
        std::copy(line.begin(), line.end(), row);
    }
    // Columns work the same way, with line resized to the height.
    line.resize(static_cast<std::size_t>(height));
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            double sum = 0;
            for (int d = -radius; d <= radius; ++d)
                sum += kernel[d + radius] *
                       plane[static_cast<std::size_t>(MirroredIndex(y + d, height)) * width + x];
            line[y] = sum;
        }
        for (int y = 0; y < height; ++y)
            plane[static_cast<std::size_t>(y) * width + x] = line[y];
    }
}

Comparison ComparePictures(const PictureView& source, const PictureView& result, double sigma) {
    // Not const, because GaussianBlur changes the planes in place.
    LinearPlanes sourcePlanes = ToLinear(source), resultPlanes = ToLinear(result);
    const std::size_t count = source.Pixels.size();
    Comparison comparison;
    // The unblurred difference has to be summed here, before the planes are blurred.
    for (std::size_t i = 0; i < count; ++i)
        comparison.MeanDeltaEUnblurred += Ciede2000(LabAt(sourcePlanes, i), LabAt(resultPlanes, i));
    // Blurring is done in linear light, before the conversion to Lab.
    for (int channel = 0; channel < 3; ++channel) {
        GaussianBlur(sourcePlanes.Channel[channel], source.Width, source.Height, sigma);
        GaussianBlur(resultPlanes.Channel[channel], result.Width, result.Height, sigma);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Lab sourceLab = LabAt(sourcePlanes, i), resultLab = LabAt(resultPlanes, i);
        comparison.MeanDeltaE += Ciede2000(sourceLab, resultLab);
        // A positive shift means the blurred result is lighter than the blurred source.
        comparison.MeanLightnessShift += resultLab.L - sourceLab.L;
    }
    // The count comes from the source, and both pictures are read at the same indices.
    const double pixels = static_cast<double>(count);
    comparison.MeanDeltaE /= pixels;
    comparison.MeanDeltaEUnblurred /= pixels;
    comparison.MeanLightnessShift /= pixels;
    return comparison;
}

} // namespace vexlo::quality
