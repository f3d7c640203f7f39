// The converter as WebAssembly for web/vexlo.mjs: the picture region under the crop goes in, the
// .prg and .raw bytes and the four result planes come out. A third thin program over the same
// conversion as the window and vexlo, no copy of any step.
//
// The JavaScript side cuts the 144 x 168 window (or the whole picture, when it is smaller) out of
// the photo and writes it as RGBA into RegionPixels(); this side puts it under the crop window of a
// fresh converter state, as loading a picture does, and runs Process. The options travel as one
// 32-bit value per row of the option table (core/option_table.h); OptionDescription() tells the
// JavaScript side the rows, so an option added there is known here and there without a second list.

#include "c64/output_files.h"
#include "core/converter.h"
#include "core/crop.h"
#include "core/option_table.h"
#include "core/picture_view.h"
#include "core/presets.h"
#include "outputs/plane_png.h"   // vexlo's PNG encoder
#include "scaling/picture_fit.h" // the scaler of vexlo's --fit and the window's picture sizes

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlo::web {
namespace {

constexpr std::size_t OptionCount = ConversionOptionCount;
constexpr std::size_t RgbaBytes = std::size_t{PicturePixels} * 4;

// The planes the module hands out, in this order.
enum PlaneSlot : int { C64Colours, HiresLayer, OverlayLayer, FinalPicture, PlaneSlotCount };

// What the JavaScript side reads and writes, at fixed places in the module's memory.
struct ExchangeBuffers {
    std::array<std::uint8_t, RgbaBytes> Region{};
    std::array<std::int32_t, OptionCount> OptionValues{};
    std::array<std::array<std::uint8_t, RgbaBytes>, PlaneSlotCount> Planes{};
    PrgFile Prg{};
    RawFile Raw{};
};

ExchangeBuffers Buffers;
std::unique_ptr<ConverterState> State; // created by the first conversion

// The whole photo, as the page loaded it, and the canvas of its picture size (the photo itself at
// the actual size): what the crop window is placed on, as in vexlo and the window.
Picture Photo;
Picture Canvas;
bool CanvasIsPhoto = true;
std::string LastError;

// Two results of a view function: a size or a crop offset.
std::array<std::int32_t, 2> ViewValues{};
std::array<std::uint8_t, RgbaBytes> CropRgba{};

PicturePercent PercentOf(int percent) {
    return percent < 0 ? PicturePercent{} : PicturePercent{percent};
}

void AppendJsonString(std::string& json, std::string_view text) {
    json += '"';
    json += text; // our own names and captions: no quotes or backslashes to escape
    json += '"';
}

// The values of the options of `options`, in the order of the option table.
std::string OptionValuesJson(const ConversionOptions& options) {
    std::string json = "[";
    for (const ConversionOption& field : ConversionOptionTable) {
        if (json.size() > 1) json += ',';
        json += std::to_string(field.Read(options));
    }
    return json + "]";
}

// [{"name": ..., "pictureSize": percent or -1 (actual), "cropCentred": 0|1, "values": [...]}, ...],
// the default preset first.
std::string DescribePresets() {
    std::string json = "[";
    const auto add = [&json](const Preset& preset) {
        if (json.size() > 1) json += ',';
        json += "{\"name\":";
        AppendJsonString(json, preset.Name);
        json += ",\"pictureSize\":" + std::to_string(preset.PictureSize.value_or(-1)) +
                ",\"cropCentred\":" + std::to_string(preset.CropCentred ? 1 : 0) +
                ",\"values\":" + OptionValuesJson(preset.Options) + "}";
    };
    add(DefaultPreset);
    for (const Preset* preset : Presets)
        if (preset != &DefaultPreset) add(*preset);
    return json + "]";
}

// [{"name": ..., "caption": ..., "kind": "choice"|"flag"|"number", "default": ..., ...}, ...], a
// flag with "inverted" (its control is ticked while the option is off), a YUV option with "yuv"
// (no effect with the fitted dither): the defaults are
// those of the window's first settings (ConversionOptions{}); the presets say where the page starts.
std::string DescribeOptions() {
    const ConversionOptions defaults{};
    std::string json = "[";
    for (const ConversionOption& field : ConversionOptionTable) {
        if (json.size() > 1) json += ',';
        json += "{\"name\":";
        AppendJsonString(json, field.Name);
        json += ",\"caption\":";
        AppendJsonString(json, field.Caption);
        if (field.YuvMeasure) json += ",\"yuv\":true";
        const int defaultValue = field.Read(defaults);
        switch (field.Kind) {
        case OptionKind::Choice:
            json += ",\"kind\":\"choice\",\"choices\":[";
            for (const OptionChoice& choice : field.Choices) {
                if (&choice != field.Choices.data()) json += ',';
                json += "{\"name\":";
                AppendJsonString(json, choice.Name);
                json += ",\"caption\":";
                AppendJsonString(json, choice.Caption);
                json += ",\"value\":" + std::to_string(choice.Value) + "}";
            }
            json += "],\"default\":" + std::to_string(defaultValue);
            break;
        case OptionKind::Flag:
            json += ",\"kind\":\"flag\",\"inverted\":" + std::string(field.Negated ? "true" : "false") +
                    ",\"default\":" + std::to_string(defaultValue);
            break;
        case OptionKind::Number:
            json += ",\"kind\":\"number\",\"minimum\":" + std::to_string(field.Minimum) +
                    ",\"maximum\":" + std::to_string(field.Maximum) +
                    ",\"default\":" + std::to_string(defaultValue);
            break;
        }
        json += '}';
    }
    return json + "]";
}

// The same fresh start as `vexlo convert` gives every picture: a new state with a black crop.
void ResetToFreshState() {
    if (!State) {
        State = std::make_unique<ConverterState>();
        return;
    }
    std::destroy_at(State.get());
    std::construct_at(State.get());
}

// Loads the region into the state as Open would, which draws it into the crop at (0, 0): the
// crop the whole picture gives at the region's place. The pixels go into the fresh state's own
// black picture (144 x 168, the largest region).
void LoadRegion(int width, int height) {
    Picture region = std::move(State->SourcePicture);
    region.Width = width;
    region.Height = height;
    region.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::uint8_t* rgba = Buffers.Region.data();
    for (RGB24& pixel : region.Pixels) {
        pixel = PackRgb(rgba[0], rgba[1], rgba[2]);
        rgba += 4;
    }
    ApplyLoadedPicture(*State, std::move(region));
}

void PlaneToRgba(const Plane& plane, std::array<std::uint8_t, RgbaBytes>& rgba) {
    for (int i = 0; i < PicturePixels; ++i) {
        const auto colour = static_cast<RGB24>(plane[static_cast<std::size_t>(i)]);
        std::uint8_t* pixel = rgba.data() + static_cast<std::size_t>(i) * 4;
        pixel[0] = static_cast<std::uint8_t>(RedOf(colour));
        pixel[1] = static_cast<std::uint8_t>(GreenOf(colour));
        pixel[2] = static_cast<std::uint8_t>(BlueOf(colour));
        pixel[3] = 0xFF;
    }
}

// The options in OptionValues().
ConversionOptions OptionsGiven() {
    ConversionOptions options;
    for (std::size_t i = 0; i < OptionCount; ++i)
        ConversionOptionTable[i].Write(options, Buffers.OptionValues[i]);
    return options;
}

// Runs Process on the state's crop and hands out its results. Returns the overlay colour, or -1
// after a preview-only run, which makes only the C64 colours.
int ProcessLoaded(const ConversionOptions& options) {
    NullProgressReporter quiet;
    NullPreviewDisplay noDisplay;
    RunProcess(*State, options, quiet, noDisplay);
    PlaneToRgba(State->C64ColourPlane, Buffers.Planes[C64Colours]);
    if (options.PreviewOnly) return -1;
    PlaneToRgba(State->HiresLayerPlane, Buffers.Planes[HiresLayer]);
    PlaneToRgba(State->OverlayLayerPlane, Buffers.Planes[OverlayLayer]);
    PlaneToRgba(State->FinalPlane, Buffers.Planes[FinalPicture]);
    BuildPrgFile(State->Memory, State->TemplateOverlayColour, Buffers.Prg);
    std::copy(State->RawBuffer.begin(), State->RawBuffer.end(), Buffers.Raw.begin());
    return State->TemplateOverlayColour;
}

} // namespace
} // namespace vexlo::web

