#pragma once
// The status texts RunProcess itself shows at its end, exactly as the status line shows them
// (trailing blanks included).

namespace vexlo {

inline constexpr char PreviewOnlyStatusText[] = "C64 color conversion only  ";
inline constexpr char ProcessedStatusText[] = "Processed                  ";

} // namespace vexlo
