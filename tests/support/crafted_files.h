#pragma once
// Byte-level builders for picture files that lie about themselves: headers claiming other sizes,
// for the loader's tests and the size-limit measurement.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexlo::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends value in `size` bytes, lowest first.
inline void PutLittleEndian(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites `size` bytes at `at` with value, highest first.
inline void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
}

// BITMAPFILEHEADER + BITMAPINFOHEADER; `pixelOffset` counts from the start of the file.
inline Bytes BmpHeaders(int width, int height, int bitsPerPixel, std::uint32_t compression, std::uint32_t colours,
                        std::uint32_t pixelOffset, std::uint32_t fileSize) {
    Bytes bytes = {'B', 'M'};
    PutLittleEndian(bytes, fileSize, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, pixelOffset, 4);
    PutLittleEndian(bytes, 40, 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(bitsPerPixel), 2);
    PutLittleEndian(bytes, compression, 4);
    PutLittleEndian(bytes, fileSize - pixelOffset, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, colours, 4);
    PutLittleEndian(bytes, 0, 4);
    return bytes;
}

// CRC-32 as PNG chunks carry it (polynomial 0xEDB88320).
inline std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// The PNG bytes Qt writes for image; empty if it cannot.
inline Bytes PngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return Bytes(png.begin(), png.end());
}

// A 4 x 4 grey PNG whose IHDR chunk (right after the signature, with a correct CRC) claims another size.
inline Bytes PngClaiming(std::uint32_t claimedWidth, std::uint32_t claimedHeight) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    Bytes png = PngOf(image);
    // 8 signature, 4 length, 4 "IHDR", then width and height big-endian, 5 more bytes, the CRC.
    PutBigEndian(png, 16, claimedWidth, 4);
    PutBigEndian(png, 20, claimedHeight, 4);
    PutBigEndian(png, 29, Crc32(&png[12], 17), 4);
    return png;
}

} // namespace vexlo::testing
