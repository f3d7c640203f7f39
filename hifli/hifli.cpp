#include "hifli/hifli.h"

#include "app/core/converter.h"
#include "c64/memory_map.h"
#include "colour/palette.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vexlo {
namespace {

constexpr std::array<ColourPair, 120> MakeColourPairs() {
    std::array<ColourPair, 120> pairs{};
    int j = 0;
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b) pairs[j++] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
    return pairs;
}

// Every pixel of C64ColourPlane is a palette colour, so every distance the conversion needs is one of
// 16 x 16 values, and the best of a pixel's three distances one of 16 x 120 x 16.
struct DistanceTables {
    std::array<std::array<std::uint32_t, 16>, 16> Distance;                   // [pixel][colour]
    std::array<std::array<std::array<std::uint32_t, 16>, 120>, 16> PixelError; // [pixel][pair][overlay]
};

DistanceTables MakeDistanceTables(bool yuv) {
    DistanceTables tables{};
    for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 16; ++c)
            tables.Distance[p][c] = yuv ? YuvColourDistance(C64Palette[p], C64Palette[c])
                                        : RgbColourDistance(C64Palette[p], C64Palette[c]);
    const auto pairs = MakeColourPairs();
    for (int p = 0; p < 16; ++p)
        for (int j = 0; j < 120; ++j)
            for (int k = 0; k < 16; ++k)
                tables.PixelError[p][j][k] = std::min({tables.Distance[p][pairs[j].First],
                                                       tables.Distance[p][pairs[j].Second], tables.Distance[p][k]});
    return tables;
}

const DistanceTables& TablesFor(bool yuv) {
    static const DistanceTables yuvTables = MakeDistanceTables(true);
    static const DistanceTables rgbTables = MakeDistanceTables(false);
    return yuv ? yuvTables : rgbTables;
}

int PaletteIndexOf(RGB24 colour) {
    for (int c = 0; c < 16; ++c)
        if (C64Palette[c] == colour) return c;
    return NearestC64ColourIndex(colour, false); // not reached: the plane holds palette colours only
}

std::uint32_t DistanceBetween(bool yuv, RGB24 a, RGB24 b) {
    return yuv ? YuvColourDistance(a, b) : RgbColourDistance(a, b);
}

// The best pair of one cell for all 16 overlay colours at once: the errors of a pair for the 16
// candidates are 16 independent sums, which the compiler turns into vector operations.
void FitCellForAllOverlays(const DistanceTables& tables, const std::uint8_t* pixels,
                           std::array<std::uint8_t, 16>& bestPair, std::array<std::uint32_t, 16>& bestError) {
    std::array<std::uint8_t, 8> colours{};
    std::array<std::uint32_t, 8> counts{};
    int distinct = 0;
    for (int i = 0; i < 8; ++i) {
        int j = 0;
        while (j < distinct && colours[j] != pixels[i]) ++j;
        if (j == distinct) {
            colours[distinct] = pixels[i];
            counts[distinct++] = 0;
        }
        ++counts[j];
    }

    alignas(64) std::uint32_t best[16];
    alignas(64) std::uint32_t bestIndex[16];
    for (int k = 0; k < 16; ++k) {
        best[k] = std::numeric_limits<std::uint32_t>::max();
        bestIndex[k] = 0;
    }
    for (std::uint32_t pair = 0; pair < 120; ++pair) {
        alignas(64) std::uint32_t error[16];
        const auto& first = tables.PixelError[colours[0]][pair];
        for (int k = 0; k < 16; ++k) error[k] = counts[0] * first[k];
        for (int j = 1; j < distinct; ++j) {
            const auto& term = tables.PixelError[colours[j]][pair];
            const std::uint32_t count = counts[j];
            for (int k = 0; k < 16; ++k) error[k] += count * term[k];
        }
        for (int k = 0; k < 16; ++k) {
            const bool better = error[k] < best[k]; // strictly: equal errors keep the earlier pair
            best[k] = better ? error[k] : best[k];
            bestIndex[k] = better ? pair : bestIndex[k];
        }
    }
    for (int k = 0; k < 16; ++k) {
        bestPair[k] = static_cast<std::uint8_t>(bestIndex[k]);
        bestError[k] = best[k];
    }
}

