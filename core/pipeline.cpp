#include "core/converter.h"
#include "colour/dither.h"
#include "colour/tone.h"
#include "core/fitted_conversion.h"
#include "hifli/hifli.h"

namespace vexlo {

inline constexpr char PreviewOnlyStatusText[] = "C64 color conversion only  ";
inline constexpr char ProcessedStatusText[] = "Processed                  ";

ConverterState::ConverterState() {
    SourcePicture.Width = PictureColumns;
    SourcePicture.Height = PictureRows;
    SourcePicture.Pixels.assign(PicturePixels, 0);
}

void RunProcess(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                PreviewDisplay& display) {
    SeparateChannels(state, options, reporter);
    switch (options.DitherMode) {
    case DitherMode::Custom:
        ErrorDiffusionDither(state, options, reporter);
        break;
    case DitherMode::Ordered1:
    case DitherMode::Ordered2:
        OrderedDither(state, options, reporter);
        break;
    case DitherMode::None:
        break;
    case DitherMode::Fitted:
        FittedDither(state, options, reporter, display); // fits the picture, no mapping of its own
        break;
    }
    if (options.DitherMode != DitherMode::Fitted) MapToC64Colours(state, options, reporter);
    display.ShowC64Image(state.C64ColourPlane);

    if (options.PreviewOnly) {
        display.ClearPreviews();
        display.ShowC64Image(state.C64ColourPlane);
        reporter.SetStatusText(PreviewOnlyStatusText);
        return;
    }
    if (options.DitherMode == DitherMode::Fitted) ConvertFittedHiFli(state, options, reporter, display);
    else ConvertHiFli(state, options, reporter, display);
    reporter.SetStatusText(ProcessedStatusText);
}

} // namespace vexlo
