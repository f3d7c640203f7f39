#pragma once
// The command line's picture functions: Qt's, from the module libvexlo-imaging.so, loaded the
// first time one of them is called. The module lies beside the program in the build tree, and in
// VEXLO_MODULE_DIR (relative to the program) once installed.

#include "io/imaging_functions.h"

namespace vexlo::cli {

// Each of its functions throws std::runtime_error when the module cannot be loaded.
const ImagingFunctions& ImagingModule();

} // namespace vexlo::cli
