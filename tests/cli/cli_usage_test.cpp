// vexlo's exit codes and messages: 0 done, 1 a picture or file failed, 2 usage error; every error
// is one line on stderr in our words, and a usage error writes nothing.

#include "cli_support.h"

#include <span>
#include <utility>

namespace vexlo::testing {
namespace {

// Every "OUT" in text replaced by the folder.
std::string InFolder(std::string text, const fs::path& folder) {
    // Resumes the search after the inserted path, so an "OUT" inside the folder's own path is not
    // replaced again. For example, "OUT/x.png" with folder /tmp/a becomes /tmp/a/x.png, and the
    // search goes on at offset 6.
    for (std::size_t at = 0; (at = text.find("OUT", at)) != std::string::npos; at += folder.string().size())
        text.replace(at, 3, folder.string());
    return text;
}

// One usage mistake and the exact message it must produce.
struct UsageCase {
    std::vector<std::string> Arguments; // after the command and its input; OUT stands for a fresh folder
    std::string Message;                // the line on stderr between "vexlo COMMAND: " and " (see ...)"
};

// Each mistake in one line in our words: the option, the value given, what is allowed.
TEST(CliUsage, EveryMistakeIsOneLineNamingTheOptionTheValueAndWhatIsAllowed) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    // Expected messages are built from these, so every option's wording must match them exactly.
    const std::string dithers = "one of custom, ordered1, ordered2, none, fitted";
    const std::string tones = "a number from -256 to 256";
    // A value that looks like an option, as in "--dither --red 4", counts as a missing value. So
    // does an empty value after "=".
    const UsageCase convertCases[] = {
        {{"--dither", "floyd"}, "--dither: 'floyd' is not " + dithers},
        {{"--dither", "3"}, "--dither: '3' is not " + dithers}, // the enumeration's number is no name
        {{"--dither"}, "--dither: needs " + dithers},
        {{"--dither", "--red", "4"}, "--dither: needs " + dithers},
        {{"--fit", "stretch"},
         "--fit: 'stretch' is not cover, contain, actual or a percentage from 0 to 100"},
        {{"--fit", "101"}, "--fit: '101' is not cover, contain, actual or a percentage from 0 to 100"},
        {{"--red", "abc"}, "--red: 'abc' is not " + tones},
        {{"--red", "-257"}, "--red: '-257' is not " + tones},
        {{"--brightness", "257"}, "--brightness: '257' is not " + tones},
        {{"--contrast", "1.5"}, "--contrast: '1.5' is not " + tones},
        {{"--green="}, "--green: needs " + tones},
        {{"--crop", "10;20"}, "--crop: '10;20' is not X,Y or center"},
        {{"--crop", "10,"}, "--crop: '10,' is not X,Y or center"},
        {{"--scale", "9", "--png-final", "OUT/x.png"}, "--scale: '9' is not a number from 1 to 8"},
        {{"--scale", "2", "-o", "OUT/x.prg"},
         "--scale: enlarges the PNG outputs (--png-crop, --png-c64, --png-final, --png-hires, "
         "--png-overlay), "
         "and none is asked for"},
        {{"--jobs", "0"}, "--jobs: '0' is not a number from 1 to 256"},
        {{"--out-dir"}, "--out-dir: needs a folder"},
        {{"--red", "1", "--red", "2"}, "--red: given twice ('1', '2'); give it once"},
        {{"-o", "OUT/a.prg", "--prg", "OUT/b.prg"},
         "--prg: given twice ('OUT/a.prg', 'OUT/b.prg'); give it once"},
        {{"--png-c64", "--png-c64", "--png-c64"}, "--png-c64: given 3 times; give it once"},
        {{"--json", "--json"}, "--json: given twice; give it once"},
        {{"--force", "--force"}, "--force: given twice; give it once"},
        {{"--json=no"}, "--json: takes no value ('no' given)"},
        {{"--no-such-option"}, "--no-such-option: no such option"},
        {{"--dithr=custom"}, "--dithr: no such option"},
        {{"-x"}, "-x: no such option"},
        {{"--quiet", "--verbose"}, "--verbose: cannot go with --quiet"},
        {{"--disk-name", "X"}, "--disk-name: names the disk of --d64, which is not given"},
        {{"--d64", "OUT/x.d64", "--disk-id", "ABC"},
         "--disk-id: 'ABC' is not two characters (letters, digits or any of !#%&'()+-./;<>[])"},
    };
    // Each case gives --d64 except the last, which checks the message for a missing disk.
    const UsageCase slideshowCases[] = {
        {{"--d64", "OUT/x.d64", "--seconds", "0"}, "--seconds: '0' is not a number from 1 to 255"},
        {{"--d64", "OUT/x.d64", "--dither", "floyd"}, "--dither: 'floyd' is not " + dithers},
        {{"--d64", "OUT/x.d64", "--d64", "OUT/y.d64"},
         "--d64: given twice ('OUT/x.d64', 'OUT/y.d64'); give it once"},
        {{"--d64", "OUT/x.d64", "--preview-only"}, "--preview-only: no such option"},
        {{}, "no --d64 given: name the disk image to write"},
    };
    const UsageCase infoCases[] = {
        {{"--json", "--json"}, "--json: given twice; give it once"},
        {{"--verbose"}, "--verbose: no such option"},
    };
    // Spans let one loop walk the three tables of different lengths.
    const std::pair<std::string, std::span<const UsageCase>> commands[] = {
        {"convert", convertCases}, {"slideshow", slideshowCases}, {"info", infoCases}};
    for (const auto& [command, cases] : commands)
        for (const UsageCase& c : cases) {
            // A fresh folder for each case, so the emptiness check covers that case alone.
            ScratchFolder scratch;
            std::vector<std::string> arguments{command, photo};
            for (const std::string& argument : c.Arguments)
                arguments.push_back(InFolder(argument, scratch.Path()));
            SCOPED_TRACE(command + ": " + c.Message);
            // RunVexlo adds --preset original for convert and slideshow, but not for info.
            const CliRun run = RunVexlo(arguments);
            EXPECT_EQ(run.ExitCode, 2);
            // The whole of stderr must be one line: the command's prefix, the message, a pointer
            // to that command's help, and one newline.
            EXPECT_EQ(run.Err, "vexlo " + command + ": " + InFolder(c.Message, scratch.Path()) +
                                   " (see vexlo " + command + " --help)\n");
            EXPECT_EQ(run.Out, "");
            // A usage error must leave the folder empty.
            EXPECT_TRUE(fs::is_empty(scratch.Path())) << "a usage error wrote files";
        }

