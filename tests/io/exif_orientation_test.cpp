// Exif orientation: the tag's reader on crafted, cut and damaged blocks, and every decoder turning a
// JPEG upright by each of the eight values, to exactly the pixels of the stored picture turned in
// the test's own way: a camera's JPEG (Exif block first) and a JFIF file with the block after its
// JFIF segment alike. The files are made here: libjpeg-turbo encodes a pattern (with or without
// its JFIF segment) and the test puts in the Exif block, in the layout cameras write and in the
// one ImageMagick, Pillow and phone apps write when they re-save a photo.

#include "io/exif_orientation.h"
#include "io/jpeg_region_decoder.h"
#include "io/picture_fitter.h"
#include "io/picture_loader.h"
#include "scaling/picture_fit.h"
#include "support/crafted_files.h"
#include "support/files.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::Succeeded;

// ---- Building the files ----

void PutShort(Bytes& bytes, unsigned value, bool bigEndian) {
    const std::uint8_t high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
    bytes.insert(bytes.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                        : std::initializer_list<std::uint8_t>{low, high});
}

void PutLong(Bytes& bytes, std::uint32_t value, bool bigEndian) {
    PutShort(bytes, bigEndian ? value >> 16 : value & 0xFFFF, bigEndian);
    PutShort(bytes, bigEndian ? value & 0xFFFF : value >> 16, bigEndian);
}

// An APP1 segment's contents as cameras write them: "Exif\0\0", the TIFF header, IFD0 with the
// camera's make (ASCII, in the entry), the orientation and the X resolution (a RATIONAL stored
// after the IFD), and no next IFD.
Bytes ExifBlock(int orientation, bool bigEndian, unsigned orientationType = 3,
                std::uint32_t orientationCount = 1) {
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                        : std::initializer_list<std::uint8_t>{'I', 'I'});
    PutShort(block, 42, bigEndian);
    PutLong(block, 8, bigEndian); // IFD0 right after the header
    PutShort(block, 3, bigEndian);
    PutShort(block, 0x010F, bigEndian); // Make, ASCII, 4 bytes: "Cam\0"
    PutShort(block, 2, bigEndian);
    PutLong(block, 4, bigEndian);
    block.insert(block.end(), {'C', 'a', 'm', 0});
    PutShort(block, 0x0112, bigEndian); // Orientation
    PutShort(block, orientationType, bigEndian);
    PutLong(block, orientationCount, bigEndian);
    PutShort(block, static_cast<unsigned>(orientation), bigEndian);
    PutShort(block, 0, bigEndian);
    PutShort(block, 0x011A, bigEndian); // XResolution, RATIONAL at offset 8 + 2 + 36 + 4 = 50
    PutShort(block, 5, bigEndian);
    PutLong(block, 1, bigEndian);
    PutLong(block, 50, bigEndian);
    PutLong(block, 0, bigEndian); // no IFD1
    PutLong(block, 72, bigEndian);
    PutLong(block, 1, bigEndian);
    return block;
}

// A picture that shows every turn and mirror: no two pixels alike in a row or a column.
Picture Pattern(int width, int height) {
    Picture picture;
    picture.Width = width;
    picture.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Pixels.push_back(PackRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 3) % 256));
    return picture;
}

// The picture as a baseline 4:2:0 JPEG with its JFIF segment first.
Bytes EncodeJpeg(const Picture& picture) {
    return testing::EncodeRgbJpeg(
        picture.Width, picture.Height,
        [&picture](int x, int y) {
            return static_cast<std::uint32_t>(
                       picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x]) &
                   0xFFFFFFu;
        },
        testing::JpegScans::Baseline, false);
}

// The JPEG with an APP1 segment holding `block` put in after SOI (and after APP0 when there is one):
// the same coded picture, so the same stored pixels.
Bytes WithApp1(const Bytes& jpeg, const Bytes& block) {
    std::size_t at = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0) at += 2 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    const std::size_t length = block.size() + 2;
    Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    segment.insert(segment.end(), block.begin(), block.end());
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

// Where the Exif block sits: first, as cameras write it (byte 6 'E', which the window's first test
// passes over), or after the JFIF segment, as re-saved photos have it (byte 6 'J').
enum class Layout { Camera, Jfif };
constexpr Layout Layouts[] = {Layout::Camera, Layout::Jfif};

std::string NameOf(Layout layout) {
    return layout == Layout::Camera ? "Exif first" : "JFIF, then Exif";
}

