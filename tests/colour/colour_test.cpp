/*
 * Tests the colour stages: integer RGB-to-YUV conversion, the nearest-palette search with its tie
 * rule, the tone curve, and then the stages run over whole planes. StageFixture owns one heap set
 * of crop and planes and runs the stages in the order the pipeline needs. SeparateChannels fills
 * the red, green and blue planes from the crop, a dither stage rewrites those planes in place, and
 * MapToC64Colours writes palette colours into the colour plane. Every stage reports through a
 * recording reporter, so the tests also check the exact sequence of status and progress lines that
 * each stage produces.
 */
#include "colour/dither.h"
#include "colour/palette.h"
#include "colour/palettes.h"
#include "colour/status_texts.h"
#include "colour/tone.h"
#include "support/recording.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexlo {
namespace {

TEST(Palette, YuvOfEveryEntry) {
    // Expected Y, U and V of each of the sixteen classic entries, in index order.
    const Yuv expected[16] = {{16, 128, 128},  {235, 128, 128}, {79, 112, 160},  {155, 143, 95},
                              {94, 164, 150},  {125, 91, 105},  {63, 176, 125},  {186, 79, 130},
                              {94, 96, 153},   {66, 98, 141},   {125, 112, 160}, {79, 128, 128},
                              {116, 128, 128}, {186, 91, 105},  {116, 176, 125}, {156, 128, 128}};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(RgbToYuv(C64Palette[i]), expected[i]) << i;
}

TEST(Palette, YuvIsFlooredNotTruncatedNorFloatingPoint) {
    // A negative V numerator must be floored toward minus infinity; truncating toward zero would
    // give a V one higher.
    EXPECT_EQ(RgbToYuv(PackRgb(0, 150, 110)), (Yuv{102, 132, 64})); // V numerator -63010
    // An exact division, where a floating-point result could land just below the whole number and
    // floor one lower.
    EXPECT_EQ(RgbToYuv(PackRgb(2, 156, 19)).Y, 97);                 // Y numerator exactly 81000
    EXPECT_EQ(RgbToYuv(0xFF000000u | PackRgb(2, 156, 19)).Y, 97);   // the top byte is ignored
}

TEST(Palette, NearestColourCases) {
    struct Case {
        RGB24 colour;
        bool useYuv;
        RGB24 expected;
    };
    const Case cases[] = {
        {PackRgb(140, 140, 140), false, 0x757575}, // RGB tie 69/69 between 12 and 15: lower index
        {PackRgb(35, 35, 35), false, 0x000000},    // RGB tie 105/105 between 0 and 9
        {PackRgb(0, 150, 110), true, 0x6EB7C1},    // YUV tie 7782/7782 between 3 and 5
        {PackRgb(18, 52, 86), true, 0x332799},     {PackRgb(18, 52, 86), false, 0x4A4A4A},
        {PackRgb(255, 0, 0), true, 0x7E352B},      {PackRgb(255, 0, 0), false, 0x7E352B},
        {PackRgb(0, 255, 0), true, 0x5CA035},      {PackRgb(0, 255, 0), false, 0x5CA035},
        {PackRgb(0, 0, 255), true, 0x332799},      {PackRgb(0, 0, 255), false, 0x332799},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C64Palette[NearestPaletteIndex(c.colour, c.useYuv, PaletteChoice::Classic)], c.expected)
            << std::hex << c.colour;
    // Both distances are checked directly so the YUV tie case above is a real tie and not a near
    // miss.
    EXPECT_EQ(YuvColourDistance(PackRgb(0, 150, 110), C64Palette[3]), 7782u);
    EXPECT_EQ(YuvColourDistance(PackRgb(0, 150, 110), C64Palette[5]), 7782u);
    // Every entry is at distance zero from itself, so each must map back to its own index under
    // either metric.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(NearestPaletteIndex(C64Palette[i], true, PaletteChoice::Classic), i);
        EXPECT_EQ(NearestPaletteIndex(C64Palette[i], false, PaletteChoice::Classic), i);
    }
}

