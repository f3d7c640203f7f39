/*
 * Decodes a picture, kept as a file path or as bytes in memory, and scales it to a size between
 * contain and cover for the crop window. DecodeFor keeps each decode it makes, keyed by its JPEG
 * reduction in eighths, and learns the picture's size from the first one; Fit scales a whole
 * decode onto a canvas, while FitWindow, FitPart and PartOf scale only the part of the canvas
 * asked for. A JPEG read from its file and not set to decode in full can have FitWindow stream
 * just the rows under the window through a ReducedRegionAverager instead. Turned pictures are
 * scaled as stored and turned upright afterwards.
 */
#include "io/picture_fitter.h"

#include "io/exif_orientation.h"
#include "io/imaging_functions.h"
#include "io/jpeg_region_decoder.h"
#include "scaling/size_limit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace vexlo {

namespace {

// Deleter for the unique_ptr below, so the file is closed on every return, including the
// size-limit failure inside the loop.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads in 64 KiB chunks; fails with a message prefixed by the path when the file cannot be
// opened, would pass PictureByteLimit, cannot be held in memory, or a read fails.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
    using Outcome = Result<std::vector<std::uint8_t>>;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Outcome::Failure(path + ": cannot open: " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    try {
        std::uint8_t buffer[65536];
        // fread returns 0 both at the end of the file and on an error; the ferror check after the
        // loop tells the two apart.
        while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) {
            // No picture we take needs a file larger than its own 32-bit form.
            if (static_cast<std::int64_t>(bytes.size() + count) > PictureByteLimit)
                return Outcome::Failure(path + ": file too large (over " +
                                        PictureLimitText(PictureByteLimit) + ")");
            // The limit is checked before the chunk is appended, so the vector never holds more
            // than PictureByteLimit bytes.
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
    } catch (const std::bad_alloc&) {
        return Outcome::Failure(path + ": not enough memory to read the file");
    }
    if (std::ferror(file.get())) return Outcome::Failure(path + ": cannot read: " + std::strerror(errno));
    return bytes;
}

} // namespace

// The smallest of the 1/8, 2/8 and 4/8 JPEG reductions whose sides are each at least 2.5 times the
// target's, else a full decode. If the sides at 1/8 are 500 x 375 and at 2/8 1000 x 750, a 224 x
// 168 target fails at 1/8 (1000 < 1120) and passes at 2/8 (2000 >= 1120, 1500 >= 840), giving 2.
int JpegScaleFor(int width, int height, FittedSize target) {
    // In 64 bits, so that doubling and multiplying by 5 cannot overflow an int side.
    const auto enough = [](int decoded, int wanted) {
        return 2 * std::int64_t{decoded} >= 5 * std::int64_t{wanted};
    };
    for (const int eighths : {1, 2, 4})
        if (enough(JpegScaledSide(width, eighths), target.Width) &&
            enough(JpegScaledSide(height, eighths), target.Height))
            return eighths;
    return FullJpegScale;
}

// A fitter made by ForFile keeps no bytes and reads its file for each new decode; one made by
// ForBytes or ReadIntoMemory decodes its bytes.
PictureFitter::PictureFitter(std::string name, PictureType type, bool fromFile,
                             std::vector<std::uint8_t> bytes)
    : name_(std::move(name)), type_(type), fromFile_(fromFile), bytes_(std::move(bytes)) {}

PictureFitter PictureFitter::ForFile(std::string path, PictureType type) {
    return PictureFitter(std::move(path), type, true, {});
}

// The file is read once here; later decodes use the bytes in memory, and the path stays as the
// name that prefixes messages.
Result<PictureFitter> PictureFitter::ReadIntoMemory(std::string path, PictureType type) {
    Result<std::vector<std::uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes) return Result<PictureFitter>::Failure(bytes.error());
    return ForBytes(std::move(path), type, std::move(*bytes));
}

