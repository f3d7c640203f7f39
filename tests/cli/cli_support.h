#pragma once
// Running the built vexlo program in the tests, and comparing what it wrote.

#include "support/files.h"

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vexlo::testing {

namespace fs = std::filesystem;

struct CliRun {
    int ExitCode = -1;
    std::string Out; // stdout
    std::string Err; // stderr

    std::vector<std::string> OutLines() const { return Lines(Out); }
    std::vector<std::string> ErrLines() const { return Lines(Err); }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    }
};

// What a run of vexlo starts from besides its arguments.
struct CliSetting {
    std::function<void()> InChild;  // runs in the child before vexlo starts: limits, signals
    std::string StandardOutputFile; // stdout goes there instead of into CliRun::Out
};

// Runs vexlo (or a copy of it) with the arguments (no shell) in `folder` when given; stdin is closed.
// The arguments go as they are: RunVexlo below starts conversions from the original preset.
inline CliRun RunVexloAsGiven(const std::vector<std::string>& arguments, const fs::path& folder = {},
                              const fs::path& program = VEXLO_CLI, const CliSetting& setting = {}) {
    QProcess process;
    if (setting.InChild) process.setChildProcessModifier(setting.InChild);
    if (!setting.StandardOutputFile.empty())
        process.setStandardOutputFile(QString::fromStdString(setting.StandardOutputFile));
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    if (!folder.empty()) process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program.string()), list);
    CliRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "vexlo did not finish normally: " << process.errorString().toStdString();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// The arguments with `--preset original` after a convert or slideshow command that names no preset:
// most tests check the conversion of given crops and options from the window's first settings (the
// picture at its actual size, crop 0,0, ordered2, classic), which vexlo's default preset (best)
// does not start from. The tests of the default preset use RunVexloAsGiven.
inline std::vector<std::string> WithOriginalPreset(std::vector<std::string> arguments) {
    const bool converts =
        !arguments.empty() && (arguments.front() == "convert" || arguments.front() == "slideshow");
    const bool presetGiven = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--preset" || argument.starts_with("--preset=");
    });
    const bool help = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--help" || argument == "-h";
    });
    if (converts && !presetGiven && !help) arguments.insert(arguments.begin() + 1, {"--preset", "original"});
    return arguments;
}

// RunVexloAsGiven of WithOriginalPreset.
inline CliRun RunVexlo(const std::vector<std::string>& arguments, const fs::path& folder = {},
                       const fs::path& program = VEXLO_CLI, const CliSetting& setting = {}) {
    return RunVexloAsGiven(WithOriginalPreset(arguments), folder, program, setting);
}

inline fs::path Fixtures() {
    return fs::path(VEXLO_FIXTURES);
}
inline fs::path CorpusFile(const std::string& name) {
    return Fixtures() / "corpus" / name;
}

// A fresh folder for one test, removed at its end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                ("vexlo-cli-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

inline QImage ReadPicture(const fs::path& path) {
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
}

// Same size and the same colour in every pixel (PNG bytes may differ between encoders).
inline ::testing::AssertionResult SamePixels(const fs::path& actual, const fs::path& expected) {
    const QImage a = ReadPicture(actual), b = ReadPicture(expected);
    if (a.isNull()) return ::testing::AssertionFailure() << actual << " is no readable picture";
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << actual << " is " << a.width() << " x " << a.height() << ", "
                                             << expected << " " << b.width() << " x " << b.height();
    int differences = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differences += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    if (differences != 0)
        return ::testing::AssertionFailure() << actual << ": " << differences << " pixels differ";
    return ::testing::AssertionSuccess();
}

} // namespace vexlo::testing
