/*
 * Runs the fitted dither on the converter state in two steps. FittedDither fits the picture into
 * state.HiFli.Fitted.Best and draws it into C64ColourPlane. ConvertFittedHiFli then renders that
 * same Best into the final plane, the layers and memory, and publishes the results. It must
 * therefore run after FittedDither.
 */
#include "core/fitted_conversion.h"

#include "core/converter.h"
#include "hifli/fitted_dither.h"
#include "hifli/hifli.h"

#include <algorithm>
#include <string>

namespace vexlo {

void FittedDither(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                  PreviewDisplay& display) {
    fitted::Scratch& scratch = state.HiFli.Fitted;
    // A preview-only run passes no final plane, so no trial pictures are drawn into FinalPlane.
    fitted::FitPicture(state.RedPlane, state.GreenPlane, state.BluePlane, options.Palette, scratch, reporter, display,
                       options.PreviewOnly ? nullptr : &state.FinalPlane);
    fitted::DrawPicture(scratch.Best, options.Palette, state.C64ColourPlane);
}

void ConvertFittedHiFli(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                        PreviewDisplay& display) {
    const fitted::FittedPicture& picture = state.HiFli.Fitted.Best;
    reporter.SetStatusText(RenderingStatusPrefix + std::to_string(picture.Overlay));
    reporter.RefreshStatus();
    reporter.SetProgress(0);
    fitted::RenderPicture(picture, options.Palette, state.FinalPlane, state.OverlayLayerPlane,
                          state.HiresLayerPlane, state.Memory);
    state.TemplateOverlayColour = static_cast<std::uint8_t>(picture.Overlay);
    display.ShowFinalImage(state.FinalPlane);
    display.ShowOverlayLayer(state.OverlayLayerPlane);
    display.ShowHiresLayer(state.HiresLayerPlane);
    // The bank is copied after rendering, so RawBuffer holds this run's video memory.
    std::copy_n(state.Memory.begin() + VicBankStart, VicBankSize, state.RawBuffer.begin());
    // C64ColourPlane holds the final picture itself: its image error is 0.
    state.HiFli.PassTotal.fill(0);
    state.ConversionReady = 1;
}

} // namespace vexlo
