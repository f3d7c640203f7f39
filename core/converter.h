#pragma once
// What a Process run reads (ConversionOptions), what lasts between commands (ConverterState)
// and the Process itself (RunProcess).

#include "c64/memory_map.h"
#include "colour/palettes.h"
#include "colour/planes.h"
#include "colour/reporting.h"
#include "core/picture_allocator.h"
#include "hifli/hifli_scratch.h"
#include "hifli/worker_thread.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vexlo {

// Fitted: the hires FLI picture fitted directly to the crop (hifli/fitted_dither.h), no colour
// reduction of its own.
enum class DitherMode { Custom, Ordered1, Ordered2, None, Fitted };

constexpr int ToneMinimum = -256;
constexpr int ToneMaximum = 256;

struct ConversionOptions {
    vexlo::DitherMode DitherMode = vexlo::DitherMode::Ordered2;
    bool YuvDistance = true;
    bool SkipYuvColourReduction = false;
    bool PreviewOnly = false;
    int RedOffset = 0;
    int GreenOffset = 0;
    int BlueOffset = 0;
    int Brightness = 0;
    int Contrast = 0;
    PaletteChoice Palette = PaletteChoice::Classic; // the colours the stages work in and the previews show

    friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

// Whether the colour stages measure by YUV: only with "YUV Distance" on and "Skip YUV" off.
// The hires FLI conversion follows "YUV Distance" alone.
constexpr bool UsesYuvForColourReduction(const ConversionOptions& options) {
    return options.YuvDistance && !options.SkipYuvColourReduction;
}

// Whether "YUV Distance" and "Skip YUV Color reduction" change anything: not for the fitted dither,
// which measures in linear light and perceptual weights and reduces to no 16-colour picture first.
constexpr bool YuvOptionsApply(DitherMode dither) {
    return dither != DitherMode::Fitted;
}

// A decoded picture, one 0x00RRGGBB word per pixel, rows top to bottom.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<RGB24, PictureAllocator<RGB24>> Pixels;
};

constexpr std::uint8_t InitialTemplateOverlayColour = 0x0A;

// All lasting state. It is about 9.5 MB (8 MB of it only a fitted run touches): create it once (on
// the heap) and keep it.
struct ConverterState {
    ConverterState();

    // One huge page holds it all: hundreds of small page faults cost more than a whole conversion.
    static void* operator new(std::size_t bytes) { return AllocateHugePageBlock(bytes); }
    static void operator delete(void* memory) noexcept { std::free(memory); }

    Picture SourcePicture; // black 144 x 168 until the first load
    int SourceLeft = 0;    // where SourcePicture lies in the picture: (0, 0) but for a part
    int SourceTop = 0;     // of a large one held around the crop (ApplyLoadedPicturePart)
    int PictureWidth = 0;  // set by each successful load
    int PictureHeight = 0;
    int CropX = 0; // never above 0: where the picture's top-left corner lands in the crop
    int CropY = 0;
    CropPixels SourceCrop{}; // black at start and after each load, drawn over
    bool ProcessEnabled = false;

    Plane RedPlane{};
    Plane GreenPlane{};
    Plane BluePlane{};
    Plane C64ColourPlane{};
    Plane FinalPlane{};
    Plane OverlayLayerPlane{};
    Plane HiresLayerPlane{};

    C64Memory Memory{};
    std::array<std::uint8_t, VicBankSize> RawBuffer{};
    std::uint8_t TemplateOverlayColour = InitialTemplateOverlayColour; // byte 25 of the .prg template
    std::array<std::uint8_t, 2 + 0x7800> PrgBuffer{}; // image of the .prg file, rebuilt by each Save Prg
    std::uint32_t ConversionReady = 0;

    HiFliScratch HiFli{}; // per-run working storage of the conversion, kept to avoid allocation

    // A second thread for the fitted dither, for a front end that converts one picture at a time
    // with a core to spare (Worker.Start()); batches leave it off. The picture is the same either way.
    SecondThread Worker;
};

// The Process command. Only called while ProcessEnabled is true.
void RunProcess(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                PreviewDisplay& display);

} // namespace vexlo
