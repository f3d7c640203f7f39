// What vexlo convert writes for one input: the default file, failed writes, PNG scaling, the crop
// choices, and what it prints.

#include "cli_support.h"

#include "support/crafted_files.h"

#include "io/picture_loader.h"
#include "outputs/outputs.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <set>

namespace vexlo::testing {
namespace {

TEST(CliOutputs, WithoutOutputOptionsWritesNamePrgBesideTheInput) {
    ScratchFolder scratch;
    const std::string photo = scratch / "holiday.jpg";
    fs::copy_file(CorpusFile("photos/astronaut_portrait_512x512.jpg"), photo);
    const CliRun run = RunVexlo({"convert", photo});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const CliRun named = RunVexlo({"convert", photo, "-o", scratch / "named.prg", "--raw"});
    ASSERT_EQ(named.ExitCode, 0) << named.Err;
    EXPECT_EQ(ReadBytes(scratch / "holiday.prg").size(), 30722u);
    EXPECT_EQ(ReadBytes(scratch / "holiday.prg"), ReadBytes(scratch / "named.prg"));
    EXPECT_EQ(ReadBytes(scratch / "holiday.raw").size(), 16384u); // a bare --raw: named after the input
    // One line naming the files written, in the order of the options' table, and the overlay colour.
    const std::string colour = run.Out.substr(run.Out.rfind(" ("));
    EXPECT_EQ(run.Out, photo + " -> " + (scratch / "holiday.prg") + colour);
    EXPECT_EQ(named.Out,
              photo + " -> " + (scratch / "named.prg") + ", " + (scratch / "holiday.raw") + colour);
    EXPECT_EQ(colour.rfind(" (overlay colour ", 0), 0u) << run.Out;
}

TEST(CliOutputs, FailedWritesAreReportedAndLeaveExistingFilesAlone) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    ScratchFolder scratch;
    const std::string folderTarget = scratch / "folder.prg";
    fs::create_directory(folderTarget);
    WriteBytes(fs::path(folderTarget) / "keep.txt", {'k'});
    const std::string pictureTarget = scratch / "photo.jpg";
    fs::copy_file(photo, pictureTarget);
    const std::string missingFolderTarget = scratch / "no/such/folder/final.png";
    const std::string pipeTarget = scratch / "pipe.raw";
    ASSERT_EQ(mkfifo(pipeTarget.c_str(), 0600), 0);

