#pragma once
// Hires FLI with a sprite overlay: every 8 x 1 cell gets its own pair of colours (a < b); one overlay
// colour for the whole picture is chosen by trying all 16.

#include "colour/palettes.h"
#include "colour/planes.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vexlo {

struct ConverterState;
struct ConversionOptions;
class ProgressReporter;
class PreviewDisplay;

inline constexpr char OverlayCheckStatusPrefix[] = "HIFLI Conversion overlay error check ";
inline constexpr char RenderingStatusPrefix[] = "Rendering HiFli Image using Sprite overlay col ";

struct ColourPair {
    std::uint8_t First;  // a: bitmap bit 1, high nibble of the screen byte
    std::uint8_t Second; // b: bitmap bit 0, low nibble
};

// All 120 pairs a < b in lexicographic order; ties between pairs keep the earlier one.
extern const std::array<ColourPair, 120> ColourPairs;

constexpr int ColourPairIndex(int a, int b) { return a * (31 - a) / 2 + (b - a - 1); }

enum class PixelOutcome : std::uint8_t { Overlay, FirstColour, SecondColour };

// The tie rules: with dA = dB the pixel takes the second colour unless the overlay is as close;
// with dA < dB it takes the first colour unless the overlay is strictly closer.
constexpr PixelOutcome DecidePixel(std::uint32_t distanceA, std::uint32_t distanceB, std::uint32_t distanceOverlay) {
    if (distanceA < distanceB)
        return distanceOverlay < distanceA ? PixelOutcome::Overlay : PixelOutcome::FirstColour;
    return distanceOverlay <= distanceB ? PixelOutcome::Overlay : PixelOutcome::SecondColour;
}

// Distance between two palette entries, by YUV (true) or RGB (false).
std::uint32_t PaletteDistance(bool yuv, int p, int c, PaletteChoice palette = PaletteChoice::Classic);

// Error of cell (x, y) of C64ColourPlane (colours of the palette) drawn with the pair (a, b) under
// the overlay colour.
std::uint32_t CellError(const ConverterState& state, int a, int b, int overlay, int x, int y, bool yuv,
                        PaletteChoice palette = PaletteChoice::Classic);

// Draws cell (x, y) into FinalPlane, the two layer planes and the C64 memory image.
void RenderCell(ConverterState& state, int a, int b, int overlay, int x, int y, bool yuv,
                PaletteChoice palette = PaletteChoice::Classic);

// Sum over the picture of the distance between C64ColourPlane and FinalPlane.
std::uint32_t ImageError(const ConverterState& state, bool yuv);

void ConvertHiFli(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                  PreviewDisplay& display);

// ImageError of the picture the last ConvertHiFli made, without going over it again: every pixel
// took the nearest of its cell's three colours, so it is the chosen pass's total.
std::uint32_t ConvertedImageError(const ConverterState& state);

} // namespace vexlo
