#include "hifli/fitted_dither.h"

#include "hifli/status_texts.h"
#include "colour/palette_search.h"
#include "colour/reporting.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace vexlo::fitted {
namespace {

// ---- Small integer vector helpers ----

inline LinearRgb Plus(LinearRgb a, LinearRgb b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
inline LinearRgb Minus(LinearRgb a, LinearRgb b) { return {a.R - b.R, a.G - b.G, a.B - b.B}; }
inline LinearRgb Shifted(LinearRgb a, int shift) { return {a.R >> shift, a.G >> shift, a.B >> shift}; }

inline LinearRgb Clamped(LinearRgb e) {
    return {std::clamp(e.R, -DiffusedErrorLimit, DiffusedErrorLimit),
            std::clamp(e.G, -DiffusedErrorLimit, DiffusedErrorLimit),
            std::clamp(e.B, -DiffusedErrorLimit, DiffusedErrorLimit)};
}

inline std::int64_t SquaredDistance(LinearRgb a, LinearRgb b) {
    const std::int64_t r = a.R - b.R, g = a.G - b.G, bl = a.B - b.B;
    return r * r + g * g + bl * bl;
}

inline WideRgb Wide(LinearRgb a) { return {a.R, a.G, a.B}; }

inline std::int64_t Dot(const WideRgb& a, const WideRgb& b) { return a.R * b.R + a.G * b.G + a.B * b.B; }

inline WideRgb Times(const ColourWeight& m, const WideRgb& v) {
    return {m.RR * v.R + m.RG * v.G + m.RB * v.B, m.RG * v.R + m.GG * v.G + m.GB * v.B,
            m.RB * v.R + m.GB * v.G + m.BB * v.B};
}

void ReportStart(ProgressReporter& reporter, std::string_view prefix, int colour) {
    reporter.SetProgress(0);
    reporter.SetStatusText(std::string(prefix) + std::to_string(colour));
    reporter.RefreshStatus();
}

// ---- Setup ----

void PrepareTarget(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette, Scratch& s) {
    for (int i = 0; i < PicturePixels; ++i)
        s.Source[i] = {LinearOfSrgb[red[i] & 0xFF], LinearOfSrgb[green[i] & 0xFF], LinearOfSrgb[blue[i] & 0xFF]};
    for (int c = 0; c < 16; ++c) {
        const RGB24 colour = ColoursOf(palette)[c];
        s.Palette[c] = {LinearOfSrgb[RedOf(colour)], LinearOfSrgb[GreenOf(colour)], LinearOfSrgb[BlueOf(colour)]};
    }
    for (int from = 0; from < 16; ++from)
        for (int to = 0; to < 16; ++to) {
            const WideRgb d = Wide(Minus(s.Palette[to], s.Palette[from]));
            const ColourChange& c = s.Changes[from][to] = {d, d.R * d.R, d.G * d.G, d.B * d.B,
                                                           2 * d.R * d.G, 2 * d.R * d.B, 2 * d.G * d.B};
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
    s.Target = s.Source;
    MapIntoGamut(s.Palette, s.Target, s.BeyondHull, s.Blurred);
    MakeColourWeights(s.Target, s.BeyondHull, s.Weights, s.Penalties, s.Blurred);
}

// sum += w m, for a ColourWeight or a WideWeight m.
template <class Weight> inline void Accumulate(WideWeight& sum, std::int64_t w, const Weight& m) {
    sum.RR += w * m.RR;
    sum.GG += w * m.GG;
    sum.BB += w * m.BB;
    sum.RG += w * m.RG;
    sum.RB += w * m.RB;
    sum.GB += w * m.GB;
}

inline ColourWeight Over2To26(const WideWeight& sum) {
    return {static_cast<std::int32_t>(sum.RR >> 26), static_cast<std::int32_t>(sum.GG >> 26),
            static_cast<std::int32_t>(sum.BB >> 26), static_cast<std::int32_t>(sum.RG >> 26),
            static_cast<std::int32_t>(sum.RB >> 26), static_cast<std::int32_t>(sum.GB >> 26)};
}

// How far to the right a pixel's couplings are read: within its cell, and always the next pixel
// (swaps cross the cell's edge).
inline int CouplingReach(int px) { return std::max(1, std::min(2 * BlurRadius, 7 - px % 8)); }

// Curvature of each pixel, (sum over r of w(r, p)^2 M_r) / 2^26 plus its penalty weight P_p, and its
// couplings, separably: the products of a pixel's column weights and those of the pixel d to its
// right (d = 0 for the curvature) summed along each row first, kept for the seven rows around the
// one being finished. Couplings that are never read are left out.
void PrepareCurvature(Scratch& s) {
    constexpr int Ring = 2 * BlurRadius + 1;
    auto& rows = s.CurvatureRows;
    const auto sumRow = [&](int ry) {
        for (int px = 0; px < PictureColumns; ++px)
            for (int d = 0; d <= CouplingReach(px); ++d) {
                const int qx = px + d;
                WideWeight sum{};
                for (int rx = std::max(0, qx - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius); ++rx)
                    Accumulate(sum,
                               std::int64_t{ColumnBlur.Weight[rx][px - rx + BlurRadius]} *
                                   ColumnBlur.Weight[rx][qx - rx + BlurRadius],
                               s.Weights[PlaneIndex(rx, ry)]);
                rows[ry % Ring][px][d] = sum;
            }
    };
    for (int ry = 0; ry < std::min(BlurRadius, PictureRows); ++ry) sumRow(ry);
    for (int py = 0; py < PictureRows; ++py) {
        if (py + BlurRadius < PictureRows) sumRow(py + BlurRadius);
        for (int px = 0; px < PictureColumns; ++px) {
            const int p = PlaneIndex(px, py);
            for (int d = 0; d <= CouplingReach(px); ++d) {
                WideWeight sum{};
                for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry) {
                    const std::int64_t w = RowBlur.Weight[ry][py - ry + BlurRadius];
                    Accumulate(sum, w * w, rows[ry % Ring][px][d]);
                }
                if (d == 0) {
                    const ColourWeight& penalty = s.Penalties[p];
                    const ColourWeight blurred = Over2To26(sum);
                    s.Curvature[p] = {blurred.RR + penalty.RR, blurred.GG + penalty.GG, blurred.BB + penalty.BB,
                                      blurred.RG + penalty.RG, blurred.RB + penalty.RB, blurred.GB + penalty.GB};
                } else {
                    s.Coupling[p][d - 1] = Over2To26(sum);
                }
            }
            const int qy = py + 1;
            WideWeight below{};
            for (int ry = std::max(0, qy - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry)
                Accumulate(below,
                           std::int64_t{RowBlur.Weight[ry][py - ry + BlurRadius]} * RowBlur.Weight[ry][qy - ry + BlurRadius],
                           rows[ry % Ring][px][0]);
            s.Coupling[p][CouplingBelow] = Over2To26(below);
        }
    }
}

// ---- Stage 1 ----

// Sixteen lanes, one per colour; eight lanes, one per candidate pair.
using ColourLanes = std::int32_t __attribute__((vector_size(64)));
using PairLanes = std::int32_t __attribute__((vector_size(32)));

struct PaletteLanes {
    ColourLanes R, G, B;
};

inline __attribute__((always_inline)) void LoadLanes(const std::array<LinearRgb, 16>& palette, PaletteLanes& lanes) {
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
    for (int c = 0; c < 16; ++c) index[c] = c;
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
                                                     const LinearRgb (&incoming)[8], bool reverse, PairLanes& cost) {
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
__attribute__((target_clones("avx2", "default"))) void DiffuseRow(Scratch& s, int overlay, int y, int current) {
    FittedPicture& picture = s.Trial;
    auto& here = s.DiffusedError[current];
    auto& below = s.DiffusedError[1 - current];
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
            if (x + direction >= 0 && x + direction < PictureColumns) here[x + direction] = Plus(here[x + direction], right);
            if (x - direction >= 0 && x - direction < PictureColumns) below[x - direction] = Plus(below[x - direction], behind);
            below[x] = Plus(below[x], Minus(Minus(error, right), behind));
        }
    }
}

void Diffuse(Scratch& s, int overlay, ProgressReporter& reporter) {
    s.Trial.Overlay = overlay;
    int current = 0;
    s.DiffusedError[current].fill(LinearRgb{});
    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        DiffuseRow(s, overlay, y, current);
        current = 1 - current;
    }
}

// ---- Stage 2 ----

inline LinearRgb ErrorAt(const Scratch& s, const FittedPicture& picture, int p) {
    return Minus(s.Palette[picture.Codes[p]], s.Target[p]);
}

// Blurs the picture's error along the rows into `rows` (exact), at every `step`th column.
void BlurRows(const Scratch& s, const FittedPicture& picture, std::array<LinearRgb, PicturePixels>& rows,
              int step = 1) {
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; x += step) {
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

// Summed at every other pixel of every other row: enough to tell the overlay colours apart.
std::int64_t PerceptualError(Scratch& s, const FittedPicture& picture) {
    BlurRows(s, picture, s.Blurred, 2);
    std::int64_t total = 0;
    for (int y = 0; y < PictureRows; y += 2)
        for (int x = 0; x < PictureColumns; x += 2) {
            const WideRgb f = Wide(Shifted(BlurColumn(s.Blurred, x, y), 10));
            total += Dot(f, Times(s.Weights[PlaneIndex(x, y)], f)) >> 20;
        }
    return total;
}

// ---- Stage 3 ----

// The blurred error of the picture to refine, exact: rows into Blurred, columns into
// WeightedBlurred (wide), back into Blurred; then the weighted one.
void PrepareRefinement(Scratch& s) {
    BlurRows(s, s.Best, s.Blurred);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) s.WeightedBlurred[PlaneIndex(x, y)] = Wide(BlurColumn(s.Blurred, x, y));
    for (int i = 0; i < PicturePixels; ++i) {
        const WideRgb f = s.WeightedBlurred[i];
        s.Blurred[i] = {static_cast<std::int32_t>(f.R), static_cast<std::int32_t>(f.G), static_cast<std::int32_t>(f.B)};
        s.WeightedBlurred[i] = Times(s.Weights[i], Wide(Shifted(s.Blurred[i], 10)));
    }
}

// delta^T W delta from the change's products.
inline std::int64_t Quadratic(const ColourWeight& w, const ColourChange& c) {
    return w.RR * c.RR + w.GG * c.GG + w.BB * c.BB + w.RG * c.RG + w.RB * c.RB + w.GB * c.GB;
}

// The change of the error when a pixel changes: 2 delta.g + delta W delta, where g is the gradient
// of the blurred error plus the pixel's own error weighted by its penalty weight, P e, and W the
// curvature (which holds P).
inline std::int64_t ChangeOfError(const ColourChange& change, const WideRgb& g, const ColourWeight& w) {
    return 2 * Dot(change.Delta, g) + Quadratic(w, change);
}

// (sum over r of w(r, p) M_r f_r) / 2^16 for the eight pixels of a cell, separably: columns first.
void CellGradients(const Scratch& s, int x0, int y, WideRgb (&gradients)[8]) {
    WideRgb columns[8 + 2 * BlurRadius];
    for (int k = 0; k < 8 + 2 * BlurRadius; ++k) {
        const int rx = x0 - BlurRadius + k;
        WideRgb sum{};
        if (rx >= 0 && rx < PictureColumns)
            for (int ry = std::max(0, y - BlurRadius); ry <= std::min(PictureRows - 1, y + BlurRadius); ++ry) {
                const std::int64_t w = RowBlur.Weight[ry][y - ry + BlurRadius];
                const WideRgb& mf = s.WeightedBlurred[PlaneIndex(rx, ry)];
                sum.R += w * mf.R;
                sum.G += w * mf.G;
                sum.B += w * mf.B;
            }
        columns[k] = sum;
    }
    for (int i = 0; i < 8; ++i) {
        const int px = x0 + i;
        WideRgb sum{};
        for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius); ++rx) {
            const std::int64_t w = ColumnBlur.Weight[rx][px - rx + BlurRadius];
            const WideRgb& column = columns[rx - x0 + BlurRadius];
            sum.R += w * column.R;
            sum.G += w * column.G;
            sum.B += w * column.B;
        }
        gradients[i] = {sum.R >> 16, sum.G >> 16, sum.B >> 16};
    }
}

