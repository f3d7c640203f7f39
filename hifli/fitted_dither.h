#pragma once
// The fitted dither: the hires FLI picture under the overlay fitted directly to the full-colour crop.
//
// The other modes first reduce the crop to the 16 colours and then fit cells to that picture; the
// cell fit replaces every pixel its cell cannot show, and that error is never diffused. Here the
// cells' three colours (their pair and the overlay colour) are known while dithering:
//
//   0. The target: the crop moved into the palette's convex hull in linear light, nearest in
//      perceptual terms (where the blurred crop lies outside it), for stages 1 and 2.
//   1. For each of the 16 overlay colours, an error diffusion in linear light (Sierra Lite, rows
//      in serpentine order, the diffused error clamped) that picks each cell's pair by dithering
//      the cell with every candidate pair and keeping the one with the smallest squared error.
//   2. The overlay colour whose picture has the smallest perceptual error: the error blurred as
//      the eye blurs neighbouring pixels, weighted per pixel by how visible a change of each
//      channel is there (the CIELAB and CIEDE2000 sensitivity at the blurred target colour). Only
//      a shortlist of colours is weighed over the whole picture (see Shortlisted).
//   3. Refinement rounds over that picture, against the crop itself: each cell may take another
//      pair and other pixels, then neighbouring pixels may swap their colours, if that lowers the
//      blurred perceptual error (row by row, in six bands of 28 rows from the lowest band up, each
//      band from its top row down, so that two threads can each take a band); a small penalty on
//      each pixel's own error keeps far colours from being scattered into smooth areas. It fades
//      where the blurred crop lies beyond the hull: there every colour is far, and the penalty
//      would only cost closeness without calming.
//
// Everything but the per-pixel weights and hull points (worked out once, in one fixed order, and
// rounded) is integer arithmetic, so the result does not depend on the order of sums: the plain
// version in tests/reference makes the same picture.

#include "c64/memory_map.h"
#include "colour/palettes.h"
#include "colour/planes.h"

#include <array>
#include <cstdint>

