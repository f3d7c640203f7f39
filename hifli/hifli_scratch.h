#pragma once
// Working storage of one hires FLI conversion, part of the converter state so a run allocates nothing.

#include "colour/palette.h"
#include "colour/planes.h"
#include "hifli/fitted_dither.h"

#include <array>
#include <cstdint>

namespace vexlo {

constexpr int PairCount = PaletteSize * (PaletteSize - 1) / 2; // pairs of two different colours

// The fit of one cell for every overlay colour.
struct CellFit {
    std::array<std::uint8_t, PaletteSize> Pair;   // best pair index per overlay colour
    std::array<std::uint32_t, PaletteSize> Error; // its cell error
};

// Cells repeat in most pictures: cells with the same colours, as often each, are fitted once per run.
// Open addressing on the 32-bit cell key; a slot belongs to this run when its Run matches.
constexpr int CellCacheSlots = 4096; // a power of two, above the 3024 cells of a picture

struct CellCacheSlot {
    std::uint32_t Key = 0;
    int FitCount = 0;
    std::uint32_t Run = 0;
    std::uint16_t Fit = 0; // index into HiFliScratch::Fits
};

struct HiFliScratch {
    std::array<std::uint8_t, PicturePixels> PixelColour{};                   // palette index of each pixel
    std::array<std::array<std::uint8_t, CellCount>, PaletteSize> BestPair{}; // [overlay][cell] pair index
    std::array<std::uint32_t, PaletteSize> PassTotal{};
    std::array<CellCacheSlot, CellCacheSlots> CellCache{};
    std::array<CellFit, CellCount> Fits{};
    int FitCount = 0;
    std::uint32_t Run = 0;
    fitted::Scratch Fitted; // the fitted dither's; untouched by the other modes
};

} // namespace vexlo
