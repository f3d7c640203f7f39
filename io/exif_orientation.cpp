#include "io/exif_orientation.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace vexlo {

namespace {

// The Exif block: "Exif\0\0", then a TIFF header ("II" little-endian or "MM" big-endian, 42, the
// offset of IFD0 from the header), then IFD0: an entry count and 12-byte entries of tag, type,
// count and a 4-byte value (a SHORT sits in its first two bytes).
constexpr std::uint8_t ExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t TiffHeaderSize = 8;
constexpr std::size_t IfdEntrySize = 12;
constexpr unsigned OrientationTag = 0x0112;
constexpr unsigned ShortType = 3;

class TiffReader {
  public:
    TiffReader(std::span<const std::uint8_t> tiff, bool bigEndian) : tiff_(tiff), bigEndian_(bigEndian) {}

    bool Has(std::size_t offset, std::size_t size) const {
        return offset <= tiff_.size() && size <= tiff_.size() - offset;
    }
    // Only after Has(offset, 2) or Has(offset, 4).
    unsigned Short(std::size_t offset) const {
        const unsigned a = tiff_[offset], b = tiff_[offset + 1];
        return bigEndian_ ? a << 8 | b : b << 8 | a;
    }
    std::uint32_t Long(std::size_t offset) const {
        const std::uint32_t first = Short(offset), second = Short(offset + 2);
        return bigEndian_ ? first << 16 | second : second << 16 | first;
    }

  private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_;
};

// Stored pixel (x, y) of upright pixel (x', y'), for a stored picture of width x height.
std::pair<int, int> StoredPixel(int orientation, int uprightX, int uprightY, int width, int height) {
    switch (orientation) {
    case 2:
        return {width - 1 - uprightX, uprightY};
    case 3:
        return {width - 1 - uprightX, height - 1 - uprightY};
    case 4:
        return {uprightX, height - 1 - uprightY};
    case 5:
        return {uprightY, uprightX};
    case 6:
        return {uprightY, height - 1 - uprightX};
    case 7:
        return {width - 1 - uprightY, height - 1 - uprightX};
    case 8:
        return {width - 1 - uprightY, uprightX};
    default:
        return {uprightX, uprightY};
    }
}

} // namespace

bool HoldsExifBlock(std::span<const std::uint8_t> segment) {
    return segment.size() >= sizeof ExifHeader &&
           std::equal(std::begin(ExifHeader), std::end(ExifHeader), segment.begin());
}

int ExifOrientationOf(std::span<const std::uint8_t> segment) {
    if (!HoldsExifBlock(segment)) return NoExifOrientation;
    const std::span<const std::uint8_t> tiff = segment.subspan(sizeof ExifHeader);
    if (tiff.size() < TiffHeaderSize) return NoExifOrientation;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return NoExifOrientation;
    const TiffReader reader(tiff, bigEndian);
    if (reader.Short(2) != 42) return NoExifOrientation;

    const std::uint32_t ifd = reader.Long(4);
    if (!reader.Has(ifd, 2)) return NoExifOrientation;
    const unsigned entries = reader.Short(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * IfdEntrySize;
        if (!reader.Has(entry, IfdEntrySize)) return NoExifOrientation;
        if (reader.Short(entry) != OrientationTag) continue;
        if (reader.Short(entry + 2) != ShortType || reader.Long(entry + 4) != 1) return NoExifOrientation;
        const unsigned value = reader.Short(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : NoExifOrientation;
    }
    return NoExifOrientation;
}

Picture OrientUpright(const Picture& stored, int orientation) {
    Picture upright;
    upright.Width = SwapsSides(orientation) ? stored.Height : stored.Width;
    upright.Height = SwapsSides(orientation) ? stored.Width : stored.Height;
    upright.Pixels.resize(stored.Pixels.size());
    const auto storedIndex = [&](int x, int y) {
        const auto [storedX, storedY] = StoredPixel(orientation, x, y, stored.Width, stored.Height);
        return static_cast<std::ptrdiff_t>(storedY) * stored.Width + storedX;
    };
    // Along an upright row the stored pixels lie at equal steps: along a stored row or column.
    const std::ptrdiff_t step = upright.Width > 1 ? storedIndex(1, 0) - storedIndex(0, 0) : 0;
    for (int y = 0; y < upright.Height; ++y) {
        RGB24* row = &upright.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(upright.Width)];
        const std::ptrdiff_t first = storedIndex(0, y);
        for (int x = 0; x < upright.Width; ++x)
            row[x] = stored.Pixels[static_cast<std::size_t>(first + x * step)];
    }
    return upright;
}

PictureRegion StoredRegionOf(const PictureRegion& upright, int orientation, int storedWidth,
                             int storedHeight) {
    assert(upright.Width > 0 && upright.Height > 0);
    const auto [x0, y0] = StoredPixel(orientation, upright.Left, upright.Top, storedWidth, storedHeight);
    const auto [x1, y1] = StoredPixel(orientation, upright.Left + upright.Width - 1,
                                      upright.Top + upright.Height - 1, storedWidth, storedHeight);
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

} // namespace vexlo
