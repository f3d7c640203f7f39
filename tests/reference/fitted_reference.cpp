#include "fitted_reference.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace vexlo::reference {
namespace {

using namespace fitted;

struct Vector {
    std::int64_t R = 0, G = 0, B = 0;
};

struct Matrix {
    std::int64_t RR = 0, GG = 0, BB = 0, RG = 0, RB = 0, GB = 0;
};

Vector Difference(const LinearRgb& a, const LinearRgb& b) {
    return {a.R - b.R, a.G - b.G, a.B - b.B};
}

std::int64_t Dot(const Vector& a, const Vector& b) {
    return a.R * b.R + a.G * b.G + a.B * b.B;
}

Vector Times(const Matrix& m, const Vector& v) {
    return {m.RR * v.R + m.RG * v.G + m.RB * v.B, m.RG * v.R + m.GG * v.G + m.GB * v.B,
            m.RB * v.R + m.GB * v.G + m.BB * v.B};
}

Matrix MatrixOf(const ColourWeight& w) {
    return {w.RR, w.GG, w.BB, w.RG, w.RB, w.GB};
}

std::int64_t SquaredDistance(const LinearRgb& a, const LinearRgb& b) {
    const Vector d = Difference(a, b);
    return Dot(d, d);
}

LinearRgb Clamped(const LinearRgb& error) {
    const auto clamp = [](std::int32_t v) { return std::clamp(v, -DiffusedErrorLimit, DiffusedErrorLimit); };
    return {clamp(error.R), clamp(error.G), clamp(error.B)};
}

LinearRgb Plus(const LinearRgb& a, const LinearRgb& b) {
    return {a.R + b.R, a.G + b.G, a.B + b.B};
}
LinearRgb Minus(const LinearRgb& a, const LinearRgb& b) {
    return {a.R - b.R, a.G - b.G, a.B - b.B};
}
LinearRgb Shifted(const LinearRgb& a, int shift) {
    return {a.R >> shift, a.G >> shift, a.B >> shift};
}

struct Crop {
    std::array<LinearRgb, PicturePixels> Source; // the crop in linear light
    std::array<LinearRgb, PicturePixels> Target; // the crop moved into the palette's hull, until stage 3
    std::array<LinearRgb, 16> Palette;
    std::array<float, PicturePixels> BeyondHull;
    std::array<ColourWeight, PicturePixels> Weights;
    std::array<ColourWeight, PicturePixels> Penalties; // of each pixel's own error
};

std::unique_ptr<Crop> MakeCrop(const Plane& red, const Plane& green, const Plane& blue,
                               PaletteChoice palette) {
    auto crop = std::make_unique<Crop>();
    for (int i = 0; i < PicturePixels; ++i)
        crop->Source[i] = {LinearOfSrgb[red[i] & 0xFF], LinearOfSrgb[green[i] & 0xFF],
                           LinearOfSrgb[blue[i] & 0xFF]};
    for (int c = 0; c < 16; ++c) {
        const RGB24 colour = ColoursOf(palette)[c];
        crop->Palette[c] = {LinearOfSrgb[RedOf(colour)], LinearOfSrgb[GreenOf(colour)],
                            LinearOfSrgb[BlueOf(colour)]};
    }
    auto rows = std::make_unique<std::array<LinearRgb, PicturePixels>>();
    crop->Target = crop->Source;
    MapIntoGamut(crop->Palette, crop->Target, crop->BeyondHull, *rows);
    MakeColourWeights(crop->Target, crop->BeyondHull, crop->Weights, crop->Penalties, *rows);
    return crop;
}

// ---- Stage 1 ----

// The first of a, b, overlay with the smallest squared distance.
int ChooseOf(const Crop& crop, const LinearRgb& value, int a, int b, int overlay, std::int64_t& distance) {
    int chosen = a;
    distance = SquaredDistance(value, crop.Palette[a]);
    for (int colour : {b, overlay}) {
        const std::int64_t d = SquaredDistance(value, crop.Palette[colour]);
        if (d < distance) {
            distance = d;
            chosen = colour;
        }
    }
    return chosen;
}

// The 16 colours by distance to the value, nearest first, the lower index first on equal distances.
std::vector<int> ColoursByDistance(const Crop& crop, const LinearRgb& value) {
    std::vector<int> colours(16);
    for (int c = 0; c < 16; ++c)
        colours[c] = c;
    std::stable_sort(colours.begin(), colours.end(), [&](int a, int b) {
        return SquaredDistance(value, crop.Palette[a]) < SquaredDistance(value, crop.Palette[b]);
    });
    return colours;
}

// Pixel s of a cell in the order the row runs.
int PixelInOrder(int s, bool reverse) {
    return reverse ? 7 - s : s;
}

// The squared error of dithering the cell with the pair: each pixel takes the nearest of its three
// colours, half of its clamped error goes on to the next pixel.
std::int64_t CellCost(const Crop& crop, const LinearRgb (&incoming)[8], int a, int b, int overlay,
                      bool reverse) {
    std::int64_t cost = 0;
    LinearRgb carry{};
    for (int s = 0; s < 8; ++s) {
        const int i = PixelInOrder(s, reverse);
        const LinearRgb value = Plus(incoming[i], carry);
        std::int64_t distance = 0;
        const int chosen = ChooseOf(crop, value, a, b, overlay, distance);
        cost += distance;
        carry = Shifted(Clamped(Minus(value, crop.Palette[chosen])), 1);
    }
    return cost;
}

// Stage 1 on rows first to end - 1 of the picture, from no diffused error.
void DiffuseRows(const Crop& crop, int overlay, int first, int end, FittedPicture& picture) {
    picture.Overlay = overlay;
    std::vector<LinearRgb> current(PictureColumns), next(PictureColumns);
    for (int y = first; y < end; ++y) {
        const bool reverse = (y & 1) != 0;
        const int direction = reverse ? -1 : 1;
        std::fill(next.begin(), next.end(), LinearRgb{});
        for (int c = 0; c < CellsPerRow; ++c) {
            const int column = reverse ? CellsPerRow - 1 - c : c;
            const int x0 = column * 8;
            LinearRgb incoming[8];
            for (int i = 0; i < 8; ++i)
                incoming[i] = Plus(crop.Target[PlaneIndex(x0 + i, y)], current[x0 + i]);

            // Candidate colours: each pixel's nearest, and the three nearest to the cell's mean.
            bool candidate[16] = {};
            LinearRgb sum{};
            for (int i = 0; i < 8; ++i) {
                candidate[ColoursByDistance(crop, incoming[i]).front()] = true;
                sum = Plus(sum, incoming[i]);
            }
            const std::vector<int> nearMean = ColoursByDistance(crop, Shifted(sum, 3));
            int added = 0;
            for (int colour : nearMean)
                if (colour != overlay && added < ColoursNearTheMean) {
                    candidate[colour] = true;
                    ++added;
                }
            candidate[overlay] = false; // at least the three near the mean are left

            int bestA = -1, bestB = -1;
            std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
            for (int a = 0; a < 16; ++a)
                for (int b = a + 1; b < 16; ++b) {
                    if (!candidate[a] || !candidate[b]) continue;
                    const std::int64_t cost = CellCost(crop, incoming, a, b, overlay, reverse);
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestA = a;
                        bestB = b;
                    }
                }
            picture.First[y * CellsPerRow + column] = static_cast<std::uint8_t>(bestA);
            picture.Second[y * CellsPerRow + column] = static_cast<std::uint8_t>(bestB);

            for (int s = 0; s < 8; ++s) {
                const int x = x0 + PixelInOrder(s, reverse);
                const LinearRgb value = Plus(crop.Target[PlaneIndex(x, y)], current[x]);
                std::int64_t distance = 0;
                const int chosen = ChooseOf(crop, value, bestA, bestB, overlay, distance);
                picture.Codes[PlaneIndex(x, y)] = static_cast<std::uint8_t>(chosen);
                const LinearRgb error = Clamped(Minus(value, crop.Palette[chosen]));
                const LinearRgb right = Shifted(error, 1), belowBehind = Shifted(error, 2);
                const LinearRgb below = Minus(Minus(error, right), belowBehind);
                if (x + direction >= 0 && x + direction < PictureColumns)
                    current[x + direction] = Plus(current[x + direction], right);
                if (x - direction >= 0 && x - direction < PictureColumns)
                    next[x - direction] = Plus(next[x - direction], belowBehind);
                next[x] = Plus(next[x], below);
            }
        }
        std::swap(current, next);
    }
}

