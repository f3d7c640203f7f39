#pragma once
// Standard error as vexlo writes its own messages there. libpng, which Qt reads PNG files with,
// prints its errors on the C library's stderr stream itself ("libpng error: Read Error") ahead of
// our line that says what is wrong, and Qt's default message handler prints its warnings there
// too. So at its start vexlo leads that stream to nowhere (QuietenLibraries) and writes through
// Messages(), the stream stderr was. Writers of their own (the sanitizers, the second Ctrl-C's
// line) use the file descriptor and are not affected.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vexlo::cli {

std::FILE* Messages();

// Once, at the start, before any thread.
void QuietenLibraries();

// "1 program", "2 programs": the count and the word that goes with it.
inline std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count) + ' ';
    text += count == 1 ? one : many;
    return text;
}

} // namespace vexlo::cli