    // Mistakes found before any input is read. Without a known command, the prefix is plain
    // "vexlo:" and the help pointer is "vexlo --help".
    const std::pair<std::vector<std::string>, std::string> lines[] = {
        {{}, "vexlo: no command given: convert, info, slideshow or compare (see vexlo --help)"},
        {{"frobnicate"},
         "vexlo: 'frobnicate' is not one of the commands convert, info, slideshow, compare (see vexlo "
         "--help)"},
        {{"--frobnicate"}, "vexlo: --frobnicate: no such option (see vexlo --help)"},
        {{"convert"},
         "vexlo convert: no INPUT given: name the pictures to convert (see vexlo convert --help)"},
        {{"slideshow", "--d64", "x.d64"},
         "vexlo slideshow: no INPUT given: name the pictures to show (see vexlo slideshow --help)"},
        {{"info"}, "vexlo info: no FILE given: name the files to inspect (see vexlo info --help)"},
    };
    for (const auto& [arguments, line] : lines) {
        SCOPED_TRACE(line);
        // These runs get no folder; only their output streams are checked.
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Err, line + "\n");
        EXPECT_EQ(run.Out, "");
    }
}

// An input that cannot be read fails alone, with its reason, and takes no part in the check for
// outputs written twice: the other input of the same name converts.
TEST(CliUsage, UnreadableInputsAreToldBeforeNameClashes) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    ScratchFolder scratch;
    // The path is under a folder that does not exist, so opening it fails.
    const std::string missing = scratch / "gone/baseline_jfif_420_coffee.jpg";
    // A folder, a missing file and the photo all derive the same output name,
    // baseline_jfif_420_coffee.prg.
    const fs::path folder = scratch.Path() / "baseline_jfif_420_coffee.jpg"; // a folder named like the photo
    fs::create_directories(folder);
    const std::string outDir = scratch / "c64";
    const CliRun run = RunVexlo({"convert", missing, folder.string() + "/", photo, "--out-dir", outDir});
    // Exit 1 because two inputs failed while the photo still converted.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "vexlo: " + missing + ": cannot open: No such file or directory\nvexlo: " + folder.string() +
                  "/: is a folder, not a picture (for the pictures in it, give " + folder.string() + "/*)\n");
    // rfind at position 0 checks that stdout starts with the photo's line.
    EXPECT_EQ(run.Out.rfind(photo + " -> " + outDir + "/baseline_jfif_420_coffee.prg (overlay colour ", 0),
              0u)
        << run.Out;

    // Two readable inputs of one name still clash.
    const std::string copy = scratch / "baseline_jfif_420_coffee.jpg/baseline_jfif_420_coffee.jpg";
    // A readable copy of the photo inside the folder now derives the same output name as the
    // photo.
    fs::copy_file(photo, copy);
    const CliRun clash = RunVexlo({"convert", copy, photo, "--out-dir", outDir});
    // A name clash between readable inputs is a usage error, exit 2.
    EXPECT_EQ(clash.ExitCode, 2);
    EXPECT_NE(clash.Err.find("would be written for both"), std::string::npos) << clash.Err;
}

