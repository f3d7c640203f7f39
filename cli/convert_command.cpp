#include "cli/convert_command.h"

#include "cli/console.h"
#include "cli/crop_option.h"
#include "cli/exit_codes.h"
#include "cli/json_report.h"
#include "cli/option_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vexlo::cli {

namespace {

namespace fs = std::filesystem;

constexpr char CommandName[] = "vexlo convert";
constexpr int MaximumJobs = 256;

constexpr char ConvertFooter[] = R"(Output files:
  Every output option takes an optional FILE. Without it the name comes from the
  input: photo.jpg gives photo.prg, photo.raw, photo-c64.png, photo-final.png,
  photo-hires.png, photo-overlay.png, beside the input or in --out-dir. With
  several inputs the names always come from the inputs. With no output option at
  all, NAME.prg is written. Write the inputs first (or use --raw=FILE): a bare
  option directly before an input would take the input as its FILE.

Examples:
  vexlo convert photo.jpg
      writes photo.prg beside photo.jpg
  vexlo convert photo.jpg --crop 100,120 --dither custom -o demo.prg --raw demo.raw
  vexlo convert photo.jpg --crop center --png-final final.png --scale 3
  vexlo convert photo.jpg --fit cover --preview-only --png-c64 preview.png
  vexlo convert shots/*.jpg --out-dir c64 --prg --png-final --jobs 2
      writes c64/NAME.prg and c64/NAME-final.png for every picture
  vexlo convert shots/*.jpg --out-dir c64 --json > report.jsonl

Exit codes: 0 all converted, 1 a picture or file failed, 2 usage error.)";

struct RequestedOutput {
    OutputKind Kind;
    std::string ExplicitPath; // empty: derive the name from the input
};

// The same file reached by two names counts as one.
// Names of one file compare equal, through links too: the device and inode of the file, or of its
// folder and its name when it does not exist yet. One or two stat calls, where a canonical path
// would take several per folder of the path, for each of the batch's files before any work starts.
std::string FileIdentity(const std::string& path) {
    const auto identity = [](const struct stat& info) {
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    };
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return identity(info);
    const fs::path name = fs::path(path).filename();
    const fs::path folder = fs::path(path).parent_path();
    if (!name.empty() && name != "." && name != ".." && stat(folder.empty() ? "." : folder.c_str(), &info) == 0)
        return identity(info) + "/" + name.string();
    std::error_code error;
    return fs::absolute(path, error).lexically_normal().string();
}

std::string DerivedPath(const std::string& input, const std::string& outDir, std::string_view suffix) {
    const fs::path folder = outDir.empty() ? fs::path(input).parent_path() : fs::path(outDir);
    return (folder / (fs::path(input).stem().string() + std::string(suffix))).string();
}

struct Plan {
    std::vector<ConversionJob> Jobs;
    bool UsesOutDir = false;
};

Result<Plan> PlanJobs(const ConvertSettings& settings) {
    using Outcome = Result<Plan>;
    std::vector<RequestedOutput> requested;
    for (const OutputKindInfo& kind : OutputKinds) {
        const CLI::Option* option = settings.OutputOptions[static_cast<std::size_t>(kind.Kind)];
        if (option->count() == 0) continue;
        const std::vector<std::string>& values = option->results();
        requested.push_back({kind.Kind, values.empty() ? std::string() : values.front()});
    }

    const bool previewOnly = settings.Options.PreviewOnly;
    for (const RequestedOutput& output : requested)
        if (previewOnly && InfoOf(output.Kind).NeedsFullRun)
            return Outcome::Failure("--" + std::string(InfoOf(output.Kind).Name) +
                                    ": a --preview-only run makes only the C64 colour picture (--png-c64)");
    if (requested.empty()) {
        if (previewOnly) return Outcome::Failure("--preview-only needs --png-c64 to write anything");
        requested.push_back({OutputKind::Prg, {}});
    }
    if (settings.Inputs.size() > 1)
        for (const RequestedOutput& output : requested)
            if (!output.ExplicitPath.empty())
                return Outcome::Failure("--" + std::string(InfoOf(output.Kind).Name) + " " +
                                        output.ExplicitPath +
                                        ": with several inputs the file names come from the inputs; give the "
                                        "option without a file name (and --out-dir)");

    CropPlacement crop = *ParseCrop(settings.Crop); // checked while parsing
    const bool fitted = settings.FitOption->count() > 0;
    if (fitted && settings.Fit == FitMode::Cover && settings.CropOption->count() == 0) crop.Centred = true;

    Plan plan;
    std::map<std::string, std::string> inputs;  // file identity -> input
    std::map<std::string, std::string> writers; // file identity -> the input whose output it is
    for (const std::string& input : settings.Inputs)
        inputs.emplace(FileIdentity(input), input);
    for (const std::string& input : settings.Inputs) {
        ConversionJob job;
        job.Input = input;
        job.Crop = crop;
        if (fitted) job.Fit = settings.Fit;
        job.Options = settings.Options;
        job.Options.YuvDistance = !settings.RgbDistance;
        job.PngScale = settings.PngScale;
        job.DecodeOnlyTheCrop = !settings.FullDecode;
        for (const RequestedOutput& output : requested) {
            const bool derived = output.ExplicitPath.empty();
            const std::string path = derived ? DerivedPath(input, settings.OutDir, InfoOf(output.Kind).Suffix)
                                             : output.ExplicitPath;
            const std::string identity = FileIdentity(path);
            if (auto reader = inputs.find(identity); reader != inputs.end())
                return Outcome::Failure(path + ": the output of " + input + " would overwrite the input " +
                                        reader->second);
            if (auto [writer, added] = writers.emplace(identity, input); !added)
                return Outcome::Failure(path + " would be written for both " + writer->second + " and " +
                                        input);
            plan.UsesOutDir = plan.UsesOutDir || (derived && !settings.OutDir.empty());
            job.Outputs.push_back({output.Kind, path});
        }
        plan.Jobs.push_back(std::move(job));
    }
    return plan;
}

// The report of a job that failed with an exception: the error alone.
ConversionReport FailedReport(const ConversionJob& job, const std::exception& exception) {
    ConversionReport report;
    report.Input = job.Input;
    report.Errors.push_back(job.Input + ": " + exception.what());
    return report;
}

void PrintReport(Console& console, const ConvertSettings& settings, const ConversionJob& job,
                 const ConversionReport& report, bool several) {
    if (!settings.Quiet)
        for (const std::string& warning : report.Warnings)
            console.PrintMessage("vexlo: warning: " + warning);
    for (const std::string& error : report.Errors)
        console.PrintMessage("vexlo: " + error);
    if (settings.Json)
        console.PrintResult(ReportJson(job, report));
    else if (!settings.Quiet && report.Succeeded() && report.OverlayColour) {
        const std::string line = "overlay colour " + std::to_string(*report.OverlayColour);
        console.PrintResult(several ? report.Input + ": " + line : line);
    }
}

// A single picture: no threads, whose start would weigh in a conversion of a few milliseconds.
bool RunOneJob(Console& console, const ConvertSettings& settings, const ConversionJob& job, bool several) {
    NullPreviewDisplay display;
    ConsoleReporter reporter(console, job.Input);
    ConversionReport report;
    try {
        const auto state = std::make_unique<ConverterState>();
        report = RunConversionJob(*state, job, reporter, display);
    } catch (const std::exception& exception) {
        report = FailedReport(job, exception);
    }
    console.PictureFinished();
    PrintReport(console, settings, job, report, several);
    return report.Succeeded();
}

// The batch without threads, when the system will not start them.
bool RunOneByOne(Console& console, const ConvertSettings& settings, const std::vector<ConversionJob>& jobs,
                 const std::system_error& why) {
    if (!settings.Quiet)
        console.PrintMessage(std::string("vexlo: warning: cannot start threads (") + why.what() +
                             "): converting one picture at a time");
    bool allSucceeded = true;
    for (const ConversionJob& job : jobs)
        allSucceeded = RunOneJob(console, settings, job, true) && allSucceeded;
    return allSucceeded;
}

// A batch runs in three stages: worker threads convert (each with its own converter state), one
// saver thread writes the files, and this thread prints every report in input order as soon as it
// and all before it are done, so output does not depend on --jobs. Saving waits for the disk
// (each file is synced before it replaces the old one); in its own thread that wait overlaps the
// conversions instead of holding up a worker. The saver takes whatever has piled up as one group,
// saved with one sync per file system; the folders are synced once at the end.
bool RunBatch(Console& console, const ConvertSettings& settings, const std::vector<ConversionJob>& jobs) {
    struct Converted {
        std::size_t Index;
        ConvertedJob Job;
    };
    constexpr std::size_t MaximumUnsaved = 16; // bounds the memory of files waiting for the disk

    std::mutex mutex; // guards everything below up to the threads
    std::condition_variable unsavedChanged, reportReady;
    std::deque<Converted> unsaved;
    std::size_t convertersLeft = 0;
    std::vector<std::optional<ConversionReport>> reports(jobs.size());
    std::atomic<std::size_t> nextJob = 0;

    const auto convert = [&] {
        PictureMemoryReuse reuse; // each picture decodes into the memory of the one before
        NullPreviewDisplay display;
        std::unique_ptr<ConverterState> state;
        for (std::size_t i = nextJob++; i < jobs.size(); i = nextJob++) {
            ConsoleReporter reporter(console, jobs[i].Input);
            Converted converted{i, {}};
            try {
                if (!state) state = std::make_unique<ConverterState>();
                converted.Job.Report = ConvertJob(*state, jobs[i], reporter, display, converted.Job.Outputs);
            } catch (const std::exception& exception) {
                converted.Job = ConvertedJob{FailedReport(jobs[i], exception), {}};
                state.reset();
            }
            std::unique_lock lock(mutex);
            unsavedChanged.wait(lock, [&] { return unsaved.size() < MaximumUnsaved; });
            unsaved.push_back(std::move(converted));
            unsavedChanged.notify_all();
        }
        const std::lock_guard lock(mutex);
        --convertersLeft;
        unsavedChanged.notify_all();
    };

    const auto save = [&] {
        BatchSaver saver; // syncs the folders when the batch is done
        std::vector<std::size_t> indexes;
        std::vector<ConvertedJob> group;
        for (;;) {
            indexes.clear();
            group.clear();
            {
                std::unique_lock lock(mutex);
                unsavedChanged.wait(lock, [&] { return !unsaved.empty() || convertersLeft == 0; });
                if (unsaved.empty()) return;
                for (Converted& converted : unsaved) {
                    indexes.push_back(converted.Index);
                    group.push_back(std::move(converted.Job));
                }
                unsaved.clear();
                unsavedChanged.notify_all();
            }
            try {
                SaveConvertedJobs(group, saver);
            } catch (const std::exception& exception) {
                for (std::size_t i = 0; i < group.size(); ++i)
                    group[i].Report = FailedReport(jobs[indexes[i]], exception);
            }
            for (std::size_t i = 0; i < group.size(); ++i) {
                console.PictureFinished();
                const std::lock_guard lock(mutex);
                reports[indexes[i]] = std::move(group[i].Report);
            }
            reportReady.notify_all();
        }
    };

    const std::size_t converterCount =
        std::min<std::size_t>(static_cast<std::size_t>(settings.Jobs), jobs.size());
    convertersLeft = converterCount;
    std::vector<std::jthread> threads;
    threads.reserve(converterCount + 1);
    try {
        threads.emplace_back(save);
    } catch (const std::system_error& error) {
        return RunOneByOne(console, settings, jobs, error); // nothing runs yet
    }
    std::size_t started = 0;
    try {
        for (; started < converterCount; ++started)
            threads.emplace_back(convert);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the saver must not wait for the missing ones. With none
        // running, this thread converts.
        {
            const std::lock_guard lock(mutex);
            convertersLeft = std::max<std::size_t>(started, 1);
        }
        unsavedChanged.notify_all();
        if (started == 0) convert();
    }

    bool allSucceeded = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ConversionReport report;
        {
            std::unique_lock lock(mutex);
            reportReady.wait(lock, [&] { return reports[i].has_value(); });
            report = std::move(*reports[i]);
            reports[i].reset();
        }
        allSucceeded = allSucceeded && report.Succeeded();
        PrintReport(console, settings, jobs[i], report, true);
    }
    return allSucceeded;
}

bool RunJobs(const ConvertSettings& settings, const std::vector<ConversionJob>& jobs) {
    const bool progressDisplay = !settings.Quiet && !settings.Json && isatty(STDERR_FILENO) == 1;
    Console console(progressDisplay, settings.Verbose, static_cast<int>(jobs.size()));
    if (jobs.size() == 1) return RunOneJob(console, settings, jobs.front(), false);
    return RunBatch(console, settings, jobs);
}

} // namespace

CLI::App* AddConvertCommand(CLI::App& app, ConvertSettings& settings) {
    CLI::App* command = app.add_subcommand(
        "convert", "Convert pictures (JPEG, BMP or PNG, told apart by their contents) to C64 hires FLI "
                   "pictures with a sprite overlay.");
    command->footer(ConvertFooter);

    command->add_option("INPUT", settings.Inputs, "Pictures to convert, each from a fresh start (black crop)")
        ->required()
        ->type_name("");

    const std::string window = "Picture and crop";
    settings.CropOption =
        command
            ->add_option("--crop", settings.Crop,
                         "Window at picture columns X..X+143, rows Y..Y+167, or centred "
                         "(default 0,0; center with --fit cover)")
            ->type_name("X,Y|center")
            ->check(CLI::Validator(
                [](std::string& text) {
                    return ParseCrop(text) ? std::string() : "expected X,Y or center, got " + text;
                },
                "", "crop"))
            ->group(window);
    settings.FitOption =
        command
            ->add_option("--fit", settings.Fit,
                         "Scale the picture to the window first: to fill it (cover) or to fit in it on black")
            ->transform(CLI::CheckedTransformer(NameMap(FitNames), CLI::ignore_case).description(""))
            ->type_name("cover|contain")
            ->group(window);
    command
        ->add_flag("--full-decode", settings.FullDecode,
                   "Decode JPEGs in full, not just the crop's part (same result)")
        ->group(window);

    const std::string conversion = "Conversion";
    command->add_option("--dither", settings.Options.DitherMode, "Dither mode (default ordered2)")
        ->transform(CLI::CheckedTransformer(NameMap(DitherNames), CLI::ignore_case).description(""))
        ->type_name("custom|ordered1|ordered2|none|fitted")
        ->group(conversion);
    command
        ->add_option("--palette", settings.Options.Palette,
                     "C64 colours to work in and show (default classic; the files hold colour codes)")
        ->transform(CLI::CheckedTransformer(NameMap(PaletteNames), CLI::ignore_case).description(""))
        ->type_name("classic|colodore|pepto")
        ->group(conversion);
    command
        ->add_flag("--rgb-distance", settings.RgbDistance, "Compare colours by RGB instead of YUV distance")
        ->group(conversion);
    command
        ->add_flag("--skip-yuv-reduction", settings.Options.SkipYuvColourReduction,
                   "Skip the YUV colour reduction when mapping to C64 colours")
        ->group(conversion);
    command
        ->add_flag("--preview-only", settings.Options.PreviewOnly,
                   "Stop after the C64 colour picture (write it with --png-c64)")
        ->group(conversion);
    const std::pair<const char*, int*> tones[] = {
        {"--red", &settings.Options.RedOffset},     {"--green", &settings.Options.GreenOffset},
        {"--blue", &settings.Options.BlueOffset},   {"--brightness", &settings.Options.Brightness},
        {"--contrast", &settings.Options.Contrast},
    };
    for (const auto& [name, value] : tones)
        command->add_option(name, *value, "Tone setting, default 0")
            ->check(CLI::Range(ToneMinimum, ToneMaximum).description(""))
            ->type_name("-256..256")
            ->group(conversion);

    const std::string outputs = "Output files (FILE optional, see below)";
    const std::pair<const char*, const char*> outputHelp[] = {
        {"-o,--prg", "The .prg program (30722 bytes, runs on a PAL C64)"},
        {"--raw", "The .raw video bank (16384 bytes)"},
        {"--png-c64", "The C64 colour picture as PNG"},
        {"--png-final", "The final hires FLI picture as PNG"},
        {"--png-hires", "The hires bitmap layer as PNG"},
        {"--png-overlay", "The sprite overlay layer as PNG"},
    };
    for (std::size_t i = 0; i < OutputKinds.size(); ++i)
        settings.OutputOptions[i] = command->add_option(outputHelp[i].first, outputHelp[i].second)
                                        ->expected(0, 1)
                                        ->type_name("[FILE]")
                                        ->group(outputs);
    command->add_option("--out-dir", settings.OutDir, "Folder for the files named after the inputs (created)")
        ->type_name("DIR")
        ->group(outputs);
    command->add_option("--scale", settings.PngScale, "Enlarge the PNG pictures N times by repeating pixels")
        ->check(CLI::Range(MinimumPngScale, MaximumPngScale).description(""))
        ->type_name("1..8")
        ->group(outputs);

    const std::string running = "Running and reporting";
    settings.Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    command->add_option("--jobs", settings.Jobs, "Pictures converted at once (default: number of cores)")
        ->check(CLI::Range(1, MaximumJobs).description(""))
        ->type_name("N")
        ->group(running);
    command->add_flag("--json", settings.Json, "One JSON object per input on stdout, nothing else there")
        ->group(running);
    CLI::Option* quiet =
        command->add_flag("-q,--quiet", settings.Quiet, "No progress, warnings or overlay colour lines")
            ->group(running);
    command->add_flag("-v,--verbose", settings.Verbose, "Print every status text on stderr")
        ->excludes(quiet)
        ->group(running);
    return command;
}

int RunConvertCommand(const ConvertSettings& settings) {
    Result<Plan> plan = PlanJobs(settings);
    if (!plan) return ReportUsageError(CommandName, plan.error());
    if (plan->UsesOutDir) {
        std::error_code error;
        fs::create_directories(settings.OutDir, error);
        if (error) {
            std::fprintf(stderr, "vexlo: %s: cannot create folder: %s\n", settings.OutDir.c_str(),
                         error.message().c_str());
            return ExitFailed;
        }
    }
    return RunJobs(settings, plan->Jobs) ? ExitDone : ExitFailed;
}

} // namespace vexlo::cli
