// Fuzz target: opening a picture from bytes. Both type tests on the first 16 bytes, decoding as
// every type they give, the size limit, the crop drawn at an offset taken from the input, a JPEG
// decoded at a reduced scale and fitted at a picture size taken from the input, and the partial
// JPEG decoders (the crop alone, the window of a fit alone) against the whole decode.
//
// Input: a picture file as it is. Its last 8 bytes also give the crop offset, and its last byte the
// picture size and the scale, so seed pictures serve unchanged.

#include "core/crop.h"
#include "fuzz/fuzz_support.h"
#include "io/exif_orientation.h"
#include "io/jpeg_region_decoder.h"
#include "io/picture_fitter.h"
#include "io/picture_loader.h"
#include "scaling/picture_fit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vexlo::fuzz {
namespace {

// Small enough that every run stays quick (a 4-megapixel picture at most); the decoders refuse
// bigger ones from the header with the same code as at the real limit.
constexpr std::int64_t FuzzPictureByteLimit = std::int64_t{16} << 20;

const std::string InputName = "input";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The limit holds exactly: allowed iff 1 <= width, height and width * height * 4 <= 1 GiB.
void CheckSizeLimit(std::int32_t width, std::int32_t height) {
    const Result<void> size = CheckPictureLimit(width, height);
    const std::int64_t pixels = std::int64_t{width} * height; // |each| <= 2^31, so no overflow
    const bool fits = width > 0 && height > 0 && pixels <= PictureByteLimit / PictureBytesPerPixel;
    Require(fits == size.ok(), "CheckPictureLimit allows exactly the pictures within the limit");
    if (!size && width > 0 && height > 0)
        Require(StartsWith(size.error(), "picture too large: "), "an oversized picture is named too large");
}

// Every crop pixel that the picture covers at the offset shows that picture pixel; every other
// one keeps what it held.
void CheckCropDrawing(ConverterState& state, std::uint32_t offsetX, std::uint32_t offsetY) {
    const Picture& picture = state.SourcePicture;
    // Anywhere from (0, 0) to just past the far corner, where the picture leaves the crop.
    const int left =
        static_cast<int>(offsetX % (static_cast<std::uint32_t>(picture.Width) + PictureColumns + 1));
    const int top =
        static_cast<int>(offsetY % (static_cast<std::uint32_t>(picture.Height) + PictureRows + 1));
    const std::vector<RGB24> before(state.SourceCrop.begin(), state.SourceCrop.end());

    PlaceCrop(state, left, top);

    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const int pictureX = x + left;
            const int pictureY = y + top;
            const bool covered = pictureX < picture.Width &&
                                 pictureY < picture.Height; // both are >= 0 as the offsets are <= 0
            const RGB24 expected =
                covered ? picture.Pixels[static_cast<std::size_t>(pictureY) * picture.Width + pictureX]
                        : before[static_cast<std::size_t>(PlaneIndex(x, y))];
            Require(state.SourceCrop[PlaneIndex(x, y)] == expected,
                    "DrawCrop copies exactly the covered pixels");
        }
}

void CheckDecoded(std::span<const std::uint8_t> input, PictureType type) {
    Result<DecodedPicture> decoded = DecodePictureBytes(input, type, InputName, FuzzPictureByteLimit);
    if (!decoded) {
        Require(StartsWith(decoded.error(), InputName + ": ") &&
                    decoded.error().size() > InputName.size() + 2,
                "an error names the input and says why");
        return;
    }
    Picture& picture = decoded->Picture;
    Require(CheckPictureLimit(picture.Width, picture.Height, FuzzPictureByteLimit).ok(),
            "a decoded picture is in the limit");
    Require(picture.Pixels.size() ==
                static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height),
            "a decoded picture holds width x height pixels");
    Require(std::all_of(picture.Pixels.begin(), picture.Pixels.end(),
                        [](RGB24 pixel) { return pixel <= 0xFFFFFF; }),
            "decoded pixels are 0x00RRGGBB words");

    auto state = std::make_unique<ConverterState>();
    ApplyLoadedPicture(*state, std::move(picture));
    Require(state->CropX == 0 && state->CropY == 0 && state->ProcessEnabled,
            "a load puts the crop at (0, 0)");
    TrailerReader trailer(input);
    const std::uint32_t offsetX = trailer.Long();
    const std::uint32_t offsetY = trailer.Long();
    CheckCropDrawing(*state, offsetX, offsetY);
}

// The partial decoders read files: the input goes to one of this process's own.
const std::string& InputFile(std::span<const std::uint8_t> input) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("vexlo-fuzz-" + std::to_string(getpid()) + ".jpg"))
            .string();
    static const struct Remover {
        ~Remover() { std::remove(path.c_str()); }
    } remover;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    Require(file.flush().good(), "the input file can be written");
    return path;
}