    struct FailedWrite {
        std::vector<std::string> Option;
        std::string Target;
    };
    const FailedWrite cases[] = {
        {{"-o", folderTarget}, folderTarget},
        {{"--raw=" + pictureTarget}, pictureTarget}, // a photo is never replaced by an output
        {{"--png-final", missingFolderTarget}, missingFolderTarget},
        {{"--raw", pipeTarget}, pipeTarget}, // saving renames over the target: no device or pipe
    };
    for (const FailedWrite& c : cases) {
        SCOPED_TRACE(c.Target);
        std::vector<std::string> arguments{"convert", photo, "--png-c64", scratch / "c64.png"};
        arguments.insert(arguments.end(), c.Option.begin(), c.Option.end());
        fs::remove(scratch / "c64.png");
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 1);
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(c.Target + ": "), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(fs::exists(scratch / "c64.png")) << "the other output is still written";
    }
    EXPECT_TRUE(fs::is_directory(folderTarget));
    EXPECT_EQ(ReadBytes(fs::path(folderTarget) / "keep.txt"), std::vector<std::uint8_t>{'k'});
    EXPECT_EQ(ReadBytes(pictureTarget), ReadBytes(photo));
    EXPECT_FALSE(fs::exists(scratch / "no"));
    EXPECT_TRUE(fs::is_fifo(pipeTarget));
    for (const auto& entry : fs::directory_iterator(scratch.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A PNG output replaces a PNG that vexlo wrote (marked by its Software text; also one that the
// earlier Qt writer made), never another picture file, the same refusal as the .prg and .raw
// outputs'; --force replaces a PNG anyway, never a JPEG or BMP (no output is one) and never an
// input. Each foreign file is named with "=": a bare option would take a picture that vexlo did
// not write for an input.
TEST(CliOutputs, PngOutputsReplaceOnlyOurOwnPicturesUnlessForced) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    ScratchFolder scratch;
    const std::string ours = scratch / "ours.png";
    ASSERT_EQ(RunVexlo({"convert", photo, "--png-final", ours, "--quiet"}).ExitCode, 0);
    EXPECT_TRUE(IsVexloPng(ReadBytes(ours)));

    const std::string foreignPng = scratch / "foreign.png";
    fs::copy_file(CorpusFile("other/png_named_as.jpg"), foreignPng);
    ASSERT_FALSE(IsVexloPng(ReadBytes(foreignPng)));
    const std::string jpeg = scratch / "photo.png"; // a JPEG under a PNG's name
    fs::copy_file(photo, jpeg);
    const std::string bmp = scratch / "emblem.raw"; // a BMP under an output's name
    fs::copy_file(CorpusFile("photos/debian_emblem_red_flat_24bit_256x256.bmp"), bmp);
    const std::string oursAsPrg = scratch / "ours-as.prg";
    fs::copy_file(ours, oursAsPrg);
    const std::string earlier = scratch / "earlier.png";
    fs::copy_file(fs::path(VEXLO_FIXTURES) / "earlier_outputs/size_1x1-crop-vexlo-1.0.0.png", earlier);

    const std::string forceReplaces = " (--force replaces it)";
    const std::string neverReplaced =
        " (no output of vexlo replaces a JPEG or BMP file, not even with --force)";
    struct Case {
        std::vector<std::string> Option;
        std::string Target;
        std::string Refusal; // empty: replaced
        bool Forced;         // --force replaces it
    };
    const Case cases[] = {
        {{"--png-final", ours}, ours, "", true},
        {{"--png-c64", ours}, ours, "", true},
        {{"--png-crop", earlier}, earlier, "", true},
        {{"--png-final=" + foreignPng}, foreignPng, "the file holds a PNG picture" + forceReplaces, true},
        {{"--png-crop=" + jpeg}, jpeg, "the file holds a JPEG picture" + neverReplaced, false},
        {{"--raw=" + bmp}, bmp, "the file holds a BMP picture" + neverReplaced, false},
        // Ours, but no PNG output.
        {{"-o", oursAsPrg}, oursAsPrg, "the file holds a PNG picture" + forceReplaces, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        const std::vector<std::uint8_t> before = ReadBytes(c.Target);
        std::vector<std::string> arguments{"convert", photo};
        arguments.insert(arguments.end(), c.Option.begin(), c.Option.end());
        const CliRun run = RunVexlo(arguments);
        if (c.Refusal.empty()) {
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
            EXPECT_EQ(run.Err, "");
            EXPECT_TRUE(IsVexloPng(ReadBytes(c.Target)));
            continue;
        }
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "vexlo: " + c.Target + ": not replaced: " + c.Refusal + "\n");
        EXPECT_EQ(ReadBytes(c.Target), before);

        arguments.push_back("--force");
        const CliRun forced = RunVexlo(arguments);
        if (c.Forced) {
            EXPECT_EQ(forced.ExitCode, 0) << forced.Err;
            EXPECT_NE(ReadBytes(c.Target), before);
        } else {
            EXPECT_EQ(forced.ExitCode, 1);
            EXPECT_EQ(forced.Err, run.Err);
            EXPECT_EQ(ReadBytes(c.Target), before);
        }
    }
    EXPECT_TRUE(IsVexloPng(ReadBytes(foreignPng)));
    EXPECT_EQ(ReadBytes(oursAsPrg).size(), 30722u);

    // --force never makes an input an output.
    const CliRun overInput = RunVexlo({"convert", jpeg, "--png-final=" + jpeg, "--force"});
    EXPECT_EQ(overInput.ExitCode, 2);
    EXPECT_NE(overInput.Err.find("would overwrite the input"), std::string::npos) << overInput.Err;
}

// The fault as a user met it: the bare --png-final took one.jpg for its file name and --force let it
// replace the photo with a PNG of two.jpg. one.jpg is an input now, and nothing replaces a photo.
TEST(CliOutputs, ForcedBareOptionBeforeTwoPhotosConvertsBoth) {
    ScratchFolder scratch;
    fs::copy_file(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), scratch / "one.jpg");
    fs::copy_file(CorpusFile("photos/astronaut_portrait_512x512.jpg"), scratch / "two.jpg");
    const std::vector<std::uint8_t> photo = ReadBytes(scratch / "one.jpg");
    const CliRun run = RunVexlo({"convert", "--force", "--png-final", "one.jpg", "two.jpg"}, scratch.Path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadBytes(scratch / "one.jpg"), photo);
    ASSERT_EQ(run.OutLines().size(), 2u) << run.Out;
    EXPECT_EQ(run.OutLines()[0].rfind("one.jpg -> one-final.png (overlay colour ", 0), 0u) << run.Out;
    EXPECT_EQ(run.OutLines()[1].rfind("two.jpg -> two-final.png (overlay colour ", 0), 0u) << run.Out;
    EXPECT_TRUE(IsVexloPng(ReadBytes(scratch / "one-final.png")));
    EXPECT_TRUE(IsVexloPng(ReadBytes(scratch / "two-final.png")));
}

// The word after an output option: an input when it is a picture that vexlo did not write (told by
// its contents), else the option's file; "=" always names the file, which then must not be a photo.
// Run in a folder holding one.jpg and two.jpg (JPEG), emblem.bmp (BMP), foreign.png (a PNG of
// another program) and ours.png (a PNG vexlo wrote); one.jpg stays as it was in every case.
TEST(CliOutputs, AnOutputOptionNeverTakesAPhotoForItsFile) {
    ScratchFolder scratch;
    fs::copy_file(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), scratch / "one.jpg");
    const std::vector<std::uint8_t> photo = ReadBytes(scratch / "one.jpg");
    const std::string neverReplaced =
        ": not replaced: the file holds a JPEG picture (no output of vexlo replaces a JPEG or BMP file, not "
        "even with --force)";
    const std::string diskNotWritten =
        "vexlo: two.jpg: not saved: the disk one.jpg was not written\nvexlo: one.jpg";
    struct Case {
        std::vector<std::string> Arguments;
        int ExitCode;
        std::set<std::string> Written; // the files the run adds to the folder
        std::string Err;               // the one line on stderr, or empty
    };
    const Case cases[] = {
        {{"convert", "-o", "one.jpg", "two.jpg"}, 0, {"one.prg", "two.prg"}, ""},
        {{"convert", "-qo", "one.jpg", "two.jpg"}, 0, {"one.prg", "two.prg"}, ""},
        {{"convert", "two.jpg", "--raw", "one.jpg", "--crop", "1,1"}, 0, {"one.raw", "two.raw"}, ""},
        {{"convert", "--png-c64=", "one.jpg", "two.jpg"}, 0, {"one-c64.png", "two-c64.png"}, ""},
        {{"convert", "--raw", "emblem.bmp", "--png-crop", "foreign.png"},
         0,
         {"emblem.raw", "foreign.raw", "emblem-crop.png", "foreign-crop.png"},
         ""},
        {{"convert", "--png-final", "ours.png", "two.jpg"}, 0, {}, ""}, // replaces the PNG it wrote before
        {{"convert", "--png-final", "new.png", "two.jpg"}, 0, {"new.png"}, ""},
        {{"convert", "--png-final", "--", "one.jpg"}, 0, {"one-final.png"}, ""},
        {{"convert", "--force", "--png-final=one.jpg", "two.jpg"}, 1, {}, "vexlo: one.jpg" + neverReplaced},
        {{"convert", "--force", "-oone.jpg", "two.jpg"}, 1, {}, "vexlo: one.jpg" + neverReplaced},
        // The disk is refused, and the picture that would have gone onto it is said not to be saved.
        {{"convert", "--force", "--d64", "one.jpg", "two.jpg"}, 1, {}, diskNotWritten + neverReplaced},
        {{"slideshow", "--force", "--d64", "one.jpg", "two.jpg"}, 1, {}, diskNotWritten + neverReplaced},
        {{"convert", "--force", "two.jpg", "--png-final=two.jpg"},
         2,
         {},
         "vexlo convert: two.jpg: the output of two.jpg would overwrite the input two.jpg (see vexlo convert "
         "--help)"},
    };
    const auto folderContents = [&scratch] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.Path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& argument : c.Arguments)
            command += " " + argument;
        SCOPED_TRACE(command);
        for (const auto& entry : fs::directory_iterator(scratch.Path()))
            if (entry.path().filename() != "one.jpg") fs::remove(entry.path());
        fs::copy_file(CorpusFile("photos/astronaut_portrait_512x512.jpg"), scratch / "two.jpg");
        fs::copy_file(CorpusFile("photos/debian_emblem_red_flat_24bit_256x256.bmp"), scratch / "emblem.bmp");
        fs::copy_file(CorpusFile("other/png_named_as.jpg"), scratch / "foreign.png");
        ASSERT_EQ(RunVexlo({"convert", "two.jpg", "--png-crop", "ours.png", "-q"}, scratch.Path()).ExitCode,
                  0);
        const std::set<std::string> before = folderContents();
        const std::vector<std::uint8_t> oursBefore = ReadBytes(scratch / "ours.png");