// One command line, its expected exit code, and an optional piece of the error line.
struct ExitCase {
    std::vector<std::string> Arguments; // PHOTO stands for a good picture, OUT for a fresh folder
    int ExitCode;
    std::string ErrorMentions; // a piece of the stderr line; empty when no error is expected
};

TEST(CliExitCodes, UsageErrorsFailuresAndSuccess) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    // A folder of its own, apart from each case's scratch folder, so that these files do not break
    // the emptiness check.
    ScratchFolder elsewhere; // a second picture of the same name
    const std::string samePhotoElsewhere = elsewhere / "baseline_jfif_420_coffee.jpg";
    fs::copy_file(photo, samePhotoElsewhere);
    const std::string linkToPhoto = elsewhere / "link.png";
    // A link to the photo, to check that writing through it counts as overwriting the input.
    fs::create_symlink(photo, linkToPhoto);
    WriteBytes(elsewhere / "empty.jpg", {});
    // A file name given with "=" (a bare option takes a photo for an input).
    const std::pair<std::string, std::string> names[] = {{"PHOTO", photo},
                                                         {"PHOTO2", samePhotoElsewhere},
                                                         {"LINK", linkToPhoto},
                                                         {"EMPTY", elsewhere / "empty.jpg"}};
    // Exit 2 is a usage error, 1 a failed picture or file, and 0 success. "456,232" is the largest
    // crop the photo allows, so it succeeds with no stderr.
    const ExitCase cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "frobnicate"},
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
        {{"convert", "PHOTO", "--png-c64=PHOTO"}, 2, "overwrite"},
        {{"convert", "PHOTO", "--png-c64=LINK"}, 2, "overwrite"},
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
         "text_starts_with_B.txt: unsupported picture format (JPEG, BMP and PNG are supported)"},
        {{"convert", "EMPTY", "-o", "OUT/x.prg"}, 1, "/empty.jpg: the file is empty"},
        {{"convert", "OUT", "-o", "OUT/x.prg"},
         1,
         "OUT: is a folder, not a picture (for the pictures in it, give OUT/*)"},
        {{"info", "OUT"}, 1, "OUT: is a folder, not a picture (for the pictures in it, give OUT/*)"},
        {{"info", "OUT/missing.jpg"}, 1, "OUT/missing.jpg: cannot open"},
        {{"convert", "PHOTO", "--crop", "456,232", "-o", "OUT/x.prg", "--quiet"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const ExitCase& c : cases) {
        ScratchFolder scratch;
        std::vector<std::string> arguments;
        std::string joined;
        for (std::string argument : c.Arguments) {
            // Without '=', find returns npos and npos + 1 wraps to 0, so the whole argument is
            // checked. For "--png-c64=PHOTO", nameStart is 10.
            const std::size_t nameStart = argument.find('=') + 1; // 0 without one
            for (const auto& [name, path] : names)
                if (argument.compare(nameStart, std::string::npos, name) == 0)
                    argument.replace(nameStart, name.size(), path);
            // OUT is replaced after the names, since no name's path contains it on purpose.
            argument = InFolder(argument, scratch.Path());
            // The joined arguments label a failure with the full command line.
            joined += argument + " ";
            arguments.push_back(argument);
        }
        SCOPED_TRACE(joined);
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        // With no error expected, stderr must be empty.
        if (c.ErrorMentions.empty()) {
            EXPECT_EQ(run.Err, "");
            continue;
        }
        const std::string mentions = InFolder(c.ErrorMentions, scratch.Path());
        // An expected error is exactly one stderr line.
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(mentions), std::string::npos) << run.Err;
        const bool convert = !c.Arguments.empty() && c.Arguments.front() == "convert";
        // Usage errors and failed conversions print nothing on stdout.
        if (c.ExitCode == 2 || convert) {
            EXPECT_EQ(run.Out, ""); // info names each file it inspects
        }
        // Only usage errors must leave the folder empty; failures are not checked for files.
        if (c.ExitCode == 2) {
            EXPECT_TRUE(fs::is_empty(scratch.Path())) << "a usage error wrote files";
        }
    }
}