TEST(Tone, AdjustToneCases) {
    struct Case {
        int channel, offset, brightness, contrast, expected;
    };
    // The expected values show the curve's rules: contrast -100 flattens everything to 128,
    // contrast beyond that inverts about 128 (0 gives 255, 255 gives 1), brightness of ±256 pins
    // to 0 or 255, offset plus 230 clamps at 255, and an offset and brightness of equal size and
    // opposite sign cancel.
    const Case cases[] = {
        {37, 0, 0, 0, 37},    {200, 0, 0, -100, 128}, {127, 0, 0, 50, 127},   {129, 0, 0, 50, 129},
        {0, 0, 0, -200, 255}, {255, 0, 0, -200, 1},   {128, 0, 0, -200, 128}, {0, 0, 256, 0, 255},
        {255, 0, -256, 0, 0}, {150, 0, 0, 256, 206},  {230, 50, 0, 0, 255},   {77, 256, -256, 0, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustTone(c.channel, c.offset, c.brightness, c.contrast), c.expected)
            << c.channel << " " << c.offset << " " << c.brightness << " " << c.contrast;
}

// The crop and the planes the colour stages work on; about 0.5 MB, so on the heap.
struct ColourPlanes {
    CropPixels SourceCrop{};
    // The planes reach past PicturePixels; the error-diffusion tests read those spare entries
    // after a run.
    Plane RedPlane{};
    Plane GreenPlane{};
    Plane BluePlane{};
    Plane C64ColourPlane{};

    // Bundles the three planes so a stage given it changes these planes themselves, as the dither
    // tests read back.
    ChannelPlanes Channels() { return {RedPlane, GreenPlane, BluePlane}; }
};

struct StageFixture : ::testing::Test {
    std::unique_ptr<ColourPlanes> state = std::make_unique<ColourPlanes>();
    testing::RecordingReporter reporter;
    // Default settings leave channels unchanged, which the separation test relies on for green and
    // blue.
    ToneSettings tone;
    bool useYuv = true; // the default options measure by YUV

    void FillCrop(RGB24 colour) { state->SourceCrop.fill(colour); }
    void SeparateCrop() { SeparateChannels(state->SourceCrop, tone, state->Channels(), reporter); }
    void MapPlanes() {
        MapToC64Colours(state->RedPlane, state->GreenPlane, state->BluePlane, state->C64ColourPlane, useYuv,
                        PaletteChoice::Classic, reporter);
    }
    // Each stage records one status line, a progress call for every row 0 to 167 and a final reset
    // to 0.
    std::vector<std::string> ExpectedRows(const std::string& status) {
        std::vector<std::string> lines{"SetStatusText \"" + status + "\""};
        for (int y = 0; y < 168; ++y)
            lines.push_back("SetProgress " + std::to_string(y));
        lines.push_back("SetProgress 0");
        return lines;
    }
};

TEST_F(StageFixture, SeparateChannelsAppliesOneChannelOffsetAndReports) {
    for (int i = 0; i < PicturePixels; ++i)
        state->SourceCrop[i] = PackRgb(i % 256, (i / 7) % 256, 240);
    tone.RedOffset = 50;
    SeparateCrop();
    for (int i = 0; i < PicturePixels; ++i) {
        // Only red gets the offset, clamped: a red of 250 becomes 255, not 300.
        ASSERT_EQ(state->RedPlane[i], std::min(255, i % 256 + 50));
        ASSERT_EQ(state->GreenPlane[i], (i / 7) % 256);
        ASSERT_EQ(state->BluePlane[i], 240);
    }
    EXPECT_EQ(reporter.Lines, ExpectedRows(SeparatingStatusText));
}

TEST_F(StageFixture, BayerMatrixIsReadWithXFirst) {
    EXPECT_EQ(BayerMatrix[0][0], 1);
    EXPECT_EQ(BayerMatrix[1][0], 13);
    EXPECT_EQ(BayerMatrix[0][1], 9);
    EXPECT_EQ(BayerMatrix[3][0], 16);
    EXPECT_EQ(BayerMatrix[3][3], 6);
    state->RedPlane[PlaneIndex(3, 0)] = 10;
    state->GreenPlane[PlaneIndex(0, 0)] = 255;
    // Red 10 under threshold 16 drops to 0 and green 255 under threshold 1 becomes 252; with the
    // matrix read as [y][x] these cells would get other thresholds and other results.
    OrderedDitherPixel(state->Channels(), 3, 0, 4);
    OrderedDitherPixel(state->Channels(), 0, 0, 3);
    EXPECT_EQ(state->RedPlane[PlaneIndex(3, 0)], 0);
    EXPECT_EQ(state->GreenPlane[PlaneIndex(0, 0)], 252);
}

TEST_F(StageFixture, OrderedDitherOfWhite) {
    for (int strength : {3, 4}) { // "Ordered Dither 1" and "2"
        FillCrop(0xFFFFFF);
        // The fixture is shared by both strengths, so the first pass's lines are cleared.
        reporter.Lines.clear();
        SeparateCrop();
        OrderedDither(state->Channels(), strength, reporter);
        MapPlanes();
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 144; ++x) {
                const int threshold = BayerMatrix[x & 3][y & 3];
                // Strength 4 turns white into grey at every cell with threshold 12 or more,
                // strength 3 only where it is 16.
                const bool grey = strength == 4 ? threshold >= 12 : threshold == 16;
                ASSERT_EQ(static_cast<RGB24>(state->C64ColourPlane[PlaneIndex(x, y)]),
                          grey ? 0xA3A3A3u : 0xFFFFFFu)
                    << x << "," << y;
            }
        // The three stages report one after another: separation, dithering, mapping.
        auto expected = ExpectedRows(SeparatingStatusText);
        for (const auto* text : {OrderedDitherStatusText, MappingStatusText}) {
            auto more = ExpectedRows(text);
            expected.insert(expected.end(), more.begin(), more.end());
        }
        EXPECT_EQ(reporter.Lines, expected);
    }
}

