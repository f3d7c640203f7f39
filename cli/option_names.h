#pragma once
// The words the command line uses for the converter's choices, for parsing and for reports.

#include "core/converter.h"
#include "io/picture_fit.h"

#include <string_view>
#include <utility>

namespace vexlo::cli {

inline constexpr std::pair<std::string_view, DitherMode> DitherNames[] = {
    {"custom", DitherMode::Custom},
    {"ordered1", DitherMode::Ordered1},
    {"ordered2", DitherMode::Ordered2},
    {"none", DitherMode::None},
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

} // namespace vexlo::cli
