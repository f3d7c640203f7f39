#include "cli/convert_command.h"

#include "cli/batch_pipeline.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/job_plan.h"
#include "cli/option_names.h"
#include "cli/reports.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

namespace vexlo::cli {

namespace {

constexpr char CommandName[] = "vexlo convert";
constexpr int MaximumJobs = 256;
constexpr std::size_t FooterWidth = 80;

constexpr char FooterExamples[] = R"(Examples:
  vexlo convert photo.jpg
      writes photo.prg beside photo.jpg
  vexlo convert photo.jpg --crop 100,120 --dither custom -o demo.prg --raw demo.raw
  vexlo convert photo.jpg --crop center --png-final final.png --scale 3
  vexlo convert photo.jpg --pack
      writes photo.prg, packed to a fraction of its 30722 bytes
  vexlo convert shots/*.jpg --pack --d64 shots.d64 --disk-name "MY SHOTS"
      puts every picture's packed program onto one disk image
  vexlo convert photo.jpg --fit cover --preview-only --png-c64 preview.png
  vexlo convert photo.jpg --fit 40 --prg --png-crop
      scales the photo 40% of the way from contain to cover, writes photo.prg and photo-crop.png
  vexlo convert shots/*.jpg --out-dir c64 --prg --png-final --jobs 2
      writes c64/NAME.prg and c64/NAME-final.png for every picture
  vexlo convert shots/*.jpg --out-dir c64 --json > report.jsonl

Exit codes: 0 all converted, 1 a picture or file failed, 2 usage error.)";

// The words of text in lines of at most `width` characters, each indented by two blanks. An option
// name never starts a line (it takes the word before it along), so that no line of the help reads
// like an option of its own.
std::string WrappedParagraph(const std::string& text, std::size_t width) {
    std::string wrapped, line;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            std::string carried;
            const std::size_t lastBlank = line.rfind(' ');
            if ((word.starts_with('-') || word.starts_with("(-")) && lastBlank > 2) {
                carried = line.substr(lastBlank + 1);
                line.erase(lastBlank);
            }
            wrapped += line + "\n";
            line = carried.empty() ? "" : "  " + carried;
        }
        line += (line.empty() ? "  " : " ") + word;
        start = end + 1;
    }
    return wrapped + line;
}

// The derived names the footer lists come from OutputKinds, in its order.
std::string ConvertFooter() {
    std::string names;
    for (const OutputKindInfo& kind : OutputKinds)
        names += "photo" + std::string(kind.Suffix) + ", ";
    const std::string defaultName = "NAME" + std::string(InfoOf(DefaultOutput).Suffix);
    const std::string outputs =
        "Every output option takes an optional FILE. Without it the name comes from the "
        "input: photo.jpg gives " +
        names +
        "beside the input or in --out-dir. With several inputs the names always come "
        "from the inputs. With no output option at all, " +
        defaultName +
        " is written. Write the inputs first (or use --raw=FILE): a bare option directly "
        "before an input would take the input as its FILE.";
    return "Output files:\n" + WrappedParagraph(outputs, FooterWidth) + "\n\n" + FooterExamples;
}

// The parsed command line as the planner takes it.
JobRequest RequestOf(const ConvertSettings& settings) {
    JobRequest request = ConversionRequestOf(settings);
    for (const OutputKindInfo& kind : OutputKinds) {
        const CLI::Option* option = settings.OutputOptions[static_cast<std::size_t>(kind.Kind)];
        if (option->count() == 0) continue;
        const std::vector<std::string>& values = option->results();
        request.Outputs.push_back({kind.Kind, values.empty() ? std::string() : values.front()});
    }
    request.OutDir = settings.OutDir;
    request.PngScale = settings.PngScale;
    request.Pack = settings.Pack;
    if (settings.DiskOption->count() > 0) {
        request.Disk = DiskRequest{settings.DiskPath, std::nullopt, settings.DiskId};
        if (settings.DiskNameOption->count() > 0) request.Disk->Name = settings.DiskName;
    }
    return request;
}

// Saves the disk from the programs of the jobs (empty where a job failed) and says how it went.
bool SaveAndReportDisk(Console& console, const ReportStyle& style, const DiskPlan& disk,
                       const std::vector<std::vector<std::uint8_t>>& programs) {
    const Result<DiskSummary> saved = SaveDisk(disk, programs);
    if (!saved) {
        console.PrintMessage("vexlo: " + saved.error());
        return false;
    }
    if (style.Json || style.Quiet) return true;
    const std::size_t failed = programs.size() - static_cast<std::size_t>(saved->Programs);
    console.PrintResult(disk.Path + ": " + std::to_string(saved->Programs) + " programs" +
                        (failed > 0 ? " (" + std::to_string(failed) + " failed inputs left out)" : "") +
                        ", " + std::to_string(saved->BlocksFree) + " blocks free");
    return true;
}

// Converts and saves every job, prints the reports in input order, and with a disk saves it last.
bool RunPlan(const ConvertSettings& settings, const JobPlan& plan) {
    const std::vector<ConversionJob>& jobs = plan.Jobs;
    const bool progressDisplay = !settings.Quiet && !settings.Json && isatty(STDERR_FILENO) == 1;
    Console console(progressDisplay, settings.Verbose, static_cast<int>(jobs.size()));
    const ReportStyle style{settings.Json, settings.Quiet, jobs.size() > 1};
    if (plan.Disk && !settings.Quiet)
        for (const std::string& warning : plan.Disk->HeaderWarnings)
            console.PrintMessage("vexlo: warning: " + warning);

    std::vector<std::vector<std::uint8_t>> programs(plan.Disk ? jobs.size() : 0);
    const auto print = [&](const ConversionJob& job, const ConversionReport& report) {
        if (!plan.Disk) return PrintReport(console, style, job, report);
        const std::size_t index = static_cast<std::size_t>(&job - jobs.data());
        programs[index] = report.DiskProgram;
        ConversionReport shown = report; // with what became of its name on the disk
        if (!plan.Disk->NameWarnings[index].empty()) shown.Warnings.push_back(plan.Disk->NameWarnings[index]);
        PrintReport(console, style, job, shown);
    };

    bool succeeded = false;
    if (jobs.size() == 1) {
        const ConversionReport report = ConvertAndSave(console, jobs.front());
        print(jobs.front(), report);
        succeeded = report.Succeeded();
    } else {
        BatchPipeline pipeline(console, settings.Jobs, !settings.Quiet);
        succeeded = pipeline.Run(jobs, print);
    }
    if (!plan.Disk) return succeeded;
    return SaveAndReportDisk(console, style, *plan.Disk, programs) && succeeded;
}

} // namespace

JobRequest ConversionRequestOf(const ConvertSettings& settings) {
    JobRequest request;
    request.Inputs = settings.Inputs;
    request.Crop = *ParseCrop(settings.Crop); // checked while parsing
    request.CropGiven = settings.CropOption->count() > 0;
    if (settings.FitOption->count() > 0) request.FitPercent = *ParseFit(settings.Fit); // checked while parsing
    request.Options = settings.Options;
    request.Options.YuvDistance = !settings.RgbDistance;
    request.ReducedDecode = !settings.FullDecode;
    return request;
}

void AddConversionOptions(CLI::App* command, ConvertSettings& settings) {
    const std::string window = "Picture and crop";
    settings.CropOption =
        command
            ->add_option("--crop", settings.Crop,
                         "Window at picture columns X..X+143, rows Y..Y+167, or centred "
                         "(default 0,0; center with --fit)")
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
                         "Scale the picture first: to fill the window (cover), to fit in it whole on black "
                         "(contain), or a percentage of the way from contain (0) to cover (100)")
            ->check(CLI::Validator(
                [](std::string& text) {
                    return ParseFit(text) ? std::string() : "expected cover, contain or 0..100, got " + text;
                },
                "", "fit"))
            ->type_name("cover|contain|0..100")
            ->group(window);
    command
        ->add_flag("--full-decode", settings.FullDecode,
                   "Decode JPEGs in full: not just the crop's part (same result), and with --fit not at a "
                   "reduced scale (the plain way, slower)")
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
}

CLI::App* AddConvertCommand(CLI::App& app, ConvertSettings& settings) {
    CLI::App* command = app.add_subcommand(
        "convert", "Convert pictures (JPEG, BMP or PNG, told apart by their contents) to C64 hires FLI "
                   "pictures with a sprite overlay.");
    command->footer(ConvertFooter());

    command->add_option("INPUT", settings.Inputs, "Pictures to convert, each from a fresh start (black crop)")
        ->required()
        ->type_name("");
    AddConversionOptions(command, settings);

    const std::string outputs = "Output files (FILE optional, see below)";
    for (const OutputKindInfo& kind : OutputKinds) {
        const std::string names = (kind.ShortOption.empty() ? "" : std::string(kind.ShortOption) + ",") +
                                  "--" + std::string(kind.Name);
        const std::string help(kind.Help);
        settings.OutputOptions[static_cast<std::size_t>(kind.Kind)] =
            command->add_option(names, help)->expected(0, 1)->type_name("[FILE]")->group(outputs);
    }
    command->add_option("--out-dir", settings.OutDir, "Folder for the files named after the inputs (created)")
        ->type_name("DIR")
        ->group(outputs);
    command
        ->add_flag("--pack", settings.Pack,
                   "Pack the .prg program: it unpacks itself when run, shows the same picture and loads "
                   "several times faster")
        ->group(outputs);
    settings.DiskOption =
        command
            ->add_option(
                "--d64", settings.DiskPath,
                "Put every input's program (packed with --pack) onto one 1541 disk image, in input order")
            ->type_name("FILE")
            ->group(outputs);
    settings.DiskNameOption =
        command
            ->add_option("--disk-name", settings.DiskName,
                         "The disk's name, up to 16 characters (default: the disk file's)")
            ->type_name("NAME")
            ->needs(settings.DiskOption)
            ->group(outputs);
    settings.DiskId = DefaultDiskId;
    command->add_option("--disk-id", settings.DiskId, "The disk's id, two characters (default 00)")
        ->type_name("ID")
        ->needs(settings.DiskOption)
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
    Result<JobPlan> plan = PlanJobs(RequestOf(settings));
    if (!plan) return ReportUsageError(CommandName, plan.error());
    if (plan->Disk)
        if (Result<void> room = CheckDiskRoom(*plan->Disk); !room) {
            std::fprintf(stderr, "vexlo: %s\n", room.error().c_str());
            return ExitFailed;
        }
    if (plan->UsesOutDir) {
        std::error_code error;
        std::filesystem::create_directories(settings.OutDir, error);
        if (error) {
            std::fprintf(stderr, "vexlo: %s: cannot create folder: %s\n", settings.OutDir.c_str(),
                         error.message().c_str());
            return ExitFailed;
        }
    }
    return RunPlan(settings, *plan) ? ExitDone : ExitFailed;
}

} // namespace vexlo::cli
