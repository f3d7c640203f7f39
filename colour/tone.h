#pragma once
// Channel separation: the crop into the red, green and blue planes, with the five tone settings.

namespace vexlo {

struct ConverterState;
struct ConversionOptions;
class ProgressReporter;

inline constexpr char SeparatingStatusText[] = "Seperating R,G,B channels                  ";

// Offsets and brightness add up first, then the contrast factor acts around 128; clamped to 0..255.
constexpr int AdjustTone(int channel, int offset, int brightness, int contrast) {
    const int shifted = channel + offset + brightness - 128;
    int value = (shifted * (contrast + 100)) / 100 + 128; // truncates toward zero
    if (value > 255) value = 255;
    if (value < 0) value = 0;
    return value;
}

void SeparateChannels(ConverterState& state, const ConversionOptions& options, ProgressReporter& reporter);

} // namespace vexlo