// A JPEG that starts with its JFIF segment, in the layout, with the Exif block of the orientation:
// the same coded picture, so the same stored pixels, in every layout.
Bytes Tagged(Bytes jfifJpeg, Layout layout, int orientation, bool bigEndian = false) {
    if (layout == Layout::Camera) {
        const std::size_t app0End = 4 + (std::size_t{jfifJpeg[4]} << 8 | jfifJpeg[5]);
        jfifJpeg.erase(jfifJpeg.begin() + 2, jfifJpeg.begin() + static_cast<std::ptrdiff_t>(app0End));
    }
    return WithApp1(jfifJpeg, ExifBlock(orientation, bigEndian));
}

// ---- Turning, the test's own way: each orientation as a transpose followed by mirrors ----

struct Turn {
    bool Transpose, MirrorLeftRight, MirrorTopBottom;
};
constexpr Turn Turns[9] = {{false, false, false}, {false, false, false}, {false, true, false},
                           {false, true, true},   {false, false, true},  {true, false, false},
                           {true, true, false},   {true, true, true},    {true, false, true}};

Picture TurnedAsTheTagSays(const Picture& stored, int orientation) {
    const Turn turn = Turns[orientation];
    Picture out;
    out.Width = turn.Transpose ? stored.Height : stored.Width;
    out.Height = turn.Transpose ? stored.Width : stored.Height;
    out.Pixels.resize(stored.Pixels.size());
    for (int y = 0; y < stored.Height; ++y)
        for (int x = 0; x < stored.Width; ++x) {
            int outX = turn.Transpose ? y : x, outY = turn.Transpose ? x : y;
            if (turn.MirrorLeftRight) outX = out.Width - 1 - outX;
            if (turn.MirrorTopBottom) outY = out.Height - 1 - outY;
            out.Pixels[static_cast<std::size_t>(outY) * out.Width + outX] =
                stored.Pixels[static_cast<std::size_t>(y) * stored.Width + x];
        }
    return out;
}

Picture Cut(const Picture& picture, const PictureRegion& region) {
    Picture cut;
    cut.Width = region.Width;
    cut.Height = region.Height;
    for (int y = 0; y < region.Height; ++y)
        for (int x = 0; x < region.Width; ++x)
            cut.Pixels.push_back(
                picture.Pixels[static_cast<std::size_t>(region.Top + y) * picture.Width + region.Left + x]);
    return cut;
}

// Where two pictures differ first ("x,y", or the sizes), or empty.
std::string FirstDifference(const Picture& actual, const Picture& expected) {
    if (actual.Width != expected.Width || actual.Height != expected.Height)
        return std::to_string(actual.Width) + " x " + std::to_string(actual.Height) + " instead of " +
               std::to_string(expected.Width) + " x " + std::to_string(expected.Height);
    for (int y = 0; y < actual.Height; ++y)
        for (int x = 0; x < actual.Width; ++x)
            if (actual.Pixels[static_cast<std::size_t>(y) * actual.Width + x] !=
                expected.Pixels[static_cast<std::size_t>(y) * expected.Width + x])
                return std::to_string(x) + "," + std::to_string(y);
    return {};
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                ("vexlo-exif-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        testing::WriteBytes(path_ / name, bytes);
        return (path_ / name).string();
    }

  private:
    fs::path path_;
};

// ---- The tag ----

TEST(ExifOrientation, ReadsEveryValueInBothByteOrders) {
    for (const bool bigEndian : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation)
            EXPECT_EQ(ExifOrientationOf(ExifBlock(orientation, bigEndian)), orientation)
                << orientation << (bigEndian ? " big-endian" : " little-endian");
}

