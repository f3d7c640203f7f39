#include "io/imaging/qt_imaging.h"

namespace vexlo {

const ImagingFunctions& QtImaging() {
    static constexpr ImagingFunctions functions{
        &DecodeQtPictureFile,
        &DecodeQtPictureBytes,
        [](const Plane& plane, int scale) {
            return Result<std::vector<std::uint8_t>>(EncodePlanePngWithQt(plane, scale));
        },
    };
    return functions;
}

} // namespace vexlo