struct CellTrial {
    std::int64_t Change = 0;
    std::uint8_t Codes[8] = {};
};

CellTrial TryPair(const Scratch& s, int x0, int y, int a, int b, int overlay, const WideRgb (&gradients)[8]) {
    const FittedPicture& picture = s.Best;
    const int p0 = PlaneIndex(x0, y);
    CellTrial trial;
    WideRgb g[8];
    for (int i = 0; i < 8; ++i) {
        g[i] = gradients[i];
        trial.Codes[i] = picture.Codes[p0 + i];
    }
    const auto change = [&](int i, int colour) {
        return ChangeOfError(s.Changes[trial.Codes[i]][colour], g[i], s.Curvature[p0 + i]);
    };
    // The blurred error moves the gradients of the pixels up to six away by their couplings and
    // the pixel's own by its curvature; the pixel's own error moves its own too.
    const auto apply = [&](int i, int colour) {
        const WideRgb& delta = s.Changes[trial.Codes[i]][colour].Delta;
        const ColourWeight& w = s.Curvature[p0 + i];
        const WideRgb hd = Times(w, delta);
        g[i].R += hd.R;
        g[i].G += hd.G;
        g[i].B += hd.B;
        for (int j = 0; j < 8; ++j) {
            const int distance = j > i ? j - i : i - j;
            if (distance == 0 || distance > 2 * BlurRadius) continue;
            const WideRgb cd = Times(s.Coupling[p0 + std::min(i, j)][distance - 1], delta);
            g[j].R += cd.R;
            g[j].G += cd.G;
            g[j].B += cd.B;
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

// A pixel's colour changes by delta: the blurred error around it follows, and with it the weighted one.
void ApplyChange(Scratch& s, int px, int py, LinearRgb delta) {
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry) {
        const std::int32_t wy = RowBlur.Weight[ry][py - ry + BlurRadius];
        for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius); ++rx) {
            const std::int32_t w = wy * ColumnBlur.Weight[rx][px - rx + BlurRadius];
            const int r = PlaneIndex(rx, ry);
            LinearRgb& f = s.Blurred[r];
            f.R += w * delta.R;
            f.G += w * delta.G;
            f.B += w * delta.B;
            s.WeightedBlurred[r] = Times(s.Weights[r], Wide(Shifted(f, 10)));
        }
    }
}

