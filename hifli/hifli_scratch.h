#pragma once
// Working storage of one hires FLI conversion, part of the converter state so a run allocates nothing.

#include "colour/planes.h"

#include <array>
#include <cstdint>

namespace vexlo {

constexpr int PaletteSize = 16;
constexpr int PairCount = 120;

struct HiFliScratch {
    std::array<std::uint8_t, PicturePixels> PixelColour{};                  // palette index of each pixel
    std::array<std::array<std::uint8_t, CellCount>, PaletteSize> BestPair{}; // [overlay][cell] pair index
    std::array<std::uint32_t, PaletteSize> PassTotal{};
};

} // namespace vexlo
