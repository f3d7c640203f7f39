#pragma once
// Hires FLI with a sprite overlay: every 8 x 1 cell gets its own pair of colours (a < b); one overlay
// colour for the whole picture is chosen by trying all 16.

#include "c64/memory_map.h"
#include "colour/palettes.h"
#include "colour/planes.h"
#include "colour/reporting.h"
#include "hifli/hifli_scratch.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vexlo {

struct ColourPair {
    std::uint8_t First;  // a: bitmap bit 1, high nibble of the screen byte
    std::uint8_t Second; // b: bitmap bit 0, low nibble
};

// All 120 pairs a < b in lexicographic order; ties between pairs keep the earlier one.
extern const std::array<ColourPair, PairCount> ColourPairs;

constexpr int ColourPairIndex(int a, int b) {
    return a * (31 - a) / 2 + (b - a - 1);
}

enum class PixelOutcome : std::uint8_t { Overlay, FirstColour, SecondColour };

// The tie rules: with dA = dB the pixel takes the second colour unless the overlay is as close;
// with dA < dB it takes the first colour unless the overlay is strictly closer.
constexpr PixelOutcome DecidePixel(std::uint32_t distanceA, std::uint32_t distanceB,
                                   std::uint32_t distanceOverlay) {
    if (distanceA < distanceB)
        return distanceOverlay < distanceA ? PixelOutcome::Overlay : PixelOutcome::FirstColour;
    return distanceOverlay <= distanceB ? PixelOutcome::Overlay : PixelOutcome::SecondColour;
}

// What the conversion draws: the picture, its two layers and the C64 memory image.
struct HiFliPicture {
    Plane& Final;        // FinalPlane
    Plane& OverlayLayer; // OverlayLayerPlane: the sprite colour where a sprite bit is set
    Plane& HiresLayer;   // HiresLayerPlane: the bitmap colours under it
    C64Memory& Memory;   // screens, bitmap and sprite blocks
};

// Distance between two palette entries, by YUV (true) or RGB (false).
std::uint32_t PaletteDistance(bool yuv, int p, int c, PaletteChoice palette = PaletteChoice::Classic);

// Error of cell (x, y) of the C64 colour picture (colours of the palette) drawn with the pair (a, b)
// under the overlay colour.
std::uint32_t CellError(const Plane& c64Colours, int a, int b, int overlay, int x, int y, bool yuv,
                        PaletteChoice palette = PaletteChoice::Classic);

// Draws cell (x, y) into the final picture, the two layer planes and the C64 memory image.
void RenderCell(const Plane& c64Colours, HiFliPicture picture, int a, int b, int overlay, int x, int y,
                bool yuv, PaletteChoice palette = PaletteChoice::Classic);

// Fits the C64 colour picture (colours of the palette only) and draws it in that palette into
// cleared planes and a cleared memory image with its sprite pointers set. Returns the chosen overlay
// colour.
int ConvertHiFli(const Plane& c64Colours, bool yuv, PaletteChoice palette, HiFliPicture picture,
                 HiFliScratch& scratch, ProgressReporter& reporter, PreviewDisplay& display);

// In place of ConvertHiFli after the fitted dither (fitted_dither.h): draws its picture as the final
// pass of ConvertHiFli draws one, with the status text and the three previews, and sets the pass
// totals to 0 (the C64 colour picture is that picture itself). Returns its overlay colour.
int RenderFittedHiFli(const fitted::FittedPicture& fitted, PaletteChoice palette, HiFliPicture picture,
                      HiFliScratch& scratch, ProgressReporter& reporter, PreviewDisplay& display);

// The sum over the picture of the distance between the C64 colour picture and the final one that
// the last ConvertHiFli made with this overlay colour, its choice, without going over it again:
// every pixel took the nearest of its cell's three colours, so it is the pass's total.
std::uint32_t ConvertedImageError(const HiFliScratch& scratch, int overlay);

} // namespace vexlo
