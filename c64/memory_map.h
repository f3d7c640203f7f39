#pragma once
// Where the picture lives in the C64's video bank $4000-$7FFF.
//
//   $4000 + k*$400   screen k (k = 0..7): 25 rows x 40 colour bytes; $3F8-$3FF sprite pointers
//   $6000-$7F3F      hires bitmap, 25 character rows x 320 bytes
//   picture pixel (x, y): character row y>>3, column (x>>3)+11, character line y&7
//   sprite block p = the 64 bytes at $4000 + 64*p; line l (0..20) is bytes 3l..3l+2

#include <array>
#include <cstdint>

namespace vexlo {

constexpr int C64MemorySize = 0x10000;
constexpr int VicBankStart = 0x4000;
constexpr int VicBankSize = 0x4000;

using C64Memory = std::array<std::uint8_t, C64MemorySize>;

constexpr int ScreenStart(int screen) {
    return VicBankStart + screen * 0x400;
}
constexpr int SpritePointerOffset = 0x3F8;
constexpr int BitmapStart = 0x6000;
constexpr int SolidSpriteBlock = 239; // VIC sprite 0, the mask left of the picture ($7BC0-$7BFF)
constexpr int PictureFirstCharColumn = 11;

// screen byte: |0100|y&7 (3)|..| + (y>>3)*40 + (x>>3) + 11
constexpr int ScreenByteAddress(int x, int y) {
    return ScreenStart(y & 7) + (y >> 3) * 40 + (x >> 3) + PictureFirstCharColumn;
}

// bitmap byte: $6000 + row*320 + column*8 + line, with column = (x>>3) + 11
constexpr int BitmapByteAddress(int x, int y) {
    return BitmapStart + (y >> 3) * 320 + (x & 0xF8) + (y & 7) + PictureFirstCharColumn * 8;
}

// [screen k][VIC sprite n]: sprite 0 is the solid mask, 1..6 the overlay columns, 7 unused.
extern const std::array<std::array<std::uint8_t, 8>, 8> SpritePointerTable;

// [y][s]: address of the first of the three bytes holding picture line y of overlay sprite column s.
// Line y is drawn from the block that screen (y-1)&7 names, at block line y mod 21.
extern const std::array<std::array<std::int32_t, 6>, 168> SpriteByteAddress;

// Stores the 64 sprite pointers and fills the solid block 239 with $FF.
void SetSpritePointers(C64Memory& memory);

// A full-screen picture fills the whole bank's screens and bitmap; (x, y) is the screen pixel,
// x 0..319, y 0..199. Sprite 0 on every screen points at block 255 ($7FC0-$7FFF), all $FF: the
// mask over the 24 pixels at the left, which FLI cannot colour.
constexpr int FullScreenMaskBlock = 255;

constexpr int FullScreenScreenByteAddress(int x, int y) {
    return ScreenStart(y & 7) + (y >> 3) * 40 + (x >> 3);
}
constexpr int FullScreenBitmapByteAddress(int x, int y) {
    return BitmapStart + (y >> 3) * 320 + (x & ~7) + (y & 7);
}

// Stores the mask's sprite pointers (sprite 0 on each screen; the others 0) and fills its block.
void SetFullScreenMask(C64Memory& memory);

} // namespace vexlo
