// The picture quality measure: CIEDE2000 against its published test data, sRGB to CIELAB, the
// Gaussian blur with mirrored borders, and the comparison of whole pictures.

#include "quality/picture_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vexlo::quality {
namespace {

// One row of the reference table: both colours as L*, a*, b* and the expected difference, given to
// four decimal places.
struct DeltaECase {
    Lab First, Second;
    double DeltaE;
};

// G. Sharma, W. Wu and E. N. Dalal, "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations", Color Research and Application 30 (1),
// 21-30 (2005), Table 1: all 34 pairs (L*, a*, b* of both colours and the difference).
const DeltaECase SharmaWuDalal[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

// Each pair is checked in both argument orders, so the function must give the same value either
// way round. The tolerance of 0.5e-4 is half a unit in the table's fourth place, so each computed
// value must round to the listed one.
TEST(Ciede2000, MatchesThePublishedTestPairsInBothOrders) {
    // The counter starts at 1 so that the traced pair number matches the row's position in the
    // table.
    int pair = 1;
    for (const DeltaECase& c : SharmaWuDalal) {
        SCOPED_TRACE("pair " + std::to_string(pair++));
        EXPECT_NEAR(Ciede2000(c.First, c.Second), c.DeltaE, 0.5e-4);
        EXPECT_NEAR(Ciede2000(c.Second, c.First), c.DeltaE, 0.5e-4);
    }
}

TEST(SrgbToLab, KnownColours) {
    struct Case {
        int Red, Green, Blue;
        Lab Expected;
    };
    const Case cases[] = {
        {255, 255, 255, {100, 0, 0}},
        {0, 0, 0, {0, 0, 0}},
        {255, 0, 0, {53.2408, 80.0925, 67.2032}},
        {0, 0, 255, {32.30, 79.19, -107.86}}, // published to two places, from a rounded matrix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue));
        // Each channel goes through the same path LabOf uses below: an 8-bit sRGB code to linear
        // light, then the linear triple to CIELAB.
        const Lab lab = LinearRgbToLab(SrgbToLinear(c.Red), SrgbToLinear(c.Green), SrgbToLinear(c.Blue));
        // Only pure blue gets the looser 1e-2, matching its two-place reference value; the others
        // must agree to 1e-3.
        const double tolerance = c.Blue == 255 && c.Red == 0 ? 1e-2 : 1e-3;
        EXPECT_NEAR(lab.L, c.Expected.L, tolerance);
        EXPECT_NEAR(lab.A, c.Expected.A, tolerance);
        EXPECT_NEAR(lab.B, c.Expected.B, tolerance);
    }
    // Code 10 is 10/255 ≈ 0.0392, below the sRGB threshold of 0.04045, so it takes the linear
    // segment and gives about 0.003035.
    EXPECT_NEAR(SrgbToLinear(10), 10 / 255.0 / 12.92, 1e-12); // the straight part near black
    // Code 188 maps to about half of full light, which is why the linear-light blur test below
    // uses 0xBCBCBC as the grey a black and white dither should match.
    EXPECT_NEAR(SrgbToLinear(188), 0.5029, 1e-4);
}

// Builds the expected kernel, normalised over all 2*radius+1 taps. For sigma 1 and radius 4 the
// raw sum is about 2.5066, so weights[0] ≈ 0.3989 and weights[1] ≈ 0.2420.
std::vector<double> GaussianWeights(double sigma, int radius) {
    std::vector<double> weights;
    double sum = 0;
    for (int d = -radius; d <= radius; ++d)
        sum += std::exp(-d * d / (2 * sigma * sigma));
    for (int d = 0; d <= radius; ++d)
        weights.push_back(std::exp(-d * d / (2 * sigma * sigma)) / sum);
    return weights; // weights[|d|]
}

// The expected values assume the blur reaches 4 sigma (radius 4 at sigma 1, 2 at sigma 0.5) and
// normalises over that truncated kernel.
TEST(GaussianBlur, MirrorsAtTheBordersAndStopsAtFourSigma) {
    // An impulse at the left end of a 12 x 1 row: the mirror puts its image at -1, so pixel x
    // receives weight(|x|) + weight(|x + 1|).
    const std::vector<double> w = GaussianWeights(1.0, 4);
    std::vector<double> row(12, 0.0);
    row[0] = 1;
    GaussianBlur(row, 12, 1, 1.0);
    // Distances past 4 get nothing, so pixel 4 gets only w[4], because its mirrored source at
    // distance 5 is out of reach. Pixels 5 to 11 get 0.
    const auto weight = [&](int d) { return d <= 4 ? w[d] : 0.0; };
    double total = 0;
    for (int x = 0; x < 12; ++x) {
        EXPECT_NEAR(row[x], weight(x) + weight(x + 1), 1e-12) << "x " << x;
        total += row[x];
    }
    // The row sums to w[0] + 2(w[1] + ... + w[4]), which is the full normalised kernel, so the
    // total is 1.
    EXPECT_NEAR(total, 1.0, 1e-12) << "nothing is lost at the border";

    // Sigma 0.5 reaches two pixels, in columns as in rows.
    std::vector<double> column(11, 0.0);
    // The impulse sits 5 pixels from both ends and the radius is only 2, so no mirroring takes
    // part and each pixel gets plain half[|y - 5|].
    column[5] = 1;
    GaussianBlur(column, 1, 11, 0.5);
    const std::vector<double> half = GaussianWeights(0.5, 2);
    for (int y = 0; y < 11; ++y)
        EXPECT_NEAR(column[y], std::abs(y - 5) <= 2 ? half[std::abs(y - 5)] : 0.0, 1e-12);
}

TEST(GaussianBlur, KeepsAConstantPlaneEvenWhenTheKernelIsWiderThanThePicture) {
    std::vector<double> plane(2 * 3, 0.25);
    // A constant stays constant only if every reflected index stays inside the picture and the
    // weights still sum to one.
    GaussianBlur(plane, 2, 3, 3.0); // radius 12 on a 2 x 3 picture: mirrored again and again
    for (double value : plane)
        EXPECT_NEAR(value, 0.25, 1e-12);
    std::vector<double> untouched{0.0, 1.0, 0.0};
    // Sigma 0 must leave the values exactly as they were, so the check is exact equality rather
    // than a tolerance.
    GaussianBlur(untouched, 3, 1, 0.0);
    EXPECT_EQ(untouched, (std::vector<double>{0.0, 1.0, 0.0}));
}

// Pixels are packed 0xRRGGBB, as LabOf unpacks them, and stored row by row at y * width + x.
struct TestPicture {
    int Width, Height;
    std::vector<std::uint32_t> Pixels;
    PictureView View() const { return {Width, Height, Pixels}; }
};

TestPicture Filled(int width, int height, std::uint32_t colour) {
    // The width is widened before multiplying so the pixel count is computed in size_t rather than
    // int.
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

TestPicture Checkerboard(int width, int height, std::uint32_t even, std::uint32_t odd) {
    // Pixel (0, 0) and every pixel with even x + y keeps the even colour; only odd x + y is
    // overwritten.
    TestPicture picture = Filled(width, height, even);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + y) % 2 == 1) picture.Pixels[static_cast<std::size_t>(y) * width + x] = odd;
    return picture;
}

Lab LabOf(std::uint32_t colour) {
    return LinearRgbToLab(SrgbToLinear((colour >> 16) & 0xFF), SrgbToLinear((colour >> 8) & 0xFF),
                          SrgbToLinear(colour & 0xFF));
}

// A flat picture stays flat under any blur, so at every sigma, 0 included, both means equal the
// single-pair CIEDE2000. The lightness shift is the result's L minus the source's L.
TEST(ComparePictures, FlatPicturesDifferByTheirColoursAtEverySigma) {
    const TestPicture source = Filled(16, 10, 0x336699), result = Filled(16, 10, 0x3A6090);
    const double expected = Ciede2000(LabOf(0x336699), LabOf(0x3A6090));
    for (double sigma : {0.0, 0.5, 1.0, 2.0}) {
        const Comparison comparison = ComparePictures(source.View(), result.View(), sigma);
        EXPECT_NEAR(comparison.MeanDeltaE, expected, 1e-9) << "sigma " << sigma;
        EXPECT_NEAR(comparison.MeanDeltaEUnblurred, expected, 1e-9);
        EXPECT_NEAR(comparison.MeanLightnessShift, LabOf(0x3A6090).L - LabOf(0x336699).L, 1e-9);
    }
    // Comparing a picture with itself must give exactly zero for all three measures, not just
    // something near it.
    const Comparison same = ComparePictures(source.View(), source.View(), 1.0);
    EXPECT_EQ(same.MeanDeltaE, 0.0);
    EXPECT_EQ(same.MeanDeltaEUnblurred, 0.0);
    EXPECT_EQ(same.MeanLightnessShift, 0.0);
}

// Blurred at sigma 2, the dither averages to 0.5 linear light. sRGB 188 (about 0.503) matches it
// within 0.5, while sRGB 128 (about 0.216) is darker, so against mid grey the shift is positive
// and large.
TEST(ComparePictures, BlursInLinearLight) {
    // Black and white pixels average to half the light: sRGB 188, not 128.
    const TestPicture dither = Checkerboard(24, 24, 0x000000, 0xFFFFFF);
    const TestPicture lightGrey = Filled(24, 24, 0xBCBCBC), midGrey = Filled(24, 24, 0x808080);
    const Comparison againstLight = ComparePictures(lightGrey.View(), dither.View(), 2.0);
    const Comparison againstMid = ComparePictures(midGrey.View(), dither.View(), 2.0);
    EXPECT_LT(againstLight.MeanDeltaE, 0.5);
    EXPECT_GT(againstMid.MeanDeltaE, 15.0);
    EXPECT_GT(againstMid.MeanLightnessShift, 15.0) << "the dither looks lighter than sRGB 128";
    // Without the blur each pixel is pure black or white against grey 188, so the per-pixel mean
    // is large.
    EXPECT_GT(againstLight.MeanDeltaEUnblurred, 40.0) << "pixel against pixel the dither is far off";
    // A smaller sigma averages the checkerboard less fully, so some pattern remains and the error
    // is larger than at sigma 2.
    EXPECT_GT(ComparePictures(lightGrey.View(), dither.View(), 0.5).MeanDeltaE, againstLight.MeanDeltaE);
}

} // namespace
} // namespace vexlo::quality
