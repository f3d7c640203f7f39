#pragma once
// vexlo slideshow: every input converted as convert converts it, onto one 1541 disk image whose
// first program shows the pictures in turn (c64/slideshow_program.h).

#include "cli/convert_command.h"

#include <CLI/CLI.hpp>

namespace vexlo::cli {

struct SlideshowSettings {
    ConvertSettings Conversion; // the inputs, the conversion's options, the disk, running and reporting
    int Seconds = 0;
};

CLI::App* AddSlideshowCommand(CLI::App& app, SlideshowSettings& settings);

// Exit code: 0 every picture converted and the disk written, 1 a picture or the disk failed,
// 2 the options are wrong or do not fit together, 128 + the signal's number when interrupted.
int RunSlideshowCommand(SlideshowSettings& settings);

} // namespace vexlo::cli
