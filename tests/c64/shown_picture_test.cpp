// The picture a C64 shows from a memory image: sprites in front of the bitmap, the screen byte's
// nibbles chosen by the bitmap bit.

#include "c64/memory_map.h"
#include "c64/shown_picture.h"

#include <gtest/gtest.h>

namespace vexlo {
namespace {

TEST(ShownPicture, SpritesInFrontOfTheBitmapAndNibblesByBit) {
    C64Memory memory{};
    SetSpritePointers(memory);
    memory[ScreenByteAddress(8, 5)] = 0x3C;     // cell column 1, row 5: first colour 3, second 12
    memory[BitmapByteAddress(8, 5)] = 0xA0;     // pixels 8 and 10 take the first colour
    memory[SpriteByteAddress[5][0] + 1] = 0x20; // pixel 10 is also a sprite pixel
    EXPECT_EQ(ShownColourCode(memory, 7, 8, 5), 3);
    EXPECT_EQ(ShownColourCode(memory, 7, 9, 5), 12);
    EXPECT_EQ(ShownColourCode(memory, 7, 10, 5), 7);
    EXPECT_EQ(ShownColourCode(memory, 7, 8, 4), 0) << "another row, all zero";
}

} // namespace
} // namespace vexlo