TEST(ExifOrientation, AnythingButAValidTagIsNoOrientation) {
    const auto withByte = [](Bytes block, std::size_t at, std::uint8_t value) {
        block[at] = value;
        return block;
    };
    const Bytes good = ExifBlock(6, false);
    struct Case {
        const char* what;
        Bytes block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"XMP instead of Exif", Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's'}},
        {"Exif without its zero bytes", withByte(good, 5, 'x')},
        {"unknown byte order", withByte(good, 6, 'X')},
        {"mixed byte order marks", withByte(good, 7, 'M')},
        {"not 42", withByte(good, 8, 43)},
        {"IFD0 past the end", withByte(good, 13, 0x7F)},
        {"no entries", withByte(good, 14, 0)},
        {"more entries than the block holds, none of them the tag",
         withByte(withByte(good, 14, 40), 6 + 8 + 2 + 12, 0x13)},
        {"value 0", ExifBlock(0, false)},
        {"value 9", ExifBlock(9, true)},
        {"value 0x0106", withByte(good, 6 + 8 + 2 + 12 + 9, 1)},
        {"a LONG instead of a SHORT", ExifBlock(6, false, 4)},
        {"two values", ExifBlock(6, true, 3, 2)},
        {"no orientation entry", withByte(withByte(good, 6 + 8 + 2 + 12, 0x13), 6 + 8 + 2 + 12 + 1, 0x01)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExifOrientationOf(c.block), NoExifOrientation) << c.what;
}

// Each cut is copied into a buffer of exactly its size, so that a read past it is a read past the
// allocation (which the sanitizer builds catch); damaged blocks give 0..8 and nothing else.
TEST(ExifOrientation, CutAndDamagedBlocksStayInside) {
    for (const bool bigEndian : {false, true}) {
        const Bytes good = ExifBlock(3, bigEndian);
        const std::size_t orientationEnd = 6 + 8 + 2 + 2 * 12; // through the orientation entry
        for (std::size_t length = 0; length < good.size(); ++length) {
            const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(ExifOrientationOf(cut), length >= orientationEnd ? 3 : 0) << length;
        }
    }
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        Bytes block = ExifBlock(1 + round % 8, round % 2 == 0);
        for (int flips = 1 + round % 4; flips > 0; --flips)
            block[random() % block.size()] = static_cast<std::uint8_t>(random());
        block.resize(block.size() - random() % 8);
        const int orientation = ExifOrientationOf(block);
        ASSERT_TRUE(orientation >= 0 && orientation <= 8) << orientation;
    }
}

// ---- The decoders ----

// 203 x 117: neither side a whole number of 16-pixel MCUs, so every turn moves a cut MCU. Tag 1 keeps
// the stored pixels exactly.
TEST(ExifOrientation, EveryDecoderTurnsAJpegUprightByEachValueJfifOrNot) {
    ScratchFolder folder;
    const Bytes jfif = EncodeJpeg(Pattern(203, 117));
    const Result<DecodedPicture> stored = DecodeJpegBytes(jfif, "plain.jpg");
    ASSERT_TRUE(Succeeded(stored));
    EXPECT_EQ(stored->Orientation.ExifTag, NoExifOrientation);
    EXPECT_FALSE(stored->Orientation.Applied);

    for (const Layout layout : Layouts)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(NameOf(layout) + ", orientation " + std::to_string(orientation));
            const Bytes tagged = Tagged(jfif, layout, orientation, orientation % 2 == 0);
            ASSERT_EQ(SniffPictureType(tagged),
                      layout == Layout::Jfif ? PictureType::Jpeg : PictureType::None);
            ASSERT_EQ(SniffWindowType(tagged), PictureType::Jpeg);
            const Picture upright = TurnedAsTheTagSays(stored->Picture, orientation);

            const Result<DecodedPicture> fromBytes = DecodeJpegBytes(tagged, "tagged.jpg");
            ASSERT_TRUE(Succeeded(fromBytes));
            EXPECT_EQ(FirstDifference(fromBytes->Picture, upright), "");
            EXPECT_EQ(fromBytes->Orientation.ExifTag, orientation);
            EXPECT_TRUE(fromBytes->Orientation.Applied);

            const std::string path = folder.Write("tagged" + std::to_string(orientation) + ".jpg", tagged);
            const Result<DecodedPicture> fromFile = DecodeJpegFile(path);
            ASSERT_TRUE(Succeeded(fromFile));
            EXPECT_EQ(FirstDifference(fromFile->Picture, upright), "");
            EXPECT_EQ(fromFile->Orientation.ExifTag, orientation);
            EXPECT_TRUE(fromFile->Orientation.Applied);

            // Every 144 x 168 window of the upright picture that the crop-only decoder is asked for.
            for (const auto& [left, top] : {std::pair{0, 0}, {1, 0}, {0, 1}, {17, 9}, {-1, -1}}) {
                const int width = std::min(upright.Width, 144), height = std::min(upright.Height, 168);
                const PictureRegion region{
                    left < 0 ? upright.Width - width : std::min(left, upright.Width - width),
                    top < 0 ? upright.Height - height : std::min(top, upright.Height - height), width,
                    height};
                SCOPED_TRACE("region at " + std::to_string(region.Left) + "," + std::to_string(region.Top));
                const Result<JpegRegion> part =
                    DecodeJpegRegion(path, [&](int pictureWidth, int pictureHeight) {
                        EXPECT_EQ(pictureWidth, upright.Width);
                        EXPECT_EQ(pictureHeight, upright.Height);
                        return Result<PictureRegion>(region);
                    });
                ASSERT_TRUE(Succeeded(part));
                EXPECT_FALSE(part->DecodedInFull);
                EXPECT_EQ(part->PictureWidth, upright.Width);
                EXPECT_EQ(part->PictureHeight, upright.Height);
                EXPECT_EQ(part->Decoded.Orientation.ExifTag, orientation);
                EXPECT_EQ(FirstDifference(part->Decoded.Picture, Cut(upright, region)), "");
            }
        }
}