TEST_F(StageFixture, ErrorDiffusionOfUniformGrey) {
    FillCrop(PackRgb(100, 100, 100));
    SeparateCrop();
    // Pixel (0, 0) alone, by hand: grey 0x757575, error -17, quarter -4.
    const RGB24 first = PlaneColour(state->RedPlane, state->GreenPlane, state->BluePlane, 0);
    DiffuseError(state->Channels(), 0, 0,
                 C64Palette[NearestPaletteIndex(first, useYuv, PaletteChoice::Classic)], first);
    EXPECT_EQ(state->RedPlane[0], 0x75);
    // Green and blue pass two quarters (-8) to the next pixel, while red passes its two quarters
    // two pixels on, so red at x + 1 stays 100.
    EXPECT_EQ(state->GreenPlane[1], 92);
    EXPECT_EQ(state->BluePlane[1], 92);
    EXPECT_EQ(state->RedPlane[1], 100);
    EXPECT_EQ(state->RedPlane[2], 92);
    for (Plane* plane : {&state->RedPlane, &state->GreenPlane, &state->BluePlane}) {
        // The pixel below and the one below-left each take one quarter, 100 - 4.
        EXPECT_EQ((*plane)[PlaneIndex(0, 1)], 96);
        EXPECT_EQ((*plane)[PlaneIndex(143, 0)], 96); // below-left of x = 0 wraps to the row's end
    }
    // After the diffused -8 the next pixel maps to a darker grey than the first, which is how two
    // greys get mixed.
    EXPECT_EQ(C64Palette[NearestPaletteIndex(PackRgb(100, 92, 92), useYuv, PaletteChoice::Classic)],
              0x4A4A4Au);
}

TEST_F(StageFixture, ErrorDiffusionEdgesAndMapping) {
    for (int i = 0; i < PicturePixels; ++i)
        state->SourceCrop[i] = PackRgb((i * 37) % 256, (i * 11) % 256, (i * 5) % 256);
    SeparateCrop();
    Plane redBefore = state->RedPlane;
    // Red from x = 142 goes to (0, y + 1); green from x = 143 to (0, y + 1).
    const RGB24 current =
        PlaneColour(state->RedPlane, state->GreenPlane, state->BluePlane, PlaneIndex(142, 5));
    // Black as the chosen colour makes the error the current colour itself, so red's quarter is
    // RedOf(current) / 4.
    const RGB24 chosen = 0x000000;
    DiffuseError(state->Channels(), 142, 5, chosen, current);
    // The receiving pixel gains two quarters, clamped at 255.
    EXPECT_EQ(state->RedPlane[PlaneIndex(0, 6)],
              std::min(255, redBefore[PlaneIndex(0, 6)] + 2 * (RedOf(current) / 4)));

    reporter.Lines.clear();
    SeparateCrop();
    ErrorDiffusionDither(state->Channels(), useYuv, PaletteChoice::Classic, reporter);
    // Snapshot of the dithered planes, taken before mapping reads them.
    const Plane red = state->RedPlane, green = state->GreenPlane, blue = state->BluePlane;
    MapPlanes();
    for (int i = 0; i < PicturePixels; ++i) {
        // Error diffusion already leaves each pixel a palette colour, so mapping must reproduce it
        // exactly.
        ASSERT_EQ(static_cast<RGB24>(state->C64ColourPlane[i]), PlaneColour(red, green, blue, i)) << i;
        // Because each mapped colour is a palette entry, the YUV and RGB searches must agree on
        // it.
        ASSERT_EQ(
            NearestPaletteIndex(static_cast<RGB24>(state->C64ColourPlane[i]), true, PaletteChoice::Classic),
            NearestPaletteIndex(static_cast<RGB24>(state->C64ColourPlane[i]), false, PaletteChoice::Classic));
    }
    // Error spilled below the last row lands in the spare entries and must still lie within 0 to
    // 255.
    for (int i = PicturePixels; i < PicturePixels + 144; ++i) {
        EXPECT_GE(state->RedPlane[i], 0);
        EXPECT_LE(state->RedPlane[i], 255);
    }
    auto expected = ExpectedRows(SeparatingStatusText);
    for (const auto* text : {ErrorDiffusionStatusText, MappingStatusText}) {
        auto more = ExpectedRows(text);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    EXPECT_EQ(reporter.Lines, expected);
}

// A crop of one palette colour has zero error everywhere, so nothing moves.
TEST_F(StageFixture, ErrorDiffusionLeavesOnePaletteColourAlone) {
    FillCrop(C64Palette[5]);
    SeparateCrop();
    ErrorDiffusionDither(state->Channels(), useYuv, PaletteChoice::Classic, reporter);
    MapPlanes();
    for (int i = 0; i < PicturePixels; ++i)
        ASSERT_EQ(static_cast<RGB24>(state->C64ColourPlane[i]), C64Palette[5]);
    // The spare entries past the picture receive no error and stay at their initial 0.
    for (int i = PicturePixels; i < PlaneEntries; ++i)
        ASSERT_EQ(state->GreenPlane[i], 0);
}

} // namespace
} // namespace vexlo
