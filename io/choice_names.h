#pragma once
// The words for the picture size that vexlo reads and reports, and that the window writes into the
// equivalent vexlo command line; the conversion's choices have theirs in core/option_table.h.

#include "core/option_table.h" // the choices' words
#include "core/picture_view.h"
#include "core/presets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vexlo {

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

} // namespace vexlo
