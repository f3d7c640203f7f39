// The tables of the fitted dither that its fast and its plain version share: linear light, the blur
// with mirrored borders, the gamut mapping of the target and the perceptual weight of each pixel.

#include "hifli/fitted_dither.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// CIEDE2000 between two nearby colours as a quadratic form in CIELAB, with the colour dependent
// factors taken at (lightness, a, b): the squared difference is about
// QLL dL^2 + QAA da^2 + QBB db^2 + 2 QAB da db. Lightness is scaled by 1/SL; in the a*b* plane, with
// a* stretched by 1 + G as CIEDE2000 stretches it for weak colours, the radial part (chroma) by
// 1/SC, the tangential part (hue) by 1/SH, and the two coupled by RT in the blues. For strong
// colours a change of hue counts several times as much as the same change of chroma.
struct LabMetric {
    double QLL, QAA, QBB, QAB;
};

LabMetric Ciede2000MetricAt(double lightness, double a, double b) {
    const auto seventh = [](double x) {
        const double x2 = x * x;
        return x2 * x2 * x2 * x;
    };
    constexpr double Quarter7 = 6103515625.0; // 25^7
    const double chroma7 = seventh(std::hypot(a, b));
    const double stretch = 1.5 - 0.5 * std::sqrt(chroma7 / (chroma7 + Quarter7));
    const double aPrime = stretch * a;
    const double chromaPrime = std::hypot(aPrime, b);
    // Unit vectors along chroma (c, s) and along hue (-s, c) in a'b'; the hue angle's cosines follow.
    const double c = chromaPrime > 0 ? aPrime / chromaPrime : 1, s = chromaPrime > 0 ? b / chromaPrime : 0;
    const double c2 = c * c - s * s, s2 = 2 * s * c, c3 = c * (4 * c * c - 3), s3 = s * (3 - 4 * s * s);
    const double c4 = c2 * c2 - s2 * s2, s4 = 2 * s2 * c2;
    constexpr double Degree = 3.14159265358979323846 / 180;
    const auto cosOfSum = [](double cosX, double sinX, double degrees) { // cos(x + degrees)
        return cosX * std::cos(degrees * Degree) - sinX * std::sin(degrees * Degree);
    };
    const double t = 1 - 0.17 * cosOfSum(c, s, -30) + 0.24 * c2 + 0.32 * cosOfSum(c3, s3, 6) -
                     0.20 * cosOfSum(c4, s4, -63);
    double hue = std::atan2(s, c) / Degree;
    if (hue < 0) hue += 360;
    const double fromBlue = (hue - 275) / 25;
    const double chromaPrime7 = seventh(chromaPrime);
    const double rt = -std::sin(60 * Degree * std::exp(-fromBlue * fromBlue)) * 2 *
                      std::sqrt(chromaPrime7 / (chromaPrime7 + Quarter7));
    const double fromMid = (lightness - 50) * (lightness - 50);
    const double sl = 1 + 0.015 * fromMid / std::sqrt(20 + fromMid);
    const double sc = 1 + 0.045 * chromaPrime;
    const double sh = 1 + 0.015 * chromaPrime * t;
    // Chroma and hue directions taken back to a*b* (da' = stretch da).
    const double radialA = stretch * c, radialB = s, tangentA = -stretch * s, tangentB = c;
    const double cc = 1 / (sc * sc), hh = 1 / (sh * sh), ch = rt / (sc * sh);
    return {1 / (sl * sl), cc * radialA * radialA + hh * tangentA * tangentA + ch * radialA * tangentA,
            cc * radialB * radialB + hh * tangentB * tangentB + ch * radialB * tangentB,
            cc * radialA * radialB + hh * tangentA * tangentB +
                ch * (radialA * tangentB + radialB * tangentA) / 2};
}

