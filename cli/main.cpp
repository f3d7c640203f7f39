// vexlo: the converter on the command line.

#include "cli/compare_command.h"
#include "cli/convert_command.h"
#include "cli/exit_codes.h"
#include "cli/info_command.h"
#include "cli/messages.h"
#include "cli/option_values.h"
#include "cli/slideshow_command.h"
#include "io/save_file.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

namespace {

#ifdef VEXLO_VERSION
constexpr char VersionText[] = "vexlo " VEXLO_VERSION;
#else
constexpr char VersionText[] = "vexlo (version not set by the build)";
#endif

constexpr char MainFooter[] = R"(Examples:
  vexlo convert photo.jpg                      writes photo.prg beside photo.jpg
  vexlo convert photo.jpg --crop center -o demo.prg --png-final demo.png
  vexlo convert shots/*.jpg --out-dir c64 --jobs 2
  vexlo slideshow shots/*.jpg --d64 shots.d64   a disk that shows every picture in turn
  vexlo info photo.jpg
  vexlo compare photo.jpg final.png --crop 100,120
  vexlo convert --help                         every option of a command

Exit codes: 0 done, 1 a picture or file failed, 2 usage error, 130 interrupted (143 by SIGTERM).)";

// The few messages of CLI11's own that are left (the options are read by option_values.h), on one
// line with the command they belong to.
std::string OneLineFailure(const CLI::App* app, const CLI::Error& error) {
    std::string command = "vexlo";
    if (app != nullptr && app->get_parent() != nullptr) command += " " + app->get_name();
    return vexlo::cli::UsageErrorLine(command, error.what()) + "\n";
}

// The reports and JSON lines on stdout are results too: a redirection that could not take them all
// (a full disk, the file-size limit) fails the run like any other write.
int WithStandardOutputChecked(int exitCode) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exitCode;
    std::fprintf(vexlo::cli::Messages(),
                 "vexlo: cannot write to standard output: what was printed there is incomplete\n");
    return exitCode == vexlo::cli::ExitDone ? vexlo::cli::ExitFailed : exitCode;
}

int RunCommand(int argc, char** argv) {
    CLI::App app("vexlo turns photos into Commodore 64 hires FLI pictures with a sprite overlay.", "vexlo");
    app.set_version_flag("--version", VersionText);
    app.footer(MainFooter);
    app.require_subcommand(0, 1);
    app.allow_extras(); // a word that is no command is told by CheckOptionUse
    app.failure_message(OneLineFailure);
    app.get_formatter()->column_width(34);

    // A run that names its command first only needs that command's options: building the others'
    // would be a good part of a short conversion's start. Anything else (help, a mistake) gets all.
    const std::string first = argc > 1 ? argv[1] : "";
    const bool commandFirst =
        first == "convert" || first == "info" || first == "slideshow" || first == "compare";
    const auto wanted = [&](const char* name) { return !commandFirst || first == name; };
    vexlo::cli::ConvertSettings convertSettings;
    CLI::App* convert = wanted("convert") ? vexlo::cli::AddConvertCommand(app, convertSettings) : nullptr;
    vexlo::cli::InfoSettings infoSettings;
    CLI::App* info = wanted("info") ? vexlo::cli::AddInfoCommand(app, infoSettings) : nullptr;
    vexlo::cli::SlideshowSettings slideshowSettings;
    CLI::App* slideshow =
        wanted("slideshow") ? vexlo::cli::AddSlideshowCommand(app, slideshowSettings) : nullptr;
    vexlo::cli::CompareSettings compareSettings;
    CLI::App* compare = wanted("compare") ? vexlo::cli::AddCompareCommand(app, compareSettings) : nullptr;
    const auto parsed = [](const CLI::App* command) { return command != nullptr && command->parsed(); };

    std::vector<std::string> words(argv + 1, argv + argc);
    if (convert != nullptr && first == "convert") {
        std::vector<std::string> options = vexlo::cli::KeepInputPictures(
            convertSettings, std::vector<std::string>(std::make_move_iterator(words.begin() + 1),
                                                      std::make_move_iterator(words.end())));
        words.resize(1);
        words.insert(words.end(), std::make_move_iterator(options.begin()),
                     std::make_move_iterator(options.end()));
    }
    std::reverse(words.begin(), words.end()); // CLI11 takes the words from the back
    try {
        app.parse(std::move(words));
    } catch (const CLI::ParseError& error) {
        // Help and version end well; every other parse failure is a usage error.
        const int code = app.exit(error);
        return code == 0 ? vexlo::cli::ExitDone : vexlo::cli::ExitUsage;
    }
    if (const vexlo::Result<void> use = vexlo::cli::CheckOptionUse(app); !use)
        return vexlo::cli::ReportUsageError("vexlo", use.error());
    try {
        if (parsed(convert)) return vexlo::cli::RunConvertCommand(convertSettings);
        if (parsed(info)) return vexlo::cli::RunInfoCommand(infoSettings);
        if (parsed(slideshow)) return vexlo::cli::RunSlideshowCommand(slideshowSettings);
        if (parsed(compare)) return vexlo::cli::RunCompareCommand(compareSettings);
    } catch (const std::exception& error) { // each picture's own failures are reported where they happen
        std::fprintf(vexlo::cli::Messages(), "vexlo: %s\n", error.what());
        return vexlo::cli::ExitFailed;
    }
    return vexlo::cli::ReportUsageError("vexlo", "no command given: convert, info, slideshow or compare");
}

} // namespace

int main(int argc, char** argv) {
    vexlo::FailWritesOverFileSizeLimit();
    vexlo::cli::QuietenLibraries();
    return WithStandardOutputChecked(RunCommand(argc, argv));
}
