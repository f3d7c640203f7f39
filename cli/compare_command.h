#pragma once
// vexlo compare: how close a converted picture looks to its source (mean CIEDE2000 of the two
// pictures in linear light, blurred alike).

#include <CLI/CLI.hpp>

#include <string>

namespace vexlo::cli {

struct CompareSettings {
    std::string Source;
    std::string Result;
    std::string Crop;
    double Sigma = 1.0;
    bool Json = false;
};

CLI::App* AddCompareCommand(CLI::App& app, CompareSettings& settings);

// Exit code: 0 compared, 1 a file cannot be read or the pictures do not fit together.
int RunCompareCommand(const CompareSettings& settings);

} // namespace vexlo::cli
