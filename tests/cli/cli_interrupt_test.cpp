// Ctrl-C (SIGINT) and SIGTERM at random points of a run: the files already reported stay and are
// whole, no temporary file is left behind, and the run ends with 128 + the signal after saying how
// far it came. A second Ctrl-C ends at once, still without litter. The points are random: the seed
// is printed, and VEXLO_INTERRUPT_SEED repeats a run.

#include "cli_support.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

namespace vexlo::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::vector<std::uint8_t>> FolderContents(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

std::mt19937 SeededRandom() {
    const char* given = std::getenv("VEXLO_INTERRUPT_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                           : static_cast<unsigned>(std::random_device{}());
    std::printf("interruption seed %u (VEXLO_INTERRUPT_SEED=%u repeats it)\n", seed, seed);
    return std::mt19937(seed);
}

struct Interrupted {
    CliRun Run;
    bool Signalled = false; // false: the run had ended before the signal was due
};

// Starts vexlo, waits for its first words on stderr (--verbose: the work has begun), then after
// `delay` sends the signals, the second `gap` after the first.
Interrupted RunAndInterrupt(const std::vector<std::string>& arguments, std::chrono::microseconds delay,
                            const std::vector<int>& sent, std::chrono::microseconds gap) {
    QProcess process;
    QStringList list;
    for (const std::string& argument : WithOriginalPreset(arguments)) // as RunVexlo runs the whole run
        list << QString::fromStdString(argument);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start(QString::fromStdString(fs::path(VEXLO_CLI).string()), list);
    Interrupted result;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "vexlo did not start";
        return result;
    }
    while (process.bytesAvailable() == 0 && process.state() == QProcess::Running)
        process.waitForReadyRead(10000);
    std::this_thread::sleep_for(delay);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(gap);
        // 0 once the process is gone: kill(0) would signal the whole process group.
        const qint64 pid = process.processId();
        if (process.state() != QProcess::Running || pid <= 0) break;
        result.Signalled = kill(static_cast<pid_t>(pid), sent[i]) == 0 || result.Signalled;
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "vexlo did not end by itself";
        return result;
    }
    result.Run.ExitCode = process.exitCode();
    result.Run.Out = process.readAllStandardOutput().toStdString();
    result.Run.Err = process.readAllStandardError().toStdString();
    return result;
}

// The line with the paths into one folder moved to another.
std::string WithFolder(std::string line, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
        line.replace(at, from.size(), to);
    return line;
}

std::vector<std::string> TemporaryFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) found.push_back(entry.path());
    return found;
}

// N of the line "vexlo: interrupted after N of M pictures" on stderr, or -1 when it is not there.
// The last such line: after the second Ctrl-C a worker may still print a status line of --verbose
// before the process is gone, and a first line may have come before.
int ReportedBeforeInterruption(const std::string& err, int total) {
    const std::string start = "vexlo: interrupted after ";
    const std::string end = " of " + std::to_string(total) + (total == 1 ? " picture" : " pictures");
    const std::size_t at = err.rfind(start);
    const std::size_t lineEnd = at == std::string::npos ? at : err.find('\n', at);
    if (lineEnd == std::string::npos) return -1;
    const std::string line = err.substr(at + start.size(), lineEnd - at - start.size());
    if (!line.ends_with(end)) return -1;
    const std::string number = line.substr(0, line.size() - end.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(number);
}

struct Signals {
    const char* What;
    std::vector<int> Sent;
    int ExitCode;
};
// Twice as often twice: the second Ctrl-C finds a file being saved only when both come within one
// group's saving, which the quick succession makes likely.
const Signals Kinds[] = {
    {"Ctrl-C twice", {SIGINT, SIGINT}, 130},
    {"Ctrl-C", {SIGINT}, 130},
    {"Ctrl-C twice", {SIGINT, SIGINT}, 130},
    {"SIGTERM", {SIGTERM}, 143},
};

TEST(CliInterrupt, ABatchStopsCleanlyAtAnyPoint) {
    ScratchFolder scratch;
    const std::string sources[] = {CorpusFile("photos/cameraman_grey_512x512.jpg").string(),
                                   CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string(),
                                   CorpusFile("photos/astronaut_portrait_512x512.jpg").string()};
    constexpr int Pictures = 12;
    std::vector<std::string> inputs;
    for (int i = 0; i < Pictures; ++i) {
        inputs.push_back(scratch / ("in/picture" + std::to_string(i) + ".jpg"));
        fs::create_directories(fs::path(inputs.back()).parent_path());
        fs::copy_file(sources[i % 3], inputs.back());
    }
    const auto arguments = [&](const std::string& outDir) {
        std::vector<std::string> list{"convert"};
        list.insert(list.end(), inputs.begin(), inputs.end());
        list.insert(list.end(), {"--out-dir", outDir, "--prg", "--png-final", "--jobs", "2", "--verbose"});
        return list;
    };

    // The whole run: the files every interrupted one must match, and how long the work takes.
    const Clock::time_point start = Clock::now();
    const CliRun whole = RunVexlo(arguments(scratch / "whole"));
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
    ASSERT_EQ(whole.OutLines().size(), static_cast<std::size_t>(Pictures));
    const auto reference = FolderContents(scratch / "whole");
    ASSERT_EQ(reference.size(), 2u * Pictures);

    std::mt19937 random = SeededRandom();
    constexpr int Iterations = 20;
    int interrupted = 0;
    for (int iteration = 0; iteration < Iterations; ++iteration) {
        const Signals& kind = Kinds[iteration % std::size(Kinds)];
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<std::int64_t>(0, duration.count())(random));
        const auto gap = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(random));
        const std::string outDir = scratch / ("run" + std::to_string(iteration));
        SCOPED_TRACE(std::string(kind.What) + " after " + std::to_string(delay.count()) + " us (gap " +
                     std::to_string(gap.count()) + " us), iteration " + std::to_string(iteration));
        const Interrupted result = RunAndInterrupt(arguments(outDir), delay, kind.Sent, gap);
        const CliRun& run = result.Run;

        // Every file there is whole: the same bytes as in the whole run. None is temporary.
        for (const auto& [name, bytes] : FolderContents(outDir)) {
            ASSERT_EQ(reference.count(name), 1u) << name;
            EXPECT_TRUE(bytes == reference.at(name)) << name << " is not whole";
        }
        if (fs::exists(outDir)) {
            EXPECT_EQ(TemporaryFiles(outDir), std::vector<std::string>{});
        }

        // Every picture reported is as in the whole run, with its files there. Two workers convert
        // at once, so a picture may be saved, and reported, while the one before it was not.
        const std::vector<std::string> lines = run.OutLines();
        std::set<std::string> wholeLines;
        for (const std::string& line : whole.OutLines())
            wholeLines.insert(WithFolder(line, scratch / "whole", outDir));
        for (const std::string& line : lines) {
            EXPECT_EQ(wholeLines.count(line), 1u) << line;
            const std::string input = line.substr(0, line.find(" -> "));
            const std::string name = fs::path(input).stem().string();
            EXPECT_TRUE(fs::exists(fs::path(outDir) / (name + ".prg")) &&
                        fs::exists(fs::path(outDir) / (name + "-final.png")))
                << line;
        }
        if (run.ExitCode == 0) { // the work was done before the signal came
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(Pictures));
            continue;
        }
        ++interrupted;
        EXPECT_TRUE(result.Signalled);
        EXPECT_EQ(run.ExitCode, kind.ExitCode) << run.Err;
        const int reported = ReportedBeforeInterruption(run.Err, Pictures);
        ASSERT_GE(reported, 0) << run.Err.substr(run.Err.size() > 300 ? run.Err.size() - 300 : 0);
        // The second signal ends at once: a line may be out before its picture is counted.
        const std::size_t most = static_cast<std::size_t>(reported) + (kind.Sent.size() > 1 ? 1 : 0);
        EXPECT_GE(lines.size(), static_cast<std::size_t>(reported));
        EXPECT_LE(lines.size(), most);
    }
    std::printf("%d of %d runs interrupted\n", interrupted, Iterations);
}

