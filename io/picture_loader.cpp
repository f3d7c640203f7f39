#include "io/picture_loader.h"

#include "core/crop.h"
#include "io/imaging_functions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace vexlo {

namespace {

bool ByteIs(std::span<const std::uint8_t> bytes, std::size_t index, std::uint8_t value) {
    return index < bytes.size() && bytes[index] == value;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

constexpr std::uint8_t JpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t BmpSignature[] = {'B', 'M'};
constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::string UnsupportedFormat(const std::string& name) {
    return name + ": unsupported picture format (" + SupportedFormats + " are supported)";
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

PictureType SniffPictureType(std::span<const std::uint8_t> firstBytes) {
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

PictureType SniffWindowType(std::span<const std::uint8_t> firstBytes) {
    const PictureType claimed = SniffPictureType(firstBytes);
    return claimed != PictureType::None ? claimed : SniffPictureContent(firstBytes);
}

Result<PictureType> SniffPictureFile(const std::string& path, PictureTypeTest test) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Result<PictureType>::Failure(path + ": cannot open: " + std::strerror(errno));
    std::uint8_t firstBytes[SniffLength] = {};
    const std::size_t count = std::fread(firstBytes, 1, SniffLength, file.get());
    if (count < SniffLength && std::ferror(file.get()))
        return Result<PictureType>::Failure(path + ": cannot read: " + std::strerror(errno));
    const std::span<const std::uint8_t> bytes(firstBytes, count);

    if (test == PictureTypeTest::FirstBytes) return SniffPictureType(bytes);
    if (test == PictureTypeTest::Window) return SniffWindowType(bytes);
    const PictureType type = SniffPictureContent(bytes);
    if (type == PictureType::None && count == 0)
        return Result<PictureType>::Failure(path + ": the file is empty");
    if (type == PictureType::None) return Result<PictureType>::Failure(UnsupportedFormat(path));
    return type;
}

Result<DecodedPicture> DecodePictureFile(const std::string& path, PictureType type) {
    switch (type) {
    case PictureType::Jpeg:
        return DecodeJpegFile(path);
    case PictureType::Bmp:
    case PictureType::Png:
        return Imaging().DecodeFile(path, type);
    case PictureType::None:
        break;
    }
    return Result<DecodedPicture>::Failure(UnsupportedFormat(path));
}

Result<DecodedPicture> DecodePictureBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                          const std::string& name, std::int64_t byteLimit) {
    switch (type) {
    case PictureType::Jpeg:
        return DecodeJpegBytes(bytes, name, byteLimit);
    case PictureType::Bmp:
    case PictureType::Png:
        return Imaging().DecodeBytes(bytes, type, name, byteLimit);
    case PictureType::None:
        break;
    }
    return Result<DecodedPicture>::Failure(UnsupportedFormat(name));
}

Result<OpenedPicture> OpenPicture(ConverterState& state, const std::string& path, PictureTypeTest test,
                                  ProgressReporter& reporter, PreviewDisplay& display) {
    using Outcome = Result<OpenedPicture>;
    Result<PictureType> type = SniffPictureFile(path, test);
    if (!type) return Outcome::Failure(type.error());
    if (*type == PictureType::None) {
        reporter.SetStatusText(NotAPictureStatusPrefix + path + NotAPictureStatusSuffix);
        return OpenedPicture{LoadOutcome::Ignored, {}};
    }

    reporter.SetProgress(0);
    Result<DecodedPicture> decoded = DecodePictureFile(path, *type);
    if (!decoded) return Outcome::Failure(decoded.error());

    FinishLoad(state, std::move(decoded->Picture), path, reporter, display);
    return OpenedPicture{LoadOutcome::Loaded, std::move(decoded->Warning)};
}

void FinishLoad(ConverterState& state, Picture picture, const std::string& path, ProgressReporter& reporter,
                PreviewDisplay& display) {
    ApplyLoadedPicture(state, std::move(picture));
    reporter.SetProgress(0);
    reporter.SetStatusText(LoadedStatus + path);
    display.ClearPreviews();
}

} // namespace vexlo