// The colour each pixel of the cell would best change to on its own (a bit per colour): all 16
// changes of a pixel at once, four lanes at a time.
__attribute__((target_clones("avx2", "default"))) unsigned BestSingleChanges(const Scratch& s, int p0,
                                                                           const WideRgb (&gradients)[8]) {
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
            if (changes[n] < bestChange) {
                bestChange = changes[n];
                colour = n;
            }
        best |= 1u << colour;
    }
    return best;
}

bool RefineCell(Scratch& s, int column, int y) {
    FittedPicture& picture = s.Best;
    const int x0 = column * 8, p0 = PlaneIndex(x0, y), cell = y * CellsPerRow + column, overlay = picture.Overlay;
    WideRgb gradients[8];
    CellGradients(s, x0, y, gradients);
    for (int i = 0; i < 8; ++i) {
        const WideRgb own = Times(s.Penalties[p0 + i], Wide(ErrorAt(s, picture, p0 + i)));
        gradients[i].R += own.R;
        gradients[i].G += own.G;
        gradients[i].B += own.B;
    }
    unsigned wanted = 1u << picture.First[cell] | 1u << picture.Second[cell] | BestSingleChanges(s, p0, gradients);
    wanted &= ~(1u << overlay);

    CellTrial best;
    int bestA = -1, bestB = -1;
    for (int a = 0; a < 16; ++a) {
        if (!(wanted >> a & 1)) continue;
        for (int b = a + 1; b < 16; ++b) {
            if (!(wanted >> b & 1)) continue;
            const CellTrial trial = TryPair(s, x0, y, a, b, overlay, gradients);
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
    ++s.Clock;
    for (int row = std::max(0, y - 2 * BlurRadius); row <= std::min(PictureRows - 1, y + 2 * BlurRadius); ++row)
        for (int near = std::max(0, column - 1); near <= std::min(CellsPerRow - 1, column + 1); ++near) {
            s.Unsettled[row * CellsPerRow + near] = 1;
            s.ChangedAt[row * CellsPerRow + near] = s.Clock;
        }
}

// ---- Swaps ----

// The gradient of the error at a pixel: of the blurred error, (sum over r of w(r, p) M_r f_r) / 2^16,
// plus its own error weighted by its penalty weight.
WideRgb PixelGradient(const Scratch& s, int px, int py) {
    WideRgb sum{};
    const bool inside =
        px >= BlurRadius && px < PictureColumns - BlurRadius && py >= BlurRadius && py < PictureRows - BlurRadius;
    for (int ry = std::max(0, py - BlurRadius); ry <= std::min(PictureRows - 1, py + BlurRadius); ++ry) {
        std::int64_t r = 0, g = 0, b = 0;
        if (inside) { // the plain kernel within fixed bounds, which the compiler unrolls
            const WideRgb* row = &s.WeightedBlurred[PlaneIndex(px, ry)];
            for (int d = -BlurRadius; d <= BlurRadius; ++d) {
                const std::int64_t w = BlurKernel[d + BlurRadius];
                r += w * row[d].R;
                g += w * row[d].G;
                b += w * row[d].B;
            }
        } else {
            for (int rx = std::max(0, px - BlurRadius); rx <= std::min(PictureColumns - 1, px + BlurRadius); ++rx) {
                const std::int64_t w = ColumnBlur.Weight[rx][px - rx + BlurRadius];
                const WideRgb& mf = s.WeightedBlurred[PlaneIndex(rx, ry)];
                r += w * mf.R;
                g += w * mf.G;
                b += w * mf.B;
            }
        }
        const std::int64_t w = RowBlur.Weight[ry][py - ry + BlurRadius];
        sum.R += w * r;
        sum.G += w * g;
        sum.B += w * b;
    }
    const int p = PlaneIndex(px, py);
    const WideRgb own = Times(s.Penalties[p], Wide(ErrorAt(s, s.Best, p)));
    return {(sum.R >> 16) + own.R, (sum.G >> 16) + own.G, (sum.B >> 16) + own.B};
}

inline bool CellShows(const FittedPicture& picture, int x, int y, int colour) {
    const int cell = y * CellsPerRow + x / 8;
    return colour == picture.First[cell] || colour == picture.Second[cell] || colour == picture.Overlay;
}

// One pass in reading order: each pixel swaps its colour with the pixel to its right, then with
// the one below, where both cells can show both colours and the error falls. One pixel changes by
// delta, the other by -delta: 2 delta.(gp - gq) + delta (Hp + Hq - 2 K) delta, K their coupling.
bool SwapPass(Scratch& s) {
    FittedPicture& picture = s.Best;
    bool swapped = false;
    // A gradient holds while the clock stands still: the right-hand pixel's is the next pixel's own.
    struct Known {
        int Pixel = -1, At = -1;
        WideRgb Gradient{};
    };
    Known known[4];
    int next = 0;
    const auto gradient = [&](int px, int py) {
        const int p = PlaneIndex(px, py);
        for (const Known& k : known)
            if (k.Pixel == p && k.At == s.Clock) return k.Gradient;
        known[next] = {p, s.Clock, PixelGradient(s, px, py)};
        const WideRgb& found = known[next].Gradient;
        next = (next + 1) % 4;
        return found;
    };
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            for (const bool below : {false, true}) {
                const int qx = below ? x : x + 1, qy = below ? y + 1 : y;
                if (qx >= PictureColumns || qy >= PictureRows) continue;
                const int p = PlaneIndex(x, y), q = PlaneIndex(qx, qy);
                int& triedAt = s.SwapTriedAt[p][below];
                if (triedAt >= std::max(s.ChangedAt[y * CellsPerRow + x / 8], s.ChangedAt[qy * CellsPerRow + qx / 8]))
                    continue;
                triedAt = s.Clock;
                const int from = picture.Codes[p], to = picture.Codes[q];
                if (from == to || !CellShows(picture, x, y, to) || !CellShows(picture, qx, qy, from)) continue;
                const ColourChange& change = s.Changes[from][to];
                const WideRgb gp = gradient(x, y), gq = gradient(qx, qy);
                const std::int64_t errorChange =
                    2 * Dot(change.Delta, {gp.R - gq.R, gp.G - gq.G, gp.B - gq.B}) + Quadratic(s.Curvature[p], change) +
                    Quadratic(s.Curvature[q], change) - 2 * Quadratic(s.Coupling[p][below ? CouplingBelow : 0], change);
                if (errorChange >= 0) continue;
                const LinearRgb delta = Minus(s.Palette[to], s.Palette[from]);
                ApplyChange(s, x, y, delta);
                ApplyChange(s, qx, qy, Minus(LinearRgb{}, delta));
                picture.Codes[p] = static_cast<std::uint8_t>(to);
                picture.Codes[q] = static_cast<std::uint8_t>(from);
                MarkUnsettled(s, x / 8, y);
                MarkUnsettled(s, qx / 8, qy);
                swapped = true;
            }
    return swapped;
}

} // namespace

void FitPicture(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette, Scratch& scratch,
                ProgressReporter& reporter, PreviewDisplay& display, Plane* trialPicture) {
    PrepareTarget(red, green, blue, palette, scratch);

    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    for (int overlay = 0; overlay < 16; ++overlay) {
        ReportStart(reporter, FittingStatusPrefix, overlay);
        Diffuse(scratch, overlay, reporter);
        if (trialPicture != nullptr) {
            DrawPicture(scratch.Trial, palette, *trialPicture);
            display.ShowFinalImage(*trialPicture);
        }
        const std::int64_t error = PerceptualError(scratch, scratch.Trial);
        if (error < bestError) {
            bestError = error;
            scratch.Best = scratch.Trial;
        }
    }

    ReportStart(reporter, RefiningStatusPrefix, scratch.Best.Overlay);
    scratch.Target = scratch.Source; // the refinement aims at the crop itself, weighted as in the hull
    PrepareCurvature(scratch);
    PrepareRefinement(scratch);
    scratch.Unsettled.fill(1);
    scratch.Clock = 0;
    scratch.ChangedAt.fill(0);
    for (auto& tried : scratch.SwapTriedAt) tried = {-1, -1};
    for (int pass = 0; pass < RefinementPasses; ++pass) {
        bool changed = false;
        for (int y = 0; y < PictureRows; ++y) {
            reporter.SetProgress(y);
            for (int column = 0; column < CellsPerRow; ++column) {
                std::uint8_t& unsettled = scratch.Unsettled[y * CellsPerRow + column];
                if (!unsettled) continue;
                unsettled = 0;
                if (!RefineCell(scratch, column, y)) continue;
                changed = true;
                MarkUnsettled(scratch, column, y);
            }
        }
        if (SwapPass(scratch)) changed = true;
        if (!changed) break;
    }
    reporter.SetProgress(0);
}

void DrawPicture(const FittedPicture& picture, PaletteChoice palette, Plane& plane) {
    const PaletteColours& colours = ColoursOf(palette);
    for (int i = 0; i < PicturePixels; ++i) plane[i] = static_cast<std::int32_t>(colours[picture.Codes[i]]);
}

void RenderPicture(const FittedPicture& picture, PaletteChoice palette, Plane& finalPicture, Plane& overlayLayer,
                   Plane& hiresLayer, C64Memory& memory) {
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