// FinalPlane of one cell as a trial pass renders it; the trial passes write nothing else that lasts.
void RenderTrialCell(ConverterState& state, const DistanceTables& tables, int pairIndex, int overlay, int x,
                     int y) {
    const ColourPair pair = ColourPairs[pairIndex];
    for (int i = 0; i < 8; ++i) {
        const int index = PlaneIndex(x + i, y);
        const auto& distance = tables.Distance[state.HiFli.PixelColour[index]];
        const PixelOutcome outcome = DecidePixel(distance[pair.First], distance[pair.Second], distance[overlay]);
        const int colour = outcome == PixelOutcome::Overlay       ? overlay
                           : outcome == PixelOutcome::FirstColour ? pair.First
                                                                  : pair.Second;
        state.FinalPlane[index] = static_cast<std::int32_t>(C64Palette[colour]);
    }
}

void PutOverlayPixel(ConverterState& state, int index, int overlay, RGB24 secondColour) {
    state.OverlayLayerPlane[index] = static_cast<std::int32_t>(C64Palette[overlay]);
    state.HiresLayerPlane[index] = static_cast<std::int32_t>(secondColour);
}

void PutHiresPixel(ConverterState& state, int index, RGB24 colour) {
    state.HiresLayerPlane[index] = static_cast<std::int32_t>(colour);
}

void SetSpriteBit(ConverterState& state, int x, int y, int i) {
    const int column = x >> 3;
    const int sprite = column / 3;
    state.Memory[SpriteByteAddress[y][sprite] + column - 3 * sprite] |= static_cast<std::uint8_t>(0x80 >> i);
}

void SetBitmapBit(ConverterState& state, int x, int y, int i) {
    state.Memory[BitmapByteAddress(x, y)] += static_cast<std::uint8_t>(0x80 >> i);
}

void PutScreenColours(ConverterState& state, int x, int y, int a, int b) {
    state.Memory[ScreenByteAddress(x, y)] = static_cast<std::uint8_t>(((a & 15) << 4) | (b & 15));
}

