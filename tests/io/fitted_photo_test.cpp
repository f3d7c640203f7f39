// The fitted dither on real photo crops: the fast version against the plain one, and the reason
// the mode exists: shown as a PAL C64 shows it, it looks closer to the photo than the best of the
// other modes.

#include "c64/shown_picture.h"
#include "core/converter.h"
#include "core/crop.h"
#include "io/picture_loader.h"
#include "quality/picture_quality.h"
#include "reference/fitted_reference.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vexlo {
namespace {

// A photo file, named relative to the fixtures' corpus folder, and the two offsets handed to
// PlaceCrop to choose which part of it is converted.
struct PhotoCrop {
    const char* File;
    int Left, Top;
};

// Loads the named file and places the crop, returning the state for the caller to convert. The
// checks are EXPECTs rather than ASSERTs because gtest allows fatal assertions only in functions
// returning void, so the state is returned and the test carries on after a failed load.
std::unique_ptr<ConverterState> LoadCrop(const PhotoCrop& crop) {
    auto state = std::make_unique<ConverterState>();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    const std::string path = std::string(VEXLO_FIXTURES) + "/corpus/" + crop.File;
    const Result<OpenedPicture> opened =
        OpenPicture(*state, path, PictureTypeTest::Content, quiet, noDisplay);
    EXPECT_TRUE(testing::Succeeded(opened));
    // The outcome is read only when the result holds a picture; a failed result has no value to
    // dereference.
    if (opened) {
        EXPECT_EQ(opened->Outcome, LoadOutcome::Loaded);
    }
    PlaceCrop(*state, crop.Left, crop.Top);
    return state;
}

// Runs the preview-only fitted conversion and checks that the picture it leaves in
// state->HiFli.Fitted.Best equals the reference fit computed from the same red, green and blue
// planes with the same palette. The two cases use different photos and palettes.
TEST(FittedPhotos, FastEqualsPlain) {
    const std::pair<PhotoCrop, PaletteChoice> cases[] = {
        {{"photos/mate_dune_landscape_1680x1050.jpg", 800, 500}, PaletteChoice::Colodore},
        {{"photos/astronaut_portrait_512x512.jpg", 100, 120}, PaletteChoice::Classic},
    };
    for (const auto& [crop, palette] : cases) {
        SCOPED_TRACE(crop.File);
        auto state = LoadCrop(crop);
        ConversionOptions options;
        options.DitherMode = DitherMode::Fitted;
        options.Palette = palette;
        options.PreviewOnly = true;
        NullProgressReporter quiet;
        NullPreviewDisplay noDisplay;
        RunProcess(*state, options, quiet, noDisplay);
        // Bound by reference to what RunProcess left in the state; the reference fit reads that
        // state's colour planes.
        const fitted::FittedPicture& fast = state->HiFli.Fitted.Best;
        const fitted::FittedPicture plain =
            reference::FitHiFli(state->RedPlane, state->GreenPlane, state->BluePlane, palette);
        // The overlay, both first and second parts and the codes must each match, not just the
        // resulting picture's quality.
        EXPECT_EQ(fast.Overlay, plain.Overlay);
        EXPECT_TRUE(fast.First == plain.First);
        EXPECT_TRUE(fast.Second == plain.Second);
        EXPECT_TRUE(fast.Codes == plain.Codes);
    }
}

// The picture a PAL C64 shows from the state's memory image, in colodore colours.
std::vector<std::uint32_t> ShownOnAC64(const ConverterState& state) {
    // One colour per pixel, in plane order. Each colour code comes from the memory image and
    // overlay colour alone and is always looked up in the colodore table, whichever palette the
    // conversion used, so every mode is judged in the same colours.
    std::vector<std::uint32_t> shown(PicturePixels);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            shown[PlaneIndex(x, y)] =
                ColodorePalette[ShownColourCode(state.Memory, state.TemplateOverlayColour, x, y)];
    return shown;
}

TEST(FittedPhotos, LooksCloserToThePhotoThanTheCustomDither) {
    const PhotoCrop crops[] = {
        {"photos/astronaut_portrait_512x512.jpg", 184, 172},
        {"jpeg/baseline_jfif_420_coffee.jpg", 228, 116},
    };
    for (const PhotoCrop& crop : crops) {
        SCOPED_TRACE(crop.File);
        auto state = LoadCrop(crop);
        // Taken once, before the three conversions that all run on this same state.
        const std::vector<std::uint32_t> source(state->SourceCrop.begin(), state->SourceCrop.end());
        // Each call reruns RunProcess on the shared state, overwriting its memory image and
        // overlay colour. The shown picture is therefore built inside the call, before the next
        // conversion replaces it.
        const auto score = [&](DitherMode dither, PaletteChoice palette) {
            ConversionOptions options;
            options.DitherMode = dither;
            options.Palette = palette;
            NullProgressReporter quiet;
            NullPreviewDisplay noDisplay;
            RunProcess(*state, options, quiet, noDisplay);
            const std::vector<std::uint32_t> shown = ShownOnAC64(*state);
            return quality::ComparePictures({PictureColumns, PictureRows, source},
                                            {PictureColumns, PictureRows, shown}, 1.0)
                .MeanDeltaE;
        };
        const double custom = score(DitherMode::Custom, PaletteChoice::Classic);
        const double customColodore = score(DitherMode::Custom, PaletteChoice::Colodore);
        const double fitted = score(DitherMode::Fitted, PaletteChoice::Colodore);
        // The bound is the smaller of the two custom scores, so the custom dither with either
        // palette counts as the best rival.
        EXPECT_LT(fitted, 0.9 * std::min(custom, customColodore))
            << fitted << " against " << custom << " and " << customColodore;
    }
}

} // namespace
} // namespace vexlo
