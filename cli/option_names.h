#pragma once
// The words the command line uses for the converter's choices (io/choice_names.h), as CLI11 takes them.

#include "io/choice_names.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vexlo::cli {

// For CLI11's transformers.
template <class Value, std::size_t Count>
std::map<std::string, Value> NameMap(const std::pair<std::string_view, Value> (&names)[Count]) {
    std::map<std::string, Value> map;
    for (const auto& [name, value] : names)
        map.emplace(name, value);
    return map;
}

} // namespace vexlo::cli