// Each listed help must exit 0 and show an Examples section whose first example is a vexlo
// command.
TEST(CliHelp, EveryCommandHasHelpWithExamples) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"convert", "--help"},
                                                      {"info", "--help"},
                                                      {"compare", "--help"}}) {
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 0) << arguments.front();
        EXPECT_NE(run.Out.find("Examples:\n  vexlo "), std::string::npos) << run.Out;
    }
    const CliRun convertHelp = RunVexlo({"convert", "--help"});
    // The convert help must name each option. "-o,--prg [FILE]" also checks the bracketed optional
    // FILE form.
    for (const char* option : {"--crop",
                               "--fit",
                               "--dither",
                               "--palette",
                               "--rgb-distance",
                               "--skip-yuv-reduction",
                               "--red",
                               "--contrast",
                               "--preview-only",
                               "-o,--prg [FILE]",
                               "--raw [FILE]",
                               "--png-crop [FILE]",
                               "--png-overlay [FILE]",
                               "--out-dir",
                               "--scale",
                               "--force",
                               "--jobs",
                               "--json",
                               "--quiet",
                               "--verbose"})
        EXPECT_NE(convertHelp.Out.find(option), std::string::npos) << option;
}

// The output options, their help and the derived names of the footer all come from one table of the
// output kinds; they must read as they always have, in the same order.
TEST(CliHelp, OutputOptionsAndDerivedNamesFollowTheOutputKinds) {
    // The help must exit 0 before its text is checked.
    const CliRun run = RunVexlo({"convert", "--help"});
    ASSERT_EQ(run.ExitCode, 0);
    // The block is matched exactly, including column alignment and the order of the output kinds.
    EXPECT_NE(
        run.Out.find(
            "Output files (FILE optional, see below):\n"
            "  -o,--prg [FILE]                 The .prg program (30722 bytes, runs on a PAL C64)\n"
            "  --raw [FILE]                    The .raw video bank (16384 bytes)\n"
            "  --png-crop [FILE]               The 144 x 168 crop of the picture that was converted, as PNG\n"
            "  --png-c64 [FILE]                The C64 colour picture as PNG\n"
            "  --png-final [FILE]              The final hires FLI picture as PNG\n"
            "  --png-hires [FILE]              The hires bitmap layer as PNG\n"
            "  --png-overlay [FILE]            The sprite overlay layer as PNG\n"),
        std::string::npos)
        << run.Out;
    // The footer is matched exactly up to the Examples heading that follows it.
    EXPECT_NE(
        run.Out.find("Output files:\n"
                     "  Every output option takes an optional FILE. Without it the name comes from the\n"
                     "  input: photo.jpg gives photo.prg, photo.raw, photo-crop.png, photo-c64.png,\n"
                     "  photo-final.png, photo-hires.png, photo-overlay.png, beside the input or\n"
                     "  in --out-dir. With several inputs the names always come from the inputs. With\n"
                     "  no output option at all, NAME.prg is written. The word after an output option\n"
                     "  is its FILE unless it is an existing JPEG, BMP or PNG picture that vexlo did\n"
                     "  not write: that is an input, and the option takes the name from the\n"
                     "  inputs (--raw=FILE always names the FILE). No output replaces an input or a\n"
                     "  JPEG or BMP file, not even with --force.\n\nExamples:"),
        std::string::npos)
        << run.Out;
}

} // namespace
} // namespace vexlo::testing
