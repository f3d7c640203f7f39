#pragma once
// The vexlo command line that converts like the window does with its current settings: the same
// picture size, crop, tone settings, options and dither give the same bytes.

#include "core/converter.h"
#include "core/picture_view.h"

#include <QString>

namespace vexlo {

struct WindowConversion {
    QString Path;              // the picture file as it was opened
    PicturePercent FitPercent; // the picture size, 0..100; nothing for the actual size
    FittedSize Canvas;         // what the crop lies on at that size (the state's picture)
    int CropLeft = 0;          // the crop's offsets on the canvas
    int CropTop = 0;
    ConversionOptions Options;
};

// "vexlo convert PATH" and the options that differ from a preset's, from vexlo's default preset
// or, with "--preset NAME", from the one that needs the fewest words. The crop is given unless it
// lies where vexlo puts it by itself. The path is quoted for a POSIX shell where it needs it.
QString EquivalentCommandLine(const WindowConversion& conversion);

} // namespace vexlo