        const CliRun run = RunVexlo(c.Arguments, scratch.Path());
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        EXPECT_EQ(run.Err, c.Err.empty() ? "" : c.Err + "\n");
        EXPECT_EQ(ReadBytes(scratch / "one.jpg"), photo);
        std::set<std::string> added;
        for (const std::string& name : folderContents())
            if (!before.contains(name)) added.insert(name);
        EXPECT_EQ(added, c.Written);
        for (const std::string& name : added) {
            if (name.ends_with(".png")) {
                EXPECT_TRUE(IsVexloPng(ReadBytes(scratch / name))) << name;
            }
        }
        if (std::find(c.Arguments.begin(), c.Arguments.end(), "ours.png") != c.Arguments.end()) {
            EXPECT_NE(ReadBytes(scratch / "ours.png"), oursBefore);
        }
    }
}

// A file that cannot be read might be a photo: no output replaces it, and an input that cannot be
// read is still the user's file, which no output of another input replaces.
TEST(CliOutputs, UnreadableFilesAreNeverReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    ScratchFolder scratch;
    const std::vector<std::uint8_t> png = ReadBytes(CorpusFile("other/png_named_as.jpg"));
    fs::copy_file(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), scratch / "photo.jpg");
    for (const char* name : {"photo-crop.png", "locked.jpg"}) {
        WriteBytes(scratch / name, png);
        fs::permissions(scratch / name, fs::perms::none);
    }
    const CliRun input =
        RunVexlo({"convert", "photo.jpg", "photo-crop.png", "--png-crop", "--force"}, scratch.Path());
    const CliRun output = RunVexlo({"convert", "photo.jpg", "--raw=locked.jpg", "--force"}, scratch.Path());
    for (const char* name : {"photo-crop.png", "locked.jpg"})
        fs::permissions(scratch / name, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(input.ExitCode, 2);
    EXPECT_NE(input.Err.find("would overwrite the input photo-crop.png"), std::string::npos) << input.Err;
    EXPECT_EQ(output.ExitCode, 1);
    EXPECT_EQ(output.Err,
              "vexlo: locked.jpg: not replaced: cannot read it to tell whether it holds a picture: "
              "Permission denied\n");
    EXPECT_EQ(ReadBytes(scratch / "photo-crop.png"), png);
    EXPECT_EQ(ReadBytes(scratch / "locked.jpg"), png);
}

