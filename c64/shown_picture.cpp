/*
 * Finds the colour code a pixel shows by reading a C64 memory image the way the display program
 * lays it out: the sprite overlay, then bitmap and screen bytes. LoadPrgFile builds such an image
 * from a plain .prg.
 */
#include "c64/shown_picture.h"

#include "c64/display_program.h"
#include "c64/fullscreen_program.h"

#include <algorithm>

namespace vexlo {

namespace {

constexpr int SpriteLines = 21;

} // namespace

int ShownColourCode(const C64Memory& memory, int overlayColour, int x, int y) {
    const int column = x >> 3, bit = 0x80 >> (x & 7);
    const int sprite = column / 3; // overlay sprite s is VIC sprite s + 1
    const int block = memory[ScreenStart((y - 1) & 7) + SpritePointerOffset + sprite + 1];
    const int spriteByte = VicBankStart + 64 * block + 3 * (y % SpriteLines) + column - 3 * sprite;
    if (memory[spriteByte] & bit) return overlayColour & 15;
    const int colours = memory[ScreenByteAddress(x, y)];
    return memory[BitmapByteAddress(x, y)] & bit ? colours >> 4 : colours & 15;
}

int ShownFullScreenColourCode(const C64Memory& memory, int x, int y) {
    // The masked strip reads as colour 0.
    if (x < FullScreenMaskWidth) return 0;
    const int colourLine = std::min(y, FullScreenLastColourLine);
    const int colours = memory[FullScreenScreenByteAddress(x, colourLine)]; // the same row as y
    const int bitmap = memory[FullScreenBitmapByteAddress(x, y)];
    return bitmap & (0x80 >> (x & 7)) ? colours >> 4 : colours & 15;
}

std::optional<LoadedPrg> LoadPrgFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != PrgFileSize || bytes[0] != (PrgLoadAddress & 0xFF) || bytes[1] != PrgLoadAddress >> 8)
        return std::nullopt;
    std::optional<LoadedPrg> loaded{std::in_place};
    std::copy(bytes.begin() + 2, bytes.end(), loaded->Memory.begin() + PrgLoadAddress);
    loaded->OverlayColour = bytes[TemplateOverlayColourOffset] & 15;
    return loaded;
}

} // namespace vexlo
