// The palettes a conversion can work in: the vector search against a plain one in every palette,
// the colour stages and the hires FLI conversion keeping to the chosen palette, and the picture a
// C64 shows from the memory image being what the previews show.

#include "core/converter.h"
#include "c64/output_files.h"
#include "c64/shown_picture.h"
#include "colour/palettes.h"
#include "hifli/hifli.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace vexlo {
namespace {

constexpr PaletteChoice AllPalettes[] = {PaletteChoice::Classic, PaletteChoice::Colodore, PaletteChoice::Pepto};

// The plain search: every distance worked out, the first of equal ones kept.
int PlainNearest(RGB24 colour, bool useYuv, const PaletteColours& colours) {
    int best = 0;
    std::uint32_t bestDistance = ~0u;
    for (int c = 0; c < 16; ++c) {
        const std::uint32_t distance =
            useYuv ? YuvColourDistance(colour, colours[c]) : RgbColourDistance(colour, colours[c]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

TEST(Palettes, TheTablesOfTheChoices) {
    EXPECT_EQ(&ColoursOf(PaletteChoice::Classic), &C64Palette);
    EXPECT_EQ(ColodorePalette[2], 0x813338u); // red
    EXPECT_EQ(ColodorePalette[14], 0x706EEBu);
    EXPECT_EQ(PeptoPalette[6], 0x352879u); // blue
    EXPECT_EQ(PeptoPalette[15], 0x959595u);
    for (PaletteChoice palette : AllPalettes)
        for (int code = 0; code < 16; ++code) EXPECT_EQ(ColourCodeOf(ColoursOf(palette)[code], palette), code);
    EXPECT_EQ(ColourCodeOf(0x123456, PaletteChoice::Colodore), -1);
    EXPECT_EQ(ColourCodeOf(C64Palette[2], PaletteChoice::Colodore), -1);
}

TEST(Palettes, NearestEntryAgreesWithThePlainSearchInEveryPalette) {
    std::mt19937 random(13);
    std::vector<RGB24> colours;
    for (int i = 0; i < 20000; ++i) colours.push_back(random() & 0xFFFFFF);
    for (int grey = 0; grey < 256; ++grey) colours.push_back(PackRgb(grey, grey, grey)); // many ties
    for (PaletteChoice palette : AllPalettes)
        for (bool useYuv : {false, true}) {
            for (int code = 0; code < 16; ++code)
                ASSERT_EQ(NearestPaletteIndex(ColoursOf(palette)[code], useYuv, palette), code);
            for (RGB24 colour : colours)
                ASSERT_EQ(NearestPaletteIndex(colour, useYuv, palette), PlainNearest(colour, useYuv, ColoursOf(palette)))
                    << std::hex << colour << " palette " << static_cast<int>(palette) << " yuv " << useYuv;
        }
    for (RGB24 colour : colours) ASSERT_EQ(NearestPaletteIndex(colour, true, PaletteChoice::Classic), NearestC64ColourIndex(colour, true));
}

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
                    ASSERT_EQ(static_cast<RGB24>(state->FinalPlane[i]), colours[ShownColourCode(state->Memory, overlay, x, y)])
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
    EXPECT_TRUE(std::equal(loaded->Memory.begin() + VicBankStart, loaded->Memory.begin() + VicBankStart + VicBankSize,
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

TEST(ShownPicture, SpritesInFrontOfTheBitmapAndNibblesByBit) {
    C64Memory memory{};
    SetSpritePointers(memory);
    memory[ScreenByteAddress(8, 5)] = 0x3C; // cell column 1, row 5: first colour 3, second 12
    memory[BitmapByteAddress(8, 5)] = 0xA0; // pixels 8 and 10 take the first colour
    memory[SpriteByteAddress[5][0] + 1] = 0x20; // pixel 10 is also a sprite pixel
    EXPECT_EQ(ShownColourCode(memory, 7, 8, 5), 3);
    EXPECT_EQ(ShownColourCode(memory, 7, 9, 5), 12);
    EXPECT_EQ(ShownColourCode(memory, 7, 10, 5), 7);
    EXPECT_EQ(ShownColourCode(memory, 7, 8, 4), 0) << "another row, all zero";
}

} // namespace
} // namespace vexlo
