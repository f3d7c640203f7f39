// vexlo convert --json: one object per input on stdout and nothing else, carrying what scripts need.

#include "cli_support.h"
#include "io/conversion_job.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace vexlo::testing {
namespace {

// Each stdout line must parse on its own as one JSON object. A bad line is recorded as a failure
// but still pushed, as the empty object that object() gives for a non-object, so the count still
// equals the number of lines.
std::vector<QJsonObject> ParseLines(const CliRun& run) {
    std::vector<QJsonObject> objects;
    for (const std::string& line : run.OutLines()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

TEST(CliJson, OneObjectPerInputWithTheWholeReport) {
    ScratchFolder scratch;
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string(); // 600 x 400
    const std::string missing = scratch / "missing.bmp";
    // Two inputs, one missing: the run exits 1 but still prints one object per input, in input
    // order.
    const CliRun run =
        RunVexlo({"convert", photo, missing, "--crop", "center", "--dither", "none", "--red", "-12",
                  "--rgb-distance", "--out-dir", scratch / "out", "--prg", "--png-final", "--json"});
    EXPECT_EQ(run.ExitCode, 1);
    const std::vector<QJsonObject> objects = ParseLines(run);
    ASSERT_EQ(objects.size(), 2u) << run.Out;

    const QJsonObject& good = objects[0];
    EXPECT_EQ(good["input"].toString().toStdString(), photo);
    EXPECT_TRUE(good["ok"].toBool());
    EXPECT_EQ(good["errors"].toArray().size(), 0);
    EXPECT_EQ(good["picture"].toObject()["width"].toInt(), 600);
    EXPECT_EQ(good["picture"].toObject()["height"].toInt(), 400);
    // Centring in 600 x 400: x = (600 − 144) / 2 = 228, y = (400 − 168) / 2 = 116.
    EXPECT_EQ(good["crop"].toObject()["x"].toInt(), 228);
    EXPECT_EQ(good["crop"].toObject()["y"].toInt(), 116);
    // Without --fit the "fit" key is null rather than absent or an empty object.
    EXPECT_TRUE(good["fit"].isNull());
    const QJsonObject options = good["options"].toObject();
    EXPECT_EQ(options["dither"].toString(), "none");
    // --rgb-distance is reported as "yuv_distance" false.
    EXPECT_FALSE(options["yuv_distance"].toBool());
    EXPECT_EQ(options["red"].toInt(), -12);
    EXPECT_EQ(options["contrast"].toInt(), 0);
    EXPECT_FALSE(options["preview_only"].toBool());
    // The default of -1 makes a missing or non-numeric key fail instead of reading as 0.
    EXPECT_GE(good["milliseconds"].toDouble(-1), 0.0);

    // Overlay colour and total error are those of the same conversion made in this process.
    ConversionJob job;
    // The same conversion run in this process; its report gives the overlay colour and total error
    // to compare with the JSON.
    job.Input = photo;
    // Paired with the command line's --crop center. The fitted test below pairs {false, 0, 0} with
    // --crop 0,0.
    job.Crop = {true, 0, 0};
    job.Options.DitherMode = DitherMode::None;
    job.Options.RedOffset = -12;
    job.Options.YuvDistance = false;
    auto state = std::make_unique<ConverterState>();
    NullProgressReporter reporter;
    NullPreviewDisplay display;
    const ConversionReport report = RunConversionJob(*state, job, reporter, display);
    ASSERT_TRUE(report.Succeeded());
    // The optionals are dereferenced unchecked, so this relies on Succeeded() filling both.
    // toInt(-1) keeps a missing key from matching 0.
    EXPECT_EQ(good["overlay_colour"].toInt(-1), *report.OverlayColour);
    EXPECT_EQ(good["total_error"].toInteger(-1), static_cast<qint64>(*report.TotalError));

    const QJsonArray files = good["files"].toArray();
    // Files are listed in option-table order, prg before png-final, and each listed path must
    // exist.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toObject()["kind"].toString(), "prg");
    EXPECT_EQ(files[1].toObject()["kind"].toString(), "png-final");
    for (const auto& file : files)
        EXPECT_TRUE(fs::exists(file.toObject()["path"].toString().toStdString()));

    const QJsonObject& bad = objects[1];
    EXPECT_EQ(bad["input"].toString().toStdString(), missing);
    // Default true, so a missing "ok" key fails too.
    EXPECT_FALSE(bad["ok"].toBool(true));
    ASSERT_EQ(bad["errors"].toArray().size(), 1);
    // The one error must name the missing path. A failed input has null results and an empty files
    // array.
    EXPECT_NE(bad["errors"][0].toString().toStdString().find(missing), std::string::npos);
    EXPECT_TRUE(bad["overlay_colour"].isNull());
    EXPECT_TRUE(bad["total_error"].isNull());
    EXPECT_EQ(bad["files"].toArray().size(), 0);
}

TEST(CliJson, FitAndPreviewOnlyAreReported) {
    ScratchFolder scratch;
    const CliRun run = RunVexlo({"convert", CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string(), "--fit",
                                 "cover", "--preview-only", "--png-c64", scratch / "c64.png", "--json"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<QJsonObject> objects = ParseLines(run);
    ASSERT_EQ(objects.size(), 1u);
    const QJsonObject fit = objects[0]["fit"].toObject();
    EXPECT_EQ(fit["mode"].toString(), "cover");
    // Cover scales 600 x 400 until the height fills 168 rows: 600 × 168 / 400 = 252.
    EXPECT_EQ(fit["width"].toInt(), 252); // 600 x 400 scaled to 168 rows
    EXPECT_EQ(fit["height"].toInt(), 168);
    // Centred in the fitted picture: (252 − 144) / 2 = 54.
    EXPECT_EQ(objects[0]["crop"].toObject()["x"].toInt(), 54); // centred by default
    EXPECT_TRUE(objects[0]["options"].toObject()["preview_only"].toBool());
    // With --preview-only no .prg result exists, so overlay colour and total error are null.
    EXPECT_TRUE(objects[0]["overlay_colour"].isNull());
    EXPECT_TRUE(objects[0]["total_error"].isNull());
}

// The fitted dither has no cell error list and ignores the YUV options: it reports its own error
// measure, and the options that do nothing as null.
TEST(CliJson, FittedReportsItsOwnErrorAndNoYuvOptions) {
    ScratchFolder scratch;
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    const CliRun run =
        RunVexlo({"convert", photo, "--preset", "original", "--dither", "fitted", "--palette", "colodore",
                  "--skip-yuv-reduction", "--crop", "0,0", "-o", scratch / "fitted.prg", "--json"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<QJsonObject> objects = ParseLines(run);
    ASSERT_EQ(objects.size(), 1u);
    const QJsonObject options = objects[0]["options"].toObject();
    EXPECT_EQ(options["dither"].toString(), "fitted");
    // Options that the fitted dither ignores are reported as null, not as false.
    EXPECT_TRUE(options["yuv_distance"].isNull());
    EXPECT_TRUE(options["skip_yuv_reduction"].isNull());
    EXPECT_TRUE(objects[0]["total_error"].isNull());

    ConversionJob job;
    job.Input = photo;
    // Matches --crop 0,0 on the command line above.
    job.Crop = {false, 0, 0};
    job.Options.DitherMode = DitherMode::Fitted;
    job.Options.Palette = PaletteChoice::Colodore;
    auto state = std::make_unique<ConverterState>();
    NullProgressReporter reporter;
    NullPreviewDisplay display;
    const ConversionReport report = RunConversionJob(*state, job, reporter, display);
    ASSERT_TRUE(report.Succeeded());
    ASSERT_TRUE(report.FittedError.has_value());
    EXPECT_GT(*report.FittedError, 0);
    // The "perceptual_error" key carries the fitted dither's own error and must equal the
    // in-process value.
    EXPECT_EQ(objects[0]["perceptual_error"].toInteger(-1), *report.FittedError);

    // Other dithers keep their keys as they were.
    const CliRun custom =
        RunVexlo({"convert", photo, "--dither", "custom", "-o", scratch / "custom.prg", "--json"});
    ASSERT_EQ(custom.ExitCode, 0) << custom.Err;
    const std::vector<QJsonObject> customObjects = ParseLines(custom);
    ASSERT_EQ(customObjects.size(), 1u);
    // For other dithers the key is absent altogether, while "total_error" stays a number and
    // "yuv_distance" a bool.
    EXPECT_FALSE(customObjects[0].contains("perceptual_error"));
    EXPECT_TRUE(customObjects[0]["total_error"].isDouble());
    EXPECT_TRUE(customObjects[0]["options"].toObject()["yuv_distance"].isBool());
}

TEST(CliJson, FitPercentageReportsItsSizesAndScale) {
    const std::string photo = CorpusFile("photos/mate_dune_landscape_1680x1050.jpg").string();
    // Both decode paths must report the same fitted and scaled sizes; only "jpeg_scale" differs.
    for (const bool fullDecode : {false, true}) {
        SCOPED_TRACE(fullDecode ? "--full-decode" : "reduced decode");
        ScratchFolder scratch;
        std::vector<std::string> arguments{"convert",         photo,   "--fit", "50%", "-o",
                                           scratch / "a.prg", "--json"};
        if (fullDecode) arguments.push_back("--full-decode");
        const CliRun run = RunVexlo(arguments);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const std::vector<QJsonObject> objects = ParseLines(run);
        ASSERT_EQ(objects.size(), 1u);
        const QJsonObject fit = objects[0]["fit"].toObject();
        EXPECT_EQ(fit["mode"].toString(), "50%");
        EXPECT_EQ(fit["percent"].toInt(), 50);
        // Contain gives 144 x 90 (1680 x 1050 to width 144), cover gives 268 x 168 (1680 × 168 /
        // 1050 = 268.8, down to 268). Halfway: 144 + (268 − 144) / 2 = 206 and 90 + (168 − 90) / 2
        // = 129.
        EXPECT_EQ(fit["scaled"].toObject()["width"].toInt(), 206); // halfway from 144 x 90 to 268 x 168
        EXPECT_EQ(fit["scaled"].toObject()["height"].toInt(), 129);
        EXPECT_EQ(fit["width"].toInt(), 206); // centred on a canvas as high as the window
        EXPECT_EQ(fit["height"].toInt(), 168);
        // The reduced decode uses 4/8, giving 840 x 525, still larger than the 268 x 168 cover
        // size. With --full-decode the scale is 8/8.
        EXPECT_EQ(fit["jpeg_scale"].toString(), fullDecode ? "8/8" : "4/8"); // 840 x 525 at 4/8
        // x = (206 − 144) / 2 = 31. The canvas is exactly 168 high, so y can only be 0.
        EXPECT_EQ(objects[0]["crop"].toObject()["x"].toInt(), 31);
        EXPECT_EQ(objects[0]["crop"].toObject()["y"].toInt(), 0);
    }
}

} // namespace
} // namespace vexlo::testing
