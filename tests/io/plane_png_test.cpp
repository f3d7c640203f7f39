// The PNG encoder every front end writes with: RGB pictures of the plane at each scale, decoded by
// Qt's reader (libpng) as an independent check, marked as ours where IsVexloPng looks, and the files
// that the earlier Qt writer made still known as ours.

#include "io/picture_loader.h"
#include "outputs/outputs.h"
#include "outputs/plane_png.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every pixel differs from its neighbours, so a misplaced row, column or channel shows.
std::unique_ptr<Plane> StripedPlane() {
    auto plane = std::make_unique<Plane>();
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            (*plane)[static_cast<std::size_t>(PlaneIndex(x, y))] =
                static_cast<std::int32_t>(PackRgb(x * 37 + y * 11, x * 5 + y * 59, x * y + 90));
    return plane;
}

struct Chunk {
    std::string Type;
    std::string Data;
};

// The chunks after the signature, in file order.
std::vector<Chunk> ChunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        const auto* bytes = reinterpret_cast<const char*>(png.data() + at);
        chunks.push_back(
            {std::string(bytes + 4, 4), std::string(bytes + 8, std::min(length, png.size() - at - 8))});
        at += 12 + length;
    }
    return chunks;
}

TEST(PlanePng, EachScaleIsAnRgbPictureOfThePlane) {
    const auto plane = StripedPlane();
    for (const int scale : {MinimumPngScale, 2, 3, MaximumPngScale}) {
        SCOPED_TRACE(scale);
        const Bytes png = EncodePlanePng(*plane, scale);
        const std::vector<Chunk> chunks = ChunksOf(png);
        ASSERT_FALSE(chunks.empty());
        constexpr char RgbColourType = 2, BitDepth = 8; // no alpha channel
        EXPECT_EQ(chunks[0].Data.substr(8, 2), (std::string{BitDepth, RgbColourType}));

        const Result<DecodedPicture> decoded = DecodePictureBytes(png, PictureType::Png, "plane.png");
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        const Picture& picture = decoded->Picture;
        ASSERT_EQ(picture.Width, PictureColumns * scale);
        ASSERT_EQ(picture.Height, PictureRows * scale);
        int differences = 0;
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x)
                differences +=
                    picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)] !=
                    static_cast<RGB24>((*plane)[static_cast<std::size_t>(PlaneIndex(x / scale, y / scale))]);
        EXPECT_EQ(differences, 0);
    }
}

TEST(PlanePng, TheSoftwareTextWithTheVersionComesBeforeThePixels) {
    const Bytes png = EncodePlanePng(*StripedPlane(), 1);
    std::vector<std::string> types;
    for (const Chunk& chunk : ChunksOf(png))
        types.push_back(chunk.Type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "tEXt", "IDAT", "IEND"}));
    EXPECT_EQ(ChunksOf(png)[1].Data, std::string("Software\0", 9) + std::string(PngSoftwareText()));
    EXPECT_TRUE(
        std::regex_match(std::string(PngSoftwareText()), std::regex("vexlo [0-9]+\\.[0-9]+\\.[0-9]+")))
        << PngSoftwareText();
    EXPECT_TRUE(IsVexloPng(png));
}

// The files vexlo 1.0.0 wrote through Qt (IHDR, pHYs, tEXt, IDAT) stay ours; nobody else's are.
TEST(PlanePng, IsVexloPngKnowsOurFilesOfEachVersionOnly) {
    const Bytes ours = EncodePlanePng(*StripedPlane(), 1);
    const std::string fixtures = VEXLO_FIXTURES;
    Bytes renamed = ours; // "vexlo2..." in place of "vexlo ...": a program whose name starts like ours
    const auto name =
        std::search(renamed.begin(), renamed.end(), PngSoftwareName.begin(), PngSoftwareName.end());
    std::copy_n("vexlo2", 6, name);
    Bytes afterThePixels(ours.begin(), ours.begin() + 33); // the signature and IHDR
    const std::size_t textChunkEnd = 33 + 12 + ChunksOf(ours)[1].Data.size();
    afterThePixels.insert(afterThePixels.end(), ours.begin() + static_cast<std::ptrdiff_t>(textChunkEnd),
                          ours.end() - 12);
    afterThePixels.insert(afterThePixels.end(), ours.begin() + 33,
                          ours.begin() + static_cast<std::ptrdiff_t>(textChunkEnd));

    const struct {
        const char* What;
        Bytes Png;
        bool Ours;
    } cases[] = {
        {"this version's", ours, true},
        {"vexlo 1.0.0's, written by Qt",
         testing::ReadBytes(fixtures + "/earlier_outputs/size_1x1-crop-vexlo-1.0.0.png"), true},
        {"cut inside the Software chunk", Bytes(ours.begin(), ours.begin() + 33 + 8 + 5), false},
        {"another program's", testing::ReadBytes(fixtures + "/corpus/other/png_named_as.jpg"), false},
        {"another program's Software text", renamed, false},
        {"the Software text after the pixels", afterThePixels, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_GT(c.Png.size(), 8u);
        EXPECT_EQ(IsVexloPng(c.Png), c.Ours);
    }
}

} // namespace
} // namespace vexlo
