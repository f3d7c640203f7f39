// The conversion in every palette: the colour stages and the hires FLI conversion keep to the chosen
// palette, and the picture a C64 shows from the memory image (and from the .prg file) is what the
// previews show.

#include "c64/output_files.h"
#include "c64/shown_picture.h"
#include "colour/palettes.h"
#include "core/converter.h"
#include "hifli/hifli.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace vexlo {
namespace {

constexpr PaletteChoice AllPalettes[] = {PaletteChoice::Classic, PaletteChoice::Colodore,
                                         PaletteChoice::Pepto};

std::unique_ptr<ConverterState> NoisyCrop() {
    auto state = std::make_unique<ConverterState>();
    std::mt19937 random(7);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) // a gradient with noise, so every stage has work to do
            state->SourceCrop[PlaneIndex(x, y)] =
                PackRgb(x * 255 / 143, y * 255 / 167, static_cast<int>(random() % 256));
    return state;
}

TEST(Palettes, TheStagesAndThePreviewsKeepToThePaletteAndTheC64ShowsWhatTheyShow) {
    for (PaletteChoice palette : AllPalettes)
        for (DitherMode dither : {DitherMode::Custom, DitherMode::Ordered2, DitherMode::None}) {
            SCOPED_TRACE(static_cast<int>(palette));
            auto state = NoisyCrop();
            ConversionOptions options;
            options.DitherMode = dither;
            options.Palette = palette;
            NullProgressReporter quiet;
            NullPreviewDisplay noDisplay;
            RunProcess(*state, options, quiet, noDisplay);
            const PaletteColours& colours = ColoursOf(palette);
            const int overlay = state->TemplateOverlayColour;
            for (int y = 0; y < PictureRows; ++y)
                for (int x = 0; x < PictureColumns; ++x) {
                    const int i = PlaneIndex(x, y);
                    ASSERT_GE(ColourCodeOf(static_cast<RGB24>(state->C64ColourPlane[i]), palette), 0);
                    ASSERT_EQ(static_cast<RGB24>(state->FinalPlane[i]),
                              colours[ShownColourCode(state->Memory, overlay, x, y)])
                        << x << "," << y;
                    ASSERT_GE(ColourCodeOf(static_cast<RGB24>(state->HiresLayerPlane[i]), palette), 0);
                }
        }
}

TEST(ShownPicture, APrgFileLoadsBackIntoTheMemoryItWasMadeFrom) {
    auto state = NoisyCrop();
    ConversionOptions options;
    options.DitherMode = DitherMode::Custom;
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    RunProcess(*state, options, quiet, noDisplay);
    const PrgFile prg = MakePrgFile(state->Memory, state->TemplateOverlayColour);
    const std::optional<LoadedPrg> loaded = LoadPrgFile(prg);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->OverlayColour, state->TemplateOverlayColour);
    EXPECT_TRUE(std::equal(loaded->Memory.begin() + VicBankStart,
                           loaded->Memory.begin() + VicBankStart + VicBankSize,
                           state->Memory.begin() + VicBankStart));
    for (int y = 0; y < PictureRows; y += 7)
        for (int x = 0; x < PictureColumns; x += 3)
            EXPECT_EQ(ShownColourCode(loaded->Memory, loaded->OverlayColour, x, y),
                      ShownColourCode(state->Memory, state->TemplateOverlayColour, x, y));

    std::vector<std::uint8_t> wrongAddress(prg.begin(), prg.end());
    wrongAddress[1] = 0x09;
    EXPECT_FALSE(LoadPrgFile(wrongAddress).has_value());
    EXPECT_FALSE(LoadPrgFile(std::span(prg).first(PrgFileSize - 1)).has_value());
}

} // namespace
} // namespace vexlo
