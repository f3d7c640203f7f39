// vexlo's exit codes and messages: 0 done, 1 a picture or file failed, 2 usage error; every error
// is one line on stderr, and a usage error writes nothing.

#include "cli_support.h"

namespace vexlo::testing {
namespace {

struct ExitCase {
    std::vector<std::string> Arguments; // PHOTO stands for a good picture, OUT for a fresh folder
    int ExitCode;
    std::string ErrorMentions; // a piece of the stderr line; empty when no error is expected
};

TEST(CliExitCodes, UsageErrorsFailuresAndSuccess) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    ScratchFolder elsewhere; // a second picture of the same name
    const std::string samePhotoElsewhere = elsewhere / "baseline_jfif_420_coffee.jpg";
    fs::copy_file(photo, samePhotoElsewhere);
    const std::string linkToPhoto = elsewhere / "link.png";
    fs::create_symlink(photo, linkToPhoto);
    const ExitCase cases[] = {
        {{}, 2, "subcommand"},
        {{"frobnicate"}, 2, "subcommand"},
        {{"convert"}, 2, "INPUT"},
        {{"convert", "PHOTO", "--brightness", "257"}, 2, "--brightness"},
        {{"convert", "PHOTO", "--red", "-257"}, 2, "--red"},
        {{"convert", "PHOTO", "--dither", "floyd"}, 2, "--dither"},
        {{"convert", "PHOTO", "--crop", "10;20"}, 2, "--crop"},
        {{"convert", "PHOTO", "--fit", "stretch"}, 2, "--fit"},
        {{"convert", "PHOTO", "--fit", "101"}, 2, "--fit"},
        {{"convert", "PHOTO", "--fit", "-1"}, 2, "--fit"},
        {{"convert", "PHOTO", "--fit", "50.5"}, 2, "--fit"},
        {{"convert", "PHOTO", "--fit", "%"}, 2, "--fit"},
        {{"convert", "PHOTO", "--scale", "9"}, 2, "--scale"},
        {{"convert", "PHOTO", "--jobs", "0"}, 2, "--jobs"},
        {{"convert", "PHOTO", "--no-such-option"}, 2, "--no-such-option"},
        {{"convert", "PHOTO", "--quiet", "--verbose"}, 2, "--verbose"},
        {{"convert", "PHOTO", "--preview-only"}, 2, "--png-c64"},
        {{"convert", "PHOTO", "--preview-only", "--raw", "OUT/x.raw"}, 2, "--raw"},
        {{"convert", "PHOTO", "--pack", "--raw", "OUT/x.raw"}, 2, "--pack"},
        {{"convert", "PHOTO", "--disk-name", "PICTURES"}, 2, "--d64"},
        {{"convert", "PHOTO", "--d64", "OUT/x.d64", "--disk-id", "ABC"}, 2, "--disk-id"},
        {{"convert", "PHOTO", "--d64", "OUT/x.d64", "--disk-id", "\xC3\xA9\xC3\xA9"}, 2, "--disk-id"},
        {{"convert", "PHOTO", "--d64", "OUT/x.d64", "--preview-only", "--png-c64", "OUT/c.png"}, 2, "--d64"},
        {{"convert", "PHOTO", "--d64", "PHOTO"}, 2, "overwrite"},
        {{"convert", "PHOTO", "--d64", "OUT/x.d64", "-o", "OUT/x.d64"}, 2, "both"},
        {{"convert", "PHOTO", "PHOTO2", "--out-dir", "OUT", "-o", "OUT/x.prg"}, 2, "several inputs"},
        {{"convert", "PHOTO", "PHOTO2", "--png-final", "--out-dir", "OUT"}, 2, "both"},
        {{"convert", "PHOTO", "--png-c64", "PHOTO"}, 2, "overwrite"},
        {{"convert", "PHOTO", "--png-c64", "LINK"}, 2, "overwrite"},
        {{"convert", "PHOTO", "--png-c64", "OUT/x.png", "--png-final", "OUT/./x.png"}, 2, "both"},
        {{"info"}, 2, "FILE"},
        {{"convert", "OUT/missing.jpg"}, 1, "OUT/missing.jpg: cannot open"},
        {{"convert", "PHOTO", "--crop", "457,0", "-o", "OUT/x.prg"}, 1, "X can be 0..456, Y 0..232"},
        {{"convert", "PHOTO", "--crop", "0,-1", "-o", "OUT/x.prg"}, 1, "X can be 0..456, Y 0..232"},
        {{"convert", "PHOTO", "--fit", "contain", "--crop", "1,0", "-o", "OUT/x.prg"},
         1,
         "X can be 0..0, Y 0..0"},
        {{"convert", CorpusFile("other/text_starts_with_B.txt").string(), "-o", "OUT/x.prg"},
         1,
         "unsupported picture format"},
        {{"info", "OUT/missing.jpg"}, 1, "OUT/missing.jpg: cannot open"},
        {{"convert", "PHOTO", "--crop", "456,232", "-o", "OUT/x.prg", "--quiet"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const ExitCase& c : cases) {
        ScratchFolder scratch;
        std::vector<std::string> arguments;
        std::string joined;
        for (std::string argument : c.Arguments) {
            if (argument == "PHOTO") argument = photo;
            if (argument == "PHOTO2") argument = samePhotoElsewhere;
            if (argument == "LINK") argument = linkToPhoto;
            if (argument.rfind("OUT", 0) == 0) argument = scratch.Path().string() + argument.substr(3);
            joined += argument + " ";
            arguments.push_back(argument);
        }
        SCOPED_TRACE(joined);
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        if (c.ErrorMentions.empty()) {
            EXPECT_EQ(run.Err, "");
            continue;
        }
        std::string mentions = c.ErrorMentions;
        if (mentions.rfind("OUT", 0) == 0) mentions = scratch.Path().string() + mentions.substr(3);
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(mentions), std::string::npos) << run.Err;
        const bool convert = !c.Arguments.empty() && c.Arguments.front() == "convert";
        if (c.ExitCode == 2 || convert) {
            EXPECT_EQ(run.Out, ""); // info names each file it inspects
        }
        if (c.ExitCode == 2) {
            EXPECT_TRUE(fs::is_empty(scratch.Path())) << "a usage error wrote files";
        }
    }
}

TEST(CliHelp, EveryCommandHasHelpWithExamples) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"convert", "--help"}, {"info", "--help"}, {"compare", "--help"}}) {
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 0) << arguments.front();
        EXPECT_NE(run.Out.find("Examples:\n  vexlo "), std::string::npos) << run.Out;
    }
    const CliRun convertHelp = RunVexlo({"convert", "--help"});
    for (const char* option :
         {"--crop", "--fit", "--dither", "--palette", "--rgb-distance", "--skip-yuv-reduction", "--red", "--contrast",
          "--preview-only", "-o,--prg [FILE]", "--raw [FILE]", "--png-crop [FILE]", "--png-overlay [FILE]", "--out-dir",
          "--scale", "--jobs", "--json", "--quiet", "--verbose"})
        EXPECT_NE(convertHelp.Out.find(option), std::string::npos) << option;
}

