/*
 * Holds the interruption state that the signal handler and the workers share: the number of the
 * first signal, set once by a compare-exchange, and the count of reported pictures, both lock-free
 * atomics. CatchInterruptions must run first: it sets clearLineFirst and formats the tail of the
 * message into a fixed buffer, so the handler needs no allocation. A first signal only records
 * itself and is polled through InterruptionRequested; a second builds the line with plain
 * character copies, removes temporary files and leaves with _exit.
 */
#include "cli/interruption.h"

#include "io/save_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace vexlo::cli {

namespace {

constexpr char MessageStart[] = "interrupted after ";
constexpr char ProgramPrefix[] = "vexlo: ";
constexpr char ClearLine[] = "\r\033[K";

std::atomic<int> firstSignal{0}; // 0 until a signal comes
std::atomic<int> picturesReported{0};
static_assert(std::atomic<int>::is_always_lock_free); // a handler may use them

// Set before the handlers are installed and only read by them.
bool clearLineFirst = false;

std::string MessageEnd(int total) {
    return " of " + std::to_string(total) + (total == 1 ? " picture" : " pictures");
}

// ---- used by the handler: async-signal-safe calls only ----

char messageEnd[64] = {}; // MessageEnd(pictureTotal) and a newline

// Copies at most capacity - 1 characters in all and ends the line with a terminator; text that
// does not fit is dropped.
void Append(char* line, std::size_t& length, std::size_t capacity, const char* text) {
    for (; *text != '\0' && length + 1 < capacity; ++text)
        line[length++] = *text;
    line[length] = '\0';
}

// Digits come out lowest first and are copied back reversed: 42 gives '2', '4', then "42". A
// negative value prints as 0.
void AppendNumber(char* line, std::size_t& length, std::size_t capacity, int value) {
    char digits[16];
    std::size_t count = 0;
    unsigned rest = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && count < sizeof digits);
    while (count > 0 && length + 1 < capacity)
        line[length++] = digits[--count];
    line[length] = '\0';
}

// Retries on EINTR and carries on after partial writes; any other error or a zero-byte write gives
// up.
void WriteToStderr(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Temporary files go first, then the message; _exit skips destructors and atexit handlers. E.g.
// SIGINT, number 2, ends with 130.
[[noreturn]] void EndNow(int signal) {
    RemoveTemporaryFiles();
    char line[160];
    std::size_t length = 0;
    line[0] = '\0';
    if (clearLineFirst) Append(line, length, sizeof line, ClearLine);
    Append(line, length, sizeof line, ProgramPrefix);
    Append(line, length, sizeof line, MessageStart);
    AppendNumber(line, length, sizeof line, picturesReported.load());
    Append(line, length, sizeof line, messageEnd);
    WriteToStderr(line, length);
    _exit(128 + signal);
}

extern "C" void OnInterruption(int signal) {
    // errno is saved because the handler may interrupt code that is about to read it.
    const int savedErrno = errno;
    int none = 0;
    // The exchange succeeds only for the first signal, which just records its number; any later
    // one fails it and ends the program.
    if (!firstSignal.compare_exchange_strong(none, signal)) EndNow(signal);
    errno = savedErrno;
}

sigset_t InterruptionSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void CatchInterruptions(int pictureCount, bool clearLine) {
    clearLineFirst = clearLine;
    const std::string end = MessageEnd(pictureCount) + "\n";
    // strncpy never writes the buffer's last byte, which stays zero, so a longer text is cut but
    // stays terminated.
    std::strncpy(messageEnd, end.c_str(), sizeof messageEnd - 1);

    struct sigaction action {};
    action.sa_handler = OnInterruption;
    action.sa_mask = InterruptionSignals(); // one handler at a time
    // System calls cut short by the first signal resume instead of failing with EINTR, so the work
    // can go on until it polls.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptionRequested() {
    return firstSignal.load() != 0;
}

int InterruptedExitCode() {
    // Meaningful only once InterruptionRequested is true; before that it gives 128.
    return 128 + firstSignal.load();
}

void CountReportedPicture() {
    picturesReported.fetch_add(1);
}

std::string InterruptedMessage(int reported, int total) {
    return MessageStart + std::to_string(reported) + MessageEnd(total);
}

InterruptionsHeldBack::InterruptionsHeldBack() {
    const sigset_t signals = InterruptionSignals();
    // The earlier mask is saved so the destructor restores exactly it, not a plain unblock.
    pthread_sigmask(SIG_BLOCK, &signals, &previous_);
}

InterruptionsHeldBack::~InterruptionsHeldBack() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void AcceptInterruptions() {
    const sigset_t signals = InterruptionSignals();
    // Unblocks the two signals whatever mask was in place before.
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

} // namespace vexlo::cli
