#pragma once
// The starting points of a conversion, one table for the window, vexlo and the web page: the
// picture size, where the crop starts and the options. `best` gives the closest picture of the
// whole photo; `original` is the window's first settings (the picture as it is, the crop in its
// top-left corner, Ordered Dither 2, YUV distance, the classic palette).

#include "core/converter.h"
#include "core/picture_view.h"

#include <string_view>

namespace vexlo {

struct Preset {
    std::string_view Name;
    std::string_view Summary; // for help texts: what the preset sets
    PicturePercent PictureSize;
    bool CropCentred; // else in the picture's top-left corner
    ConversionOptions Options;
};

inline constexpr Preset BestPreset{
    "best", "the whole photo filling the window (--fit cover, crop centred), fitted dither, colodore palette",
    CoverPercent, true,
    ConversionOptions{.DitherMode = DitherMode::Fitted, .Palette = PaletteChoice::Colodore}};

inline constexpr Preset OriginalPreset{
    "original", "the picture at its actual size, crop at 0,0, ordered2 dither, classic palette",
    PicturePercent{}, false, ConversionOptions{}};

inline constexpr const Preset* Presets[] = {&BestPreset, &OriginalPreset};

// vexlo's and the web page's starting point; the window starts from OriginalPreset.
inline constexpr const Preset& DefaultPreset = BestPreset;

// The preset of that name (in any case), or nullptr.
const Preset* PresetNamed(std::string_view name);

// Where the crop goes on a canvas when it is not placed by hand.
CropOffset StartingCrop(const Preset& preset, PicturePercent size, FittedSize canvas);

} // namespace vexlo