bool SamePixels(const Picture& part, const Picture& whole, int left, int top) {
    for (int y = 0; y < part.Height; ++y)
        for (int x = 0; x < part.Width; ++x)
            if (part.Pixels[static_cast<std::size_t>(y) * part.Width + x] !=
                whole.Pixels[static_cast<std::size_t>(top + y) * whole.Width + left + x])
                return false;
    return true;
}

// Two decodes of one file agree: both give a picture, or both fail with the same message.
bool SameOutcome(bool firstOk, const std::string& firstError, bool secondOk, const std::string& secondError) {
    return firstOk == secondOk && (firstOk || firstError == secondError);
}
template <class A, class B> bool SameOutcome(const Result<A>& first, const Result<B>& second) {
    return SameOutcome(first.ok(), first.error(), second.ok(), second.error());
}

// A fit may be refused for its size alone, which no decode of the file decides.
template <class T> bool RefusedForSize(const Result<T>& fit) {
    return !fit && fit.error().find(": scaled picture too large") != std::string::npos;
}

// A crop decoded alone is that part of the whole decode, and the window of a fit decoded alone is
// that part of the whole fit, wherever the input puts them; each of them gives a picture or fails,
// with the same message, as the whole decode does. Rows below the part are never read, so damage
// there may warn in the whole decode only. Pictures of a few megapixels only, as the whole decodes
// here have the usual size limit.
void CheckPartialDecodes(std::span<const std::uint8_t> input, int pictureWidth, int pictureHeight) {
    if (std::int64_t{pictureWidth} * pictureHeight > (std::int64_t{4} << 20)) return;
    const std::string& path = InputFile(input);
    TrailerReader trailer(input);
    const int percent = (trailer.Byte() >> 2) * CoverPercent / 63;
    const std::uint32_t offsetX = trailer.Long();
    const std::uint32_t offsetY = trailer.Long();
    const auto offsetIn = [](std::uint32_t offset, int room) {
        return static_cast<int>(offset % static_cast<std::uint32_t>(room + 1));
    };

    const Result<DecodedPicture> whole = DecodePictureFile(path, PictureType::Jpeg);
    const Result<JpegRegion> region = DecodeJpegRegion(path, [&](int width, int height) {
        const int left = offsetIn(offsetX, std::max(0, width - PictureColumns));
        const int top = offsetIn(offsetY, std::max(0, height - PictureRows));
        return Result<PictureRegion>(PictureRegion{left, top, std::min(PictureColumns, width - left),
                                                   std::min(PictureRows, height - top)});
    });
    Require(region.ok() || StartsWith(region.error(), path + ": "), "a crop decode's error names the file");
    Require(SameOutcome(region, whole), "a crop decode succeeds or fails as the whole decode does");
    if (whole && region) {
        const PictureRegion& part = region->Region;
        Require(region->PictureWidth == whole->Picture.Width &&
                    region->PictureHeight == whole->Picture.Height,
                "a crop decode sees the picture's size");
        Require(region->Decoded.Picture.Width == part.Width &&
                    region->Decoded.Picture.Height == part.Height &&
                    SamePixels(region->Decoded.Picture, whole->Picture, part.Left, part.Top),
                "a crop decoded alone is that part of the whole picture");
    }

    const auto place = [&](int width, int height) {
        return Result<CropOffset>(
            CropOffset{offsetIn(offsetX, width - PictureColumns), offsetIn(offsetY, height - PictureRows)});
    };
    const Result<FittedWindow> window =
        PictureFitter::ForFile(path, PictureType::Jpeg).FitWindow(percent, place);
    Require(window.ok() || StartsWith(window.error(), path + ": "), "a window's error names the file");
    if (!RefusedForSize(window))
        Require(SameOutcome(window, whole), "a window succeeds or fails as the whole decode does");
    // The whole fit to compare with, where it is of a size to make quickly: a strip's can be
    // hundreds of megabytes (which the window alone never makes).
    const FittedSize canvas = CanvasSize(FitSize(pictureWidth, pictureHeight, percent));
    if (std::int64_t{canvas.Width} * canvas.Height > (std::int64_t{4} << 20)) return;
    const Result<ScaledCanvas> fit = PictureFitter::ForFile(path, PictureType::Jpeg).Fit(percent);
    if (!RefusedForSize(fit)) {
        Require(SameOutcome(fit, whole), "a fit succeeds or fails as the whole decode does");
        Require(SameOutcome(window, fit), "a window succeeds or fails as the whole fit does");
    }
    if (window && fit) {
        const CropOffset crop = *place(fit->Picture.Width, fit->Picture.Height);
        Require(window->Crop == crop && window->ScaleEighths == fit->ScaleEighths,
                "the window goes where the fit puts it");
        Require(window->Window.Width == PictureColumns && window->Window.Height == PictureRows &&
                    SamePixels(window->Window, fit->Picture, crop.Left, crop.Top),
                "the window decoded alone is the window of the whole fit");
    }
}

