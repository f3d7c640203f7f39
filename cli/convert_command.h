#pragma once
// vexlo convert: its options, wired to CLI11 and read with option_values.h. Planning the jobs is
// job_plan.h's, running them batch_pipeline.h's, printing their reports reports.h's.

#include "cli/job_plan.h"
#include "cli/option_values.h"
#include "core/presets.h"
#include "io/conversion_job.h"

#include <CLI/CLI.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo::cli {

// Filled by CLI11 (the inputs) and by Reader.Read (the values of the options).
struct ConvertSettings {
    CLI::App* Command = nullptr;
    OptionReader Reader;
    std::vector<std::string> Inputs;
    const Preset* ChosenPreset = &DefaultPreset; // --preset: every option not given takes its value
    std::string Crop = "0,0";
    CLI::Option* CropOption = nullptr;
    std::string Fit;
    CLI::Option* FitOption = nullptr;
    ConversionOptions Options = DefaultPreset.Options;
    std::array<CLI::Option*, OutputKinds.size()> OutputOptions{}; // made from OutputKinds, in its order
    std::string OutDir;
    int Jobs = 1;
    int PngScale = 1;
    CLI::Option* ScaleOption = nullptr;
    bool Pack = false;
    bool Force = false;
    std::string DiskPath;
    CLI::Option* DiskOption = nullptr;
    std::string DiskName;
    CLI::Option* DiskNameOption = nullptr;
    std::string DiskId;
    bool Json = false;
    bool Quiet = false;
    bool Verbose = false;
    bool FullDecode = false;
};

CLI::App* AddConvertCommand(CLI::App& app, ConvertSettings& settings);

// The options of how a picture is converted (the crop and its picture, the conversion), for every
// command that converts pictures as convert does; and the request they make, without outputs.
void AddConversionOptions(CLI::App* command, ConvertSettings& settings);
JobRequest ConversionRequestOf(const ConvertSettings& settings);

// Reads the options (settings.Reader) and the inputs; the usage error when they are wrong.
Result<void> ReadConvertSettings(ConvertSettings& settings, std::string_view inputsWanted);

// The rule that keeps an output option from taking an input picture for its FILE. The word after a
// bare output option (-o, --raw, ... and the same at the end of a group of short flags, -qo) is an
// input when it is an existing JPEG, BMP or PNG picture that vexlo did not write, and the option
// then takes its name from the inputs; any other word is the option's FILE, and an explicit "="
// (--raw=FILE) always names it. Takes the command line's words after "convert" and gives them
// back with a "--" after each such option, which CLI11 takes for the end of its optional FILE.
std::vector<std::string> KeepInputPictures(const ConvertSettings& settings, std::vector<std::string> words);

// Exit code: 0 all converted, 1 a picture or file failed, 2 the options are wrong or do not fit
// together, 128 + the signal's number when interrupted (interruption.h).
int RunConvertCommand(ConvertSettings& settings);

} // namespace vexlo::cli
