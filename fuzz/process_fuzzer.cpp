// Fuzz target: the whole Process command from bytes. A crop and the options come from the input,
// RunProcess runs to its end, and both output files are built in memory and checked.
//
// Input, read from its end so that seed pictures serve unchanged:
//   last 12 bytes   options of the run (see ReadOptions)
//   next 12 bytes   options of a second run on the same state, made when the first run asks for it
//   next 4 bytes    crop offset inside the scroll ranges
//   the rest        a picture file, drawn into the crop; when it is none, its bytes are taken as
//                   red, green, blue of the crop pixels, repeated to fill it (an empty rest: black)

#include "c64/output_files.h"
#include "colour/palette.h"
#include "core/converter.h"
#include "core/crop.h"
#include "fuzz/fuzz_support.h"
#include "io/picture_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace vexlo::fuzz {
namespace {

// Pictures up to a megapixel: decoding stays a small part of a run.
constexpr std::int64_t FuzzPictureByteLimit = std::int64_t{4} << 20;

int ToneFrom(std::uint16_t word) {
    return static_cast<int>(word % (ToneMaximum - ToneMinimum + 1)) + ToneMinimum;
}

struct RunRequest {
    ConversionOptions Options;
    bool RunAgain = false; // then run the second options on the same state and on a fresh one
};

// Byte 0: dither mode. Byte 1: bit 0 YUV distance, bit 1 skip YUV colour reduction, bit 2 preview
// only, bit 7 run again. Bytes 2..11: red, green, blue offset, brightness, contrast, 16 bits each.
RunRequest ReadOptions(TrailerReader& trailer) {
    RunRequest request;
    ConversionOptions& options = request.Options;
    options.DitherMode = static_cast<DitherMode>(trailer.Byte() % 4);
    const std::uint8_t flags = trailer.Byte();
    options.YuvDistance = (flags & 1) != 0;
    options.SkipYuvColourReduction = (flags & 2) != 0;
    options.PreviewOnly = (flags & 4) != 0;
    request.RunAgain = (flags & 0x80) != 0;
    options.RedOffset = ToneFrom(trailer.Word());
    options.GreenOffset = ToneFrom(trailer.Word());
    options.BlueOffset = ToneFrom(trailer.Word());
    options.Brightness = ToneFrom(trailer.Word());
    options.Contrast = ToneFrom(trailer.Word());
    return request;
}

// Checks what the stages report: progress positions within the bar, status texts set.
class CheckingReporter final : public ProgressReporter {
  public:
    void SetStatusText(std::string_view) override { ++statusTexts_; }
    void RefreshStatus() override {}
    void SetProgress(int position) override {
        Require(position >= 0 && position < PictureRows, "progress positions lie in 0..167");
    }
    int StatusTexts() const { return statusTexts_; }

