#include "reference_conversion.h"

#include "c64/memory_map.h"
#include "colour/palette.h"

#include <string>

namespace vexlo::reference {
namespace {

struct Pair {
    int a, b;
};

Pair PairAt(int j) {
    int index = 0;
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            if (index++ == j) return {a, b};
    return {0, 1};
}

void PutOverlayPixel(ConverterState& state, int x, int y, int i, RGB24 overlay, RGB24 second) {
    state.OverlayLayerPlane[y * 144 + x + i] = static_cast<std::int32_t>(overlay);
    state.HiresLayerPlane[y * 144 + x + i] = static_cast<std::int32_t>(second);
}

void PutHiresPixel(ConverterState& state, int x, int y, int i, RGB24 colour) {
    state.HiresLayerPlane[y * 144 + x + i] = static_cast<std::int32_t>(colour);
}

void SetSpriteBit(ConverterState& state, int x, int y, int i) {
    const int c = x >> 3;
    const int s = c / 3;
    const int k = c - 3 * s;
    state.Memory[SpriteByteAddress[y][s] + k] |= static_cast<std::uint8_t>(0x80 >> i);
}

void SetBitmapBit(ConverterState& state, int x, int y, int i) {
    state.Memory[0x6058 + (y >> 3) * 320 + (x & 0xF8) + (y & 7)] += static_cast<std::uint8_t>(0x80 >> i);
}

void PutScreenColours(ConverterState& state, int x, int y, int a, int b) {
    state.Memory[0x4000 + (y & 7) * 1024 + (y >> 3) * 40 + (x >> 3) + 11] =
        static_cast<std::uint8_t>(((a & 15) << 4) | (b & 15));
}

void RunPass(ConverterState& state, int overlay, bool yuv, const PaletteColours& palette,
             ProgressReporter& reporter) {
    for (int y = 0; y < 168; ++y) {
        reporter.SetProgress(y);
        for (int x = 0; x < 144; x += 8) {
            std::uint32_t errors[120];
            for (int j = 0; j < 120; ++j) {
                const Pair pair = PairAt(j);
                errors[j] = CellError(state, pair.a, pair.b, overlay, x, y, yuv, palette);
            }
            int best = 0;
            for (int j = 1; j < 120; ++j)
                if (errors[j] < errors[best]) best = j;
            const Pair pair = PairAt(best);
            RenderCell(state, pair.a, pair.b, overlay, x, y, yuv, palette);
        }
    }
}

} // namespace

std::uint32_t Distance(bool yuv, RGB24 a, RGB24 b) {
    if (yuv) {
        const Yuv p = RgbToYuv(a), q = RgbToYuv(b);
        return 2u * static_cast<std::uint32_t>((p.Y - q.Y) * (p.Y - q.Y) + (p.U - q.U) * (p.U - q.U) +
                                               (p.V - q.V) * (p.V - q.V));
    }
    const auto diff = [](int u, int v) { return u > v ? u - v : v - u; };
    return static_cast<std::uint32_t>(diff(RedOf(a), RedOf(b)) + diff(GreenOf(a), GreenOf(b)) +
                                      diff(BlueOf(a), BlueOf(b)));
}

std::uint32_t CellError(const ConverterState& state, int a, int b, int overlay, int x, int y, bool yuv,
                        const PaletteColours& palette) {
    std::uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        const RGB24 p = static_cast<RGB24>(state.C64ColourPlane[y * 144 + x + i]);
        const std::uint32_t dA = Distance(yuv, p, palette[a]);
        const std::uint32_t dB = Distance(yuv, p, palette[b]);
        const std::uint32_t dO = Distance(yuv, p, palette[overlay]);
        std::uint32_t smallest = dA;
        if (dB < smallest) smallest = dB;
        if (dO < smallest) smallest = dO;
        sum += smallest;
    }
    return sum;
}

void RenderCell(ConverterState& state, int a, int b, int overlay, int x, int y, bool yuv,
                const PaletteColours& palette) {
    for (int i = 0; i < 8; ++i) {
        const int index = y * 144 + x + i;
        const RGB24 p = static_cast<RGB24>(state.C64ColourPlane[index]);
        const std::uint32_t dA = Distance(yuv, p, palette[a]);
        const std::uint32_t dB = Distance(yuv, p, palette[b]);
        const std::uint32_t dO = Distance(yuv, p, palette[overlay]);
        bool overlayPixel = false, firstColour = false;
        if (dA < dB) {
            if (dO < dA) overlayPixel = true;
            else firstColour = true;
        } else if (dO <= dB) {
            overlayPixel = true;
        }
        if (overlayPixel) {
            state.FinalPlane[index] = static_cast<std::int32_t>(palette[overlay]);
            PutOverlayPixel(state, x, y, i, palette[overlay], palette[b]);
            SetSpriteBit(state, x, y, i);
        } else if (firstColour) {
            state.FinalPlane[index] = static_cast<std::int32_t>(palette[a]);
            PutHiresPixel(state, x, y, i, palette[a]);
            SetBitmapBit(state, x, y, i);
        } else {
            state.FinalPlane[index] = static_cast<std::int32_t>(palette[b]);
            PutHiresPixel(state, x, y, i, palette[b]);
        }
        PutScreenColours(state, x, y, a, b);
    }
}

std::uint32_t ImageError(const ConverterState& state, bool yuv) {
    std::uint32_t total = 0;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            total += Distance(yuv, static_cast<RGB24>(state.C64ColourPlane[y * 144 + x]),
                              static_cast<RGB24>(state.FinalPlane[y * 144 + x]));
    return total;
}

void ConvertHiFli(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                  PreviewDisplay& display) {
    const bool yuv = options.YuvDistance;
    const PaletteColours& palette = ColoursOf(options.Palette);
    std::uint32_t totals[16];
    for (int k = 0; k < 16; ++k) {
        reporter.SetProgress(0);
        reporter.SetStatusText("HIFLI Conversion overlay error check " + std::to_string(k));
        reporter.RefreshStatus();
        state.FinalPlane.fill(0);
        RunPass(state, k, yuv, palette, reporter);
        display.ShowFinalImage(state.FinalPlane);
        totals[k] = ImageError(state, yuv);
    }
    reporter.SetProgress(0);
    state.FinalPlane.fill(0);
    int chosen = 0;
    for (int k = 1; k < 16; ++k)
        if (totals[k] < totals[chosen]) chosen = k;
    reporter.SetStatusText("Rendering HiFli Image using Sprite overlay col " + std::to_string(chosen));
    reporter.RefreshStatus();
    reporter.SetProgress(0);
    for (int i = 0; i < 32768; ++i) {
        state.FinalPlane[i] = 0;
        state.OverlayLayerPlane[i] = chosen == 0 ? static_cast<std::int32_t>(palette[15]) : 0;
        state.HiresLayerPlane[i] = 0;
    }
    state.Memory.fill(0);
    RunPass(state, chosen, yuv, palette, reporter);
    state.TemplateOverlayColour = static_cast<std::uint8_t>(chosen);
    display.ShowFinalImage(state.FinalPlane);
    reporter.SetProgress(0);
    display.ShowOverlayLayer(state.OverlayLayerPlane);
    display.ShowHiresLayer(state.HiresLayerPlane);
    SetSpritePointers(state.Memory);
    for (int i = 0; i < 16384; ++i) state.RawBuffer[i] = state.Memory[0x4000 + i];
    state.ConversionReady = 1;
}

} // namespace vexlo::reference