// A single picture (saved on the main thread), the disk of --d64 and the slideshow's disk: each is
// written whole or not at all.
TEST(CliInterrupt, DisksAndSinglePicturesLeaveNoTemporaryFile) {
    ScratchFolder scratch;
    const std::vector<std::string> inputs{CorpusFile("photos/cameraman_grey_512x512.jpg").string(),
                                          CorpusFile("jpeg/baseline_jfif_420_coffee.jpg").string(),
                                          CorpusFile("photos/astronaut_portrait_512x512.jpg").string()};
    struct Case {
        const char* What;
        std::vector<std::string> Arguments; // OUT stands for the run's folder
        int Pictures;
    };
    std::vector<std::string> convertDisk{"convert"}, slideshow{"slideshow"};
    convertDisk.insert(convertDisk.end(), inputs.begin(), inputs.end());
    slideshow.insert(slideshow.end(), inputs.begin(), inputs.end());
    convertDisk.insert(convertDisk.end(), {"--pack", "--d64", "OUT/shots.d64", "--jobs", "2", "--verbose"});
    slideshow.insert(slideshow.end(), {"--d64", "OUT/show.d64", "--jobs", "2", "--verbose"});
    const Case cases[] = {
        {"convert --d64", convertDisk, 3},
        {"slideshow", slideshow, 3},
        {"one picture",
         {"convert", inputs[0], "-o", "OUT/one.prg", "--png-final", "OUT/one.png", "--verbose"},
         1},
    };
    std::mt19937 random = SeededRandom();
    for (const Case& c : cases) {
        const auto withFolder = [&](const std::string& folder) {
            std::vector<std::string> arguments = c.Arguments;
            for (std::string& argument : arguments)
                if (argument.rfind("OUT", 0) == 0) argument = folder + argument.substr(3);
            fs::create_directories(folder);
            return arguments;
        };
        const Clock::time_point start = Clock::now();
        const CliRun whole = RunVexlo(withFolder(scratch / "whole"));
        const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        ASSERT_EQ(whole.ExitCode, 0) << c.What << whole.Err;
        const auto reference = FolderContents(scratch / "whole");
        for (int iteration = 0; iteration < 4; ++iteration) {
            const Signals& kind = Kinds[iteration % std::size(Kinds)];
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<std::int64_t>(0, duration.count())(random));
            SCOPED_TRACE(std::string(c.What) + ", " + kind.What + " after " + std::to_string(delay.count()) +
                         " us");
            const std::string folder = scratch / "run";
            fs::remove_all(folder);
            const Interrupted result =
                RunAndInterrupt(withFolder(folder), delay, kind.Sent, std::chrono::milliseconds(2));
            EXPECT_TRUE(result.Run.ExitCode == 0 || result.Run.ExitCode == kind.ExitCode) << result.Run.Err;
            if (result.Run.ExitCode != 0) {
                EXPECT_GE(ReportedBeforeInterruption(result.Run.Err, c.Pictures), 0) << result.Run.Err;
            }
            EXPECT_EQ(TemporaryFiles(folder), std::vector<std::string>{});
            for (const auto& [name, bytes] : FolderContents(folder))
                EXPECT_TRUE(reference.count(name) == 1 && bytes == reference.at(name))
                    << name << " is not whole";
        }
        fs::remove_all(scratch / "whole");
    }
}

} // namespace
} // namespace vexlo::testing
