// The Qt half of the command line, built as a module that vexlo loads on demand.

#include "app/io/imaging/imaging_module.h"
#include "app/io/png_output.h"

extern "C" __attribute__((visibility("default"))) const vexlo::ImagingFunctions* vexlo_imaging_functions() {
    static const vexlo::ImagingFunctions functions{&vexlo::DecodeQtPictureFile, &vexlo::DecodeQtPictureBytes,
                                                   &vexlo::EncodePlanePng, &vexlo::FitPicture};
    return &functions;
}
