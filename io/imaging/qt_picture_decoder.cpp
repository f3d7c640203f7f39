// BMP and PNG decoding with QtGui's image reader (no application object needed).
//
// Qt's BMP reader returns success for files whose pixel data ends early, and leaves the pixels it
// never reached as whatever the allocator handed out. So the BMP header is checked here first
// (size limit, pixel data present), and the reader decodes into a picture we cleared to colour 0.

#include "io/imaging/qt_imaging.h"
#include "scaling/size_limit.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

namespace vexlo {

namespace {

// Qt refuses pictures above its own allocation limit (128 MB by default); make it ours, so it
// only acts as a second guard for headers we do not read ourselves.
void UsePictureLimitInQt() {
    static const bool once = [] {
        QImageReader::setAllocationLimit(static_cast<int>(PictureByteLimit / (1024 * 1024)));
        return true;
    }();
    (void)once;
}

// BITMAPFILEHEADER (14 bytes): "BM", file size, 2 reserved words, offset of the pixel data.
// BITMAPCOREHEADER (12 bytes): size, int16 width and height, planes, bits per pixel.
// BITMAPINFOHEADER (40 bytes) and its longer versions: size, int32 width and height (negative:
// top-down), planes, bits per pixel, compression, image size, 2 resolutions, colours used, ...
constexpr int BmpFileHeaderSize = 14;
constexpr int BmpCoreHeaderSize = 12;
constexpr int BmpInfoHeaderSize = 40;
constexpr int BmpHeaderBytesNeeded = BmpFileHeaderSize + BmpInfoHeaderSize;
constexpr std::uint32_t BmpUncompressed = 0;
constexpr std::uint32_t BmpRle8 = 1;
constexpr std::uint32_t BmpRle4 = 2;
constexpr std::uint32_t BmpBitFields = 3;

// The layouts Qt's reader decodes; it turns the others away only after we made room for the picture.
bool IsReadableLayout(std::uint32_t compression, int bitsPerPixel) {
    switch (compression) {
    case BmpUncompressed:
        return true;
    case BmpRle8:
        return bitsPerPixel == 8;
    case BmpRle4:
        return bitsPerPixel == 4;
    case BmpBitFields:
        return bitsPerPixel == 16 || bitsPerPixel == 32;
    default:
        return false;
    }
}

// BITMAPINFOHEADER, the OS/2 2.x header, and versions 2 to 5 (up to BITMAPV5HEADER).
bool IsKnownInfoHeaderSize(std::int64_t size) {
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

struct BmpHeader {
    int Width = 0;
    int Height = 0; // rows, whichever way they are stored
    int BitsPerPixel = 0;
};

std::uint32_t LittleEndian(const QByteArray& bytes, int offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

std::string HexByte(char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    return text;
}

// What the reader needs checked before it runs: the signature, the size limit, and for
// uncompressed pixels that the file holds all of them where the reader will look for them.
Result<BmpHeader> ReadBmpHeader(const QByteArray& bytes, std::int64_t fileSize, std::int64_t byteLimit) {
    using Outcome = Result<BmpHeader>;
    if (bytes.size() < 2) return Outcome::Failure("not a BMP file: it is shorter than the \"BM\" signature");
    if (bytes[0] != 'B' || bytes[1] != 'M')
        return Outcome::Failure("not a BMP file: starts with " + HexByte(bytes[0]) + " " + HexByte(bytes[1]));
    if (bytes.size() < BmpFileHeaderSize + 4)
        return Outcome::Failure("not a valid BMP file: it ends inside its header");

    const std::int64_t pixelOffset = LittleEndian(bytes, 10, 4);
    const std::int64_t infoSize = LittleEndian(bytes, 14, 4);
    std::int64_t width = 0, height = 0, colourCount = 0, colourEntrySize = 4;
    int bitsPerPixel = 0;
    std::uint32_t compression = BmpUncompressed;
    if (infoSize == BmpCoreHeaderSize) {
        if (bytes.size() < BmpFileHeaderSize + BmpCoreHeaderSize)
            return Outcome::Failure("not a valid BMP file: it ends inside its header");
        width = static_cast<std::int16_t>(LittleEndian(bytes, 18, 2));
        height = static_cast<std::int16_t>(LittleEndian(bytes, 20, 2));
        bitsPerPixel = static_cast<int>(LittleEndian(bytes, 24, 2));
        colourEntrySize = 3;
    } else if (IsKnownInfoHeaderSize(infoSize)) {
        if (bytes.size() < BmpHeaderBytesNeeded)
            return Outcome::Failure("not a valid BMP file: it ends inside its header");
        width = static_cast<std::int32_t>(LittleEndian(bytes, 18, 4));
        height = static_cast<std::int32_t>(LittleEndian(bytes, 22, 4));
        bitsPerPixel = static_cast<int>(LittleEndian(bytes, 28, 2));
        compression = LittleEndian(bytes, 30, 4);
        colourCount = LittleEndian(bytes, 46, 4);
    } else {
        return Outcome::Failure("not a valid BMP file: unknown header size " + std::to_string(infoSize));
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 &&
        bitsPerPixel != 24 && bitsPerPixel != 32)
        return Outcome::Failure("not a valid BMP file: " + std::to_string(bitsPerPixel) + " bits per pixel");
    if (!IsReadableLayout(compression, bitsPerPixel))
        return Outcome::Failure("unsupported BMP file: compression " + std::to_string(compression) +
                                " with " + std::to_string(bitsPerPixel) + " bits per pixel");
    height = std::abs(height);
    if (const Result<void> size = CheckPictureLimit(width, height, byteLimit); !size)
        return Outcome::Failure(size.error());

    if (pixelOffset > fileSize)
        return Outcome::Failure("not a valid BMP file: its pixel data would start at byte " +
                                std::to_string(pixelOffset) + ", past the end of the file (" +
                                std::to_string(fileSize) + " bytes)");
    if (compression == BmpUncompressed || compression == BmpBitFields) {
        // The reader takes the colour table (or the bit masks) right after the header and the
        // pixels from the stated offset, or straight after the table if the offset points before it.
        if (bitsPerPixel <= 8 && colourCount == 0) colourCount = std::int64_t{1} << bitsPerPixel;
        if (bitsPerPixel > 8) colourCount = 0;
        const std::int64_t masks = infoSize == BmpInfoHeaderSize && compression == BmpBitFields ? 12 : 0;
        const std::int64_t tableEnd = BmpFileHeaderSize + infoSize + masks + colourCount * colourEntrySize;
        const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        const std::int64_t pixelEnd = std::max(pixelOffset, tableEnd) + rowBytes * height;
        if (pixelEnd > fileSize)
            return Outcome::Failure("truncated file: the pixels need " + std::to_string(pixelEnd) +
                                    " bytes, the file has " + std::to_string(fileSize));
    }
    return BmpHeader{static_cast<int>(width), static_cast<int>(height), bitsPerPixel};
}

// A PNG file is its 8-byte signature and chunks: length (4 bytes, big-endian), type (4), data, CRC (4).
constexpr int PngSignatureSize = 8;
constexpr int PngChunkFrame = 12;

std::uint32_t BigEndian(const QByteArray& bytes, int offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

// "iTXt", or the four bytes in hex when they are not letters.
std::string ChunkTypeText(const QByteArray& type) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "..." + std::string chains here.
    std::string text;
    if (std::all_of(type.begin(), type.end(),
                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
        text.append(1, '"').append(type.constData(), static_cast<std::size_t>(type.size())).append(1, '"');
        return text;
    }
    for (char byte : type) {
        if (!text.empty()) text.append(1, ' ');
        text.append(HexByte(byte));
    }
    return text;
}

// libpng reads each chunk but the pixel data whole, taking as much memory as its length claims,
// so a file of a few bytes could make it take 2 GiB. No chunk can hold more than the file has
// left: that is refused here. Pixel data (IDAT) streams through, so a file cut inside it is left
// to the reader, whose message says so. The device is left where it was.
Result<void> CheckPngChunkLengths(QIODevice& device, std::int64_t size) {
    const qint64 start = device.pos();
    Result<void> checked;
    for (std::int64_t offset = PngSignatureSize; offset + PngChunkFrame <= size;) {
        if (!device.seek(offset)) break;
        const QByteArray header = device.read(8);
        if (header.size() < 8) break;
        const std::int64_t length = BigEndian(header, 0);
        const QByteArray type = header.mid(4);
        const std::int64_t left = size - offset - PngChunkFrame;
        if (length > left) {
            if (type != "IDAT")
                checked = Result<void>::Failure("not a valid PNG file: its " + ChunkTypeText(type) +
                                                " chunk claims " + std::to_string(length) +
                                                " bytes, the file has " + std::to_string(left) + " left");
            break;
        }
        if (type == "IEND") break;
        offset += PngChunkFrame + length;
    }
    device.seek(start);
    return checked;
}

// The format Qt's BMP reader decodes into, so it fills our cleared picture in place.
QImage::Format BmpReaderFormat(int bitsPerPixel) {
    if (bitsPerPixel <= 1) return QImage::Format_Mono;
    if (bitsPerPixel <= 8) return QImage::Format_Indexed8;
    return QImage::Format_RGB32;
}

// A pixel of a picture with transparency put on black: each channel weighed by the alpha, rounded.
RGB24 OverBlack(std::uint32_t argb) {
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 0xFF) return argb & 0xFFFFFF;
    const auto weighed = [alpha](std::uint32_t channel) {
        return static_cast<int>((channel * alpha + 127) / 255);
    };
    return PackRgb(weighed((argb >> 16) & 0xFF), weighed((argb >> 8) & 0xFF), weighed(argb & 0xFF));
}

// Copies rows into 0x00RRGGBB words from non-premultiplied ARGB. A PNG's transparent pixels go on
// black (`onBlack`); a BMP's colour is kept as stored and its alpha dropped, as the window always
// showed it. Other formats are converted a strip at a time to keep the peak low. False when Qt
// could not allocate a strip.
bool CopyPixels(const QImage& image, RGB24* out, bool onBlack) {
    const int width = image.width();
    const auto copyRows = [&](const QImage& rows, int firstRow) {
        for (int y = 0; y < rows.height(); ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(rows.constScanLine(y));
            RGB24* row = out + static_cast<std::size_t>(firstRow + y) * width;
            if (onBlack)
                for (int x = 0; x < width; ++x)
                    row[x] = OverBlack(in[x]);
            else
                for (int x = 0; x < width; ++x)
                    row[x] = in[x] & 0xFFFFFF;
        }
    };
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        copyRows(image, 0);
        return true;
    }
    constexpr int StripRows = 64;
    for (int y = 0; y < image.height(); y += StripRows) {
        const int count = std::min(StripRows, image.height() - y);
        const QImage strip = image.copy(0, y, width, count).convertToFormat(QImage::Format_ARGB32);
        if (strip.isNull()) return false;
        copyRows(strip, y);
    }
    return true;
}

std::string OutOfMemory(const std::string& path, int width, int height) {
    return path + ": not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) +
           " picture";
}

// The decoding itself, from a file or from memory; `size` is the number of bytes the device holds.
Result<DecodedPicture> DecodeQtPicture(QIODevice& device, std::int64_t size, PictureType type,
                                       const std::string& name, std::int64_t byteLimit) {
    using Outcome = Result<DecodedPicture>;
    UsePictureLimitInQt();
    const char* formatName = type == PictureType::Png ? "PNG" : "BMP";

    // The type test has chosen the reader; Qt must not pick another one from the contents.
    QImageReader reader(&device, type == PictureType::Png ? "png" : "bmp");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);

    // Refuse oversized pictures from the header, before anything is allocated.
    QImage image;
    if (type == PictureType::Bmp) {
        Result<BmpHeader> header = ReadBmpHeader(device.peek(BmpHeaderBytesNeeded), size, byteLimit);
        if (!header) return Outcome::Failure(name + ": " + header.error());
        image = QImage(header->Width, header->Height, BmpReaderFormat(header->BitsPerPixel));
        if (image.isNull()) return Outcome::Failure(OutOfMemory(name, header->Width, header->Height));
        image.fill(0);
    } else {
        if (const Result<void> chunks = CheckPngChunkLengths(device, size); !chunks)
            return Outcome::Failure(name + ": " + chunks.error());
        if (const QSize declared = reader.size(); declared.isValid())
            if (const Result<void> declaredSize =
                    CheckPictureLimit(declared.width(), declared.height(), byteLimit);
                !declaredSize)
                return Outcome::Failure(name + ": " + declaredSize.error());
    }

    try {
        if (!reader.read(&image))
            return Outcome::Failure(name + ": not a valid " + formatName + " file (" +
                                    reader.errorString().toStdString() + ")");
    } catch (const std::bad_alloc&) {
        return Outcome::Failure(name + ": not enough memory to decode the picture");
    }
    if (const Result<void> imageSize = CheckPictureLimit(image.width(), image.height(), byteLimit);
        !imageSize)
        return Outcome::Failure(name + ": " + imageSize.error());

    DecodedPicture decoded;
    Picture& picture = decoded.Picture;
    try {
        picture.Pixels.resize(static_cast<std::size_t>(image.width()) *
                              static_cast<std::size_t>(image.height()));
        if (!CopyPixels(image, picture.Pixels.data(), type == PictureType::Png)) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        return Outcome::Failure(OutOfMemory(name, image.width(), image.height()));
    }
    picture.Width = image.width();
    picture.Height = image.height();
    return decoded;
}

} // namespace

Result<DecodedPicture> DecodeQtPictureFile(const std::string& path, PictureType type) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return Result<DecodedPicture>::Failure(path + ": cannot open: " + file.errorString().toStdString());
    Result<DecodedPicture> decoded = DecodeQtPicture(file, file.size(), type, path, PictureByteLimit);
    // The readers take a failed read for the end of the data; it is an error all the same.
    if (file.error() != QFileDevice::NoError)
        return Result<DecodedPicture>::Failure(path + ": cannot read: " + file.errorString().toStdString());
    return decoded;
}

Result<DecodedPicture> DecodeQtPictureBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                            const std::string& name, std::int64_t byteLimit) {
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return DecodeQtPicture(buffer, static_cast<std::int64_t>(bytes.size()), type, name, byteLimit);
}

} // namespace vexlo
