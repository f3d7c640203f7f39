// --palette: the colours a conversion works in and its pictures show, while the .prg keeps colour
// codes; and vexlo compare showing a .prg as the C64 does.

#include "cli_support.h"
#include "colour/palettes.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace vexlo::testing {
namespace {

// The photo every conversion in these tests starts from. Each convert run crops it at 600,200.
const std::string Dune = CorpusFile("photos/mate_dune_landscape_1680x1050.jpg").string();

// Collects each distinct colour of a picture. The mask & 0xFFFFFF drops the alpha byte of the
// RGB32 pixels that ReadPicture gives, so the colours compare as plain RGB with the palette's
// entries and between two pictures.
std::set<RGB24> ColoursIn(const fs::path& png) {
    const QImage picture = ReadPicture(png);
    std::set<RGB24> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y) & 0xFFFFFF);
    return colours;
}

// The custom dither unless the options name another.
std::vector<std::string> ConvertArguments(const ScratchFolder& scratch, const std::string& name,
                                          const std::vector<std::string>& options) {
    // Every output lands in the scratch folder under one name. For example, name "pepto" gives
    // pepto.prg, pepto-final.png, pepto-c64.png and pepto-hires.png, which the tests then read
    // back by the same suffixes.
    std::vector<std::string> arguments{"convert",
                                       Dune,
                                       "--crop",
                                       "600,200",
                                       "-q",
                                       "-o",
                                       scratch / (name + ".prg"),
                                       "--png-final",
                                       scratch / (name + "-final.png"),
                                       "--png-c64",
                                       scratch / (name + "-c64.png"),
                                       "--png-hires",
                                       scratch / (name + "-hires.png")};
    // Only a separate "--dither" word among the options counts as naming a dither; otherwise
    // custom is added.
    if (std::find(options.begin(), options.end(), "--dither") == options.end())
        arguments.insert(arguments.end(), {"--dither", "custom"});
    // The caller's options go after the defaults.
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

TEST(CliPalette, PicturesShowThePaletteAndThePrgShowsTheFinalPicture) {
    ScratchFolder scratch;
    // The name given on the command line, paired with the enum that ColoursOf takes to give that
    // palette's colours.
    const std::pair<std::string, PaletteChoice> palettes[] = {{"classic", PaletteChoice::Classic},
                                                              {"colodore", PaletteChoice::Colodore},
                                                              {"pepto", PaletteChoice::Pepto}};
    for (const auto& [name, palette] : palettes) {
        // A failure inside the loop names the palette it happened with.
        SCOPED_TRACE(name);
        const CliRun run = RunVexlo(ConvertArguments(scratch, name, {"--palette", name}));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const PaletteColours& colours = ColoursOf(palette);
        // Each colour in each of the three pictures must be one of the palette's colours. A stray
        // colour is reported in hex together with the picture's suffix.
        for (const std::string suffix : {"-final.png", "-c64.png", "-hires.png"})
            for (RGB24 colour : ColoursIn(scratch / (name + suffix)))
                EXPECT_NE(std::find(colours.begin(), colours.end(), colour), colours.end())
                    << suffix << " " << std::hex << colour;
        // The .prg holds colour codes: shown in the palette it is the final picture, pixel for pixel.
        const CliRun shown = RunVexlo({"compare", scratch / (name + "-final.png"), scratch / (name + ".prg"),
                                       "--palette", name, "--sigma", "0"});
        // Sigma 0 on an exact match means the report must print a mean of 0.00, and it names the
        // palette the .prg was shown in.
        ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
        EXPECT_EQ(shown.Out, "mean CIEDE2000 0.00 (sigma 0, shown in " + name + ")\n");
    }
    // If the palettes gave the same colours, the per-palette checks above could pass with one
    // palette for every name. This comparison rules that out.
    EXPECT_NE(ColoursIn(scratch / "classic-final.png"), ColoursIn(scratch / "colodore-final.png"));
}

// Here compare gets no --palette, yet its report must name colodore. That is the palette a .prg is
// shown in without one.
TEST(CliPalette, TheFittedDitherWritesAPrgThatShowsItsFinalPicture) {
    ScratchFolder scratch;
    const CliRun run =
        RunVexlo(ConvertArguments(scratch, "fitted", {"--dither", "fitted", "--palette", "colodore"}));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const CliRun shown =
        RunVexlo({"compare", scratch / "fitted-final.png", scratch / "fitted.prg", "--sigma", "0"});
    ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
    EXPECT_EQ(shown.Out, "mean CIEDE2000 0.00 (sigma 0, shown in colodore)\n");
    // With the fitted dither, the colour picture and the final picture must be the same pixel for
    // pixel.
    EXPECT_TRUE(SamePixels(scratch / "fitted-c64.png", scratch / "fitted-final.png"));
}

TEST(CliPalette, ClassicIsTheDefaultAndNamedInTheReport) {
    ScratchFolder scratch;
    // Naming classic and naming no palette must give the same .prg bytes and the same final
    // pixels.
    ASSERT_EQ(RunVexlo(ConvertArguments(scratch, "named", {"--palette", "classic"})).ExitCode, 0);
    ASSERT_EQ(RunVexlo(ConvertArguments(scratch, "default", {})).ExitCode, 0);
    EXPECT_EQ(ReadBytes(scratch / "named.prg"), ReadBytes(scratch / "default.prg"));
    EXPECT_TRUE(SamePixels(scratch / "named-final.png", scratch / "default-final.png"));

    // This run uses neither ConvertArguments nor its PNGs. The mixed-case "Pepto" must be
    // accepted, and the JSON report must give it in lower case under options.palette.
    const CliRun json = RunVexlo(
        {"convert", Dune, "--crop", "600,200", "--palette", "Pepto", "--json", "-o", scratch / "report.prg"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const QJsonObject options =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object()["options"].toObject();
    EXPECT_EQ(options["palette"].toString(), "pepto");

    // An unknown palette name is a usage error (exit 2), and the message names the option.
    const CliRun unknown = RunVexlo({"convert", Dune, "--palette", "vice", "-o", scratch / "x.prg"});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_NE(unknown.Err.find("--palette"), std::string::npos) << unknown.Err;
}

TEST(CliPalette, ComparePaletteOnlyColoursAPrg) {
    ScratchFolder scratch;
    ASSERT_EQ(RunVexlo(ConvertArguments(scratch, "run", {})).ExitCode, 0);
    // Neither input of this compare is a .prg or .d64, so --palette is refused. The exit code is
    // 1, not the usage code 2.
    const CliRun refused =
        RunVexlo({"compare", Dune, scratch / "run-final.png", "--crop", "600,200", "--palette", "pepto"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("--palette colours a .prg or .d64 file"), std::string::npos) << refused.Err;
    // Without --palette a .prg is shown in colodore, what a real C64 shows: not the classic picture.
    const CliRun real = RunVexlo({"compare", scratch / "run-final.png", scratch / "run.prg", "--json"});
    ASSERT_EQ(real.ExitCode, 0) << real.Err;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(real.Out)).object();
    // The .prg is shown in colodore. The final picture was drawn in classic, the default of this
    // run, so the mean difference must exceed 1.0.
    EXPECT_EQ(object["result_palette"].toString(), "colodore");
    EXPECT_GT(object["mean_delta_e"].toDouble(), 1.0);
}

} // namespace
} // namespace vexlo::testing
