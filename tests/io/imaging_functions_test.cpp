// The picture work that needs Qt goes through the installed table of functions, and nothing else
// does (not JPEG, not scaling, not PNG writing): a recording table stands in for Qt's while a test
// runs.

#include "io/imaging/qt_imaging.h"
#include "io/imaging_functions.h"
#include "io/picture_loader.h"
#include "outputs/outputs.h"
#include "scaling/picture_fit.h"

#include <gtest/gtest.h>

#include <memory>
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

constexpr ImagingFunctions Recording{&RecordDecodeFile, &RecordDecodeBytes};

// The recording table for one test, then Qt's again, as the tests' main installs it.
class RecordingInstalled {
  public:
    RecordingInstalled() {
        calls.clear();
        InstallImaging(Recording);
    }
    ~RecordingInstalled() { InstallImaging(QtImaging()); }
};

TEST(ImagingFunctions, BmpAndPngReadingGoThroughTheTableAndJpegScalingAndPngWritingDoNot) {
    const RecordingInstalled recording;
    const std::vector<std::uint8_t> bytes(40, 0);
    Picture picture;
    picture.Width = 300;
    picture.Height = 200;
    picture.Pixels.assign(300 * 200, 0);

    EXPECT_EQ(DecodePictureFile("a.bmp", PictureType::Bmp).error(), "a.bmp: recorded");
    EXPECT_EQ(DecodePictureFile("b.png", PictureType::Png).error(), "b.png: recorded");
    EXPECT_EQ(DecodePictureBytes(bytes, PictureType::Png, "c").error(), "c: recorded");
    EXPECT_TRUE(ScaleOntoCanvas(picture, 0).ok());
    const Result<DecodedPicture> jpeg =
        DecodePictureFile(std::string(VEXLO_FIXTURES) + "/corpus/jpeg/size_1x1.jpg", PictureType::Jpeg);
    EXPECT_TRUE(jpeg.ok()) << jpeg.error();
    const auto state = std::make_unique<ConverterState>();
    OutputWorkspace workspace;
    EXPECT_TRUE(IsVexloPng(OutputBytes(*state, OutputKind::PngC64, {.PngScale = 3}, workspace).value()));

    EXPECT_EQ(calls, (std::vector<std::string>{"DecodeFile a.bmp BMP", "DecodeFile b.png PNG",
                                               "DecodeBytes c PNG 40 " + std::to_string(PictureByteLimit)}));
}

} // namespace
} // namespace vexlo