namespace vexlo {

class ProgressReporter;
class PreviewDisplay;
class WorkerThread;

namespace fitted {

// Linear light in 1/4095ths.
constexpr int LinearScale = 4095;

// sRGB channel 0..255 to linear light: round(4095 * IEC 61966-2-1 decoding).
extern const std::array<std::int16_t, 256> LinearOfSrgb;

// The eye's blur, a Gaussian of one pixel's standard deviation in 1/256ths, mirrored at the picture's
// borders as the quality measure mirrors them.
constexpr int BlurRadius = 3;
constexpr std::array<int, 2 * BlurRadius + 1> BlurKernel = {1, 14, 62, 102, 62, 14, 1};

// Stage 1: the diffused error of a pixel is clamped to half the linear range; the candidate pairs
// of a cell come from the nearest colour of each of its pixels and the three colours other than the
// overlay colour nearest to its mean (so there are always at least three).
constexpr int DiffusedErrorLimit = 2048;
constexpr int ColoursNearTheMean = 3;

// Stage 2 weighs the whole pictures of a shortlist only: the Shortlisted overlay colours whose
// stage 1 does best in ShortlistStripes stripes of StripeRows rows spread over the picture (each
// diffused from no error, its error measured at every other pixel of the rows BlurRadius or more
// inside it; the lower colour first among equals). The colours' whole errors lie close together,
// so a colour is seldom told to be hopeless before most of its rows are done; the stripes tell the
// likely ones apart for a third of the rows.
constexpr int ShortlistStripes = 4;
constexpr int StripeRows = 14;
constexpr int Shortlisted = 2;
constexpr int StripeFirstRow(int stripe) {
    return stripe * (PictureRows / ShortlistStripes) + (PictureRows / ShortlistStripes - StripeRows) / 2;
}

// Stage 3: at most RefinementPasses rounds, each a pass over the cells and a pass of swaps. A swap
// exchanges the colours of two neighbouring pixels (beside or above each other) where both cells
// can show both: it moves a dot without changing how much of each colour the place has, which a
// change of single pixels cannot. Each pixel's own weighted error counts too, 1/32 as much as the
// blurred one (in the units of the refinement, where the blur sums to 2^16 and 2^26 is shifted
// off, 1/64 is a weight of exactly 1): it keeps colours far from the source out of smooth areas,
// where the blurred error alone would scatter single pixels of them. Where the blurred crop lies
// d CIEDE2000 units beyond the palette's hull the penalty is scaled by PenaltyFade / (PenaltyFade
// + d): halved a quarter unit out, nearly gone where the picture cannot come close anyway.
constexpr int RefinementPasses = 3;
constexpr int PixelPenalty = 2;
constexpr double PenaltyFade = 0.25;

// Stages 1 and 2 aim at the crop moved into the palette's convex hull in linear light, which is all
// any picture can show once blurred: each pixel moves by as much as its blurred colour is from the
// hull's nearest point in CIEDE2000 (found in GamutSteps Gauss-Newton steps). So the
// error diffusion no longer carries error it can never pay off, and the perceptual weights are
// those of colours the picture can reach. Stage 3 aims at the crop itself again.
constexpr int GamutSteps = 3;

// Weights of the perceptual error, 2^20 per (CIEDE2000 unit per linear 1/4095)^2, at most 2^17.
constexpr double ColourWeightScale = 1 << 20;
constexpr double ColourWeightLimit = 1 << 17;

// A colour in linear light. No initialisers: the scratch arrays of them are left unwritten until
// a fitted run fills them (write LinearRgb{} for zero).
struct LinearRgb {
    std::int32_t R, G, B;
};

// A symmetric 3 x 3 matrix: how much a linear error (r, g, b) costs at a pixel is
// RR r^2 + GG g^2 + BB b^2 + 2 (RG r g + RB r b + GB g b).
struct ColourWeight {
    std::int32_t RR, GG, BB, RG, RB, GB;
};

// The weights of one axis with mirrored borders: [r][d + 3] is how much pixel r + d counts in the
// blurred value at r (pixels reached twice through the mirror count twice, those outside none).
template <int Size> struct AxisBlur {
    std::array<std::array<std::int32_t, 2 * BlurRadius + 1>, Size> Weight{};
};
extern const AxisBlur<PictureColumns> ColumnBlur;
extern const AxisBlur<PictureRows> RowBlur;

// Moves the target (the crop in linear light, after the tone settings) into the hull of the
// palette's linear colours in place, and gives how far each pixel's blurred colour lay beyond it
// (CIEDE2000 units, 0 inside); `rows` is scratch. Shared by the fast and the plain version: floating
// point in one fixed order, rounded once per pixel.
void MapIntoGamut(const std::array<LinearRgb, 16>& palette, std::array<LinearRgb, PicturePixels>& target,
                  std::array<float, PicturePixels>& beyondHull, std::array<LinearRgb, PicturePixels>& rows);

// The perceptual weight of every pixel, from the target in linear light (blurred like the error;
// `rows` holds the half-blurred target), and the weight of its own error in stage 3 (PixelPenalty
// times that, faded beyond the hull). Shared by the fast and the plain version: floating point,
// rounded once.
void MakeColourWeights(const std::array<LinearRgb, PicturePixels>& target,
                       const std::array<float, PicturePixels>& beyondHull,
                       std::array<ColourWeight, PicturePixels>& weights,
                       std::array<ColourWeight, PicturePixels>& penalties,
                       std::array<LinearRgb, PicturePixels>& rows);

// The palette's convex hull in linear light: every plane through three palette colours with no
// palette colour outside it, its normal pointing out. Exact in integers; coplanar colours give
// several overlapping triangles of the same face, which does no harm.
struct GamutFace {
    int Corner[3];
    std::int64_t NR, NG, NB, Offset;
    double Normal[3], Level; // the same, exact in doubles (below 2^40), for the floating point tests
};
constexpr int MostFaces = 16 * 15 * 14 / 6;
struct Gamut {
    int Faces;
    std::array<GamutFace, MostFaces> Face;
};
void MakeGamut(const std::array<LinearRgb, 16>& palette, Gamut& gamut);

// The two functions above in parts, rows first to end - 1 at a time, for two threads: each pixel's
// result depends on its own blurred colour alone. Every row of `rows` is blurred (BlurAlongRows)
// before any is read, and the target is mapped before it is blurred for the weights.
void BlurAlongRows(const std::array<LinearRgb, PicturePixels>& picture,
                   std::array<LinearRgb, PicturePixels>& rows, int first, int end);
void MapRowsIntoGamut(const Gamut& gamut, const std::array<LinearRgb, 16>& palette,
                      const std::array<LinearRgb, PicturePixels>& rows,
                      std::array<LinearRgb, PicturePixels>& target,
                      std::array<float, PicturePixels>& beyondHull, int first, int end);
void MakeRowColourWeights(const std::array<LinearRgb, PicturePixels>& rows,
                          const std::array<float, PicturePixels>& beyondHull,
                          std::array<ColourWeight, PicturePixels>& weights,
                          std::array<ColourWeight, PicturePixels>& penalties, int first, int end);

// What the fitted dither chooses: the overlay colour, each cell's pair (First < Second, never the
// overlay colour) and each pixel's colour code (First, Second or the overlay colour). Left
// unwritten until filled, like the scratch that holds it.
struct FittedPicture {
    int Overlay;
    std::array<std::uint8_t, CellCount> First;
    std::array<std::uint8_t, CellCount> Second;
    std::array<std::uint8_t, PicturePixels> Codes;
};

// A colour and its weighted blurred error with 64-bit room.
struct WideRgb {
    std::int64_t R, G, B;
};

// Weights times the scaled blurred error of a pixel, [R, G, B, 0], in doubles for the vector units:
// whole numbers below 3 * ColourWeightLimit * 2^18 < 2^37, which the gradients weigh with the blur's
// 2^16 in all, so every sum of them stays a whole number below 2^53 that doubles hold exactly.
struct alignas(32) ErrorLanes {
    double Lane[4];
};
static_assert(3.0 * ColourWeightLimit * (1 << 18) * (1 << 16) < 9007199254740992.0);

// A change from one palette colour to another: the difference and its products, the second
// degree terms of a quadratic form (RG, RB, GB already doubled).
struct ColourChange {
    WideRgb Delta;
    std::int64_t RR, GG, BB, RG, RB, GB;
};

// The changes from one colour to all 16, lane by lane, in doubles: every product and sum of the
// refinement's single-pixel changes stays an integer below 2^53, so doubles work them out exactly.
struct ChangeLanes {
    alignas(32) double DR[16], DG[16], DB[16], RR[16], GG[16], BB[16], RG[16], RB[16], GB[16];
};

// How a change of one pixel moves the gradient of another (sum over r of w(r, p) w(r, q) M_r, over
// 2^26): for the pixels d = 1 to 6 to the right of it in its cell (index d - 1; the next pixel's
// always, as swaps cross the cell's edge; the others are left unwritten) and the one below (index
// 6). Pixels further apart share no blurred value.
constexpr int Couplings = 2 * BlurRadius + 1;
constexpr int CouplingBelow = 2 * BlurRadius;

// A picture's error blurred along the rows at every other column, [channel][row][column / 2].
using HalfRows = std::array<std::array<std::array<std::int32_t, PictureColumns / 2>, PictureRows>, 3>;

// Stages 1 and 2 on one thread: one overlay colour's picture, its diffused error (this row's and the
// next), its error blurred along the rows, and the best picture the thread has found.
struct OverlayTrials {
    FittedPicture Picture;
    std::array<std::array<LinearRgb, PictureColumns>, 2> DiffusedError;
    HalfRows Rows;
    FittedPicture Best;
    std::int64_t BestError;
};

// Working storage of the fitted dither, kept in the converter state so a run allocates nothing.
// Every run writes what it reads; it is never cleared and never copied, so a state that makes no
// fitted run never touches these pages.
struct Scratch {
    Scratch() {}
    Scratch(const Scratch&) {}
    Scratch& operator=(const Scratch&) { return *this; }

