// The fitted dither: the fast version against the plain one (on photos in tests/io too), the picture it
// leaves (a valid hires FLI picture under the overlay, shown by every preview as the C64 shows it), pictures
// the format can show exactly, and what a "Preview Only" run leaves alone.

#include "c64/shown_picture.h"
#include "core/converter.h"
#include "hifli/fitted_dither.h"
#include "hifli/hifli.h"
#include "quality/picture_quality.h"
#include "reference/fitted_reference.h"
#include "reference/reference_conversion.h"
#include "support/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace vexlo {
namespace {

using testing::RecordingDisplay;
using testing::RecordingReporter;

std::unique_ptr<ConverterState> StateWithCrop(const std::function<RGB24(int, int)>& colourAt) {
    auto state = std::make_unique<ConverterState>();
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            state->SourceCrop[PlaneIndex(x, y)] = colourAt(x, y);
    return state;
}

// Smooth colour gradients with a little noise: every stage has something to decide.
RGB24 NoisyGradient(int x, int y) {
    static std::mt19937 random(5);
    const int noise = static_cast<int>(random() % 24) - 12;
    const auto channel = [&](int v) { return std::clamp(v + noise, 0, 255); };
    return PackRgb(channel(x * 255 / 143), channel(y * 255 / 167), channel(255 - (x + y) * 255 / 311));
}

ConversionOptions FittedOptions(PaletteChoice palette) {
    ConversionOptions options;
    options.DitherMode = DitherMode::Fitted;
    options.Palette = palette;
    return options;
}

TEST(FittedDither, FastEqualsPlain) {
    struct Case {
        const char* Name;
        std::function<RGB24(int, int)> ColourAt;
        PaletteChoice Palette;
    };
    const Case cases[] = {
        {"noisy gradient, colodore", NoisyGradient, PaletteChoice::Colodore},
        {"rings, pepto",
         [](int x, int y) {
             const int d = ((x - 60) * (x - 60) + (y - 90) * (y - 90)) / 40;
             return PackRgb(d * 7 % 256, d * 3 % 256, 255 - d % 256);
         },
         PaletteChoice::Pepto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto state = StateWithCrop(c.ColourAt);
        NullProgressReporter quiet;
        NullPreviewDisplay noDisplay;
        ConversionOptions options = FittedOptions(c.Palette);
        options.PreviewOnly = true;
        RunProcess(*state, options, quiet, noDisplay);
        const fitted::FittedPicture plain =
            reference::FitHiFli(state->RedPlane, state->GreenPlane, state->BluePlane, c.Palette);
        // One thread, then two: the second thread shares the work, not the result.
        for (const bool twoThreads : {false, true}) {
            SCOPED_TRACE(twoThreads ? "two threads" : "one thread");
            if (twoThreads) {
                state->Worker.Start();
                ASSERT_NE(state->Worker.Get(), nullptr);
                RunProcess(*state, options, quiet, noDisplay);
            }
            const fitted::FittedPicture& fast = state->HiFli.Fitted.Best;
            EXPECT_EQ(fast.Overlay, plain.Overlay);
            EXPECT_TRUE(fast.First == plain.First);
            EXPECT_TRUE(fast.Second == plain.Second);
            EXPECT_TRUE(fast.Codes == plain.Codes);
        }
    }
}

// The distance the mapping minimises: CIEDE2000 between two linear colours (in 1/4095ths).
double Ciede2000Between(const std::array<double, 3>& first, const std::array<double, 3>& second) {
    const auto lab = [](const std::array<double, 3>& c) {
        return quality::LinearRgbToLab(c[0] / fitted::LinearScale, c[1] / fitted::LinearScale,
                                       c[2] / fitted::LinearScale);
    };
    return quality::Ciede2000(lab(first), lab(second));
}

std::array<fitted::LinearRgb, 16> ColodoreInLinearLight() {
    std::array<fitted::LinearRgb, 16> palette;
    for (int c = 0; c < 16; ++c) {
        const RGB24 colour = ColodorePalette[c];
        palette[c] = {fitted::LinearOfSrgb[RedOf(colour)], fitted::LinearOfSrgb[GreenOf(colour)],
                      fitted::LinearOfSrgb[BlueOf(colour)]};
    }
    return palette;
}

TEST(FittedDither, GamutMappingFindsTheNearestMixOfThePalette) {
    // Crops of one colour each (their blur is the colour itself): colours no mix of the palette
    // reaches move to the nearest mix, found here by trying mixes of every three palette colours
    // in steps of 1/40, nearest in CIEDE2000; a mix moves no further, and colours inside the hull
    // stay. How far each lay outside comes back with it.
    const std::array<fitted::LinearRgb, 16> palette = ColodoreInLinearLight();
    auto target = std::make_unique<std::array<fitted::LinearRgb, PicturePixels>>();
    auto rows = std::make_unique<std::array<fitted::LinearRgb, PicturePixels>>();
    auto beyondHull = std::make_unique<std::array<float, PicturePixels>>();
    const auto mapped = [&](fitted::LinearRgb colour) {
        target->fill(colour);
        fitted::MapIntoGamut(palette, *target, *beyondHull, *rows);
        for (const fitted::LinearRgb& pixel : *target)
            EXPECT_TRUE(pixel.R == (*target)[0].R && pixel.G == (*target)[0].G && pixel.B == (*target)[0].B);
        return (*target)[0];
    };
    const auto asArray = [](fitted::LinearRgb c) {
        return std::array<double, 3>{double(c.R), double(c.G), double(c.B)};
    };

    const fitted::LinearRgb insideColours[] = {palette[0], palette[1], palette[7], {1200, 1100, 1000}};
    for (const fitted::LinearRgb& colour : insideColours) {
        const fitted::LinearRgb result = mapped(colour);
        EXPECT_TRUE(result.R == colour.R && result.G == colour.G && result.B == colour.B)
            << colour.R << "," << colour.G << "," << colour.B;
        EXPECT_EQ((*beyondHull)[0], 0.0f);
    }

    const fitted::LinearRgb outsideColours[] = {
        {0, 0, 4095}, {0, 4095, 0}, {4095, 1000, 0}, {300, 2200, 3900}};
    constexpr int Steps = 40;
    for (const fitted::LinearRgb& colour : outsideColours) {
        SCOPED_TRACE(std::to_string(colour.R) + "," + std::to_string(colour.G) + "," +
                     std::to_string(colour.B));
        const auto source = asArray(colour);
        double nearestMix = 1e9;
        for (int i = 0; i < 16; ++i)
            for (int j = i + 1; j < 16; ++j)
                for (int k = j + 1; k < 16; ++k)
                    for (int a = 0; a <= Steps; ++a)
                        for (int b = 0; a + b <= Steps; ++b) {
                            std::array<double, 3> mix;
                            const auto channel = [&](std::int32_t fitted::LinearRgb::*c) {
                                return (a * (palette[i].*c) + b * (palette[j].*c) +
                                        (Steps - a - b) * (palette[k].*c)) /
                                       double(Steps);
                            };
                            mix = {channel(&fitted::LinearRgb::R), channel(&fitted::LinearRgb::G),
                                   channel(&fitted::LinearRgb::B)};
                            nearestMix = std::min(nearestMix, Ciede2000Between(source, mix));
                        }
        const fitted::LinearRgb result = mapped(colour);
        const double distance = Ciede2000Between(source, asArray(result));
        EXPECT_GT(distance, 1.0) << "the colour is outside the hull";
        EXPECT_LE(distance, nearestMix * 1.01) << "within 1 % of the nearest mix tried";
        EXPECT_NEAR((*beyondHull)[0], distance, 0.02 * distance);
        const fitted::LinearRgb again = mapped(result);
        EXPECT_LE(std::abs(again.R - result.R) + std::abs(again.G - result.G) + std::abs(again.B - result.B),
                  3)
            << "a mix of the palette stays where it is";
    }
}

TEST(FittedDither, OwnErrorPenaltyFadesWhereTheCropLiesBeyondTheHull) {
    // Inside the hull each pixel's own error weighs PixelPenalty times its perceptual weight; a
    // quarter of a CIEDE2000 unit beyond, half as much; far beyond, next to nothing.
    const std::array<fitted::LinearRgb, 16> palette = ColodoreInLinearLight();
    auto target = std::make_unique<std::array<fitted::LinearRgb, PicturePixels>>();
    auto rows = std::make_unique<std::array<fitted::LinearRgb, PicturePixels>>();
    auto beyondHull = std::make_unique<std::array<float, PicturePixels>>();
    auto weights = std::make_unique<std::array<fitted::ColourWeight, PicturePixels>>();
    auto penalties = std::make_unique<std::array<fitted::ColourWeight, PicturePixels>>();
    const auto penaltyShare = [&](fitted::LinearRgb colour) {
        target->fill(colour);
        fitted::MapIntoGamut(palette, *target, *beyondHull, *rows);
        fitted::MakeColourWeights(*target, *beyondHull, *weights, *penalties, *rows);
        const fitted::ColourWeight &w = (*weights)[PicturePixels / 2], &p = (*penalties)[PicturePixels / 2];
        return double(p.RR + p.GG + p.BB) / (fitted::PixelPenalty * (w.RR + w.GG + w.BB));
    };
    EXPECT_EQ(penaltyShare({1200, 1100, 1000}), 1.0);
    const double saturatedGreen = penaltyShare({0, 4095, 0});
    EXPECT_GT((*beyondHull)[0], 10.0f);
    const double fade = fitted::PenaltyFade / (fitted::PenaltyFade + (*beyondHull)[0]);
    EXPECT_NEAR(saturatedGreen, fade, 0.1 * fade) << "each weight rounded on its own";
    EXPECT_LT(saturatedGreen, 0.03);
}

TEST(FittedDither, LeavesAValidPictureThatEveryPreviewShowsAsTheC64Does) {
    for (PaletteChoice palette : {PaletteChoice::Colodore, PaletteChoice::Classic}) {
        auto state = StateWithCrop(NoisyGradient);
        NullProgressReporter quiet;
        NullPreviewDisplay noDisplay;
        RunProcess(*state, FittedOptions(palette), quiet, noDisplay);
        const fitted::FittedPicture& picture = state->HiFli.Fitted.Best;
        const PaletteColours& colours = ColoursOf(palette);
        const int overlay = picture.Overlay;
        ASSERT_EQ(state->TemplateOverlayColour, overlay);
        for (int cell = 0; cell < CellCount; ++cell) {
            ASSERT_LT(picture.First[cell], picture.Second[cell]);
            ASSERT_NE(picture.First[cell], overlay);
            ASSERT_NE(picture.Second[cell], overlay);
        }
        for (int y = 0; y < PictureRows; ++y)
            for (int x = 0; x < PictureColumns; ++x) {
                const int i = PlaneIndex(x, y), cell = y * CellsPerRow + x / 8, code = picture.Codes[i];
                ASSERT_TRUE(code == picture.First[cell] || code == picture.Second[cell] || code == overlay);
                const RGB24 shown = colours[ShownColourCode(state->Memory, overlay, x, y)];
                ASSERT_EQ(static_cast<RGB24>(state->FinalPlane[i]), shown) << x << "," << y;
                ASSERT_EQ(static_cast<RGB24>(state->C64ColourPlane[i]), shown);
                const bool sprite = code == overlay;
                ASSERT_EQ(static_cast<RGB24>(state->OverlayLayerPlane[i]), sprite         ? colours[overlay]
                                                                           : overlay == 0 ? colours[15]
                                                                                          : 0u);
                ASSERT_EQ(static_cast<RGB24>(state->HiresLayerPlane[i]),
                          colours[sprite ? picture.Second[cell] : code]);
            }
        EXPECT_TRUE(std::equal(state->RawBuffer.begin(), state->RawBuffer.end(),
                               state->Memory.begin() + VicBankStart));
        EXPECT_EQ(state->ConversionReady, 1u);
        EXPECT_EQ(ConvertedImageError(state->HiFli, overlay), 0u);
        EXPECT_EQ(reference::ImageError(state->C64ColourPlane, state->FinalPlane, true), 0u)
            << "the C64 colour picture is the final picture";
    }
}

TEST(FittedDither, APictureTheFormatCanShowComesBackUnchanged) {
    // Two colours per cell from the colodore palette, and a third one anywhere: exactly what the
    // format shows with that third colour as the overlay.
    const auto colourAt = [](int x, int y) {
        if ((x * 7 + y * 13) % 29 == 0) return ColodorePalette[7];
        const int cell = y * CellsPerRow + x / 8;
        const int first = cell % 7, second = 8 + cell % 5;
        return ColodorePalette[(x + y / 3) % 3 == 0 ? first : second];
    };
    auto state = StateWithCrop(colourAt);
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    RunProcess(*state, FittedOptions(PaletteChoice::Colodore), quiet, noDisplay);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            ASSERT_EQ(static_cast<RGB24>(state->FinalPlane[PlaneIndex(x, y)]), colourAt(x, y))
                << x << "," << y;
    EXPECT_EQ(state->TemplateOverlayColour, 7);
    // The error vexlo --json reports for it: none.
    EXPECT_EQ(fitted::FinishedError(state->HiFli.Fitted), 0);
}

// The reported error follows what the picture shows: a photo the format cannot show has some, and
// more with the tone moved away from it.
TEST(FittedDither, FinishedErrorGrowsAsThePictureMovesAwayFromTheCrop) {
    auto state = StateWithCrop(NoisyGradient);
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    RunProcess(*state, FittedOptions(PaletteChoice::Colodore), quiet, noDisplay);
    const std::int64_t error = fitted::FinishedError(state->HiFli.Fitted);
    EXPECT_GT(error, 0);
    EXPECT_EQ(fitted::FinishedError(state->HiFli.Fitted), error); // it leaves the picture as it was
    // The same picture measured against a crop of another colour.
    auto other = StateWithCrop([](int, int) { return ColodorePalette[6]; });
    RunProcess(*other, FittedOptions(PaletteChoice::Colodore), quiet, noDisplay);
    other->HiFli.Fitted.Best = state->HiFli.Fitted.Best;
    EXPECT_GT(fitted::FinishedError(other->HiFli.Fitted), error);
}

TEST(FittedDither, ReportsEachStageAndTheTrialPictures) {
    auto state = StateWithCrop(NoisyGradient);
    RecordingReporter reporter;
    RecordingDisplay display;
    RunProcess(*state, FittedOptions(PaletteChoice::Colodore), reporter, display);
    std::vector<std::string> texts;
    for (const std::string& line : reporter.Lines)
        if (line.rfind("SetStatusText", 0) == 0) texts.push_back(line);
    ASSERT_EQ(texts.size(), 1u + 16 + 1 + 1 + 1);
    EXPECT_EQ(texts[1], "SetStatusText \"Fitting HiFli image to the photo, overlay col 0\"");
    EXPECT_EQ(texts[16], "SetStatusText \"Fitting HiFli image to the photo, overlay col 15\"");
    const std::string overlay = std::to_string(state->TemplateOverlayColour);
    EXPECT_EQ(texts[17], "SetStatusText \"Refining HiFli image with overlay col " + overlay + "\"");
    EXPECT_EQ(texts[18], "SetStatusText \"Rendering HiFli Image using Sprite overlay col " + overlay + "\"");
    EXPECT_EQ(texts[19], "SetStatusText \"Processed                  \"");
    EXPECT_EQ(reporter.Lines.back(), texts[19]);
    for (const std::string& line : reporter.Lines)
        if (line.rfind("SetProgress", 0) == 0) {
            ASSERT_NE(line, "SetProgress 168");
        }

    int trials = 0;
    for (const std::string& call : display.Calls)
        trials += call.rfind("ShowFinalImage", 0) == 0;
    EXPECT_EQ(trials, 16 + 1) << "each overlay colour's trial, then the final picture";
    EXPECT_EQ(display.Calls.back(),
              "ShowHiresLayer " + std::to_string(testing::PictureHash(state->HiresLayerPlane)));
}

TEST(FittedDither, PreviewOnlyLeavesTheLastFullRunAlone) {
    auto state = StateWithCrop(NoisyGradient);
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    RunProcess(*state, ConversionOptions{}, quiet, noDisplay); // a full run of the default mode
    const auto before = std::make_unique<ConverterState>(*state);
    ConversionOptions options = FittedOptions(PaletteChoice::Colodore);
    options.PreviewOnly = true;
    RecordingDisplay display;
    RunProcess(*state, options, quiet, display);
    EXPECT_TRUE(state->FinalPlane == before->FinalPlane);
    EXPECT_TRUE(state->OverlayLayerPlane == before->OverlayLayerPlane);
    EXPECT_TRUE(state->HiresLayerPlane == before->HiresLayerPlane);
    EXPECT_TRUE(state->Memory == before->Memory);
    EXPECT_TRUE(state->RawBuffer == before->RawBuffer);
    EXPECT_EQ(state->TemplateOverlayColour, before->TemplateOverlayColour);
    for (const std::string& call : display.Calls)
        EXPECT_NE(call.rfind("ShowFinalImage", 0), 0u) << call;
    // The C64 colour picture is the fitted one.
    const fitted::FittedPicture& picture = state->HiFli.Fitted.Best;
    for (int i = 0; i < PicturePixels; ++i)
        ASSERT_EQ(static_cast<RGB24>(state->C64ColourPlane[i]), ColodorePalette[picture.Codes[i]]);
}

} // namespace
} // namespace vexlo
