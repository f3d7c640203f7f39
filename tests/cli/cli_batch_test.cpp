// vexlo convert with several inputs: names in --out-dir, a failing input among good ones, every
// input from a fresh state, and parallel workers giving exactly the serial result.

#include "cli_support.h"

#include <sys/resource.h>

#include <map>
#include <set>

namespace vexlo::testing {
namespace {

// Maps each file name directly in the folder to its bytes. std::map sorts by name, so == compares
// two folders' names and contents whatever order the directory lists them in.
std::map<std::string, std::vector<std::uint8_t>> FolderContents(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

// The report lines with the output folder's path replaced by OUT, to compare runs into two folders.
std::string WithFolderAsOut(std::string text, const std::string& folder) {
    // Each search starts again from the front, so every occurrence is replaced.
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
        text.replace(at, folder.size(), "OUT");
    return text;
}

TEST(CliBatch, GoesOnPastFailingInputsAndNamesFilesAfterTheInputs) {
    ScratchFolder scratch;
    const std::string big = CorpusFile("photos/astronaut_portrait_512x512.jpg").string();
    const std::string small =
        CorpusFile("bmp/good/pal4rle.bmp").string(); // 127 x 64: the crop keeps black around it
    const std::string missing = scratch / "missing.jpg";
    const std::string broken = CorpusFile("other/three_bytes_BM.bmp").string();
    const std::string outDir = scratch / "out/c64";

    // Two of the four inputs fail: a path in scratch that is never created, and a broken BMP. The
    // output folder is two levels under scratch and is not made beforehand.
    const CliRun batch = RunVexlo({"convert", big, missing, small, broken, "--crop", "0,0", "--out-dir",
                                   outDir, "--prg", "--png-final"});
    // Exit code 1 marks that some input failed, even though the good inputs' files are still
    // written.
    EXPECT_EQ(batch.ExitCode, 1);
    const std::set<std::string> expectedFiles{"astronaut_portrait_512x512.prg",
                                              "astronaut_portrait_512x512-final.png", "pal4rle.prg",
                                              "pal4rle-final.png"};
    std::set<std::string> written;
    for (const auto& [name, bytes] : FolderContents(outDir))
        written.insert(name);
    // Only the two good inputs have files, named after their input with .prg and -final.png.
    EXPECT_EQ(written, expectedFiles);

    // One line per failed input, naming it; one result line per good input, in input order.
    const std::vector<std::string> errors = batch.ErrLines();
    // The errors come in input order: the missing file first, then the broken one.
    ASSERT_EQ(errors.size(), 2u) << batch.Err;
    EXPECT_NE(errors[0].find(missing), std::string::npos);
    EXPECT_NE(errors[1].find(broken), std::string::npos);
    const std::vector<std::string> results = batch.OutLines();
    ASSERT_EQ(results.size(), 2u) << batch.Out;
    // The start of a result line up to "(overlay colour ", since the rest differs from picture to
    // picture.
    const auto filesOf = [&](const std::string& input, const std::string& name) {
        const fs::path out(outDir);
        return input + " -> " + (out / (name + ".prg")).string() + ", " +
               (out / (name + "-final.png")).string() + " (overlay colour ";
    };
    // rfind(prefix, 0) == 0 tests that the line starts with the prefix.
    EXPECT_EQ(results[0].rfind(filesOf(big, "astronaut_portrait_512x512"), 0), 0u) << results[0];
    EXPECT_EQ(results[1].rfind(filesOf(small, "pal4rle"), 0), 0u) << results[1];

    // The small picture after the big one converts as from a fresh start.
    const CliRun alone =
        RunVexlo({"convert", small, "-o", scratch / "alone.prg", "--png-final", scratch / "alone.png"});
    ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
    // Identical bytes show that nothing from the big picture before it carried over.
    EXPECT_EQ(ReadBytes(fs::path(outDir) / "pal4rle.prg"), ReadBytes(scratch / "alone.prg"));
    EXPECT_EQ(alone.Out, small + " -> " + (scratch / "alone.prg") + ", " + (scratch / "alone.png") +
                             results[1].substr(results[1].rfind(" (")) + "\n");
    EXPECT_TRUE(SamePixels(fs::path(outDir) / "pal4rle-final.png", scratch / "alone.png"));
}

// The files of a batch are saved in groups, with one sync for many files: a file that cannot be
// saved fails its own picture only, and the picture's other files are still written.
TEST(CliBatch, AFailedSaveFailsOnlyItsOwnPicture) {
    const std::vector<std::string> inputs{CorpusFile("photos/astronaut_portrait_512x512.jpg").string(),
                                          CorpusFile("photos/cameraman_grey_512x512.jpg").string(),
                                          CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string()};
    // Runs the same batch serially and with two workers; both must fail in the same way.
    for (const std::string jobs : {"1", "2"}) {
        SCOPED_TRACE("--jobs " + jobs);
        ScratchFolder scratch;
        const fs::path outDir = scratch / "out";
        // A directory at the .prg's path makes saving that one file fail.
        fs::create_directories(outDir / "cameraman_grey_512x512.prg"); // in the way of the second .prg
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--out-dir", outDir.string(), "--prg", "--raw", "--jobs", jobs});
        const CliRun run = RunVexlo(arguments);

        EXPECT_EQ(run.ExitCode, 1);
        const std::vector<std::string> errors = run.ErrLines();
        // The one error names the path that could not be saved, followed by ": ".
        ASSERT_EQ(errors.size(), 1u) << run.Err;
        EXPECT_NE(errors[0].find((outDir / "cameraman_grey_512x512.prg").string() + ": "), std::string::npos);
        const std::vector<std::string> results = run.OutLines();
        // The failed picture gets no result line; the other two keep input order.
        ASSERT_EQ(results.size(), 2u) << run.Out;
        EXPECT_EQ(
            results[0].rfind(inputs[0] + " -> " + (outDir / "astronaut_portrait_512x512.prg").string(), 0),
            0u);
        EXPECT_EQ(
            results[1].rfind(inputs[2] + " -> " + (outDir / "baseline_jfif_420_coffee.prg").string(), 0), 0u);
        std::set<std::string> written;
        for (const auto& entry : fs::directory_iterator(outDir))
            written.insert(entry.path().filename().string());
        // The cameraman .prg entry is the blocking directory; its .raw is still written.
        EXPECT_EQ(written,
                  (std::set<std::string>{"astronaut_portrait_512x512.prg", "astronaut_portrait_512x512.raw",
                                         "cameraman_grey_512x512.prg", "cameraman_grey_512x512.raw",
                                         "baseline_jfif_420_coffee.prg", "baseline_jfif_420_coffee.raw"}));
        EXPECT_TRUE(fs::is_directory(outDir / "cameraman_grey_512x512.prg"));
        // The failed picture's raw file is written in full, 16384 bytes.
        EXPECT_EQ(fs::file_size(outDir / "cameraman_grey_512x512.raw"), 16384u);
    }
}

// With a default thread stack larger than memory (the stack limit sets it), no thread can start:
// the batch goes on one picture at a time, says so, and writes what a normal run writes.
TEST(CliBatch, WithoutThreadsConvertsOnePictureAtATime) {
    const std::vector<std::string> inputs{CorpusFile("photos/astronaut_portrait_512x512.jpg").string(),
                                          CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string()};
    ScratchFolder scratch;
    const auto run = [&](const std::string& folder) {
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--out-dir", scratch / folder, "--prg", "--raw", "--jobs", "2"});
        return RunVexlo(arguments);
    };
    const CliRun normal = run("normal");
    ASSERT_EQ(normal.ExitCode, 0) << normal.Err;

    // The current limit is saved so it can be restored right after the threadless run.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
    rlimit huge = saved;
    // 1 << 40 bytes is 1 TiB.
    huge.rlim_cur = rlim_t{1} << 40; // 1 TiB
    // An unprivileged process cannot raise the soft limit above the hard limit, so the test is
    // skipped in that case.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < huge.rlim_cur)
        GTEST_SKIP() << "stack limit capped";
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &huge), 0);
    const CliRun threadless = run("threadless");
    // Restored straight after the run, before any check that could return early.
    setrlimit(RLIMIT_STACK, &saved);
    // Without the notice, threads did start, and nothing about the fallback can be tested.
    if (threadless.Err.find("cannot start threads") == std::string::npos)
        GTEST_SKIP() << "threads started all the same (memory overcommitted without limit)";

