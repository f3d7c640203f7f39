/*
 * Tests the HiFli converter: the order of the 120 colour pairs, how RenderCell picks each pixel
 * and packs its bytes, and whole conversions. Each test paints palette indices into a heap-held
 * Conversion through StateWithPicture, then renders one cell or converts the whole picture through
 * Convert. The fast converter is checked against the reference one on crafted ties and noise:
 * reporter lines, display calls, the three planes, memory and image error must all match. A second
 * conversion of the same state must repeat the first exactly.
 */
#include "colour/palette.h"
#include "hifli/hifli.h"
#include "reference/reference_conversion.h"
#include "support/recording.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace vexlo {
namespace {

using testing::RecordingDisplay;
using testing::RecordingReporter;

// What one conversion reads and writes; about 0.7 MB, so on the heap.
struct Conversion {
    Plane C64ColourPlane{};
    Plane FinalPlane{};
    Plane OverlayLayerPlane{};
    Plane HiresLayerPlane{};
    C64Memory Memory{};
    HiFliScratch HiFli{};

    // Tests render through the value returned here and then read the results from these members,
    // so they rely on it reaching FinalPlane, the two layer planes and Memory.
    HiFliPicture Picture() { return {FinalPlane, OverlayLayerPlane, HiresLayerPlane, Memory}; }
};

// colourAt gives a palette index from 0 to 15 for each pixel of the 144 x 168 picture, and each
// index is stored as that colour's Classic palette word; the other planes keep their zero start.
std::unique_ptr<Conversion> StateWithPicture(const std::function<int(int, int)>& colourAt) {
    auto state = std::make_unique<Conversion>();
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            state->C64ColourPlane[PlaneIndex(x, y)] = static_cast<std::int32_t>(C64Palette[colourAt(x, y)]);
    return state;
}

// This uses PaletteChoice::Classic, the palette StateWithPicture paints with, and returns the
// overlay colour the conversion chose.
int Convert(Conversion& state, bool yuv, ProgressReporter& reporter, PreviewDisplay& display) {
    return ConvertHiFli(state.C64ColourPlane, yuv, PaletteChoice::Classic, state.Picture(), state.HiFli,
                        reporter, display);
}

// Pairs run a < b in order: (0,1) is 0, (0,15) is 14 and (1,2) is 15, which gives 16 * 15 / 2 =
// 120 pairs.
TEST(ColourPairs, LexicographicWithIndexRule) {
    int j = 0;
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b) {
            EXPECT_EQ(ColourPairs[j].First, a);
            EXPECT_EQ(ColourPairs[j].Second, b);
            EXPECT_EQ(ColourPairIndex(a, b), j);
            ++j;
        }
    EXPECT_EQ(j, 120);
}

TEST(RenderCell, TieRules) {
    struct Case {
        std::uint32_t dA, dB, dO;
        PixelOutcome expected;
    };
    // The table gives these rules. A tie between the two colours goes to the second. A tie between
    // the second colour and the overlay goes to the overlay. A tie between the first colour and
    // the overlay alone goes to the first. A three-way tie goes to the overlay.
    const Case cases[] = {
        {5, 5, 9, PixelOutcome::SecondColour}, {5, 5, 5, PixelOutcome::Overlay},
        {5, 9, 5, PixelOutcome::FirstColour},  {9, 5, 5, PixelOutcome::Overlay},
        {5, 5, 4, PixelOutcome::Overlay},      {4, 9, 3, PixelOutcome::Overlay},
        {4, 9, 6, PixelOutcome::FirstColour},  {9, 4, 6, PixelOutcome::SecondColour},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecidePixel(c.dA, c.dB, c.dO), c.expected) << c.dA << c.dB << c.dO;
}

