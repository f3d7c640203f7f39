#pragma once
// How vexlo ends, and the one-line form of a usage error.

#include "cli/messages.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace vexlo::cli {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1; // a picture or a file failed
constexpr int ExitUsage = 2;  // the command line itself is wrong

inline std::string UsageErrorLine(std::string_view command, std::string_view message) {
    return std::string(command) + ": " + std::string(message) + " (see " + std::string(command) + " --help)";
}

inline int ReportUsageError(std::string_view command, std::string_view message) {
    std::fprintf(Messages(), "%s\n", UsageErrorLine(command, message).c_str());
    return ExitUsage;
}

} // namespace vexlo::cli
