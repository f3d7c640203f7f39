#pragma once
// Opening picture files: which decoder a file goes to, decoding it into a Picture within the size
// limit, and the Open command that puts the loaded picture under the crop window.

#include "core/converter.h"
#include "core/result.h"
#include "io/decoded_picture.h"
#include "scaling/picture_region.h" // FullJpegScale
#include "scaling/size_limit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vexlo {

// How a file's type is decided; the file name never plays a part.
enum class PictureTypeTest {
    FirstBytes, // bytes 0 and 6 of the first 16: 'J' at 6 is JPEG, else 'B' at 0 is BMP, else none
    Content,    // signatures: FF D8 FF is JPEG, "BM" is BMP, the 8-byte PNG signature is PNG
    Window,     // the window's Open: FirstBytes decides what it claims, Content the rest, else none
};

constexpr std::size_t SniffLength = 16;

// The first-bytes test on the bytes read from the start of a file (fewer than 16 for a short file;
// a byte the file does not have matches nothing). 'J' at 6 is the first letter of "JFIF".
PictureType SniffPictureType(std::span<const std::uint8_t> firstBytes);

// The signature test; None when no signature matches.
PictureType SniffPictureContent(std::span<const std::uint8_t> firstBytes);

// The window's test: what the first-bytes test claims, else what the signatures say.
PictureType SniffWindowType(std::span<const std::uint8_t> firstBytes);

// The formats the content test knows, for messages.
inline constexpr char SupportedFormats[] = "JPEG, BMP and PNG";

// Reads up to 16 bytes from the start of the file and applies the test. Errors: the file cannot
// be opened or read; with the content test also an empty file ("the file is empty") and a file of
// no known type ("unsupported picture format (JPEG, BMP and PNG are supported)").
Result<PictureType> SniffPictureFile(const std::string& path, PictureTypeTest test);

// Whole-file decoders into 32 bits per pixel. Every error message starts with `path` as given.
// BMP and PNG go to Qt's image reader through the installed ImagingFunctions.
Result<DecodedPicture> DecodeJpegFile(const std::string& path);
Result<DecodedPicture> DecodePictureFile(const std::string& path, PictureType type);

// The same decoders on bytes in memory; messages start with `name`. `byteLimit` caps the 32-bit
// picture and libjpeg's working memory: the fuzz targets lower it to keep each run small.
Result<DecodedPicture> DecodeJpegBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                                       std::int64_t byteLimit = PictureByteLimit);
Result<DecodedPicture> DecodePictureBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                          const std::string& name, std::int64_t byteLimit = PictureByteLimit);

// Decoding a JPEG at n/8 of its size (n = 1..8), which libjpeg-turbo does straight from the DCT
// coefficients: at 1/8 each 8 x 8 block becomes one pixel, its mean, and little is left to do but
// reading the file. `chooseScale` gets the picture's size from the header and gives n, or a failure
// that ends the decoding. At 8/8 the pixels are DecodeJpegFile's.
using JpegScaleChooser = std::function<Result<int>(int pictureWidth, int pictureHeight)>;

// At a reduced scale the pixels stay as stored and `TurnUpright` says how to turn them, which the
// caller does after scaling them down: a side's last decoded pixel stands for the rest of the
// picture, however little, and must stay last (turned, it would lie first). At the full scale the
// picture is already upright and TurnUpright is 0.
struct ScaledJpeg {
    DecodedPicture Decoded; // JpegScaledSide of each side of the stored picture
    int PictureWidth = 0;   // the whole picture upright, from the header and the Exif tag
    int PictureHeight = 0;
    int ScaleEighths = FullJpegScale;
    int TurnUpright = 0; // the orientation still to apply to Decoded.Picture (exif_orientation.h)
};

// `chooseScale` gets the upright size. The size limit and the memory cap are those of the full
// decode, for the whole picture. A decode at a reduced scale that fails is made again at the full
// one (ScaleEighths says which was made), so that a file decodes at every scale or at none, and
// fails with the full decode's message.
Result<ScaledJpeg> DecodeScaledJpegFile(const std::string& path, const JpegScaleChooser& chooseScale);
Result<ScaledJpeg> DecodeScaledJpegBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                                         const JpegScaleChooser& chooseScale,
                                         std::int64_t byteLimit = PictureByteLimit);

// The status line after a successful Open, followed by the file's path.
inline constexpr char LoadedStatus[] = "Loaded ";
// The status line after an Open of a file that is no picture: prefix, the file's path, suffix.
inline constexpr char NotAPictureStatusPrefix[] = "Not loaded: ";
inline constexpr char NotAPictureStatusSuffix[] = " is not a JPEG, BMP or PNG picture";

enum class LoadOutcome {
    Loaded,  // the picture is under the crop window
    Ignored, // the test found no type: nothing changed but the status line, which says so
};

struct OpenedPicture {
    LoadOutcome Outcome = LoadOutcome::Loaded;
    std::string Warning; // when Loaded from a damaged file: what the decoder got past
};

// The Open command after the file has been chosen: decide the type, set the progress position to
// 0, decode, then FinishLoad. A failure changes nothing but the progress position. A file of no
// type changes nothing but the status line, which names it and says that it is no picture.
Result<OpenedPicture> OpenPicture(ConverterState& state, const std::string& path, PictureTypeTest test,
                                  ProgressReporter& reporter, PreviewDisplay& display);

// The end of every successful load, the window's Open and each job of the command line alike: the
// picture goes under the crop window at (0, 0) (ApplyLoadedPicture), the progress position returns
// to 0, the status text becomes "Loaded " and the path, and the previews are cleared.
void FinishLoad(ConverterState& state, Picture picture, const std::string& path, ProgressReporter& reporter,
                PreviewDisplay& display);

} // namespace vexlo
