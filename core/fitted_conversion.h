#pragma once
// The fitted dither's part of the Process run, on the converter state (the work itself is in
// hifli/fitted_dither.h).

namespace vexlo {

struct ConverterState;
struct ConversionOptions;
class ProgressReporter;
class PreviewDisplay;

// After SeparateChannels: fits the hires FLI picture to the channel planes and puts it into
// C64ColourPlane, which so shows what the C64 will show. In a full run each overlay colour's trial
// picture is shown in FinalPlane (Image3) on the way, as ConvertHiFli's trial passes are; a
// "Preview Only" run leaves FinalPlane alone.
void FittedDither(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                  PreviewDisplay& display);

// The rest of a full run, in place of ConvertHiFli: the fitted picture rendered into FinalPlane,
// the two layers and the memory image, the overlay colour into the .prg template, the video bank
// into RawBuffer, the three previews, and ConversionReady.
void ConvertFittedHiFli(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter,
                        PreviewDisplay& display);

} // namespace vexlo
