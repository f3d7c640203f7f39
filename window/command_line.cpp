/*
 * Turns the window's current conversion into a vexlo command line. WordsFrom lists the words that
 * take one preset's settings to the window's: the picture size, the crop when it differs from
 * where that preset would put it, and each entry of the option table whose value differs.
 * EquivalentCommandLine builds such a list against every preset and keeps the shortest one. It
 * then puts the program, the subcommand and the shell-quoted path in front.
 */
#include "window/command_line.h"

#include "core/option_table.h"
#include "core/presets.h"
#include "io/choice_names.h" // the picture size's words

#include <QStringList>

#include <algorithm>
#include <string_view>

namespace vexlo {
namespace {

// An empty word, or one with any character outside `plain`, is wrapped in single quotes. For
// example, "my photo.jpg" has a space and becomes 'my photo.jpg'.
QString ShellWord(const QString& word) {
    static const QString plain =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-,:@%=");
    const bool needsQuotes =
        word.isEmpty() || std::any_of(word.begin(), word.end(), [](QChar c) { return !plain.contains(c); });
    if (!needsQuotes) return word;
    QString quoted = word;
    // A POSIX shell cannot hold a single quote inside single quotes. Each one closes the quote,
    // adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString Latin1(std::string_view text) {
    // A string_view need not end in a null, so the size is passed explicitly.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The options that turn the preset's settings into the window's.
QStringList WordsFrom(const Preset& preset, const WindowConversion& conversion) {
    const ConversionOptions& options = conversion.Options;
    const ConversionOptions& start = preset.Options;
    QStringList words;
    if (conversion.FitPercent != preset.PictureSize)
        words << QStringLiteral("--fit") << QString::fromStdString(PictureSizeWord(conversion.FitPercent));
    const CropOffset crop{conversion.CropLeft, conversion.CropTop};
    // The crop is compared with the preset's own start at the window's picture size and canvas. A
    // crop that lies where that preset puts it costs no words.
    if (crop != StartingCrop(preset, conversion.FitPercent, conversion.Canvas))
        words << QStringLiteral("--crop") << QStringLiteral("%1,%2").arg(crop.Left).arg(crop.Top);
    for (const ConversionOption& option : ConversionOptionTable) {
        const int value = option.Read(options);
        // Options equal to the preset's are left out, so a preset that matches the window exactly
        // adds nothing here.
        if (value == option.Read(start)) continue;
        const QString flag = Latin1(option.Flag);
        switch (option.Kind) {
        case OptionKind::Choice:
            words << flag << Latin1(option.ChoiceName(value));
            break;
        case OptionKind::Flag: // every preset has each flag off: a flag turns its setting on
            words << flag;
            break;
        case OptionKind::Number: // "=" keeps a negative value from reading as an option
            words << QStringLiteral("%1=%2").arg(flag).arg(value);
            break;
        }
    }
    return words;
}

} // namespace

// The default preset's list needs no "--preset NAME", while every other preset pays two extra
// words for it.
QString EquivalentCommandLine(const WindowConversion& conversion) {
    QStringList best = WordsFrom(DefaultPreset, conversion);
    for (const Preset* preset : Presets) {
        if (preset == &DefaultPreset) continue;
        QStringList words = WordsFrom(*preset, conversion);
        words.prepend(Latin1(preset->Name));
        words.prepend(QStringLiteral("--preset"));
        // Strictly fewer words are needed to win. On a tie the earlier candidate stays, with the
        // default preset first.
        if (words.size() < best.size()) best = words;
    }
    return (QStringList{QStringLiteral("vexlo"), QStringLiteral("convert"), ShellWord(conversion.Path)} +
            best)
        .join(QLatin1Char(' '));
}

} // namespace vexlo
