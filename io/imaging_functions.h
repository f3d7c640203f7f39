#pragma once
// The picture work that needs Qt (BMP and PNG reading) as a table of functions, so that this
// library links no Qt. Each program installs a table at its start: the window, the tests and the
// tools the one of QtImaging (library vexlo_imaging); the command line one that loads the module
// libvexlo-imaging.so the first time a BMP or PNG picture asks for it, because loading Qt's
// libraries takes longer than a whole conversion. PNG writing needs no Qt (io/plane_png.h).

#include "core/result.h"
#include "io/picture_loader.h"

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

// Once, at the start of the program, before any picture work and any thread.
void InstallImaging(const ImagingFunctions& functions);

// The installed table. Throws std::logic_error when the program has installed none.
const ImagingFunctions& Imaging();

} // namespace vexlo
