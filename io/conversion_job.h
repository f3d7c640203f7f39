#pragma once
// One picture through the whole converter without a window: load it into a fresh state, place the
// crop, run Process and write the requested files. The command line runs one job per input; the
// conversion is the one the window makes from the same picture, crop and options.

#include "c64/petscii_name.h"
#include "core/converter.h"
#include "core/crop.h"
#include "core/result.h"
#include "io/picture_fitter.h"
#include "io/save_commands.h"
#include "io/save_file.h"
#include "outputs/outputs.h"
#include "scaling/picture_fit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

struct OutputFile {
    OutputKind Kind;
    std::string Path;
};

// Where the crop window goes: at an offset in the (fitted) picture, or centred on it.
struct CropPlacement {
    bool Centred = false;
    int Left = 0; // picture column shown in crop column 0 (PlaceCrop)
    int Top = 0;
};

struct ConversionJob {
    std::string Input;
    CropPlacement Crop;
    std::optional<int> FitPercent; // scale the picture first (PictureFitter): ContainPercent..CoverPercent
    ConversionOptions Options;
    std::string_view PresetName; // the preset the settings started from (core/presets.h), for reports
    std::vector<OutputFile> Outputs;
    int PngScale = 1;
    bool PackPrg = false; // the .prg output, and the program for the disk, is the packed program
    std::optional<PetsciiName> DiskName; // the program also goes onto a disk image, under this name
    // JPEG without a fit: skip the rows and columns outside the crop; with one: decode at the
    // smallest DCT scale the size allows. Off: decode in full (the same crop, or with a fit the plain
    // reference of the scaled one).
    bool ReducedDecode = true;
    bool ReplacePictures = false; // an output may replace any picture file (else only a PNG of ours)
    std::string InputProblem;     // set when the input was found unreadable: the job fails with it
};

struct ConversionReport {
    std::string Input;
    std::vector<std::string> Errors;   // each names its file; empty when everything succeeded
    std::vector<std::string> Warnings; // recoverable damage in the input
    int PictureWidth = 0;              // as decoded; 0 when loading failed
    int PictureHeight = 0;
    std::optional<FittedSize> Fitted; // with a fit: the canvas the crop was placed on
    FittedSize Scaled;                // with a fit: the scaled picture on the canvas
    int ScaleEighths = 0;             // with a fit of a JPEG: the DCT scale it was decoded at
    int CropLeft = 0;
    int CropTop = 0;
    bool Converted = false;
    std::optional<int> OverlayColour; // after a full run
    std::optional<std::uint32_t>
        TotalError; // ConvertedImageError of the final picture, after a full run not fitted
    std::optional<std::int64_t> FittedError; // fitted::FinishedError, after a full fitted run
    std::vector<OutputFile> Written;
    std::vector<std::uint8_t> DiskProgram; // with DiskName, after a finished conversion: the .prg's bytes
    double LoadMilliseconds = 0;           // decoding (and fitting)
    double ProcessMilliseconds = 0;
    double WriteMilliseconds = 0;
    double TotalMilliseconds = 0;

    bool Succeeded() const { return Errors.empty(); }
};

// Replaces state with a fresh one (black crop, nothing converted) and runs the job on it. The
// reporter and display see what the window's would from the load on. Never throws for a bad input
// or a failed write: the report says what went wrong.
ConversionReport RunConversionJob(ConverterState& state, const ConversionJob& job, ProgressReporter& reporter,
                                  PreviewDisplay& display);

// An output of a converted job, built but not saved: its bytes, or why the run cannot give it.
struct PendingOutput {
    OutputFile File;
    Result<std::vector<std::uint8_t>> Bytes;
    bool ReplacePictures = false; // the job's
};

// RunConversionJob in two halves, so that a batch can save one picture's files while the next
// picture converts. ConvertJob does everything up to the files' bytes (one pending output per
// job output, in order; none when loading failed) and leaves the state and the workspace free for
// the next job.
ConversionReport ConvertJob(ConverterState& state, const ConversionJob& job, ProgressReporter& reporter,
                            PreviewDisplay& display, OutputWorkspace& workspace,
                            std::vector<PendingOutput>& outputs);

// ConvertJob on a fresh state of its own, made on another thread while the picture decodes (the
// state is dropped before it returns): for a caller that has none to reuse.
ConversionReport ConvertJobOnNewState(const ConversionJob& job, ProgressReporter& reporter,
                                      PreviewDisplay& display, OutputWorkspace& workspace,
                                      std::vector<PendingOutput>& outputs);

struct ConvertedJob {
    ConversionReport Report;
    std::vector<PendingOutput> Outputs;
};

// Saves the pending outputs of one or more converted jobs as one group of the saver (one sync per
// file system for all of them), fills in each report's written files and errors in output order,
// and shares the time among the reports. The outputs are dropped.
void SaveConvertedJobs(std::span<ConvertedJob> jobs, BatchSaver& saver);

} // namespace vexlo
