#pragma once
// The status texts of the hires FLI stages, each exactly as the status line shows it (the reference
// traces, tests/fixtures/golden/*/trace.txt, rely on them). Each is followed by a colour code.

namespace vexlo {

// The candidate overlay colour, then the chosen one.
inline constexpr char OverlayCheckStatusPrefix[] = "HIFLI Conversion overlay error check ";
inline constexpr char RenderingStatusPrefix[] = "Rendering HiFli Image using Sprite overlay col ";
// The fitted dither's two stages, followed by the overlay colour being tried, then the chosen one.
inline constexpr char FittingStatusPrefix[] = "Fitting HiFli image to the photo, overlay col ";
inline constexpr char RefiningStatusPrefix[] = "Refining HiFli image with overlay col ";

} // namespace vexlo
