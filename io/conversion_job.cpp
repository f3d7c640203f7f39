#include "io/conversion_job.h"

#include "core/crop.h"
#include "hifli/fitted_dither.h"
#include "hifli/hifli.h"
#include "io/jpeg_region_decoder.h"
#include "io/picture_loader.h"
#include "io/save_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace vexlo {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A fresh state is what the window has at start-up: black crop, nothing converted. Running out of
// memory for its small start picture ends the program: the state is already gone then.
void ResetToFreshState(ConverterState& state) noexcept {
    std::destroy_at(&state);
    std::construct_at(&state);
}

// Where the crop goes on a width x height picture: the job's placement, checked, or the centre.
Result<CropPlacement> ChooseCrop(const ConversionJob& job, int width, int height) {
    const int maxLeft = MaximumCropLeft(width), maxTop = MaximumCropTop(height);
    if (job.Crop.Centred) return CropPlacement{false, maxLeft / 2, maxTop / 2};
    if (job.Crop.Left < 0 || job.Crop.Left > maxLeft || job.Crop.Top < 0 || job.Crop.Top > maxTop)
        return Result<CropPlacement>::Failure(
            job.Input + ": crop " + std::to_string(job.Crop.Left) + "," + std::to_string(job.Crop.Top) +
            " is outside the " + (job.FitPercent ? "fitted " : "") + "picture (" + std::to_string(width) +
            " x " + std::to_string(height) + "): X can be 0.." + std::to_string(maxLeft) + ", Y 0.." +
            std::to_string(maxTop));
    return job.Crop;
}

// The picture a job puts under the crop window, and where on it the crop goes.
struct PictureUnderCrop {
    vexlo::Picture Picture;
    CropPlacement Crop;
};

// Decodes (and fits) the input and places the crop on it. Fills the picture part of the report.
Result<PictureUnderCrop> LoadForCrop(const ConversionJob& job, ConversionReport& report) {
    using Outcome = Result<PictureUnderCrop>;
    Result<PictureType> type = SniffPictureFile(job.Input, PictureTypeTest::Content);
    if (!type) return Outcome::Failure(type.error());

    if (job.FitPercent) {
        PictureFitter fitter = PictureFitter::ForFile(job.Input, *type);
        if (!job.ReducedDecode) fitter.DecodeInFull();
        Result<FittedWindow> fitted = fitter.FitWindow(*job.FitPercent, [&](int width, int height) {
            Result<CropPlacement> crop = ChooseCrop(job, width, height);
            if (!crop) return Result<CropOffset>::Failure(crop.error());
            return Result<CropOffset>(CropOffset{crop->Left, crop->Top});
        });
        if (!fitted) return Outcome::Failure(fitted.error());
        report.PictureWidth = fitted->PictureWidth;
        report.PictureHeight = fitted->PictureHeight;
        report.Fitted = fitted->Canvas;
        report.Scaled = fitted->Scaled;
        if (*type == PictureType::Jpeg) report.ScaleEighths = fitted->ScaleEighths;
        if (!fitted->Warning.empty()) report.Warnings.push_back(fitted->Warning);
        report.CropLeft = fitted->Crop.Left;
        report.CropTop = fitted->Crop.Top;
        // Just the window, with the crop at its corner: the crop the whole fit gives at the placement.
        return PictureUnderCrop{std::move(fitted->Window), CropPlacement{}};
    }

    if (*type == PictureType::Jpeg && job.ReducedDecode) {
        Result<JpegRegion> region = DecodeJpegRegion(job.Input, [&](int width, int height) {
            report.PictureWidth = width;
            report.PictureHeight = height;
            Result<CropPlacement> crop = ChooseCrop(job, width, height);
            if (!crop) return Result<PictureRegion>::Failure(crop.error());
            return Result<PictureRegion>(PictureRegion{crop->Left, crop->Top,
                                                       std::min(PictureColumns, width - crop->Left),
                                                       std::min(PictureRows, height - crop->Top)});
        });
        if (!region) return Outcome::Failure(region.error());
        report.PictureWidth = region->PictureWidth;
        report.PictureHeight = region->PictureHeight;
        report.CropLeft = region->Region.Left;
        report.CropTop = region->Region.Top;
        if (!region->Decoded.Warning.empty()) report.Warnings.push_back(region->Decoded.Warning);
        // Just the region, with the crop at its corner: the crop the whole picture gives at the placement.
        return PictureUnderCrop{std::move(region->Decoded.Picture), CropPlacement{}};
    }

    Result<DecodedPicture> decoded = DecodePictureFile(job.Input, *type);
    if (!decoded) return Outcome::Failure(decoded.error());
    Picture& picture = decoded->Picture;
    report.PictureWidth = picture.Width;
    report.PictureHeight = picture.Height;
    if (!decoded->Warning.empty()) report.Warnings.push_back(decoded->Warning);
    Result<CropPlacement> crop = ChooseCrop(job, picture.Width, picture.Height);
    if (!crop) return Outcome::Failure(crop.error());
    report.CropLeft = crop->Left;
    report.CropTop = crop->Top;
    return PictureUnderCrop{std::move(picture), *crop};
}

