#pragma once
// vexlo compare: how close a converted picture looks to its source (mean CIEDE2000 of the two
// pictures in linear light, blurred alike). The result may be a picture or a .prg file, shown as a
// C64 shows it.

#include "cli/option_values.h"
#include "colour/palettes.h"

#include <CLI/CLI.hpp>

#include <string>

namespace vexlo::cli {

struct CompareSettings {
    CLI::App* Command = nullptr;
    OptionReader Reader;
    std::string Source;
    std::string Result;
    std::string Crop;
    double Sigma = 1.0;
    bool Json = false;
    PaletteChoice Palette = PaletteChoice::Colodore; // the colours a .prg RESULT is shown in
    CLI::Option* PaletteOption = nullptr;
};

CLI::App* AddCompareCommand(CLI::App& app, CompareSettings& settings);

// Exit code: 0 compared, 1 a file cannot be read or the pictures do not fit together, 2 the options
// are wrong.
int RunCompareCommand(CompareSettings& settings);

} // namespace vexlo::cli
