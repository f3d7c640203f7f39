#include "cli/convert_command.h"

#include "cli/batch_pipeline.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/job_plan.h"
#include "cli/messages.h"
#include "cli/option_names.h"
#include "cli/reports.h"
#include "io/save_commands.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

namespace vexlo::cli {

namespace {

constexpr char CommandName[] = "vexlo convert";
constexpr int MaximumJobs = 256;
constexpr std::size_t FooterWidth = 80;

constexpr char FooterExamples[] = R"(Examples:
  vexlo convert photo.jpg
      writes photo.prg beside photo.jpg: the whole photo filling the window, fitted dither,
      colodore palette (--preset best)
  vexlo convert photo.jpg --preset original --crop 100,120 --dither custom -o demo.prg --raw demo.raw
      the picture at its actual size, the window at columns 100.., rows 120..
  vexlo convert photo.jpg --fit actual --png-final final.png --scale 3
      the middle of the picture at its actual size, fitted dither, colodore palette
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

Exit codes: 0 all converted, 1 a picture or file failed, 2 usage error, 130 interrupted
(143 by SIGTERM).)";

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
        " is written. The word after an output option is its FILE unless it is an existing "
        "JPEG, BMP or PNG picture that vexlo did not write: that is an input, and the option "
        "takes the name from the inputs (--raw=FILE always names the FILE). No output replaces "
        "an input or a JPEG or BMP file, not even with --force.";
    std::string presets;
    for (const Preset* preset : Presets)
        presets += " " + std::string(preset->Name) + (preset == &DefaultPreset ? " (the default)" : "") +
                   ": " + std::string(preset->Summary) + ".";
    const std::string starting = "Every setting starts from the preset (--preset):" + presets +
                                 " An option given replaces the preset's value for that setting alone.";
    return "Presets:\n" + WrappedParagraph(starting, FooterWidth) + "\n\nOutput files:\n" +
           WrappedParagraph(outputs, FooterWidth) + "\n\n" + FooterExamples;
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
    request.PngScaleGiven = settings.ScaleOption->count() > 0;
    request.Pack = settings.Pack;
    request.ReplacePictures = settings.Force;
    if (settings.DiskOption->count() > 0) {
        request.Disk = DiskRequest{settings.DiskPath, std::nullopt, settings.DiskId};
        if (settings.DiskNameOption->count() > 0) request.Disk->Name = settings.DiskName;
    }
    return request;
}

// The disk's own line after the pictures' reports: what it holds, or why it was not written.
void ReportDisk(Console& console, const ReportStyle& style, const DiskPlan& disk, std::size_t pictures,
                const Result<DiskSummary>& saved) {
    if (!saved) {
        console.PrintMessage("vexlo: " + saved.error());
        return;
    }
    if (style.Json || style.Quiet) return;
    const std::size_t failed = pictures - static_cast<std::size_t>(saved->Programs);
    std::string line =
        disk.Path + ": " + Counted(static_cast<std::size_t>(saved->Programs), "program", "programs");
    if (failed > 0) line += " (" + Counted(failed, "failed input", "failed inputs") + " left out)";
    console.PrintResult(line + ", " +
                        Counted(static_cast<std::size_t>(saved->BlocksFree), "block", "blocks") + " free");
}

