#pragma once
// What vexlo convert prints for each input: warnings and errors on stderr, and on stdout the line
// of the files written or, with --json, one JSON object.

#include "cli/console.h"
#include "io/conversion_job.h"

#include <string>

namespace vexlo::cli {

struct ReportStyle {
    bool Json = false;
    bool Quiet = false;   // no warnings and no line of files written
    std::string DiskPath; // the disk image the programs go onto, if any
};

// On success the line "photo.jpg -> photo.prg, photo-final.png (overlay colour 8)": the input,
// the files written (and the program's name on the disk) and, after a full run, the overlay colour.
void PrintReport(Console& console, const ReportStyle& style, const ConversionJob& job,
                 const ConversionReport& report);

// With a disk a picture is saved when the disk is, so its report waits for the disk's outcome and
// is printed by this in place of PrintReport. A picture converted for a disk that was not saved
// is reported as not saved; one on the disk gets `nameWarning` (how its name was changed, if it
// was) among its warnings.
void PrintDiskReport(Console& console, const ReportStyle& style, const ConversionJob& job,
                     ConversionReport report, const std::string& nameWarning, bool diskSaved);

// One compact JSON object: input, ok, errors, warnings, picture, fit, crop, options, png_scale,
// pack, overlay_colour, total_error, disk_name (the program's name on the --d64 disk, when it is
// there), files,
// milliseconds and timing (load, process, write). Unknown values are null. A fitted conversion has
// perceptual_error (fitted::FinishedError) in place of total_error, which stays null, and null for
// the two YUV options, which do nothing there.
std::string ReportJson(const ConversionJob& job, const ConversionReport& report);

} // namespace vexlo::cli
