#include "io/imaging/qt_imaging.h"

namespace vexlo {

const ImagingFunctions& QtImaging() {
    static constexpr ImagingFunctions functions{&DecodeQtPictureFile, &DecodeQtPictureBytes};
    return functions;
}
} // namespace vexlo