// Converts and saves every job, prints the reports in input order, and with a disk saves it last.
// With a disk the reports wait for it, as a picture is saved only when its disk is. After an
// interruption it says how far it came and writes no disk.
bool RunPlan(const ConvertSettings& settings, const JobPlan& plan) {
    const std::vector<ConversionJob>& jobs = plan.Jobs;
    const bool progressDisplay = !settings.Quiet && !settings.Json && isatty(STDERR_FILENO) == 1;
    Console console(progressDisplay, settings.Verbose, static_cast<int>(jobs.size()));
    CatchInterruptions(static_cast<int>(jobs.size()), progressDisplay);
    const ReportStyle style{settings.Json, settings.Quiet, plan.Disk ? plan.Disk->Path : std::string()};
    if (plan.Disk && !settings.Quiet)
        for (const std::string& warning : plan.Disk->HeaderWarnings)
            console.PrintMessage("vexlo: warning: " + warning);

    std::vector<std::vector<std::uint8_t>> programs(plan.Disk ? jobs.size() : 0);
    std::vector<std::optional<ConversionReport>> waiting(programs.size()); // with a disk: per input
    int reported = 0;
    const auto print = [&](const ConversionJob& job, const ConversionReport& report) {
        ++reported;
        if (!plan.Disk) {
            PrintReport(console, style, job, report);
        } else {
            const std::size_t index = static_cast<std::size_t>(&job - jobs.data());
            programs[index] = report.DiskProgram;
            waiting[index] = report;
        }
        CountReportedPicture();
    };

    bool succeeded = false;
    if (jobs.size() == 1) {
        const std::optional<ConversionReport> report = ConvertAndSave(console, jobs.front());
        if (report) print(jobs.front(), *report);
        succeeded = report && report->Succeeded();
    } else {
        BatchPipeline pipeline(console, settings.Jobs, !settings.Quiet);
        succeeded = pipeline.Run(jobs, print);
    }
    if (plan.Disk) {
        // No disk after an interruption; one that was saving when it came is saved whole.
        const bool interrupted = InterruptionRequested();
        const Result<DiskSummary> saved =
            interrupted ? Result<DiskSummary>::Failure(plan.Disk->Path + ": not written: interrupted")
                        : SaveDisk(*plan.Disk, programs);
        for (std::size_t i = 0; i < waiting.size(); ++i)
            if (waiting[i])
                PrintDiskReport(console, style, jobs[i], std::move(*waiting[i]), plan.Disk->NameWarnings[i],
                                saved.ok());
        if (!interrupted) ReportDisk(console, style, *plan.Disk, jobs.size(), saved);
        if (saved && !style.Json && !style.Quiet) {
            std::vector<bool> onDisk;
            for (const std::vector<std::uint8_t>& program : programs)
                onDisk.push_back(!program.empty());
            if (const std::string renamed = RenamedSummary(*plan.Disk, onDisk); !renamed.empty())
                console.PrintMessage("vexlo: " + renamed);
        }
        succeeded = succeeded && saved.ok();
    }
    if (InterruptionRequested()) {
        console.PrintMessage("vexlo: " + InterruptedMessage(reported, static_cast<int>(jobs.size())));
        return false;
    }
    return succeeded;
}

// Whether the word is an output option given without a FILE, where CLI11 would take the next word
// for it: "--raw", "--raw=" (an empty value is none) or "-o", also after short flags ("-qo").
bool IsBareOutputOption(const ConvertSettings& settings, std::string_view word) {
    const auto isOutput = [&settings](const auto& hasName) {
        return std::any_of(settings.OutputOptions.begin(), settings.OutputOptions.end(), hasName);
    };
    if (word.starts_with("--")) {
        word.remove_prefix(2);
        if (word.ends_with('=')) word.remove_suffix(1);
        return isOutput([word](const CLI::Option* option) { return option->check_lname(std::string(word)); });
    }
    if (!word.starts_with('-') || word.size() < 2) return false;
    word.remove_prefix(1);
    // CLI11 reads "-qo" as -q and -o, and "-oq" as -o with the FILE "q".
    const std::vector<CLI::Option*> options = settings.Command->get_options();
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
        const std::string letter(1, word[i]);
        const bool flag = std::any_of(options.begin(), options.end(), [&letter](const CLI::Option* option) {
            return option->check_sname(letter) && option->get_expected_max() == 0;
        });
        if (!flag) return false;
    }
    const std::string last(1, word.back());
    return isOutput([&last](const CLI::Option* option) { return option->check_sname(last); });
}

// An existing picture that vexlo did not write: an input, never an output's name.
bool IsForeignPicture(const std::string& word) {
    const Result<HeldPicture> held = PictureInFile(word);
    return held && held->Type != PictureType::None && !held->WrittenByUs;
}

} // namespace

std::vector<std::string> KeepInputPictures(const ConvertSettings& settings, std::vector<std::string> words) {
    std::vector<std::string> kept;
    kept.reserve(words.size() + 1);
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (*word == "--") { // the rest are inputs already
            kept.insert(kept.end(), std::make_move_iterator(word), std::make_move_iterator(words.end()));
            break;
        }
        const auto next = word + 1;
        // CLI11 takes no word that starts with '-' for a value.
        const bool picture = next != words.end() && !next->starts_with('-') &&
                             IsBareOutputOption(settings, *word) && IsForeignPicture(*next);
        kept.push_back(std::move(*word));
        // CLI11 ends an optional value at a "--" and drops it: the picture stays an input, and the
        // words after it are read as before.
        if (picture) kept.push_back("--");
    }
    return kept;
}