// The output options, their help and the derived names of the footer all come from one table of the
// output kinds; they must read as they always have, in the same order.
TEST(CliHelp, OutputOptionsAndDerivedNamesFollowTheOutputKinds) {
    const CliRun run = RunVexlo({"convert", "--help"});
    ASSERT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Out.find("Output files (FILE optional, see below):\n"
                           "  -o,--prg [FILE]                 The .prg program (30722 bytes, runs on a PAL C64)\n"
                           "  --raw [FILE]                    The .raw video bank (16384 bytes)\n"
                           "  --png-crop [FILE]               The 144 x 168 crop of the picture that was converted, as PNG\n"
                           "  --png-c64 [FILE]                The C64 colour picture as PNG\n"
                           "  --png-final [FILE]              The final hires FLI picture as PNG\n"
                           "  --png-hires [FILE]              The hires bitmap layer as PNG\n"
                           "  --png-overlay [FILE]            The sprite overlay layer as PNG\n"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("Output files:\n"
                           "  Every output option takes an optional FILE. Without it the name comes from the\n"
                           "  input: photo.jpg gives photo.prg, photo.raw, photo-crop.png, photo-c64.png,\n"
                           "  photo-final.png, photo-hires.png, photo-overlay.png, beside the input or\n"
                           "  in --out-dir. With several inputs the names always come from the inputs. With\n"
                           "  no output option at all, NAME.prg is written. Write the inputs first (or\n"
                           "  use --raw=FILE): a bare option directly before an input would take the input\n"
                           "  as its FILE.\n\nExamples:"),
              std::string::npos)
        << run.Out;
}

} // namespace
} // namespace vexlo::testing
