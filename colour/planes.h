#pragma once
// The fixed picture geometry and the working planes every stage shares.

#include <array>
#include <cstdint>

namespace vexlo {

constexpr int PictureColumns = 144;                         // x = 0..143
constexpr int PictureRows = 168;                            // y = 0..167
constexpr int PicturePixels = PictureColumns * PictureRows; // 24192
constexpr int PlaneEntries = 0x8000; // the planes are longer than the picture; see the error spill
constexpr int CellWidth = 8;
constexpr int CellsPerRow = PictureColumns / CellWidth; // 18
constexpr int CellCount = CellsPerRow * PictureRows;    // 3024

// A colour word 0x00RRGGBB.
using RGB24 = std::uint32_t;

// Pixel (x, y) is entry y * 144 + x; entries 24192 and up are a tail that is never shown.
using Plane = std::array<std::int32_t, PlaneEntries>;

// The 144 x 168 crop the conversion starts from, pixel (x, y) at entry y * 144 + x.
using CropPixels = std::array<RGB24, PicturePixels>;

// The red, green and blue planes, which channel separation fills and the dithers change in place.
struct ChannelPlanes {
    Plane& Red;
    Plane& Green;
    Plane& Blue;
};

constexpr int PlaneIndex(int x, int y) {
    return y * PictureColumns + x;
}

constexpr RGB24 PackRgb(int red, int green, int blue) {
    return (static_cast<RGB24>(red & 0xFF) << 16) | (static_cast<RGB24>(green & 0xFF) << 8) |
           static_cast<RGB24>(blue & 0xFF);
}
constexpr int RedOf(RGB24 colour) {
    return static_cast<int>((colour >> 16) & 0xFF);
}
constexpr int GreenOf(RGB24 colour) {
    return static_cast<int>((colour >> 8) & 0xFF);
}
constexpr int BlueOf(RGB24 colour) {
    return static_cast<int>(colour & 0xFF);
}

// Colour of pixel i from the three channel planes, from the low 8 bits of each entry.
inline RGB24 PlaneColour(const Plane& red, const Plane& green, const Plane& blue, int i) {
    return PackRgb(red[i], green[i], blue[i]);
}

} // namespace vexlo
