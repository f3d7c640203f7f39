#pragma once
// vexlo convert's plan: one conversion job per input, each output file named and checked against
// every input and every other output before any work starts.

#include "cli/disk_output.h"
#include "core/result.h"
#include "io/conversion_job.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo::cli {

// What is written when no output is asked for.
constexpr OutputKind DefaultOutput = OutputKind::Prg;

struct RequestedOutput {
    OutputKind Kind;
    std::string ExplicitPath; // empty: derive the name from the input
};

// The command line's choices, parsed.
struct JobRequest {
    std::vector<std::string> Inputs;
    std::vector<RequestedOutput> Outputs; // in OutputKinds order; none: DefaultOutput
    CropPlacement Crop;
    bool CropGiven = false;  // without --crop, the crop starts where the preset puts it
    bool CropCentred = true; // the preset's: centred also at the actual size
    std::string_view PresetName;
    PicturePercent FitPercent; // nothing: the picture as it is
    ConversionOptions Options;
    std::string OutDir; // empty: derived names go beside their inputs
    int PngScale = 1;
    bool PngScaleGiven = false; // then a PNG output must be asked for
    bool Pack = false;          // the .prg outputs and the disk's programs are packed programs
    std::optional<DiskRequest> Disk;
    bool ReducedDecode = true;
    bool ReplacePictures = false; // --force
};

struct JobPlan {
    std::vector<ConversionJob> Jobs;
    bool UsesOutDir = false;      // some file goes to OutDir, which must then exist
    std::optional<DiskPlan> Disk; // every job's program goes onto it
};

// Fails with the usage error when the outputs do not fit the request (a preview-only run asked for
// more than the C64 colour picture, file names with several inputs, --pack with no program to
// pack, --scale without a PNG, a bad disk id) or when a file would be written twice or over an
// input (also one that cannot be read). An input that cannot be read (CheckInput) takes no other
// part in these checks: its job writes nothing and fails with the reason.
Result<JobPlan> PlanJobs(const JobRequest& request);

// Fails when the file cannot be opened for reading or is a folder, with the message for the user.
Result<void> CheckInput(const std::string& path);

// "X,Y" or "center" ("centre").
std::optional<CropPlacement> ParseCrop(std::string_view text);

// --fit's value: "cover" (100), "contain" (0), "actual" (the picture as it is: ActualSizeFit), in
// any case, or a percentage 0..100 between cover and contain, with or without "%".
constexpr int ActualSizeFit = -1;
std::optional<int> ParseFit(std::string_view text);
constexpr PicturePercent PictureSizeOfFit(int fit) {
    return fit == ActualSizeFit ? PicturePercent{} : PicturePercent{fit};
}

// Equal for two names of one file, through links too: the device and inode of the file, or of its
// folder and its name when it does not exist yet.
std::string FileIdentity(const std::string& path);

} // namespace vexlo::cli