// The bytes of one output (OutputBytes), or why this run cannot give them.
PendingOutput BuildOutput(ConverterState& state, const ConversionJob& job, OutputWorkspace& workspace,
                          const OutputFile& output) {
    if (!OutputReady(state, output.Kind))
        return {output,
                Result<std::vector<std::uint8_t>>::Failure(output.Path +
                                                           ": nothing to write after a preview-only run"),
                job.ReplacePictures};
    Result<std::vector<std::uint8_t>> bytes =
        OutputBytes(state, output.Kind, {job.PngScale, job.PackPrg}, workspace);
    if (!bytes) bytes = Result<std::vector<std::uint8_t>>::Failure(output.Path + ": " + bytes.error());
    return {output, std::move(bytes), job.ReplacePictures};
}

// Fails when an output must not be saved where it is asked for.
Result<void> RefuseOutput(const PendingOutput& output) {
    if (!output.Bytes) return Result<void>::Failure(output.Bytes.error());
    return CheckOutputTarget(output.File.Path, IsPngOutput(output.File.Kind), output.ReplacePictures,
                             VexloForceWords);
}

// ConvertJob on the state `freshState` gives once the picture is loaded (which touches no state):
// a fresh one.
ConversionReport ConvertJobWith(const std::function<ConverterState&()>& freshState, const ConversionJob& job,
                                ProgressReporter& reporter, PreviewDisplay& display,
                                OutputWorkspace& workspace, std::vector<PendingOutput>& outputs) {
    const Clock::time_point start = Clock::now();
    ConversionReport report;
    report.Input = job.Input;
    outputs.clear();
    if (!job.InputProblem.empty()) {
        report.Errors.push_back(job.InputProblem);
        return report;
    }

    reporter.SetProgress(0);
    Result<PictureUnderCrop> loaded = LoadForCrop(job, report);
    ConverterState& state = freshState();
    if (loaded) {
        FinishLoad(state, std::move(loaded->Picture), job.Input, reporter, display);
        PlaceCrop(state, loaded->Crop.Left, loaded->Crop.Top);
    }
    const Clock::time_point afterLoad = Clock::now();
    report.LoadMilliseconds = MillisecondsBetween(start, afterLoad);
    if (!loaded) {
        report.Errors.push_back(loaded.error());
        report.TotalMilliseconds = report.LoadMilliseconds;
        return report;
    }

    RunProcess(state, job.Options, reporter, display);
    report.Converted = true;
    if (!job.Options.PreviewOnly) {
        report.OverlayColour = state.TemplateOverlayColour;
        // The fitted dither fills no cell error list: it reports the error it lowers instead.
        if (job.Options.DitherMode == DitherMode::Fitted)
            report.FittedError = fitted::FinishedError(state.HiFli.Fitted);
        else
            report.TotalError = ConvertedImageError(state.HiFli, state.TemplateOverlayColour);
    }
    const Clock::time_point afterProcess = Clock::now();
    report.ProcessMilliseconds = MillisecondsBetween(afterLoad, afterProcess);

    for (const OutputFile& output : job.Outputs)
        outputs.push_back(BuildOutput(state, job, workspace, output));
    if (job.DiskName && OutputReady(state, OutputKind::Prg)) {
        const auto program = std::find_if(outputs.begin(), outputs.end(), [](const PendingOutput& output) {
            return output.File.Kind == OutputKind::Prg && output.Bytes;
        });
        if (program != outputs.end())
            report.DiskProgram = *program->Bytes; // the .prg file's, built once
        else if (Result<std::vector<std::uint8_t>> bytes =
                     OutputBytes(state, OutputKind::Prg, {job.PngScale, job.PackPrg}, workspace))
            report.DiskProgram = std::move(*bytes);
        else
            report.Errors.push_back(job.Input + ": " + bytes.error());
    }
    const Clock::time_point end = Clock::now();
    report.WriteMilliseconds = MillisecondsBetween(afterProcess, end);
    report.TotalMilliseconds = MillisecondsBetween(start, end);
    return report;
}

} // namespace