JobRequest ConversionRequestOf(const ConvertSettings& settings) {
    JobRequest request;
    request.Inputs = settings.Inputs;
    request.Crop = *ParseCrop(settings.Crop); // checked while parsing
    request.CropGiven = settings.CropOption->count() > 0;
    request.CropCentred = settings.ChosenPreset->CropCentred;
    request.PresetName = settings.ChosenPreset->Name;
    request.FitPercent = settings.FitOption->count() > 0
                             ? PictureSizeOfFit(*ParseFit(settings.Fit)) // checked
                             : settings.ChosenPreset->PictureSize;
    request.Options = settings.Options;
    request.ReducedDecode = !settings.FullDecode;
    return request;
}

namespace {

// The option's help text with its defaults: the default preset's value, and the original preset's
// where it differs.
std::string ConversionOptionHelp(const ConversionOption& option) {
    const int value = option.Read(DefaultPreset.Options), original = option.Read(OriginalPreset.Options);
    const auto word = [&option](int of) {
        return option.Kind == OptionKind::Choice ? std::string(option.ChoiceName(of)) : std::to_string(of);
    };
    const std::string originalText =
        original == value ? "" : "; " + word(original) + " with --preset " + std::string(OriginalPreset.Name);
    const std::string note = option.HelpNote.empty() ? "" : "; " + std::string(option.HelpNote);
    switch (option.Kind) {
    case OptionKind::Choice:
        return std::string(option.Help) + " (default " + word(value) + originalText + note + ")";
    case OptionKind::Number:
        return std::string(option.Help) + ", default " + word(value) + originalText + note;
    case OptionKind::Flag:
        break;
    }
    return std::string(option.Help);
}

} // namespace

void AddConversionOptions(CLI::App* command, ConvertSettings& settings) {
    OptionReader& reader = settings.Reader;
    // Declared first, so that it is read first and every option given replaces its value.
    std::vector<std::string_view> presetNames;
    std::string presetValues;
    for (const Preset* preset : Presets) {
        presetNames.push_back(preset->Name);
        presetValues += (presetValues.empty() ? "" : "|") + std::string(preset->Name);
    }
    reader
        .Add(*command, "--preset",
             "The starting point of every setting: " + std::string(BestPreset.Name) + " (the default) or " +
                 std::string(OriginalPreset.Name) + " (the desktop window's first settings); see below",
             presetValues, "one of " + NameList(presetNames),
             [&settings](const std::string& text) {
                 const Preset* preset = PresetNamed(text);
                 if (!preset) return false;
                 settings.ChosenPreset = preset;
                 settings.Options = preset->Options;
                 return true;
             })
        ->group("Presets");
    const std::string window = "Picture and crop";
    settings.CropOption = reader
                              .Add(*command, "--crop",
                                   "Window at picture columns X..X+143, rows Y..Y+167, or centred "
                                   "(default centred; 0,0 with --preset original at the actual size)",
                                   "X,Y|center", "X,Y or center",
                                   [&settings](const std::string& text) {
                                       settings.Crop = text;
                                       return ParseCrop(text).has_value();
                                   })
                              ->group(window);
    settings.FitOption =
        reader
            .Add(*command, "--fit",
                 "The picture size: filling the window (cover, the default), whole in it on black "
                 "(contain), a percentage of the way from contain (0) to cover (100), or as it is "
                 "(actual; the default with --preset original)",
                 "cover|contain|0..100|actual", "cover, contain, actual or a percentage from 0 to 100",
                 [&settings](const std::string& text) {
                     settings.Fit = text;
                     return ParseFit(text).has_value();
                 })
            ->group(window);
    reader
        .AddFlag(*command, "--full-decode",
                 "Decode JPEGs in full: not just the crop's part (same result), and with --fit not at a "
                 "reduced scale (the plain way, slower)",
                 settings.FullDecode)
        ->group(window);

    for (const ConversionOption& option : ConversionOptionTable)
        reader.AddConversionOption(*command, option, ConversionOptionHelp(option), settings.Options)
            ->group("Conversion");
}

