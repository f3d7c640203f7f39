#pragma once
// A plain, line-by-line version of the hires FLI conversion: every distance worked out from the
// colours each time, every cell fitted for every overlay colour. Slow and obviously right; the fast
// conversion must give exactly the same planes, memory, status and progress, in every palette.

#include "hifli/hifli.h"

namespace vexlo::reference {

std::uint32_t Distance(bool yuv, RGB24 a, RGB24 b);
std::uint32_t CellError(const Plane& c64Colours, int a, int b, int overlay, int x, int y, bool yuv,
                        const PaletteColours& palette = C64Palette);
void RenderCell(const Plane& c64Colours, HiFliPicture picture, int a, int b, int overlay, int x, int y,
                bool yuv, const PaletteColours& palette = C64Palette);
std::uint32_t ImageError(const Plane& c64Colours, const Plane& finalPicture, bool yuv);
int ConvertHiFli(const Plane& c64Colours, bool yuv, PaletteChoice palette, HiFliPicture picture,
                 ProgressReporter& reporter, PreviewDisplay& display);

} // namespace vexlo::reference
