/*
 * Turns a convert request into a JobPlan: it rejects option combinations that cannot write
 * anything, derives the output paths of each input, and refuses a plan in which an output would
 * land on an input or two outputs on one file. Files are compared by FileIdentity, device and
 * inode where the file exists, so different spellings of one path collide. An input that cannot be
 * read still gets a job carrying its problem, so jobs stay in step with the inputs and the disk's
 * names. The parse helpers read the text of --crop and --fit.
 */
#include "cli/job_plan.h"

#include "cli/option_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace vexlo::cli {

namespace {

namespace fs = std::filesystem;

// The whole text must be a number: "12" gives 12, while "12x", "", " 12" or a value beyond int
// give nothing.
std::optional<int> ParseInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Without --out-dir the output goes beside its input: photos/cat.jpg with suffix "_x.png" becomes
// photos/cat_x.png, and with --out-dir build, build/cat_x.png.
std::string DerivedPath(const std::string& input, const std::string& outDir, std::string_view suffix) {
    const fs::path folder = outDir.empty() ? fs::path(input).parent_path() : fs::path(outDir);
    return (folder / (fs::path(input).stem().string() + std::string(suffix))).string();
}

} // namespace

// Both parts go through ParseInteger, so "10,20" and "-5,0" parse, while "10, 20" fails on the
// space.
std::optional<CropPlacement> ParseCrop(std::string_view text) {
    if (text == "center" || text == "centre") return CropPlacement{true, 0, 0};
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<int> left = ParseInteger(text.substr(0, comma));
    const std::optional<int> top = ParseInteger(text.substr(comma + 1));
    if (!left || !top) return std::nullopt;
    return CropPlacement{false, *left, *top};
}

