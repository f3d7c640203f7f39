#pragma once
// Channel separation: the crop into the red, green and blue planes, with the five tone settings.

#include "colour/planes.h"
#include "colour/reporting.h"

namespace vexlo {

// The five tone sliders, -256..256 each.
struct ToneSettings {
    int RedOffset = 0;
    int GreenOffset = 0;
    int BlueOffset = 0;
    int Brightness = 0;
    int Contrast = 0;
};

// Offsets and brightness add up first, then the contrast factor acts around 128; clamped to 0..255.
constexpr int AdjustTone(int channel, int offset, int brightness, int contrast) {
    const int shifted = channel + offset + brightness - 128;
    int value = (shifted * (contrast + 100)) / 100 + 128; // truncates toward zero
    if (value > 255) value = 255;
    if (value < 0) value = 0;
    return value;
}

void SeparateChannels(const CropPixels& crop, const ToneSettings& tone, ChannelPlanes planes,
                      ProgressReporter& reporter);

} // namespace vexlo