// `name` only labels the picture: it goes to the decoder and prefixes this class's error messages.
PictureFitter PictureFitter::ForBytes(std::string name, PictureType type, std::vector<std::uint8_t> bytes) {
    return PictureFitter(std::move(name), type, false, std::move(bytes));
}

namespace {

// Cover stretches a strip furthest: a 65000 x 1 picture to 10920000 x 168. Beyond this length a
// side would no longer fit the geometry's integers.
constexpr std::int64_t LongestScaledSide = std::int64_t{1} << 28;

// The longer side the picture would have under cover, each ratio computed in 64 bits; both sides
// must be at least 1. A 65000 x 1 strip gives 65000 * 168 = 10920000, under the limit of 2^28.
Result<void> CheckScaledSides(int width, int height) {
    const std::int64_t longest =
        std::max(std::int64_t{width} * PictureRows / height, std::int64_t{height} * PictureColumns / width);
    if (longest <= LongestScaledSide) return {};
    return Result<void>::Failure("scaled picture too large: its long side would be " +
                                 std::to_string(longest) + " pixels (limit " +
                                 std::to_string(LongestScaledSide) + ")");
}

} // namespace

// The decode a size needs. A whole scaled picture (`wholePicture`) is checked against the size
// limit first, so that a size that cannot be had fails before a long decode; a window of it needs
// no more memory than the window.
Result<int> PictureFitter::ScaleFor(int width, int height, int percent, bool wholePicture) const {
    // Checked before FitSize, whose sides only fit in an int once the longest scaled side is
    // within LongestScaledSide.
    if (const Result<void> sides = CheckScaledSides(width, height); !sides)
        return Result<int>::Failure(name_ + ": " + sides.error());
    const FittedSize scaled = FitSize(width, height, percent);
    // Only a whole scaled picture must fit the size limit; a window of it does not.
    if (wholePicture)
        if (const Result<void> fits = CheckScaledSize(scaled); !fits)
            return Result<int>::Failure(name_ + ": " + fits.error());
    // Pictures other than JPEG, and a fitter set to decode in full, always take the full scale.
    if (type_ != PictureType::Jpeg || decodeInFull_) return FullJpegScale;
    return JpegScaleFor(width, height, scaled);
}

// Returns a pointer into decodes_, either a kept decode of the reduction this size needs or a new
// one added to them.
Result<const PictureFitter::Decode*> PictureFitter::DecodeFor(int percent, bool wholePicture) {
    using Outcome = Result<const Decode*>;
    // Once a decode has given the picture's size, the reduction is known before decoding, and a
    // kept decode of it is reused.
    if (pictureWidth_ > 0) {
        const Result<int> eighths = ScaleFor(pictureWidth_, pictureHeight_, percent, wholePicture);
        if (!eighths) return Outcome::Failure(eighths.error());
        for (const Decode& decode : decodes_)
            if (decode.ScaleEighths == *eighths) return &decode;
    }

    // No decode of the needed reduction yet (or no size known, on the first call): decode now.
    Decode decode;
    if (type_ == PictureType::Jpeg) {
        // The decoder calls this with the sizes from the header, so the size checks of ScaleFor
        // fail before any pixel is decoded.
        const JpegScaleChooser chooseScale = [&](int width, int height) {
            return ScaleFor(width, height, percent, wholePicture);
        };
        Result<ScaledJpeg> scaled = fromFile_ ? DecodeScaledJpegFile(name_, chooseScale)
                                              : DecodeScaledJpegBytes(bytes_, name_, chooseScale);
        if (!scaled) return Outcome::Failure(scaled.error());
        // The sizes come from the decoder rather than from the decoded pixels, which may be a
        // reduction.
        pictureWidth_ = scaled->PictureWidth;
        pictureHeight_ = scaled->PictureHeight;
        decode = {scaled->ScaleEighths, std::move(scaled->Decoded.Picture),
                  std::move(scaled->Decoded.Warning), scaled->Decoded.Orientation, scaled->TurnUpright};
    } else {
        Result<DecodedPicture> decoded =
            fromFile_ ? DecodePictureFile(name_, type_) : DecodePictureBytes(bytes_, type_, name_);
        if (!decoded) return Outcome::Failure(decoded.error());
        pictureWidth_ = decoded->Picture.Width;
        pictureHeight_ = decoded->Picture.Height;
        // Other types give their size only once decoded, so the size checks come after the decode;
        // on success the scale is always full.
        const Result<int> eighths = ScaleFor(pictureWidth_, pictureHeight_, percent, wholePicture);
        if (!eighths) return Outcome::Failure(eighths.error());
        // No Exif orientation and no turn for types other than JPEG.
        decode = {FullJpegScale, std::move(decoded->Picture), std::move(decoded->Warning), {}, 0};
    }
    // Kept, so a later call that needs the same reduction skips the decode.
    decodes_.push_back(std::move(decode));
    return &decodes_.back();
}

