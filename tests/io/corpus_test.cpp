// Every picture of the test corpus, loaded as MANIFEST.tsv says it must be, and decoded pixels
// checked against libjpeg-turbo's own tools.

#include "io/picture_loader.h"

#include "support/recording.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace vexlo {
namespace {

std::string CorpusFile(const std::string& relative) {
    return std::string(VEXLO_FIXTURES) + "/corpus/" + relative;
}

enum class Expected { Decodes, DecodeError, DecodesOrError, NotLoaded };

struct ManifestEntry {
    std::string File;
    std::int64_t Width = 0; // as declared; 0 when the file declares none
    std::int64_t Height = 0;
    PictureType WindowTest = PictureType::None;
    Expected ByContent = Expected::DecodeError;
    std::string OutcomeText;
};

// The columns used here: 0 file, 2 declared "W x H" ("451x-300" for top-down, "-" for none),
// 6 the window test, 7 the expected outcome when loaded by content.
std::vector<ManifestEntry> ReadManifest() {
    std::ifstream manifest(CorpusFile("MANIFEST.tsv"));
    std::vector<ManifestEntry> entries;
    std::string line;
    std::getline(manifest, line); // column names
    while (std::getline(manifest, line)) {
        if (line.empty()) continue;
        std::vector<std::string> columns;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            columns.push_back(field);
        if (columns.size() < 8) continue;

        ManifestEntry entry;
        entry.File = columns[0];
        if (const auto x = columns[2].find('x'); x != std::string::npos) {
            entry.Width = std::strtoll(columns[2].substr(0, x).c_str(), nullptr, 10);
            entry.Height = std::llabs(std::strtoll(columns[2].substr(x + 1).c_str(), nullptr, 10));
        }
        entry.WindowTest = columns[6] == "JPEG"  ? PictureType::Jpeg
                           : columns[6] == "BMP" ? PictureType::Bmp
                                                 : PictureType::None;
        const std::string& outcome = columns[7];
        const auto startsWith = [&](const char* prefix) { return outcome.rfind(prefix, 0) == 0; };
        entry.ByContent = startsWith("ignored")                   ? Expected::NotLoaded
                          : startsWith("decodes or decode error") ? Expected::DecodesOrError
                          : startsWith("decode error, or")        ? Expected::DecodesOrError
                          : startsWith("decode error")            ? Expected::DecodeError
                                                                  : Expected::Decodes;
        entry.OutcomeText = outcome;
        entries.push_back(entry);
    }
    return entries;
}

void PrintTo(const ManifestEntry& entry, std::ostream* out) {
    *out << entry.File;
}

class CorpusPicture : public ::testing::TestWithParam<ManifestEntry> {};

TEST_P(CorpusPicture, FirstBytesTestGivesTheStatedType) {
    const ManifestEntry& entry = GetParam();
    const Result<PictureType> type = SniffPictureFile(CorpusFile(entry.File), PictureTypeTest::FirstBytes);
    ASSERT_TRUE(type.ok()) << type.error();
    EXPECT_EQ(type.value(), entry.WindowTest);
}

TEST_P(CorpusPicture, LoadedByContentGivesTheStatedOutcome) {
    const ManifestEntry& entry = GetParam();
    SCOPED_TRACE(entry.OutcomeText);
    const std::string path = CorpusFile(entry.File);
    auto state = std::make_unique<ConverterState>();
    testing::RecordingReporter reporter;
    testing::RecordingDisplay display;

    const Result<OpenedPicture> opened =
        OpenPicture(*state, path, PictureTypeTest::Content, reporter, display);

    const bool loaded = opened && opened->Outcome == LoadOutcome::Loaded;
    const bool ignored = opened && opened->Outcome == LoadOutcome::Ignored;
    switch (entry.ByContent) {
    case Expected::Decodes:
        ASSERT_TRUE(loaded) << testing::ErrorOf(opened);
        break;
    case Expected::DecodeError:
        ASSERT_FALSE(opened.ok());
        break;
    case Expected::DecodesOrError:
        ASSERT_FALSE(ignored);
        break;
    case Expected::NotLoaded:
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(reporter.Lines.empty()) << "the type test alone must turn it away";
        break;
    }

    if (loaded) {
        // The declared size is the stored one; a camera file may be turned upright by its tag.
        const Result<DecodedPicture> decoded =
            DecodePictureFile(path, SniffPictureFile(path, PictureTypeTest::Content).value());
        const JpegOrientation orientation = decoded ? decoded->Orientation : JpegOrientation{};
        const bool turned = orientation.Applied && orientation.ExifTag >= 5;
        EXPECT_EQ(state->PictureWidth, turned ? entry.Height : entry.Width);
        EXPECT_EQ(state->PictureHeight, turned ? entry.Width : entry.Height);
        EXPECT_TRUE(state->ProcessEnabled);
        return;
    }
    EXPECT_FALSE(state->ProcessEnabled);
    EXPECT_EQ(state->PictureWidth, 0);
    if (!opened) {
        // "<path>: <reason>", the reason more than a word.
        ASSERT_EQ(opened.error().rfind(path + ": ", 0), 0u) << opened.error();
        EXPECT_GT(opened.error().size(), path.size() + 10) << opened.error();
    }
    // Gigapixel headers in tiny files are refused from the header, before any allocation.
    if (entry.Width * entry.Height * PictureBytesPerPixel > PictureByteLimit) {
        EXPECT_NE(testing::ErrorOf(opened).find("picture too large: " + std::to_string(entry.Width) + " x " +
                                                std::to_string(entry.Height) + " pixels need"),
                  std::string::npos)
            << testing::ErrorOf(opened);
    }
}

// The decoders on the bytes in memory give what they give on the file; named by the path, their
// messages are the same too.
TEST_P(CorpusPicture, DecodesTheSameFromMemory) {
    const std::string path = CorpusFile(GetParam().File);
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const std::span<const std::uint8_t> firstBytes(bytes.data(), std::min(bytes.size(), SniffLength));
    for (PictureType type : {SniffPictureType(firstBytes), SniffPictureContent(firstBytes)}) {
        if (type == PictureType::None) continue;
        const Result<DecodedPicture> fromFile = DecodePictureFile(path, type);
        const Result<DecodedPicture> fromMemory = DecodePictureBytes(bytes, type, path);
        ASSERT_EQ(fromMemory.ok(), fromFile.ok()) << (fromFile.ok() ? fromMemory : fromFile).error();
        if (!fromFile.ok()) {
            EXPECT_EQ(fromMemory.error(), fromFile.error());
            continue;
        }
        EXPECT_EQ(fromMemory->Picture.Width, fromFile->Picture.Width);
        EXPECT_EQ(fromMemory->Picture.Height, fromFile->Picture.Height);
        EXPECT_TRUE(fromMemory->Picture.Pixels == fromFile->Picture.Pixels);
        EXPECT_EQ(fromMemory->Warning, fromFile->Warning);
    }
}

std::string TestName(const ::testing::TestParamInfo<ManifestEntry>& info) {
    std::string name;
    for (char c : info.param.File)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Manifest, CorpusPicture, ::testing::ValuesIn(ReadManifest()), TestName);

TEST(CorpusManifest, ListsEveryKindOfOutcome) {
    int counts[4] = {};
    for (const ManifestEntry& entry : ReadManifest())
        ++counts[static_cast<int>(entry.ByContent)];
    EXPECT_GE(counts[static_cast<int>(Expected::Decodes)], 20);
    EXPECT_GE(counts[static_cast<int>(Expected::DecodeError)], 5);
    EXPECT_GE(counts[static_cast<int>(Expected::DecodesOrError)], 3);
    EXPECT_GE(counts[static_cast<int>(Expected::NotLoaded)], 2);
}

// ---- Decoded pixels ----

Picture Decode(const std::string& relative) {
    const std::string path = CorpusFile(relative);
    Result<PictureType> type = SniffPictureFile(path, PictureTypeTest::Content);
    EXPECT_TRUE(type.ok()) << type.error();
    if (!type.ok()) return {};
    Result<DecodedPicture> decoded = DecodePictureFile(path, type.value());
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return decoded.ok() ? std::move(decoded.value().Picture) : Picture{};
}

std::uint64_t PixelHash(const Picture& picture) {
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the 0x00RRGGBB words
    for (RGB24 pixel : picture.Pixels) {
        hash ^= pixel;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The same words hashed from `djpeg -ppm` of libjpeg-turbo 2.1 (islow DCT, fancy upsampling; CMYK
// converted to RGB as djpeg does). Progressive, arithmetic and restart-marker files hold the same
// coefficients as the baseline one and decode to the same pixels.
TEST(CorpusPixels, JpegDecodesMatchDjpeg) {
    struct Case {
        const char* file;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"jpeg/baseline_jfif_420_coffee.jpg", 0xe27c5b8b825b551bull},
        {"jpeg/baseline_422_coffee.jpg", 0xbc07756fab5222a1ull},
        {"jpeg/baseline_444_coffee.jpg", 0x43392956ea49ad8aull},
        {"jpeg/progressive_coffee.jpg", 0xe27c5b8b825b551bull},
        {"jpeg/arithmetic_coffee.jpg", 0xe27c5b8b825b551bull},
        {"jpeg/restart_every_row_coffee.jpg", 0xe27c5b8b825b551bull},
        {"jpeg/exif_app1_first_camera_coffee.jpg", 0xe27c5b8b825b551bull},
        {"jpeg/greyscale_coffee.jpg", 0xf297d8ddfaaa31ffull},
        {"jpeg/cmyk_adobe_coffee.jpg", 0x620cd4a0bb38a7eaull},
        {"jpeg/truncated_50pct_coffee.jpg", 0xfe9401a8d7ef183dull},
        {"jpeg/size_1x1.jpg", 0xbc5ad2d38c0dda5eull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelHash(Decode(c.file)), c.hash) << c.file;
}

TEST(CorpusPixels, GreyscaleJpegDecodesToGreyRgb) {
    const Picture picture = Decode("jpeg/greyscale_coffee.jpg");
    ASSERT_EQ(picture.Pixels.size(), 600u * 400u);
    int darkest = 255, lightest = 0;
    for (RGB24 pixel : picture.Pixels) {
        ASSERT_EQ(RedOf(pixel), GreenOf(pixel));
        ASSERT_EQ(GreenOf(pixel), BlueOf(pixel));
        darkest = std::min(darkest, RedOf(pixel));
        lightest = std::max(lightest, RedOf(pixel));
    }
    EXPECT_LT(darkest, 40);
    EXPECT_GT(lightest, 200);
}

// The CMYK file is the coffee photo written through an RGB -> CMYK conversion with Adobe's
// inverted inks; read the right way it looks like the RGB file (read without the inversion it
// would be the negative, about 127 off per channel).
TEST(CorpusPixels, AdobeCmykJpegShowsTheSameColoursAsTheRgbOne) {
    const Picture cmyk = Decode("jpeg/cmyk_adobe_coffee.jpg");
    const Picture rgb = Decode("jpeg/baseline_444_coffee.jpg");
    ASSERT_EQ(cmyk.Pixels.size(), rgb.Pixels.size());
    std::int64_t difference[3] = {};
    for (std::size_t i = 0; i < rgb.Pixels.size(); ++i) {
        difference[0] += std::abs(RedOf(cmyk.Pixels[i]) - RedOf(rgb.Pixels[i]));
        difference[1] += std::abs(GreenOf(cmyk.Pixels[i]) - GreenOf(rgb.Pixels[i]));
        difference[2] += std::abs(BlueOf(cmyk.Pixels[i]) - BlueOf(rgb.Pixels[i]));
    }
    for (std::int64_t channel : difference)
        EXPECT_LT(static_cast<double>(channel) / static_cast<double>(rgb.Pixels.size()), 6.0);
}

// One photo stored in five lossless BMP layouts: every one must give the same pixels.
TEST(CorpusPixels, LosslessBmpLayoutsOfOnePhotoAgree) {
    const Picture reference = Decode("bmp/good/photo_24bit_bottomup_chelsea.bmp");
    ASSERT_EQ(reference.Width, 451);
    ASSERT_EQ(reference.Height, 300);
    for (const char* file :
         {"bmp/good/photo_24bit_topdown_chelsea.bmp", "bmp/good/photo_32bit_bi_rgb_chelsea.bmp",
          "bmp/good/photo_os2_v1_core_24bit_chelsea.bmp",
          "bmp/good/photo_v5_header_icc_embedded_chelsea.bmp"}) {
        const Picture picture = Decode(file);
        EXPECT_EQ(picture.Width, reference.Width) << file;
        EXPECT_EQ(picture.Height, reference.Height) << file;
        EXPECT_TRUE(picture.Pixels == reference.Pixels) << file;
    }
    // Lossy layouts of the same photo stay close to it; the RLE file holds the 8-bit palette one.
    const Picture palette = Decode("bmp/good/photo_8bit_palette_chelsea.bmp");
    EXPECT_TRUE(Decode("bmp/good/photo_rle8_chelsea.bmp").Pixels == palette.Pixels);
    for (const Picture& lossy : {Decode("bmp/good/photo_16bit_565_bitfields_chelsea.bmp"), palette}) {
        ASSERT_EQ(lossy.Pixels.size(), reference.Pixels.size());
        std::int64_t difference = 0;
        for (std::size_t i = 0; i < reference.Pixels.size(); ++i)
            difference += std::abs(RedOf(lossy.Pixels[i]) - RedOf(reference.Pixels[i])) +
                          std::abs(GreenOf(lossy.Pixels[i]) - GreenOf(reference.Pixels[i])) +
                          std::abs(BlueOf(lossy.Pixels[i]) - BlueOf(reference.Pixels[i]));
        EXPECT_LT(static_cast<double>(difference) / static_cast<double>(3 * reference.Pixels.size()), 8.0);
    }
}

} // namespace
} // namespace vexlo
