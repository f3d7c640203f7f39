#pragma once
// The display program of full-screen pictures: hires FLI over the whole 320 x 200 screen.
//
//   $0800-$3FFF   BASIC line 10 SYS 2062 and the display program; zeros after it
//   $4000 + k*$400  screen k (k = 0..7) for picture lines y with y & 7 = k; $3F8: sprite pointer
//   $6000-$7F3F   hires bitmap, 25 character rows x 320 bytes
//   $7FC0-$7FFF   sprite block 255, solid: the black mask over the 24 columns FLI cannot colour
//   (c64/memory_map.h has the addresses)

#include <array>
#include <cstdint>
#include <string_view>

namespace vexlo {

class Assembler6502;

constexpr int FullScreenTemplateSize = 0x3802; // load address + $0800-$3FFF
constexpr int FullScreenMaskWidth = 24;        // pixels at the left of every line, always black
constexpr int FullScreenLastColourLine = 196;  // lines below show its colour bytes again

// Where the parts of the program lie: the timing tests step through them from these addresses.
constexpr int FullScreenDisplayStart = 0x0817; // what EmitFullScreenDisplay emits, after the BASIC line
constexpr int FullScreenStartOffset = 4;       // the start-up, after RTI and the saved registers
constexpr int FullScreenTopOfFrame = 0x08D2;   // cycle 4 of raster line 34, after the stabilisation
constexpr int FullScreenLineUnits = 0x0907;    // 196 units for raster lines 52..247
constexpr int FullScreenBottomOfFrame = 0x1303;
constexpr int FullScreenProgramEnd = 0x131F; // first address after it

// The program from its data bytes and start-up to its interrupt routines, where a stands, for
// programs that show full-screen pictures too (the slideshow): every label it defines begins with
// prefix; its start-up, label prefix + "Start", ends in a JMP to the label idle (with idle empty,
// a loop of its own). With prefix and idle empty after the BASIC line, it is the .prg's program.
void EmitFullScreenDisplay(Assembler6502& a, std::string_view prefix, std::string_view idle);

// Built once on first use: the load address and the bytes $0800-$3FFF.
const std::array<std::uint8_t, FullScreenTemplateSize>& FullScreenTemplate();

} // namespace vexlo
