/*
 * Holds one process-wide pointer to an installed table; Imaging uses the program's table while
 * none is installed.
 */
#include "io/imaging_functions.h"

namespace vexlo {

namespace {

const ImagingFunctions* installed = nullptr;

} // namespace

void InstallImaging(const ImagingFunctions& functions) {
    installed = &functions;
}

const ImagingFunctions& Imaging() {
    return installed != nullptr ? *installed : ProgramImaging();
}

} // namespace vexlo
