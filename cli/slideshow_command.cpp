#include "cli/slideshow_command.h"

#include "c64/slideshow_program.h"
#include "cli/batch_pipeline.h"
#include "cli/console.h"
#include "cli/disk_output.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/messages.h"
#include "cli/reports.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace vexlo::cli {

namespace {

constexpr char CommandName[] = "vexlo slideshow";
constexpr char ProgramName[] = "slideshow"; // its name on the disk: SLIDESHOW, the first file
constexpr int MaximumJobs = 256;

constexpr char Footer[] =
    R"(The disk's first program is the slideshow: LOAD"*",8 and RUN (or LOAD"*",8,1 and RUN)
shows each picture for the seconds given or until a key is pressed, loads the next one from
the same drive while the screen is black, and after the last starts again from the first.
Every picture is converted as vexlo convert converts it and shown exactly as its .prg shows it.

Examples:
  vexlo slideshow shots/*.jpg --d64 shots.d64
  vexlo slideshow a.jpg b.bmp --crop center --dither custom --seconds 15 --d64 show.d64 --disk-name "HOLIDAY"

Exit codes: 0 all converted and the disk written, 1 a picture or the disk failed, 2 usage error,
130 interrupted (143 by SIGTERM): no disk is written.)";

// The disk's names: the program's first, then one per input, unique among them all.
Result<DiskPlan> PlanSlideshowDisk(const DiskRequest& request, const std::vector<std::string>& inputs) {
    std::vector<std::string> files{ProgramName};
    files.insert(files.end(), inputs.begin(), inputs.end());
    return PlanDisk(request, files, true);
}

// The jobs' reports, waiting for the disk (a picture is saved only when the disk is), and the
// plain programs of the converted pictures, per input (empty where it failed or never came).
struct Converted {
    std::vector<std::vector<std::uint8_t>> Programs;
    std::vector<std::optional<ConversionReport>> Reports;
    bool AllSucceeded = false;
    int Reported = 0; // fewer than the jobs when interrupted
};

Converted ConvertAll(const ConvertSettings& settings, Console& console,
                     const std::vector<ConversionJob>& jobs) {
    Converted converted;
    converted.Programs.resize(jobs.size());
    converted.Reports.resize(jobs.size());
    const auto keep = [&](const ConversionJob& job, const ConversionReport& report) {
        const std::size_t index = static_cast<std::size_t>(&job - jobs.data());
        converted.Programs[index] = report.DiskProgram;
        converted.Reports[index] = report;
        ++converted.Reported;
        CountReportedPicture();
    };
    if (jobs.size() == 1) {
        const std::optional<ConversionReport> report = ConvertAndSave(console, jobs.front());
        if (report) keep(jobs.front(), *report);
        converted.AllSucceeded = report && report->Succeeded();
    } else {
        BatchPipeline pipeline(console, settings.Jobs, !settings.Quiet);
        converted.AllSucceeded = pipeline.Run(jobs, keep);
    }
    return converted;
}

// Each picture's report in input order, as saved on the disk or not.
void PrintReports(const ConvertSettings& settings, Console& console, const std::vector<ConversionJob>& jobs,
                  const DiskPlan& disk, Converted& converted, bool diskSaved) {
    const ReportStyle style{settings.Json, settings.Quiet, disk.Path};
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (converted.Reports[i])
            PrintDiskReport(console, style, jobs[i], std::move(*converted.Reports[i]),
                            disk.NameWarnings[i + 1], diskSaved);
}

// The disk's files: the slideshow for the pictures that were converted, then their files.
Result<DiskSummary> BuildAndSaveDisk(const DiskPlan& disk,
                                     const std::vector<std::vector<std::uint8_t>>& plains, int seconds) {
    using Outcome = Result<DiskSummary>;
    std::vector<std::vector<std::uint8_t>> files(1 + plains.size());
    std::vector<PetsciiName> shown;
    const auto work = std::make_unique<PackedPrgWorkspace>();
    const auto plain = std::make_unique<PrgFile>();
    for (std::size_t i = 0; i < plains.size(); ++i) {
        if (plains[i].size() != plain->size()) continue; // its input failed, and said so
        std::copy(plains[i].begin(), plains[i].end(), plain->begin());
        files[i + 1] = MakeSlideshowPicture(*plain, *work);
        shown.push_back(disk.Names[i + 1]);
    }
    if (shown.empty()) return Outcome::Failure(disk.Path + ": not written: no picture was converted");
    files[0] = MakeSlideshowProgram(shown, seconds);

    std::vector<std::size_t> sizes;
    for (const auto& file : files)
        if (!file.empty()) sizes.push_back(file.size());
    if (const DiskFit fit = FitOnDisk(sizes); !fit.AllFit) {
        const auto fitting = static_cast<std::size_t>(std::max(0, fit.FilesThatFit - 1));
        return Outcome::Failure(disk.Path + ": not written: the slideshow of " +
                                Counted(shown.size(), "picture", "pictures") + " does not fit on one disk (" +
                                std::to_string(fit.BlocksNeeded) + " blocks of " +
                                std::to_string(DiskBlocksForFiles) + "): the first " +
                                Counted(fitting, "picture fits", "pictures fit"));
    }
    return SaveDisk(disk, files);
}

} // namespace

CLI::App* AddSlideshowCommand(CLI::App& app, SlideshowSettings& settings) {
    ConvertSettings& conversion = settings.Conversion;
    OptionReader& reader = conversion.Reader;
    CLI::App* command = app.add_subcommand(
        "slideshow",
        "Convert pictures as convert does onto a 1541 disk image (.d64) whose first program shows "
        "them one after the other on the C64.");
    conversion.Command = command;
    command->footer(Footer);
    command->allow_extras(); // unknown options are told by CheckOptionUse
    command
        ->add_option("INPUT", conversion.Inputs,
                     "Pictures to show, in this order, each converted from a fresh start")
        ->type_name("");
    AddConversionOptions(command, conversion);
    reader.Remove(*command, "--preview-only"); // a slideshow needs the whole picture

    const std::string show = "The disk and the show";
    conversion.DiskOption =
        reader
            .AddText(*command, "--d64", "The disk image to write, replacing the file there (required)",
                     "FILE", conversion.DiskPath, "a file name")
            ->group(show);
    conversion.DiskNameOption =
        reader
            .AddText(*command, "--disk-name",
                     "The disk's name, up to 16 characters (default: the disk file's)", "NAME",
                     conversion.DiskName, "a name")
            ->group(show);
    conversion.DiskId = DefaultDiskId;
    reader
        .AddText(*command, "--disk-id", "The disk's id, two characters (default 00)", "ID", conversion.DiskId,
                 "two characters")
        ->group(show);
    settings.Seconds = SlideshowDefaultSeconds;
    reader
        .AddNumber(*command, "--seconds",
                   "Show each picture this long unless a key is pressed (default " +
                       std::to_string(SlideshowDefaultSeconds) + ")",
                   settings.Seconds, SlideshowMinSeconds, SlideshowMaxSeconds)
        ->group(show);
    reader
        .AddFlag(*command, "--force",
                 "Replace a PNG picture with the disk image (never an input, a JPEG or a BMP)",
                 conversion.Force)
        ->group(show);

    const std::string running = "Running and reporting";
    conversion.Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    reader
        .AddNumber(*command, "--jobs", "Pictures converted at once (default: number of cores)",
                   conversion.Jobs, 1, MaximumJobs)
        ->type_name("N")
        ->group(running);
    reader
        .AddFlag(*command, "--json", "One JSON object per input on stdout, nothing else there",
                 conversion.Json)
        ->group(running);
    reader
        .AddFlag(*command, "-q,--quiet", "No progress, warnings, lines of pictures or disk lines",
                 conversion.Quiet)
        ->group(running);
    reader.AddFlag(*command, "-v,--verbose", "Print every status text on stderr", conversion.Verbose)
        ->group(running);
    return command;
}

int RunSlideshowCommand(SlideshowSettings& settings) {
    ConvertSettings& conversion = settings.Conversion;
    if (Result<void> read = ReadConvertSettings(conversion, "pictures to show"); !read)
        return ReportUsageError(CommandName, read.error());
    if (conversion.DiskOption->count() == 0)
        return ReportUsageError(CommandName, "no --d64 given: name the disk image to write");
    JobRequest request = ConversionRequestOf(conversion);
    request.Disk = DiskRequest{conversion.DiskPath, std::nullopt, conversion.DiskId};
    if (conversion.DiskNameOption->count() > 0) request.Disk->Name = conversion.DiskName;
    Result<JobPlan> plan = PlanJobs(request);
    if (!plan) return ReportUsageError(CommandName, plan.error());
    Result<DiskPlan> disk = PlanSlideshowDisk(*request.Disk, request.Inputs);
    if (!disk) return ReportUsageError(CommandName, disk.error());
    disk->ReplacePictures = conversion.Force;
    if (request.Inputs.size() > static_cast<std::size_t>(SlideshowMaxPictures)) {
        std::fprintf(Messages(), "vexlo: %s: not written: a slideshow disk holds %d pictures, not %zu\n",
                     disk->Path.c_str(), SlideshowMaxPictures, request.Inputs.size());
        return ExitFailed;
    }
    for (std::size_t i = 0; i < plan->Jobs.size(); ++i)
        plan->Jobs[i].DiskName = disk->Names[i + 1]; // the plain program comes back in the report

    const bool progressDisplay = !conversion.Quiet && !conversion.Json && isatty(STDERR_FILENO) == 1;
    const int pictureCount = static_cast<int>(plan->Jobs.size());
    Console console(progressDisplay, conversion.Verbose, pictureCount);
    CatchInterruptions(pictureCount, progressDisplay);
    if (!conversion.Quiet)
        for (const std::string& warning : disk->HeaderWarnings)
            console.PrintMessage("vexlo: warning: " + warning);
    Converted converted = ConvertAll(conversion, console, plan->Jobs);
    if (InterruptionRequested()) { // no disk: a slideshow of part of the pictures is not what was asked for
        PrintReports(conversion, console, plan->Jobs, *disk, converted, false);
        console.PrintMessage("vexlo: " + InterruptedMessage(converted.Reported, pictureCount));
        return InterruptedExitCode();
    }

    const Result<DiskSummary> saved = BuildAndSaveDisk(*disk, converted.Programs, settings.Seconds);
    PrintReports(conversion, console, plan->Jobs, *disk, converted, saved.ok());
    if (!saved) {
        console.PrintMessage("vexlo: " + saved.error());
        return InterruptionRequested() ? InterruptedExitCode() : ExitFailed;
    }
    if (!conversion.Json && !conversion.Quiet) {
        const int pictures = saved->Programs - 1;
        const std::size_t failed = plan->Jobs.size() - static_cast<std::size_t>(pictures);
        std::string line = disk->Path + ": slideshow of " +
                           Counted(static_cast<std::size_t>(pictures), "picture", "pictures");
        if (failed > 0) line += " (" + Counted(failed, "failed input", "failed inputs") + " left out)";
        line += ", " + Counted(static_cast<std::size_t>(settings.Seconds), "second", "seconds") + " each, ";
        console.PrintResult(line + Counted(static_cast<std::size_t>(saved->BlocksFree), "block", "blocks") +
                            " free");
        std::vector<bool> onDisk{true}; // the slideshow, then the pictures converted
        for (const std::vector<std::uint8_t>& program : converted.Programs)
            onDisk.push_back(!program.empty());
        if (const std::string renamed = RenamedSummary(*disk, onDisk); !renamed.empty())
            console.PrintMessage("vexlo: " + renamed);
    }
    if (InterruptionRequested()) { // during the disk's saving, which went on to its end
        console.PrintMessage("vexlo: " + InterruptedMessage(converted.Reported, pictureCount));
        return InterruptedExitCode();
    }
    return converted.AllSucceeded ? ExitDone : ExitFailed;
}

} // namespace vexlo::cli
