// The reference conversions in fixtures/golden, each checked on an emulated PAL C64: the planes,
// the files and every status and progress call must match exactly.

#include "c64/output_files.h"
#include "core/converter.h"
#include "core/crop.h"
#include "core/option_table.h"
#include "io/picture_loader.h"
#include "support/files.h"
#include "support/recording.h"
#include "support/results.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;

// One golden case: its folder, the input picture, the crop offsets and the conversion options, all
// read from the folder's case.txt. The crop offsets default to zero.
struct GoldenCase {
    fs::path Folder;
    fs::path Input;
    int CropLeft = 0, CropTop = 0;
    ConversionOptions Options;
};

// Only lines starting "input: " or "options: " are used; any other line is skipped. A missing
// case.txt reads as no lines and leaves every default in place.
GoldenCase ReadCase(const fs::path& folder) {
    GoldenCase golden{folder, {}, 0, 0, {}};
    std::ifstream file(folder / "case.txt");
    std::string line;
    while (std::getline(file, line)) {
        // rfind with a start of 0 only matches at the front, so this is a prefix test; 7 is the
        // length of "input: ".
        if (line.rfind("input: ", 0) == 0)
            golden.Input = folder.parent_path() / line.substr(7); // relative to the golden folder
        if (line.rfind("options: ", 0) != 0) continue;
        // 9 is the length of "options: ". The rest of the line is read word by word, like a
        // command line.
        std::istringstream words(line.substr(9));
        std::string word;
        while (words >> word) {
            std::string value;
            // The crop value is "left,top": "--crop 40,16" gives 40 and 16.
            if (word == "--crop") {
                words >> value;
                golden.CropLeft = std::stoi(value.substr(0, value.find(',')));
                golden.CropTop = std::stoi(value.substr(value.find(',') + 1));
                continue;
            }
            // Any other word must be a flag in the option table. An unknown one is recorded as a
            // failure, and parsing goes on with the next word.
            const ConversionOption* option = OptionWithFlag(word);
            if (!option) {
                ADD_FAILURE() << "unknown option " << word << " in " << folder;
                continue;
            }
            // A flag takes no value word and is written as 1.
            if (option->Kind == OptionKind::Flag) {
                option->Write(golden.Options, 1);
                continue;
            }
            // Number options are parsed with stoi. Choice options are looked up by name and write
            // that choice's value.
            words >> value;
            if (option->Kind == OptionKind::Number) {
                option->Write(golden.Options, std::stoi(value));
            } else if (const OptionChoice* choice = option->ChoiceNamed(value)) {
                option->Write(golden.Options, choice->Value);
            } else {
                ADD_FAILURE() << "unknown value " << value << " of " << word << " in " << folder;
            }
        }
    }
    return golden;
}

// Lines without their newlines. A missing file gives an empty vector.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Qt's RGB32 format stores each pixel as 0xFFRRGGBB, so the top byte is masked off before
// comparing with the plane's value. Every differing pixel is counted, so a failure reports how
// many differ. A size mismatch ends only this helper.
void ExpectPlaneEqualsPicture(const Plane& plane, const fs::path& png) {
    const QImage image = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), PictureColumns) << png;
    ASSERT_EQ(image.height(), PictureRows) << png;
    int differences = 0;
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            differences +=
                (image.pixel(x, y) & 0xFFFFFFu) != static_cast<std::uint32_t>(plane[PlaneIndex(x, y)]);
    EXPECT_EQ(differences, 0) << png;
}

// The parameter is the case's folder name under fixtures/golden.
class GoldenConversion : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenConversion, MatchesReference) {
    const GoldenCase golden = ReadCase(fs::path(VEXLO_FIXTURES) / "golden" / GetParam());
    auto state = std::make_unique<ConverterState>();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    const Result<OpenedPicture> opened =
        OpenPicture(*state, golden.Input.string(), PictureTypeTest::Content, quiet, noDisplay);
    ASSERT_TRUE(testing::Succeeded(opened));
    ASSERT_EQ(opened->Outcome, LoadOutcome::Loaded);
    PlaceCrop(*state, golden.CropLeft, golden.CropTop);

    // The recording reporter keeps every status and progress call as a line. The overlay line is
    // appended so that trace.txt also fixes the overlay colour, or "none" for a preview.
    testing::RecordingReporter reporter;
    RunProcess(*state, golden.Options, reporter, noDisplay);
    reporter.Lines.push_back(golden.Options.PreviewOnly
                                 ? std::string("overlay none")
                                 : "overlay " + std::to_string(state->TemplateOverlayColour));
    EXPECT_EQ(reporter.Lines, ReadLines(golden.Folder / "trace.txt"));
    ExpectPlaneEqualsPicture(state->C64ColourPlane, golden.Folder / "c64.png");
    // A preview run is checked on the C64 colour plane alone, and it must leave ConversionReady at
    // zero.
    if (golden.Options.PreviewOnly) {
        EXPECT_EQ(state->ConversionReady, 0u);
        return;
    }
    ExpectPlaneEqualsPicture(state->FinalPlane, golden.Folder / "final.png");
    ExpectPlaneEqualsPicture(state->HiresLayerPlane, golden.Folder / "hires.png");
    ExpectPlaneEqualsPicture(state->OverlayLayerPlane, golden.Folder / "overlay.png");
    const auto raw = ReadBytes(golden.Folder / "out.raw");
    // The four-iterator std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), state->RawBuffer.begin(), state->RawBuffer.end()));
    // The PRG is built here from the memory image and overlay colour, then compared with the
    // stored file.
    const PrgFile prg = MakePrgFile(state->Memory, state->TemplateOverlayColour);
    const auto expectedPrg = ReadBytes(golden.Folder / "out.prg");
    EXPECT_TRUE(std::equal(expectedPrg.begin(), expectedPrg.end(), prg.begin(), prg.end()));
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenConversion,
                         ::testing::Values("astronaut-ordered2", "cameraman-none-tone",
                                           "dune-ordered1-contrast", "emblem-custom-preview",
                                           "tiles-custom-rgb"),
                         [](const auto& info) {
                             // gtest names may hold only letters, digits and underscores, so
                             // "astronaut-ordered2" becomes "astronaut_ordered2".
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace vexlo