FittedPicture Diffuse(const Crop& crop, int overlay) {
    FittedPicture picture;
    DiffuseRows(crop, overlay, 0, PictureRows, picture);
    return picture;
}

// ---- The blurred perceptual error ----

// How much pixel (px, py) counts in the blurred value at (rx, ry); 0 beyond the blur.
std::int64_t BlurWeight(int rx, int ry, int px, int py) {
    const int dx = px - rx, dy = py - ry;
    if (dx < -BlurRadius || dx > BlurRadius || dy < -BlurRadius || dy > BlurRadius) return 0;
    return static_cast<std::int64_t>(ColumnBlur.Weight[rx][dx + BlurRadius]) *
           RowBlur.Weight[ry][dy + BlurRadius];
}

LinearRgb ErrorAt(const Crop& crop, const std::array<std::uint8_t, PicturePixels>& codes, int p) {
    return Minus(crop.Palette[codes[p]], crop.Target[p]);
}

// The blurred error at (rx, ry), exact, over every pixel that reaches it.
Vector BlurredError(const Crop& crop, const std::array<std::uint8_t, PicturePixels>& codes, int rx, int ry) {
    Vector sum;
    for (int py = std::max(0, ry - BlurRadius); py <= std::min(PictureRows - 1, ry + BlurRadius); ++py)
        for (int px = std::max(0, rx - BlurRadius); px <= std::min(PictureColumns - 1, rx + BlurRadius);
             ++px) {
            const std::int64_t w = BlurWeight(rx, ry, px, py);
            const LinearRgb e = ErrorAt(crop, codes, PlaneIndex(px, py));
            sum.R += w * e.R;
            sum.G += w * e.G;
            sum.B += w * e.B;
        }
    return sum;
}

