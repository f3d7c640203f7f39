#pragma once
// The text of a --crop option: "X,Y" (picture column and row of the window's top-left corner) or
// "center" / "centre".

#include "io/conversion_job.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace vexlo::cli {

inline std::optional<int> ParseInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

inline std::optional<CropPlacement> ParseCrop(std::string_view text) {
    if (text == "center" || text == "centre") return CropPlacement{true, 0, 0};
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<int> left = ParseInteger(text.substr(0, comma));
    const std::optional<int> top = ParseInteger(text.substr(comma + 1));
    if (!left || !top) return std::nullopt;
    return CropPlacement{false, *left, *top};
}

} // namespace vexlo::cli
