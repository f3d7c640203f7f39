// The tables of the fitted dither that its fast and its plain version share: linear light, the blur
// with mirrored borders, and the perceptual weight of each pixel.

#include "hifli/fitted_dither.h"

#include <algorithm>
#include <cmath>

namespace vexlo::fitted {
namespace {

template <int Size> constexpr AxisBlur<Size> MakeAxisBlur() {
    AxisBlur<Size> blur{};
    for (int r = 0; r < Size; ++r)
        for (int d = -BlurRadius; d <= BlurRadius; ++d) {
            int p = r + d;
            if (p < 0) p = -1 - p; // ..., b, a | a, b, ...
            if (p >= Size) p = 2 * Size - 1 - p;
            blur.Weight[r][p - r + BlurRadius] += BlurKernel[d + BlurRadius];
        }
    return blur;
}

// sRGB primaries to XYZ (D65); the white point is the sum of each row.
constexpr double SrgbToXyz[3][3] = {
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
};

constexpr double LabDelta = 6.0 / 29.0;

double LabCompand(double t) {
    return t > LabDelta * LabDelta * LabDelta ? std::cbrt(t) : t / (3 * LabDelta * LabDelta) + 4.0 / 29.0;
}

double LabCompandSlope(double t) {
    if (t > LabDelta * LabDelta * LabDelta) {
        const double root = std::cbrt(t);
        return 1 / (3 * root * root);
    }
    return 1 / (3 * LabDelta * LabDelta);
}

// J^T D J for the Jacobian J of CIELAB by linear RGB at the colour, with D the CIEDE2000 scaling of
// lightness (1 / SL^2) and of chroma and hue (1 / SC^2).
ColourWeight WeightAt(double red, double green, double blue) {
    const double rgb[3] = {red, green, blue};
    double slope[3], companded[3];
    for (int row = 0; row < 3; ++row) {
        const double white = SrgbToXyz[row][0] + SrgbToXyz[row][1] + SrgbToXyz[row][2];
        const double t = (SrgbToXyz[row][0] * rgb[0] + SrgbToXyz[row][1] * rgb[1] + SrgbToXyz[row][2] * rgb[2]) / white;
        companded[row] = LabCompand(t);
        slope[row] = LabCompandSlope(t) / white;
    }
    const double lightness = 116 * companded[1] - 16;
    const double chroma = std::hypot(500 * (companded[0] - companded[1]), 200 * (companded[1] - companded[2]));
    const double fromMid = (lightness - 50) * (lightness - 50);
    const double sl = 1 + 0.015 * fromMid / std::sqrt(20 + fromMid);
    const double sc = 1 + 0.045 * chroma;

    double jacobian[3][3]; // rows L*, a*, b*; per linear 1/4095
    for (int k = 0; k < 3; ++k) {
        const double x = slope[0] * SrgbToXyz[0][k], y = slope[1] * SrgbToXyz[1][k], z = slope[2] * SrgbToXyz[2][k];
        jacobian[0][k] = 116 * y / sl / LinearScale;
        jacobian[1][k] = 500 * (x - y) / sc / LinearScale;
        jacobian[2][k] = 200 * (y - z) / sc / LinearScale;
    }
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = ColourWeightScale * (jacobian[0][i] * jacobian[0][j] + jacobian[1][i] * jacobian[1][j] +
                                           jacobian[2][i] * jacobian[2][j]);
    // Scaling the whole matrix keeps it positive semi-definite; only the darkest blues come near.
    const double largest = std::max({m[0][0], m[1][1], m[2][2]});
    const double factor = largest > ColourWeightLimit ? ColourWeightLimit / largest : 1.0;
    const auto entry = [&](int i, int j) { return static_cast<std::int32_t>(std::lround(m[i][j] * factor)); };
    return {entry(0, 0), entry(1, 1), entry(2, 2), entry(0, 1), entry(0, 2), entry(1, 2)};
}

} // namespace

const std::array<std::int16_t, 256> LinearOfSrgb = {
    0,    1,    2,    4,    5,    6,    7,    9,    10,   11,   12,   14,   15,   16,   18,   20,
    21,   23,   25,   27,   29,   31,   33,   35,   37,   40,   42,   45,   48,   50,   53,   56,
    59,   62,   66,   69,   72,   76,   79,   83,   87,   91,   95,   99,   103,  107,  112,  116,
    121,  126,  131,  136,  141,  146,  151,  156,  162,  168,  173,  179,  185,  191,  197,  204,
    210,  216,  223,  230,  237,  244,  251,  258,  265,  273,  280,  288,  296,  304,  312,  320,
    329,  337,  346,  354,  363,  372,  381,  390,  400,  409,  419,  428,  438,  448,  458,  469,
    479,  490,  500,  511,  522,  533,  544,  555,  567,  578,  590,  602,  614,  626,  639,  651,
    664,  676,  689,  702,  715,  728,  742,  755,  769,  783,  797,  811,  825,  840,  854,  869,
    884,  899,  914,  929,  945,  960,  976,  992,  1008, 1024, 1041, 1057, 1074, 1091, 1108, 1125,
    1142, 1159, 1177, 1195, 1213, 1231, 1249, 1267, 1286, 1304, 1323, 1342, 1361, 1381, 1400, 1420,
    1440, 1459, 1480, 1500, 1520, 1541, 1562, 1582, 1603, 1625, 1646, 1668, 1689, 1711, 1733, 1755,
    1778, 1800, 1823, 1846, 1869, 1892, 1916, 1939, 1963, 1987, 2011, 2035, 2059, 2084, 2109, 2133,
    2159, 2184, 2209, 2235, 2260, 2286, 2312, 2339, 2365, 2392, 2419, 2446, 2473, 2500, 2527, 2555,
    2583, 2611, 2639, 2668, 2696, 2725, 2754, 2783, 2812, 2841, 2871, 2901, 2931, 2961, 2991, 3022,
    3052, 3083, 3114, 3146, 3177, 3209, 3240, 3272, 3304, 3337, 3369, 3402, 3435, 3468, 3501, 3535,
    3568, 3602, 3636, 3670, 3705, 3739, 3774, 3809, 3844, 3879, 3915, 3950, 3986, 4022, 4059, 4095,
};

const AxisBlur<PictureColumns> ColumnBlur = MakeAxisBlur<PictureColumns>();
const AxisBlur<PictureRows> RowBlur = MakeAxisBlur<PictureRows>();

void MakeColourWeights(const std::array<LinearRgb, PicturePixels>& target,
                       std::array<ColourWeight, PicturePixels>& weights, std::array<LinearRgb, PicturePixels>& rows) {
    // The source blurred like the error: rows first, then columns, exact in integers.
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            LinearRgb sum{};
            for (int d = -BlurRadius; d <= BlurRadius; ++d) {
                const std::int32_t w = ColumnBlur.Weight[x][d + BlurRadius];
                if (w == 0) continue;
                const LinearRgb& pixel = target[PlaneIndex(x + d, y)];
                sum.R += w * pixel.R;
                sum.G += w * pixel.G;
                sum.B += w * pixel.B;
            }
            rows[PlaneIndex(x, y)] = sum;
        }
    constexpr double unit = 1.0 / (LinearScale * 65536.0);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            std::int64_t r = 0, g = 0, b = 0;
            for (int d = -BlurRadius; d <= BlurRadius; ++d) {
                const std::int64_t w = RowBlur.Weight[y][d + BlurRadius];
                if (w == 0) continue;
                const LinearRgb& pixel = rows[PlaneIndex(x, y + d)];
                r += w * pixel.R;
                g += w * pixel.G;
                b += w * pixel.B;
            }
            weights[PlaneIndex(x, y)] = WeightAt(static_cast<double>(r) * unit, static_cast<double>(g) * unit,
                                                 static_cast<double>(b) * unit);
        }
}

} // namespace vexlo::fitted