  private:
    int statusTexts_ = 0;
};

// The picture of the rest of the input under the crop, or its bytes as crop pixels.
void FillCrop(ConverterState& state, std::span<const std::uint8_t> rest, std::uint16_t offsetX,
              std::uint16_t offsetY) {
    const std::span<const std::uint8_t> firstBytes = rest.first(std::min(rest.size(), SniffLength));
    for (PictureType type : {SniffPictureType(firstBytes), SniffPictureContent(firstBytes)}) {
        if (type == PictureType::None) continue;
        Result<DecodedPicture> decoded = DecodePictureBytes(rest, type, "input", FuzzPictureByteLimit);
        if (!decoded) continue;
        ApplyLoadedPicture(state, std::move(decoded->Picture));
        PlaceCrop(state, offsetX % (MaximumCropLeft(state.PictureWidth) + 1),
                  offsetY % (MaximumCropTop(state.PictureHeight) + 1));
        return;
    }
    if (rest.empty()) return;
    std::size_t next = 0;
    const auto nextByte = [&] {
        const std::uint8_t byte = rest[next];
        next = next + 1 == rest.size() ? 0 : next + 1;
        return byte;
    };
    for (RGB24& pixel : state.SourceCrop) {
        const std::uint8_t red = nextByte();
        const std::uint8_t green = nextByte();
        pixel = PackRgb(red, green, nextByte());
    }
}

bool IsPaletteColour(std::int32_t entry) {
    return std::find(C64Palette.begin(), C64Palette.end(), static_cast<RGB24>(entry)) != C64Palette.end();
}

bool AllPaletteColours(const Plane& plane) {
    return std::all_of(plane.begin(), plane.begin() + PicturePixels, IsPaletteColour);
}

void Run(ConverterState& state, const ConversionOptions& options) {
    CheckingReporter reporter;
    NullPreviewDisplay display;
    RunProcess(state, options, reporter, display);
    Require(reporter.StatusTexts() > 0, "a run sets the status line");

    Require(AllPaletteColours(state.C64ColourPlane), "the C64 colour picture holds palette colours only");
    if (options.PreviewOnly) return;
    Require(state.ConversionReady == 1, "a finished conversion is ready to save");
    Require(state.TemplateOverlayColour < 16, "the overlay colour is a colour code");
    Require(AllPaletteColours(state.FinalPlane), "the final picture holds palette colours only");
    Require(std::equal(state.RawBuffer.begin(), state.RawBuffer.end(), state.Memory.begin() + VicBankStart),
            "RawBuffer is the video bank");
}

// Both files built as the save commands build them.
void CheckOutputFiles(const ConverterState& state) {
    const auto prg = std::make_unique<PrgFile>(MakePrgFile(state.Memory, state.TemplateOverlayColour));
    const auto raw = std::make_unique<RawFile>(MakeRawFile(state.Memory));
    Require((*prg)[0] == 0x00 && (*prg)[1] == 0x08, "the .prg file loads at $0800");
    Require((*prg)[25] == state.TemplateOverlayColour, "byte 25 of the .prg file is the overlay colour");
    Require(std::all_of(prg->begin() + 4096, prg->begin() + PrgVicBankOffset,
                        [](std::uint8_t b) { return b == 0; }),
            "the .prg file is zero between the template and the bank");
    Require(std::equal(raw->begin(), raw->end(), prg->begin() + PrgVicBankOffset),
            "the .prg file ends in the .raw file");
    if (state.ConversionReady)
        Require(std::equal(raw->begin(), raw->end(), state.RawBuffer.begin()), "the .raw file is RawBuffer");
}

// What a run writes must not depend on what an earlier run left in the state.
void CheckSameAsFreshRun(const ConverterState& used, const ConverterState& fresh,
                         const ConversionOptions& options) {
    Require(used.C64ColourPlane == fresh.C64ColourPlane, "the C64 colour picture is the fresh run's");
    if (options.PreviewOnly) return;
    Require(used.FinalPlane == fresh.FinalPlane && used.HiresLayerPlane == fresh.HiresLayerPlane &&
                used.OverlayLayerPlane == fresh.OverlayLayerPlane,
            "the rendered planes are the fresh run's");
    Require(used.Memory == fresh.Memory && used.RawBuffer == fresh.RawBuffer,
            "the memory image is the fresh run's");
    Require(used.TemplateOverlayColour == fresh.TemplateOverlayColour,
            "the overlay colour is the fresh run's");
}

} // namespace
} // namespace vexlo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexlo;
    using namespace vexlo::fuzz;
    TrailerReader trailer(std::span<const std::uint8_t>(data, size));
    const RunRequest first = ReadOptions(trailer);
    const RunRequest second = ReadOptions(trailer);
    const std::uint16_t offsetX = trailer.Word();
    const std::uint16_t offsetY = trailer.Word();

    auto state = std::make_unique<ConverterState>();
    FillCrop(*state, trailer.Rest(), offsetX, offsetY);
    const auto crop = state->SourceCrop;

    Run(*state, first.Options);
    CheckOutputFiles(*state);
    if (!first.RunAgain) return 0;

    Run(*state, second.Options);
    CheckOutputFiles(*state);
    auto fresh = std::make_unique<ConverterState>();
    fresh->SourceCrop = crop;
    Run(*fresh, second.Options);
    CheckSameAsFreshRun(*state, *fresh, second.Options);
    return 0;
}
