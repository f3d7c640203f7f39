/*
 * Builds the sprite pointer tables that the picture's FLI screens use and writes them into a
 * memory image. PointerTable is computed at compile time and is the source for both exported
 * tables. SpriteByteAddress follows from it, so changing OverlayBlock moves every overlay line
 * address. SetSpritePointers and SetFullScreenMask each rewrite all 64 pointer bytes across the
 * eight screens.
 */
#include "c64/memory_map.h"

namespace vexlo {
namespace {

// Blocks 128 + 5r .. 128 + 5r + 4 form bitmap row r. Screens 0..6 use the two outer blocks
// (columns 0..7 and 32..39) of bitmap rows 3k..3k+2, which the picture never touches; screen 7
// uses the blocks after the picture rows (233..238).
constexpr std::uint8_t OverlayBlock(int screen, int sprite) {
    // Screen 7 uses blocks 233..238 for sprites 1..6.
    if (screen == 7) return static_cast<std::uint8_t>(232 + sprite);
    const int n = sprite - 1;
    // Sprites pair up per bitmap row, left block then right block: screen 0 gives 128, 132, 133,
    // 137, 138, 142; screen 2, sprite 6 gives 128 + 5*8 + 4 = 172.
    return static_cast<std::uint8_t>(128 + 5 * (3 * screen + (n >> 1)) + 4 * (n & 1));
}

constexpr std::array<std::array<std::uint8_t, 8>, 8> MakePointerTable() {
    std::array<std::array<std::uint8_t, 8>, 8> table{};
    for (int screen = 0; screen < 8; ++screen) {
        table[screen][0] = SolidSpriteBlock;
        for (int sprite = 1; sprite <= 6; ++sprite)
            table[screen][sprite] = OverlayBlock(screen, sprite);
        table[screen][7] = 0;
    }
    return table;
}

constexpr auto PointerTable = MakePointerTable();

constexpr std::array<std::array<std::int32_t, 6>, 168> MakeSpriteByteAddress() {
    std::array<std::array<std::int32_t, 6>, 168> table{};
    for (int y = 0; y < 168; ++y)
        for (int s = 0; s < 6; ++s)
            table[y][s] = VicBankStart + 64 * PointerTable[(y - 1) & 7][s + 1] + 3 * (y % 21);
    return table;
}

} // namespace

const std::array<std::array<std::uint8_t, 8>, 8> SpritePointerTable = PointerTable;
const std::array<std::array<std::int32_t, 6>, 168> SpriteByteAddress = MakeSpriteByteAddress();

void SetSpritePointers(C64Memory& memory) {
    for (int screen = 0; screen < 8; ++screen)
        for (int sprite = 0; sprite < 8; ++sprite)
            memory[ScreenStart(screen) + SpritePointerOffset + sprite] = SpritePointerTable[screen][sprite];
    // The solid mask block, all pixels set.
    for (int i = 0; i < 64; ++i)
        memory[VicBankStart + 64 * SolidSpriteBlock + i] = 0xFF;
}

void SetFullScreenMask(C64Memory& memory) {
    for (int screen = 0; screen < 8; ++screen)
        for (int sprite = 0; sprite < 8; ++sprite)
            memory[ScreenStart(screen) + SpritePointerOffset + sprite] =
                sprite == 0 ? FullScreenMaskBlock : 0;
    for (int i = 0; i < 64; ++i)
        memory[VicBankStart + 64 * FullScreenMaskBlock + i] = 0xFF;
}

} // namespace vexlo
