#include "cli/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace vexlo::cli {

namespace {

bool IsFlag(const CLI::Option& option) {
    return option.get_expected_max() == 0;
}

std::string TimesGiven(std::size_t count) {
    return count == 2 ? "twice" : std::to_string(count) + " times";
}

// 'a', 'b' for the values of an option given more than once; empty when one of them is missing.
std::string QuotedValues(const std::vector<std::string>& values) {
    std::string list;
    for (const std::string& value : values) {
        if (value.empty()) return {};
        list += (list.empty() ? "'" : ", '") + value + "'";
    }
    return list;
}

std::string CommandNames(const CLI::App& app) {
    std::vector<std::string_view> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return NameList(names);
}

// A whole number, with or without a sign.
bool ReadNumber(std::string_view text, int& value) {
    if (text.size() > 1 && text.front() == '+' && std::isdigit(static_cast<unsigned char>(text[1])))
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::string OptionName(const CLI::Option& option) {
    if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    return option.get_name(true);
}

std::string NameList(std::span<const std::string_view> names) {
    std::string list;
    for (const std::string_view name : names)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

bool SameNameInAnyCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

Result<void> CheckOptionUse(const CLI::App& command) {
    const std::vector<std::string> unknown = command.remaining();
    if (!unknown.empty()) {
        const std::string& word = unknown.front();
        if (word.starts_with('-'))
            return Result<void>::Failure(word.substr(0, word.find('=')) + ": no such option");
        return Result<void>::Failure("'" + word + "' is not one of the commands " + CommandNames(command));
    }
    const auto options = command.get_options();
    for (const CLI::Option* option : options) {
        if (option->get_positional() || option->count() < 2) continue;
        const std::string values = IsFlag(*option) ? std::string() : QuotedValues(option->results());
        return Result<void>::Failure(OptionName(*option) + ": given " + TimesGiven(option->count()) +
                                     (values.empty() ? "" : " (" + values + ")") + "; give it once");
    }
    for (const CLI::Option* option : options)
        if (IsFlag(*option) && option->count() == 1 && !option->results().empty() &&
            option->results().front() != "true" && option->get_name() != "--help")
            return Result<void>::Failure(OptionName(*option) + ": takes no value ('" +
                                         option->results().front() + "' given)");
    return {};
}

CLI::Option* AddValueOption(CLI::App& command, const std::string& names, const std::string& help,
                            const std::string& valueName) {
    return command.add_option(names, help)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name(valueName);
}

CLI::Option* OptionReader::Add(CLI::App& command, const std::string& names, const std::string& help,
                               const std::string& valueName, std::string wanted, Take take) {
    CLI::Option* option = AddValueOption(command, names, help, valueName);
    readings_.push_back({option, std::move(wanted), std::move(take)});
    return option;
}

CLI::Option* OptionReader::AddNumber(CLI::App& command, const std::string& names, const std::string& help,
                                     int& target, int minimum, int maximum) {
    return AddInRange(command, names, help, minimum, maximum, [&target](int value) { target = value; });
}

CLI::Option* OptionReader::AddInRange(CLI::App& command, const std::string& names, const std::string& help,
                                      int minimum, int maximum, std::function<void(int)> set) {
    return Add(command, names, help, std::to_string(minimum) + ".." + std::to_string(maximum),
               "a number from " + std::to_string(minimum) + " to " + std::to_string(maximum),
               [set = std::move(set), minimum, maximum](const std::string& text) {
                   int value = 0;
                   if (!ReadNumber(text, value) || value < minimum || value > maximum) return false;
                   set(value);
                   return true;
               });
}

CLI::Option* OptionReader::AddText(CLI::App& command, const std::string& names, const std::string& help,
                                   const std::string& valueName, std::string& target, std::string wanted) {
    return Add(command, names, help, valueName, std::move(wanted), [&target](const std::string& text) {
        target = text;
        return true;
    });
}

CLI::Option* OptionReader::AddFlag(CLI::App& command, const std::string& names, const std::string& help,
                                   bool& target) {
    CLI::Option* option = command.add_flag(names, help);
    readings_.push_back({option, {}, [&target](const std::string&) {
                             target = true;
                             return true;
                         }});
    return option;
}

CLI::Option* OptionReader::AddConversionOption(CLI::App& command, const ConversionOption& option,
                                               const std::string& help, ConversionOptions& target) {
    const std::string flag(option.Flag);
    switch (option.Kind) {
    case OptionKind::Choice: {
        std::vector<std::string_view> words;
        std::string valueName;
        for (const OptionChoice& choice : option.Choices) {
            words.push_back(choice.Name);
            valueName += (valueName.empty() ? "" : "|") + std::string(choice.Name);
        }
        return Add(command, flag, help, valueName, "one of " + NameList(words),
                   [&option, &target](const std::string& text) {
                       for (const OptionChoice& choice : option.Choices)
                           if (SameNameInAnyCase(text, choice.Name)) {
                               option.Write(target, choice.Value);
                               return true;
                           }
                       return false;
                   });
    }
    case OptionKind::Flag: {
        CLI::Option* added = command.add_flag(flag, help);
        readings_.push_back({added, {}, [&option, &target](const std::string&) {
                                 option.Write(target, 1);
                                 return true;
                             }});
        return added;
    }
    case OptionKind::Number:
        break;
    }
    return AddInRange(command, flag, help, option.Minimum, option.Maximum,
                      [&option, &target](int value) { option.Write(target, value); });
}

void OptionReader::Remove(CLI::App& command, const std::string& name) {
    CLI::Option* option = command.get_option(name);
    std::erase_if(readings_, [option](const Reading& reading) { return reading.Option == option; });
    command.remove_option(option);
}

Result<void> OptionReader::Read(const CLI::App& command) const {
    if (Result<void> use = CheckOptionUse(command); !use) return use;
    for (const Reading& reading : readings_) {
        const CLI::Option& option = *reading.Option;
        if (option.count() == 0) continue;
        const std::string text = option.results().empty() ? std::string() : option.results().back();
        if (!reading.Wanted.empty() && text.empty())
            return Result<void>::Failure(OptionName(option) + ": needs " + reading.Wanted);
        if (!reading.TakeValue(text))
            return Result<void>::Failure(OptionName(option) + ": '" + text + "' is not " + reading.Wanted);
    }
    return {};
}

} // namespace vexlo::cli
