/*
 * Sets up a converter state whose source picture has the fixed column and row counts, with every
 * pixel zero.
 */
#include "app/core/converter.h"

namespace vexlo {

ConverterState::ConverterState() {
    SourcePicture.Width = PictureColumns;
    SourcePicture.Height = PictureRows;
    SourcePicture.Pixels.assign(PicturePixels, 0);
}

void RunProcess(ConverterState&, const ConversionOptions&, ProgressReporter&, PreviewDisplay&) {}

} // namespace vexlo
