#pragma once
// The 6502 routine that unpacks a stream of c64/lz_packer.h forwards, for the programs that carry
// one: the packed .prg (c64/packed_program.h) and the slideshow (c64/slideshow_program.h).
//
//   entry      the label "Unpack"; it runs with any interrupt off and no ROM routine
//   reads      the stream upwards from StreamStart
//   writes     OutputStart up to OutputEnd, upwards; stops when the output reaches OutputEnd
//   then       JMP JumpWhenDone, or RTS without one (entered with JSR)
//   zero page  $22-$28 and $FB-$FE (LzUnpackerZeroPage)

#include "c64/assembler6502.h"

#include <optional>

namespace vexlo {

// BASIC's scratch bytes $22-$28 and the four it leaves free for programs.
struct LzUnpackerZeroPage {
    static constexpr int Stream = 0x22;    // 2 bytes: the next stream byte
    static constexpr int BitBuffer = 0x24; // bits not yet used, then a marker 1, then zeros
    static constexpr int LengthLow = 0x25; // the gamma number just read: a count or a length
    static constexpr int LengthHigh = 0x26;
    static constexpr int LastOffsetLow = 0x27; // minus the offset of the last match, 16-bit
    static constexpr int LastOffsetHigh = 0x28;
    static constexpr int Source = 0xFB; // 2 bytes: a match copied from
    static constexpr int Output = 0xFD; // 2 bytes: the next byte of the output
};

struct LzUnpackerLayout {
    int StreamStart = 0; // the operands at the labels "SetStreamStart" + 1 and "SetStreamStartHigh" + 1
    int OutputStart = 0;
    int OutputEnd = 0; // at a page: the first address after the output
    std::optional<int> JumpWhenDone;
};

// Emits the unpacker at a's current address. Its labels: Unpack, SetStreamStart,
// SetStreamStartHigh, UnpackerEnd (after its last byte), and internal ones that no other part of a
// program may use (LiteralRun, CopyMatch, ReadGamma, NextBitByte, Unpacked ...).
void EmitLzUnpacker(Assembler6502& a, const LzUnpackerLayout& layout);

} // namespace vexlo