TEST(RenderCell, DistanceModeDecidesABlackPixel) {
    // Black is nearer colour 2 by RGB (222 < 243) but nearer colour 6 by YUV (9044 < 10498), so
    // the same cell takes the other colour in each mode.
    EXPECT_EQ(PaletteDistance(false, 0, 2), 222u);
    EXPECT_EQ(PaletteDistance(false, 0, 6), 243u);
    EXPECT_EQ(PaletteDistance(true, 0, 2), 10498u);
    EXPECT_EQ(PaletteDistance(true, 0, 6), 9044u);
    for (bool yuv : {false, true}) {
        auto state = StateWithPicture([](int, int) { return 0; });
        RenderCell(state->C64ColourPlane, state->Picture(), 2, 6, 1, 0, 0, yuv);
        // Set bitmap bits mark the first colour: RGB picks colour 2 (0xFF), while YUV picks colour
        // 6 (0x00).
        EXPECT_EQ(state->Memory[0x6058], yuv ? 0x00 : 0xFF);
        EXPECT_EQ(static_cast<RGB24>(state->FinalPlane[0]), yuv ? C64Palette[6] : C64Palette[2]);
        // The screen byte packs the pair with the first colour in the high nibble: 2 and 6 give
        // 0x26.
        EXPECT_EQ(state->Memory[0x400B], 0x26);
    }
}

TEST(RenderCell, OverlayEqualToSecondColourTakesTheSpriteBit) {
    auto state = StateWithPicture([](int x, int) { return x < 4 ? 1 : 15; });
    // cell column 3: sprite column 1, byte 0
    RenderCell(state->C64ColourPlane, state->Picture(), 1, 15, 15, 24, 1, true);
    EXPECT_EQ(state->Memory[BitmapByteAddress(24, 1)], 0x00);
    EXPECT_EQ(state->Memory[0x6103], 0xFF); // all eight pixels are 15 = b = overlay
    RenderCell(state->C64ColourPlane, state->Picture(), 1, 15, 15, 0, 1, true);
    // Pixels 0..3 are colour 1, the first colour, so they set the high bitmap bits. Pixels 4..7
    // are 15, both the second colour and the overlay, so they take the sprite bits 0x0F.
    EXPECT_EQ(state->Memory[BitmapByteAddress(0, 1)], 0xF0);
    EXPECT_EQ(state->Memory[SpriteByteAddress[1][0]], 0x0F);
    EXPECT_EQ(state->Memory[ScreenByteAddress(0, 1)], 0x1F);
    EXPECT_EQ(static_cast<RGB24>(state->HiresLayerPlane[PlaneIndex(7, 1)]), C64Palette[15]);
    EXPECT_EQ(static_cast<RGB24>(state->OverlayLayerPlane[PlaneIndex(7, 1)]), C64Palette[15]);
    EXPECT_EQ(CellError(state->C64ColourPlane, 1, 15, 15, 0, 1, true), 0u);
    // Pair (1,2) also costs nothing, because the overlay 15 covers every pixel that colour 2
    // misses.
    EXPECT_EQ(CellError(state->C64ColourPlane, 1, 2, 15, 0, 1, true), 0u);
    EXPECT_GT(CellError(state->C64ColourPlane, 2, 3, 4, 0, 1, true), 0u);
}

struct Outcome {
    RecordingReporter reporter;
    RecordingDisplay display;
};

// Both converters must start from equal copies. ConvertedImageError reads the fast run's scratch,
// while the reference error is worked out again from the planes.
void ExpectSameConversion(Conversion& fast, Conversion& plain, bool yuv) {
    Outcome fastOutcome, plainOutcome;
    const int fastOverlay = Convert(fast, yuv, fastOutcome.reporter, fastOutcome.display);
    const int plainOverlay =
        reference::ConvertHiFli(plain.C64ColourPlane, yuv, PaletteChoice::Classic, plain.Picture(),
                                plainOutcome.reporter, plainOutcome.display);
    EXPECT_EQ(fastOutcome.reporter.Lines, plainOutcome.reporter.Lines);
    EXPECT_EQ(fastOutcome.display.Calls, plainOutcome.display.Calls);
    EXPECT_EQ(fastOverlay, plainOverlay);
    EXPECT_TRUE(fast.FinalPlane == plain.FinalPlane);
    EXPECT_TRUE(fast.OverlayLayerPlane == plain.OverlayLayerPlane);
    EXPECT_TRUE(fast.HiresLayerPlane == plain.HiresLayerPlane);
    EXPECT_TRUE(fast.Memory == plain.Memory);
    EXPECT_EQ(ConvertedImageError(fast.HiFli, fastOverlay),
              reference::ImageError(plain.C64ColourPlane, plain.FinalPlane, yuv));
}

