#pragma once
// What both fuzz targets share: a check that stops the run where a property fails, and a reader
// of the few bytes at the end of an input that steer a run (so seed pictures serve unchanged).

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace vexlo::fuzz {

// Aborts, so that libFuzzer keeps the input and the replay programs fail. (The builtins stand in
// for std::source_location, which clang 14 lacks with GCC 12's library.)
inline void Require(bool holds, const char* what, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

// Qt's image readers log every damaged file they meet, and a fuzzer feeds them little else.
inline const bool QtMessagesSilenced = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

// Takes bytes from the end of the input towards its start; reads past the start give zeros.
class TrailerReader {
  public:
    explicit TrailerReader(std::span<const std::uint8_t> input) : input_(input), next_(input.size()) {}

    std::uint8_t Byte() {
        if (next_ == 0) return 0;
        return input_[--next_];
    }
    std::uint16_t Word() {
        const std::uint8_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    std::uint32_t Long() {
        const std::uint16_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }

    // The bytes not taken yet, from the start of the input.
    std::span<const std::uint8_t> Rest() const { return input_.first(next_); }

  private:
    std::span<const std::uint8_t> input_;
    std::size_t next_;
};

} // namespace vexlo::fuzz
