#pragma once
// The vexlo command line that converts like the window does with its current settings: the same
// picture size, crop, tone settings, options and dither give the same bytes.

#include "core/converter.h"

#include <QString>

#include <optional>

namespace vexlo {

struct WindowConversion {
    QString Path;                    // the picture file as it was opened
    std::optional<int> FitPercent;   // the picture size, 0..100; nothing for the actual size
    int CropLeft = 0;                // the crop's offsets on the (scaled) picture
    int CropTop = 0;
    ConversionOptions Options;
};

// "vexlo convert PATH" and the options that differ from vexlo's defaults. With a picture size the
// crop is always given (vexlo centres it otherwise). The path is quoted for a POSIX shell where it
// needs it.
QString EquivalentCommandLine(const WindowConversion& conversion);

} // namespace vexlo
