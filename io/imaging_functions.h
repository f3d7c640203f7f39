#pragma once
// The picture work that needs Qt (BMP and PNG reading) as a table of functions, so that this
// library links no Qt. Each program links one table as ProgramImaging: the window, the tests and
// the tools the one of QtImaging (library vexlo_imaging); the command line one that loads the
// module libvexlo-imaging.so the first time a BMP or PNG picture asks for it, because loading Qt's
// libraries takes longer than a whole conversion. A program without a table does not link. PNG
// writing needs no Qt (outputs/plane_png.h).

#include "core/result.h"
#include "io/decoded_picture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexlo {

struct ImagingFunctions {
    Result<DecodedPicture> (*DecodeFile)(const std::string& path, PictureType type); // Bmp or Png
    Result<DecodedPicture> (*DecodeBytes)(std::span<const std::uint8_t> bytes, PictureType type,
                                          const std::string& name, std::int64_t byteLimit);
};

// The program's table, defined by the library or program that brings it (qt_imaging.cpp,
// cli/picture_module.cpp), not by this one.
const ImagingFunctions& ProgramImaging();

// Puts another table in the place of the program's (a test's recording one); no picture work or
// other thread may run meanwhile.
void InstallImaging(const ImagingFunctions& functions);

// The installed table, else the program's.
const ImagingFunctions& Imaging();

} // namespace vexlo
