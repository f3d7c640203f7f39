#pragma once
// The packed program's compression: LZ77 with Elias-gamma numbers and a repeat offset, parsed for
// the fewest bits, unpacked forwards by a small 6502 routine (c64/packed_program.cpp).
//
// The stream mixes whole bytes and bits. Bits are taken from a bit byte, most significant first;
// when one is used up, the next stream byte is the next bit byte. Bytes and bit bytes follow each
// other in the order the unpacker needs them.
//
//   gamma(n), n >= 1   each bit of n after its leading 1, from the top, as 1 and the bit; then 0
//                      1 = 0   2 = 100   3 = 110   4 = 10100   7 = 11110
//   literal run        gamma(count), then count bytes
//   new-offset match   gamma((offset - 1) / 256 + 1), the byte ((offset - 1) mod 256) XOR $FF,
//                      gamma(length - 1); offset 1..32768, length >= 2
//   repeat match       gamma(length), at the offset of the last match (offset 1 before any)
//
//   The stream starts with a literal run. After a literal run one bit: 1 new-offset match,
//   0 repeat match. After a match one bit: 1 new-offset match, 0 literal run. Nothing marks the
//   end: the unpacker stops when it has written all of the output.

#include <array>
#include <cstdint>
#include <span>

namespace vexlo {

constexpr int LzMaxInputSize = 0x7800; // $0800-$7FFF, the plain program's memory
constexpr int LzMaxOffset = 0x8000;
// A run of all the input as literals needs a 29-bit count; the parse never costs more.
constexpr int LzMaxStreamSize = LzMaxInputSize + 8;

struct LzStream {
    std::array<std::uint8_t, LzMaxStreamSize> Bytes;
    int Size = 0;
    // The most by which unpacking runs ahead of reading: max over the bytes written of (bytes
    // written - stream bytes read). Unpacking in place is safe when the stream starts at least
    // this many bytes after the start of the output.
    int InPlaceLead = 0;
};

// The parse's tables for inputs of up to LzMaxInputSize bytes (about 1 MB): create once, reuse.
struct LzWorkspace {
    struct Arrival {
        std::uint32_t Cost;  // bits from the start
        std::int32_t From;   // where the last token starts
        std::int32_t Offset; // of the match that ends here, or the last offset before this literal run
        std::uint8_t Kind;   // how the last token is coded
    };
    std::array<Arrival, LzMaxInputSize + 1>
        AfterLiteral; // best coding of the first i bytes ending in a literal run
    std::array<Arrival, LzMaxInputSize + 1> AfterMatch; // ... ending in a match
    std::array<std::int32_t, 0x10000> ChainHead;        // last position of each byte pair
    std::array<std::int32_t, LzMaxInputSize> ChainNext; // the position before it with the same pair
    std::array<std::int32_t, LzMaxInputSize> RunLength; // bytes equal to input[i] from i on
};

// Packs input (1..LzMaxInputSize bytes) into stream. Throws std::invalid_argument for another size.
void PackLz(std::span<const std::uint8_t> input, LzWorkspace& work, LzStream& stream);

// Unpacks a stream into all of output, as the 6502 unpacker does; false when the stream is not one
// that fills exactly output (cut short, a match before the start or past the end, a number too large).
bool UnpackLz(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output);

} // namespace vexlo
