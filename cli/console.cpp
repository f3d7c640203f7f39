#include "cli/console.h"

#include "cli/messages.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace vexlo::cli {

namespace {

// Redrawing on every row would cost more than the conversion itself.
constexpr auto RedrawInterval = std::chrono::milliseconds(80);

void WriteLine(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

} // namespace

Console::Console(bool progressDisplay, bool statusLines, int pictureCount)
    : progressDisplay_(progressDisplay), statusLines_(statusLines), pictureCount_(pictureCount) {
    winsize size{};
    if (progressDisplay_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10)
        lineWidth_ = size.ws_col;
}

Console::~Console() {
    const std::lock_guard lock(mutex_);
    ClearProgressLine();
}

void Console::PrintResult(std::string_view line) {
    const std::lock_guard lock(mutex_);
    ClearProgressLine();
    WriteLine(stdout, line);
    DrawProgressLine(true);
}

void Console::PrintMessage(std::string_view line) {
    const std::lock_guard lock(mutex_);
    ClearProgressLine();
    WriteLine(Messages(), line);
    DrawProgressLine(true);
}

void Console::StatusChanged(std::string_view label, std::string_view status) {
    if (!progressDisplay_ && !statusLines_) return;
    const std::lock_guard lock(mutex_);
    label_ = label;
    status_ = WithoutTrailingBlanks(status);
    row_ = 0;
    if (statusLines_) {
        ClearProgressLine();
        WriteLine(Messages(), pictureCount_ > 1 ? label_ + ": " + status_ : status_);
    }
    DrawProgressLine(true);
}

void Console::ProgressChanged(int row) {
    if (!progressDisplay_) return;
    const std::lock_guard lock(mutex_);
    row_ = row;
    DrawProgressLine(false);
}

void Console::PictureFinished() {
    const std::lock_guard lock(mutex_);
    ++picturesDone_;
    DrawProgressLine(true);
}

void Console::ClearProgressLine() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", Messages());
    std::fflush(Messages());
    lineShown_ = false;
}

void Console::DrawProgressLine(bool force) {
    if (!progressDisplay_ || label_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < RedrawInterval) return;
    lastDraw_ = now;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string.
    std::string line = "[";
    line += std::to_string(picturesDone_) + "/" + std::to_string(pictureCount_) + "] " +
            std::filesystem::path(label_).filename().string() + ": " + status_;
    if (row_ > 0) line += " (row " + std::to_string(row_) + " of " + std::to_string(PictureRows) + ")";
    // Stay on one terminal line so that \r returns to its start.
    if (line.size() >= lineWidth_) {
        line.resize(lineWidth_ - 4);
        line += "...";
    }
    std::fprintf(Messages(), "\r\033[K%s", line.c_str());
    std::fflush(Messages());
    lineShown_ = true;
}

void ConsoleReporter::SetStatusText(std::string_view text) {
    console_.StatusChanged(label_, text);
}

void ConsoleReporter::SetProgress(int position) {
    console_.ProgressChanged(position);
}

} // namespace vexlo::cli