TEST(ConvertHiFli, AllOneColourUsesPairZeroK) {
    for (int k : {0, 7}) {
        auto state = StateWithPicture([k](int, int) { return k; });
        Outcome outcome;
        EXPECT_EQ(Convert(*state, true, outcome.reporter, outcome.display), 0);
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 144; x += 8) {
                // On a plain picture each cell takes pair (0,k). For k = 0 that is pair (0,1) with
                // every pixel the first colour; for k = 7 the screen byte is 0x07 and every pixel
                // is the second colour.
                ASSERT_EQ(state->Memory[ScreenByteAddress(x, y)], k == 0 ? 0x01 : k);
                ASSERT_EQ(state->Memory[BitmapByteAddress(x, y)], k == 0 ? 0xFF : 0x00);
                ASSERT_EQ(state->Memory[SpriteByteAddress[y][x / 24] + (x >> 3) - 3 * (x / 24)], 0);
            }
        for (int i = 0; i < PicturePixels; ++i)
            ASSERT_EQ(static_cast<RGB24>(state->OverlayLayerPlane[i]), C64Palette[15]);
        EXPECT_EQ(outcome.reporter.Lines[outcome.reporter.Lines.size() - 172],
                  "SetStatusText \"Rendering HiFli Image using Sprite overlay col 0\"");
        int nonZero = 0;
        for (int a = VicBankStart; a < VicBankStart + VicBankSize; ++a)
            nonZero += state->Memory[a] != 0;
        // The 3024 is 18 columns of cells times 168 rows. For k = 0 both the screen and the bitmap
        // byte of each cell are non-zero, but for k = 7 only the screen byte is.
        EXPECT_EQ(nonZero, (k == 0 ? 3024 * 2 : 3024) + 64 + 56);
    }
}

// Pictures that force ties: equal pass totals, equal pair errors, equal pixel distances.
TEST(ConvertHiFli, FastEqualsPlainOnCraftedTies) {
    // The fixed seed keeps the noise picture the same on every run.
    std::mt19937 random(1234);
    const std::vector<std::function<int(int, int)>> pictures = {
        // at most two colours per cell: every overlay colour totals 0
        [](int x, int y) { return ((x / 8 + y) % 2 == 0) ? ((x & 1) ? 3 : 9) : ((x & 2) ? 12 : 6); },
        // three colours per cell with grey steps: many equal pair errors
        [](int x, int y) { return (x + y) % 3 == 0 ? 11 : ((x + y) % 3 == 1 ? 12 : 15); },
        // colours 3 and 5 and 10 and 2 with symmetric neighbours
        [](int x, int y) {
            return std::array<int, 4>{2, 10, 3, 5}[(x ^ y) & 3];
        },
        // random noise over all 16
        [&random](int, int) { return static_cast<int>(random() % 16); },
    };
    for (bool yuv : {true, false})
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            SCOPED_TRACE(::testing::Message() << "picture " << p << " yuv " << yuv);
            auto fast = StateWithPicture(pictures[p]);
            // The copy is taken before either conversion, so both converters read the same picture
            // into zeroed outputs.
            auto plain = std::make_unique<Conversion>(*fast);
            ExpectSameConversion(*fast, *plain, yuv);
        }
}

TEST(ConvertHiFli, TwoRunsAreIdentical) {
    auto state = StateWithPicture([](int x, int y) { return (x * 7 + y * 3) % 16; });
    Outcome first, second;
    Convert(*state, true, first.reporter, first.display);
    const auto memory = state->Memory;
    const auto finalPlane = state->FinalPlane;
    // This second run starts from the first run's outputs, so it passes only if nothing left in
    // memory, the planes or the scratch changes the result.
    Convert(*state, true, second.reporter, second.display);
    EXPECT_TRUE(memory == state->Memory);
    EXPECT_TRUE(finalPlane == state->FinalPlane);
    EXPECT_EQ(first.reporter.Lines, second.reporter.Lines);
    EXPECT_EQ(first.display.Calls, second.display.Calls);
}

} // namespace
} // namespace vexlo
