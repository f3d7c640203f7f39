#pragma once
// The conversion's options, one row each: the name, vexlo's flag, the caption, the kind with its
// range or choices, and how the value is read from and written into ConversionOptions. vexlo
// declares its options from it, the web module hands it to the page, and the tests read their
// options with it; an option added here is known to all of them.

#include "core/converter.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vexlo {

// The captions of the choices and flags, each exactly as the window shows it.
inline constexpr char CustomDitherCaption[] = "Custom Dither";
inline constexpr char OrderedDither1Caption[] = "Ordered Dither 1";
inline constexpr char OrderedDither2Caption[] = "Ordered Dither 2";
inline constexpr char NoDitherCaption[] = "None";
inline constexpr char FittedDitherCaption[] = "Fitted";
// The palette choice, in the order of PaletteChoice.
inline constexpr const char* PaletteCaptions[] = {"Classic Palette", "Colodore Palette", "Pepto Palette"};
inline constexpr char YuvDistanceCaption[] = "YUV Distance";
inline constexpr char SkipYuvReductionCaption[] = "Skip YUV Color reduction";
inline constexpr char PreviewOnlyCaption[] = "Preview Only";

// The words for the choices, as vexlo reads and reports them.
inline constexpr std::pair<std::string_view, DitherMode> DitherNames[] = {
    {"custom", DitherMode::Custom}, {"ordered1", DitherMode::Ordered1}, {"ordered2", DitherMode::Ordered2},
    {"none", DitherMode::None},     {"fitted", DitherMode::Fitted},
};

inline constexpr std::pair<std::string_view, PaletteChoice> PaletteNames[] = {
    {"classic", PaletteChoice::Classic},
    {"colodore", PaletteChoice::Colodore},
    {"pepto", PaletteChoice::Pepto},
};

template <class Value, std::size_t Count>
constexpr std::string_view NameOf(const std::pair<std::string_view, Value> (&names)[Count], Value value) {
    for (const auto& [name, named] : names)
        if (named == value) return name;
    return {};
}

enum class OptionKind { Choice, Flag, Number };

// One value of a choice option: its word, its caption, and the value it stands for.
struct OptionChoice {
    std::string_view Name;
    std::string_view Caption;
    int Value;
};

// One option. Values travel as int: a choice's value, 0 or 1 for a flag, the number.
struct ConversionOption {
    std::string_view Name;      // camel case, the web page's field ("skipYuvReduction")
    std::string_view Flag;      // vexlo's ("--skip-yuv-reduction")
    std::string_view Caption;   // the control's; of a negated flag the control shows the member itself
    std::string_view Help;      // vexlo's help text, without the default
    std::string_view HelpNote;  // added after the defaults in the help text, or empty
    std::string_view ReportKey; // in vexlo's JSON report, which gives a negated flag's member itself
    OptionKind Kind;
    bool Negated;         // a flag whose value 1 turns the member off: its control is ticked while it is 0
    int Minimum, Maximum; // of a number; 0 and 1 for a flag
    std::span<const OptionChoice> Choices;
    int (*Read)(const ConversionOptions&);
    void (*Write)(ConversionOptions&, int value);
    bool YuvMeasure = false; // a YUV option: no effect where YuvOptionsApply says so (the fitted dither)

    bool AppliesTo(const ConversionOptions& options) const {
        return !YuvMeasure || YuvOptionsApply(options.DitherMode);
    }

    // What a fresh ConversionOptions{} holds: the window's first settings.
    int Default() const { return Read(ConversionOptions{}); }
    // The word of a choice's value; empty for a value it does not have.
    std::string_view ChoiceName(int value) const {
        for (const OptionChoice& choice : Choices)
            if (choice.Value == value) return choice.Name;
        return {};
    }
    // The value of a choice's word (exact case), or nullptr.
    const OptionChoice* ChoiceNamed(std::string_view name) const {
        for (const OptionChoice& choice : Choices)
            if (choice.Name == name) return &choice;
        return nullptr;
    }
};