// The blurred error in the units the weights work in: 2^16 from the blur, 2^10 shifted off.
Vector ScaledBlurredError(const Crop& crop, const std::array<std::uint8_t, PicturePixels>& codes, int rx,
                          int ry) {
    const Vector f = BlurredError(crop, codes, rx, ry);
    return {f.R >> 10, f.G >> 10, f.B >> 10};
}

// Summed at every other pixel of rows first, first + step, ... below end.
std::int64_t PerceptualErrorOf(const Crop& crop, const FittedPicture& picture, int first = 0,
                               int end = PictureRows, int step = 2) {
    std::int64_t total = 0;
    for (int y = first; y < end; y += step)
        for (int x = 0; x < PictureColumns; x += 2) {
            const Vector f = ScaledBlurredError(crop, picture.Codes, x, y);
            total += Dot(f, Times(MatrixOf(crop.Weights[PlaneIndex(x, y)]), f)) >> 20;
        }
    return total;
}

// Stage 1 in the shortlist's stripes alone, each from no diffused error, and the error at every
// other pixel of each stripe's rows that lie BlurRadius or more inside it.
std::int64_t StripeError(const Crop& crop, int overlay) {
    FittedPicture picture{};
    std::int64_t total = 0;
    for (int stripe = 0; stripe < ShortlistStripes; ++stripe) {
        const int first = StripeFirstRow(stripe), end = first + StripeRows;
        DiffuseRows(crop, overlay, first, end, picture);
        total += PerceptualErrorOf(crop, picture, first + BlurRadius, end - BlurRadius, 1);
    }
    return total;
}

// ---- Stage 3 ----

