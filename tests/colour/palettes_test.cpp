// The palettes a conversion can work in: their tables, and the vector search against a plain one
// in every palette.

#include "colour/palette.h"
#include "colour/palettes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vexlo {
namespace {

// Every palette-wide test below runs through these three choices.
constexpr PaletteChoice AllPalettes[] = {PaletteChoice::Classic, PaletteChoice::Colodore,
                                         PaletteChoice::Pepto};

// The plain search: every distance worked out, the first of equal ones kept.
int PlainNearest(RGB24 colour, bool useYuv, const PaletteColours& colours) {
    int best = 0;
    // Starts above any real distance so entry 0 is taken first; the strict < then keeps the lowest
    // index among equal distances, the tie rule NearestPaletteIndex has to match.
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
    // The classic choice gives the very C64Palette table, at the same address.
    EXPECT_EQ(&ColoursOf(PaletteChoice::Classic), &C64Palette);
    EXPECT_EQ(ColodorePalette[2], 0x813338u); // red
    EXPECT_EQ(ColodorePalette[14], 0x706EEBu);
    EXPECT_EQ(PeptoPalette[6], 0x352879u); // blue
    EXPECT_EQ(PeptoPalette[15], 0x959595u);
    // Each entry's colour must map back to its own code in its own palette.
    for (PaletteChoice palette : AllPalettes)
        for (int code = 0; code < 16; ++code)
            EXPECT_EQ(ColourCodeOf(ColoursOf(palette)[code], palette), code);
    // A colour absent from the chosen palette gives -1, even when another palette holds it.
    EXPECT_EQ(ColourCodeOf(0x123456, PaletteChoice::Colodore), -1);
    EXPECT_EQ(ColourCodeOf(C64Palette[2], PaletteChoice::Colodore), -1);
}

TEST(Palettes, NearestEntryAgreesWithThePlainSearchInEveryPalette) {
    // A fixed seed makes any failing colour show up again on the next run.
    std::mt19937 random(13);
    std::vector<RGB24> colours;
    for (int i = 0; i < 20000; ++i)
        colours.push_back(random() & 0xFFFFFF);
    for (int grey = 0; grey < 256; ++grey)
        colours.push_back(PackRgb(grey, grey, grey)); // many ties
    for (PaletteChoice palette : AllPalettes)
        for (bool useYuv : {false, true}) {
            for (int code = 0; code < 16; ++code)
                ASSERT_EQ(NearestPaletteIndex(ColoursOf(palette)[code], useYuv, palette), code);
            for (RGB24 colour : colours)
                ASSERT_EQ(NearestPaletteIndex(colour, useYuv, palette),
                          PlainNearest(colour, useYuv, ColoursOf(palette)))
                    << std::hex << colour << " palette " << static_cast<int>(palette) << " yuv " << useYuv;
        }
    // The classic YUV case is checked once more against C64Palette directly rather than through
    // ColoursOf.
    for (RGB24 colour : colours)
        ASSERT_EQ(NearestPaletteIndex(colour, true, PaletteChoice::Classic),
                  PlainNearest(colour, true, C64Palette));
}

} // namespace
} // namespace vexlo