// The corpus's camera file with orientation 6 and its twin without the tag: the same coded picture.
TEST(ExifOrientation, CorpusCameraFileIsTurnedClockwise) {
    const fs::path corpus = fs::path(VEXLO_FIXTURES) / "corpus/jpeg";
    const Result<DecodedPicture> turned = DecodeJpegFile((corpus / "exif_orientation6_coffee.jpg").string());
    const Result<DecodedPicture> twin =
        DecodeJpegFile((corpus / "exif_app1_first_camera_coffee.jpg").string());
    ASSERT_TRUE(Succeeded(turned));
    ASSERT_TRUE(Succeeded(twin));
    EXPECT_EQ(turned->Orientation.ExifTag, 6);
    EXPECT_TRUE(turned->Orientation.Applied);
    EXPECT_EQ(turned->Picture.Width, 400);
    EXPECT_EQ(turned->Picture.Height, 600);
    ASSERT_LE(twin->Orientation.ExifTag, UprightOrientation); // its pixels are the stored ones
    EXPECT_EQ(FirstDifference(turned->Picture, TurnedAsTheTagSays(twin->Picture, 6)), "");
}

// The corpus's camera file re-saved the way photo tools do: a JFIF segment, then the same Exif
// block (with maker notes and a thumbnail) and the same coded picture. Turned the same, to the pixel.
TEST(ExifOrientation, CorpusJfifFileIsTurnedAsItsCameraTwin) {
    const fs::path corpus = fs::path(VEXLO_FIXTURES) / "corpus/jpeg";
    const std::string resaved = (corpus / "jfif_exif_orientation6_coffee.jpg").string();
    ASSERT_EQ(SniffPictureFile(resaved, PictureTypeTest::FirstBytes).value(), PictureType::Jpeg);
    const Result<DecodedPicture> turned = DecodeJpegFile(resaved);
    const Result<DecodedPicture> camera = DecodeJpegFile((corpus / "exif_orientation6_coffee.jpg").string());
    ASSERT_TRUE(Succeeded(turned));
    ASSERT_TRUE(Succeeded(camera));
    EXPECT_EQ(turned->Orientation.ExifTag, 6);
    EXPECT_TRUE(turned->Orientation.Applied);
    EXPECT_EQ(turned->Picture.Width, 400);
    EXPECT_EQ(FirstDifference(turned->Picture, camera->Picture), "");
}

// A reduced decode is scaled as stored and turned after: on a square picture the fitted picture of
// each orientation is the untagged file's fitted picture turned, to the pixel, at every DCT scale.
TEST(ExifOrientation, ReducedDecodesForAFitAreTurnedExactly) {
    struct Case {
        int side;
        int eighths; // the scale JpegScaleFor picks at contain (144 x 144)
    };
    for (const Case c : {Case{803, 4}, Case{1603, 2}, Case{2883, 1}}) {
        SCOPED_TRACE(std::to_string(c.side) + " pixels square");
        const Bytes plain = EncodeJpeg(Pattern(c.side, c.side));
        Result<ScaledCanvas> reference =
            PictureFitter::ForBytes("plain.jpg", PictureType::Jpeg, plain).Fit(ContainPercent);
        ASSERT_TRUE(Succeeded(reference));
        ASSERT_EQ(reference->ScaleEighths, c.eighths);
        const FittedSize scaled = reference->Scaled;
        const PictureRegion area{ScaledLeftOnCanvas(scaled), ScaledTopOnCanvas(scaled), scaled.Width,
                                 scaled.Height};
        const Picture referenceScaled = Cut(reference->Picture, area);

        for (const Layout layout : Layouts)
            for (int orientation = 2; orientation <= 8; ++orientation) {
                SCOPED_TRACE(NameOf(layout) + ", orientation " + std::to_string(orientation));
                PictureFitter fitter = PictureFitter::ForBytes("tagged.jpg", PictureType::Jpeg,
                                                               Tagged(plain, layout, orientation, true));
                Result<ScaledCanvas> fitted = fitter.Fit(ContainPercent);
                ASSERT_TRUE(Succeeded(fitted));
                EXPECT_EQ(fitted->ScaleEighths, c.eighths);
                EXPECT_EQ(fitted->Orientation.ExifTag, orientation);
                ASSERT_EQ(fitted->Scaled, scaled);
                EXPECT_EQ(FirstDifference(Cut(fitted->Picture, area),
                                          TurnedAsTheTagSays(referenceScaled, orientation)),
                          "");
            }
    }
}

