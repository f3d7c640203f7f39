#pragma once
// The picture as a PAL C64 shows it: read back from the video bank the way the display program
// and the VIC-II read it, so a file can be checked and judged by what it shows.

#include "c64/memory_map.h"
#include "c64/output_files.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vexlo {

// Colour code (0..15) at picture pixel (x, y), x 0..143, y 0..167: the overlay colour where the
// sprite bit is set (the sprites lie in front of the bitmap), else the screen byte's high nibble
// for a bitmap bit 1 and its low nibble for a 0. Line y's sprite bytes come from the block that
// the pointer of screen (y-1)&7 names, at block line y mod 21.
int ShownColourCode(const C64Memory& memory, int overlayColour, int x, int y);

// Colour code (0..15) at screen pixel (x, y), x 0..319, y 0..199, of a full-screen picture: black
// under the mask (x < 24); else as above from screen y & 7, except that lines 197..199 keep the
// colours of line 196 (no bad line can start below raster line $F7, so the VIC-II keeps the colour
// bytes it read last).
int ShownFullScreenColourCode(const C64Memory& memory, int x, int y);

struct LoadedPrg {
    C64Memory Memory{};
    int OverlayColour = 0;
};

// What one of our .prg files puts into memory ($0800-$7FFF) and its overlay colour; nothing when
// the bytes are not such a file (size 30722, load address $0800).
std::optional<LoadedPrg> LoadPrgFile(std::span<const std::uint8_t> bytes);

} // namespace vexlo
