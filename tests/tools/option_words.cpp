// Prints the conversion's option table (core/option_table.h) for the packaging tests, one option a
// line: its flag, its kind, then a choice's words or a number's range.
//   --dither choice custom ordered1 ordered2 none fitted
//   --rgb-distance flag
//   --red number -256..256

#include "core/option_table.h"

#include <cstdio>
#include <string>

int main() {
    for (const vexlo::ConversionOption& option : vexlo::ConversionOptionTable) {
        std::string line(option.Flag);
        switch (option.Kind) {
        case vexlo::OptionKind::Choice:
            line += " choice";
            for (const vexlo::OptionChoice& choice : option.Choices) {
                line += ' ';
                line += choice.Name;
            }
            break;
        case vexlo::OptionKind::Flag:
            line += " flag";
            break;
        case vexlo::OptionKind::Number:
            line += " number ";
            line += std::to_string(option.Minimum);
            line += "..";
            line += std::to_string(option.Maximum);
            break;
        }
        std::puts(line.c_str());
    }
}
