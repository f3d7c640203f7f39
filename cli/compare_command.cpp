/*
 * Scores how close a converted picture looks to its source for vexlo compare, as the mean
 * CIEDE2000 difference from quality::ComparePictures. AddCompareCommand registers the subcommand
 * and its options into CompareSettings, and RunCompareCommand later reads them, loads the result
 * and the source, cuts from the source a window of the result's size and prints the score as text
 * or JSON. A result is first tried as a .prg or .d64 of vexlo and drawn from its video bank in the
 * chosen palette; only when it is none of these is it decoded as an ordinary picture file. Every
 * failure ends as a message and ExitFailed, bad option values as ReportUsageError.
 */
#include "cli/compare_command.h"

#include "c64/disk_image.h"
#include "c64/packed_program.h"
#include "c64/shown_picture.h"
#include "c64/slideshow_program.h"
#include "cli/exit_codes.h"
#include "cli/job_plan.h"
#include "cli/messages.h"
#include "cli/option_names.h"
#include "io/picture_loader.h"
#include "quality/picture_quality.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexlo::cli {

namespace {

constexpr char CompareFooter[] = R"(Both pictures go to linear light, are blurred by the same Gaussian
(standard deviation --sigma pixels, cut off at 4 sigma, borders mirrored) and
compared pixel by pixel in CIELAB (D65) by CIEDE2000; the mean is printed. Lower
is closer; below about 1 the eye sees no difference.

RESULT may also be a .prg file of vexlo convert, plain or packed (--pack), or a .d64
disk image of vexlo (its first picture): the picture is read back from the video
bank as the C64 shows it, in the colours of --palette (default colodore, a careful
measurement of a real PAL C64).

A PNG and a .prg of one conversion can score differently: the PNG holds the colours
of the palette it was converted in, while a .prg holds only C64 colour codes and is
shown here in the palette of --palette. Give the conversion's palette to compare
them alike.

Examples:
  vexlo convert photo.jpg --fit actual --crop 100,120 --png-final final.png -o photo.prg
  vexlo compare photo.jpg final.png --crop 100,120
  vexlo compare photo.jpg photo.prg --crop 100,120 --palette pepto
  vexlo convert photo.jpg --pack --d64 photos.d64
  vexlo compare photo.jpg photos.d64 --crop center
  vexlo convert photo.jpg --png-crop crop.png --png-final final.png
  vexlo compare crop.png final.png --sigma 2 --json

Exit codes: 0 compared, 1 a file cannot be read or the sizes do not fit, 2 usage error.)";

// Upper bound of --sigma; with the blur cut off at 4 sigma, the kernel at 32 reaches 128 pixels
// each way.
constexpr double MaximumSigma = 32;

struct LoadedPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    // Text and JSON output name the palette only when this is set, since only such pixels depend
    // on --palette.
    bool FromPrg = false; // shown from a .prg file in the chosen palette

    quality::PictureView View() const { return {Width, Height, Pixels}; }
};

Result<LoadedPicture> LoadPicture(const std::string& path) {
    using Outcome = Result<LoadedPicture>;
    // The type is found from the file's bytes, so a file with a misleading extension still
    // decodes.
    Result<PictureType> type = SniffPictureFile(path, PictureTypeTest::Content);
    if (!type) return Outcome::Failure(type.error());
    Result<DecodedPicture> decoded = DecodePictureFile(path, *type);
    if (!decoded) return Outcome::Failure(decoded.error());
    // A decoder warning is printed but does not stop the comparison.
    if (!decoded->Warning.empty()) std::fprintf(Messages(), "vexlo: warning: %s\n", decoded->Warning.c_str());
    const Picture& picture = decoded->Picture;
    return LoadedPicture{
        picture.Width, picture.Height, {picture.Pixels.begin(), picture.Pixels.end()}, false};
}

LoadedPicture ShownPicture(const LoadedPrg& prg, PaletteChoice palette) {
    // The picture always has the C64 picture's fixed size, so the source, or its --crop window,
    // must match that size.
    LoadedPicture picture{PictureColumns, PictureRows, std::vector<std::uint32_t>(PicturePixels), true};
    const PaletteColours& colours = ColoursOf(palette);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            picture.Pixels[PlaneIndex(x, y)] = colours[ShownColourCode(prg.Memory, prg.OverlayColour, x, y)];
    return picture;
}

// What a program file of ours puts into memory: a plain .prg, or a packed one unpacked.
std::optional<LoadedPrg> LoadProgram(std::span<const std::uint8_t> bytes) {
    // A plain .prg is tried first; only bytes that are no plain .prg go to the unpacker.
    if (std::optional<LoadedPrg> plain = LoadPrgFile(bytes)) return plain;
    if (const std::optional<PrgFile> unpacked = UnpackedPrgFile(bytes)) return LoadPrgFile(*unpacked);
    return std::nullopt;
}

