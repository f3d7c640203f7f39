#pragma once
// The nearest palette entry as 16-lane vector code, for the colour stages to inline into their
// loops (palette.cpp and dither.cpp only).

#include "colour/palette.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vexlo::palette_search {

// Sixteen lanes, one per palette entry.
using PaletteLanes = std::int32_t __attribute__((vector_size(64)));

using PaletteColumn = std::array<std::int32_t, 16>;

template <class Channel> constexpr PaletteColumn MakeColumn(Channel channel) {
    PaletteColumn column{};
    for (int i = 0; i < 16; ++i) column[i] = channel(i);
    return column;
}

alignas(64) constexpr PaletteColumn PaletteYColumn = MakeColumn([](int i) { return C64PaletteYuv[i].Y; });
alignas(64) constexpr PaletteColumn PaletteUColumn = MakeColumn([](int i) { return C64PaletteYuv[i].U; });
alignas(64) constexpr PaletteColumn PaletteVColumn = MakeColumn([](int i) { return C64PaletteYuv[i].V; });
alignas(64) constexpr PaletteColumn PaletteRedColumn = MakeColumn([](int i) { return RedOf(C64Palette[i]); });
alignas(64) constexpr PaletteColumn PaletteGreenColumn = MakeColumn([](int i) { return GreenOf(C64Palette[i]); });
alignas(64) constexpr PaletteColumn PaletteBlueColumn = MakeColumn([](int i) { return BlueOf(C64Palette[i]); });
alignas(64) constexpr PaletteColumn LaneIndexColumn = MakeColumn([](int i) { return i; });

// All 16 distances at once, then the first lane holding the smallest. Always inlined into a caller
// built for the vector width at hand: a vector passed to or from a function built for another
// instruction set goes through memory.
inline __attribute__((always_inline)) int FindNearestPaletteIndex(RGB24 colour, bool useYuv) {
    PaletteLanes first, second, third;
    if (useYuv) {
        const Yuv yuv = RgbToYuv(colour);
        std::memcpy(&first, PaletteYColumn.data(), sizeof first);
        std::memcpy(&second, PaletteUColumn.data(), sizeof second);
        std::memcpy(&third, PaletteVColumn.data(), sizeof third);
        first = yuv.Y - first;
        second = yuv.U - second;
        third = yuv.V - third;
        first = 2 * (first * first + second * second + third * third);
    } else {
        std::memcpy(&first, PaletteRedColumn.data(), sizeof first);
        std::memcpy(&second, PaletteGreenColumn.data(), sizeof second);
        std::memcpy(&third, PaletteBlueColumn.data(), sizeof third);
        first = RedOf(colour) - first;
        second = GreenOf(colour) - second;
        third = BlueOf(colour) - third;
        first = (first < 0 ? -first : first) + (second < 0 ? -second : second) + (third < 0 ? -third : third);
    }
    // Distance and lane in one key (distances stay below 2^20): the smallest key is the smallest
    // distance at its lowest index.
    PaletteLanes key, swapped;
    std::memcpy(&key, LaneIndexColumn.data(), sizeof key);
    key = (first << 4) | key;
    swapped = __builtin_shufflevector(key, key, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
    key = swapped < key ? swapped : key;
    swapped = __builtin_shufflevector(key, key, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11);
    key = swapped < key ? swapped : key;
    swapped = __builtin_shufflevector(key, key, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    key = swapped < key ? swapped : key;
    swapped = __builtin_shufflevector(key, key, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    key = swapped < key ? swapped : key;
    return key[0] & 15;
}

} // namespace vexlo::palette_search