// J^T D J for the Jacobian J of CIELAB by linear RGB at the colour, with D the CIEDE2000 scaling of
// lightness (1 / SL^2) and of chroma and hue (1 / SC^2).
ColourWeight WeightAt(double red, double green, double blue) {
    const double rgb[3] = {red, green, blue};
    double slope[3], companded[3];
    for (int row = 0; row < 3; ++row) {
        const double white = SrgbToXyz[row][0] + SrgbToXyz[row][1] + SrgbToXyz[row][2];
        const double t =
            (SrgbToXyz[row][0] * rgb[0] + SrgbToXyz[row][1] * rgb[1] + SrgbToXyz[row][2] * rgb[2]) / white;
        companded[row] = LabCompand(t);
        slope[row] = LabCompandSlope(t) / white;
    }
    const double lightness = 116 * companded[1] - 16;
    const double chroma =
        std::hypot(500 * (companded[0] - companded[1]), 200 * (companded[1] - companded[2]));
    const double fromMid = (lightness - 50) * (lightness - 50);
    const double sl = 1 + 0.015 * fromMid / std::sqrt(20 + fromMid);
    const double sc = 1 + 0.045 * chroma;

    double jacobian[3][3]; // rows L*, a*, b*; per linear 1/4095
    for (int k = 0; k < 3; ++k) {
        const double x = slope[0] * SrgbToXyz[0][k], y = slope[1] * SrgbToXyz[1][k],
                     z = slope[2] * SrgbToXyz[2][k];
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

// ---- Gamut mapping ----

void MakeGamut(const std::array<LinearRgb, 16>& palette, Gamut& gamut) {
    gamut.Faces = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            for (int k = j + 1; k < 16; ++k) {
                const LinearRgb &a = palette[i], &b = palette[j], &c = palette[k];
                const std::int64_t ur = b.R - a.R, ug = b.G - a.G, ub = b.B - a.B;
                const std::int64_t vr = c.R - a.R, vg = c.G - a.G, vb = c.B - a.B;
                GamutFace face = {{i, j, k}, ug * vb - ub * vg, ub * vr - ur * vb, ur * vg - ug * vr, 0, {},
                                  0};
                if (face.NR == 0 && face.NG == 0 && face.NB == 0) continue; // on one line
                face.Offset = face.NR * a.R + face.NG * a.G + face.NB * a.B;
                bool above = false, below = false;
                for (const LinearRgb& p : palette) {
                    const std::int64_t side = face.NR * p.R + face.NG * p.G + face.NB * p.B - face.Offset;
                    above = above || side > 0;
                    below = below || side < 0;
                }
                if (above && below) continue;
                if (above) face = {{i, j, k}, -face.NR, -face.NG, -face.NB, -face.Offset, {}, 0};
                face.Normal[0] = static_cast<double>(face.NR);
                face.Normal[1] = static_cast<double>(face.NG);
                face.Normal[2] = static_cast<double>(face.NB);
                face.Level = static_cast<double>(face.Offset);
                gamut.Face[gamut.Faces++] = face;
            }
}

namespace {

struct Vector3 {
    double X, Y, Z;
};
inline Vector3 operator+(Vector3 a, Vector3 b) {
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
inline Vector3 operator-(Vector3 a, Vector3 b) {
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
inline Vector3 operator*(double s, Vector3 a) {
    return {s * a.X, s * a.Y, s * a.Z};
}
inline double Dot(Vector3 a, Vector3 b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

struct Matrix3 {
    double M[3][3];
};
inline Vector3 operator*(const Matrix3& a, Vector3 v) {
    return {a.M[0][0] * v.X + a.M[0][1] * v.Y + a.M[0][2] * v.Z,
            a.M[1][0] * v.X + a.M[1][1] * v.Y + a.M[1][2] * v.Z,
            a.M[2][0] * v.X + a.M[2][1] * v.Y + a.M[2][2] * v.Z};
}

bool Invert(const Matrix3& a, Matrix3& inverse) {
    const auto& m = a.M;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1], c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2],
                 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::abs(det) > 0)) return false;
    const double f = 1 / det;
    inverse = {
        {{c00 * f, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * f, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * f},
         {c01 * f, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * f, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * f},
         {c02 * f, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * f,
          (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * f}}};
    return true;
}

// CIELAB of a linear colour (in 1/4095ths) and its Jacobian by linear 1/4095.
void LabAt(Vector3 colour, Vector3& lab, Matrix3& jacobian) {
    const double rgb[3] = {colour.X / LinearScale, colour.Y / LinearScale, colour.Z / LinearScale};
    double slope[3], companded[3];
    for (int row = 0; row < 3; ++row) {
        const double white = SrgbToXyz[row][0] + SrgbToXyz[row][1] + SrgbToXyz[row][2];
        const double t = std::max(
            0.0,
            (SrgbToXyz[row][0] * rgb[0] + SrgbToXyz[row][1] * rgb[1] + SrgbToXyz[row][2] * rgb[2]) / white);
        companded[row] = LabCompand(t);
        slope[row] = LabCompandSlope(t) / white;
    }
    lab = {116 * companded[1] - 16, 500 * (companded[0] - companded[1]), 200 * (companded[1] - companded[2])};
    for (int k = 0; k < 3; ++k) {
        const double x = slope[0] * SrgbToXyz[0][k], y = slope[1] * SrgbToXyz[1][k],
                     z = slope[2] * SrgbToXyz[2][k];
        jacobian.M[0][k] = 116 * y / LinearScale;
        jacobian.M[1][k] = 500 * (x - y) / LinearScale;
        jacobian.M[2][k] = 200 * (y - z) / LinearScale;
    }
}

// The point of triangle abc nearest to p (Euclidean).
Vector3 NearestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const Vector3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + (d1 / (d1 - d3)) * ab;
    const Vector3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + (d2 / (d2 - d6)) * ac;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    const double denominator = 1 / (va + vb + vc);
    return a + (vb * denominator) * ab + (vc * denominator) * ac;
}

inline bool Outside(const GamutFace& face, Vector3 p) {
    return face.Normal[0] * p.X + face.Normal[1] * p.Y + face.Normal[2] * p.Z > face.Level;
}

// Gauss-Newton has settled when a step moves the colour by less than a quarter of a linear unit.
constexpr double GamutSettled = 1.0 / 16;

struct HullPoint {
    Vector3 Colour;
    double Distance; // from the colour, in CIEDE2000 units
};

// The colour of the palette's hull nearest to `colour` in CIEDE2000 (which for strong colours keeps
// lightness and hue before chroma): Gauss-Newton steps, each the nearest hull point in the
// quadratic form of CIEDE2000 linearised at the last one. Colours inside the hull stay.
HullPoint NearestInGamut(const Gamut& gamut, const std::array<LinearRgb, 16>& palette, Vector3 colour) {
    Vector3 lab;
    Matrix3 jacobian;
    LabAt(colour, lab, jacobian);
    Vector3 mapped = colour, mappedLab = lab;
    double squaredDistance = 0;
    for (int step = 0; step < GamutSteps; ++step) {
        if (step > 0) LabAt(mapped, mappedLab, jacobian);
        // CIEDE2000 takes its factors at the mean of the two colours: here the colour and its
        // mapping so far. The metric as S^T S: lightness alone, a Cholesky factor in a*b*.
        const Vector3 mean = 0.5 * (lab + mappedLab);
        const LabMetric q = Ciede2000MetricAt(mean.X, mean.Y, mean.Z);
        const double sAA = std::sqrt(q.QAA), sAB = q.QAB / sAA,
                     sBB = std::sqrt(std::max(0.0, q.QBB - sAB * sAB));
        const Matrix3 factor = {{{std::sqrt(q.QLL), 0, 0}, {0, sAA, sAB}, {0, 0, sBB}}};
        Matrix3 inverse;
        if (!Invert(jacobian, inverse)) break;
        const Vector3 goal =
            mapped + inverse * (lab - mappedLab); // where the linearised Lab meets the colour's
        Matrix3 metric;
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                metric.M[row][k] = factor.M[row][0] * jacobian.M[0][k] + factor.M[row][1] * jacobian.M[1][k] +
                                   factor.M[row][2] * jacobian.M[2][k];
        if (!Invert(metric, inverse)) break;
        // In the metric's coordinates the distance is Euclidean; only faces that see the goal can
        // hold its nearest point.
        const Vector3 seen = metric * goal;
        double nearest = std::numeric_limits<double>::infinity();
        Vector3 best = seen;
        Vector3 corners[16];
        unsigned transformed = 0;
        const auto corner = [&](int c) {
            if (!(transformed >> c & 1)) {
                corners[c] =
                    metric * Vector3{double(palette[c].R), double(palette[c].G), double(palette[c].B)};
                transformed |= 1u << c;
            }
            return corners[c];
        };
        for (int f = 0; f < gamut.Faces; ++f) {
            const GamutFace& face = gamut.Face[f];
            if (!Outside(face, goal)) continue;
            const Vector3 point = NearestOnTriangle(seen, corner(face.Corner[0]), corner(face.Corner[1]),
                                                    corner(face.Corner[2]));
            const Vector3 d = point - seen;
            if (Dot(d, d) < nearest) {
                nearest = Dot(d, d);
                best = point;
            }
        }
        // No face sees the goal where the linearised colour lies inside the hull: no distance then.
        squaredDistance = nearest < std::numeric_limits<double>::infinity() ? nearest : 0;
        const Vector3 next = inverse * best;
        const Vector3 before = mapped;
        mapped = {std::clamp(next.X, 0.0, double(LinearScale)), std::clamp(next.Y, 0.0, double(LinearScale)),
                  std::clamp(next.Z, 0.0, double(LinearScale))};
        const Vector3 moved = mapped - before;
        if (Dot(moved, moved) < GamutSettled) break;
    }
    return {mapped, std::sqrt(squaredDistance)};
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

// The blur's first pass: every row blurred along itself, 256 times the blurred value.
void BlurAlongRows(const std::array<LinearRgb, PicturePixels>& picture,
                   std::array<LinearRgb, PicturePixels>& rows, int first, int end) {
    for (int y = first; y < end; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            LinearRgb sum{};
            for (int d = -BlurRadius; d <= BlurRadius; ++d) {
                const std::int32_t w = ColumnBlur.Weight[x][d + BlurRadius];
                if (w == 0) continue;
                const LinearRgb& pixel = picture[PlaneIndex(x + d, y)];
                sum.R += w * pixel.R;
                sum.G += w * pixel.G;
                sum.B += w * pixel.B;
            }
            rows[PlaneIndex(x, y)] = sum;
        }
}

namespace {

struct BlurredSum {
    std::int64_t R = 0, G = 0, B = 0; // 65536 times the blurred colour
};

// The blur's second pass at one pixel: its column of the row-blurred picture blurred.
BlurredSum BlurAlongColumn(const std::array<LinearRgb, PicturePixels>& rows, int x, int y) {
    BlurredSum sum;
    for (int d = -BlurRadius; d <= BlurRadius; ++d) {
        const std::int64_t w = RowBlur.Weight[y][d + BlurRadius];
        if (w == 0) continue;
        const LinearRgb& pixel = rows[PlaneIndex(x, y + d)];
        sum.R += w * pixel.R;
        sum.G += w * pixel.G;
        sum.B += w * pixel.B;
    }
    return sum;
}

} // namespace

void MakeRowColourWeights(const std::array<LinearRgb, PicturePixels>& rows,
                          const std::array<float, PicturePixels>& beyondHull,
                          std::array<ColourWeight, PicturePixels>& weights,
                          std::array<ColourWeight, PicturePixels>& penalties, int first, int end) {
    constexpr double unit = 1.0 / (LinearScale * 65536.0);
    for (int y = first; y < end; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const BlurredSum sum = BlurAlongColumn(rows, x, y);
            const int p = PlaneIndex(x, y);
            const ColourWeight& w = weights[p] =
                WeightAt(static_cast<double>(sum.R) * unit, static_cast<double>(sum.G) * unit,
                         static_cast<double>(sum.B) * unit);
            // Exactly PixelPenalty inside the hull, where beyondHull is 0.
            const double fade = PixelPenalty * PenaltyFade / (PenaltyFade + beyondHull[p]);
            const auto faded = [&](std::int32_t entry) {
                return static_cast<std::int32_t>(std::lround(entry * fade));
            };
            penalties[p] = {faded(w.RR), faded(w.GG), faded(w.BB), faded(w.RG), faded(w.RB), faded(w.GB)};
        }
}

void MakeColourWeights(const std::array<LinearRgb, PicturePixels>& target,
                       const std::array<float, PicturePixels>& beyondHull,
                       std::array<ColourWeight, PicturePixels>& weights,
                       std::array<ColourWeight, PicturePixels>& penalties,
                       std::array<LinearRgb, PicturePixels>& rows) {
    BlurAlongRows(target, rows, 0, PictureRows);
    MakeRowColourWeights(rows, beyondHull, weights, penalties, 0, PictureRows);
}

void MapRowsIntoGamut(const Gamut& gamut, const std::array<LinearRgb, 16>& palette,
                      const std::array<LinearRgb, PicturePixels>& rows,
                      std::array<LinearRgb, PicturePixels>& target,
                      std::array<float, PicturePixels>& beyondHull, int first, int end) {
    // Each pixel moves as its blurred colour has to move into the hull, so the texture stays.
    for (int y = first; y < end; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const BlurredSum sum = BlurAlongColumn(rows, x, y);
            const Vector3 blurred = {double((sum.R + 32768) >> 16), double((sum.G + 32768) >> 16),
                                     double((sum.B + 32768) >> 16)};
            bool inside = true;
            for (int f = 0; f < gamut.Faces && inside; ++f)
                inside = !Outside(gamut.Face[f], blurred);
            beyondHull[PlaneIndex(x, y)] = 0;
            if (inside) continue;
            const HullPoint nearest = NearestInGamut(gamut, palette, blurred);
            beyondHull[PlaneIndex(x, y)] = static_cast<float>(nearest.Distance);
            const Vector3 shift = nearest.Colour - blurred;
            LinearRgb& pixel = target[PlaneIndex(x, y)];
            const auto moved = [](std::int32_t channel, double by) {
                return std::clamp(channel + static_cast<std::int32_t>(std::lround(by)), 0, LinearScale);
            };
            pixel = {moved(pixel.R, shift.X), moved(pixel.G, shift.Y), moved(pixel.B, shift.Z)};
        }
}

void MapIntoGamut(const std::array<LinearRgb, 16>& palette, std::array<LinearRgb, PicturePixels>& target,
                  std::array<float, PicturePixels>& beyondHull, std::array<LinearRgb, PicturePixels>& rows) {
    Gamut gamut;
    MakeGamut(palette, gamut);
    BlurAlongRows(target, rows, 0, PictureRows);
    MapRowsIntoGamut(gamut, palette, rows, target, beyondHull, 0, PictureRows);
}

} // namespace vexlo::fitted
