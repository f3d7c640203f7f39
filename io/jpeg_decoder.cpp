// JPEG decoding with libjpeg-turbo's libjpeg API at full or DCT-reduced scale and default parameters
// otherwise (islow DCT, fancy upsampling), row by row straight into the 32-bit picture.

#include "io/jpeg_session.h"
#include "io/picture_loader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace vexlo {

namespace {

using jpeg::JpegDecompression;
using jpeg::NativeXrgb;
using jpeg::RgbFromInvertedCmyk;

// A source that reads the file through our own buffer, so that a failed read ends the decoding
// as an error; libjpeg's stdio source would take it for the end of the file and decode grey.
struct FileSource {
    jpeg_source_mgr Manager; // first member: libjpeg's pointer to it is a pointer to the whole
    std::FILE* File;
    int ReadError; // errno of the failed read, else 0
    bool AtStart;
    JOCTET Buffer[16384];
};

FileSource& SourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<FileSource*>(info->src);
}

void StartReading(j_decompress_ptr info) {
    SourceOf(info).AtStart = true;
}

boolean FillFromFile(j_decompress_ptr info) {
    FileSource& source = SourceOf(info);
    std::size_t count = std::fread(source.Buffer, 1, sizeof source.Buffer, source.File);
    if (count == 0) {
        if (std::ferror(source.File)) {
            source.ReadError = errno != 0 ? errno : EIO;
            ERREXIT(info, JERR_FILE_READ);
        }
        if (source.AtStart) ERREXIT(info, JERR_INPUT_EMPTY);
        // As libjpeg's own sources do: warn and end the picture, so a cut file decodes as far as it goes.
        WARNMS(info, JWRN_JPEG_EOF);
        source.Buffer[0] = 0xFF;
        source.Buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.Manager.next_input_byte = source.Buffer;
    source.Manager.bytes_in_buffer = count;
    source.AtStart = false;
    return TRUE;
}

void SkipInFile(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        FillFromFile(info);
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void StopReading(j_decompress_ptr) {}

void AttachFileSource(jpeg_decompress_struct& info, FileSource& source, std::FILE* file) {
    source.Manager.init_source = StartReading;
    source.Manager.fill_input_buffer = FillFromFile;
    source.Manager.skip_input_data = SkipInFile;
    source.Manager.resync_to_restart = jpeg_resync_to_restart;
    source.Manager.term_source = StopReading;
    source.Manager.next_input_byte = nullptr;
    source.Manager.bytes_in_buffer = 0;
    source.File = file;
    source.ReadError = 0;
    info.src = &source.Manager;
}

// The decoding itself, whatever the bytes come from. `attachSource` sets info.src inside the
// guarded header read; `readError` points at the source's errno of a failed read (or is null).
template <class AttachSource>
Result<ScaledJpeg> DecodeJpeg(const std::string& name, std::int64_t byteLimit, AttachSource&& attachSource,
                              const int* readError, const JpegScaleChooser& chooseScale) {
    using Outcome = Result<ScaledJpeg>;
    JpegDecompression jpeg;
    jpeg_decompress_struct& info = jpeg.Info();
    const auto failure = [&] {
        return Outcome::Failure(name + ": " + jpeg.ErrorText(byteLimit, readError ? *readError : 0));
    };
    if (!jpeg.Guarded([&] {
            jpeg.Create();
            attachSource(info);
            jpeg_read_header(&info, TRUE);
        }))
        return failure();

    if (const Result<void> size = CheckPictureLimit(info.image_width, info.image_height, byteLimit); !size)
        return Outcome::Failure(name + ": " + size.error());
    ScaledJpeg scaled;
    const JpegOrientation orientation = jpeg.Orientation();
    const int turn = orientation.Applied ? orientation.ExifTag : NoExifOrientation;
    const int storedWidth = static_cast<int>(info.image_width);
    const int storedHeight = static_cast<int>(info.image_height);
    scaled.PictureWidth = SwapsSides(turn) ? storedHeight : storedWidth;
    scaled.PictureHeight = SwapsSides(turn) ? storedWidth : storedHeight;
    scaled.Decoded.Orientation = orientation;
    const Result<int> eighths = chooseScale(scaled.PictureWidth, scaled.PictureHeight);
    if (!eighths) return Outcome::Failure(eighths.error());
    scaled.ScaleEighths = *eighths;
    if (scaled.ScaleEighths < FullJpegScale) { // the full scale keeps libjpeg's defaults untouched
        info.scale_num = static_cast<unsigned int>(scaled.ScaleEighths);
        info.scale_denom = FullJpegScale;
    }

    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : NativeXrgb; // greyscale and YCbCr both give RGB here
    // Progressive files keep all coefficients in memory; cap that like the picture itself.
    info.mem->max_memory_to_use = static_cast<long>(byteLimit);

    // libjpeg takes its own buffers first (for progressive files, all coefficients, read from the
    // whole file), so a file over its cap fails before the picture's memory is taken.
    if (!jpeg.Guarded([&] { jpeg_start_decompress(&info); })) return failure();
    const int width = JpegScaledSide(storedWidth, scaled.ScaleEighths);
    const int height = JpegScaledSide(storedHeight, scaled.ScaleEighths);
    if (static_cast<int>(info.output_width) != width || static_cast<int>(info.output_height) != height ||
        info.output_components != 4)
        return Outcome::Failure(name + ": unexpected decoder output layout");

    Picture& picture = scaled.Decoded.Picture;
    try {
        picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return Outcome::Failure(name + ": not enough memory for a " + std::to_string(width) + " x " +
                                std::to_string(height) + " picture");
    }
    picture.Width = width;
    picture.Height = height;

    constexpr JDIMENSION RowsPerRead = 16;
    while (info.output_scanline < info.output_height) {
        const JDIMENSION firstRow = info.output_scanline;
        const JDIMENSION rowCount = std::min(RowsPerRead, info.output_height - firstRow);
        JSAMPROW rows[RowsPerRead];
        for (JDIMENSION i = 0; i < rowCount; ++i)
            rows[i] =
                reinterpret_cast<JSAMPROW>(&picture.Pixels[static_cast<std::size_t>(firstRow + i) * width]);
        JDIMENSION rowsRead = 0;
        if (!jpeg.Guarded([&] { rowsRead = jpeg_read_scanlines(&info, rows, rowCount); })) return failure();
        if (rowsRead == 0)
            return Outcome::Failure(name + ": decoder stopped at row " + std::to_string(firstRow));

        RGB24* pixel = &picture.Pixels[static_cast<std::size_t>(firstRow) * width];
        RGB24* const end = pixel + static_cast<std::size_t>(rowsRead) * width;
        if (inks)
            for (; pixel != end; ++pixel)
                *pixel = RgbFromInvertedCmyk(reinterpret_cast<const std::uint8_t*>(pixel));
        else
            for (; pixel != end; ++pixel)
                *pixel &= 0xFFFFFF;
    }

    // Every row is there: an error now lies after the picture, and a viewer shows the picture.
    if (!jpeg.Guarded([&] { jpeg_finish_decompress(&info); })) {
        if (readError != nullptr && *readError != 0) return failure();
        jpeg.ErrorAfterPicture();
    }
    if (std::string warning = jpeg.WarningText(); !warning.empty())
        scaled.Decoded.Warning = name + ": " + warning;
    if (turn > UprightOrientation) {
        if (scaled.ScaleEighths < FullJpegScale) {
            scaled.TurnUpright = turn;
        } else {
            try {
                picture = OrientUpright(picture, turn);
            } catch (const std::bad_alloc&) {
                return Outcome::Failure(name + ": not enough memory to turn the picture upright");
            }
        }
    }
    return scaled;
}

Result<int> FullScale(int, int) {
    return FullJpegScale;
}

Result<DecodedPicture> Unscaled(Result<ScaledJpeg> scaled) {
    if (!scaled) return Result<DecodedPicture>::Failure(scaled.error());
    return std::move(scaled->Decoded);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A decode at a reduced scale that fails (libjpeg-turbo refuses some sampling layouts at some
// scales) is done again in full, which decides: a file is a picture at every size or at none,
// failing with the full decode's message.
template <class Decode>
Result<ScaledJpeg> ReducedOrElseFull(const JpegScaleChooser& chooseScale, Decode&& decode) {
    int chosen = FullJpegScale;
    Result<ScaledJpeg> scaled = decode([&](int width, int height) {
        Result<int> eighths = chooseScale(width, height);
        if (eighths) chosen = *eighths;
        return eighths;
    });
    if (scaled || chosen == FullJpegScale) return scaled;
    return decode(FullScale);
}

} // namespace

Result<ScaledJpeg> DecodeScaledJpegFile(const std::string& path, const JpegScaleChooser& chooseScale) {
    return ReducedOrElseFull(chooseScale, [&](const JpegScaleChooser& choose) {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) return Result<ScaledJpeg>::Failure(path + ": cannot open: " + std::strerror(errno));
        auto source = std::make_unique<FileSource>();
        return DecodeJpeg(
            path, PictureByteLimit,
            [&](jpeg_decompress_struct& info) { AttachFileSource(info, *source, file.get()); },
            &source->ReadError, choose);
    });
}

Result<ScaledJpeg> DecodeScaledJpegBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                                         const JpegScaleChooser& chooseScale, std::int64_t byteLimit) {
    return ReducedOrElseFull(chooseScale, [&](const JpegScaleChooser& choose) {
        return DecodeJpeg(
            name, byteLimit,
            [&](jpeg_decompress_struct& info) { jpeg_mem_src(&info, bytes.data(), bytes.size()); }, nullptr,
            choose);
    });
}

Result<DecodedPicture> DecodeJpegFile(const std::string& path) {
    return Unscaled(DecodeScaledJpegFile(path, FullScale));
}

Result<DecodedPicture> DecodeJpegBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                                       std::int64_t byteLimit) {
    return Unscaled(DecodeScaledJpegBytes(bytes, name, FullScale, byteLimit));
}

} // namespace vexlo
