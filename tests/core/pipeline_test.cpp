#include "colour/dither.h"
#include "colour/palette.h"
#include "core/converter.h"
#include "hifli/status_texts.h"
#include "support/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vexlo {
namespace {

using testing::RecordingDisplay;
using testing::RecordingReporter;

std::vector<std::string> StatusTexts(const RecordingReporter& reporter) {
    std::vector<std::string> texts;
    for (const auto& line : reporter.Lines)
        if (line.rfind("SetStatusText", 0) == 0) texts.push_back(line.substr(15, line.size() - 16));
    return texts;
}

std::unique_ptr<ConverterState> StateWithGradient() {
    auto state = std::make_unique<ConverterState>();
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            state->SourceCrop[PlaneIndex(x, y)] = PackRgb(x + 50, y, 255 - x);
    return state;
}

TEST(ConversionOptions, SkipYuvOnlyMattersWithYuvDistance) {
    ConversionOptions options;
    EXPECT_TRUE(UsesYuvForColourReduction(options));
    options.SkipYuvColourReduction = true;
    EXPECT_FALSE(UsesYuvForColourReduction(options));
    options.YuvDistance = false;
    EXPECT_FALSE(UsesYuvForColourReduction(options));
    options.SkipYuvColourReduction = false;
    EXPECT_FALSE(UsesYuvForColourReduction(options));
}

// White turns light grey where the Bayer threshold times the mode's strength (3 or 4) reaches it.
TEST(RunProcess, OrderedDitherModesOfWhite) {
    for (DitherMode mode : {DitherMode::Ordered1, DitherMode::Ordered2}) {
        auto state = std::make_unique<ConverterState>();
        state->SourceCrop.fill(0xFFFFFF);
        ConversionOptions options;
        options.DitherMode = mode;
        options.PreviewOnly = true;
        NullProgressReporter reporter;
        NullPreviewDisplay display;
        RunProcess(*state, options, reporter, display);
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 144; ++x) {
                const int threshold = BayerMatrix[x & 3][y & 3];
                const bool grey = mode == DitherMode::Ordered2 ? threshold >= 12 : threshold == 16;
                ASSERT_EQ(static_cast<RGB24>(state->C64ColourPlane[PlaneIndex(x, y)]),
                          grey ? 0xA3A3A3u : 0xFFFFFFu)
                    << x << "," << y;
            }
    }
}

TEST(RunProcess, NoneWithPreviewOnly) {
    auto state = StateWithGradient();
    ConversionOptions options;
    options.DitherMode = DitherMode::None;
    options.PreviewOnly = true;
    RecordingReporter reporter;
    RecordingDisplay display;
    RunProcess(*state, options, reporter, display);
    EXPECT_EQ(StatusTexts(reporter),
              (std::vector<std::string>{"Seperating R,G,B channels                  ",
                                        "Mapping to closest c64 colors", "C64 color conversion only  "}));
    ASSERT_EQ(display.Calls.size(), 3u);
    EXPECT_EQ(display.Calls[0].rfind("ShowC64Image", 0), 0u);
    EXPECT_EQ(display.Calls[1], "ClearPreviews");
    EXPECT_EQ(display.Calls[2], display.Calls[0]);
    EXPECT_EQ(reporter.Lines.size(), 2 * 170 + 1u);
    EXPECT_EQ(state->ConversionReady, 0u);
}

TEST(RunProcess, CustomFullRunStatusSequence) {
    auto state = StateWithGradient();
    ConversionOptions options;
    options.DitherMode = DitherMode::Custom;
    RecordingReporter reporter;
    RecordingDisplay display;
    RunProcess(*state, options, reporter, display);
    std::vector<std::string> expected = {"Seperating R,G,B channels                  ",
                                         "Dithering image using C64 colors              ",
                                         "Mapping to closest c64 colors"};
    for (int k = 0; k < 16; ++k)
        expected.push_back("HIFLI Conversion overlay error check " + std::to_string(k));
    expected.push_back("Rendering HiFli Image using Sprite overlay col " +
                       std::to_string(state->TemplateOverlayColour));
    expected.push_back("Processed                  ");
    EXPECT_EQ(StatusTexts(reporter), expected);
    EXPECT_EQ(std::count(reporter.Lines.begin(), reporter.Lines.end(), "RefreshStatus"), 17);
    EXPECT_EQ(std::count(reporter.Lines.begin(), reporter.Lines.end(), "SetProgress 168"), 0);
    EXPECT_EQ(reporter.Lines[reporter.Lines.size() - 2], "SetProgress 0");
    ASSERT_EQ(display.Calls.size(), 1u + 16 + 3);
    EXPECT_EQ(display.Calls[17].rfind("ShowFinalImage", 0), 0u);
    EXPECT_EQ(display.Calls[18].rfind("ShowOverlayLayer", 0), 0u);
    EXPECT_EQ(display.Calls[19].rfind("ShowHiresLayer", 0), 0u);
    EXPECT_EQ(state->ConversionReady, 1u);
    EXPECT_TRUE(std::equal(state->RawBuffer.begin(), state->RawBuffer.end(), state->Memory.begin() + 0x4000));
}

