#pragma once
// Qt's side of the picture work: QtGui's image reader for BMP and PNG, needing no application
// object. It is the table of every program that links this library (ProgramImaging): the window,
// the tests and the tools; the command line's module wraps it.

#include "io/imaging_functions.h"

namespace vexlo {

const ImagingFunctions& QtImaging();

// The table's functions. Every error message starts with the path or name as given.
Result<DecodedPicture> DecodeQtPictureFile(const std::string& path, PictureType type); // Bmp or Png
Result<DecodedPicture> DecodeQtPictureBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                            const std::string& name, std::int64_t byteLimit);

} // namespace vexlo