// The whole canvas, so the scaled picture must pass the size limit before any decode.
Result<ScaledCanvas> PictureFitter::Fit(int percent) {
    using Outcome = Result<ScaledCanvas>;
    Result<const Decode*> decode = DecodeFor(percent, true);
    if (!decode) return Outcome::Failure(decode.error());

    ScaledCanvas fitted;
    fitted.PictureWidth = pictureWidth_;
    fitted.PictureHeight = pictureHeight_;
    fitted.Scaled = FitSize(pictureWidth_, pictureHeight_, percent);
    fitted.ScaleEighths = (*decode)->ScaleEighths;
    fitted.Warning = (*decode)->Warning;
    fitted.Orientation = (*decode)->Orientation;
    // A reduced decode is scaled as stored and then turned: area averaging gives the same pixels
    // either way, and only so does each decoded pixel stand for its own part of the picture.
    const int turn = (*decode)->TurnUpright;
    // Sizes as stored: a 3000 x 4000 picture stored on its side with a turn that swaps sides is
    // scaled from 4000 x 3000 to its target swapped likewise, then turned upright.
    const auto stored = [turn](FittedSize size) {
        return SwapsSides(turn) ? FittedSize{size.Height, size.Width} : size;
    };
    Result<Picture> scaled =
        ScaleReducedDecode((*decode)->Picture, fitted.ScaleEighths, stored({pictureWidth_, pictureHeight_}),
                           stored(fitted.Scaled));
    if (!scaled) return Outcome::Failure(name_ + ": " + scaled.error());
    // Any turn above UprightOrientation needs turning; the turned copy needs new memory, and a
    // failure to get it becomes an error instead of an exception.
    if (turn > UprightOrientation) {
        try {
            *scaled = OrientUpright(*scaled, turn);
        } catch (const std::bad_alloc&) {
            return Outcome::Failure(name_ + ": not enough memory to turn the picture upright");
        }
    }
    // Centres the scaled picture on black where it is smaller than the window, which also checks
    // the canvas against the size limit.
    Result<Picture> canvas = PlaceOnCanvas(std::move(*scaled));
    if (!canvas) return Outcome::Failure(name_ + ": " + canvas.error());
    fitted.Picture = std::move(*canvas);
    return fitted;
}

