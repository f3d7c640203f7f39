#include "hifli/fitted_dither.h"

#include "colour/palette_search.h"
#include "colour/reporting.h"
#include "hifli/status_texts.h"
#include "hifli/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace vexlo::fitted {
namespace {

// ---- Small integer vector helpers ----

inline LinearRgb Plus(LinearRgb a, LinearRgb b) {
    return {a.R + b.R, a.G + b.G, a.B + b.B};
}
inline LinearRgb Minus(LinearRgb a, LinearRgb b) {
    return {a.R - b.R, a.G - b.G, a.B - b.B};
}
inline LinearRgb Shifted(LinearRgb a, int shift) {
    return {a.R >> shift, a.G >> shift, a.B >> shift};
}

inline LinearRgb Clamped(LinearRgb e) {
    return {std::clamp(e.R, -DiffusedErrorLimit, DiffusedErrorLimit),
            std::clamp(e.G, -DiffusedErrorLimit, DiffusedErrorLimit),
            std::clamp(e.B, -DiffusedErrorLimit, DiffusedErrorLimit)};
}

inline std::int64_t SquaredDistance(LinearRgb a, LinearRgb b) {
    const std::int64_t r = a.R - b.R, g = a.G - b.G, bl = a.B - b.B;
    return r * r + g * g + bl * bl;
}

inline WideRgb Wide(LinearRgb a) {
    return {a.R, a.G, a.B};
}

inline std::int64_t Dot(const WideRgb& a, const WideRgb& b) {
    return a.R * b.R + a.G * b.G + a.B * b.B;
}

inline WideRgb Times(const ColourWeight& m, const WideRgb& v) {
    return {m.RR * v.R + m.RG * v.G + m.RB * v.B, m.RG * v.R + m.GG * v.G + m.GB * v.B,
            m.RB * v.R + m.GB * v.G + m.BB * v.B};
}

inline ErrorLanes Lanes(const WideRgb& v) {
    return {{static_cast<double>(v.R), static_cast<double>(v.G), static_cast<double>(v.B), 0}};
}

// Four lanes of doubles for the gradients' sums of ErrorLanes.
using GradientLanes = double __attribute__((vector_size(32)));

inline __attribute__((always_inline)) void Accumulate(GradientLanes& sum, double weight,
                                                      const ErrorLanes& lanes) {
    GradientLanes value;
    std::memcpy(&value, lanes.Lane, sizeof value);
    sum += weight * value;
}

// The gradient's sum over 2^16, rounded down as the shift of an integer rounds it.
inline WideRgb Over2To16(const GradientLanes& sum) {
    const auto channel = [&](int lane) {
        return static_cast<std::int64_t>(std::floor(sum[lane] * (1.0 / (1 << 16))));
    };
    return {channel(0), channel(1), channel(2)};
}

void ReportStart(ProgressReporter& reporter, std::string_view prefix, int colour) {
    reporter.SetProgress(0);
    reporter.SetStatusText(std::string(prefix) + std::to_string(colour));
    reporter.RefreshStatus();
}

// ---- Setup ----

void PrepareTarget(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette, Scratch& s,
                   WorkerThread* worker) {
    for (int i = 0; i < PicturePixels; ++i)
        s.Source[i] = {LinearOfSrgb[red[i] & 0xFF], LinearOfSrgb[green[i] & 0xFF],
                       LinearOfSrgb[blue[i] & 0xFF]};
    for (int c = 0; c < 16; ++c) {
        const RGB24 colour = ColoursOf(palette)[c];
        s.Palette[c] = {LinearOfSrgb[RedOf(colour)], LinearOfSrgb[GreenOf(colour)],
                        LinearOfSrgb[BlueOf(colour)]};
    }
    for (int from = 0; from < 16; ++from)
        for (int to = 0; to < 16; ++to) {
            const WideRgb d = Wide(Minus(s.Palette[to], s.Palette[from]));
            const ColourChange& c = s.Changes[from][to] = {
                d, d.R * d.R, d.G * d.G, d.B * d.B, 2 * d.R * d.G, 2 * d.R * d.B, 2 * d.G * d.B};
            ChangeLanes& lanes = s.ChangesByLane[from];
            lanes.DR[to] = static_cast<double>(d.R);
            lanes.DG[to] = static_cast<double>(d.G);
            lanes.DB[to] = static_cast<double>(d.B);
            lanes.RR[to] = static_cast<double>(c.RR);
            lanes.GG[to] = static_cast<double>(c.GG);
            lanes.BB[to] = static_cast<double>(c.BB);
            lanes.RG[to] = static_cast<double>(c.RG);
            lanes.RB[to] = static_cast<double>(c.RB);
            lanes.GB[to] = static_cast<double>(c.GB);
        }
    // The shared gamut mapping and weights, in bands of rows on either thread.
    constexpr int BandRows = 8, Bands = (PictureRows + BandRows - 1) / BandRows;
    const auto inBands = [&](const auto& work) {
        ForEachItem(worker, Bands, [&](int band, int) {
            work(band * BandRows, std::min(PictureRows, (band + 1) * BandRows));
        });
    };
    MakeGamut(s.Palette, s.Hull);
    s.Target = s.Source;
    inBands([&](int first, int end) { BlurAlongRows(s.Target, s.Blurred, first, end); });
    inBands([&](int first, int end) {
        MapRowsIntoGamut(s.Hull, s.Palette, s.Blurred, s.Target, s.BeyondHull, first, end);
    });
    inBands([&](int first, int end) { BlurAlongRows(s.Target, s.Blurred, first, end); });
    inBands([&](int first, int end) {
        MakeRowColourWeights(s.Blurred, s.BeyondHull, s.Weights, s.Penalties, first, end);
    });
}

// How far to the right a pixel's couplings are read: within its cell, and always the next pixel
// (swaps cross the cell's edge).
inline int CouplingReach(int px) {
    return std::max(1, std::min(2 * BlurRadius, 7 - px % 8));
}

// The products of two pixels' column weights in each blurred value of a row: [d][k + 3][x] is
// w(x + k <- x) w(x + k <- x + d), 0 where x + k lies outside the picture or further than the blur
// reaches from x + d.
struct ColumnWeightProducts {
    std::array<std::array<std::array<double, PictureColumns>, 2 * BlurRadius + 1>, Couplings> Product{};
};

ColumnWeightProducts MakeColumnWeightProducts() {
    ColumnWeightProducts products;
    for (int d = 0; d < Couplings; ++d)
        for (int k = -BlurRadius; k <= BlurRadius; ++k)
            for (int x = 0; x < PictureColumns; ++x) {
                const int rx = x + k, far = BlurRadius - k + d; // x + d as seen from rx
                if (rx < 0 || rx >= PictureColumns || far > 2 * BlurRadius) continue;
                products.Product[d][k + BlurRadius][x] =
                    static_cast<double>(ColumnBlur.Weight[rx][BlurRadius - k]) * ColumnBlur.Weight[rx][far];
            }
    return products;
}

const ColumnWeightProducts ColumnProducts = MakeColumnWeightProducts();

// A weight's six entries in the order the curvature rows keep them.
constexpr std::int32_t ColourWeight::*WeightEntries[6] = {&ColourWeight::RR, &ColourWeight::GG,
                                                          &ColourWeight::BB, &ColourWeight::RG,
                                                          &ColourWeight::RB, &ColourWeight::GB};

// (sum) / 2^26, rounded down as the shift of an integer rounds it; the sums are exact integers.
// Truncated and corrected rather than std::floor, which GCC does not vectorize.
inline std::int32_t Over2To26(double sum) {
    const double quotient = sum * (1.0 / (1 << 26));
    const auto truncated = static_cast<std::int32_t>(quotient);
    return truncated - (static_cast<double>(truncated) > quotient);
}

// One row of weights summed along itself for every distance d: the curvature rows of row ry.
__attribute__((target_clones("avx2", "default"))) void SumCurvatureRow(Scratch& s, int ry) {
    constexpr int Ring = 2 * BlurRadius + 1;
    double padded[6][PictureColumns + 2 * BlurRadius] = {};
    for (int x = 0; x < PictureColumns; ++x)
        for (int e = 0; e < 6; ++e)
            padded[e][x + BlurRadius] = s.Weights[PlaneIndex(x, ry)].*WeightEntries[e];
    auto& rows = s.CurvatureRows[ry % Ring];
    for (int d = 0; d < Couplings; ++d) {
        const auto& product = ColumnProducts.Product[d];
        for (int e = 0; e < 6; ++e) {
            const double* const weight = padded[e];
            for (int x = 0; x < PictureColumns; ++x) {
                double sum = 0;
                for (int k = 0; k < 2 * BlurRadius + 1; ++k)
                    sum += product[k][x] * weight[x + k];
                rows[d][e][x] = sum;
            }
        }
    }
}

// The curvature rows of rows py - 3 to py + 3 summed along the columns into the curvature and the
// couplings of row py.
__attribute__((target_clones("avx2", "default"))) void FinishCurvatureRow(Scratch& s, int py) {
    constexpr int Ring = 2 * BlurRadius + 1;
    double same[Ring] = {}, below[Ring] = {}; // w(ry <- py)^2 and w(ry <- py) w(ry <- py + 1)
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry) {
        const double w = RowBlur.Weight[ry][py - ry + BlurRadius];
        const int next = py + 1 - ry + BlurRadius;
        same[ry - py + BlurRadius] = w * w;
        below[ry - py + BlurRadius] = next <= 2 * BlurRadius ? w * RowBlur.Weight[ry][next] : 0.0;
    }
    static constexpr std::array<double, PictureColumns> NoRow{}; // for rows outside the picture
    const double* rows[Ring];
    // [d][entry][column], the coupling below last
    std::int32_t sums[Couplings + 1][6][PictureColumns];
    for (int d = 0; d <= Couplings; ++d) {
        const double* const weights = d == Couplings ? below : same;
        for (int e = 0; e < 6; ++e) {
            for (int j = 0; j < Ring; ++j) {
                const int ry = py - BlurRadius + j;
                rows[j] = ry < 0 || ry >= PictureRows
                              ? NoRow.data()
                              : s.CurvatureRows[ry % Ring][d == Couplings ? 0 : d][e].data();
            }
            // Named one by one: GCC vectorizes no loads through an array of pointers.
            const double *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4],
                         *r5 = rows[5], *r6 = rows[6];
            const double w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3], w4 = weights[4],
                         w5 = weights[5], w6 = weights[6];
            static_assert(Ring == 7);
            for (int x = 0; x < PictureColumns; ++x)
                sums[d][e][x] = Over2To26(w0 * r0[x] + w1 * r1[x] + w2 * r2[x] + w3 * r3[x] + w4 * r4[x] +
                                          w5 * r5[x] + w6 * r6[x]);
        }
    }
    for (int x = 0; x < PictureColumns; ++x) {
        const int p = PlaneIndex(x, py);
        const ColourWeight& penalty = s.Penalties[p];
        ColourWeight& curvature = s.Curvature[p];
        for (int e = 0; e < 6; ++e)
            curvature.*WeightEntries[e] = sums[0][e][x] + penalty.*WeightEntries[e];
        for (int d = 1; d <= CouplingReach(x); ++d)
            for (int e = 0; e < 6; ++e)
                s.Coupling[p][d - 1].*WeightEntries[e] = sums[d][e][x];
        for (int e = 0; e < 6; ++e)
            s.Coupling[p][CouplingBelow].*WeightEntries[e] = sums[Couplings][e][x];
    }
}