// Under a file-size limit (ulimit -f) the write that crosses it fails as on a full disk: the
// program is not ended by SIGXFSZ, says so in a line per file, leaves the old file and no
// temporary file, and exits 1. Every way of saving: one picture, a batch, a disk, a slideshow.
TEST(CliOutputs, FileSizeLimitIsAnOrdinaryWriteError) {
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    const std::string other = CorpusFile("photos/astronaut_portrait_512x512.jpg").string();
    constexpr rlim_t Limit = 16 * 1024; // ulimit -f 16: less than a .prg (30722 bytes)
    CliSetting limited;
    limited.InChild = [] {
        const rlimit limit{Limit, Limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL); // as a shell leaves it: vexlo must change it itself
    };
    struct Case {
        const char* What;
        std::vector<std::string> Arguments; // OUT stands for the scratch folder
        std::vector<std::string> Targets;   // each fails, and an old file there stays
    };
    const Case cases[] = {
        {"one picture", {"convert", photo, "-o", "OUT/x.prg"}, {"x.prg"}},
        {"a batch",
         {"convert", photo, other, "--out-dir", "OUT", "--prg"},
         {"baseline_jfif_420_coffee.prg", "astronaut_portrait_512x512.prg"}},
        {"a disk", {"convert", photo, "--d64", "OUT/x.d64"}, {"x.d64"}},
        {"a slideshow", {"slideshow", photo, other, "--d64", "OUT/show.d64"}, {"show.d64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchFolder scratch;
        std::vector<std::string> arguments = c.Arguments;
        for (std::string& argument : arguments)
            if (argument.starts_with("OUT")) argument = scratch.Path().string() + argument.substr(3);
        for (const std::string& target : c.Targets)
            WriteBytes(scratch / target, {1, 2, 3});
        const CliRun run = RunVexlo(arguments, {}, VEXLO_CLI, limited);
        EXPECT_EQ(run.ExitCode, 1) << run.Err;
        for (const std::string& target : c.Targets) {
            EXPECT_NE(run.Err.find("vexlo: " + (scratch / target) +
                                   ": cannot write: file too large for the file-size limit (ulimit -f)\n"),
                      std::string::npos)
                << run.Err;
            EXPECT_EQ(ReadBytes(scratch / target), (std::vector<std::uint8_t>{1, 2, 3}));
        }
        for (const std::string& line : run.ErrLines())
            EXPECT_TRUE(line.starts_with("vexlo: ")) << line;
        for (const auto& entry : fs::directory_iterator(scratch.Path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// The lines on stdout are results as well: losing them fails the run.
TEST(CliOutputs, UnwritableStandardOutputFailsTheRun) {
    ScratchFolder scratch;
    CliSetting full;
    full.StandardOutputFile = "/dev/full";
    const CliRun run = RunVexlo({"convert", CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string(), "-o",
                                 scratch / "x.prg", "--json"},
                                {}, VEXLO_CLI, full);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "vexlo: cannot write to standard output: what was printed there is incomplete\n");
}

TEST(CliOutputs, UnwritableFolderKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    ScratchFolder scratch;
    const fs::path folder = scratch.Path() / "locked";
    fs::create_directory(folder);
    WriteBytes(folder / "old.prg", {1, 2, 3});
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const CliRun run = RunVexlo({"convert", CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string(), "-o",
                                 (folder / "old.prg").string()});
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find((folder / "old.prg").string()), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(folder / "old.prg"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(CliOutputs, ScaleRepeatsEveryPixel) {
    ScratchFolder scratch;
    const std::string photo = CorpusFile("photos/cameraman_grey_512x512.jpg").string();
    ASSERT_EQ(RunVexlo({"convert", photo, "--png-final", scratch / "one.png"}).ExitCode, 0);
    ASSERT_EQ(RunVexlo({"convert", photo, "--png-final", scratch / "three.png", "--scale", "3"}).ExitCode, 0);
    const QImage one = ReadPicture(scratch / "one.png"), three = ReadPicture(scratch / "three.png");
    ASSERT_EQ(three.width(), 432);
    ASSERT_EQ(three.height(), 504);
    int differences = 0;
    for (int y = 0; y < three.height(); ++y)
        for (int x = 0; x < three.width(); ++x)
            differences += three.pixel(x, y) != one.pixel(x / 3, y / 3);
    EXPECT_EQ(differences, 0);
}

// Different ways to the same crop must give the same files: centring, and a JPEG decoded in full
// or only where the crop lies.
TEST(CliOutputs, EquivalentCropsGiveTheSameFiles) {
    struct Pair {
        std::string Input;
        std::vector<std::string> First, Second;
    };
    const Pair pairs[] = {
        {"jpeg/baseline_jfif_420_coffee.jpg", {"--crop", "center"}, {"--crop", "228,116"}},
        {"photos/pekka_tiles_pixelart_8bit_320x480.bmp", {"--crop", "center"}, {"--crop", "88,156"}},
        {"photos/mate_dune_landscape_1680x1050.jpg",
         {"--crop", "801,499"},
         {"--crop", "801,499", "--full-decode"}},
        {"jpeg/progressive_coffee.jpg", {"--crop", "455,3"}, {"--crop", "455,3", "--full-decode"}},
        {"jpeg/cmyk_adobe_coffee.jpg", {"--crop", "center"}, {"--crop", "center", "--full-decode"}},
        {"jpeg/baseline_jfif_420_coffee.jpg", {"--fit", "cover"}, {"--fit", "100%", "--crop", "54,0"}},
        {"photos/horse_silhouette_1bit_400x328.bmp", {"--fit", "contain"}, {"--fit", "0", "--crop", "0,0"}},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.Input);
        ScratchFolder scratch;
        for (const auto* variant : {&pair.First, &pair.Second}) {
            const std::string name = variant == &pair.First ? "first" : "second";
            std::vector<std::string> arguments{"convert",   CorpusFile(pair.Input).string(),
                                               "-o",        scratch / (name + ".prg"),
                                               "--png-c64", scratch / (name + ".png")};
            arguments.insert(arguments.end(), variant->begin(), variant->end());
            ASSERT_EQ(RunVexlo(arguments).ExitCode, 0);
        }
        EXPECT_EQ(ReadBytes(scratch / "first.prg"), ReadBytes(scratch / "second.prg"));
        EXPECT_TRUE(SamePixels(scratch / "first.png", scratch / "second.png"));
    }
}

// --png-crop writes the 144 x 168 pixels that were converted: the picture's own at the crop, or
// the fitted picture's, black where it does not reach.
TEST(CliOutputs, PngCropIsTheCropThatWasConverted) {
    ScratchFolder scratch;
    const std::string photo = scratch / "coffee.jpg";
    fs::copy_file(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), photo);
    const CliRun run = RunVexlo({"convert", photo, "--crop", "100,50", "--preview-only", "--png-crop"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const QImage crop = ReadPicture(scratch / "coffee-crop.png");
    ASSERT_EQ(crop.width(), 144);
    ASSERT_EQ(crop.height(), 168);
    const Picture picture = DecodeJpegFile(photo).value().Picture;
    int differences = 0;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            differences +=
                (crop.pixel(x, y) & 0xFFFFFF) !=
                picture.Pixels[static_cast<std::size_t>(50 + y) * 600 + static_cast<std::size_t>(100 + x)];
    EXPECT_EQ(differences, 0);

    // Contain: the 600 x 400 picture is 144 x 96 on black, rows 36 to 131.
    ASSERT_EQ(
        RunVexlo({"convert", photo, "--fit", "contain", "--png-crop", scratch / "contain.png"}).ExitCode, 0);
    const QImage contained = ReadPicture(scratch / "contain.png");
    for (const int y : {0, 35, 132, 167})
        for (const int x : {0, 71, 143})
            EXPECT_EQ(contained.pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    EXPECT_NE(contained.pixel(71, 84) & 0xFFFFFF, 0u);
}

// The crop of a camera JPEG is taken from the picture turned upright by its Exif tag (the crop-only
// decoder turns what it decodes), and a PNG's transparent pixels are converted as black.
TEST(CliOutputs, CropsOfTurnedJpegsAndTransparentPngs) {
    ScratchFolder scratch;
    const std::string camera = CorpusFile("jpeg/exif_orientation6_coffee.jpg").string();
    ASSERT_EQ(RunVexlo({"convert", camera, "--crop", "200,300", "--preview-only", "--png-crop",
                        scratch / "turned.png"})
                  .ExitCode,
              0);
    const QImage turned = ReadPicture(scratch / "turned.png");
    const Picture upright = DecodeJpegFile(camera).value().Picture;
    ASSERT_EQ(upright.Width, 400);
    int differences = 0;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            differences +=
                (turned.pixel(x, y) & 0xFFFFFF) !=
                upright.Pixels[static_cast<std::size_t>(300 + y) * 400 + static_cast<std::size_t>(200 + x)];
    EXPECT_EQ(differences, 0);

    QImage glass(144, 168, QImage::Format_ARGB32);
    glass.fill(qRgba(255, 255, 255, 0)); // white, but wholly transparent
    glass.setPixel(5, 7, qRgba(200, 100, 50, 255));
    ASSERT_TRUE(glass.save(QString::fromStdString(scratch / "glass.png")));
    ASSERT_EQ(RunVexlo({"convert", scratch / "glass.png", "--preview-only", "--png-crop",
                        scratch / "glass-crop.png"})
                  .ExitCode,
              0);
    const QImage crop = ReadPicture(scratch / "glass-crop.png");
    EXPECT_EQ(crop.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(crop.pixel(143, 167) & 0xFFFFFF, 0u);
    EXPECT_EQ(crop.pixel(5, 7) & 0xFFFFFF, 0xC86432u);
}

// A photo re-saved with a JFIF segment before its Exif block is turned as the camera's file is, on
// every decoding path: the crop-only decoder, the full decode, and --fit's reduced and full decodes.
TEST(CliOutputs, JfifPhotosAreTurnedUprightAsCameraPhotosAre) {
    ScratchFolder scratch;
    const std::string camera = CorpusFile("jpeg/exif_orientation6_coffee.jpg").string();
    const std::string resaved = CorpusFile("jpeg/jfif_exif_orientation6_coffee.jpg").string();
    const std::vector<std::vector<std::string>> choices = {{"--crop", "200,300"},
                                                           {"--crop", "256,432", "--full-decode"},
                                                           {"--fit", "cover"},
                                                           {"--fit", "30", "--full-decode"}};
    for (const std::vector<std::string>& choice : choices) {
        SCOPED_TRACE(choice.front() + " " + choice[1]);
        for (const std::string& photo : {camera, resaved}) {
            const std::string name = photo == camera ? "camera" : "resaved";
            std::vector<std::string> arguments{
                "convert", photo, "-o", scratch / (name + ".prg"), "--png-crop", scratch / (name + ".png")};
            arguments.insert(arguments.end(), choice.begin(), choice.end());
            const CliRun run = RunVexlo(arguments);
            ASSERT_EQ(run.ExitCode, 0) << run.Err;
        }
        EXPECT_EQ(ReadBytes(scratch / "resaved.prg"), ReadBytes(scratch / "camera.prg"));
        EXPECT_EQ(ReadBytes(scratch / "resaved.png"), ReadBytes(scratch / "camera.png"));
    }
}

// --fit of a JPEG needs no Qt: a copy of vexlo without the picture module beside it converts one,
// and only a BMP then needs the module it cannot find.
TEST(CliOutputs, FitOfAJpegNeedsNoPictureModule) {
    ScratchFolder scratch;
    const fs::path alone = scratch.Path() / "bin" / "vexlo";
    fs::create_directories(alone.parent_path());
    fs::copy_file(VEXLO_CLI, alone);
    const CliRun jpeg = RunVexlo({"convert", CorpusFile("jpeg/progressive_coffee.jpg").string(), "--fit",
                                  "60", "-o", scratch / "a.prg"},
                                 {}, alone);
    EXPECT_EQ(jpeg.ExitCode, 0) << jpeg.Err;
    EXPECT_EQ(ReadBytes(scratch / "a.prg").size(), 30722u);
    const CliRun bmp = RunVexlo({"convert", CorpusFile("photos/horse_silhouette_1bit_400x328.bmp").string(),
                                 "--fit", "60", "-o", scratch / "b.prg"},
                                {}, alone);
    EXPECT_EQ(bmp.ExitCode, 1);
    EXPECT_NE(bmp.Err.find("cannot load the picture module"), std::string::npos) << bmp.Err;
}

TEST(CliOutputs, VerboseQuietAndWarnings) {
    ScratchFolder scratch;
    const std::string photo = CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string();
    const CliRun verbose = RunVexlo({"convert", photo, "-o", scratch / "a.prg", "--verbose"});
    ASSERT_EQ(verbose.ExitCode, 0);
    const std::vector<std::string> status = verbose.ErrLines();
    ASSERT_GE(status.size(), 20u);
    EXPECT_EQ(status.front(), "Loaded " + photo);
    EXPECT_EQ(status[1], "Seperating R,G,B channels");
    EXPECT_EQ(status.back(), "Processed");
    EXPECT_EQ(verbose.Out.rfind(photo + " -> " + (scratch / "a.prg") + " (overlay colour ", 0), 0u)
        << verbose.Out;

    const CliRun quiet = RunVexlo({"convert", photo, "-o", scratch / "b.prg", "--quiet"});
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Out + quiet.Err, "");

    // The damage lies below row 232, inside this crop.
    const std::string truncated = CorpusFile("jpeg/truncated_50pct_coffee.jpg").string();
    const CliRun damaged = RunVexlo({"convert", truncated, "--crop", "0,232", "-o", scratch / "c.prg"});
    EXPECT_EQ(damaged.ExitCode, 0);
    ASSERT_EQ(damaged.ErrLines().size(), 1u) << damaged.Err;
    EXPECT_EQ(damaged.Err.rfind("vexlo: warning: " + truncated +
                                    ": truncated file: the missing part is grey (Premature end of JPEG file)",
                                0),
              0u)
        << damaged.Err;
}

// What libpng and Qt print of a file themselves stays out of vexlo's output: a PNG cut in its
// pixel data fails with our one line, a PNG with a damaged text chunk converts with none.
TEST(CliOutputs, LibraryMessagesStayOutOfTheOutput) {
    ScratchFolder scratch;
    const std::vector<std::uint8_t> png = ReadBytes(CorpusFile("other/png_named_as.jpg"));
    const std::string cut = scratch / "cut.png";
    WriteBytes(cut, std::vector<std::uint8_t>(png.begin(), png.begin() + 3000));
    // After the signature and IHDR (33 bytes): a tEXt chunk whose CRC is wrong, which libpng skips
    // with a warning.
    const std::vector<std::uint8_t> text = {0,    0,   0,   5,   't', 'E', 'X', 't', 'a',
                                            '\0', 'b', 'c', 'd', 0,   0,   0,   0};
    std::vector<std::uint8_t> damaged = png;
    damaged.insert(damaged.begin() + 33, text.begin(), text.end());
    const std::string badChunk = scratch / "bad-chunk.png";
    WriteBytes(badChunk, damaged);

    const CliRun cutRun = RunVexlo({"convert", cut, "-o", scratch / "a.prg"});
    EXPECT_EQ(cutRun.ExitCode, 1);
    EXPECT_EQ(cutRun.Err, "vexlo: " + cut + ": not a valid PNG file (Unable to read image data)\n");
    const CliRun cutInfo = RunVexlo({"info", cut});
    EXPECT_EQ(cutInfo.ExitCode, 1);
    EXPECT_EQ(cutInfo.Err, "vexlo: " + cut + ": not a valid PNG file (Unable to read image data)\n");
    const CliRun badChunkRun = RunVexlo({"convert", badChunk, "-o", scratch / "b.prg"});
    EXPECT_EQ(badChunkRun.ExitCode, 0);
    EXPECT_EQ(badChunkRun.Err, "");
}

std::uint32_t Colourful(int x, int y) {
    return static_cast<std::uint32_t>((x * 7 % 256) << 16 | (y * 5 % 256) << 8 | (x * y + x) % 256);
}

// A file is a picture on every path or on none. A JPEG of one scan that repeats it after the
// picture converts by the crop alone, in full (the same bytes, as --full-decode promises), at
// every picture size, and vexlo info reads it; the paths that read to the end warn.
TEST(CliOutputs, AJpegWithItsScanRepeatedIsAPictureOnEveryPath) {
    ScratchFolder scratch;
    const std::string photo = scratch / "repeated.jpg";
    WriteBytes(photo, WithScanRepeated(RgbJpeg(600, 400, Colourful)));
    const std::string warning =
        "vexlo: warning: " + photo + ": data after the picture ignored (Didn't expect more than one scan)\n";
    struct Case {
        std::vector<std::string> Options;
        bool ReadsToTheEnd;
    };
    const Case cases[] = {
        {{}, false},
        {{"--full-decode"}, true},
        {{"--fit", "37"}, true},
        {{"--fit", "cover"}, true},
        {{"--fit", "cover", "--full-decode"}, true},
        {{"--fit", "contain"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"convert", photo, "-o", scratch / "out.prg", "--crop", "center"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        SCOPED_TRACE(arguments.back());
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, c.ReadsToTheEnd ? warning : "");
    }
    const CliRun partly = RunVexlo({"convert", photo, "-o", scratch / "partly.prg", "--crop", "100,50"});
    const CliRun whole =
        RunVexlo({"convert", photo, "-o", scratch / "whole.prg", "--crop", "100,50", "--full-decode"});
    ASSERT_EQ(partly.ExitCode, 0);
    ASSERT_EQ(whole.ExitCode, 0);
    EXPECT_EQ(ReadBytes(scratch / "partly.prg"), ReadBytes(scratch / "whole.prg"));
    const CliRun info = RunVexlo({"info", photo});
    EXPECT_EQ(info.ExitCode, 0);
    EXPECT_EQ(info.Err, warning);
}

// Scaling a strip to fill the window makes millions of pixels of which the window shows 144 x 168:
// only the window is scaled, so a conversion stays within a small address space (in the test's
// own child process) and is not refused for the size of a picture it never makes.
TEST(CliOutputs, AStripScaledToFitNeedsNoMoreThanItsWindow) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the test leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the test leaves";
#endif
#endif
    ScratchFolder scratch;
    CliSetting small;
    small.InChild = [] {
        constexpr rlim_t Limit = 256 << 20; // a 672000 x 168 picture alone would take 450 MB
        const rlimit limit{Limit, Limit};
        setrlimit(RLIMIT_AS, &limit);
    };
    struct Case {
        int Width;
        const char* Fit;
        const char* Scaled; // as --json reports it
    };
    const Case cases[] = {
        {4000, "cover", "{\"height\":168,\"width\":672000}"},
        {20000, "37", "{\"height\":63,\"width\":1243291}"},
        {20000, "cover", "{\"height\":168,\"width\":3360000}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x 1 at " + c.Fit);
        const std::string strip = scratch / ("strip" + std::to_string(c.Width) + ".jpg");
        WriteBytes(strip, RgbJpeg(c.Width, 1, Colourful));
        const CliRun run = RunVexlo(
            {"convert", strip, "--fit", c.Fit, "--crop", "center", "-o", scratch / "strip.prg", "--json"}, {},
            VEXLO_CLI, small);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_NE(run.Out.find(std::string("\"scaled\":") + c.Scaled), std::string::npos) << run.Out;
    }
}

} // namespace
} // namespace vexlo::testing
