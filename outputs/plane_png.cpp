#include "outputs/plane_png.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// Debian's libstb-dev: the implementation is compiled here, private to this file (static), without
// the file functions. Its settings (compression level 8, filter chosen per row) stay at their
// defaults, which every build shares; it only reads them, so threads may encode at once.
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#ifndef VEXLO_VERSION
#error "VEXLO_VERSION: the version in the PNGs' Software text, the same in the native and web builds"
#endif

namespace vexlo {

namespace {

constexpr int RgbBytes = 3;

// stb's PNG: the 8-byte signature, then IHDR (4 bytes length, 4 type, 13 data, 4 CRC), IDAT, IEND.
constexpr std::size_t PngSignatureSize = 8;
constexpr std::size_t IhdrChunkSize = 4 + 4 + 13 + 4;

std::uint8_t* PutBigEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        *at++ = static_cast<std::uint8_t>(value >> shift);
    return at;
}

// A tEXt chunk: the keyword, a zero byte, the text; its CRC covers the type and the data.
std::vector<std::uint8_t> TextChunk(std::string_view keyword, std::string_view text) {
    const std::size_t length = keyword.size() + 1 + text.size();
    std::vector<std::uint8_t> chunk(4 + 4 + length + 4); // length, type, data, CRC
    std::uint8_t* const type = PutBigEndian32(chunk.data(), static_cast<std::uint32_t>(length));
    std::uint8_t* out = std::copy_n("tEXt", 4, type);
    out = std::copy(keyword.begin(), keyword.end(), out);
    *out++ = 0;
    out = std::copy(text.begin(), text.end(), out);
    PutBigEndian32(out, stbiw__crc32(type, static_cast<int>(out - type)));
    return chunk;
}

struct FreeStbBuffer {
    void operator()(unsigned char* bytes) const { STBIW_FREE(bytes); }
};

} // namespace

std::string_view PngSoftwareText() {
    static const std::string text = std::string(PngSoftwareName) + " " + VEXLO_VERSION;
    return text;
}

std::vector<std::uint8_t> EncodePlanePng(const Plane& plane, int scale) {
    assert(scale >= MinimumPngScale && scale <= MaximumPngScale);
    const int width = PictureColumns * scale, height = PictureRows * scale;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * RgbBytes;
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < PictureRows; ++row) {
        std::uint8_t* line = pixels.data() + static_cast<std::size_t>(row) * scale * rowBytes;
        std::uint8_t* out = line;
        for (int x = 0; x < PictureColumns; ++x) {
            const auto colour = static_cast<RGB24>(plane[static_cast<std::size_t>(PlaneIndex(x, row))]);
            for (int repeat = 0; repeat < scale; ++repeat) {
                *out++ = static_cast<std::uint8_t>(RedOf(colour));
                *out++ = static_cast<std::uint8_t>(GreenOf(colour));
                *out++ = static_cast<std::uint8_t>(BlueOf(colour));
            }
        }
        for (int repeat = 1; repeat < scale; ++repeat)
            std::copy(line, line + rowBytes, line + static_cast<std::size_t>(repeat) * rowBytes);
    }

    int size = 0;
    const std::unique_ptr<unsigned char, FreeStbBuffer> encoded(
        stbi_write_png_to_mem(pixels.data(), static_cast<int>(rowBytes), width, height, RgbBytes, &size));
    if (!encoded) throw std::bad_alloc(); // stb fails only when an allocation does

    // The Software chunk goes right after IHDR, before the pixel data, where IsVexloPng looks.
    const std::vector<std::uint8_t> software = TextChunk(PngSoftwareKeyword, PngSoftwareText());
    const std::size_t headerEnd = PngSignatureSize + IhdrChunkSize;
    std::vector<std::uint8_t> png(static_cast<std::size_t>(size) + software.size());
    const auto afterHeader = std::copy_n(encoded.get(), headerEnd, png.begin());
    const auto afterSoftware = std::copy(software.begin(), software.end(), afterHeader);
    std::copy(encoded.get() + headerEnd, encoded.get() + size, afterSoftware);
    return png;
}

} // namespace vexlo
