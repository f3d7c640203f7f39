// Speed of the conversion: the colour stages per dither mode, the whole Process (also fitted, and
// in the other palettes), the plain transcriptions of the hires FLI conversion and of the fitted
// dither, picture loading and picture size changes.
//   vexlo_bench                                  all benchmarks on a corpus photo crop
//   VEXLO_BENCH_JPEG=big.jpg vexlo_bench --benchmark_filter=Load   loading a large JPEG
//   VEXLO_BENCH_JPEG=big.jpg vexlo_bench --benchmark_filter='Fit|Eighth|PictureSize'   (bench/fit.sh)

#include "core/converter.h"
#include "core/crop.h"
#include "hifli/hifli.h"
#include "io/picture_fitter.h"
#include "io/picture_loader.h"
#ifdef VEXLO_HAVE_REFERENCE
#include "reference/fitted_reference.h"
#include "reference/reference_conversion.h"
#endif

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace vexlo {
namespace {

std::unique_ptr<ConverterState> PhotoCrop() {
    auto state = std::make_unique<ConverterState>();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    const Result<OpenedPicture> opened =
        OpenPicture(*state, VEXLO_FIXTURES "/corpus/photos/astronaut_portrait_512x512.jpg",
                    PictureTypeTest::Content, quiet, noDisplay);
    if (!opened) std::abort();
    PlaceCrop(*state, 180, 40);
    return state;
}

void ColourStages(benchmark::State& run, DitherMode mode) {
    auto state = PhotoCrop();
    ConversionOptions options;
    options.DitherMode = mode;
    options.PreviewOnly = true;
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    for (auto _ : run) {
        RunProcess(*state, options, quiet, noDisplay);
        benchmark::DoNotOptimize(state->C64ColourPlane[0]);
    }
}
BENCHMARK_CAPTURE(ColourStages, custom, DitherMode::Custom)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ColourStages, ordered1, DitherMode::Ordered1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ColourStages, ordered2, DitherMode::Ordered2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ColourStages, none, DitherMode::None)->Unit(benchmark::kMicrosecond);

void FullProcess(benchmark::State& run) {
    auto state = PhotoCrop();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    for (auto _ : run) {
        RunProcess(*state, ConversionOptions{}, quiet, noDisplay);
        benchmark::DoNotOptimize(state->RawBuffer[0]);
    }
}
BENCHMARK(FullProcess)->Unit(benchmark::kMillisecond);

void FullProcessIn(benchmark::State& run, DitherMode dither, PaletteChoice palette) {
    auto state = PhotoCrop();
    ConversionOptions options;
    options.DitherMode = dither;
    options.Palette = palette;
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    for (auto _ : run) {
        RunProcess(*state, options, quiet, noDisplay);
        benchmark::DoNotOptimize(state->RawBuffer[0]);
    }
}
BENCHMARK_CAPTURE(FullProcessIn, ordered2_colodore, DitherMode::Ordered2, PaletteChoice::Colodore)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullProcessIn, custom_colodore, DitherMode::Custom, PaletteChoice::Colodore)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullProcessIn, fitted_colodore, DitherMode::Fitted, PaletteChoice::Colodore)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullProcessIn, fitted_classic, DitherMode::Fitted, PaletteChoice::Classic)
    ->Unit(benchmark::kMillisecond);

// The fitted dither with the state's second thread, as the window and vexlo run a single picture:
// wall-clock time, as the CPU time of the calling thread leaves the other one out.
void FullProcessTwoThreads(benchmark::State& run, PaletteChoice palette) {
    auto state = PhotoCrop();
    state->Worker.Start();
    ConversionOptions options;
    options.DitherMode = DitherMode::Fitted;
    options.Palette = palette;
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    for (auto _ : run) {
        RunProcess(*state, options, quiet, noDisplay);
        benchmark::DoNotOptimize(state->RawBuffer[0]);
    }
}
BENCHMARK_CAPTURE(FullProcessTwoThreads, fitted_colodore, PaletteChoice::Colodore)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FullProcessTwoThreads, fitted_classic, PaletteChoice::Classic)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The crop after the colour stages, ready for the hires FLI conversion alone.
std::unique_ptr<ConverterState> ColourReducedCrop() {
    auto state = PhotoCrop();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    ConversionOptions options;
    options.PreviewOnly = true;
    RunProcess(*state, options, quiet, noDisplay);
    return state;
}

HiFliPicture PictureOf(ConverterState& state) {
    return {state.FinalPlane, state.OverlayLayerPlane, state.HiresLayerPlane, state.Memory};
}

void ConvertHiFliFast(benchmark::State& run) {
    auto state = ColourReducedCrop();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    for (auto _ : run)
        benchmark::DoNotOptimize(ConvertHiFli(state->C64ColourPlane, true, PaletteChoice::Classic,
                                              PictureOf(*state), state->HiFli, quiet, noDisplay));
}
BENCHMARK(ConvertHiFliFast)->Unit(benchmark::kMillisecond);

