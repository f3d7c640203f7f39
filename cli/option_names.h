#pragma once
// The words the command line uses for the converter's choices, for parsing and for reports.

#include "core/converter.h"
#include "io/picture_fit.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vexlo::cli {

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

// For CLI11's transformers.
template <class Value, std::size_t Count>
std::map<std::string, Value> NameMap(const std::pair<std::string_view, Value> (&names)[Count]) {
    std::map<std::string, Value> map;
    for (const auto& [name, value] : names)
        map.emplace(name, value);
    return map;
}

} // namespace vexlo::cli