// The command line's fit decodes only the part of the stored picture under the crop window and turns
// that: the window's pixels are those of the whole fit, for each orientation and window place. The
// picture is not square and has pixels in every corner, so a window turned the wrong way shows.
TEST(ExifOrientation, WindowsOfAReducedFitDecodedInPartAreThoseOfTheWholeFit) {
    ScratchFolder folder;
    const Bytes plain = EncodeJpeg(Pattern(2883, 1923));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // One layout each: the decoders find the tag the same way in both.
        const Layout layout = Layouts[orientation % 2];
        SCOPED_TRACE(NameOf(layout) + ", orientation " + std::to_string(orientation));
        const std::string path =
            folder.Write("tagged" + std::to_string(orientation) + ".jpg", Tagged(plain, layout, orientation));
        Result<ScaledCanvas> whole = PictureFitter::ForFile(path, PictureType::Jpeg).Fit(CoverPercent);
        ASSERT_TRUE(Succeeded(whole));
        ASSERT_LT(whole->ScaleEighths, FullJpegScale);
        const int maxLeft = whole->Picture.Width - 144, maxTop = whole->Picture.Height - 168;
        for (const auto& [left, top] :
             {std::pair{0, 0}, {maxLeft, maxTop}, {maxLeft / 2, maxTop / 3}, {maxLeft, 0}}) {
            SCOPED_TRACE("window at " + std::to_string(left) + "," + std::to_string(top));
            Result<FittedWindow> window =
                PictureFitter::ForFile(path, PictureType::Jpeg).FitWindow(CoverPercent, [&](int, int) {
                    return Result<CropOffset>(CropOffset{left, top});
                });
            ASSERT_TRUE(Succeeded(window));
            EXPECT_TRUE(window->DecodedPart);
            EXPECT_EQ(window->ScaleEighths, whole->ScaleEighths);
            EXPECT_EQ(FirstDifference(window->Window, Cut(whole->Picture, {left, top, 144, 168})), "");
        }
    }
}

// At the full scale the fit is that of the upright picture, enlarged or shrunk, to the pixel.
TEST(ExifOrientation, FullDecodesForAFitAreTheUprightPictureFitted) {
    const Bytes plain = EncodeJpeg(Pattern(203, 117));
    const Result<DecodedPicture> stored = DecodeJpegBytes(plain, "plain.jpg");
    ASSERT_TRUE(Succeeded(stored));
    for (const Layout layout : Layouts)
        for (int orientation = 1; orientation <= 8; ++orientation)
            for (const int percent : {ContainPercent, 37, CoverPercent}) {
                SCOPED_TRACE(NameOf(layout) + ", orientation " + std::to_string(orientation) + " at " +
                             std::to_string(percent) + "%");
                PictureFitter fitter = PictureFitter::ForBytes("tagged.jpg", PictureType::Jpeg,
                                                               Tagged(plain, layout, orientation));
                Result<ScaledCanvas> fitted = fitter.Fit(percent);
                ASSERT_TRUE(Succeeded(fitted));
                EXPECT_EQ(fitted->ScaleEighths, FullJpegScale);
                Result<Picture> expected =
                    ScaleOntoCanvas(TurnedAsTheTagSays(stored->Picture, orientation), percent);
                ASSERT_TRUE(Succeeded(expected));
                EXPECT_EQ(FirstDifference(fitted->Picture, *expected), "");
            }
}

} // namespace
} // namespace vexlo