// The crop window of the canvas at `percent`; `chooseWindow` gets the canvas size and picks the
// crop. The streaming path works only for a JPEG read from its file; when it declines or the file
// fails in it, the general path below decodes and gives the outcome.
Result<FittedWindow> PictureFitter::FitWindow(int percent, const WindowChooser& chooseWindow) {
    using Outcome = Result<FittedWindow>;
    FittedWindow fitted;
    if (type_ == PictureType::Jpeg && fromFile_ && !decodeInFull_) {
        using Choice = Result<std::optional<ScaledRegionChoice>>;
        std::optional<ReducedRegionAverager> averager;
        // Set on each call of the chooser, so it tells whether the last failure came from ScaleFor
        // or chooseWindow and not from the file.
        bool refused = false; // by the size or the crop, not by the file
        Result<ScaledJpegRegion> part = DecodeScaledJpegRegion(
            name_,
            [&](int width, int height, int turn) -> Choice {
                const Result<int> eighths = ScaleFor(width, height, percent, false);
                refused = !eighths;
                if (!eighths) return Choice::Failure(eighths.error());
                const FittedSize scaled = FitSize(width, height, percent);
                // Black around the picture, or no reduced scale: the whole picture is fitted.
                if (*eighths == FullJpegScale || CanvasSize(scaled) != scaled) return Choice(std::nullopt);
                // The scaled picture has no black around it here, so its size is the canvas the
                // crop is chosen on.
                const Result<CropOffset> crop = chooseWindow(scaled.Width, scaled.Height);
                refused = !crop;
                if (!crop) return Choice::Failure(crop.error());
                fitted.Crop = *crop;
                fitted.Canvas = fitted.Scaled = scaled;
                fitted.ScaleEighths = *eighths;
                // The window as stored, in the scaled picture as stored.
                const bool swaps = SwapsSides(turn);
                const FittedSize storedScaled = swaps ? FittedSize{scaled.Height, scaled.Width} : scaled;
                const FittedSize storedFull = swaps ? FittedSize{height, width} : FittedSize{width, height};
                // The upright crop window, mapped into the stored scaled picture, since the
                // averager works on the decode as stored.
                const PictureRegion storedWindow =
                    StoredRegionOf({crop->Left, crop->Top, PictureColumns, PictureRows}, turn,
                                   storedScaled.Width, storedScaled.Height);
                try {
                    // The averager needs the stored full and scaled sizes to weigh each decoded
                    // pixel by the area of the full picture it stands for.
                    averager.emplace(*eighths, storedFull, storedScaled, storedWindow);
                } catch (const std::bad_alloc&) {
                    return Choice::Failure(name_ + ": not enough memory to scale the picture");
                }
                // The decoder decodes this reduction and hands only the rows of the averager's
                // source region to the row callback below, top to bottom.
                return Choice(ScaledRegionChoice{*eighths, averager->Sources()});
            },
            [&](const RGB24* row) { averager->AddRow(row); });
        // A file that fails in part is decided by the whole fit: the same outcome on every path.
        if (!part && refused) return Outcome::Failure(part.error());
        // Without an averager the chooser declined or failed, and the general path below fits the
        // whole decode instead.
        if (part && averager) {
            Picture& window = averager->Window();
            fitted.Window = part->TurnUpright > UprightOrientation ? OrientUpright(window, part->TurnUpright)
                                                                   : std::move(window);
            fitted.PictureWidth = part->PictureWidth;
            fitted.PictureHeight = part->PictureHeight;
            fitted.Warning = std::move(part->Decoded.Warning);
            fitted.Orientation = part->Decoded.Orientation;
            // Tells the caller that only part of the file was decoded.
            fitted.DecodedPart = !part->DecodedInFull;
            return fitted;
        }
    }

    // General path: a kept or new decode, the crop chosen on the whole canvas, black border
    // included, and only the window scaled from it.
    Result<const Decode*> decode = DecodeFor(percent, false);
    if (!decode) return Outcome::Failure(decode.error());
    const FittedSize scaled = FitSize(pictureWidth_, pictureHeight_, percent);
    const FittedSize canvas = CanvasSize(scaled);
    const Result<CropOffset> crop = chooseWindow(canvas.Width, canvas.Height);
    if (!crop) return Outcome::Failure(crop.error());
    // The window is PictureColumns x PictureRows at the crop's offset on the canvas.
    Result<Picture> window = PartOf(**decode, percent, {crop->Left, crop->Top, PictureColumns, PictureRows});
    if (!window) return Outcome::Failure(window.error());
    fitted.Window = std::move(*window);
    fitted.Crop = *crop;
    fitted.Canvas = canvas;
    fitted.Scaled = scaled;
    fitted.PictureWidth = pictureWidth_;
    fitted.PictureHeight = pictureHeight_;
    fitted.ScaleEighths = (*decode)->ScaleEighths;
    fitted.Warning = (*decode)->Warning;
    fitted.Orientation = (*decode)->Orientation;
    return fitted;
}