// The picture a .prg file or a .d64 disk image of ours shows (on a disk: its first picture, a
// program or a slideshow's picture file); nothing when the file is none of these.
Result<std::optional<LoadedPicture>> ShownProgramPicture(const std::string& path, PaletteChoice palette) {
    using Outcome = Result<std::optional<LoadedPicture>>;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A file of exactly the disk image size is read as a disk; any other file larger than the
    // biggest plain or packed .prg cannot be one, so it is not read and the empty result sends it
    // to the picture decoder. A failed size query also gives the empty result, leaving the error
    // to the decoder's own reading.
    const bool disk = size == static_cast<std::uintmax_t>(DiskImageSize);
    if (error || (!disk && size > static_cast<std::uintmax_t>(std::max(PrgFileSize, PackedPrgCapacity))))
        return std::optional<LoadedPicture>();
    std::ifstream file(path, std::ios::binary);
    // The whole file is read at once; the size check above bounds it to a disk image or a .prg.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (!disk) {
        const std::optional<LoadedPrg> prg = LoadProgram(bytes);
        // A non-disk file that is no program of ours gives an empty result, not a failure, so
        // LoadResult goes on to decode it as a picture.
        return prg ? std::optional(ShownPicture(*prg, palette)) : std::nullopt;
    }
    // Programs in disk order: on a slideshow disk the first entry is the slideshow program, which
    // neither loader accepts, so the first picture file after it is the one shown.
    for (const std::vector<std::uint8_t>& program : ProgramsOnDisk(bytes)) {
        std::optional<LoadedPrg> prg = LoadProgram(program);
        if (!prg) prg = LoadSlideshowPicture(program); // a slideshow's picture file
        if (prg) return std::optional(ShownPicture(*prg, palette));
    }
    // A disk-sized file without a picture ends here as a failure instead of going to the picture
    // decoder.
    return Outcome::Failure(path + ": no picture program of vexlo on this disk image");
}

Result<LoadedPicture> LoadResult(const CompareSettings& settings) {
    Result<std::optional<LoadedPicture>> shown = ShownProgramPicture(settings.Result, settings.Palette);
    if (!shown) return Result<LoadedPicture>::Failure(shown.error());
    if (*shown) return std::move(**shown);
    // A --palette given on the command line for an ordinary picture file is an error rather than
    // ignored; the default palette alone lets the file through to the decoder.
    if (settings.PaletteOption->count() > 0)
        return Result<LoadedPicture>::Failure(
            settings.Result + ": --palette colours a .prg or .d64 file, and this is none of ours");
    return LoadPicture(settings.Result);
}

std::string SizeText(const LoadedPicture& picture) {
    return std::to_string(picture.Width) + " x " + std::to_string(picture.Height);
}

// The window of the source that the result is compared with: all of it, or the result's size at
// the crop.
Result<LoadedPicture> SourceWindow(const CompareSettings& settings, LoadedPicture source,
                                   const LoadedPicture& result) {
    using Outcome = Result<LoadedPicture>;
    if (settings.Crop.empty()) {
        if (source.Width != result.Width || source.Height != result.Height)
            return Outcome::Failure(
                settings.Source + " is " + SizeText(source) + ", " + settings.Result + " is " +
                SizeText(result) +
                ": the pictures must have the same size (--crop X,Y compares a window of the "
                "source)");
        return source;
    }
    // The largest offsets that keep the window inside the source: a 400 x 300 source and a 320 x
    // 200 result give maxLeft 80 and maxTop 100, and center then picks (40, 50); an odd slack such
    // as 81 rounds down to 40.
    const int maxLeft = source.Width - result.Width, maxTop = source.Height - result.Height;
    if (maxLeft < 0 || maxTop < 0)
        return Outcome::Failure(settings.Source + " (" + SizeText(source) + ") is smaller than " +
                                settings.Result + " (" + SizeText(result) + ")");
    CropPlacement crop = *ParseCrop(settings.Crop); // checked while parsing
    if (crop.Centred) crop = {false, maxLeft / 2, maxTop / 2};
    // Explicit offsets are checked against the same range, and the message gives the allowed X and
    // Y.
    if (crop.Left < 0 || crop.Left > maxLeft || crop.Top < 0 || crop.Top > maxTop)
        return Outcome::Failure("crop " + settings.Crop + " does not fit a " + SizeText(result) +
                                " window into " + settings.Source + " (" + SizeText(source) +
                                "): X can be 0.." + std::to_string(maxLeft) + ", Y 0.." +
                                std::to_string(maxTop));
    // The window is copied row by row: row y starts at (Top + y) * source width + Left, so Top 50,
    // Left 40 in a 400-wide source puts row 0 at pixel 20040.
    LoadedPicture window{result.Width, result.Height, {}};
    window.Pixels.reserve(result.Pixels.size());
    for (int y = 0; y < result.Height; ++y) {
        const auto row =
            source.Pixels.begin() + static_cast<std::ptrdiff_t>(crop.Top + y) * source.Width + crop.Left;
        window.Pixels.insert(window.Pixels.end(), row, row + result.Width);
    }
    return window;
}