std::optional<int> ParseFit(std::string_view text) {
    // Only the given text is lowered, so a name matches any capitalisation of it only when the
    // name itself is lowercase.
    const auto named = [text](std::string_view name) {
        return std::equal(text.begin(), text.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (named(ActualSizeName)) return ActualSizeFit;
    for (const auto& [name, percent] : FitNames)
        if (named(name)) return percent;
    // One trailing % is allowed: "75%" and "75" both give 75, kept only within
    // ContainPercent..CoverPercent inclusive.
    if (text.ends_with('%')) text.remove_suffix(1);
    const std::optional<int> percent = ParseInteger(text);
    if (!percent || *percent < ContainPercent || *percent > CoverPercent) return std::nullopt;
    return percent;
}

// One or two stat calls, where a canonical path would take several per folder of the path, for
// each of the batch's files before any work starts.
std::string FileIdentity(const std::string& path) {
    const auto identity = [](const struct stat& info) {
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    };
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return identity(info);
    // For a file not yet made, its folder's identity plus its name, so out/a.prg and ./out/a.prg
    // still match.
    const fs::path name = fs::path(path).filename();
    const fs::path folder = fs::path(path).parent_path();
    // "." and ".." name folders, not a file in one, so they fall through to the path form.
    if (!name.empty() && name != "." && name != ".." &&
        stat(folder.empty() ? "." : folder.c_str(), &info) == 0)
        return identity(info) + "/" + name.string();
    std::error_code error;
    // The last resort is the absolute, lexically normal path; an error there is ignored.
    return fs::absolute(path, error).lexically_normal().string();
}

Result<void> CheckInput(const std::string& path) {
    // Not blocking: a named pipe would wait here for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Result<void>::Failure(path + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    // Opening a folder read-only succeeds, so folders are caught by fstat instead.
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    close(fd);
    if (!folder) return {};
    std::string_view name = path;
    while (name.size() > 1 && name.ends_with('/'))
        name.remove_suffix(1);
    return Result<void>::Failure(path + ": is a folder, not a picture (for the pictures in it, give " +
                                 std::string(name) + (name == "/" ? "*" : "/*") + ")");
}

Result<JobPlan> PlanJobs(const JobRequest& request) {
    using Outcome = Result<JobPlan>;
    // A copy, so the default output can be added without changing the request.
    std::vector<RequestedOutput> requested = request.Outputs;
    const bool previewOnly = request.Options.PreviewOnly;
    for (const RequestedOutput& output : requested)
        if (previewOnly && InfoOf(output.Kind).NeedsFullRun)
            return Outcome::Failure("--" + std::string(InfoOf(output.Kind).Name) +
                                    ": a --preview-only run makes only the crop and the C64 colour picture "
                                    "(--png-crop, --png-c64)");
    if (previewOnly && request.Disk)
        return Outcome::Failure("--d64: a --preview-only run makes only the crop and the C64 colour picture "
                                "(--png-crop, --png-c64)");
    if (requested.empty() && !request.Disk) {
        if (previewOnly)
            return Outcome::Failure("--preview-only needs --png-c64 or --png-crop to write anything");
        // With no output option and no disk, the default output is written.
        requested.push_back({DefaultOutput, {}});
    }
    const bool programAsked =
        std::any_of(requested.begin(), requested.end(),
                    [](const RequestedOutput& output) { return output.Kind == OutputKind::Prg; });
    // --scale without any PNG output fails, listing the PNG options that take it.
    if (request.PngScaleGiven &&
        std::none_of(requested.begin(), requested.end(),
                     [](const RequestedOutput& output) { return IsPngOutput(output.Kind); })) {
        std::string pngOptions;
        for (const OutputKindInfo& kind : OutputKinds)
            if (IsPngOutput(kind.Kind))
                pngOptions += (pngOptions.empty() ? "--" : ", --") + std::string(kind.Name);
        return Outcome::Failure("--scale: enlarges the PNG outputs (" + pngOptions +
                                "), and none is asked for");
    }
    if (request.Pack && !programAsked && !request.Disk)
        return Outcome::Failure("--pack packs the .prg program, which is not asked for: add --prg or --d64");
    // With several inputs, one explicit path would be written by each of them.
    if (request.Inputs.size() > 1)
        for (const RequestedOutput& output : requested)
            if (!output.ExplicitPath.empty())
                return Outcome::Failure("--" + std::string(InfoOf(output.Kind).Name) + " " +
                                        output.ExplicitPath +
                                        ": with several inputs the file names come from the inputs; give the "
                                        "option without a file name (and --out-dir)");

    CropPlacement crop = request.Crop;
    // Without --crop, the fit settings decide whether the window starts centred.
    if (!request.CropGiven && CropStartsCentred(request.FitPercent, request.CropCentred)) crop.Centred = true;

    JobPlan plan;
    std::vector<Result<void>> readable;
    std::map<std::string, std::string> inputs;  // file identity -> input
    std::map<std::string, std::string> writers; // file identity -> the input whose output it is
    for (const std::string& input : request.Inputs) {
        // readable is kept in input order, for the job loop below.
        readable.push_back(CheckInput(input));
        // One that cannot be read is no less the user's file: nothing is written over it.
        std::error_code error;
        // emplace keeps the first input when two inputs are one file.
        if (readable.back() || fs::is_regular_file(input, error)) inputs.emplace(FileIdentity(input), input);
    }
    if (request.Disk) {
        Result<DiskPlan> disk = PlanDisk(*request.Disk, request.Inputs, request.Pack);
        if (!disk) return Outcome::Failure(disk.error());
        const std::string identity = FileIdentity(disk->Path);
        if (auto reader = inputs.find(identity); reader != inputs.end())
            return Outcome::Failure(disk->Path + ": the disk image would overwrite the input " +
                                    reader->second);
        // The disk is registered as a writer, so an output on the same file is reported as written
        // for both --d64 and that input.
        writers.emplace(identity, "--d64");
        disk->ReplacePictures = request.ReplacePictures;
        plan.Disk = std::move(*disk);
    }
    for (std::size_t i = 0; i < request.Inputs.size(); ++i) {
        const std::string& input = request.Inputs[i];
        ConversionJob job;
        job.Input = input;
        job.Crop = crop;
        job.FitPercent = request.FitPercent;
        job.Options = request.Options;
        job.PresetName = request.PresetName;
        job.PngScale = request.PngScale;
        job.PackPrg = request.Pack;
        // Every earlier input pushed exactly one job, so plan.Jobs.size() equals i here and the
        // name is this input's own.
        if (plan.Disk) job.DiskName = plan.Disk->Names[plan.Jobs.size()];
        job.ReducedDecode = request.ReducedDecode;
        job.ReplacePictures = request.ReplacePictures;
        // An unreadable input gets a job with no outputs, carrying its problem.
        if (!readable[i]) {
            job.InputProblem = readable[i].error();
            plan.Jobs.push_back(std::move(job));
            continue;
        }
        for (const RequestedOutput& output : requested) {
            const bool derived = output.ExplicitPath.empty();
            const std::string path = derived ? DerivedPath(input, request.OutDir, InfoOf(output.Kind).Suffix)
                                             : output.ExplicitPath;
            const std::string identity = FileIdentity(path);
            // An output that is some input's file ends the plan, naming both.
            if (auto reader = inputs.find(identity); reader != inputs.end())
                return Outcome::Failure(path + ": the output of " + input + " would overwrite the input " +
                                        reader->second);
            // A file already claimed by another input or by the disk ends the plan, naming both
            // writers.
            if (auto [writer, added] = writers.emplace(identity, input); !added)
                return Outcome::Failure(path + " would be written for both " + writer->second + " and " +
                                        input);
            // True once any output path was derived into --out-dir.
            plan.UsesOutDir = plan.UsesOutDir || (derived && !request.OutDir.empty());
            job.Outputs.push_back({output.Kind, path});
        }
        plan.Jobs.push_back(std::move(job));
    }
    return plan;
}

} // namespace vexlo::cli