// Curvature of each pixel, (sum over r of w(r, p)^2 M_r) / 2^26 plus its penalty weight P_p, and its
// couplings, separably: the products of a pixel's column weights and those of the pixel d to its
// right (d = 0 for the curvature) summed along each row first, kept for the seven rows around the
// one being finished. Every sum is an integer below 2^46, so doubles hold it exactly.
void PrepareCurvature(Scratch& s) {
    for (int ry = 0; ry < std::min(BlurRadius, PictureRows); ++ry)
        SumCurvatureRow(s, ry);
    for (int py = 0; py < PictureRows; ++py) {
        if (py + BlurRadius < PictureRows) SumCurvatureRow(s, py + BlurRadius);
        FinishCurvatureRow(s, py);
    }
}

// ---- Stage 1 ----

// Sixteen lanes, one per colour; eight lanes, one per candidate pair.
using ColourLanes = std::int32_t __attribute__((vector_size(64)));
using PairLanes = std::int32_t __attribute__((vector_size(32)));

struct PaletteLanes {
    ColourLanes R, G, B;
};

inline __attribute__((always_inline)) void LoadLanes(const std::array<LinearRgb, 16>& palette,
                                                     PaletteLanes& lanes) {
    for (int c = 0; c < 16; ++c) {
        lanes.R[c] = palette[c].R;
        lanes.G[c] = palette[c].G;
        lanes.B[c] = palette[c].B;
    }
}

