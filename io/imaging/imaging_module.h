#pragma once
// The module libvexlo-imaging.so: Qt's picture functions (QtImaging) for the command line, which
// loads it the first time a BMP or PNG picture asks for it.
//
// No exception crosses the module's table: the command line carries its own copy of the C++
// runtime, the module uses Qt's. Each function returns what it threw as a failure.

#include "io/imaging_functions.h"

namespace vexlo {

// What a module function returns for an exception it caught: this text, then the exception's.
constexpr char ImagingExceptionPrefix[] = "exception in the picture module: ";

// The module's one exported symbol, a function returning its table (const ImagingFunctions*).
constexpr char ImagingModuleEntry[] = "vexlo_imaging_functions";
constexpr char ImagingModuleFile[] = "libvexlo-imaging.so";

} // namespace vexlo
