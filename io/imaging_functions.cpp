#include "io/imaging_functions.h"

#include <stdexcept>

namespace vexlo {

namespace {

const ImagingFunctions* installed = nullptr;

} // namespace

void InstallImaging(const ImagingFunctions& functions) {
    installed = &functions;
}

const ImagingFunctions& Imaging() {
    if (installed == nullptr) throw std::logic_error("no picture functions installed for BMP and PNG");
    return *installed;
}

} // namespace vexlo
