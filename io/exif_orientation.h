#pragma once
// A camera's Exif Orientation tag and turning a picture upright by it. A camera stores the pixels
// as the sensor read them and writes down in the Exif block how to turn them for viewing.

#include "core/converter.h"
#include "scaling/picture_region.h"

#include <cstdint>
#include <span>

namespace vexlo {

// The tag's values (TIFF 6.0, Orientation): where the stored picture's row 0 and column 0 belong.
// 1 upright; 2 mirrored left to right; 3 turned 180 degrees; 4 mirrored top to bottom; 5
// transposed; 6 to be turned 90 degrees clockwise; 7 transversed; 8 to be turned 90 degrees
// anticlockwise. 0 stands for no tag (or a value outside 1..8), which means upright.
constexpr int NoExifOrientation = 0;
constexpr int UprightOrientation = 1;

// The Orientation in IFD0 of an APP1 segment's contents (after the marker and the length): "Exif",
// two zero bytes and a TIFF structure in either byte order. Any other segment, or damage anywhere
// on the way, gives NoExifOrientation; nothing outside `segment` is read.
int ExifOrientationOf(std::span<const std::uint8_t> segment);

// Whether an APP1 segment's contents begin as an Exif block ("Exif" and two zero bytes).
bool HoldsExifBlock(std::span<const std::uint8_t> segment);

// Whether the orientation turns the picture's sides: 5 to 8 swap width and height.
constexpr bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The stored picture turned upright.
Picture OrientUpright(const Picture& stored, int orientation);

// The stored pixels that make up a region of the upright picture, for a stored picture of
// storedWidth x storedHeight. OrientUpright of those pixels gives the region.
PictureRegion StoredRegionOf(const PictureRegion& upright, int orientation, int storedWidth,
                             int storedHeight);

} // namespace vexlo