// Squared distance to each colour in its lane, with the lane number in the low four bits: the
// smallest key is the nearest colour, the lowest index among equally near ones. Distances stay
// below 2^27 (values within -2048..6143), so the key fits.
inline __attribute__((always_inline)) void DistanceKeys(const PaletteLanes& palette, LinearRgb value,
                                                        ColourLanes& keys) {
    const ColourLanes r = value.R - palette.R, g = value.G - palette.G, b = value.B - palette.B;
    ColourLanes index;
    for (int c = 0; c < 16; ++c)
        index[c] = c;
    keys = ((r * r + g * g + b * b) << 4) | index;
}

// The first of a, b, overlay with the smallest squared distance.
inline int ChooseOf(const Scratch& s, LinearRgb value, int a, int b, int overlay) {
    int chosen = a;
    std::int64_t distance = SquaredDistance(value, s.Palette[a]);
    const std::int64_t db = SquaredDistance(value, s.Palette[b]);
    if (db < distance) {
        distance = db;
        chosen = b;
    }
    if (SquaredDistance(value, s.Palette[overlay]) < distance) chosen = overlay;
    return chosen;
}

// The squared error of dithering a cell with up to eight pairs at once, one per lane: each pixel
// takes the nearest of its three colours, half of its clamped error goes on to the next pixel.
struct PairGroup {
    PairLanes AR, AG, AB, BR, BG, BB;
};

inline __attribute__((always_inline)) void GroupCost(const PairGroup& pairs, LinearRgb overlay,
                                                     const LinearRgb (&incoming)[8], bool reverse,
                                                     PairLanes& cost) {
    PairLanes carryR{}, carryG{}, carryB{};
    cost = PairLanes{};
    for (int step = 0; step < 8; ++step) {
        const LinearRgb& in = incoming[reverse ? 7 - step : step];
        const PairLanes r = in.R + carryR, g = in.G + carryG, b = in.B + carryB;
        PairLanes dr = r - pairs.AR, dg = g - pairs.AG, db = b - pairs.AB;
        PairLanes distance = dr * dr + dg * dg + db * db;
        PairLanes cr = pairs.AR, cg = pairs.AG, cb = pairs.AB;
        dr = r - pairs.BR;
        dg = g - pairs.BG;
        db = b - pairs.BB;
        PairLanes d = dr * dr + dg * dg + db * db;
        PairLanes nearer = d < distance;
        distance = nearer ? d : distance;
        cr = nearer ? pairs.BR : cr;
        cg = nearer ? pairs.BG : cg;
        cb = nearer ? pairs.BB : cb;
        dr = r - overlay.R;
        dg = g - overlay.G;
        db = b - overlay.B;
        d = dr * dr + dg * dg + db * db;
        nearer = d < distance;
        distance = nearer ? d : distance;
        cr = nearer ? PairLanes{} + overlay.R : cr;
        cg = nearer ? PairLanes{} + overlay.G : cg;
        cb = nearer ? PairLanes{} + overlay.B : cb;
        cost += distance;
        const PairLanes high = PairLanes{} + DiffusedErrorLimit, low = PairLanes{} - DiffusedErrorLimit;
        carryR = r - cr;
        carryG = g - cg;
        carryB = b - cb;
        carryR = (carryR > high ? high : carryR < low ? low : carryR) >> 1;
        carryG = (carryG > high ? high : carryG < low ? low : carryG) >> 1;
        carryB = (carryB > high ? high : carryB < low ? low : carryB) >> 1;
    }
}

// One row of stage 1. Cells cost at most 8 * 3 * 6143^2 < 2^30, so int lanes hold them.
__attribute__((target_clones("avx2", "default"))) void DiffuseRow(const Scratch& s, OverlayTrials& trials,
                                                                  int overlay, int y, int current) {
    FittedPicture& picture = trials.Picture;
    auto& here = trials.DiffusedError[current];
    auto& below = trials.DiffusedError[1 - current];
    below.fill(LinearRgb{});
    PaletteLanes palette;
    LoadLanes(s.Palette, palette);
    ColourLanes notOverlay{};
    notOverlay[overlay] = std::numeric_limits<std::int32_t>::max();
    const bool reverse = (y & 1) != 0;
    const int direction = reverse ? -1 : 1;
    for (int c = 0; c < CellsPerRow; ++c) {
        const int column = reverse ? CellsPerRow - 1 - c : c;
        const int x0 = column * 8;
        const LinearRgb* target = &s.Target[PlaneIndex(x0, y)];
        LinearRgb incoming[8];
        LinearRgb sum{};
        unsigned candidates = 0;
        for (int i = 0; i < 8; ++i) {
            incoming[i] = Plus(target[i], here[x0 + i]);
            sum = Plus(sum, incoming[i]);
            ColourLanes keys;
            DistanceKeys(palette, incoming[i], keys);
            candidates |= 1u << palette_search::SmallestKeyLane(keys);
        }
        ColourLanes keys;
        DistanceKeys(palette, Shifted(sum, 3), keys);
        keys |= notOverlay;
        for (int n = 0; n < ColoursNearTheMean; ++n) {
            const int nearest = palette_search::SmallestKeyLane(keys);
            candidates |= 1u << nearest;
            keys[nearest] = std::numeric_limits<std::int32_t>::max();
        }
        candidates &= ~(1u << overlay);

        // The candidate pairs in lexicographic order, eight at a time.
        std::uint8_t pairA[120], pairB[120];
        int pairs = 0;
        for (unsigned rest = candidates; rest != 0; rest &= rest - 1) {
            const int a = __builtin_ctz(rest);
            for (unsigned later = rest & (rest - 1); later != 0; later &= later - 1) {
                pairA[pairs] = static_cast<std::uint8_t>(a);
                pairB[pairs++] = static_cast<std::uint8_t>(__builtin_ctz(later));
            }
        }
        int best = 0;
        std::int32_t bestCost = std::numeric_limits<std::int32_t>::max();
        for (int first = 0; first < pairs; first += 8) {
            // Gathered in plain arrays first: lane stores into the vectors themselves draw a false
            // -Wmaybe-uninitialized from GCC 12.
            std::int32_t channels[6][8];
            for (int lane = 0; lane < 8; ++lane) {
                const int j = std::min(first + lane, pairs - 1);
                const LinearRgb& a = s.Palette[pairA[j]];
                const LinearRgb& b = s.Palette[pairB[j]];
                channels[0][lane] = a.R;
                channels[1][lane] = a.G;
                channels[2][lane] = a.B;
                channels[3][lane] = b.R;
                channels[4][lane] = b.G;
                channels[5][lane] = b.B;
            }
            PairGroup group;
            PairLanes* const members[6] = {&group.AR, &group.AG, &group.AB, &group.BR, &group.BG, &group.BB};
            for (int channel = 0; channel < 6; ++channel)
                std::memcpy(members[channel], channels[channel], sizeof(PairLanes));
            PairLanes cost;
            GroupCost(group, s.Palette[overlay], incoming, reverse, cost);
            for (int lane = 0; lane < 8 && first + lane < pairs; ++lane)
                if (cost[lane] < bestCost) {
                    bestCost = cost[lane];
                    best = first + lane;
                }
        }
        const int a = pairA[best], b = pairB[best];
        const int cell = y * CellsPerRow + column;
        picture.First[cell] = static_cast<std::uint8_t>(a);
        picture.Second[cell] = static_cast<std::uint8_t>(b);

        for (int step = 0; step < 8; ++step) {
            const int i = reverse ? 7 - step : step;
            const int x = x0 + i;
            const LinearRgb value = Plus(target[i], here[x]);
            const int chosen = ChooseOf(s, value, a, b, overlay);
            picture.Codes[PlaneIndex(x, y)] = static_cast<std::uint8_t>(chosen);
            const LinearRgb error = Clamped(Minus(value, s.Palette[chosen]));
            const LinearRgb right = Shifted(error, 1), behind = Shifted(error, 2);
            if (x + direction >= 0 && x + direction < PictureColumns)
                here[x + direction] = Plus(here[x + direction], right);
            if (x - direction >= 0 && x - direction < PictureColumns)
                below[x - direction] = Plus(below[x - direction], behind);
            below[x] = Plus(below[x], Minus(Minus(error, right), behind));
        }
    }
}