// Gradient of the blurred perceptual error at a pixel, in units of 2^26 of the error:
// (sum over r of w(r, p) M_r f_r) / 2^16.
Vector Gradient(const Crop& crop, const std::array<std::uint8_t, PicturePixels>& codes, int px, int py) {
    Vector sum;
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry)
        for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius);
             ++rx) {
            const std::int64_t w = BlurWeight(rx, ry, px, py);
            if (w == 0) continue;
            const Vector mf =
                Times(MatrixOf(crop.Weights[PlaneIndex(rx, ry)]), ScaledBlurredError(crop, codes, rx, ry));
            sum.R += w * mf.R;
            sum.G += w * mf.G;
            sum.B += w * mf.B;
        }
    return {sum.R >> 16, sum.G >> 16, sum.B >> 16};
}

// How a change of pixel p moves the gradient at pixel q: (sum over r of w(r, p) w(r, q) M_r) / 2^26.
Matrix Coupling(const Crop& crop, int px, int py, int qx, int qy) {
    Matrix sum;
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry)
        for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius);
             ++rx) {
            const std::int64_t w = BlurWeight(rx, ry, px, py) * BlurWeight(rx, ry, qx, qy);
            if (w == 0) continue;
            const Matrix m = MatrixOf(crop.Weights[PlaneIndex(rx, ry)]);
            sum.RR += w * m.RR;
            sum.GG += w * m.GG;
            sum.BB += w * m.BB;
            sum.RG += w * m.RG;
            sum.RB += w * m.RB;
            sum.GB += w * m.GB;
        }
    return {sum.RR >> 26, sum.GG >> 26, sum.BB >> 26, sum.RG >> 26, sum.RB >> 26, sum.GB >> 26};
}

// Curvature: (sum over r of w(r, p)^2 M_r) / 2^26.
Matrix Curvature(const Crop& crop, int px, int py) {
    return Coupling(crop, px, py, px, py);
}

// The change of the error when a pixel with gradient g, curvature h, penalty weight p and own
// error e changes by delta: 2 delta.g + delta H delta for the blurred error, plus the penalty on
// the pixel's own error, 2 delta P e + delta P delta.
std::int64_t ChangeOfError(const Vector& delta, const Vector& g, const Matrix& h, const Matrix& p,
                           const Vector& e) {
    const std::int64_t own = 2 * Dot(delta, Times(p, e)) + Dot(delta, Times(p, delta));
    return 2 * Dot(delta, g) + Dot(delta, Times(h, delta)) + own;
}

// One cell with one candidate pair, the other cells as they are: the pixels that cannot keep their
// colour take the best of the three, then two sweeps let each pixel move to a better one. Changes
// within the cell reach the other pixels' gradients through their coupling.
struct CellTrial {
    std::int64_t Change = 0;
    std::uint8_t Codes[8] = {};
};

CellTrial TryPair(const Crop& crop, const std::array<std::uint8_t, PicturePixels>& codes, int x0, int y,
                  int a, int b, int overlay, const Vector (&gradients)[8], const Matrix (&curvatures)[8]) {
    CellTrial trial;
    Vector g[8], e[8];
    for (int i = 0; i < 8; ++i) {
        g[i] = gradients[i];
        const LinearRgb error = ErrorAt(crop, codes, PlaneIndex(x0 + i, y));
        e[i] = {error.R, error.G, error.B};
        trial.Codes[i] = codes[PlaneIndex(x0 + i, y)];
    }
    const auto change = [&](int i, int colour) {
        const Vector delta = Difference(crop.Palette[colour], crop.Palette[trial.Codes[i]]);
        return ChangeOfError(delta, g[i], curvatures[i], MatrixOf(crop.Penalties[PlaneIndex(x0 + i, y)]),
                             e[i]);
    };
    const auto apply = [&](int i, int colour) {
        const Vector delta = Difference(crop.Palette[colour], crop.Palette[trial.Codes[i]]);
        for (int j = 0; j < 8; ++j) {
            const Vector hd = Times(Coupling(crop, x0 + i, y, x0 + j, y), delta);
            g[j].R += hd.R;
            g[j].G += hd.G;
            g[j].B += hd.B;
        }
        e[i].R += delta.R;
        e[i].G += delta.G;
        e[i].B += delta.B;
        trial.Codes[i] = static_cast<std::uint8_t>(colour);
    };
    const int options[3] = {a, b, overlay};
    for (int i = 0; i < 8; ++i) {
        if (trial.Codes[i] == a || trial.Codes[i] == b || trial.Codes[i] == overlay) continue;
        int best = a;
        std::int64_t bestChange = std::numeric_limits<std::int64_t>::max();
        for (int colour : options) {
            const std::int64_t c = change(i, colour);
            if (c < bestChange) {
                bestChange = c;
                best = colour;
            }
        }
        trial.Change += bestChange;
        apply(i, best);
    }
    for (int sweep = 0; sweep < 2; ++sweep) {
        bool moved = false;
        for (int i = 0; i < 8; ++i) {
            int best = -1;
            std::int64_t bestChange = 0;
            for (int colour : options) {
                if (colour == trial.Codes[i]) continue;
                const std::int64_t c = change(i, colour);
                if (c < bestChange) {
                    bestChange = c;
                    best = colour;
                }
            }
            if (best >= 0) {
                trial.Change += bestChange;
                apply(i, best);
                moved = true;
            }
        }
        if (!moved) break;
    }
    return trial;
}

