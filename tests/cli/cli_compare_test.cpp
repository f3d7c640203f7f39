// vexlo compare: what it prints, the window of the source it compares, and the files and sizes it
// refuses.

#include "cli_support.h"

#include <algorithm>
#include <cstdio>

#include <QJsonDocument>
#include <QJsonObject>

namespace vexlo::testing {
namespace {

// Runs vexlo compare against conversions of one emblem picture and checks the mean CIEDE2000
// figure it reports, either as a text line or as one JSON object. Three tests use ConvertEmblem to
// get the final PNG of a 144 x 168 window at 50,40 and compare against it. JsonMean and
// ParseObject read the JSON form, so the rounded text form can be checked against it. The tests
// cover how sigma changes the figure, how --crop cuts the source to the result's size, and that
// every program file vexlo writes reads back as the same picture. They also check that bad files,
// sizes and options are refused with one stderr line and exit code 1 or 2.
const std::string Emblem = CorpusFile("photos/debian_emblem_red_flat_24bit_256x256.bmp").string();

// A conversion's final picture of the emblem's window at 50,40.
std::string ConvertEmblem(const ScratchFolder& scratch, const std::string& dither) {
    // The dither is part of the file name, for example final-custom.png, so the file shows which
    // conversion wrote it.
    const std::string final = scratch / ("final-" + dither + ".png");
    const CliRun run =
        RunVexlo({"convert", Emblem, "--crop", "50,40", "--dither", dither, "--png-final", final, "-q"});
    // A failed conversion is recorded here, but the path is still returned, so the later compare
    // also fails on the missing file.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return final;
}

// The mean from the text form: "mean CIEDE2000 3.41 (sigma 1)".
double Number(const std::string& text) {
    const std::string label = "mean CIEDE2000 ";
    EXPECT_EQ(text.rfind(label, 0), 0u) << text;
    // stod reads the leading number and stops at the space before "(sigma", so "mean CIEDE2000
    // 3.41 (sigma 1)" gives 3.41.
    return std::stod(text.substr(label.size()));
}

// Runs the same arguments with --json added and returns mean_delta_e. A missing or non-numeric
// field gives -1, which then fails the checks that use the result.
double JsonMean(const std::vector<std::string>& arguments) {
    std::vector<std::string> withJson = arguments;
    withJson.push_back("--json");
    const CliRun run = RunVexlo(withJson);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object()["mean_delta_e"].toDouble(-1);
}

// Parses stdout as one JSON object and fails the test with the text when it is not valid JSON, so
// an empty object is not taken as a real result.
QJsonObject ParseObject(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

TEST(CliCompare, PrintsTheMeanOrOneJsonObject) {
    ScratchFolder scratch;
    const std::string final = ConvertEmblem(scratch, "custom");
    const CliRun text = RunVexlo({"compare", Emblem, final, "--crop", "50,40"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    ASSERT_EQ(text.OutLines().size(), 1u) << text.Out;
    EXPECT_EQ(text.Err, "");
    // The figure with its label and settings; a picture file has no palette to name.
    char expected[64];
    // The text line must be the JSON mean printed with %.2f, so 3.414 shows as 3.41. With no
    // --sigma given, the line names sigma 1.
    std::snprintf(expected, sizeof expected, "mean CIEDE2000 %.2f (sigma 1)\n",
                  JsonMean({"compare", Emblem, final, "--crop", "50,40"}));
    EXPECT_EQ(text.Out, expected);

    const CliRun json = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--json", "--sigma", "2"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const QJsonObject object = ParseObject(json.Out);
    // The size reported is the 144 x 168 window given by --crop, not the 256 x 256 source.
    EXPECT_EQ(object["width"].toInt(), 144);
    EXPECT_EQ(object["height"].toInt(), 168);
    EXPECT_EQ(object["sigma"].toDouble(), 2.0);
    const CliRun atTwo = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--sigma", "2"});
    const CliRun atZero = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--sigma", "0"});
    // The text form is rounded to two decimals, so it can differ from the JSON value by at most
    // 0.005.
    EXPECT_NEAR(object["mean_delta_e"].toDouble(), Number(atTwo.Out), 0.5e-2);
    EXPECT_NEAR(object["mean_delta_e_sigma_0"].toDouble(), Number(atZero.Out), 0.5e-2);
    EXPECT_NE(atTwo.Out.find("(sigma 2)"), std::string::npos) << atTwo.Out;
    EXPECT_NE(atZero.Out.find("(sigma 0)"), std::string::npos) << atZero.Out;
    EXPECT_TRUE(object["mean_lightness_shift"].isDouble());
    // A dither is judged by what it averages to: the wider blur forgives more of it.
    EXPECT_LT(object["mean_delta_e"].toDouble(), JsonMean({"compare", Emblem, final, "--crop", "50,40"}));
    EXPECT_LT(JsonMean({"compare", Emblem, final, "--crop", "50,40"}),
              object["mean_delta_e_sigma_0"].toDouble());

    // A picture compared with itself scores zero, and the sigma is printed as given, here 0.5.
    const CliRun same = RunVexlo({"compare", final, final, "--sigma", "0.5"});
    EXPECT_EQ(same.Out, "mean CIEDE2000 0.00 (sigma 0.5)\n");
}

TEST(CliCompare, CropTakesTheResultsSizeFromTheSource) {
    ScratchFolder scratch;
    const std::string final = ConvertEmblem(scratch, "none");
    const std::string window = scratch / "window.png";
    // The same window is cut out of the source by hand. Comparing that whole file must agree with
    // the --crop run in every field except source, which names a different file.
    ASSERT_TRUE(ReadPicture(Emblem).copy(50, 40, 144, 168).save(QString::fromStdString(window)));
    const CliRun cropped = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--json"});
    const CliRun whole = RunVexlo({"compare", window, final, "--json"});
    ASSERT_EQ(cropped.ExitCode, 0) << cropped.Err;
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
    const auto cut = [](const std::string& json) {
        QJsonObject object = ParseObject(json);
        object.remove("source");
        return object;
    };
    EXPECT_EQ(cut(cropped.Out), cut(whole.Out));

    // center must produce the same output as naming the middle offset explicitly.
    const CliRun centred = RunVexlo({"compare", Emblem, final, "--crop", "center"});
    const CliRun atCentre =
        RunVexlo({"compare", Emblem, final, "--crop", "56,44"}); // (256-144)/2, (256-168)/2
    EXPECT_EQ(centred.Out, atCentre.Out);
}

// Every file of a conversion reads back as the same picture: the .prg, the packed .prg, the
// program on a disk image and a slideshow's picture file score alike, and as the final PNG when
// shown in its palette.
TEST(CliCompare, ReadsEveryProgramFileVexloWrites) {
    ScratchFolder scratch;
    // One set of conversion options serves all five outputs, so each file holds the same picture.
    // pepto is named again when comparing, so the programs are shown in the same colours as the
    // final PNG.
    const std::vector<std::string> conversion{Emblem,  "--preset",  "original", "--crop",
                                              "50,40", "--palette", "pepto"};
    const auto convert = [&](std::vector<std::string> outputs) {
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), conversion.begin(), conversion.end());
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        arguments.push_back("-q");
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
    };
    convert({"-o", scratch / "plain.prg", "--png-final", scratch / "final.png"});
    convert({"-o", scratch / "packed.prg", "--pack"});
    convert({"--pack", "--d64", scratch / "packed.d64"});
    convert({"--d64", scratch / "plain.d64"});
    std::vector<std::string> slideshow{"slideshow"};
    slideshow.insert(slideshow.end(), conversion.begin(), conversion.end());
    slideshow.insert(slideshow.end(), {"--d64", scratch / "show.d64", "-q"});
    ASSERT_EQ(RunVexlo(slideshow).ExitCode, 0);
    // The final PNG's score is the reference, and every program file must match it exactly rather
    // than within rounding.
    const double expected = JsonMean({"compare", Emblem, scratch / "final.png", "--crop", "50,40"});
    for (const char* result : {"plain.prg", "packed.prg", "packed.d64", "plain.d64", "show.d64"}) {
        SCOPED_TRACE(result);
        EXPECT_DOUBLE_EQ(
            JsonMean({"compare", Emblem, scratch / result, "--crop", "50,40", "--palette", "pepto"}),
            expected);
        const CliRun text =
            RunVexlo({"compare", Emblem, scratch / result, "--crop", "50,40", "--palette", "pepto"});
        EXPECT_NE(text.Out.find("(sigma 1, shown in pepto)"), std::string::npos) << text.Out;
    }
    // A disk of someone else's programs holds no picture of ours.
    WriteBytes(scratch / "other.d64", ReadBytes(scratch / "plain.d64"));
    std::vector<std::uint8_t> other = ReadBytes(scratch / "other.d64");
    std::fill(other.begin(), other.begin() + 17 * 21 * 256, 0x11); // tracks 1-17: the program's blocks
    WriteBytes(scratch / "other.d64", other);
    // With those blocks overwritten, compare must find no picture and exit with 1.
    const CliRun none = RunVexlo({"compare", Emblem, scratch / "other.d64", "--crop", "50,40"});
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_NE(none.Err.find("other.d64: no picture program of vexlo on this disk image"), std::string::npos)
        << none.Err;
}

TEST(CliCompare, RefusesWhatCannotBeCompared) {
    ScratchFolder scratch;
    const std::string final = ConvertEmblem(scratch, "none");
    const std::string missing = scratch / "missing.png";
    struct Refusal {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Message;
    };
    // Exit code 1 covers pictures that cannot be compared: a wrong size, a window outside the
    // source, or a missing file. Exit code 2 covers options that are out of range, malformed,
    // repeated or unknown, and a missing RESULT argument. For a 144 x 168 result in a 256 x 256
    // source, X runs to 256-144 = 112 and Y to 256-168 = 88, so 113,0 is refused.
    const Refusal cases[] = {
        {{"compare", Emblem, final},
         1,
         "is 256 x 256, " + final + " is 144 x 168: the pictures must have the same size"},
        {{"compare", Emblem, final, "--crop", "113,0"}, 1, "X can be 0..112, Y 0..88"},
        {{"compare", final, Emblem, "--crop", "0,0"}, 1, "is smaller than"},
        {{"compare", Emblem, missing}, 1, missing + ": "},
        {{"compare", Emblem, final, "--sigma", "-1"},
         2,
         "vexlo compare: --sigma: '-1' is not a number from 0 to 32"},
        {{"compare", Emblem, final, "--sigma", "wide"}, 2, "--sigma: 'wide' is not a number from 0 to 32"},
        {{"compare", Emblem, final, "--sigma", "1", "--sigma", "2"},
         2,
         "--sigma: given twice ('1', '2'); give it once"},
        {{"compare", Emblem, final, "--crop", "left"}, 2, "--crop: 'left' is not X,Y or center"},
        {{"compare", Emblem, final, "--palette", "vice"},
         2,
         "--palette: 'vice' is not one of classic, colodore, pepto"},
        {{"compare", Emblem, final, "--blur", "2"}, 2, "--blur"},
        {{"compare", Emblem}, 2, "RESULT"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Message);
        const CliRun run = RunVexlo(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        // Every refusal leaves stdout empty and writes exactly one line to stderr.
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.ErrLines().size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
}

} // namespace
} // namespace vexlo::testing
