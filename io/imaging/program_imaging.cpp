// Qt's table as the program's picture functions (io/imaging_functions.h). Compiled into every
// program that links vexlo_imaging, so that the linker has it whatever order the libraries come in.

#include "io/imaging/qt_imaging.h"

const vexlo::ImagingFunctions& vexlo::ProgramImaging() {
    return QtImaging();
}
