#pragma once
// The size limit of a decoded picture, checked from the file's header before anything is allocated.

#include "core/result.h"

#include <cstdint>
#include <string>

namespace vexlo {

// The largest picture we hold: its 32-bit form may use at most 1 GiB.
constexpr std::int64_t PictureByteLimit = std::int64_t{1} << 30;
constexpr std::int64_t PictureBytesPerPixel = 4;

// Fails, saying why, when a width x height picture cannot be loaded: no pixels, or its 32-bit form
// over `byteLimit`.
Result<void> CheckPictureLimit(std::int64_t width, std::int64_t height,
                               std::int64_t byteLimit = PictureByteLimit);

// A limit as the messages give it: "1 GiB", "16 MiB".
std::string PictureLimitText(std::int64_t byteLimit);

} // namespace vexlo
