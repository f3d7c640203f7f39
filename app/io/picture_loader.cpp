/*
 * Recognises a picture by its first bytes, checks its size against a byte limit and decodes it:
 * JPEG goes to its own decoder, BMP and PNG to the Qt one. OpenPicture chains the steps:
 * SniffPictureFile, then DecodePictureFile, then ApplyLoadedPicture into the converter state. The
 * Window test checks two single bytes and reports an unknown type as None, which OpenPicture then
 * ignores. The Content test compares whole signatures and fails instead.
 */
#include "app/io/picture_loader.h"

#include "app/core/crop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace vexlo {

namespace {

// An index past the end gives false, so an input shorter than the probed offset simply does not
// match.
bool ByteIs(std::span<const std::uint8_t> bytes, std::size_t index, std::uint8_t value) {
    return index < bytes.size() && bytes[index] == value;
}

// The size test comes first, so std::equal never reads beyond a short input.
bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

constexpr std::uint8_t JpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t BmpSignature[] = {'B', 'M'};
constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deleter for unique_ptr, which calls it only for a non-null file, so fclose never receives null.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// "16 GiB" above 10 GiB, "1.1 GiB" below; rounded up so it never reads as the limit itself.
std::string GibText(std::int64_t width, std::int64_t height) {
    // Example: exactly 1.0 GiB gives gib * 10 = 10, and the 1e-9 keeps ceil at 10, printing "1
    // GiB"; 1.03 GiB gives tenths 11 and "1.1 GiB".
    const double gib = static_cast<double>(width) * static_cast<double>(height) *
                       static_cast<double>(PictureBytesPerPixel) / static_cast<double>(std::int64_t{1} << 30);
    const double tenths = std::ceil(gib * 10.0 - 1e-9);
    char text[64];
    if (tenths >= 100.0 || std::fmod(tenths, 10.0) == 0.0)
        std::snprintf(text, sizeof text, "%.0f GiB", std::round(tenths / 10.0));
    else
        std::snprintf(text, sizeof text, "%.1f GiB", tenths / 10.0);
    return text;
}

} // namespace

PictureType SniffPictureType(std::span<const std::uint8_t> firstBytes) {
    // There is no PNG test here, so a PNG file sniffs as None under the Window test.
    if (ByteIs(firstBytes, 6, 'J')) return PictureType::Jpeg;
    if (ByteIs(firstBytes, 0, 'B')) return PictureType::Bmp;
    return PictureType::None;
}

PictureType SniffPictureContent(std::span<const std::uint8_t> firstBytes) {
    if (StartsWith(firstBytes, JpegSignature)) return PictureType::Jpeg;
    if (StartsWith(firstBytes, BmpSignature)) return PictureType::Bmp;
    if (StartsWith(firstBytes, PngSignature)) return PictureType::Png;
    return PictureType::None;
}

Result<PictureType> SniffPictureFile(const std::string& path, PictureTypeTest test) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Result<PictureType>::Failure(path + ": cannot open: " + std::strerror(errno));
    std::uint8_t firstBytes[SniffLength] = {};
    // A short read is fine: the span below covers only the count bytes read, so the zeroed rest of
    // the array is never compared.
    const std::size_t count = std::fread(firstBytes, 1, SniffLength, file.get());
    if (count < SniffLength && std::ferror(file.get()))
        return Result<PictureType>::Failure(path + ": cannot read: " + std::strerror(errno));
    const std::span<const std::uint8_t> bytes(firstBytes, count);

    if (test == PictureTypeTest::Window) return SniffPictureType(bytes);
    const PictureType type = SniffPictureContent(bytes);
    if (type == PictureType::None) return Result<PictureType>::Failure(path + ": unsupported picture format");
    return type;
}

std::optional<std::string> CheckPictureSize(std::int64_t width, std::int64_t height) {
    // Zero and negative sizes are caught first, which also keeps the division below from dividing
    // by zero.
    if (width <= 0 || height <= 0)
        return "invalid picture size: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Division keeps the test free of overflow for any 32-bit width and height.
    if (width > PictureByteLimit / PictureBytesPerPixel / height)
        return "picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels need " + GibText(width, height) + " (limit 1 GiB)";
    return std::nullopt;
}

Result<DecodedPicture> DecodePictureFile(const std::string& path, PictureType type) {
    switch (type) {
    case PictureType::Jpeg:
        return DecodeJpegFile(path);
    case PictureType::Bmp:
    case PictureType::Png:
        return DecodeQtPictureFile(path, type);
    case PictureType::None:
        break;
    }
    // None, or any value outside the enum, ends here as an unsupported format.
    return Result<DecodedPicture>::Failure(path + ": unsupported picture format");
}

LoadReport OpenPicture(ConverterState& state, const std::string& path, PictureTypeTest test,
                       ProgressReporter& reporter, PreviewDisplay& display) {
    Result<PictureType> type = SniffPictureFile(path, test);
    // Each early return leaves the state untouched; only a decoded picture reaches
    // ApplyLoadedPicture.
    if (!type) return {LoadOutcome::Failed, type.error(), {}};
    if (*type == PictureType::None) return {LoadOutcome::Ignored, {}, {}};

    reporter.SetProgress(0);
    Result<DecodedPicture> decoded = DecodePictureFile(path, *type);
    if (!decoded) return {LoadOutcome::Failed, decoded.error(), {}};

    ApplyLoadedPicture(state, std::move(decoded->Picture));
    reporter.SetProgress(0);
    reporter.SetStatusText("Loaded " + path);
    display.ClearPreviews();
    // A decode warning is passed on to the caller together with the Loaded outcome.
    return {LoadOutcome::Loaded, {}, std::move(decoded->Warning)};
}

} // namespace vexlo