// ---- Stage 2 ----

inline LinearRgb ErrorAt(const Scratch& s, const FittedPicture& picture, int p) {
    return Minus(s.Palette[picture.Codes[p]], s.Target[p]);
}

// Blurs the picture's error along the rows into `rows` (exact).
void BlurRows(const Scratch& s, const FittedPicture& picture, std::array<LinearRgb, PicturePixels>& rows) {
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            LinearRgb sum{};
            for (int d = -BlurRadius; d <= BlurRadius; ++d) {
                const std::int32_t w = ColumnBlur.Weight[x][d + BlurRadius];
                if (w == 0) continue;
                const LinearRgb e = ErrorAt(s, picture, PlaneIndex(x + d, y));
                sum.R += w * e.R;
                sum.G += w * e.G;
                sum.B += w * e.B;
            }
            rows[PlaneIndex(x, y)] = sum;
        }
}

// The blurred error at (x, y) from the row-blurred one.
inline LinearRgb BlurColumn(const std::array<LinearRgb, PicturePixels>& rows, int x, int y) {
    LinearRgb sum{};
    for (int d = -BlurRadius; d <= BlurRadius; ++d) {
        const std::int32_t w = RowBlur.Weight[y][d + BlurRadius];
        if (w == 0) continue;
        const LinearRgb& e = rows[PlaneIndex(x, y + d)];
        sum.R += w * e.R;
        sum.G += w * e.G;
        sum.B += w * e.B;
    }
    return sum;
}

// The column weights of the blur with the error row padded by BlurRadius on either side: [x][k] is
// how much pixel x + k - BlurRadius counts at x (0 outside the picture).
struct PaddedColumnBlur {
    std::array<std::array<std::int32_t, PictureColumns>, 2 * BlurRadius + 1> Weight{};
};

constexpr PaddedColumnBlur MakePaddedColumnBlur() {
    PaddedColumnBlur blur;
    for (int k = 0; k < 2 * BlurRadius + 1; ++k)
        for (int x = 0; x < PictureColumns; ++x) {
            int p = x + k - BlurRadius; // mirrored at the borders as ColumnBlur is
            if (p < 0) p = -1 - p;
            if (p >= PictureColumns) p = 2 * PictureColumns - 1 - p;
            blur.Weight[p - x + BlurRadius][x] += BlurKernel[k];
        }
    return blur;
}

constexpr PaddedColumnBlur PaddedColumns = MakePaddedColumnBlur();

// Stage 2 sums the blurred error at every other pixel of every other row: enough to tell the overlay
// colours apart. Row y's error blurred along itself, at every other column, into `rows`.
__attribute__((target_clones("avx2", "default"))) void
BlurErrorRow(const Scratch& s, const FittedPicture& picture, int y, HalfRows& rows) {
    constexpr int Half = PictureColumns / 2;
    std::int32_t error[3][PictureColumns + 2 * BlurRadius] = {};
    for (int x = 0; x < PictureColumns; ++x) {
        const LinearRgb e = ErrorAt(s, picture, PlaneIndex(x, y));
        error[0][x + BlurRadius] = e.R;
        error[1][x + BlurRadius] = e.G;
        error[2][x + BlurRadius] = e.B;
    }
    for (int channel = 0; channel < 3; ++channel) {
        const std::int32_t* const row = error[channel];
        for (int h = 0; h < Half; ++h) {
            std::int32_t sum = 0;
            for (int k = 0; k < 2 * BlurRadius + 1; ++k)
                sum += PaddedColumns.Weight[k][2 * h] * row[2 * h + k];
            rows[channel][y][h] = sum;
        }
    }
}

// The perceptual error of sampled row y (even), once `rows` holds rows y - BlurRadius to
// y + BlurRadius.
__attribute__((target_clones("avx2", "default"))) std::int64_t RowError(const Scratch& s,
                                                                        const HalfRows& rows, int y) {
    constexpr int Half = PictureColumns / 2;
    std::int32_t blurred[3][Half];
    for (int channel = 0; channel < 3; ++channel)
        for (int h = 0; h < Half; ++h) {
            std::int32_t sum = 0;
            for (int d = -BlurRadius; d <= BlurRadius; ++d) {
                const int ry = std::clamp(y + d, 0, PictureRows - 1); // its weight is 0 where clamped
                sum += RowBlur.Weight[y][d + BlurRadius] * rows[channel][ry][h];
            }
            blurred[channel][h] = sum >> 10;
        }
    std::int64_t total = 0;
    for (int h = 0; h < Half; ++h) {
        const WideRgb f = {blurred[0][h], blurred[1][h], blurred[2][h]};
        total += Dot(f, Times(s.Weights[PlaneIndex(2 * h, y)], f)) >> 20;
    }
    return total;
}

