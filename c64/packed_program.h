#pragma once
// The packed .prg: started with RUN like the plain one, it unpacks itself to exactly the plain
// program's memory $0800-$7FFF and then jumps where the plain program's SYS 2062 goes.
//
//   file        load address $0801, then
//   $0801       BASIC: 10 SYS 2061
//   $080D       mover: copies the stream and the unpacker up, so that the unpacker lands at $9E00
//   $08xx       the packed stream of $0800-$7FFF (c64/lz_packer.h)
//   after it    the unpacker, assembled for $9E00
//
// While it runs (interrupts off, no ROM routine, no I/O register):
//   $9E00-         the unpacker; the stream right below it, read upwards while $0800-$7FFF is
//                  written upwards, always behind the reading
//   $22-$28, $FB-$FE  its pointers and counters
// The loading address $0801 serves LOAD "NAME",8 as well as LOAD "NAME",8,1.

#include "c64/display_program.h"
#include "c64/lz_packer.h"
#include "c64/output_files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vexlo {

constexpr int PackedPrgLoadAddress = 0x0801;
constexpr int PackedPrgSysAddress = 0x080D; // SYS 2061
constexpr int UnpackerStart = 0x9E00;
constexpr int UnpackerLimit = 0xA000;         // BASIC ROM from here
constexpr int UnpackedStart = PrgLoadAddress; // $0800..
constexpr int UnpackedEnd = 0x8000;           // ..$7FFF, the plain program's memory
constexpr int PlainProgramEntry = 0x080E;     // where the unpacker jumps: the plain program's JMP Start

// Stub, mover and unpacker take less than 512 bytes.
constexpr int PackedPrgCapacity = 2 + 512 + LzMaxStreamSize;

struct PackedPrg {
    std::array<std::uint8_t, PackedPrgCapacity> Bytes;
    int Size = 0;
    std::span<const std::uint8_t> File() const { return {Bytes.data(), static_cast<std::size_t>(Size)}; }
};

struct PackedPrgWorkspace {
    LzWorkspace Lz;
    LzStream Stream;
};

// Rewrites packed from the plain program. Every plain program fits, even one of noise.
void BuildPackedPrg(const PrgFile& plain, PackedPrgWorkspace& work, PackedPrg& packed);
std::vector<std::uint8_t> MakePackedPrg(const PrgFile& plain);

// The plain program a packed one unpacks to, read without running it; nothing when the bytes are
// not a packed program of BuildPackedPrg's (its head and unpacker around a stream that unpacks).
std::optional<PrgFile> UnpackedPrgFile(std::span<const std::uint8_t> packed);

} // namespace vexlo