    std::array<LinearRgb, PicturePixels> Source;     // the crop in linear light
    std::array<LinearRgb, PicturePixels> Target;     // what the picture aims at: the crop moved into the
                                                     // palette's hull in stages 1 and 2, the crop in stage 3
    std::array<float, PicturePixels> BeyondHull;     // how far the blurred crop lies beyond the hull
    std::array<ColourWeight, PicturePixels> Weights; // perceptual weight of each pixel
    std::array<ColourWeight, PicturePixels> Penalties; // weight of each pixel's own error in stage 3
    std::array<ColourWeight, PicturePixels> Curvature; // the blurred squared weights around a pixel, plus its
                                                       // penalty weight
    std::array<std::array<ColourWeight, Couplings>, PicturePixels> Coupling; // see Couplings
    std::array<std::array<std::array<std::array<double, PictureColumns>, 6>, Couplings>, 2 * BlurRadius + 1>
        CurvatureRows; // rows summed so far, [row][distance to the right][weight entry][column]
    std::array<LinearRgb, PicturePixels> Blurred;          // the blurred error (first the half-blurred crop)
    std::array<ErrorLanes, PicturePixels> WeightedBlurred; // Weights times the scaled blurred error
    std::array<LinearRgb, 16> Palette;
    Gamut Hull;                                           // the palette's
    std::array<std::array<ColourChange, 16>, 16> Changes; // [from][to]
    std::array<ChangeLanes, 16> ChangesByLane;            // [from]
    std::array<OverlayTrials, 2> Trials;                  // stages 1 and 2 of each thread
    std::array<std::uint8_t, CellCount> Unsettled; // cells whose surroundings changed since they were refined
    std::array<int, CellCount> CellChanges; // how often a cell's surroundings changed in the refinement
    std::array<std::array<int, 2>, PicturePixels> SwapTriedAt; // the sum of the two cells' CellChanges when a
                                                               // pixel's swaps with the pixel to its right
                                                               // and below were last found no better
    FittedPicture Best;                                        // the chosen one, refined: the result
};

// Stages 1 to 3 on the channel planes (0..255, after the tone settings); the result is
// scratch.Best. Reports a status text per overlay colour and per refinement, and the progress
// before each row. With `trialPicture`, each overlay colour's stage 1 picture is drawn there and
// shown with ShowFinalImage, as the trial passes of the other modes are. With a worker thread the
// work is shared with it and the picture is the same; the reports and trial pictures are then
// those of the work done on the calling thread.
void FitPicture(const Plane& red, const Plane& green, const Plane& blue, PaletteChoice palette,
                Scratch& scratch, ProgressReporter& reporter, PreviewDisplay& display, Plane* trialPicture,
                WorkerThread* worker = nullptr);

// The measure the fitted dither lowers, for the finished picture (scratch.Best after FitPicture):
// its error against the crop, blurred as the eye blurs it and weighted per pixel, summed over every
// pixel (the refinement's own per-pixel penalty left out). In the fitted dither's own units; lower
// is closer. Uses the scratch's blur rows, so only after the run.
std::int64_t FinishedError(Scratch& scratch);

// The picture's colours, each pixel's colour of the palette.
void DrawPicture(const FittedPicture& picture, PaletteChoice palette, Plane& plane);

// The finished picture as the final pass of ConvertHiFli draws one: the final picture, the two
// layers (overlay pixels show the second colour in the hires layer; the overlay layer is black, or
// light grey under overlay colour 0, where no sprite bit is set) and the memory image (cleared,
// then screen bytes, bitmap and sprite bits and the sprite pointers).
void RenderPicture(const FittedPicture& picture, PaletteChoice palette, Plane& finalPicture,
                   Plane& overlayLayer, Plane& hiresLayer, C64Memory& memory);

} // namespace fitted
} // namespace vexlo
