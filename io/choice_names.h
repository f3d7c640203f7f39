#pragma once
// The words for the converter's choices that vexlo reads and reports, and that the window writes
// into the equivalent vexlo command line.

#include "core/converter.h"
#include "io/picture_fit.h"

#include <cstddef>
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

template <class Value, std::size_t Count>
constexpr std::string_view NameOf(const std::pair<std::string_view, Value> (&names)[Count], Value value) {
    for (const auto& [name, named] : names)
        if (named == value) return name;
    return {};
}

} // namespace vexlo
