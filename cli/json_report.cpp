#include "cli/json_report.h"

#include "cli/option_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vexlo::cli {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonArray TextArray(const std::vector<std::string>& texts) {
    QJsonArray array;
    for (const std::string& text : texts)
        array.append(Text(text));
    return array;
}

QJsonObject OptionsJson(const ConversionOptions& options) {
    return {
        {"dither", Text(NameOf(DitherNames, options.DitherMode))},
        {"yuv_distance", options.YuvDistance},
        {"skip_yuv_reduction", options.SkipYuvColourReduction},
        {"preview_only", options.PreviewOnly},
        {"red", options.RedOffset},
        {"green", options.GreenOffset},
        {"blue", options.BlueOffset},
        {"brightness", options.Brightness},
        {"contrast", options.Contrast},
    };
}

// Microsecond resolution is plenty and keeps the numbers short.
double Rounded(double milliseconds) {
    return std::round(milliseconds * 1000.0) / 1000.0;
}

} // namespace

std::string ReportJson(const ConversionJob& job, const ConversionReport& report) {
    QJsonObject object{
        {"input", Text(report.Input)},
        {"ok", report.Succeeded()},
        {"errors", TextArray(report.Errors)},
        {"warnings", TextArray(report.Warnings)},
        {"options", OptionsJson(job.Options)},
        {"png_scale", job.PngScale},
        {"milliseconds", Rounded(report.TotalMilliseconds)},
        {"timing", QJsonObject{{"load", Rounded(report.LoadMilliseconds)},
                               {"process", Rounded(report.ProcessMilliseconds)},
                               {"write", Rounded(report.WriteMilliseconds)}}},
    };
    const bool loaded = report.PictureWidth > 0;
    object["picture"] =
        loaded ? QJsonValue(QJsonObject{{"width", report.PictureWidth}, {"height", report.PictureHeight}})
               : QJsonValue();
    object["fit"] = report.Fitted ? QJsonValue(QJsonObject{{"mode", Text(NameOf(FitNames, *job.Fit))},
                                                           {"width", report.Fitted->Width},
                                                           {"height", report.Fitted->Height}})
                                  : QJsonValue();
    object["crop"] = report.Converted ? QJsonValue(QJsonObject{{"x", report.CropLeft}, {"y", report.CropTop}})
                                      : QJsonValue();
    object["overlay_colour"] = report.OverlayColour ? QJsonValue(*report.OverlayColour) : QJsonValue();
    object["total_error"] =
        report.TotalError ? QJsonValue(static_cast<qint64>(*report.TotalError)) : QJsonValue();
    QJsonArray files;
    for (const OutputFile& file : report.Written)
        files.append(QJsonObject{{"kind", Text(InfoOf(file.Kind).Name)}, {"path", Text(file.Path)}});
    object["files"] = files;
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace vexlo::cli
