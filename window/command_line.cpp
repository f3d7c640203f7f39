#include "window/command_line.h"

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

const char* DitherName(DitherMode mode) {
    switch (mode) {
    case DitherMode::Custom:
        return "custom";
    case DitherMode::Ordered1:
        return "ordered1";
    case DitherMode::Ordered2:
        return "ordered2";
    case DitherMode::None:
        return "none";
    case DitherMode::Fitted:
        return "fitted";
    }
    return "ordered2";
}

const char* PaletteName(PaletteChoice palette) {
    switch (palette) {
    case PaletteChoice::Colodore:
        return "colodore";
    case PaletteChoice::Pepto:
        return "pepto";
    case PaletteChoice::Classic:
        break;
    }
    return "classic";
}

QString FitArgument(int percent) {
    if (percent == CoverPercent) return QStringLiteral("cover");
    if (percent == ContainPercent) return QStringLiteral("contain");
    return QString::number(percent);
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
        words << QStringLiteral("--dither") << QLatin1String(DitherName(options.DitherMode));
    if (options.Palette != defaults.Palette)
        words << QStringLiteral("--palette") << QLatin1String(PaletteName(options.Palette));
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