// Stage 1 with one overlay colour into trials.Picture, and stage 2's error of it, summed as the
// rows come; progress goes to `reporter` where given. Every row's error is at least 0, so once the
// sum passes `bound` (another colour's whole error) this colour cannot win: it stops there and
// gives no error.
std::optional<std::int64_t> DiffuseAndMeasure(const Scratch& s, OverlayTrials& trials, int overlay,
                                              ProgressReporter* reporter, std::int64_t bound) {
    trials.Picture.Overlay = overlay;
    int current = 0;
    trials.DiffusedError[current].fill(LinearRgb{});
    std::int64_t error = 0;
    for (int y = 0; y < PictureRows; ++y) {
        if (reporter != nullptr) reporter->SetProgress(y);
        DiffuseRow(s, trials, overlay, y, current);
        current = 1 - current;
        BlurErrorRow(s, trials.Picture, y, trials.Rows);
        // The sampled rows whose blur is now complete: the one BlurRadius above, all left at the end.
        for (int sampled = y - BlurRadius; sampled <= (y == PictureRows - 1 ? y : y - BlurRadius);
             ++sampled) {
            if (sampled < 0 || sampled % 2 != 0) continue;
            error += RowError(s, trials.Rows, sampled);
            if (error > bound) return std::nullopt;
        }
    }
    return error;
}

// Stage 1 with one overlay colour in the shortlist's stripes, and stage 2's error there.
std::int64_t StripeError(const Scratch& s, OverlayTrials& trials, int overlay) {
    trials.Picture.Overlay = overlay;
    std::int64_t error = 0;
    for (int stripe = 0; stripe < ShortlistStripes; ++stripe) {
        const int first = StripeFirstRow(stripe), end = first + StripeRows;
        int current = 0;
        trials.DiffusedError[current].fill(LinearRgb{});
        for (int y = first; y < end; ++y) {
            DiffuseRow(s, trials, overlay, y, current);
            current = 1 - current;
            BlurErrorRow(s, trials.Picture, y, trials.Rows);
        }
        for (int measured = first + BlurRadius; measured < end - BlurRadius; ++measured)
            error += RowError(s, trials.Rows, measured);
    }
    return error;
}

// ---- Stage 3 ----

// The blurred error of the picture to refine, exact: rows into Blurred, columns into
// WeightedBlurred (wide), back into Blurred; then the weighted one.
void PrepareRefinement(Scratch& s) {
    BlurRows(s, s.Best, s.Blurred);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const LinearRgb f = BlurColumn(s.Blurred, x, y);
            s.WeightedBlurred[PlaneIndex(x, y)] = {{double(f.R), double(f.G), double(f.B), 0}};
        }
    for (int i = 0; i < PicturePixels; ++i) {
        const double* const f = s.WeightedBlurred[i].Lane;
        s.Blurred[i] = {static_cast<std::int32_t>(f[0]), static_cast<std::int32_t>(f[1]),
                        static_cast<std::int32_t>(f[2])};
        s.WeightedBlurred[i] = Lanes(Times(s.Weights[i], Wide(Shifted(s.Blurred[i], 10))));
    }
}

// delta^T W delta from the change's products.
inline std::int64_t Quadratic(const ColourWeight& w, const ColourChange& c) {
    return w.RR * c.RR + w.GG * c.GG + w.BB * c.BB + w.RG * c.RG + w.RB * c.RB + w.GB * c.GB;
}

// (sum over r of w(r, p) M_r f_r) / 2^16 for the eight pixels of a cell, separably: columns first.
__attribute__((target_clones("avx2", "default"))) void CellGradients(const Scratch& s, int x0, int y,
                                                                     WideRgb (&gradients)[8]) {
    GradientLanes columns[8 + 2 * BlurRadius];
    for (int k = 0; k < 8 + 2 * BlurRadius; ++k) {
        const int rx = x0 - BlurRadius + k;
        GradientLanes sum{};
        if (rx >= 0 && rx < PictureColumns)
            for (int ry = std::max(0, y - BlurRadius); ry <= std::min(PictureRows - 1, y + BlurRadius); ++ry)
                Accumulate(sum, RowBlur.Weight[ry][y - ry + BlurRadius],
                           s.WeightedBlurred[PlaneIndex(rx, ry)]);
        columns[k] = sum;
    }
    for (int i = 0; i < 8; ++i) {
        const int px = x0 + i;
        GradientLanes sum{};
        for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius); ++rx)
            sum += ColumnBlur.Weight[rx][px - rx + BlurRadius] * columns[rx - x0 + BlurRadius];
        gradients[i] = Over2To16(sum);
    }
}

struct CellTrial {
    std::int64_t Change = 0;
    std::uint8_t Codes[8] = {};
};

// How the error changes when pixel i of the cell alone takes colour c, the rest of the picture as
// it is, [i][c] (0 for its own colour): 2 delta.g + delta H delta, where g is the gradient of the
// blurred error plus the pixel's own error weighted by its penalty weight, P e, and H the curvature
// (which holds P).
using SingleChanges = std::int64_t[8][16];

// One pair's trial. Written with the single changes, the change of pixel i from colour u to v once
// the other pixels have moved its gradient by m_i (their couplings times their deltas) is
//   single[i][v] - single[i][u] + 2 (P_v - P_u).m_i,
// the same integer as 2 delta.g + delta H delta with the gradient g followed along: its own change
// moves its gradient by H delta, which the difference of the two single changes already holds.
CellTrial TryPair(const Scratch& s, int p0, int a, int b, int overlay, const SingleChanges& single) {
    const FittedPicture& picture = s.Best;
    CellTrial trial;
    WideRgb moved[8] = {};
    for (int i = 0; i < 8; ++i)
        trial.Codes[i] = picture.Codes[p0 + i];
    const auto change = [&](int i, int colour) {
        const int from = trial.Codes[i];
        return single[i][colour] - single[i][from] + 2 * Dot(s.Changes[from][colour].Delta, moved[i]);
    };
    // The blurred error moves the gradients of the pixels up to six away by their couplings.
    const auto apply = [&](int i, int colour) {
        const WideRgb& delta = s.Changes[trial.Codes[i]][colour].Delta;
        for (int j = std::max(0, i - 2 * BlurRadius); j <= std::min(7, i + 2 * BlurRadius); ++j) {
            if (j == i) continue;
            const WideRgb cd = Times(s.Coupling[p0 + std::min(i, j)][(j > i ? j - i : i - j) - 1], delta);
            moved[j].R += cd.R;
            moved[j].G += cd.G;
            moved[j].B += cd.B;
        }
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
        bool swept = false;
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
                swept = true;
            }
        }
        if (!swept) break;
    }
    return trial;
}

