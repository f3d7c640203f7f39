#pragma once
// What a decoder gives: the picture with what it got past, and the file types it tells apart.

#include "core/converter.h"

#include <string>

namespace vexlo {

enum class PictureType { None, Jpeg, Bmp, Png };

// A JPEG's Exif Orientation tag and what the decoder did with it. Every JPEG that has one is turned
// upright by it, JFIF or not; one without it (or with tag 1) keeps its pixels exactly as stored.
struct JpegOrientation {
    int ExifTag = 0;      // 1..8, 0 when the file has none (or an invalid one)
    bool Applied = false; // the tag was followed (nothing to turn for tag 1)
};

struct DecodedPicture {
    vexlo::Picture Picture;
    std::string Warning; // recoverable damage the decoder got past (e.g. a truncated JPEG); else empty
    JpegOrientation Orientation; // JPEG only
};

} // namespace vexlo