// One cell: the pairs worth trying hold the current pair's colours and the colour each pixel would
// best change to on its own; the pair whose trial lowers the error most is taken.
bool RefineCell(const Crop& crop, FittedPicture& picture, int column, int y) {
    const int x0 = column * 8, cell = y * CellsPerRow + column, overlay = picture.Overlay;
    Vector gradients[8];
    Matrix curvatures[8];
    for (int i = 0; i < 8; ++i) {
        gradients[i] = Gradient(crop, picture.Codes, x0 + i, y);
        curvatures[i] = Curvature(crop, x0 + i, y);
    }
    bool wanted[16] = {};
    wanted[picture.First[cell]] = wanted[picture.Second[cell]] = true;
    for (int i = 0; i < 8; ++i) {
        const int p = PlaneIndex(x0 + i, y), current = picture.Codes[p];
        const LinearRgb error = ErrorAt(crop, picture.Codes, p);
        int best = current;
        std::int64_t bestChange = 0;
        for (int colour = 0; colour < 16; ++colour) {
            if (colour == current) continue;
            const std::int64_t c =
                ChangeOfError(Difference(crop.Palette[colour], crop.Palette[current]), gradients[i],
                              curvatures[i], MatrixOf(crop.Penalties[p]), {error.R, error.G, error.B});
            if (c < bestChange) {
                bestChange = c;
                best = colour;
            }
        }
        wanted[best] = true;
    }
    wanted[overlay] = false;

    CellTrial best;
    int bestA = -1, bestB = -1;
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b) {
            if (!wanted[a] || !wanted[b]) continue;
            const CellTrial trial = TryPair(crop, picture.Codes, x0, y, a, b, overlay, gradients, curvatures);
            if (trial.Change < best.Change) {
                best = trial;
                bestA = a;
                bestB = b;
            }
        }
    if (bestA < 0) return false;
    picture.First[cell] = static_cast<std::uint8_t>(bestA);
    picture.Second[cell] = static_cast<std::uint8_t>(bestB);
    for (int i = 0; i < 8; ++i)
        picture.Codes[PlaneIndex(x0 + i, y)] = best.Codes[i];
    return true;
}

// ---- Swaps ----

bool CellShows(const FittedPicture& picture, int x, int y, int colour) {
    const int cell = y * CellsPerRow + x / 8;
    return colour == picture.First[cell] || colour == picture.Second[cell] || colour == picture.Overlay;
}

// The rows in the order the refinement's passes take them: six bands of 28 rows, the lowest band
// first, each band from its top row down.
std::vector<int> RefinementRows() {
    constexpr int Bands = 6, BandRows = PictureRows / Bands;
    std::vector<int> rows;
    for (int band = Bands - 1; band >= 0; --band)
        for (int y = band * BandRows; y < (band + 1) * BandRows; ++y)
            rows.push_back(y);
    return rows;
}