void RenderCellWith(ConverterState& state, const DistanceTables& tables, int a, int b, int overlay, int x, int y) {
    for (int i = 0; i < 8; ++i) {
        const int index = PlaneIndex(x + i, y);
        const auto& distance = tables.Distance[PaletteIndexOf(static_cast<RGB24>(state.C64ColourPlane[index]))];
        switch (DecidePixel(distance[a], distance[b], distance[overlay])) {
        case PixelOutcome::Overlay:
            state.FinalPlane[index] = static_cast<std::int32_t>(C64Palette[overlay]);
            PutOverlayPixel(state, index, overlay, C64Palette[b]);
            SetSpriteBit(state, x, y, i);
            break;
        case PixelOutcome::FirstColour:
            state.FinalPlane[index] = static_cast<std::int32_t>(C64Palette[a]);
            PutHiresPixel(state, index, C64Palette[a]);
            SetBitmapBit(state, x, y, i);
            break;
        case PixelOutcome::SecondColour:
            state.FinalPlane[index] = static_cast<std::int32_t>(C64Palette[b]);
            PutHiresPixel(state, index, C64Palette[b]);
            break;
        }
        PutScreenColours(state, x, y, a, b);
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

const std::array<ColourPair, 120> ColourPairs = MakeColourPairs();

std::uint32_t PaletteDistance(bool yuv, int p, int c) { return TablesFor(yuv).Distance[p][c]; }

std::uint32_t CellError(const ConverterState& state, int a, int b, int overlay, int x, int y, bool yuv) {
    const DistanceTables& tables = TablesFor(yuv);
    std::uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        const auto& distance =
            tables.Distance[PaletteIndexOf(static_cast<RGB24>(state.C64ColourPlane[PlaneIndex(x + i, y)]))];
        sum += std::min({distance[a], distance[b], distance[overlay]});
    }
    return sum;
}

void RenderCell(ConverterState& state, int a, int b, int overlay, int x, int y, bool yuv) {
    RenderCellWith(state, TablesFor(yuv), a, b, overlay, x, y);
}

std::uint32_t ImageError(const ConverterState& state, bool yuv) {
    std::uint32_t total = 0;
    for (int i = 0; i < PicturePixels; ++i)
        total += DistanceBetween(yuv, static_cast<RGB24>(state.C64ColourPlane[i]), static_cast<RGB24>(state.FinalPlane[i]));
    return total;
}

void ConvertHiFli(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                  PreviewDisplay& display) {
    const bool yuv = options.YuvDistance;
    const DistanceTables& tables = TablesFor(yuv);
    HiFliScratch& scratch = state.HiFli;

    for (int i = 0; i < PicturePixels; ++i)
        scratch.PixelColour[i] = static_cast<std::uint8_t>(PaletteIndexOf(static_cast<RGB24>(state.C64ColourPlane[i])));
    scratch.PassTotal.fill(0);

    // The 16 trial passes. The first one fits every cell for all 16 overlay colours at once; the later
    // ones only render their choices, so the status, progress and previews follow the usual order.
    for (int overlay = 0; overlay < 16; ++overlay) {
        reporter.SetProgress(0);
        ReportPassStart(reporter, OverlayCheckStatusPrefix, overlay);
        state.FinalPlane.fill(0);
        for (int y = 0; y < PictureRows; ++y) {
            reporter.SetProgress(y);
            for (int column = 0; column < CellsPerRow; ++column) {
                const int cell = y * CellsPerRow + column;
                if (overlay == 0) {
                    std::array<std::uint8_t, 16> bestPair;
                    std::array<std::uint32_t, 16> bestError;
                    FitCellForAllOverlays(tables, &scratch.PixelColour[PlaneIndex(column * 8, y)], bestPair,
                                          bestError);
                    for (int k = 0; k < 16; ++k) {
                        scratch.BestPair[k][cell] = bestPair[k];
                        scratch.PassTotal[k] += bestError[k];
                    }
                }
                RenderTrialCell(state, tables, scratch.BestPair[overlay][cell], overlay, column * 8, y);
            }
        }
        display.ShowFinalImage(state.FinalPlane);
        // Each pixel took the nearest of its three colours, so the pass total is the sum of the cells'
        // smallest errors, which the first pass has already added up.
    }
    reporter.SetProgress(0);
    state.FinalPlane.fill(0);

    int chosen = 0;
    for (int overlay = 1; overlay < 16; ++overlay)
        if (scratch.PassTotal[overlay] < scratch.PassTotal[chosen]) chosen = overlay;

    ReportPassStart(reporter, RenderingStatusPrefix, chosen);
    reporter.SetProgress(0);

    state.FinalPlane.fill(0);
    state.OverlayLayerPlane.fill(chosen == 0 ? static_cast<std::int32_t>(C64Palette[15]) : 0);
    state.HiresLayerPlane.fill(0);
    state.Memory.fill(0);

    for (int y = 0; y < PictureRows; ++y) {
        reporter.SetProgress(y);
        for (int column = 0; column < CellsPerRow; ++column) {
            const ColourPair pair = ColourPairs[scratch.BestPair[chosen][y * CellsPerRow + column]];
            RenderCellWith(state, tables, pair.First, pair.Second, chosen, column * 8, y);
        }
    }

    state.TemplateOverlayColour = static_cast<std::uint8_t>(chosen);
    display.ShowFinalImage(state.FinalPlane);
    reporter.SetProgress(0);
    display.ShowOverlayLayer(state.OverlayLayerPlane);
    display.ShowHiresLayer(state.HiresLayerPlane);
    SetSpritePointers(state.Memory);
    std::copy_n(state.Memory.begin() + VicBankStart, VicBankSize, state.RawBuffer.begin());
    state.ConversionReady = 1;
}

} // namespace vexlo
