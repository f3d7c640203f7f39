#pragma once
// Planes as PNG files, for sharing and for comparing conversions. vexlo's PNG outputs, the window's
// Export PNG and the web page's download all come from this one encoder, and the web module
// compiles this file as the native build does: stb_image_write's own deflate, no Qt, no zlib, so
// the same picture gives the same bytes everywhere. Pure: bytes in memory, no files.

#include "colour/planes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vexlo {

// Every PNG we write carries a tEXt chunk "Software" whose text is "vexlo" and the version, so that a
// later run knows the file for one of its own and may replace it (IsVexloPng, outputs/outputs.h).
inline constexpr std::string_view PngSoftwareKeyword = "Software";
inline constexpr std::string_view PngSoftwareName = "vexlo";

// The enlargements a PNG is written at (vexlo's --scale, the window's Export PNG 1x..8x).
constexpr int MinimumPngScale = 1;
constexpr int MaximumPngScale = 8;

// The 144 x 168 picture of the plane (entries 0x00RRGGBB) as an 8-bit RGB PNG, each pixel repeated
// scale x scale times: the signature, IHDR, the Software tEXt chunk, IDAT, IEND.
std::vector<std::uint8_t> EncodePlanePng(const Plane& plane, int scale);

// The text of that chunk: "vexlo" and the version the program was built as.
std::string_view PngSoftwareText();

} // namespace vexlo
