#pragma once
// The picture work that needs Qt (BMP and PNG reading, PNG writing, scaling) as a table of functions.
// The window and the tests link it directly. The command line leaves Qt out of its start-up, which
// costs more than a whole conversion: it loads this table from a module the first time a BMP or PNG
// picture, a PNG output or --fit asks for it.

#include "app/io/picture_fit.h"
#include "app/io/picture_loader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexlo {

struct ImagingFunctions {
    Result<DecodedPicture> (*DecodeFile)(const std::string& path, PictureType type);
    Result<DecodedPicture> (*DecodeBytes)(std::span<const std::uint8_t> bytes, PictureType type,
                                          const std::string& name, std::int64_t byteLimit);
    std::vector<std::uint8_t> (*EncodePng)(const Plane& plane, int scale);
    Result<Picture> (*Fit)(const Picture& picture, FitMode mode);
};

// The module's one exported symbol.
constexpr char ImagingModuleEntry[] = "vexlo_imaging_functions";
constexpr char ImagingModuleFile[] = "libvexlo-imaging.so";

} // namespace vexlo
