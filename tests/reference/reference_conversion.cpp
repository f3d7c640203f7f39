/*
 * Converts a 144 by 168 picture, already in C64 colours, to hires FLI with a sprite overlay by
 * brute force. Each pass walks every 8-pixel cell, scores all 120 pairs of distinct palette
 * colours with CellError against one overlay colour, and hands the cheapest pair to RenderCell.
 * RenderCell writes the Final, overlay and hires planes and sets sprite, bitmap and screen bytes
 * in Memory. ConvertHiFli runs one pass per overlay colour and totals ImageError for each. It then
 * clears the planes and memory, reruns the pass for the lowest-error colour and sets the sprite
 * pointers.
 */
#include "reference_conversion.h"

#include "c64/memory_map.h"
#include "colour/palette.h"
#include "colour/palettes.h"

#include <string>

namespace vexlo::reference {
namespace {

struct Pair {
    int a, b;
};

// Counts pairs with a<b in order, so j runs from 0 to 119: j=0 gives {0,1}, j=14 gives {0,15},
// j=15 gives {1,2}; any j outside that range falls back to {0,1}.
Pair PairAt(int j) {
    int index = 0;
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            if (index++ == j) return {a, b};
    return {0, 1};
}

// Both layers are written because the hires layer keeps the colour behind the sprite pixel; rows
// are 144 pixels apart.
void PutOverlayPixel(HiFliPicture picture, int x, int y, int i, RGB24 overlay, RGB24 second) {
    picture.OverlayLayer[y * 144 + x + i] = static_cast<std::int32_t>(overlay);
    picture.HiresLayer[y * 144 + x + i] = static_cast<std::int32_t>(second);
}

void PutHiresPixel(HiFliPicture picture, int x, int y, int i, RGB24 colour) {
    picture.HiresLayer[y * 144 + x + i] = static_cast<std::int32_t>(colour);
}

// c is the 8-pixel column, s the three-byte sprite that holds it, and k the byte within that
// sprite's row; x=40 gives c=5, s=1, k=2. Pixel i=0 is the top bit.
void SetSpriteBit(C64Memory& memory, int x, int y, int i) {
    const int c = x >> 3;
    const int s = c / 3;
    const int k = c - 3 * s;
    memory[SpriteByteAddress[y][s] + k] |= static_cast<std::uint8_t>(0x80 >> i);
}

// Bitmap cells are 8 bytes, one per line, and cell rows are 320 bytes apart.
void SetBitmapBit(C64Memory& memory, int x, int y, int i) {
    memory[0x6058 + (y >> 3) * 320 + (x & 0xF8) + (y & 7)] += static_cast<std::uint8_t>(0x80 >> i);
}

// Each line within a character row (y&7) has its own 1024-byte screen from 0x4000, with columns
// offset by 11; a goes in the high nibble and b in the low one.
void PutScreenColours(C64Memory& memory, int x, int y, int a, int b) {
    memory[0x4000 + (y & 7) * 1024 + (y >> 3) * 40 + (x >> 3) + 11] =
        static_cast<std::uint8_t>(((a & 15) << 4) | (b & 15));
}

void RunPass(const Plane& c64Colours, HiFliPicture picture, int overlay, bool yuv,
             const PaletteColours& palette, ProgressReporter& reporter) {
    for (int y = 0; y < 168; ++y) {
        reporter.SetProgress(y);
        for (int x = 0; x < 144; x += 8) {
            // One error per PairAt index; the strict < below keeps the lowest index on ties.
            std::uint32_t errors[120];
            for (int j = 0; j < 120; ++j) {
                const Pair pair = PairAt(j);
                errors[j] = reference::CellError(c64Colours, pair.a, pair.b, overlay, x, y, yuv, palette);
            }
            int best = 0;
            for (int j = 1; j < 120; ++j)
                if (errors[j] < errors[best]) best = j;
            const Pair pair = PairAt(best);
            reference::RenderCell(c64Colours, picture, pair.a, pair.b, overlay, x, y, yuv, palette);
        }
    }
}

} // namespace

// In YUV this is twice the squared Euclidean distance; otherwise it is the sum of absolute channel
// differences, so black to white gives 765.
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

// Each pixel counts as whichever of a, b or the overlay is nearest, which is the colour RenderCell
// would pick, ties aside.
std::uint32_t CellError(const Plane& c64Colours, int a, int b, int overlay, int x, int y, bool yuv,
                        const PaletteColours& palette) {
    std::uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        const RGB24 p = static_cast<RGB24>(c64Colours[y * 144 + x + i]);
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

void RenderCell(const Plane& c64Colours, HiFliPicture picture, int a, int b, int overlay, int x, int y,
                bool yuv, const PaletteColours& palette) {
    for (int i = 0; i < 8; ++i) {
        const int index = y * 144 + x + i;
        const RGB24 p = static_cast<RGB24>(c64Colours[index]);
        const std::uint32_t dA = Distance(yuv, p, palette[a]);
        const std::uint32_t dB = Distance(yuv, p, palette[b]);
        const std::uint32_t dO = Distance(yuv, p, palette[overlay]);
        bool overlayPixel = false, firstColour = false;
        // Ties: a against b goes to b, overlay against a goes to a, and overlay against b goes to
        // the overlay, so dA=dB=dO picks the overlay.
        if (dA < dB) {
            if (dO < dA)
                overlayPixel = true;
            else
                firstColour = true;
        } else if (dO <= dB) {
            overlayPixel = true;
        }
        // Overlay pixels set a sprite bit and a pixels set a bitmap bit, while b pixels set
        // neither, so b is the cell's background.
        if (overlayPixel) {
            picture.Final[index] = static_cast<std::int32_t>(palette[overlay]);
            PutOverlayPixel(picture, x, y, i, palette[overlay], palette[b]);
            SetSpriteBit(picture.Memory, x, y, i);
        } else if (firstColour) {
            picture.Final[index] = static_cast<std::int32_t>(palette[a]);
            PutHiresPixel(picture, x, y, i, palette[a]);
            SetBitmapBit(picture.Memory, x, y, i);
        } else {
            picture.Final[index] = static_cast<std::int32_t>(palette[b]);
            PutHiresPixel(picture, x, y, i, palette[b]);
        }
        // The value depends only on the cell, so all eight writes store the same byte.
        PutScreenColours(picture.Memory, x, y, a, b);
    }
}

std::uint32_t ImageError(const Plane& c64Colours, const Plane& finalPicture, bool yuv) {
    std::uint32_t total = 0;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            total += Distance(yuv, static_cast<RGB24>(c64Colours[y * 144 + x]),
                              static_cast<RGB24>(finalPicture[y * 144 + x]));
    return total;
}

int ConvertHiFli(const Plane& c64Colours, bool yuv, PaletteChoice paletteChoice, HiFliPicture picture,
                 ProgressReporter& reporter, PreviewDisplay& display) {
    const PaletteColours& palette = ColoursOf(paletteChoice);
    std::uint32_t totals[16];
    for (int k = 0; k < 16; ++k) {
        reporter.SetProgress(0);
        reporter.SetStatusText("HIFLI Conversion overlay error check " + std::to_string(k));
        reporter.RefreshStatus();
        picture.Final.fill(0);
        RunPass(c64Colours, picture, k, yuv, palette, reporter);
        display.ShowFinalImage(picture.Final);
        totals[k] = ImageError(c64Colours, picture.Final, yuv);
    }
    reporter.SetProgress(0);
    picture.Final.fill(0);
    int chosen = 0;
    // The strict < lets the lowest overlay index win ties.
    for (int k = 1; k < 16; ++k)
        if (totals[k] < totals[chosen]) chosen = k;
    reporter.SetStatusText("Rendering HiFli Image using Sprite overlay col " + std::to_string(chosen));
    reporter.RefreshStatus();
    reporter.SetProgress(0);
    // Clears all 32768 entries of each plane; when overlay 0 is chosen, the overlay layer starts
    // as palette entry 15 instead of 0.
    for (int i = 0; i < 32768; ++i) {
        picture.Final[i] = 0;
        picture.OverlayLayer[i] = chosen == 0 ? static_cast<std::int32_t>(palette[15]) : 0;
        picture.HiresLayer[i] = 0;
    }
    picture.Memory.fill(0);
    RunPass(c64Colours, picture, chosen, yuv, palette, reporter);
    display.ShowFinalImage(picture.Final);
    reporter.SetProgress(0);
    display.ShowOverlayLayer(picture.OverlayLayer);
    display.ShowHiresLayer(picture.HiresLayer);
    SetSpritePointers(picture.Memory);
    return chosen;
}

} // namespace vexlo::reference