// One pass, row by row, each row from the left: each pixel swaps its colour with the pixel to its
// right, then with the one below, where both cells can show both colours and the error falls. Pixel
// p changes by delta and q by -delta: 2 delta.(gp - gq) + delta (Hp + Hq - 2 K) delta, each side
// with the penalty on its own error, K the coupling of the two.
bool SwapPass(const Crop& crop, FittedPicture& picture) {
    bool swapped = false;
    for (int y : RefinementRows())
        for (int x = 0; x < PictureColumns; ++x)
            for (const bool below : {false, true}) {
                const int qx = below ? x : x + 1, qy = below ? y + 1 : y;
                if (qx >= PictureColumns || qy >= PictureRows) continue;
                const int p = PlaneIndex(x, y), q = PlaneIndex(qx, qy);
                const int from = picture.Codes[p], to = picture.Codes[q];
                if (from == to || !CellShows(picture, x, y, to) || !CellShows(picture, qx, qy, from))
                    continue;
                const Vector delta = Difference(crop.Palette[to], crop.Palette[from]);
                const Vector minusDelta = Difference(crop.Palette[from], crop.Palette[to]);
                const LinearRgb ep = ErrorAt(crop, picture.Codes, p), eq = ErrorAt(crop, picture.Codes, q);
                const std::int64_t change =
                    ChangeOfError(delta, Gradient(crop, picture.Codes, x, y), Curvature(crop, x, y),
                                  MatrixOf(crop.Penalties[p]), {ep.R, ep.G, ep.B}) +
                    ChangeOfError(minusDelta, Gradient(crop, picture.Codes, qx, qy), Curvature(crop, qx, qy),
                                  MatrixOf(crop.Penalties[q]), {eq.R, eq.G, eq.B}) -
                    2 * Dot(delta, Times(Coupling(crop, x, y, qx, qy), delta));
                if (change >= 0) continue;
                picture.Codes[p] = static_cast<std::uint8_t>(to);
                picture.Codes[q] = static_cast<std::uint8_t>(from);
                swapped = true;
            }
    return swapped;
}

} // namespace

FittedPicture DiffuseWithOverlay(const Plane& red, const Plane& green, const Plane& blue,
                                 PaletteChoice palette, int overlay) {
    return Diffuse(*MakeCrop(red, green, blue, palette), overlay);
}

std::int64_t PerceptualError(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette,
                             const FittedPicture& picture) {
    return PerceptualErrorOf(*MakeCrop(red, green, blue, palette), picture);
}

FittedPicture FitHiFli(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette) {
    const auto crop = MakeCrop(red, green, blue, palette);
    auto best = std::make_unique<FittedPicture>();
    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    // The shortlist: the colours with the smallest error in the stripes, the lower first among equals.
    std::vector<std::pair<std::int64_t, int>> byStripes;
    for (int overlay = 0; overlay < 16; ++overlay)
        byStripes.push_back({StripeError(*crop, overlay), overlay});
    std::sort(byStripes.begin(), byStripes.end());
    for (int overlay = 0; overlay < 16; ++overlay) {
        bool shortlisted = false;
        for (int n = 0; n < Shortlisted; ++n)
            shortlisted = shortlisted || byStripes[n].second == overlay;
        if (!shortlisted) continue;
        const FittedPicture picture = Diffuse(*crop, overlay);
        const std::int64_t error = PerceptualErrorOf(*crop, picture);
        if (error < bestError) {
            bestError = error;
            *best = picture;
        }
    }
    crop->Target = crop->Source; // stage 3 aims at the crop itself
    for (int pass = 0; pass < RefinementPasses; ++pass) {
        bool changed = false;
        for (int y : RefinementRows())
            for (int column = 0; column < CellsPerRow; ++column)
                changed = RefineCell(*crop, *best, column, y) || changed;
        changed = SwapPass(*crop, *best) || changed;
        if (!changed) break;
    }
    return *best;
}

} // namespace vexlo::reference
