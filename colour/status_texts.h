#pragma once
// The status texts of the colour stages, each exactly as the status line shows it. The reference
// traces (tests/fixtures/golden/*/trace.txt) rely on them: misspellings and trailing blanks included.

namespace vexlo {

inline constexpr char SeparatingStatusText[] = "Seperating R,G,B channels                  ";
inline constexpr char ErrorDiffusionStatusText[] = "Dithering image using C64 colors              ";
inline constexpr char OrderedDitherStatusText[] = "Ordered Dithering image using C64 colors      ";
inline constexpr char MappingStatusText[] = "Mapping to closest c64 colors";

} // namespace vexlo
