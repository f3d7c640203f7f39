#include "colour/dither.h"
#include "colour/tone.h"
#include "core/converter.h"
#include "core/status_texts.h"
#include "hifli/fitted_dither.h"
#include "hifli/hifli.h"

#include <algorithm>

namespace vexlo {
namespace {

ToneSettings ToneOf(const ConversionOptions& options) {
    return {options.RedOffset, options.GreenOffset, options.BlueOffset, options.Brightness, options.Contrast};
}

} // namespace

ConverterState::ConverterState() {
    SourcePicture.Width = PictureColumns;
    SourcePicture.Height = PictureRows;
    SourcePicture.Pixels.assign(PicturePixels, 0);
}

void RunProcess(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                PreviewDisplay& display) {
    const ChannelPlanes channels{state.RedPlane, state.GreenPlane, state.BluePlane};
    const bool colourYuv = UsesYuvForColourReduction(options);
    SeparateChannels(state.SourceCrop, ToneOf(options), channels, reporter);
    switch (options.DitherMode) {
    case DitherMode::Custom:
        ErrorDiffusionDither(channels, colourYuv, options.Palette, reporter);
        break;
    case DitherMode::Ordered1:
    case DitherMode::Ordered2:
        OrderedDither(channels, options.DitherMode == DitherMode::Ordered1 ? 3 : 4, reporter);
        break;
    case DitherMode::None:
        break;
    case DitherMode::Fitted:
        // The fitted picture is its own C64 colour picture: no mapping. A full run shows each
        // overlay colour's trial picture as the other modes' trial passes do.
        fitted::FitPicture(state.RedPlane, state.GreenPlane, state.BluePlane, options.Palette,
                           state.HiFli.Fitted, reporter, display,
                           options.PreviewOnly || !display.ShowsTrialPictures() ? nullptr : &state.FinalPlane,
                           state.Worker.Get());
        fitted::DrawPicture(state.HiFli.Fitted.Best, options.Palette, state.C64ColourPlane);
        break;
    }
    if (options.DitherMode != DitherMode::Fitted)
        MapToC64Colours(state.RedPlane, state.GreenPlane, state.BluePlane, state.C64ColourPlane, colourYuv,
                        options.Palette, reporter);
    display.ShowC64Image(state.C64ColourPlane);

    if (options.PreviewOnly) {
        display.ClearPreviews();
        display.ShowC64Image(state.C64ColourPlane);
        reporter.SetStatusText(PreviewOnlyStatusText);
        return;
    }
    const HiFliPicture picture{state.FinalPlane, state.OverlayLayerPlane, state.HiresLayerPlane,
                               state.Memory};
    const int overlay = options.DitherMode == DitherMode::Fitted
                            ? RenderFittedHiFli(state.HiFli.Fitted.Best, options.Palette, picture,
                                                state.HiFli, reporter, display)
                            : ConvertHiFli(state.C64ColourPlane, options.YuvDistance, options.Palette,
                                           picture, state.HiFli, reporter, display);
    // What Save Raw and Save Prg write from now on.
    state.TemplateOverlayColour = static_cast<std::uint8_t>(overlay);
    std::copy_n(state.Memory.begin() + VicBankStart, VicBankSize, state.RawBuffer.begin());
    state.ConversionReady = 1;
    reporter.SetStatusText(ProcessedStatusText);
}

} // namespace vexlo