TEST(RunProcess, PreviewOnlyKeepsTheLastFullRun) {
    auto state = StateWithGradient();
    NullProgressReporter reporter;
    NullPreviewDisplay display;
    RunProcess(*state, ConversionOptions{}, reporter, display);
    const auto memory = state->Memory;
    const auto raw = state->RawBuffer;
    const auto finalPlane = state->FinalPlane;
    const auto overlay = state->TemplateOverlayColour;

    state->SourceCrop.fill(0x123456);
    ConversionOptions previewOnly;
    previewOnly.PreviewOnly = true;
    previewOnly.Contrast = 80;
    RunProcess(*state, previewOnly, reporter, display);
    EXPECT_TRUE(memory == state->Memory);
    EXPECT_TRUE(raw == state->RawBuffer);
    EXPECT_TRUE(finalPlane == state->FinalPlane);
    EXPECT_EQ(overlay, state->TemplateOverlayColour);
    EXPECT_EQ(state->ConversionReady, 1u);
}

TEST(RunProcess, TwoFullRunsGiveIdenticalOutputs) {
    for (DitherMode mode :
         {DitherMode::Custom, DitherMode::Ordered1, DitherMode::Ordered2, DitherMode::None}) {
        auto state = StateWithGradient();
        ConversionOptions options;
        options.DitherMode = mode;
        RecordingReporter first, second;
        NullPreviewDisplay display;
        RunProcess(*state, options, first, display);
        const auto memory = state->Memory;
        const auto c64 = state->C64ColourPlane;
        RunProcess(*state, options, second, display);
        EXPECT_TRUE(memory == state->Memory);
        EXPECT_TRUE(c64 == state->C64ColourPlane);
        EXPECT_EQ(first.Lines, second.Lines);
    }
}

// The report from the fitted dither's refinement on, and whether there is one.
std::vector<std::string> FromRefinementOn(const std::vector<std::string>& lines) {
    const auto refining = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(RefiningStatusPrefix) != std::string::npos;
    });
    return {refining, lines.end()};
}

// A front end that shows no previews gets no trial pictures drawn, and the same result: planes,
// memory image and files. The report is the same too, but for the fitted dither's overlay colours:
// without trial pictures to show it tries them in another order and stops hopeless ones early.
TEST(RunProcess, WithoutPreviewsTheResultIsTheSame) {
    for (DitherMode mode : {DitherMode::Custom, DitherMode::Ordered2, DitherMode::Fitted}) {
        auto shown = StateWithGradient();
        auto unseen = StateWithGradient();
        ConversionOptions options;
        options.DitherMode = mode;
        RecordingReporter firstReporter, secondReporter;
        RecordingDisplay display;
        NullPreviewDisplay noDisplay;
        RunProcess(*shown, options, firstReporter, display);
        RunProcess(*unseen, options, secondReporter, noDisplay);
        EXPECT_TRUE(shown->FinalPlane == unseen->FinalPlane);
        EXPECT_TRUE(shown->OverlayLayerPlane == unseen->OverlayLayerPlane);
        EXPECT_TRUE(shown->HiresLayerPlane == unseen->HiresLayerPlane);
        EXPECT_TRUE(shown->C64ColourPlane == unseen->C64ColourPlane);
        EXPECT_TRUE(shown->Memory == unseen->Memory);
        EXPECT_TRUE(shown->RawBuffer == unseen->RawBuffer);
        if (mode != DitherMode::Fitted) {
            EXPECT_EQ(firstReporter.Lines, secondReporter.Lines);
            continue;
        }
        EXPECT_FALSE(FromRefinementOn(firstReporter.Lines).empty());
        EXPECT_EQ(FromRefinementOn(firstReporter.Lines), FromRefinementOn(secondReporter.Lines));
    }
}

} // namespace
} // namespace vexlo