// The functions the JavaScript side calls. Sizes and values are checked there.
extern "C" {

using namespace vexlo;
using namespace vexlo::web;

EMSCRIPTEN_KEEPALIVE const char* OptionDescription() {
    static const std::string description = DescribeOptions();
    return description.c_str();
}

EMSCRIPTEN_KEEPALIVE std::int32_t* OptionValues() {
    return Buffers.OptionValues.data();
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* RegionPixels() {
    return Buffers.Region.data();
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* PlanePixels(int slot) {
    return Buffers.Planes[static_cast<std::size_t>(slot)].data();
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* PrgBytes() {
    return Buffers.Prg.data();
}
EMSCRIPTEN_KEEPALIVE int PrgSize() {
    return PrgFileSize;
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* RawBytes() {
    return Buffers.Raw.data();
}
EMSCRIPTEN_KEEPALIVE int RawSize() {
    return RawFileSize;
}

EMSCRIPTEN_KEEPALIVE const char* PresetDescription() {
    static const std::string description = DescribePresets();
    return description.c_str();
}

EMSCRIPTEN_KEEPALIVE std::int32_t* ViewResult() {
    return ViewValues.data();
}

// The view model (core/picture_view.h) for a width x height photo; a percent below 0 stands for
// the actual size. Each writes its two values into ViewResult().
EMSCRIPTEN_KEEPALIVE void ViewCanvas(int width, int height, int percent) {
    const FittedSize canvas = CanvasAt(width, height, PercentOf(percent));
    ViewValues = {canvas.Width, canvas.Height};
}
EMSCRIPTEN_KEEPALIVE void ViewStartingCrop(int width, int height, int percent, int centredAtActualSize) {
    const PicturePercent size = PercentOf(percent);
    const CropOffset crop = CropStartsCentred(size, centredAtActualSize != 0)
                                ? CentredCrop(CanvasAt(width, height, size))
                                : CropOffset{};
    ViewValues = {crop.Left, crop.Top};
}
EMSCRIPTEN_KEEPALIVE void ViewCropAfterSizeChange(int width, int height, int oldPercent, int left, int top,
                                                  int newPercent) {
    const CropOffset crop = CropAfterSizeChange(ScaledSize(width, height, PercentOf(oldPercent)), {left, top},
                                                ScaledSize(width, height, PercentOf(newPercent)));
    ViewValues = {crop.Left, crop.Top};
}

// The photo's pixels: width x height 32-bit words that the JavaScript side fills with its RGBA bytes,
// read by LoadPhoto. Null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE std::uint8_t* PhotoPixels(int width, int height) {
    Canvas = Picture{};
    CanvasIsPhoto = true;
    Photo = Picture{};
    try {
        Photo.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Photo.Width = width;
    Photo.Height = height;
    return reinterpret_cast<std::uint8_t*>(Photo.Pixels.data());
}

// Turns the RGBA bytes written to PhotoPixels() into the picture's 0x00RRGGBB words, in place.
EMSCRIPTEN_KEEPALIVE void LoadPhoto() {
    for (RGB24& pixel : Photo.Pixels) {
        const auto* rgba = reinterpret_cast<const std::uint8_t*>(&pixel);
        pixel = PackRgb(rgba[0], rgba[1], rgba[2]);
    }
}

// Puts the photo at a picture size under the crop window: returns 1, with the canvas's size in
// ViewResult(), or 0 with the reason in LastErrorText().
EMSCRIPTEN_KEEPALIVE int SizePhoto(int percent) {
    Canvas = Picture{};
    CanvasIsPhoto = percent < 0;
    if (!CanvasIsPhoto) {
        Result<Picture> fitted = ScaleOntoCanvas(Photo, percent);
        if (!fitted) {
            LastError = fitted.error();
            CanvasIsPhoto = true;
            return 0;
        }
        Canvas = std::move(*fitted);
    }
    const Picture& shown = CanvasIsPhoto ? Photo : Canvas;
    ViewValues = {shown.Width, shown.Height};
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* LastErrorText() {
    return LastError.c_str();
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* CropRgbaPixels() {
    return CropRgba.data();
}

// Only the crop at (left, top) of the canvas into CropRgbaPixels(), black where the canvas does not
// reach: the picture under the window while a conversion waits.
EMSCRIPTEN_KEEPALIVE void ShowCropAt(int left, int top) {
    const Picture& canvas = CanvasIsPhoto ? Photo : Canvas;
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const int column = left + x, row = top + y;
            const bool inside = column >= 0 && row >= 0 && column < canvas.Width && row < canvas.Height;
            const RGB24 colour =
                inside
                    ? canvas.Pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.Width) +
                                    static_cast<std::size_t>(column)]
                    : 0;
            std::uint8_t* pixel = CropRgba.data() + (static_cast<std::size_t>(y) * PictureColumns + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(RedOf(colour));
            pixel[1] = static_cast<std::uint8_t>(GreenOf(colour));
            pixel[2] = static_cast<std::uint8_t>(BlueOf(colour));
            pixel[3] = 0xFF;
        }
}

// Converts the crop at picture column `left`, row `top` of the canvas (checked on the JavaScript
// side), as vexlo does after loading and sizing a picture; the crop itself goes to CropRgbaPixels().
// Returns what ConvertRegion returns.
EMSCRIPTEN_KEEPALIVE int ConvertPhotoAt(int left, int top) {
    const ConversionOptions options = OptionsGiven();
    ShowCropAt(left, top); // the pixels PlaceCrop draws
    ResetToFreshState();
    Picture& canvas = CanvasIsPhoto ? Photo : Canvas;
    ApplyLoadedPicture(*State, std::move(canvas));
    PlaceCrop(*State, left, top);
    const int overlayColour = ProcessLoaded(options);
    canvas = std::move(State->SourcePicture); // kept for the next crop
    return overlayColour;
}

// Converts the width x height region (at most 144 x 168) with the options in OptionValues().
// Returns the overlay colour, or -1 after a preview-only run, which makes only the C64 colours.
EMSCRIPTEN_KEEPALIVE int ConvertRegion(int width, int height) {
    const ConversionOptions options = OptionsGiven();
    ResetToFreshState();
    LoadRegion(width, height);
    return ProcessLoaded(options);
}

// The PNG file vexlo writes of the 144 x 168 RGBA picture in RegionPixels() (alpha ignored), each
// pixel repeated scale x scale times: {address, size} of the bytes, valid until the next call, or
// null for a scale vexlo does not write.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* EncodePng(int scale) {
    static std::vector<std::uint8_t> png;
    static std::array<std::uint32_t, 2> location;
    if (scale < MinimumPngScale || scale > MaximumPngScale) return nullptr;
    const auto picture = std::make_unique<Plane>();
    const std::uint8_t* rgba = Buffers.Region.data();
    for (int i = 0; i < PicturePixels; ++i, rgba += 4)
        (*picture)[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(PackRgb(rgba[0], rgba[1], rgba[2]));
    png = EncodePlanePng(*picture, scale);
    location = {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(png.data())),
                static_cast<std::uint32_t>(png.size())};
    return location.data();
}

} // extern "C"
