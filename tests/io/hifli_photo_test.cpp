// The fast hires FLI conversion against the plain transcription on real photo crops, in every dither
// mode, both distance modes and every palette: planes, memory image, overlay colour, status,
// progress and previews.

#include "core/converter.h"
#include "core/crop.h"
#include "hifli/hifli.h"
#include "io/choice_names.h"
#include "io/picture_loader.h"
#include "reference/reference_conversion.h"
#include "support/recording.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace vexlo {
namespace {

// A corpus photo, the crop offsets, the dither mode and whether distances are measured in YUV
// rather than RGB. The palette is Classic unless given.
struct PhotoCase {
    const char* File;
    int CropLeft, CropTop;
    DitherMode Dither;
    bool Yuv;
    PaletteChoice Palette = PaletteChoice::Classic;
};

// The last four cases repeat earlier crops with another palette, or with another palette and
// distance mode.
const PhotoCase PhotoCases[] = {
    {"photos/astronaut_portrait_512x512.jpg", 180, 40, DitherMode::Ordered2, true},
    {"photos/astronaut_portrait_512x512.jpg", 300, 300, DitherMode::Ordered1, false},
    {"photos/mate_dune_landscape_1680x1050.jpg", 600, 200, DitherMode::Custom, true},
    {"bmp/good/photo_24bit_bottomup_chelsea.bmp", 150, 60, DitherMode::Custom, false},
    {"jpeg/baseline_jfif_420_coffee.jpg", 200, 100, DitherMode::None, true},
    {"photos/cameraman_grey_512x512.jpg", 100, 200, DitherMode::None, false},
    {"photos/hubble_deep_field_1000x872.jpg", 400, 400, DitherMode::Ordered2, false},
    {"photos/pekka_tiles_pixelart_8bit_320x480.bmp", 0, 0, DitherMode::Ordered1, true},
    {"photos/mate_dune_landscape_1680x1050.jpg", 600, 200, DitherMode::Custom, true, PaletteChoice::Colodore},
    {"photos/astronaut_portrait_512x512.jpg", 180, 40, DitherMode::Ordered2, false, PaletteChoice::Pepto},
    {"jpeg/baseline_jfif_420_coffee.jpg", 200, 100, DitherMode::None, true, PaletteChoice::Colodore},
    {"bmp/good/photo_24bit_bottomup_chelsea.bmp", 150, 60, DitherMode::Custom, false, PaletteChoice::Pepto},
};

class FastEqualsPlain : public ::testing::TestWithParam<PhotoCase> {};

// The colour stages run once. The state is then copied, and the fast and plain conversions each
// run on their own copy from identical inputs; every output, call and error is then compared.
TEST_P(FastEqualsPlain, OnPhotoCrop) {
    const PhotoCase& photo = GetParam();
    auto fast = std::make_unique<ConverterState>();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    const std::string path = std::string(VEXLO_FIXTURES) + "/corpus/" + photo.File;
    const Result<OpenedPicture> opened = OpenPicture(*fast, path, PictureTypeTest::Content, quiet, noDisplay);
    ASSERT_TRUE(testing::Succeeded(opened));
    ASSERT_EQ(opened->Outcome, LoadOutcome::Loaded);
    PlaceCrop(*fast, photo.CropLeft, photo.CropTop);
    ConversionOptions options;
    options.DitherMode = photo.Dither;
    options.YuvDistance = photo.Yuv;
    options.Palette = photo.Palette;
    options.PreviewOnly = true; // the colour stages only; the two conversions follow
    RunProcess(*fast, options, quiet, noDisplay);
    // Copied after the colour stages, so both conversions start from the same planes and memory
    // image and write only into their own state.
    auto plain = std::make_unique<ConverterState>(*fast);

    testing::RecordingReporter fastReporter, plainReporter;
    testing::RecordingDisplay fastDisplay, plainDisplay;
    // The fast conversion also fills fast->HiFli, which ConvertedImageError reads below.
    const int fastOverlay =
        ConvertHiFli(fast->C64ColourPlane, photo.Yuv, photo.Palette,
                     {fast->FinalPlane, fast->OverlayLayerPlane, fast->HiresLayerPlane, fast->Memory},
                     fast->HiFli, fastReporter, fastDisplay);
    const int plainOverlay = reference::ConvertHiFli(
        plain->C64ColourPlane, photo.Yuv, photo.Palette,
        {plain->FinalPlane, plain->OverlayLayerPlane, plain->HiresLayerPlane, plain->Memory}, plainReporter,
        plainDisplay);
    // Status and progress lines must match one for one, in order.
    EXPECT_EQ(fastReporter.Lines, plainReporter.Lines);
    EXPECT_EQ(fastDisplay.Calls, plainDisplay.Calls); // every trial picture and both layers
    EXPECT_EQ(fastOverlay, plainOverlay);
    EXPECT_TRUE(fast->FinalPlane == plain->FinalPlane);
    EXPECT_TRUE(fast->OverlayLayerPlane == plain->OverlayLayerPlane);
    EXPECT_TRUE(fast->HiresLayerPlane == plain->HiresLayerPlane);
    EXPECT_TRUE(fast->Memory == plain->Memory);
    EXPECT_EQ(reference::ImageError(fast->C64ColourPlane, fast->FinalPlane, photo.Yuv),
              reference::ImageError(plain->C64ColourPlane, plain->FinalPlane, photo.Yuv));
    // The error the fast conversion derives from its own HiFli data must equal the error
    // recomputed from the plain conversion's final plane.
    EXPECT_EQ(ConvertedImageError(fast->HiFli, fastOverlay),
              reference::ImageError(plain->C64ColourPlane, plain->FinalPlane, photo.Yuv));
}

// "astronaut_portrait_512x512_ordered2_yuv": the file's name, the dither and the distance, then the
// palette unless it is classic ("_pepto").
std::string PhotoCaseName(const ::testing::TestParamInfo<PhotoCase>& info) {
    const PhotoCase& photo = info.param;
    const std::string_view file = photo.File;
    // When the file has no '/', rfind returns npos, and adding one wraps to 0, so the name starts
    // at the file's first character.
    const std::size_t start = file.rfind('/') + 1;
    std::string name(file.substr(start, file.rfind('.') - start));
    name.append("_").append(NameOf(DitherNames, photo.Dither)).append(photo.Yuv ? "_yuv" : "_rgb");
    // Names leave out the crop, so each case must differ in file, dither, distance or palette;
    // gtest rejects duplicate test names.
    if (photo.Palette != PaletteChoice::Classic) name.append("_").append(NameOf(PaletteNames, photo.Palette));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Photos, FastEqualsPlain, ::testing::ValuesIn(PhotoCases), PhotoCaseName);

} // namespace
} // namespace vexlo