namespace option_table {

template <class Value, std::size_t Count, std::size_t CaptionCount>
constexpr std::array<OptionChoice, Count> ChoicesOf(const std::pair<std::string_view, Value> (&names)[Count],
                                                    const char* const (&captions)[CaptionCount]) {
    static_assert(Count == CaptionCount, "a caption for each name");
    std::array<OptionChoice, Count> choices{};
    for (std::size_t i = 0; i < Count; ++i) {
        const int value = static_cast<int>(names[i].second);
        choices[i] = {names[i].first, captions[value], value};
    }
    return choices;
}

// The captions in the order of DitherMode.
inline constexpr const char* DitherCaptions[] = {CustomDitherCaption, OrderedDither1Caption,
                                                 OrderedDither2Caption, NoDitherCaption, FittedDitherCaption};
inline constexpr auto DitherChoices = ChoicesOf(DitherNames, DitherCaptions);
inline constexpr auto PaletteChoices = ChoicesOf(PaletteNames, PaletteCaptions);

template <auto Member> int ReadMember(const ConversionOptions& options) {
    return static_cast<int>(options.*Member);
}
template <auto Member> void WriteMember(ConversionOptions& options, int value) {
    options.*Member = static_cast<std::remove_cvref_t<decltype(options.*Member)>>(value);
}
template <auto Member> int ReadNegated(const ConversionOptions& options) {
    return options.*Member ? 0 : 1;
}
template <auto Member> void WriteNegated(ConversionOptions& options, int value) {
    options.*Member = value == 0;
}

struct Texts {
    std::string_view Name, Flag, Caption, Help, ReportKey, HelpNote = {};
};

constexpr ConversionOption Row(const Texts& texts, OptionKind kind, bool negated, int minimum, int maximum,
                               std::span<const OptionChoice> choices, int (*read)(const ConversionOptions&),
                               void (*write)(ConversionOptions&, int)) {
    return {.Name = texts.Name,
            .Flag = texts.Flag,
            .Caption = texts.Caption,
            .Help = texts.Help,
            .HelpNote = texts.HelpNote,
            .ReportKey = texts.ReportKey,
            .Kind = kind,
            .Negated = negated,
            .Minimum = minimum,
            .Maximum = maximum,
            .Choices = choices,
            .Read = read,
            .Write = write};
}

template <auto Member> constexpr ConversionOption Choice(Texts texts, std::span<const OptionChoice> choices) {
    return Row(texts, OptionKind::Choice, false, 0, 0, choices, ReadMember<Member>, WriteMember<Member>);
}
template <auto Member> constexpr ConversionOption Flag(Texts texts) {
    return Row(texts, OptionKind::Flag, false, 0, 1, {}, ReadMember<Member>, WriteMember<Member>);
}
template <auto Member> constexpr ConversionOption NegatedFlag(Texts texts) {
    return Row(texts, OptionKind::Flag, true, 0, 1, {}, ReadNegated<Member>, WriteNegated<Member>);
}
constexpr ConversionOption YuvOption(ConversionOption option) {
    option.YuvMeasure = true;
    return option;
}
// The tones are named alike everywhere: "red" is the field and the report's key, "--red" the flag.
template <auto Member>
constexpr ConversionOption Tone(std::string_view name, std::string_view flag, std::string_view caption) {
    return Row({name, flag, caption, "Tone setting", name}, OptionKind::Number, false, ToneMinimum,
               ToneMaximum, {}, ReadMember<Member>, WriteMember<Member>);
}

} // namespace option_table

// In the order vexlo's help lists them and the page's options object holds them.
inline constexpr ConversionOption ConversionOptionTable[] = {
    option_table::Choice<&ConversionOptions::DitherMode>(
        {"dither", "--dither", "Dither", "Dither mode", "dither"}, option_table::DitherChoices),
    option_table::Choice<&ConversionOptions::Palette>({"palette", "--palette", "Palette",
                                                       "C64 colours to work in and show", "palette",
                                                       "the files hold colour codes"},
                                                      option_table::PaletteChoices),
    option_table::YuvOption(option_table::NegatedFlag<&ConversionOptions::YuvDistance>(
        {"rgbDistance", "--rgb-distance", YuvDistanceCaption,
         "Compare colours by RGB instead of YUV distance", "yuv_distance"})),
    option_table::YuvOption(option_table::Flag<&ConversionOptions::SkipYuvColourReduction>(
        {"skipYuvReduction", "--skip-yuv-reduction", SkipYuvReductionCaption,
         "Skip the YUV colour reduction when mapping to C64 colours", "skip_yuv_reduction"})),
    option_table::Flag<&ConversionOptions::PreviewOnly>(
        {"previewOnly", "--preview-only", PreviewOnlyCaption,
         "Stop after the C64 colour picture (write it with --png-c64)", "preview_only"}),
    option_table::Tone<&ConversionOptions::RedOffset>("red", "--red", "Red"),
    option_table::Tone<&ConversionOptions::GreenOffset>("green", "--green", "Green"),
    option_table::Tone<&ConversionOptions::BlueOffset>("blue", "--blue", "Blue"),
    option_table::Tone<&ConversionOptions::Brightness>("brightness", "--brightness", "Brightness"),
    option_table::Tone<&ConversionOptions::Contrast>("contrast", "--contrast", "Contrast"),
};

inline constexpr std::size_t ConversionOptionCount = std::size(ConversionOptionTable);

// The option of a flag ("--dither"), or nullptr.
constexpr const ConversionOption* OptionWithFlag(std::string_view flag) {
    for (const ConversionOption& option : ConversionOptionTable)
        if (option.Flag == flag) return &option;
    return nullptr;
}

} // namespace vexlo
