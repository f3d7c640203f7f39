#pragma once
// The words for the converter's choices that vexlo reads and reports, and that the window writes
// into the equivalent vexlo command line.

#include "core/converter.h"
#include "core/picture_view.h"
#include "core/presets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vexlo {

inline constexpr std::pair<std::string_view, DitherMode> DitherNames[] = {
    {"custom", DitherMode::Custom},
    {"ordered1", DitherMode::Ordered1},
    {"ordered2", DitherMode::Ordered2},
    {"none", DitherMode::None},
    {"fitted", DitherMode::Fitted},
};

inline constexpr std::pair<std::string_view, PaletteChoice> PaletteNames[] = {
    {"classic", PaletteChoice::Classic},
    {"colodore", PaletteChoice::Colodore},
    {"pepto", PaletteChoice::Pepto},
};

// --fit's names for the two ends of the picture size; the sizes between are percentages.
inline constexpr std::pair<std::string_view, int> FitNames[] = {
    {"cover", CoverPercent},
    {"contain", ContainPercent},
};
// --fit's name for the picture as it is, unscaled.
inline constexpr std::string_view ActualSizeName = "actual";

// The word for a picture size: "actual", "cover", "contain" or the percentage.
inline std::string PictureSizeWord(PicturePercent percent) {
    if (!percent) return std::string(ActualSizeName);
    for (const auto& [name, named] : FitNames)
        if (named == *percent) return std::string(name);
    return std::to_string(*percent);
}

template <class Value, std::size_t Count>
constexpr std::string_view NameOf(const std::pair<std::string_view, Value> (&names)[Count], Value value) {
    for (const auto& [name, named] : names)
        if (named == value) return name;
    return {};
}

} // namespace vexlo
