/*
 * Fills the three channel planes from the crop. Each pixel's red, green and blue goes through
 * AdjustTone with its own offset and the shared brightness and contrast.
 */
#include "colour/tone.h"

#include "colour/status_texts.h"

namespace vexlo {

void SeparateChannels(const CropPixels& crop, const ToneSettings& tone, ChannelPlanes planes,
                      ProgressReporter& reporter) {
    reporter.SetStatusText(SeparatingStatusText);
    for (int y = 0; y < PictureRows; ++y) {
        // Progress counts rows 0..167 and is reset to 0 at the end, so the bar is empty between
        // stages.
        reporter.SetProgress(y);
        for (int x = 0; x < PictureColumns; ++x) {
            const int i = PlaneIndex(x, y);
            const RGB24 pixel = crop[i];
            planes.Red[i] = AdjustTone(RedOf(pixel), tone.RedOffset, tone.Brightness, tone.Contrast);
            planes.Green[i] = AdjustTone(GreenOf(pixel), tone.GreenOffset, tone.Brightness, tone.Contrast);
            planes.Blue[i] = AdjustTone(BlueOf(pixel), tone.BlueOffset, tone.Brightness, tone.Contrast);
        }
    }
    reporter.SetProgress(0);
}

} // namespace vexlo
