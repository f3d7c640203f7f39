#include "scaling/size_limit.h"

#include <cmath>
#include <cstdio>

namespace vexlo {

namespace {

// Bytes in GiB when the limit is a GiB or more, else in MiB. Whole units from 10 up ("16 GiB"),
// tenths below ("1.1 GiB"), rounded up so that a size over the limit never reads as the limit.
std::string SizeText(double bytes, std::int64_t byteLimit) {
    const bool gib = byteLimit >= (std::int64_t{1} << 30);
    const double unit = static_cast<double>(std::int64_t{1} << (gib ? 30 : 20));
    const double tenths = std::ceil(bytes / unit * 10.0 - 1e-9);
    const double wholeUnits = std::round(tenths / 10.0);
    const bool whole = std::fmod(tenths, 10.0) == 0.0 ||
                       (tenths >= 100.0 && wholeUnits * unit > static_cast<double>(byteLimit));
    char text[64];
    if (whole)
        std::snprintf(text, sizeof text, "%.0f %s", wholeUnits, gib ? "GiB" : "MiB");
    else
        std::snprintf(text, sizeof text, "%.1f %s", tenths / 10.0, gib ? "GiB" : "MiB");
    return text;
}

} // namespace

std::string PictureLimitText(std::int64_t byteLimit) {
    return SizeText(static_cast<double>(byteLimit), byteLimit);
}

Result<void> CheckPictureLimit(std::int64_t width, std::int64_t height, std::int64_t byteLimit) {
    if (width <= 0 || height <= 0)
        return Result<void>::Failure("invalid picture size: " + std::to_string(width) + " x " +
                                     std::to_string(height) + " pixels");
    // Division keeps the test free of overflow for any width and height.
    if (width > byteLimit / PictureBytesPerPixel / height) {
        const double bytes = static_cast<double>(width) * static_cast<double>(height) *
                             static_cast<double>(PictureBytesPerPixel);
        return Result<void>::Failure("picture too large: " + std::to_string(width) + " x " +
                                     std::to_string(height) + " pixels need " + SizeText(bytes, byteLimit) +
                                     " (limit " + PictureLimitText(byteLimit) + ")");
    }
    return {};
}

} // namespace vexlo
