// A partial JPEG decode must give exactly the pixels of a full decode, for every JPEG in the corpus
// and regions at the edges, in the middle and at odd offsets.

#include "io/jpeg_region_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vexlo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusJpegs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEXLO_FIXTURES) / "corpus"))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg") {
            Result<PictureType> type = SniffPictureFile(entry.path().string(), PictureTypeTest::Content);
            if (type && *type == PictureType::Jpeg) files.push_back(entry.path());
        }
    std::sort(files.begin(), files.end());
    return files;
}

// 144 x 168 windows (clipped to the picture) at the corners, the centre and odd places.
std::vector<PictureRegion> RegionsToTry(int width, int height) {
    const int maxLeft = std::max(0, width - 144), maxTop = std::max(0, height - 168);
    std::vector<PictureRegion> regions;
    for (auto [left, top] : {std::pair{0, 0},
                             {maxLeft, maxTop},
                             {maxLeft / 2, maxTop / 2},
                             {std::min(17, maxLeft), std::min(33, maxTop)},
                             {std::max(0, maxLeft - 1), std::min(1, maxTop)},
                             {std::min(7, maxLeft), maxTop},
                             {maxLeft, std::min(15, maxTop)}})
        regions.push_back({left, top, std::min(144, width - left), std::min(168, height - top)});
    return regions;
}

TEST(JpegRegionDecoder, EqualsFullDecodeOnTheCorpus) {
    const std::vector<fs::path> files = CorpusJpegs();
    ASSERT_GE(files.size(), 15u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        Result<DecodedPicture> full = DecodeJpegFile(file.string());
        if (!full) {
            const Result<JpegRegion> part = DecodeJpegRegion(file.string(), [](int w, int h) {
                return Result<PictureRegion>(PictureRegion{0, 0, std::min(w, 144), std::min(h, 168)});
            });
            ASSERT_FALSE(part);
            EXPECT_EQ(part.error(), full.error());
            continue;
        }
        const Picture& picture = full->Picture;
        for (const PictureRegion& region : RegionsToTry(picture.Width, picture.Height)) {
            SCOPED_TRACE(std::to_string(region.Left) + "," + std::to_string(region.Top));
            Result<JpegRegion> part = DecodeJpegRegion(file.string(), [&](int w, int h) {
                EXPECT_EQ(w, picture.Width);
                EXPECT_EQ(h, picture.Height);
                return Result<PictureRegion>(region);
            });
            ASSERT_TRUE(part) << part.error();
            const Picture& cut = part->Decoded.Picture;
            ASSERT_EQ(cut.Width, region.Width);
            ASSERT_EQ(cut.Height, region.Height);
            int differences = 0;
            for (int y = 0; y < region.Height; ++y)
                for (int x = 0; x < region.Width; ++x)
                    differences += cut.Pixels[static_cast<std::size_t>(y * region.Width + x)] !=
                                   picture.Pixels[static_cast<std::size_t>((region.Top + y) * picture.Width +
                                                                           region.Left + x)];
            EXPECT_EQ(differences, 0);
            // Every sequential layout of the corpus is decoded in part; progressive files go to the
            // full decoder, which limits their scans, and so do damaged files where the damage lies
            // in the rows read or skipped.
            if (full->Warning.empty()) {
                EXPECT_EQ(part->DecodedInFull,
                          file.filename().string().find("progressive") != std::string::npos);
            }
        }
    }
}

// Damage in the rows a partial decode reads or skips sends it to the full decoder, whose pixels
// partial decoding gives on sound data only; a crop above the damage is decoded in part, and knows
// nothing of it.
TEST(JpegRegionDecoder, DamageInThePartReadMeansAFullDecode) {
    const std::string file = (fs::path(VEXLO_FIXTURES) / "corpus/jpeg/truncated_50pct_coffee.jpg").string();
    const Result<DecodedPicture> full = DecodeJpegFile(file);
    ASSERT_TRUE(full) << full.error();
    ASSERT_FALSE(full->Warning.empty());
    struct Case {
        int Top;
        bool InFull;
    };
    for (const Case& c : {Case{0, false}, Case{232, true}}) {
        SCOPED_TRACE(c.Top);
        const Result<JpegRegion> part = DecodeJpegRegion(file, [&](int, int) {
            return Result<PictureRegion>(PictureRegion{100, c.Top, 144, 168});
        });
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->DecodedInFull, c.InFull);
        EXPECT_EQ(part->Decoded.Warning, c.InFull ? full->Warning : std::string());
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 144; ++x)
                ASSERT_EQ(part->Decoded.Picture.Pixels[static_cast<std::size_t>(y * 144 + x)],
                          full->Picture.Pixels[static_cast<std::size_t>((c.Top + y) * 600 + 100 + x)]);
    }
}

} // namespace
} // namespace vexlo
