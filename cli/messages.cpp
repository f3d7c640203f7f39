#include "cli/messages.h"

namespace vexlo::cli {

namespace {

std::FILE* messages = stderr;

} // namespace

std::FILE* Messages() {
    return messages;
}

void QuietenLibraries() {
    std::FILE* const nowhere = std::fopen("/dev/null", "we");
    if (nowhere == nullptr) return; // they are heard, then
    messages = stderr;
    stderr = nowhere;
}

} // namespace vexlo::cli