// A pixel's colour changes by delta: the blurred error around it follows, and with it the weighted one.
void ApplyChange(Scratch& s, int px, int py, LinearRgb delta) {
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry) {
        const std::int32_t wy = RowBlur.Weight[ry][py - ry + BlurRadius];
        for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius);
             ++rx) {
            const std::int32_t w = wy * ColumnBlur.Weight[rx][px - rx + BlurRadius];
            const int r = PlaneIndex(rx, ry);
            LinearRgb& f = s.Blurred[r];
            f.R += w * delta.R;
            f.G += w * delta.G;
            f.B += w * delta.B;
            s.WeightedBlurred[r] = Lanes(Times(s.Weights[r], Wide(Shifted(f, 10))));
        }
    }
}

// The colour each pixel of the cell would best change to on its own (a bit per colour; a pixel that
// would keep its colour gives that colour): all 16 changes of a pixel at once, four lanes at a
// time, kept in `single`. `anyBetter` tells whether some pixel would change.
__attribute__((target_clones("avx2", "default"))) unsigned BestSingleChanges(const Scratch& s, int p0,
                                                                             const WideRgb (&gradients)[8],
                                                                             SingleChanges& single,
                                                                             bool& anyBetter) {
    anyBetter = false;
    using Lanes = double __attribute__((vector_size(32)));
    unsigned best = 0;
    for (int i = 0; i < 8; ++i) {
        const int current = s.Best.Codes[p0 + i];
        const ChangeLanes& lanes = s.ChangesByLane[current];
        const ColourWeight& w = s.Curvature[p0 + i];
        const double gr = static_cast<double>(gradients[i].R), gg = static_cast<double>(gradients[i].G),
                     gb = static_cast<double>(gradients[i].B);
        double changes[16];
        for (int k = 0; k < 16; k += 4) {
            Lanes dr, dg, db, rr, ggl, bb, rg, rb, gbl;
            std::memcpy(&dr, lanes.DR + k, sizeof dr);
            std::memcpy(&dg, lanes.DG + k, sizeof dg);
            std::memcpy(&db, lanes.DB + k, sizeof db);
            std::memcpy(&rr, lanes.RR + k, sizeof rr);
            std::memcpy(&ggl, lanes.GG + k, sizeof ggl);
            std::memcpy(&bb, lanes.BB + k, sizeof bb);
            std::memcpy(&rg, lanes.RG + k, sizeof rg);
            std::memcpy(&rb, lanes.RB + k, sizeof rb);
            std::memcpy(&gbl, lanes.GB + k, sizeof gbl);
            const Lanes change = 2 * (dr * gr + dg * gg + db * gb) +
                                 (rr * static_cast<double>(w.RR) + ggl * static_cast<double>(w.GG) +
                                  bb * static_cast<double>(w.BB) + rg * static_cast<double>(w.RG) +
                                  rb * static_cast<double>(w.RB) + gbl * static_cast<double>(w.GB));
            std::memcpy(changes + k, &change, sizeof change);
        }
        int colour = current; // the current colour's change is 0: only a strictly better one is taken
        double bestChange = 0;
        for (int n = 0; n < 16; ++n)
            single[i][n] = static_cast<std::int64_t>(changes[n]);
        for (int n = 0; n < 16; ++n)
            if (changes[n] < bestChange) {
                bestChange = changes[n];
                colour = n;
            }
        best |= 1u << colour;
        anyBetter = anyBetter || colour != current;
    }
    return best;
}

bool RefineCell(Scratch& s, int column, int y) {
    FittedPicture& picture = s.Best;
    const int x0 = column * 8, p0 = PlaneIndex(x0, y), cell = y * CellsPerRow + column,
              overlay = picture.Overlay;
    WideRgb gradients[8];
    CellGradients(s, x0, y, gradients);
    for (int i = 0; i < 8; ++i) {
        const WideRgb own = Times(s.Penalties[p0 + i], Wide(ErrorAt(s, picture, p0 + i)));
        gradients[i].R += own.R;
        gradients[i].G += own.G;
        gradients[i].B += own.B;
    }
    bool anyBetter = false;
    SingleChanges single;
    unsigned wanted = 1u << picture.First[cell] | 1u << picture.Second[cell] |
                      BestSingleChanges(s, p0, gradients, single, anyBetter);
    wanted &= ~(1u << overlay);
    // With no pixel better off in another colour, the one pair to try is the cell's own, and its
    // trial moves nothing: every pixel already has the best of its three colours.
    if (!anyBetter) return false;

    CellTrial best;
    int bestA = -1, bestB = -1;
    for (int a = 0; a < 16; ++a) {
        if (!(wanted >> a & 1)) continue;
        for (int b = a + 1; b < 16; ++b) {
            if (!(wanted >> b & 1)) continue;
            const CellTrial trial = TryPair(s, p0, a, b, overlay, single);
            if (trial.Change < best.Change) {
                best = trial;
                bestA = a;
                bestB = b;
            }
        }
    }
    if (bestA < 0) return false;
    picture.First[cell] = static_cast<std::uint8_t>(bestA);
    picture.Second[cell] = static_cast<std::uint8_t>(bestB);
    for (int i = 0; i < 8; ++i) {
        const int old = picture.Codes[p0 + i];
        if (best.Codes[i] == old) continue;
        ApplyChange(s, x0 + i, y, Minus(s.Palette[best.Codes[i]], s.Palette[old]));
        picture.Codes[p0 + i] = best.Codes[i];
    }
    return true;
}

// A cell's refinement and the swaps of its pixels read the codes up to six pixels around them (the
// blur of the error and the blur of its gradient) and the cells' pairs: what found nothing better
// finds nothing again until a cell within six rows and one cell column changes.
void MarkUnsettled(Scratch& s, int column, int y) {
    for (int row = std::max(0, y - 2 * BlurRadius); row <= std::min(PictureRows - 1, y + 2 * BlurRadius);
         ++row)
        for (int near = std::max(0, column - 1); near <= std::min(CellsPerRow - 1, column + 1); ++near) {
            s.Unsettled[row * CellsPerRow + near] = 1;
            ++s.CellChanges[row * CellsPerRow + near];
        }
}

// ---- Swaps ----