    EXPECT_EQ(threadless.ExitCode, 0);
    // The single stderr line is the notice that threads could not start.
    EXPECT_EQ(threadless.ErrLines().size(), 1u) << threadless.Err;
    // Each run's folder path is replaced by OUT, so the reports can be compared.
    EXPECT_EQ(WithFolderAsOut(threadless.Out, scratch / "threadless"),
              WithFolderAsOut(normal.Out, scratch / "normal"));
    EXPECT_TRUE(FolderContents(scratch / "threadless") == FolderContents(scratch / "normal"));
}

TEST(CliBatch, ParallelWorkersWriteExactlyTheSerialResult) {
    const std::vector<std::string> inputs{
        CorpusFile("photos/mate_dune_landscape_1680x1050.jpg").string(),
        CorpusFile("jpeg/size_1x1.jpg").string(),
        CorpusFile("photos/pekka_tiles_pixelart_8bit_320x480.bmp").string(),
        CorpusFile("other/png_named_as.jpg").string(),
        CorpusFile("photos/cameraman_grey_512x512.jpg").string(),
        CorpusFile("jpeg/progressive_coffee.jpg").string(),
        CorpusFile("bmp/good/photo_rle8_chelsea.bmp").string(),
    };
    ScratchFolder scratch;
    std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> filesByJobs;
    std::map<std::string, std::string> stdoutByJobs;
    // Each job count writes to its own folder, named after the count.
    for (const std::string jobs : {"1", "2", "3"}) {
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--crop", "center", "--dither", "custom", "--out-dir",
                                           scratch / jobs, "--jobs", jobs, "--prg", "--raw", "--png-c64",
                                           "--png-final", "--png-hires", "--png-overlay"});
        const CliRun run = RunVexlo(arguments);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        filesByJobs[jobs] = FolderContents(scratch.Path() / jobs);
        stdoutByJobs[jobs] = WithFolderAsOut(run.Out, scratch / jobs);
    }
    // Six files per input: .prg, .raw and four PNGs.
    EXPECT_EQ(filesByJobs["1"].size(), inputs.size() * 6);
    // The PNG file named .jpg still converts, down to its overlay picture.
    EXPECT_EQ(filesByJobs["1"].count("png_named_as-overlay.png"), 1u);
    // Workers must give the same file names and bytes as the serial run.
    EXPECT_TRUE(filesByJobs["1"] == filesByJobs["2"]);
    EXPECT_TRUE(filesByJobs["1"] == filesByJobs["3"]);
    // The report must also be the same, in the same order, whatever the number of workers.
    EXPECT_EQ(stdoutByJobs["1"], stdoutByJobs["2"]);
    EXPECT_EQ(stdoutByJobs["1"], stdoutByJobs["3"]);
}

} // namespace
} // namespace vexlo::testing