#ifdef VEXLO_HAVE_REFERENCE
void ConvertHiFliPlain(benchmark::State& run) {
    auto state = ColourReducedCrop();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    for (auto _ : run)
        benchmark::DoNotOptimize(reference::ConvertHiFli(state->C64ColourPlane, true, PaletteChoice::Classic,
                                                         PictureOf(*state), quiet, noDisplay));
}
BENCHMARK(ConvertHiFliPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

void FittedDitherPlain(benchmark::State& run) {
    auto state = PhotoCrop();
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    ConversionOptions options;
    options.DitherMode = DitherMode::None;
    options.PreviewOnly = true;
    RunProcess(*state, options, quiet, noDisplay); // the channel planes
    for (auto _ : run) {
        const auto picture = reference::FitHiFli(state->RedPlane, state->GreenPlane, state->BluePlane,
                                                 PaletteChoice::Colodore);
        benchmark::DoNotOptimize(picture.Codes[0]);
    }
}
BENCHMARK(FittedDitherPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// The large JPEG the decoding benchmarks read (VEXLO_BENCH_JPEG), or null with the run skipped.
const char* BenchJpeg(benchmark::State& run, const std::string& script) {
    const char* path = std::getenv("VEXLO_BENCH_JPEG");
    if (path == nullptr)
        run.SkipWithError(("set VEXLO_BENCH_JPEG to a large JPEG (" + script + " makes one)").c_str());
    return path;
}

void LoadJpeg(benchmark::State& run) {
    const char* path = BenchJpeg(run, "bench/loading.sh");
    if (path == nullptr) return;
    for (auto _ : run) {
        auto picture = DecodePictureFile(path, PictureType::Jpeg);
        if (!picture) {
            run.SkipWithError(picture.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(picture->Picture.Pixels.data());
    }
}
BENCHMARK(LoadJpeg)->Unit(benchmark::kMillisecond);

// --fit cover of a large JPEG file within the process (decoding at a reduced scale and averaging
// down), against the decode at 1/8 alone, which is what djpeg -scale 1/8 does.
void FitCover(benchmark::State& run) {
    const char* path = BenchJpeg(run, "bench/fit.sh");
    if (path == nullptr) return;
    for (auto _ : run) {
        Result<ScaledCanvas> fitted = PictureFitter::ForFile(path, PictureType::Jpeg).Fit(CoverPercent);
        if (!fitted) {
            run.SkipWithError(fitted.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(fitted->Picture.Pixels.data());
    }
}
BENCHMARK(FitCover)->Unit(benchmark::kMillisecond);

// What `vexlo convert --fit cover` decodes: only the centred crop window of the fit.
void FitCoverWindow(benchmark::State& run) {
    const char* path = BenchJpeg(run, "bench/fit.sh");
    if (path == nullptr) return;
    for (auto _ : run) {
        PictureFitter fitter = PictureFitter::ForFile(path, PictureType::Jpeg);
        Result<FittedWindow> fitted = fitter.FitWindow(CoverPercent, [](int width, int height) {
            return Result<CropOffset>(CropOffset{(width - PictureColumns) / 2, (height - PictureRows) / 2});
        });
        if (!fitted) {
            run.SkipWithError(fitted.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(fitted->Window.Pixels.data());
    }
}
BENCHMARK(FitCoverWindow)->Unit(benchmark::kMillisecond);

void DecodeJpegAtOneEighth(benchmark::State& run) {
    const char* path = BenchJpeg(run, "bench/fit.sh");
    if (path == nullptr) return;
    for (auto _ : run) {
        Result<ScaledJpeg> decoded = DecodeScaledJpegFile(path, [](int, int) { return Result<int>(1); });
        if (!decoded) {
            run.SkipWithError(decoded.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded->Decoded.Picture.Pixels.data());
    }
}
BENCHMARK(DecodeJpegAtOneEighth)->Unit(benchmark::kMillisecond);

// The window's picture size control moved on a large JPEG, until the crop is drawn: the picture
// at the new size (PictureFitter, which holds the file's bytes from Open and keeps its decodes)
// goes under the crop window, which stays centred on the same spot. First: the first change after
// Open, which decodes the file at the scale the size needs; Again: a later change between sizes
// that share that decode, which only scales.
void PictureSizeChange(benchmark::State& run, bool first) {
    const char* path = BenchJpeg(run, "bench/fit.sh");
    if (path == nullptr) return;
    Result<PictureFitter> opened = PictureFitter::ReadIntoMemory(path, PictureType::Jpeg);
    if (!opened) {
        run.SkipWithError(opened.error().c_str());
        return;
    }
    if (!first && !opened->Fit(30)) std::abort(); // the decode that the sizes share, made at the first change
    auto state = std::make_unique<ConverterState>();
    FittedSize scaled{state->SourcePicture.Width, state->SourcePicture.Height};
    CropOffset crop;
    int change = 0;
    for (auto _ : run) {
        std::optional<PictureFitter> fresh;
        if (first) {
            run.PauseTiming();
            fresh.emplace(*opened); // as just opened: the bytes, no decode yet
            run.ResumeTiming();
        }
        PictureFitter& fitter = first ? *fresh : *opened;
        const int percent = ++change % 2 == 0 ? 30 : 70;
        Result<ScaledCanvas> fitted = fitter.Fit(percent);
        if (!fitted) {
            run.SkipWithError(fitted.error().c_str());
            return;
        }
        const CropOffset next = CropAfterSizeChange(scaled, crop, fitted->Scaled);
        scaled = fitted->Scaled;
        crop = next;
        ApplyLoadedPicture(*state, std::move(fitted->Picture));
        PlaceCrop(*state, next.Left, next.Top);
        benchmark::DoNotOptimize(state->SourceCrop.data());
        if (first) {
            run.PauseTiming();
            fresh.reset();
            run.ResumeTiming();
        }
    }
}
BENCHMARK_CAPTURE(PictureSizeChange, First, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureSizeChange, Again, false)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vexlo

BENCHMARK_MAIN();