ConversionReport ConvertJob(ConverterState& state, const ConversionJob& job, ProgressReporter& reporter,
                            PreviewDisplay& display, OutputWorkspace& workspace,
                            std::vector<PendingOutput>& outputs) {
    const auto fresh = [&state]() -> ConverterState& {
        ResetToFreshState(state);
        return state;
    };
    return ConvertJobWith(fresh, job, reporter, display, workspace, outputs);
}

ConversionReport ConvertJobOnNewState(const ConversionJob& job, ProgressReporter& reporter,
                                      PreviewDisplay& display, OutputWorkspace& workspace,
                                      std::vector<PendingOutput>& outputs) {
    // Making a state faults in and clears over a megabyte: another core does it while this one
    // decodes. Where no thread can be started, it is made here when needed. A fitted conversion
    // shares its work with a second thread: one picture has the second core to itself.
    std::future<std::unique_ptr<ConverterState>> making = std::async(
        std::launch::async | std::launch::deferred, [fitted = job.Options.DitherMode == DitherMode::Fitted] {
            auto state = std::make_unique<ConverterState>();
            if (fitted) state->Worker.Start();
            return state;
        });
    std::unique_ptr<ConverterState> state;
    const auto fresh = [&]() -> ConverterState& {
        state = making.get();
        return *state;
    };
    return ConvertJobWith(fresh, job, reporter, display, workspace,
                          outputs); // the future waits for its thread
}

void SaveConvertedJobs(std::span<ConvertedJob> jobs, BatchSaver& saver) {
    const Clock::time_point start = Clock::now();
    std::vector<Result<void>> refusals;
    std::vector<FileToSave> files;
    for (const ConvertedJob& job : jobs)
        for (const PendingOutput& output : job.Outputs) {
            refusals.push_back(RefuseOutput(output));
            if (refusals.back()) files.push_back({output.File.Path, *output.Bytes});
        }
    std::vector<Result<void>> saved = saver.Save(files);

    std::size_t nextRefusal = 0, nextSaved = 0;
    for (ConvertedJob& job : jobs) {
        for (const PendingOutput& output : job.Outputs) {
            const Result<void>& refusal = refusals[nextRefusal++];
            const Result<void>& written = refusal ? saved[nextSaved++] : refusal;
            if (written)
                job.Report.Written.push_back(output.File);
            else
                job.Report.Errors.push_back(written.error());
        }
        job.Outputs.clear();
    }
    if (jobs.empty()) return;
    const double milliseconds = MillisecondsBetween(start, Clock::now()) / static_cast<double>(jobs.size());
    for (ConvertedJob& job : jobs) {
        job.Report.WriteMilliseconds += milliseconds;
        job.Report.TotalMilliseconds += milliseconds;
    }
}

ConversionReport RunConversionJob(ConverterState& state, const ConversionJob& job, ProgressReporter& reporter,
                                  PreviewDisplay& display) {
    ConvertedJob converted;
    OutputWorkspace workspace;
    converted.Report = ConvertJob(state, job, reporter, display, workspace, converted.Outputs);
    BatchSaver saver;
    SaveConvertedJobs(std::span(&converted, 1), saver);
    saver.Finish();
    return std::move(converted.Report);
}

} // namespace vexlo