// A JPEG at 1/8, 2/8, 4/8 or 8/8 has each side rounded up; averaged down to the size of a fit it
// gives that size, whatever the picture's own.
void CheckScaledDecode(std::span<const std::uint8_t> input) {
    TrailerReader trailer(input);
    const std::uint8_t choice = trailer.Byte();
    const int eighths = 1 << (choice & 3);
    const int percent = (choice >> 2) * CoverPercent / 63;
    Result<ScaledJpeg> scaled = DecodeScaledJpegBytes(
        input, InputName, [&](int, int) { return Result<int>(eighths); }, FuzzPictureByteLimit);
    const Result<DecodedPicture> full = DecodeJpegBytes(input, InputName, FuzzPictureByteLimit);
    Require(SameOutcome(scaled, full), "a file decodes at every scale or at none, with the same message");
    if (!scaled) {
        Require(StartsWith(scaled.error(), InputName + ": "), "an error names the input");
        return;
    }
    // A scale the file cannot be decoded at gives the full decode.
    Require(scaled->ScaleEighths == eighths || scaled->ScaleEighths == FullJpegScale,
            "the scale asked for, or the full one");
    const Picture& decoded = scaled->Decoded.Picture;
    // A reduced decode stays as stored; its Exif turn comes after the scaling.
    const int turn = scaled->TurnUpright;
    const int madeEighths = scaled->ScaleEighths;
    Require(turn == 0 || (madeEighths < FullJpegScale && scaled->Decoded.Orientation.Applied &&
                          turn == scaled->Decoded.Orientation.ExifTag),
            "only a reduced decode is left to turn, by the tag it followed");
    const auto stored = [turn](FittedSize size) {
        return SwapsSides(turn) ? FittedSize{size.Height, size.Width} : size;
    };
    const FittedSize storedPicture = stored({scaled->PictureWidth, scaled->PictureHeight});
    Require(decoded.Width == JpegScaledSide(storedPicture.Width, madeEighths) &&
                decoded.Height == JpegScaledSide(storedPicture.Height, madeEighths),
            "a scaled decode has each side at n/8, rounded up");
    CheckPartialDecodes(input, scaled->PictureWidth, scaled->PictureHeight);
    const FittedSize size = stored(FitSize(scaled->PictureWidth, scaled->PictureHeight, percent));
    if (size.Width > decoded.Width || size.Height > decoded.Height || !CheckScaledSize(size)) return;
    const Result<Picture> fitted = ScaleReducedDecode(decoded, madeEighths, storedPicture, size);
    Require(fitted && fitted->Width == size.Width && fitted->Height == size.Height &&
                fitted->Pixels.size() ==
                    static_cast<std::size_t>(size.Width) * static_cast<std::size_t>(size.Height),
            "a reduced decode averages down to the size asked for");
    if (turn != 0) {
        const Picture upright = OrientUpright(*fitted, turn);
        Require(upright.Width == (SwapsSides(turn) ? size.Height : size.Width) &&
                    upright.Pixels.size() == fitted->Pixels.size(),
                "turning upright keeps every pixel");
    }
    Require(std::all_of(fitted->Pixels.begin(), fitted->Pixels.end(),
                        [](RGB24 pixel) { return pixel <= 0xFFFFFF; }),
            "averaged pixels are 0x00RRGGBB words");
}

} // namespace
} // namespace vexlo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexlo;
    using namespace vexlo::fuzz;
    const std::span<const std::uint8_t> input(data, size);
    const std::span<const std::uint8_t> firstBytes = input.first(std::min(size, SniffLength));

    const PictureType byWindow = SniffPictureType(firstBytes);
    const PictureType byContent = SniffPictureContent(firstBytes);
    Require(byWindow != PictureType::Png, "the window's test knows JPEG and BMP only");

    if (size >= 8) {
        TrailerReader sizes(input.first(8));
        CheckSizeLimit(static_cast<std::int32_t>(sizes.Long()), static_cast<std::int32_t>(sizes.Long()));
    }

    // The Exif reader on any bytes as an APP1 segment's contents (the JPEG decoders give it real ones).
    const int orientation = ExifOrientationOf(input);
    Require(orientation >= 0 && orientation <= 8, "an orientation is 1..8 or none");

    if (byWindow != PictureType::None) CheckDecoded(input, byWindow);
    if (byContent != PictureType::None && byContent != byWindow) CheckDecoded(input, byContent);
    if (byContent == PictureType::Jpeg) CheckScaledDecode(input);
    return 0;
}
