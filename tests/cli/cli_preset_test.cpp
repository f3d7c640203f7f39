// vexlo's starting point: the best preset unless --preset says otherwise, every option given
// replacing the preset's value for its setting alone.

#include "cli_support.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vexlo::testing {
namespace {

// The 512 x 512 portrait that every run in these tests converts.
const std::string Astronaut = CorpusFile("photos/astronaut_portrait_512x512.jpg").string();

// Runs convert on the portrait with the options, then -q -o into the scratch folder, and returns
// the written .prg bytes. RunVexloAsGiven adds no preset, so an empty option list gets vexlo's own
// default. A failed run is reported, and the file is still read.
std::vector<std::uint8_t> ProgramOf(const std::vector<std::string>& options, const ScratchFolder& scratch,
                                    const std::string& name) {
    std::vector<std::string> arguments{"convert", Astronaut};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-q", "-o", (scratch / name)});
    const CliRun run = RunVexloAsGiven(arguments);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return ReadBytes(scratch / name);
}

// Each row gives the same program as the first of its group.
TEST(CliPreset, PresetsAndTheOptionsThatOverrideThem) {
    ScratchFolder scratch;
    // Each inner list is one command line's options. The first list of a group is converted as the
    // reference, and every list, that one included, must then give the same bytes. This also
    // checks that a repeated conversion is byte for byte the same.
    const std::vector<std::vector<std::vector<std::string>>> groups = {
        {{}, // the default: the best picture of the whole photo
         {"--preset", "best"},
         {"--preset", "original", "--fit", "cover", "--dither", "fitted", "--palette", "colodore"},
         {"--preset", "ORIGINAL", "--fit", "cover", "--crop", "12,0", "--dither", "fitted", "--palette",
          "colodore"}},
        {{"--preset", "original", "--crop", "100,120"}, // the window's first settings
         {"--fit", "actual", "--crop", "100,120", "--dither", "ordered2", "--palette", "classic"}},
        {{"--fit", "actual"}, // the best settings at the actual size: the crop centred
         {"--fit", "actual", "--crop", "center"},
         {"--preset", "original", "--crop", "184,172", "--dither", "fitted", "--palette", "colodore"}},
    };
    // A running counter gives each conversion its own file: 0.prg, 1.prg and so on.
    int name = 0;
    for (const auto& group : groups) {
        const std::vector<std::uint8_t> first =
            ProgramOf(group.front(), scratch, std::to_string(name++) + ".prg");
        // 30722 bytes is the size of a full .prg. A different size means the reference itself is
        // wrong.
        ASSERT_EQ(first.size(), 30722u);
        for (const auto& options : group)
            EXPECT_EQ(ProgramOf(options, scratch, std::to_string(name++) + ".prg"), first)
                << ::testing::PrintToString(options);
    }
    // The original preset with the reference conversion's crop is that reference.
    EXPECT_EQ(ProgramOf({"--preset", "original", "--crop", "100,120"}, scratch, "reference.prg"),
              ReadBytes(Fixtures() / "golden/astronaut-ordered2/out.prg"));
    // The default preset and the original preset must give different programs; otherwise the
    // groups above could not tell them apart.
    EXPECT_NE(ProgramOf({}, scratch, "best.prg"),
              ProgramOf({"--preset", "original"}, scratch, "original.prg"));
}

// Parses stdout as one JSON object. Output that does not parse gives an empty object, so each
// lookup below then fails its expectation.
QJsonObject ReportOf(const CliRun& run) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
}

// The default run must report the same settings that the first group spells out for the best
// preset: fitted, colodore, cover and crop 12,0.
TEST(CliPreset, JsonReportsThePresetAndEverySetting) {
    ScratchFolder scratch;
    const CliRun run = RunVexloAsGiven({"convert", Astronaut, "--json", "-o", (scratch / "a.prg")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const QJsonObject report = ReportOf(run);
    EXPECT_EQ(report["preset"].toString(), "best");
    EXPECT_EQ(report["options"].toObject()["dither"].toString(), "fitted");
    EXPECT_EQ(report["options"].toObject()["palette"].toString(), "colodore");
    EXPECT_EQ(report["fit"].toObject()["mode"].toString(), "cover");
    EXPECT_EQ(report["crop"].toObject()["x"].toInt(), 12);
    EXPECT_EQ(report["crop"].toObject()["y"].toInt(), 0);

    const CliRun original =
        RunVexloAsGiven({"convert", Astronaut, "--preset", "original", "--json", "-o", (scratch / "b.prg")});
    ASSERT_EQ(original.ExitCode, 0) << original.Err;
    const QJsonObject originalReport = ReportOf(original);
    EXPECT_EQ(originalReport["preset"].toString(), "original");
    EXPECT_EQ(originalReport["options"].toObject()["dither"].toString(), "ordered2");
    // The original preset fits nothing, so the fit entry is null and the crop starts at x 0.
    EXPECT_TRUE(originalReport["fit"].isNull());
    EXPECT_EQ(originalReport["crop"].toObject()["x"].toInt(), 0);
}

// An unknown preset is a usage error whose message lists the preset names. The convert help must
// list --preset and mark best as the default.
TEST(CliPreset, UnknownPresetIsAUsageError) {
    const CliRun run = RunVexloAsGiven({"convert", Astronaut, "--preset", "finest"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("--preset"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("best, original"), std::string::npos) << run.Err;
    const CliRun help = RunVexloAsGiven({"convert", "--help"});
    EXPECT_NE(help.Out.find("--preset"), std::string::npos);
    EXPECT_NE(help.Out.find("best (the default)"), std::string::npos) << help.Out;
}

} // namespace
} // namespace vexlo::testing
