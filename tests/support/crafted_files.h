#pragma once
// Byte-level builders for picture files that lie about themselves: headers claiming other sizes,
// for the loader's tests and the size-limit measurement.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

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
inline Bytes BmpHeaders(int width, int height, int bitsPerPixel, std::uint32_t compression,
                        std::uint32_t colours, std::uint32_t pixelOffset, std::uint32_t fileSize) {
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

enum class JpegScans { Baseline, Progressive };

// A JPEG of colourAt's picture (0xRRGGBB for each x, y) at libjpeg's default quality, JFIF first:
// 4:4:4, or with the default 4:2:0 when not `fullChroma`.
inline Bytes EncodeRgbJpeg(int width, int height, const std::function<std::uint32_t(int x, int y)>& colourAt,
                           JpegScans scans = JpegScans::Baseline, bool fullChroma = true) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (fullChroma)
        for (int i = 0; i < 3; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    if (scans == JpegScans::Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t colour = colourAt(x, static_cast<int>(info.next_scanline));
            for (int channel = 0; channel < 3; ++channel)
                row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(channel)] =
                    static_cast<unsigned char>(colour >> (16 - 8 * channel));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A grey JPEG with all three components at full resolution (4:4:4), written by libjpeg; its frame
// header then claims `claimedWidth` x `claimedHeight` (0: the true size).
inline Bytes GreyJpeg444(JpegScans scans, int width, int height, int claimedWidth = 0,
                         int claimedHeight = 0) {
    Bytes bytes = EncodeRgbJpeg(
        width, height, [](int, int) { return 0x808080u; }, scans);
    if (claimedWidth == 0) return bytes;

    // SOF0 or SOF2: FF C0/C2, length (2), precision (1), height (2), width (2), both big-endian.
    const std::uint8_t frameMarker = scans == JpegScans::Progressive ? 0xC2 : 0xC0;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == frameMarker) {
            PutBigEndian(bytes, i + 5, static_cast<std::uint32_t>(claimedHeight), 2);
            PutBigEndian(bytes, i + 7, static_cast<std::uint32_t>(claimedWidth), 2);
            break;
        }
    return bytes;
}

// A JPEG of colourAt's picture (0xRRGGBB for each x, y), 4:4:4 at libjpeg's default quality.
inline Bytes RgbJpeg(int width, int height, std::uint32_t (*colourAt)(int x, int y)) {
    return EncodeRgbJpeg(width, height, colourAt);
}

// A JPEG of one scan with that scan repeated before its end: libjpeg has the whole picture when it
// meets the second one, and refuses it then ("Didn't expect more than one scan"). Empty when the
// file has no scan or does not end in an EOI.
inline Bytes WithScanRepeated(const Bytes& jpeg) {
    std::size_t scan = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size() && scan == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    const std::size_t end = jpeg.size() - 2;
    if (scan == 0 || jpeg.size() < 4 || jpeg[end] != 0xFF || jpeg[end + 1] != 0xD9) return {};
    Bytes repeated(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    repeated.insert(repeated.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan), jpeg.end());
    return repeated;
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
