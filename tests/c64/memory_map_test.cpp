/*
 * Checks the picture's fixed addresses: the sprite pointers in each screen, the SpriteByteAddress
 * table per pixel row and sprite column, and the screen and bitmap byte of a pixel. It also checks
 * that none of these bytes overlap anywhere in the picture. The sprite byte for pixel x is
 * SpriteByteAddress[y][x / 24] plus x >> 3, less three bytes for each sprite column before it.
 */
#include "c64/memory_map.h"

#include <gtest/gtest.h>

namespace vexlo {
namespace {

TEST(MemoryMap, SpritePointersOfFirstAndLastScreen) {
    C64Memory memory{};
    SetSpritePointers(memory);
    // The two screens checked are 0x1C00 apart, which is seven times 0x400. Each holds its eight
    // pointer bytes at offset $3F8.
    const std::array<std::uint8_t, 8> screen0{0xEF, 0x80, 0x84, 0x85, 0x89, 0x8A, 0x8E, 0x00};
    const std::array<std::uint8_t, 8> screen7{0xEF, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0x00};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(memory[0x43F8 + n], screen0[n]) << n;
        EXPECT_EQ(memory[0x5FF8 + n], screen7[n]) << n;
    }
    // After SetSpritePointers, the 64 bytes just below $7C00 must all be 0xFF.
    for (int i = 0x7BC0; i < 0x7C00; ++i)
        EXPECT_EQ(memory[i], 0xFF);
}

TEST(MemoryMap, SpriteByteAddressRows) {
    struct Row {
        int y;
        std::array<int, 6> addresses;
    };
    const Row rows[] = {
        {0, {0x7A40, 0x7A80, 0x7AC0, 0x7B00, 0x7B40, 0x7B80}},
        {1, {0x6003, 0x6103, 0x6143, 0x6243, 0x6283, 0x6383}},
        {2, {0x63C6, 0x64C6, 0x6506, 0x6606, 0x6646, 0x6746}},
        {8, {0x7A58, 0x7A98, 0x7AD8, 0x7B18, 0x7B58, 0x7B98}},
        {20, {0x6B7C, 0x6C7C, 0x6CBC, 0x6DBC, 0x6DFC, 0x6EFC}},
        {21, {0x6F00, 0x7000, 0x7040, 0x7140, 0x7180, 0x7280}},
        {167, {0x76BC, 0x77BC, 0x77FC, 0x78FC, 0x793C, 0x7A3C}},
    };
    for (const Row& row : rows)
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(SpriteByteAddress[row.y][s], row.addresses[s]) << row.y << "," << s;
}

TEST(MemoryMap, PixelAddresses) {
    EXPECT_EQ(ScreenByteAddress(0, 0), 0x400B);
    EXPECT_EQ(BitmapByteAddress(0, 0), 0x6058);
    EXPECT_EQ(ScreenByteAddress(143, 167), 0x5F3C);
    EXPECT_EQ(BitmapByteAddress(143, 167), 0x79E7);
    // Pixel x = 143 is in sprite column 143 / 24 = 5, at byte 17 - 15 = 2 of its row, so 0x7A3C +
    // 2.
    EXPECT_EQ(SpriteByteAddress[167][5] + (143 >> 3) - 15, 0x7A3E);
    EXPECT_EQ(SpriteByteAddress[1][1] + (24 >> 3) - 3, 0x6103);
}

// Every (screen, block line) pair occurs once: the 3024 sprite bytes never collide with each other,
// with the picture's bitmap bytes or with the screens.
TEST(MemoryMap, PictureBytesAreDistinct) {
    std::array<int, C64MemorySize> uses{};
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; x += 8) {
            ++uses[ScreenByteAddress(x, y)];
            ++uses[BitmapByteAddress(x, y)];
            ++uses[SpriteByteAddress[y][x / 24] + (x >> 3) - 3 * (x / 24)];
        }
    int used = 0;
    for (int count : uses) {
        EXPECT_LE(count, 1);
        used += count;
    }
    // There are 168 rows times 18 byte columns (144 / 8), giving 3024 bytes of each of the three
    // kinds: 9072 in all.
    EXPECT_EQ(used, 9072);
}

} // namespace
} // namespace vexlo