// The picture's size is known only after a decode, so this decodes the reduction `percent` needs,
// or reuses it, before sizing.
Result<FittedSize> PictureFitter::ScaledSize(int percent) {
    Result<const Decode*> decode = DecodeFor(percent, false);
    if (!decode) return Result<FittedSize>::Failure(decode.error());
    return FitSize(pictureWidth_, pictureHeight_, percent);
}

// Any region of the canvas at `percent`, made like the crop window in FitWindow's general path.
Result<Picture> PictureFitter::FitPart(int percent, PictureRegion part) {
    Result<const Decode*> decode = DecodeFor(percent, false);
    if (!decode) return Result<Picture>::Failure(decode.error());
    return PartOf(**decode, percent, part);
}

// The part of the canvas alone, from the decode: the picture may be scaled to millions of pixels
// (a strip under cover) of which the window shows 144 x 168.
Result<Picture> PictureFitter::PartOf(const Decode& decode, int percent, PictureRegion part) const {
    using Outcome = Result<Picture>;
    // The scaled picture's size is recomputed from the stored picture size, so it matches what Fit
    // and FitWindow report.
    const FittedSize scaled = FitSize(pictureWidth_, pictureHeight_, percent);
    Picture pixels;
    try {
        pixels.Pixels.assign(static_cast<std::size_t>(part.Width) * static_cast<std::size_t>(part.Height),
                             0); // black off the picture
    } catch (const std::bad_alloc&) {
        return Outcome::Failure(name_ + ": not enough memory to scale the picture");
    }
    pixels.Width = part.Width;
    pixels.Height = part.Height;

    // The scaled picture lies at (left, top) on the canvas, under the part in part or whole.
    const int left = ScaledLeftOnCanvas(scaled), top = ScaledTopOnCanvas(scaled);
    // The part of `part` that the scaled picture covers, in canvas coordinates. A 126 x 168
    // picture on a 144 x 168 canvas lies at left 9, so a part at 0 with width 144 keeps columns 9
    // to 134.
    const int firstColumn = std::max(part.Left, left),
              endColumn = std::min(part.Left + part.Width, left + scaled.Width);
    const int firstRow = std::max(part.Top, top),
              endRow = std::min(part.Top + part.Height, top + scaled.Height);
    // A part wholly off the picture stays all black.
    if (firstColumn >= endColumn || firstRow >= endRow) return pixels;

    // Scaled as stored and then turned, as Fit does.
    const int turn = decode.TurnUpright;
    const auto stored = [turn](FittedSize size) {
        return SwapsSides(turn) ? FittedSize{size.Height, size.Width} : size;
    };
    const FittedSize storedScaled = stored(scaled);
    // The covered part, in scaled-picture coordinates, mapped into the picture as stored.
    const PictureRegion storedPart =
        StoredRegionOf({firstColumn - left, firstRow - top, endColumn - firstColumn, endRow - firstRow}, turn,
                       storedScaled.Width, storedScaled.Height);
    Result<Picture> scaledPart =
        ScaleRegion(decode.Picture, decode.ScaleEighths, stored({pictureWidth_, pictureHeight_}),
                    storedScaled, storedPart);
    if (!scaledPart) return Outcome::Failure(name_ + ": " + scaledPart.error());
    const Picture upright =
        turn > UprightOrientation ? OrientUpright(*scaledPart, turn) : std::move(*scaledPart);
    // Each row goes to the covered part's offset inside `part`; the pixels around it stay black.
    for (int y = 0; y < upright.Height; ++y) {
        const auto from = upright.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * upright.Width;
        std::copy(from, from + upright.Width,
                  pixels.Pixels.begin() + static_cast<std::ptrdiff_t>(firstRow - part.Top + y) * part.Width +
                      (firstColumn - part.Left));
    }
    return pixels;
}

} // namespace vexlo
