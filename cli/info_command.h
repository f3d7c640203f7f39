#pragma once
// vexlo info: how a picture file is seen: its type by the window's 16-byte test and by vexlo's
// content test, its size and the crop offsets it allows.

#include "cli/option_values.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace vexlo::cli {

struct InfoSettings {
    CLI::App* Command = nullptr;
    OptionReader Reader;
    std::vector<std::string> Files;
    bool Json = false;
};

CLI::App* AddInfoCommand(CLI::App& app, InfoSettings& settings);

// Exit code: 0 every file decodes, 1 a file cannot be read or decoded, 2 the options are wrong.
int RunInfoCommand(InfoSettings& settings);

} // namespace vexlo::cli
