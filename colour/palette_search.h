#pragma once
// The nearest palette entry as 16-lane vector code, for the colour stages to inline into their
// loops (palette.cpp, palettes.cpp and dither.cpp only).

#include "colour/palette.h"
#include "colour/palettes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vexlo::palette_search {

// Sixteen lanes, one per palette entry.
using PaletteLanes = std::int32_t __attribute__((vector_size(64)));

using PaletteColumn = std::array<std::int32_t, PaletteSize>;

template <class Channel> constexpr PaletteColumn MakeColumn(Channel channel) {
    PaletteColumn column{};
    for (int i = 0; i < PaletteSize; ++i)
        column[i] = channel(i);
    return column;
}

// The six channels of one palette, one lane per entry.
struct PaletteColumns {
    alignas(64) PaletteColumn Y;
    alignas(64) PaletteColumn U;
    alignas(64) PaletteColumn V;
    alignas(64) PaletteColumn Red;
    alignas(64) PaletteColumn Green;
    alignas(64) PaletteColumn Blue;
};

constexpr PaletteColumns MakePaletteColumns(const std::array<RGB24, PaletteSize>& palette) {
    return {MakeColumn([&](int i) { return RgbToYuv(palette[i]).Y; }),
            MakeColumn([&](int i) { return RgbToYuv(palette[i]).U; }),
            MakeColumn([&](int i) { return RgbToYuv(palette[i]).V; }),
            MakeColumn([&](int i) { return RedOf(palette[i]); }),
            MakeColumn([&](int i) { return GreenOf(palette[i]); }),
            MakeColumn([&](int i) { return BlueOf(palette[i]); })};
}

inline constexpr PaletteColumns ClassicColumns = MakePaletteColumns(C64Palette);
inline constexpr PaletteColumns ColodoreColumns = MakePaletteColumns(ColodorePalette);
inline constexpr PaletteColumns PeptoColumns = MakePaletteColumns(PeptoPalette);

constexpr const PaletteColumns& ColumnsOf(PaletteChoice palette) {
    switch (palette) {
    case PaletteChoice::Colodore:
        return ColodoreColumns;
    case PaletteChoice::Pepto:
        return PeptoColumns;
    case PaletteChoice::Classic:
        break;
    }
    return ClassicColumns;
}
alignas(64) constexpr PaletteColumn LaneIndexColumn = MakeColumn([](int i) { return i; });

// The three columns a search by one distance compares with, loaded once per row into registers.
struct SearchLanes {
    PaletteLanes First, Second, Third;
};

inline __attribute__((always_inline)) SearchLanes LoadSearchLanes(const PaletteColumns& columns,
                                                                  bool useYuv) {
    SearchLanes lanes;
    std::memcpy(&lanes.First, (useYuv ? columns.Y : columns.Red).data(), sizeof lanes.First);
    std::memcpy(&lanes.Second, (useYuv ? columns.U : columns.Green).data(), sizeof lanes.Second);
    std::memcpy(&lanes.Third, (useYuv ? columns.V : columns.Blue).data(), sizeof lanes.Third);
    return lanes;
}

// The lane number in the low 4 bits of the smallest of 16 keys (each key: a value above its lane
// number), by halving the lanes four times.
inline __attribute__((always_inline)) int SmallestKeyLane(PaletteLanes key) {
    PaletteLanes swapped;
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

// All 16 distances at once, then the first lane holding the smallest. Always inlined into a caller
// built for the vector width at hand: a vector passed to or from a function built for another
// instruction set goes through memory. `palette` comes from LoadSearchLanes with the same useYuv.
inline __attribute__((always_inline)) int FindNearestPaletteIndex(RGB24 colour, bool useYuv,
                                                                  const SearchLanes& palette) {
    PaletteLanes first, second, third;
    if (useYuv) {
        const Yuv yuv = RgbToYuv(colour);
        first = yuv.Y - palette.First;
        second = yuv.U - palette.Second;
        third = yuv.V - palette.Third;
        first = 2 * (first * first + second * second + third * third);
    } else {
        first = RedOf(colour) - palette.First;
        second = GreenOf(colour) - palette.Second;
        third = BlueOf(colour) - palette.Third;
        first = (first < 0 ? -first : first) + (second < 0 ? -second : second) + (third < 0 ? -third : third);
    }
    // Distance and lane in one key (distances stay below 2^20): the smallest key is the smallest
    // distance at its lowest index.
    PaletteLanes key;
    std::memcpy(&key, LaneIndexColumn.data(), sizeof key);
    return SmallestKeyLane((first << 4) | key);
}

} // namespace vexlo::palette_search
