#pragma once
// The 16 C64 colours and the two colour distances every colour decision uses.

#include "colour/planes.h"

#include <array>
#include <cstdint>

namespace vexlo {

constexpr int PaletteSize = 16; // the C64's colours, codes 0 to 15

// Index = C64 colour code.
inline constexpr std::array<RGB24, PaletteSize> C64Palette = {
    0x000000, // black
    0xFFFFFF, // white
    0x7E352B, // red
    0x6EB7C1, // cyan
    0x7F3BA6, // purple
    0x5CA035, // green
    0x332799, // blue
    0xCBD765, // yellow
    0x85531C, // orange
    0x503C00, // brown
    0xB46B61, // light red
    0x4A4A4A, // dark grey
    0x757575, // grey
    0xA3E77C, // light green
    0x7064D6, // light blue
    0xA3A3A3, // light grey
};

struct Yuv {
    int Y = 0;
    int U = 0;
    int V = 0;
    friend constexpr bool operator==(const Yuv&, const Yuv&) = default;
};

// floor(numerator / 1000) for |numerator| < 1000 * 1000: shifted to a positive quotient, which
// truncation floors.
constexpr int FloorDivThousand(int numerator) {
    return (numerator + 1000 * 1000) / 1000 - 1000;
}

// Integer BT.601 studio-swing transform, floored: the decimal formula in floating point rounds
// some exact whole numbers down by one.
constexpr Yuv RgbToYuv(RGB24 colour) {
    const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
    return {16 + FloorDivThousand(257 * r + 504 * g + 98 * b),
            128 + FloorDivThousand(-148 * r - 291 * g + 439 * b),
            128 + FloorDivThousand(439 * r - 368 * g - 71 * b)};
}

constexpr std::uint32_t YuvDistanceOf(const Yuv& a, const Yuv& b) {
    const int dy = a.Y - b.Y, du = a.U - b.U, dv = a.V - b.V;
    return 2u * static_cast<std::uint32_t>(dy * dy + du * du + dv * dv);
}

constexpr std::uint32_t YuvColourDistance(RGB24 a, RGB24 b) {
    return YuvDistanceOf(RgbToYuv(a), RgbToYuv(b));
}

constexpr int AbsDiff(int a, int b) {
    return a > b ? a - b : b - a;
}

constexpr std::uint32_t RgbColourDistance(RGB24 a, RGB24 b) {
    return static_cast<std::uint32_t>(AbsDiff(RedOf(a), RedOf(b)) + AbsDiff(GreenOf(a), GreenOf(b)) +
                                      AbsDiff(BlueOf(a), BlueOf(b)));
}

constexpr std::array<Yuv, PaletteSize> MakePaletteYuv() {
    std::array<Yuv, PaletteSize> table{};
    for (int i = 0; i < PaletteSize; ++i)
        table[i] = RgbToYuv(C64Palette[i]);
    return table;
}
inline constexpr std::array<Yuv, PaletteSize> C64PaletteYuv = MakePaletteYuv();

} // namespace vexlo
