#include "window/command_line.h"

#include "core/presets.h"
#include "io/choice_names.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace vexlo {
namespace {

QString ShellWord(const QString& word) {
    static const QString plain = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-,:@%=");
    const bool needsQuotes =
        word.isEmpty() || std::any_of(word.begin(), word.end(), [](QChar c) { return !plain.contains(c); });
    if (!needsQuotes) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The options that turn the preset's settings into the window's.
QStringList WordsFrom(const Preset& preset, const WindowConversion& conversion) {
    const ConversionOptions& options = conversion.Options;
    const ConversionOptions& start = preset.Options;
    QStringList words;
    if (conversion.FitPercent != preset.PictureSize)
        words << QStringLiteral("--fit") << QString::fromStdString(PictureSizeWord(conversion.FitPercent));
    const CropOffset crop{conversion.CropLeft, conversion.CropTop};
    if (crop != StartingCrop(preset, conversion.FitPercent, conversion.Canvas))
        words << QStringLiteral("--crop") << QStringLiteral("%1,%2").arg(crop.Left).arg(crop.Top);
    if (options.DitherMode != start.DitherMode)
        words << QStringLiteral("--dither") << QString::fromLatin1(NameOf(DitherNames, options.DitherMode));
    if (options.Palette != start.Palette)
        words << QStringLiteral("--palette") << QString::fromLatin1(NameOf(PaletteNames, options.Palette));
    // Both presets measure by YUV and skip nothing: the flags only turn those off and on.
    if (options.YuvDistance != start.YuvDistance) words << QStringLiteral("--rgb-distance");
    if (options.SkipYuvColourReduction != start.SkipYuvColourReduction) words << QStringLiteral("--skip-yuv-reduction");
    if (options.PreviewOnly != start.PreviewOnly) words << QStringLiteral("--preview-only");
    // "=" keeps a negative value from reading as an option.
    const std::pair<const char*, int ConversionOptions::*> tones[] = {{"--red", &ConversionOptions::RedOffset},
                                                                      {"--green", &ConversionOptions::GreenOffset},
                                                                      {"--blue", &ConversionOptions::BlueOffset},
                                                                      {"--brightness", &ConversionOptions::Brightness},
                                                                      {"--contrast", &ConversionOptions::Contrast}};
    for (const auto& [name, tone] : tones)
        if (options.*tone != start.*tone) words << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(options.*tone);
    return words;
}

} // namespace

QString EquivalentCommandLine(const WindowConversion& conversion) {
    QStringList best = WordsFrom(DefaultPreset, conversion);
    for (const Preset* preset : Presets) {
        if (preset == &DefaultPreset) continue;
        QStringList words = WordsFrom(*preset, conversion);
        words.prepend(QString::fromLatin1(preset->Name.data(), static_cast<qsizetype>(preset->Name.size())));
        words.prepend(QStringLiteral("--preset"));
        if (words.size() < best.size()) best = words;
    }
    return (QStringList{QStringLiteral("vexlo"), QStringLiteral("convert"), ShellWord(conversion.Path)} + best)
        .join(QLatin1Char(' '));
}

} // namespace vexlo
