#include "cli/reports.h"

#include "cli/option_names.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vexlo::cli {

namespace {

using nlohmann::json;

// Every option of the table under its report key: a choice's word, a flag's member as true or
// false, a number; null where it has no effect (the YUV options with the fitted dither).
json OptionsJson(const ConversionOptions& options) {
    json object = json::object();
    for (const ConversionOption& option : ConversionOptionTable) {
        const std::string key(option.ReportKey);
        const int value = option.Read(options);
        if (!option.AppliesTo(options)) {
            object[key] = nullptr;
            continue;
        }
        switch (option.Kind) {
        case OptionKind::Choice:
            object[key] = option.ChoiceName(value);
            break;
        case OptionKind::Flag:
            object[key] = (value != 0) != option.Negated;
            break;
        case OptionKind::Number:
            object[key] = value;
            break;
        }
    }
    return object;
}

// Microsecond resolution is plenty and keeps the numbers short.
double Rounded(double milliseconds) {
    return std::round(milliseconds * 1000.0) / 1000.0;
}

} // namespace

void PrintReport(Console& console, const ReportStyle& style, const ConversionJob& job,
                 const ConversionReport& report) {
    if (!style.Quiet)
        for (const std::string& warning : report.Warnings)
            console.PrintMessage("vexlo: warning: " + warning);
    for (const std::string& error : report.Errors)
        console.PrintMessage("vexlo: " + error);
    if (style.Json)
        console.PrintResult(ReportJson(job, report));
    else if (!style.Quiet && report.Succeeded()) {
        std::string files;
        for (const OutputFile& file : report.Written)
            files += (files.empty() ? "" : ", ") + file.Path;
        if (!style.DiskPath.empty() && job.DiskName && !report.DiskProgram.empty()) {
            std::string onDisk =
                style.DiskPath + " as \""; // appended: GCC 12 warns falsely about "..." + string
            onDisk += PetsciiNameText(*job.DiskName);
            onDisk += '"';
            files += (files.empty() ? "" : ", ") + onDisk;
        }
        std::string line = report.Input + " -> " + (files.empty() ? "nothing written" : files);
        if (report.OverlayColour) line += " (overlay colour " + std::to_string(*report.OverlayColour) + ")";
        console.PrintResult(line);
    }
}

void PrintDiskReport(Console& console, const ReportStyle& style, const ConversionJob& job,
                     ConversionReport report, const std::string& nameWarning, bool diskSaved) {
    if (!report.DiskProgram.empty()) { // the picture was converted for the disk
        if (diskSaved) {
            // The text form says every changed name in one line after the disk's (RenamedSummary).
            if (!nameWarning.empty() && style.Json) report.Warnings.push_back(nameWarning);
        } else {
            report.Errors.push_back(report.Input + ": not saved: the disk " + style.DiskPath +
                                    " was not written");
            report.DiskProgram.clear();
        }
    }
    PrintReport(console, style, job, report);
}

std::string ReportJson(const ConversionJob& job, const ConversionReport& report) {
    json object{
        {"input", report.Input},
        {"ok", report.Succeeded()},
        {"errors", report.Errors},
        {"warnings", report.Warnings},
        {"preset", job.PresetName},
        {"options", OptionsJson(job.Options)},
        {"png_scale", job.PngScale},
        {"pack", job.PackPrg},
        {"milliseconds", Rounded(report.TotalMilliseconds)},
        {"timing",
         {{"load", Rounded(report.LoadMilliseconds)},
          {"process", Rounded(report.ProcessMilliseconds)},
          {"write", Rounded(report.WriteMilliseconds)}}},
        {"picture", nullptr},
        {"fit", nullptr},
        {"crop", nullptr},
        {"overlay_colour", nullptr},
        {"total_error", nullptr},
        {"disk_name", nullptr},
    };
    if (report.PictureWidth > 0)
        object["picture"] = {{"width", report.PictureWidth}, {"height", report.PictureHeight}};
    if (report.Fitted) {
        const int percent = *job.FitPercent;
        const std::string_view name = NameOf(FitNames, percent);
        object["fit"] = {
            {"mode", name.empty() ? std::to_string(percent) + "%" : std::string(name)},
            {"percent", percent},
            {"width", report.Fitted->Width},
            {"height", report.Fitted->Height},
            {"scaled", {{"width", report.Scaled.Width}, {"height", report.Scaled.Height}}},
            {"jpeg_scale", nullptr},
        };
        if (report.ScaleEighths > 0) object["fit"]["jpeg_scale"] = std::to_string(report.ScaleEighths) + "/8";
    }
    if (report.Converted) object["crop"] = {{"x", report.CropLeft}, {"y", report.CropTop}};
    if (report.OverlayColour) object["overlay_colour"] = *report.OverlayColour;
    if (report.TotalError) object["total_error"] = *report.TotalError;
    if (job.Options.DitherMode == DitherMode::Fitted)
        object["perceptual_error"] = report.FittedError ? json(*report.FittedError) : json(nullptr);
    if (job.DiskName && !report.DiskProgram.empty()) object["disk_name"] = PetsciiNameText(*job.DiskName);
    json files = json::array();
    for (const OutputFile& file : report.Written)
        files.push_back({{"kind", InfoOf(file.Kind).Name}, {"path", file.Path}});
    object["files"] = files;
    // Paths are bytes to us; anything that is not UTF-8 is shown with replacement characters.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace vexlo::cli