// The gradient of the error at a pixel: of the blurred error, (sum over r of w(r, p) M_r f_r) / 2^16,
// plus its own error weighted by its penalty weight.
__attribute__((target_clones("avx2", "default"))) WideRgb PixelGradient(const Scratch& s, int px, int py) {
    GradientLanes sum{};
    const bool inside = px >= BlurRadius && px < PictureColumns - BlurRadius && py >= BlurRadius &&
                        py < PictureRows - BlurRadius;
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry) {
        GradientLanes row{};
        if (inside) { // the plain kernel within fixed bounds, which the compiler unrolls
            const ErrorLanes* const weighted = &s.WeightedBlurred[PlaneIndex(px, ry)];
            for (int d = -BlurRadius; d <= BlurRadius; ++d)
                Accumulate(row, BlurKernel[d + BlurRadius], weighted[d]);
        } else {
            for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius);
                 ++rx)
                Accumulate(row, ColumnBlur.Weight[rx][px - rx + BlurRadius],
                           s.WeightedBlurred[PlaneIndex(rx, ry)]);
        }
        sum += RowBlur.Weight[ry][py - ry + BlurRadius] * row;
    }
    const int p = PlaneIndex(px, py);
    const WideRgb own = Times(s.Penalties[p], Wide(ErrorAt(s, s.Best, p)));
    const WideRgb blurred = Over2To16(sum);
    return {blurred.R + own.R, blurred.G + own.G, blurred.B + own.B};
}

inline bool CellShows(const FittedPicture& picture, int x, int y, int colour) {
    const int cell = y * CellsPerRow + x / 8;
    return colour == picture.First[cell] || colour == picture.Second[cell] || colour == picture.Overlay;
}

// One row of a pass of swaps: each pixel swaps its colour with the pixel to its right, then with
// the one below, where both cells can show both colours and the error falls. One pixel changes by
// delta, the other by -delta: 2 delta.(gp - gq) + delta (Hp + Hq - 2 K) delta, K their coupling.
bool SwapRow(Scratch& s, int y) {
    FittedPicture& picture = s.Best;
    bool swapped = false;
    // A gradient holds until the next swap: the right-hand pixel's is the next pixel's own.
    struct Known {
        int Pixel = -1, Swaps = -1;
        WideRgb Gradient{};
    };
    Known known[4];
    int next = 0, swaps = 0;
    const auto gradient = [&](int px, int py) {
        const int p = PlaneIndex(px, py);
        for (const Known& k : known)
            if (k.Pixel == p && k.Swaps == swaps) return k.Gradient;
        known[next] = {p, swaps, PixelGradient(s, px, py)};
        const WideRgb& found = known[next].Gradient;
        next = (next + 1) % 4;
        return found;
    };
    for (int x = 0; x < PictureColumns; ++x)
        for (const bool below : {false, true}) {
            const int qx = below ? x : x + 1, qy = below ? y + 1 : y;
            if (qx >= PictureColumns || qy >= PictureRows) continue;
            const int p = PlaneIndex(x, y), q = PlaneIndex(qx, qy);
            // Tried before, and neither cell's surroundings changed since: no better now either.
            const int changes =
                s.CellChanges[y * CellsPerRow + x / 8] + s.CellChanges[qy * CellsPerRow + qx / 8];
            int& triedAt = s.SwapTriedAt[p][below];
            if (triedAt == changes) continue;
            triedAt = changes;
            const int from = picture.Codes[p], to = picture.Codes[q];
            if (from == to || !CellShows(picture, x, y, to) || !CellShows(picture, qx, qy, from)) continue;
            const ColourChange& change = s.Changes[from][to];
            const WideRgb gp = gradient(x, y), gq = gradient(qx, qy);
            const std::int64_t errorChange = 2 * Dot(change.Delta, {gp.R - gq.R, gp.G - gq.G, gp.B - gq.B}) +
                                             Quadratic(s.Curvature[p], change) +
                                             Quadratic(s.Curvature[q], change) -
                                             2 * Quadratic(s.Coupling[p][below ? CouplingBelow : 0], change);
            if (errorChange >= 0) continue;
            const LinearRgb delta = Minus(s.Palette[to], s.Palette[from]);
            ApplyChange(s, x, y, delta);
            ApplyChange(s, qx, qy, Minus(LinearRgb{}, delta));
            picture.Codes[p] = static_cast<std::uint8_t>(to);
            picture.Codes[q] = static_cast<std::uint8_t>(from);
            MarkUnsettled(s, x / 8, y);
            MarkUnsettled(s, qx / 8, qy);
            ++swaps;
            swapped = true;
        }
    return swapped;
}

// One row of a pass over the cells: each cell whose surroundings changed since it was last refined.
bool RefineRow(Scratch& s, int y) {
    bool changed = false;
    for (int column = 0; column < CellsPerRow; ++column) {
        std::uint8_t& unsettled = s.Unsettled[y * CellsPerRow + column];
        if (!unsettled) continue;
        unsettled = 0;
        if (!RefineCell(s, column, y)) continue;
        changed = true;
        MarkUnsettled(s, column, y);
    }
    return changed;
}

// The refinement's passes go over the picture in bands of rows, the lowest band first, each from
// its top row down; either thread takes the next band. Whatever a row's cells or swaps read or
// write lies within 2 * BlurRadius rows above it and 2 * BlurRadius + 1 below it (MarkUnsettled,
// ApplyChange and the gradients), so two rows meet only if they are at most Reach apart: a band
// meets the one below it only in its last rows, and those wait until the rows they meet in the band
// below are done. That makes every pass exactly the bands one after the other, whichever thread
// does which band and however fast.
constexpr int RefinementBands = 6;
constexpr int RefinementBandRows = PictureRows / RefinementBands;
constexpr int Reach = 4 * BlurRadius + 1;
static_assert(RefinementBandRows * RefinementBands == PictureRows && RefinementBandRows > Reach,
              "a band meets no band but its neighbours");

template <class Row> bool PassInBands(WorkerThread* worker, ProgressReporter& reporter, const Row& row) {
    std::array<std::atomic<int>, RefinementBands> rowsDone{};
    std::array<bool, RefinementBands> changed{};
    ForEachItem(worker, RefinementBands, [&](int item, int thread) {
        // Handed out from the lowest band up: a band may wait for the one below, never the reverse.
        const int band = RefinementBands - 1 - item;
        const int first = band * RefinementBandRows, end = first + RefinementBandRows;
        for (int y = first; y < end; ++y) {
            if (thread == 0) reporter.SetProgress(y);
            if (band + 1 < RefinementBands) {
                std::atomic<int>& below = rowsDone[band + 1];
                const int needed = y + Reach + 1 - end; // the rows below that row y meets
                for (int done = below.load(std::memory_order_acquire); done < needed;
                     done = below.load(std::memory_order_acquire))
                    below.wait(done, std::memory_order_acquire);
            }
            if (row(y)) changed[band] = true;
            rowsDone[band].store(y - first + 1, std::memory_order_release);
            rowsDone[band].notify_all();
        }
    });
    return std::find(changed.begin(), changed.end(), true) != changed.end();
}

} // namespace

