#pragma once
// The bytes of the two output files, built from the memory image.
//
//   .raw  16384 bytes: VicBank $4000-$7FFF, no header
//   .prg  30722 bytes: load address $0800 and $0800-$7FFF
//         offset     0..4095   ViewerTemplate, byte 25 = overlay colour
//         offset  4096..14337  0 ($17FE-$3FFF)
//         offset 14338..30721  VicBank

#include "c64/memory_map.h"

#include <array>
#include <cstdint>

namespace vexlo {

constexpr int PrgFileSize = 30722, RawFileSize = 16384;
constexpr int PrgVicBankOffset = 14338; // $4000

using PrgFile = std::array<std::uint8_t, PrgFileSize>;
using RawFile = std::array<std::uint8_t, RawFileSize>;

// Rewrites every byte of prg. In place, for the converter's fixed PrgBuffer.
void BuildPrgFile(const C64Memory& memory, std::uint8_t overlayColour, PrgFile& prg);
PrgFile MakePrgFile(const C64Memory& memory, std::uint8_t overlayColour);

// A full-screen picture's .prg: the same size and layout, with its own display program
// (c64/fullscreen_program.h) in place of the template and its zeros.
void BuildFullScreenPrgFile(const C64Memory& memory, PrgFile& prg);
RawFile MakeRawFile(const C64Memory& memory);

} // namespace vexlo
