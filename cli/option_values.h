#pragma once
// Reading vexlo's options from the words CLI11 collected for them. CLI11 only splits the command
// line here: every option that takes a value accepts zero or one word and any number of uses, and
// unknown words are kept, so that each mistake is told in our words, in one line: the option, the
// value given and what is allowed.

#include "core/option_table.h"
#include "core/result.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlo::cli {

// The option as the messages name it: its long name ("--prg" for -o,--prg).
std::string OptionName(const CLI::Option& option);

// "a, b, c".
std::string NameList(std::span<const std::string_view> names);

// Mistakes in the use of a command's options, in this order: a word that is no option (or no
// command), an option given more than once, a value given to a flag.
Result<void> CheckOptionUse(const CLI::App& command);

// An option that takes a value without reading it: its words are the caller's (the output options).
CLI::Option* AddValueOption(CLI::App& command, const std::string& names, const std::string& help,
                            const std::string& valueName);

bool SameNameInAnyCase(std::string_view a, std::string_view b);

// The options of one command, declared with the variable each value goes to, and read into them
// after parsing.
class OptionReader {
  public:
    // Takes the text of the value into its variable; false when the text is not allowed.
    using Take = std::function<bool(const std::string& text)>;

    // An option with one value, `wanted` saying what it must be: "--red: 'abc' is not a number
    // from -256 to 256", "--dither: needs one of custom, ordered1, ordered2, none".
    CLI::Option* Add(CLI::App& command, const std::string& names, const std::string& help,
                     const std::string& valueName, std::string wanted, Take take);
    CLI::Option* AddNumber(CLI::App& command, const std::string& names, const std::string& help, int& target,
                           int minimum, int maximum);
    CLI::Option* AddText(CLI::App& command, const std::string& names, const std::string& help,
                         const std::string& valueName, std::string& target, std::string wanted);
    // One of the names of the table, in any case.
    template <class Value, std::size_t Count>
    CLI::Option* AddName(CLI::App& command, const std::string& names, const std::string& help, Value& target,
                         const std::pair<std::string_view, Value> (&table)[Count]);
    // An option without a value: true when given.
    CLI::Option* AddFlag(CLI::App& command, const std::string& names, const std::string& help, bool& target);
    // A row of the option table under its flag, written into `target`: a choice by its words in any
    // case, a flag as 1 when given, a number within its range.
    CLI::Option* AddConversionOption(CLI::App& command, const ConversionOption& option,
                                     const std::string& help, ConversionOptions& target);

    // Takes an option off the command again, with its reading.
    void Remove(CLI::App& command, const std::string& name);

    // After parsing: CheckOptionUse, then every value given read into its variable, in the order
    // the options were declared. The first mistake is the message.
    Result<void> Read(const CLI::App& command) const;

  private:
    CLI::Option* AddInRange(CLI::App& command, const std::string& names, const std::string& help, int minimum,
                            int maximum, std::function<void(int)> set);

    struct Reading {
        CLI::Option* Option;
        std::string Wanted; // empty for a flag
        Take TakeValue;
    };
    std::vector<Reading> readings_;
};

template <class Value, std::size_t Count>
CLI::Option* OptionReader::AddName(CLI::App& command, const std::string& names, const std::string& help,
                                   Value& target, const std::pair<std::string_view, Value> (&table)[Count]) {
    std::vector<std::string_view> words;
    std::string valueName;
    for (const auto& [name, value] : table) {
        words.push_back(name);
        valueName += (valueName.empty() ? "" : "|") + std::string(name);
    }
    return Add(command, names, help, valueName, "one of " + NameList(words),
               [&target, &table](const std::string& text) {
                   for (const auto& [name, value] : table)
                       if (SameNameInAnyCase(text, name)) {
                           target = value;
                           return true;
                       }
                   return false;
               });
}

} // namespace vexlo::cli