void FitPicture(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette,
                Scratch& scratch, ProgressReporter& reporter, PreviewDisplay& display, Plane* trialPicture,
                WorkerThread* worker) {
    PrepareTarget(red, green, blue, palette, scratch, worker);

    // The shortlist, an overlay colour at a time on either thread, and the curvature for stage 3,
    // which needs the weights alone.
    std::array<std::int64_t, 16> stripeErrors{};
    ForEachItem(worker, 1 + 16, [&](int item, int thread) {
        if (item == 0)
            PrepareCurvature(scratch);
        else
            stripeErrors[item - 1] = StripeError(scratch, scratch.Trials[thread], item - 1);
    });
    std::array<int, 16> byStripes;
    for (int c = 0; c < 16; ++c)
        byStripes[c] = c;
    std::stable_sort(byStripes.begin(), byStripes.end(),
                     [&](int a, int b) { return stripeErrors[a] < stripeErrors[b]; });
    std::array<bool, 16> shortlisted{};
    for (int n = 0; n < Shortlisted; ++n)
        shortlisted[byStripes[n]] = true;

    // Stages 1 and 2 for the shortlist, the likeliest first, each thread keeping the best picture it
    // has found; a colour stops once it cannot win. Where the trial pictures are shown, every
    // colour's is finished, in the order of the colours, and the shortlist's compared.
    const bool everyColour = trialPicture != nullptr;
    std::atomic<std::int64_t> bound = std::numeric_limits<std::int64_t>::max();
    for (OverlayTrials& trials : scratch.Trials)
        trials.BestError = std::numeric_limits<std::int64_t>::max();
    ForEachItem(worker, everyColour ? 16 : Shortlisted, [&](int item, int thread) {
        const int overlay = everyColour ? item : byStripes[item];
        OverlayTrials& trials = scratch.Trials[thread];
        const bool caller = thread == 0; // only the caller's thread reports and shows pictures
        if (caller) ReportStart(reporter, FittingStatusPrefix, overlay);
        const std::optional<std::int64_t> error =
            DiffuseAndMeasure(scratch, trials, overlay, caller ? &reporter : nullptr,
                              everyColour ? std::numeric_limits<std::int64_t>::max() : bound.load());
        if (caller && everyColour) {
            DrawPicture(trials.Picture, palette, *trialPicture);
            display.ShowFinalImage(*trialPicture);
        }
        if (!error || !shortlisted[overlay]) return;
        for (std::int64_t known = bound.load();
             *error < known && !bound.compare_exchange_weak(known, *error);) {
        }
        if (*error < trials.BestError || (*error == trials.BestError && overlay < trials.Best.Overlay)) {
            trials.BestError = *error;
            trials.Best = trials.Picture;
        }
    });
    // The smallest error, the lowest overlay colour among equals, as one thread trying them in turn finds.
    const OverlayTrials &first = scratch.Trials[0], &second = scratch.Trials[1];
    const bool secondWins = second.BestError < first.BestError ||
                            (second.BestError == first.BestError && second.Best.Overlay < first.Best.Overlay);
    scratch.Best = secondWins ? second.Best : first.Best;

    ReportStart(reporter, RefiningStatusPrefix, scratch.Best.Overlay);
    scratch.Target = scratch.Source; // the refinement aims at the crop itself, weighted as in the hull
    PrepareRefinement(scratch);
    scratch.Unsettled.fill(1);
    scratch.CellChanges.fill(0);
    for (auto& tried : scratch.SwapTriedAt)
        tried = {-1, -1};
    for (int pass = 0; pass < RefinementPasses; ++pass) {
        bool changed = PassInBands(worker, reporter, [&](int y) { return RefineRow(scratch, y); });
        if (PassInBands(worker, reporter, [&](int y) { return SwapRow(scratch, y); })) changed = true;
        if (!changed) break;
    }
    reporter.SetProgress(0);
}

std::int64_t FinishedError(Scratch& scratch) {
    BlurRows(scratch, scratch.Best, scratch.Blurred);
    std::int64_t total = 0;
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const WideRgb f = Wide(Shifted(BlurColumn(scratch.Blurred, x, y), 10));
            total += Dot(f, Times(scratch.Weights[PlaneIndex(x, y)], f)) >> 20;
        }
    return total;
}

void DrawPicture(const FittedPicture& picture, PaletteChoice palette, Plane& plane) {
    const PaletteColours& colours = ColoursOf(palette);
    for (int i = 0; i < PicturePixels; ++i)
        plane[i] = static_cast<std::int32_t>(colours[picture.Codes[i]]);
}

void RenderPicture(const FittedPicture& picture, PaletteChoice palette, Plane& finalPicture,
                   Plane& overlayLayer, Plane& hiresLayer, C64Memory& memory) {
    const PaletteColours& colours = ColoursOf(palette);
    const int overlay = picture.Overlay;
    finalPicture.fill(0);
    overlayLayer.fill(overlay == 0 ? static_cast<std::int32_t>(colours[15]) : 0);
    hiresLayer.fill(0);
    memory.fill(0);
    for (int y = 0; y < PictureRows; ++y)
        for (int column = 0; column < CellsPerRow; ++column) {
            const int x0 = column * 8, cell = y * CellsPerRow + column;
            const int a = picture.First[cell], b = picture.Second[cell];
            memory[ScreenByteAddress(x0, y)] = static_cast<std::uint8_t>(a << 4 | b);
            const int sprite = column / 3;
            for (int i = 0; i < 8; ++i) {
                const int p = PlaneIndex(x0 + i, y), code = picture.Codes[p];
                const auto bit = static_cast<std::uint8_t>(0x80 >> i);
                finalPicture[p] = static_cast<std::int32_t>(colours[code]);
                if (code == overlay) {
                    overlayLayer[p] = static_cast<std::int32_t>(colours[overlay]);
                    hiresLayer[p] = static_cast<std::int32_t>(colours[b]);
                    memory[SpriteByteAddress[y][sprite] + column - 3 * sprite] |= bit;
                } else {
                    hiresLayer[p] = static_cast<std::int32_t>(colours[code]);
                    if (code == a) memory[BitmapByteAddress(x0, y)] |= bit;
                }
            }
        }
    SetSpritePointers(memory);
}

} // namespace vexlo::fitted
