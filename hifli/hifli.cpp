#include "hifli/hifli.h"

#include "colour/palette.h"
#include "colour/palettes.h"
#include "hifli/fitted_dither.h"
#include "hifli/status_texts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace vexlo {
namespace {

constexpr std::array<ColourPair, PairCount> MakeColourPairs() {
    std::array<ColourPair, PairCount> pairs{};
    int j = 0;
    for (int a = 0; a < PaletteSize; ++a)
        for (int b = a + 1; b < PaletteSize; ++b)
            pairs[j++] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
    return pairs;
}

// Every pixel of C64ColourPlane is a palette colour, so every distance the conversion needs is one of
// 16 x 16 values, and the colour a pixel takes one of 16 x 120 x 16.
struct DistanceTables {
    // [pixel][colour]
    std::array<std::array<std::uint32_t, PaletteSize>, PaletteSize> Distance;
    // [pixel][pair][overlay]: the colour a pixel takes
    std::array<std::array<std::array<std::uint8_t, PaletteSize>, PairCount>, PaletteSize> Rendered;
};

DistanceTables MakeDistanceTables(bool yuv, const PaletteColours& palette) {
    DistanceTables tables{};
    for (int p = 0; p < PaletteSize; ++p)
        for (int c = 0; c < PaletteSize; ++c)
            tables.Distance[p][c] =
                yuv ? YuvColourDistance(palette[p], palette[c]) : RgbColourDistance(palette[p], palette[c]);
    const auto pairs = MakeColourPairs();
    for (int p = 0; p < PaletteSize; ++p)
        for (int j = 0; j < PairCount; ++j)
            for (int k = 0; k < PaletteSize; ++k) {
                const auto& distance = tables.Distance[p];
                const int a = pairs[j].First, b = pairs[j].Second;
                const PixelOutcome outcome = DecidePixel(distance[a], distance[b], distance[k]);
                tables.Rendered[p][j][k] =
                    static_cast<std::uint8_t>(outcome == PixelOutcome::Overlay       ? k
                                              : outcome == PixelOutcome::FirstColour ? a
                                                                                     : b);
            }
    return tables;
}

// Each built once, on first use.
template <PaletteChoice Palette, bool Yuv> const DistanceTables& TablesOf() {
    static const DistanceTables tables = MakeDistanceTables(Yuv, ColoursOf(Palette));
    return tables;
}

const DistanceTables& TablesFor(bool yuv, PaletteChoice palette) {
    switch (palette) {
    case PaletteChoice::Colodore:
        return yuv ? TablesOf<PaletteChoice::Colodore, true>() : TablesOf<PaletteChoice::Colodore, false>();
    case PaletteChoice::Pepto:
        return yuv ? TablesOf<PaletteChoice::Pepto, true>() : TablesOf<PaletteChoice::Pepto, false>();
    case PaletteChoice::Classic:
        break;
    }
    return yuv ? TablesOf<PaletteChoice::Classic, true>() : TablesOf<PaletteChoice::Classic, false>();
}

int PaletteIndexOf(RGB24 colour, PaletteChoice palette) {
    const int code = ColourCodeOf(colour, palette);
    // Not below 0: the plane holds colours of the palette only.
    return code >= 0 ? code : NearestPaletteIndex(colour, false, palette);
}

// The first pair that holds colour c.
constexpr std::uint8_t FirstPairWith(int c) {
    return static_cast<std::uint8_t>(c == 0 ? 0 : ColourPairIndex(0, c));
}

// Cells of one or two colours fit exactly (error 0), and palette colours are pairwise distinct, so
// the first pair with error 0 follows from which colours the overlay already covers.
void FitFewColours(const std::uint8_t* colours, int distinct, CellFit& fit) {
    fit.Error.fill(0);
    for (int k = 0; k < PaletteSize; ++k) {
        if (distinct == 1) {
            fit.Pair[k] = k == colours[0] ? 0 : FirstPairWith(colours[0]);
        } else {
            const int low = std::min(colours[0], colours[1]), high = std::max(colours[0], colours[1]);
            fit.Pair[k] = k == low    ? FirstPairWith(high)
                          : k == high ? FirstPairWith(low)
                                      : static_cast<std::uint8_t>(ColourPairIndex(low, high));
        }
    }
}

// Eight unsigned lanes, one per overlay colour of one half of the palette: one AVX2 register or two
// SSE2 ones. (A 16-lane type is split badly on AVX2: its compares and selects come out lane by lane.)
using OverlayLanes = std::uint32_t __attribute__((vector_size(32)));

// All 120 pairs for all 16 overlay colours, eight at a time: the errors of a pair under the overlay
// candidates are independent sums. A colour that n pixels share adds n x min(dA, dB, dO), computed as
// min(n dA, n dB, n dO) from the counted distances, which stay in registers.
template <int Distinct>
__attribute__((always_inline)) inline void FitColours(const std::uint32_t (&counted)[8][PaletteSize],
                                                      CellFit& fit) {
    for (int half = 0; half < PaletteSize; half += 8) {
        OverlayLanes overlayTerm[Distinct];
        for (int j = 0; j < Distinct; ++j)
            std::memcpy(&overlayTerm[j], &counted[j][half], sizeof overlayTerm[j]);
        OverlayLanes best = OverlayLanes{} - 1u;
        OverlayLanes bestIndex = OverlayLanes{};
        std::uint32_t pair = 0;
        for (int a = 0; a < PaletteSize; ++a)
            for (int b = a + 1; b < PaletteSize; ++b, ++pair) {
                OverlayLanes error{};
                for (int j = 0; j < Distinct; ++j) {
                    const OverlayLanes pairTerm = OverlayLanes{} + std::min(counted[j][a], counted[j][b]);
                    error += pairTerm < overlayTerm[j] ? pairTerm : overlayTerm[j];
                }
                const auto better = error < best; // strictly: equal errors keep the earlier pair
                best = better ? error : best;
                bestIndex = better ? OverlayLanes{} + pair : bestIndex;
            }
        for (int k = 0; k < 8; ++k) {
            fit.Pair[half + k] = static_cast<std::uint8_t>(bestIndex[k]);
            fit.Error[half + k] = best[k];
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void FitManyColours(const DistanceTables& tables,
                                                                      const std::uint8_t* colours,
                                                                      const std::uint32_t* counts,
                                                                      int distinct, CellFit& fit) {
    std::uint32_t counted[8][PaletteSize];
    for (int j = 0; j < distinct; ++j)
        for (int c = 0; c < PaletteSize; ++c)
            counted[j][c] = counts[j] * tables.Distance[colours[j]][c];
    switch (distinct) {
    case 3:
        return FitColours<3>(counted, fit);
    case 4:
        return FitColours<4>(counted, fit);
    case 5:
        return FitColours<5>(counted, fit);
    case 6:
        return FitColours<6>(counted, fit);
    case 7:
        return FitColours<7>(counted, fit);
    default:
        return FitColours<8>(counted, fit);
    }
}

void FitCell(const DistanceTables& tables, const std::uint8_t* pixels, CellFit& fit) {
    std::uint8_t colours[8];
    std::uint32_t counts[8];
    int distinct = 0;
    for (int i = 0; i < 8; ++i) {
        int j = 0;
        while (j < distinct && colours[j] != pixels[i])
            ++j;
        if (j == distinct) {
            colours[distinct] = pixels[i];
            counts[distinct++] = 0;
        }
        ++counts[j];
    }
    if (distinct <= 2)
        FitFewColours(colours, distinct, fit);
    else
        FitManyColours(tables, colours, counts, distinct, fit);
}

// A cell's fit depends only on which colours it holds and how often, not on their order: the key
// is its eight palette indexes in ascending order.
std::uint32_t CellKey(const std::uint8_t* pixels) {
    std::uint8_t counts[PaletteSize] = {};
    for (int i = 0; i < 8; ++i)
        ++counts[pixels[i]];
    std::uint32_t key = 0;
    for (int c = 0; c < PaletteSize; ++c)
        for (int n = 0; n < counts[c]; ++n)
            key = (key << 4) | static_cast<std::uint32_t>(c);
    return key;
}

const CellFit& FitCellCached(HiFliScratch& scratch, const DistanceTables& tables,
                             const std::uint8_t* pixels) {
    const std::uint32_t key = CellKey(pixels);
    std::uint32_t slot = (key * 2654435761u) >> 20; // 12 bits: CellCacheSlots
    while (scratch.CellCache[slot].Run == scratch.Run) {
        if (scratch.CellCache[slot].Key == key) return scratch.Fits[scratch.CellCache[slot].Fit];
        slot = (slot + 1) & (CellCacheSlots - 1);
    }
    const auto fitIndex = static_cast<std::uint16_t>(scratch.FitCount++);
    CellCacheSlot& entry = scratch.CellCache[slot];
    entry.Key = key;
    entry.Run = scratch.Run;
    entry.Fit = fitIndex;
    FitCell(tables, pixels, scratch.Fits[fitIndex]);
    return scratch.Fits[fitIndex];
}

// The final picture of one cell as a trial pass renders it; the trial passes write nothing else that lasts.
void RenderTrialCell(const HiFliScratch& scratch, Plane& finalPicture, const DistanceTables& tables,
                     const PaletteColours& colours, int pairIndex, int overlay, int x, int y) {
    const int start = PlaneIndex(x, y);
    for (int i = 0; i < 8; ++i) {
        const int colour = tables.Rendered[scratch.PixelColour[start + i]][pairIndex][overlay];
        finalPicture[start + i] = static_cast<std::int32_t>(colours[colour]);
    }
}

void PutOverlayPixel(const HiFliPicture& picture, int index, RGB24 overlayColour, RGB24 secondColour) {
    picture.OverlayLayer[index] = static_cast<std::int32_t>(overlayColour);
    picture.HiresLayer[index] = static_cast<std::int32_t>(secondColour);
}

void PutHiresPixel(const HiFliPicture& picture, int index, RGB24 colour) {
    picture.HiresLayer[index] = static_cast<std::int32_t>(colour);
}

void SetSpriteBit(C64Memory& memory, int x, int y, int i) {
    const int column = x >> 3;
    const int sprite = column / 3;
    memory[SpriteByteAddress[y][sprite] + column - 3 * sprite] |= static_cast<std::uint8_t>(0x80 >> i);
}

void SetBitmapBit(C64Memory& memory, int x, int y, int i) {
    memory[BitmapByteAddress(x, y)] += static_cast<std::uint8_t>(0x80 >> i);
}

void PutScreenColours(C64Memory& memory, int x, int y, int a, int b) {
    memory[ScreenByteAddress(x, y)] = static_cast<std::uint8_t>(((a & 15) << 4) | (b & 15));
}

// `pixelColours`: the palette indexes of the cell's eight pixels.
void RenderCellWith(const std::uint8_t* pixelColours, const HiFliPicture& picture,
                    const DistanceTables& tables, PaletteChoice palette, int a, int b, int overlay, int x,
                    int y) {
    const PaletteColours& colours = ColoursOf(palette);
    for (int i = 0; i < 8; ++i) {
        const int index = PlaneIndex(x + i, y);
        const auto& distance = tables.Distance[pixelColours[i]];
        switch (DecidePixel(distance[a], distance[b], distance[overlay])) {
        case PixelOutcome::Overlay:
            picture.Final[index] = static_cast<std::int32_t>(colours[overlay]);
            PutOverlayPixel(picture, index, colours[overlay], colours[b]);
            SetSpriteBit(picture.Memory, x, y, i);
            break;
        case PixelOutcome::FirstColour:
            picture.Final[index] = static_cast<std::int32_t>(colours[a]);
            PutHiresPixel(picture, index, colours[a]);
            SetBitmapBit(picture.Memory, x, y, i);
            break;
        case PixelOutcome::SecondColour:
            picture.Final[index] = static_cast<std::int32_t>(colours[b]);
            PutHiresPixel(picture, index, colours[b]);
            break;
        }
        PutScreenColours(picture.Memory, x, y, a, b);
    }
}

void ReportPassStart(ProgressReporter& reporter, std::string_view prefix, int colour) {
    char text[64];
    const std::size_t length = prefix.copy(text, sizeof text - 3);
    const std::string number = std::to_string(colour);
    const std::size_t total = length + number.copy(text + length, 2);
    reporter.SetStatusText(std::string_view(text, total));
    reporter.RefreshStatus();
}

} // namespace

const std::array<ColourPair, PairCount> ColourPairs = MakeColourPairs();

std::uint32_t PaletteDistance(bool yuv, int p, int c, PaletteChoice palette) {
    return TablesFor(yuv, palette).Distance[p][c];
}

std::uint32_t CellError(const Plane& c64Colours, int a, int b, int overlay, int x, int y, bool yuv,
                        PaletteChoice palette) {
    const DistanceTables& tables = TablesFor(yuv, palette);
    std::uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        const auto& distance =
            tables.Distance[PaletteIndexOf(static_cast<RGB24>(c64Colours[PlaneIndex(x + i, y)]), palette)];
        sum += std::min({distance[a], distance[b], distance[overlay]});
    }
    return sum;
}

void RenderCell(const Plane& c64Colours, HiFliPicture picture, int a, int b, int overlay, int x, int y,
                bool yuv, PaletteChoice palette) {
    std::uint8_t pixelColours[8];
    for (int i = 0; i < 8; ++i)
        pixelColours[i] = static_cast<std::uint8_t>(
            PaletteIndexOf(static_cast<RGB24>(c64Colours[PlaneIndex(x + i, y)]), palette));
    RenderCellWith(pixelColours, picture, TablesFor(yuv, palette), palette, a, b, overlay, x, y);
}

int RenderFittedHiFli(const fitted::FittedPicture& fitted, PaletteChoice palette, HiFliPicture picture,
                      HiFliScratch& scratch, ProgressReporter& reporter, PreviewDisplay& display) {
    ReportPassStart(reporter, RenderingStatusPrefix, fitted.Overlay);
    reporter.SetProgress(0);
    fitted::RenderPicture(fitted, palette, picture.Final, picture.OverlayLayer, picture.HiresLayer,
                          picture.Memory);
    display.ShowFinalImage(picture.Final);
    display.ShowOverlayLayer(picture.OverlayLayer);
    display.ShowHiresLayer(picture.HiresLayer);
    scratch.PassTotal.fill(0);
    return fitted.Overlay;
}

std::uint32_t ConvertedImageError(const HiFliScratch& scratch, int overlay) {
    return scratch.PassTotal[overlay];
}

int ConvertHiFli(const Plane& c64Colours, bool yuv, PaletteChoice palette, HiFliPicture picture,
                 HiFliScratch& scratch, ProgressReporter& reporter, PreviewDisplay& display) {
    const PaletteColours& colours = ColoursOf(palette);
    const DistanceTables& tables = TablesFor(yuv, palette);

    for (int i = 0; i < PicturePixels; ++i)
        scratch.PixelColour[i] =
            static_cast<std::uint8_t>(PaletteIndexOf(static_cast<RGB24>(c64Colours[i]), palette));
    scratch.PassTotal.fill(0);
    scratch.FitCount = 0;
    if (++scratch.Run == 0) { // after 2^32 runs the stamps could repeat: start the cache afresh
        scratch.CellCache.fill({});
        scratch.Run = 1;
    }

    // The 16 trial passes. The first one fits every cell for all 16 overlay colours at once; the later
    // ones only render their choices, so the status, progress and previews follow the usual order.
    const bool drawTrials = display.ShowsTrialPictures();
    for (int overlay = 0; overlay < PaletteSize; ++overlay) {
        reporter.SetProgress(0);
        ReportPassStart(reporter, OverlayCheckStatusPrefix, overlay);
        if (drawTrials) picture.Final.fill(0);
        for (int y = 0; y < PictureRows; ++y) {
            reporter.SetProgress(y);
            for (int column = 0; column < CellsPerRow; ++column) {
                const int cell = y * CellsPerRow + column;
                if (overlay == 0) {
                    const CellFit& fit =
                        FitCellCached(scratch, tables, &scratch.PixelColour[PlaneIndex(column * 8, y)]);
                    for (int k = 0; k < PaletteSize; ++k) {
                        scratch.BestPair[k][cell] = fit.Pair[k];
                        scratch.PassTotal[k] += fit.Error[k];
                    }
                }
                if (drawTrials)
                    RenderTrialCell(scratch, picture.Final, tables, colours, scratch.BestPair[overlay][cell],
                                    overlay, column * 8, y);
            }
        }
        display.ShowFinalImage(picture.Final);
        // Each pixel took the nearest of its three colours, so the pass total is the sum of the cells'
        // smallest errors, which the first pass has already added up.
    }
    reporter.SetProgress(0);
    picture.Final.fill(0);

    int chosen = 0;
    for (int overlay = 1; overlay < PaletteSize; ++overlay)
        if (scratch.PassTotal[overlay] < scratch.PassTotal[chosen]) chosen = overlay;

    ReportPassStart(reporter, RenderingStatusPrefix, chosen);
    reporter.SetProgress(0);

    picture.Final.fill(0);
    picture.OverlayLayer.fill(chosen == 0 ? static_cast<std::int32_t>(colours[15]) : 0);
    picture.HiresLayer.fill(0);
    picture.Memory.fill(0);

    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        for (int column = 0; column < CellsPerRow; ++column) {
            const ColourPair pair = ColourPairs[scratch.BestPair[chosen][y * CellsPerRow + column]];
            RenderCellWith(&scratch.PixelColour[PlaneIndex(column * 8, y)], picture, tables, palette,
                           pair.First, pair.Second, chosen, column * 8, y);
        }
    }

    display.ShowFinalImage(picture.Final);
    reporter.SetProgress(0);
    display.ShowOverlayLayer(picture.OverlayLayer);
    display.ShowHiresLayer(picture.HiresLayer);
    SetSpritePointers(picture.Memory);
    return chosen;
}

} // namespace vexlo
