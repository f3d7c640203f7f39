// vexlo compare: what it prints, the window of the source it compares, and the files and sizes it
// refuses.

#include "cli_support.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vexlo::testing {
namespace {

const std::string Emblem = CorpusFile("photos/debian_emblem_red_flat_24bit_256x256.bmp").string();

// A conversion's final picture of the emblem's window at 50,40.
std::string ConvertEmblem(const ScratchFolder& scratch, const std::string& dither) {
    const std::string final = scratch / ("final-" + dither + ".png");
    const CliRun run = RunVexlo({"convert", Emblem, "--crop", "50,40", "--dither", dither, "--png-final", final, "-q"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return final;
}

double Number(const std::string& text) { return std::stod(text); }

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

    const CliRun json = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--json", "--sigma", "2"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const QJsonObject object = ParseObject(json.Out);
    EXPECT_EQ(object["width"].toInt(), 144);
    EXPECT_EQ(object["height"].toInt(), 168);
    EXPECT_EQ(object["sigma"].toDouble(), 2.0);
    const CliRun atTwo = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--sigma", "2"});
    const CliRun atZero = RunVexlo({"compare", Emblem, final, "--crop", "50,40", "--sigma", "0"});
    EXPECT_NEAR(object["mean_delta_e"].toDouble(), Number(atTwo.Out), 0.5e-4);
    EXPECT_NEAR(object["mean_delta_e_sigma_0"].toDouble(), Number(atZero.Out), 0.5e-4);
    EXPECT_TRUE(object["mean_lightness_shift"].isDouble());
    // A dither is judged by what it averages to: the wider blur forgives more of it.
    EXPECT_LT(Number(atTwo.Out), Number(text.Out));
    EXPECT_LT(Number(text.Out), Number(atZero.Out));

    const CliRun same = RunVexlo({"compare", final, final});
    EXPECT_EQ(same.Out, "0.0000\n");
}

TEST(CliCompare, CropTakesTheResultsSizeFromTheSource) {
    ScratchFolder scratch;
    const std::string final = ConvertEmblem(scratch, "none");
    const std::string window = scratch / "window.png";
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

    const CliRun centred = RunVexlo({"compare", Emblem, final, "--crop", "center"});
    const CliRun atCentre = RunVexlo({"compare", Emblem, final, "--crop", "56,44"}); // (256-144)/2, (256-168)/2
    EXPECT_EQ(centred.Out, atCentre.Out);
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
    const Refusal cases[] = {
        {{"compare", Emblem, final}, 1, "is 256 x 256, " + final + " is 144 x 168: the pictures must have the same size"},
        {{"compare", Emblem, final, "--crop", "113,0"}, 1, "X can be 0..112, Y 0..88"},
        {{"compare", final, Emblem, "--crop", "0,0"}, 1, "is smaller than"},
        {{"compare", Emblem, missing}, 1, missing + ": "},
        {{"compare", Emblem, final, "--sigma", "-1"}, 2, "vexlo compare: --sigma: '-1' is not a number from 0 to 32"},
        {{"compare", Emblem, final, "--sigma", "wide"}, 2, "--sigma: 'wide' is not a number from 0 to 32"},
        {{"compare", Emblem, final, "--sigma", "1", "--sigma", "2"}, 2, "--sigma: given twice ('1', '2'); give it once"},
        {{"compare", Emblem, final, "--crop", "left"}, 2, "--crop: 'left' is not X,Y or center"},
        {{"compare", Emblem, final, "--palette", "vice"}, 2, "--palette: 'vice' is not one of classic, colodore, pepto"},
        {{"compare", Emblem, final, "--blur", "2"}, 2, "--blur"},
        {{"compare", Emblem}, 2, "RESULT"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Message);
        const CliRun run = RunVexlo(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.ErrLines().size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
}

} // namespace
} // namespace vexlo::testing
