#include "window/command_line.h"

#include "io/choice_names.h"
#include "io/picture_fit.h"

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

QString FitArgument(int percent) {
    const std::string_view name = NameOf(FitNames, percent);
    return name.empty() ? QString::number(percent) : QString::fromLatin1(name);
}

} // namespace

QString EquivalentCommandLine(const WindowConversion& conversion) {
    const ConversionOptions& options = conversion.Options;
    const ConversionOptions defaults;
    QStringList words = {QStringLiteral("vexlo"), QStringLiteral("convert"), ShellWord(conversion.Path)};
    if (conversion.FitPercent) words << QStringLiteral("--fit") << FitArgument(*conversion.FitPercent);
    if (conversion.FitPercent || conversion.CropLeft != 0 || conversion.CropTop != 0)
        words << QStringLiteral("--crop") << QStringLiteral("%1,%2").arg(conversion.CropLeft).arg(conversion.CropTop);
    if (options.DitherMode != defaults.DitherMode)
        words << QStringLiteral("--dither") << QString::fromLatin1(NameOf(DitherNames, options.DitherMode));
    if (options.Palette != defaults.Palette)
        words << QStringLiteral("--palette") << QString::fromLatin1(NameOf(PaletteNames, options.Palette));
    if (!options.YuvDistance) words << QStringLiteral("--rgb-distance");
    if (options.SkipYuvColourReduction) words << QStringLiteral("--skip-yuv-reduction");
    if (options.PreviewOnly) words << QStringLiteral("--preview-only");
    // "=" keeps a negative value from reading as an option.
    const std::pair<const char*, int> tones[] = {{"--red", options.RedOffset},
                                                 {"--green", options.GreenOffset},
                                                 {"--blue", options.BlueOffset},
                                                 {"--brightness", options.Brightness},
                                                 {"--contrast", options.Contrast}};
    for (const auto& [name, value] : tones)
        if (value != 0) words << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value);
    return words.join(QLatin1Char(' '));
}

} // namespace vexlo