// The sigma as given, without trailing zeros: 1, 0.5, 2.25.
std::string SigmaText(double sigma) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", sigma);
    return text;
}

// Prints the message to the message stream with the vexlo prefix and gives the exit code for a
// failed comparison.
int Fail(const std::string& message) {
    std::fprintf(Messages(), "vexlo: %s\n", message.c_str());
    return ExitFailed;
}

} // namespace

CLI::App* AddCompareCommand(CLI::App& app, CompareSettings& settings) {
    CLI::App* command = app.add_subcommand(
        "compare", "How close a converted picture looks to its source: the mean CIEDE2000 difference of the "
                   "two pictures, blurred alike in linear light.");
    settings.Command = command;
    command->footer(CompareFooter);
    command->add_option("SOURCE", settings.Source, "The original picture (JPEG, BMP or PNG)")
        ->required()
        ->type_name("");
    command
        ->add_option(
            "RESULT", settings.Result,
            "The converted picture: a --png-final output, a .prg (plain or packed) or a .d64 of vexlo")
        ->required()
        ->type_name("");
    command->allow_extras(); // unknown options are told by CheckOptionUse
    OptionReader& reader = settings.Reader;
    reader.Add(*command, "--crop",
               "Compare RESULT with the window of SOURCE at column X, row Y (or its centre)", "X,Y|center",
               "X,Y or center", [&settings](const std::string& text) {
                   settings.Crop = text;
                   return ParseCrop(text).has_value();
               });
    reader.Add(*command, "--sigma", "Standard deviation of the blur in pixels (default 1, 0: none)", "0..32",
               "a number from 0 to 32", [&settings](const std::string& text) {
                   // value starts at -1 so a failed parse, which leaves it unchanged, also fails
                   // the range test; "nan" parses but fails value >= 0, "inf" fails value <= 32,
                   // and "1.5x" fails the end check.
                   double value = -1;
                   const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                   settings.Sigma = value;
                   return error == std::errc() && end == text.data() + text.size() && value >= 0 &&
                          value <= MaximumSigma;
               });
    // The option itself is kept so LoadResult can tell a --palette given on the command line from
    // the default.
    settings.PaletteOption =
        reader.AddName(*command, "--palette", "Colours a .prg or .d64 RESULT is shown in (default colodore)",
                       settings.Palette, PaletteNames);
    reader.AddFlag(*command, "--json",
                   "One JSON object: the mean at sigma and at 0, the mean lightness shift, the sizes",
                   settings.Json);
    return command;
}

int RunCompareCommand(CompareSettings& settings) {
    // Option values are checked here, after the command line is parsed, so a bad one becomes a
    // usage error naming the command.
    if (Result<void> read = settings.Reader.Read(*settings.Command); !read)
        return ReportUsageError("vexlo compare", read.error());
    // The source is loaded after the result and moved into SourceWindow, which hands it back whole
    // or returns a new window cut from it.
    Result<LoadedPicture> result = LoadResult(settings);
    if (!result) return Fail(result.error());
    Result<LoadedPicture> source = LoadPicture(settings.Source);
    if (!source) return Fail(source.error());
    Result<LoadedPicture> window = SourceWindow(settings, std::move(*source), *result);
    if (!window) return Fail(window.error());

    // Both views have the result's size here, as SourceWindow fails on any other size.
    const quality::Comparison comparison =
        quality::ComparePictures(window->View(), result->View(), settings.Sigma);
    if (settings.Json) {
        const nlohmann::json object{
            {"source", settings.Source},
            {"result", settings.Result},
            {"result_palette",
             result->FromPrg ? nlohmann::json(NameOf(PaletteNames, settings.Palette)) : nullptr},
            {"width", result->Width},
            {"height", result->Height},
            {"sigma", settings.Sigma},
            {"mean_delta_e", comparison.MeanDeltaE},
            {"mean_delta_e_sigma_0", comparison.MeanDeltaEUnblurred},
            {"mean_lightness_shift", comparison.MeanLightnessShift},
        };
        // An indent of -1 puts the object on one line, non-ASCII text is left unescaped, and the
        // replace handler turns invalid UTF-8 in file names into replacement characters instead of
        // throwing.
        std::printf("%s\n", object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        // The figure with what it measures: "mean CIEDE2000 3.41 (sigma 1, shown in colodore)".
        std::string settingsText = "sigma " + SigmaText(settings.Sigma);
        // The palette is named only for a program result, whose colours come from it.
        if (result->FromPrg)
            settingsText += ", shown in " + std::string(NameOf(PaletteNames, settings.Palette));
        std::printf("mean CIEDE2000 %.2f (%s)\n", comparison.MeanDeltaE, settingsText.c_str());
    }
    return ExitDone;
}

} // namespace vexlo::cli
