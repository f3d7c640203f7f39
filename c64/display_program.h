#pragma once
// The constant first 4096 bytes of every .prg file. File offset i >= 2 loads at $0800 + i - 2.
//
//   offset  0  00 08            load address $0800
//   offset  2  $0800-$080D      BASIC: 10 SYS 2062
//   offset 16  $080E            JMP $081E
//   offset 19  $0811            "vexlo"
//   offset 25  $0817            overlay colour (sprites 1..6), replaced by each conversion
//   offset 26  $0818            frame colour (sprite 0 and border), always 0
//   offset 28  $081A            RTI: where NMI and RESET go
//   offset 29  $081B-$081D      A, X, Y saved by the raster interrupt
//   offset 32  $081E-$1187      the display program; zeros after it

#include <array>
#include <cstdint>
#include <string_view>

namespace vexlo {

class Assembler6502;

constexpr int ViewerTemplateSize = 4096;
constexpr int PrgLoadAddress = 0x0800;
constexpr int TemplateOverlayColourOffset = 25; // $0817
constexpr int TemplateFrameColourOffset = 26;   // $0818

constexpr int DisplayProgramStart = 0x081E;
constexpr int DisplayProgramEnd = 0x1188; // first address after it

// File offset of the byte that loads at a C64 address.
constexpr int PrgFileOffset(int address) {
    return address - PrgLoadAddress + 2;
}

// The bytes $0800-$1187 into a (at $0800), for programs that show a picture as the .prg does: the
// BASIC line's JMP at $080E goes to the label entry and the start-up ends in a JMP to the label
// idle. With "Start" and "Idle" this is the .prg's own program; with others every byte but those
// two jumps' addresses is still the .prg's, the interrupt routines above all.
void EmitDisplayProgram(Assembler6502& a, std::string_view entry, std::string_view idle);

// $0800-$0816, the start of both .prg programs: the zero byte, the BASIC line 10 SYS 2062, at
// $080E a JMP to the label entry, and "vexlo" with its zero byte.
void EmitBasicLine(Assembler6502& a, std::string_view entry);

// The start-up's part that both display programs share: NMI and RESET to the RTI at the label
// prefix + "ReturnAtOnce", the IRQ to prefix + "FirstInterrupt" on line DisplayFirstIrqLine (only
// the raster interrupts on), the stack emptied, interrupts allowed.
void EmitInterruptSetup(Assembler6502& a, std::string_view prefix);

// The raster interrupt's way in, which both display programs share: the first interrupt (line
// DisplayFirstIrqLine, through the IRQ vector at the label prefix + "FirstInterrupt") saves A, X and
// Y at prefix + "SavedA", "SavedX", "SavedY", arms a second one on the next line and waits for it on
// NOPs; the second drops the first's return frame and goes on in cycle 4 of line 34 at the label
// prefix + "TopOfFrame", with the stack as the first interrupt found it.
constexpr int DisplayFirstIrqLine = 32;
void EmitStableRasterEntry(Assembler6502& a, std::string_view prefix);

// Built once on first use; byte 25 holds the constant $0A.
const std::array<std::uint8_t, ViewerTemplateSize>& ViewerTemplate();

} // namespace vexlo
