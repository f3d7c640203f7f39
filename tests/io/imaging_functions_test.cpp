// The picture work that needs Qt goes through the installed table of functions, and nothing else
// does: a recording table stands in for Qt's while a test runs.

#include "io/imaging/qt_imaging.h"
#include "io/imaging_functions.h"
#include "io/outputs.h"
#include "io/picture_fit.h"
#include "io/picture_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlo {
namespace {

std::vector<std::string> calls;

const char* TypeName(PictureType type) {
    return type == PictureType::Png ? "PNG" : type == PictureType::Bmp ? "BMP" : "other";
}

Result<DecodedPicture> RecordDecodeFile(const std::string& path, PictureType type) {
    calls.push_back("DecodeFile " + path + " " + TypeName(type));
    return Result<DecodedPicture>::Failure(path + ": recorded");
}

Result<DecodedPicture> RecordDecodeBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                         const std::string& name, std::int64_t byteLimit) {
    calls.push_back("DecodeBytes " + name + " " + TypeName(type) + " " + std::to_string(bytes.size()) + " " +
                    std::to_string(byteLimit));
    return Result<DecodedPicture>::Failure(name + ": recorded");
}

Result<std::vector<std::uint8_t>> RecordEncodePng(const Plane&, int scale) {
    calls.push_back("EncodePng " + std::to_string(scale));
    return Result<std::vector<std::uint8_t>>::Failure("exception in the picture module: recorded");
}

constexpr ImagingFunctions Recording{&RecordDecodeFile, &RecordDecodeBytes, &RecordEncodePng};

// The recording table for one test, then Qt's again, as the tests' main installs it.
class RecordingInstalled {
  public:
    RecordingInstalled() {
        calls.clear();
        InstallImaging(Recording);
    }
    ~RecordingInstalled() { InstallImaging(QtImaging()); }
};

TEST(ImagingFunctions, BmpAndPngGoThroughTheTableAndJpegAndScalingDoNot) {
    const RecordingInstalled recording;
    const std::vector<std::uint8_t> bytes(40, 0);
    Picture picture;
    picture.Width = 300;
    picture.Height = 200;
    picture.Pixels.assign(300 * 200, 0);

    EXPECT_EQ(DecodePictureFile("a.bmp", PictureType::Bmp).error(), "a.bmp: recorded");
    EXPECT_EQ(DecodePictureFile("b.png", PictureType::Png).error(), "b.png: recorded");
    EXPECT_EQ(DecodePictureBytes(bytes, PictureType::Png, "c").error(), "c: recorded");
    EXPECT_TRUE(FitPicture(picture, 0).ok());
    const Result<DecodedPicture> jpeg =
        DecodePictureFile(std::string(VEXLO_FIXTURES) + "/corpus/jpeg/size_1x1.jpg", PictureType::Jpeg);
    EXPECT_TRUE(jpeg.ok()) << jpeg.error();

    EXPECT_EQ(calls, (std::vector<std::string>{"DecodeFile a.bmp BMP", "DecodeFile b.png PNG",
                                               "DecodeBytes c PNG 40 " + std::to_string(PictureByteLimit)}));
}

// The command line's module returns an exception it caught as a failure; the PNG output throws it
// on as the exception it was, so that it fails the picture as before.
TEST(ImagingFunctions, AFailedPngEncodingIsThrownWithItsMessage) {
    const RecordingInstalled recording;
    const auto state = std::make_unique<ConverterState>();
    OutputWorkspace workspace;
    try {
        (void)OutputBytes(*state, OutputKind::PngC64, {.PngScale = 3}, workspace);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "exception in the picture module: recorded");
    }
    EXPECT_EQ(calls, std::vector<std::string>{"EncodePng 3"});
}

} // namespace
} // namespace vexlo