CLI::App* AddConvertCommand(CLI::App& app, ConvertSettings& settings) {
    CLI::App* command = app.add_subcommand(
        "convert", "Convert pictures (JPEG, BMP or PNG, told apart by their contents) to C64 hires FLI "
                   "pictures with a sprite overlay.");
    settings.Command = command;
    command->footer(ConvertFooter());
    command->allow_extras(); // unknown options are told by CheckOptionUse

    command->add_option("INPUT", settings.Inputs, "Pictures to convert, each from a fresh start (black crop)")
        ->type_name("");
    AddConversionOptions(command, settings);
    OptionReader& reader = settings.Reader;

    const std::string outputs = "Output files (FILE optional, see below)";
    for (const OutputKindInfo& kind : OutputKinds) {
        const std::string names = (kind.ShortOption.empty() ? "" : std::string(kind.ShortOption) + ",") +
                                  "--" + std::string(kind.Name);
        settings.OutputOptions[static_cast<std::size_t>(kind.Kind)] =
            AddValueOption(*command, names, std::string(kind.Help), "[FILE]")->group(outputs);
    }
    reader
        .AddText(*command, "--out-dir", "Folder for the files named after the inputs (created)", "DIR",
                 settings.OutDir, "a folder")
        ->group(outputs);
    reader
        .AddFlag(*command, "--pack",
                 "Pack the .prg program: it unpacks itself when run, shows the same picture and loads "
                 "several times faster",
                 settings.Pack)
        ->group(outputs);
    settings.DiskOption =
        reader
            .AddText(
                *command, "--d64",
                "Put every input's program (packed with --pack) onto one 1541 disk image, in input order",
                "FILE", settings.DiskPath, "a file name")
            ->group(outputs);
    settings.DiskNameOption = reader
                                  .AddText(*command, "--disk-name",
                                           "The disk's name, up to 16 characters (default: the disk file's)",
                                           "NAME", settings.DiskName, "a name")
                                  ->group(outputs);
    settings.DiskId = DefaultDiskId;
    reader
        .AddText(*command, "--disk-id", "The disk's id, two characters (default 00)", "ID", settings.DiskId,
                 "two characters")
        ->group(outputs);
    settings.ScaleOption =
        reader
            .AddNumber(*command, "--scale", "Enlarge the PNG pictures N times by repeating pixels",
                       settings.PngScale, MinimumPngScale, MaximumPngScale)
            ->group(outputs);
    reader
        .AddFlag(*command, "--force",
                 "Replace PNG pictures vexlo did not write (never an input, a JPEG or a BMP)", settings.Force)
        ->group(outputs);

    const std::string running = "Running and reporting";
    settings.Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    reader
        .AddNumber(*command, "--jobs", "Pictures converted at once (default: number of cores)", settings.Jobs,
                   1, MaximumJobs)
        ->type_name("N")
        ->group(running);
    reader
        .AddFlag(*command, "--json", "One JSON object per input on stdout, nothing else there", settings.Json)
        ->group(running);
    reader.AddFlag(*command, "-q,--quiet", "No progress, warnings or lines of files written", settings.Quiet)
        ->group(running);
    reader.AddFlag(*command, "-v,--verbose", "Print every status text on stderr", settings.Verbose)
        ->group(running);
    return command;
}

Result<void> ReadConvertSettings(ConvertSettings& settings, std::string_view inputsWanted) {
    if (Result<void> read = settings.Reader.Read(*settings.Command); !read) return read;
    if (settings.Quiet && settings.Verbose) return Result<void>::Failure("--verbose: cannot go with --quiet");
    if (settings.Inputs.empty())
        return Result<void>::Failure("no INPUT given: name the " + std::string(inputsWanted));
    return {};
}

int RunConvertCommand(ConvertSettings& settings) {
    if (Result<void> read = ReadConvertSettings(settings, "pictures to convert"); !read)
        return ReportUsageError(CommandName, read.error());
    for (const CLI::Option* option : {settings.DiskNameOption, settings.Command->get_option("--disk-id")})
        if (option->count() > 0 && settings.DiskOption->count() == 0)
            return ReportUsageError(CommandName,
                                    OptionName(*option) + ": names the disk of --d64, which is not given");
    Result<JobPlan> plan = PlanJobs(RequestOf(settings));
    if (!plan) return ReportUsageError(CommandName, plan.error());
    if (plan->Disk)
        if (Result<void> room = CheckDiskRoom(*plan->Disk); !room) {
            std::fprintf(Messages(), "vexlo: %s\n", room.error().c_str());
            return ExitFailed;
        }
    if (plan->UsesOutDir) {
        std::error_code error;
        std::filesystem::create_directories(settings.OutDir, error);
        if (error) {
            std::fprintf(Messages(), "vexlo: %s: cannot create folder: %s\n", settings.OutDir.c_str(),
                         error.message().c_str());
            return ExitFailed;
        }
    }
    const bool succeeded = RunPlan(settings, *plan);
    if (InterruptionRequested()) return InterruptedExitCode();
    return succeeded ? ExitDone : ExitFailed;
}

} // namespace vexlo::cli
