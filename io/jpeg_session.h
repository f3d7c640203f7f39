#pragma once
// One libjpeg decompression with our error handling, shared by the full and the crop-only decoder:
// errors jump back to the guarded call and become messages, warnings are counted, nothing is
// printed, and progressive files may not repeat their scans without end.

#include "io/exif_orientation.h"
#include "io/picture_loader.h"

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace vexlo::jpeg {

// libjpeg's error_exit must not return: it jumps back to the guarded call, whose caller turns the
// library's message into our error. Warnings (damaged but decodable data) are counted, and the
// first is kept; nothing is printed.
struct JpegErrors {
    jpeg_error_mgr Manager; // first member: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf Jump;
    long WarningCount;
    char FirstWarning[2 * JMSG_LENGTH_MAX]; // the library's text with ours before it
    bool TooManyScans;
    bool ReachedEnd; // the source ran out of bytes and ended the data with an EOI of its own
};

// libjpeg takes a progressive file that repeats its scans with no more than a warning, and every
// scan passes over the whole picture, so a small file could keep the decoder busy for hours.
// Real files have about ten scans.
inline constexpr int MostScans = 500;

inline JpegErrors& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<JpegErrors*>(info->err);
}

[[noreturn]] inline void JumpOutOnError(j_common_ptr info) {
    std::longjmp(ErrorsOf(info).Jump, 1);
}

inline void RecordWarning(j_common_ptr info, int level) {
    if (level >= 0) return; // trace messages
    JpegErrors& errors = ErrorsOf(info);
    if (errors.WarningCount++ > 0) {
        errors.ReachedEnd = errors.ReachedEnd || info->err->msg_code == JWRN_JPEG_EOF;
        return;
    }
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        // libjpeg-turbo leaves the blocks it never got at zero: mid grey.
        errors.ReachedEnd = true;
        std::snprintf(errors.FirstWarning, sizeof errors.FirstWarning,
                      "truncated file: the missing part is grey (%s)", text);
    } else {
        std::snprintf(errors.FirstWarning, sizeof errors.FirstWarning, "%s", text);
    }
}

// The errors that mean a kind of JPEG file libjpeg does not decode, rather than a damaged one.
inline bool IsUnsupportedKind(int code) {
    switch (code) {
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_EMPTY_IMAGE:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_IMAGE_TOO_BIG:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_WIDTH_OVERFLOW:
        return true;
    default:
        return false;
    }
}

inline void PrintNothing(j_common_ptr) {}

// libjpeg calls this between the rows it reads, also while it reads the scans of a progressive file.
inline void StopAfterMostScans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= MostScans) return;
    ErrorsOf(info).TooManyScans = true;
    info->err->error_exit(info);
}

class JpegDecompression {
  public:
    JpegDecompression() {
        info_.err = jpeg_std_error(&errors_.Manager);
        errors_.Manager.error_exit = JumpOutOnError;
        errors_.Manager.emit_message = RecordWarning;
        errors_.Manager.output_message = PrintNothing;
        scanCounter_.progress_monitor = StopAfterMostScans;
    }
    // Safe also when creation failed or never happened: the struct starts zeroed.
    ~JpegDecompression() { jpeg_destroy_decompress(&info_); }
    JpegDecompression(const JpegDecompression&) = delete;
    JpegDecompression& operator=(const JpegDecompression&) = delete;

    jpeg_decompress_struct& Info() { return info_; }

    // Inside Guarded: creation can raise an error. The scan counter goes in after, since creation
    // clears the struct. The APP1 segments are kept for their Exif block (libjpeg reads them in
    // any case; kept, they take as much memory as the file gives them).
    void Create() {
        jpeg_create_decompress(&info_);
        info_.progress = &scanCounter_;
        jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
    }

    // After the header: the orientation from the first APP1 segment that holds an Exif block,
    // followed whatever comes before it (a JFIF segment too: ImageMagick, Pillow and phone apps
    // write both).
    JpegOrientation Orientation() const {
        JpegOrientation orientation;
        for (jpeg_saved_marker_ptr marker = info_.marker_list; marker != nullptr; marker = marker->next) {
            const std::span<const std::uint8_t> segment(marker->data, marker->data_length);
            if (marker->marker != JPEG_APP0 + 1 || !HoldsExifBlock(segment)) continue;
            orientation.ExifTag = ExifOrientationOf(segment);
            break;
        }
        orientation.Applied = orientation.ExifTag != NoExifOrientation;
        return orientation;
    }

    // Runs libjpeg calls; false if one of them raised an error. `calls` must hold nothing that
    // needs destroying, since an error jumps over it.
    template <class Calls> bool Guarded(Calls&& calls) {
        if (setjmp(errors_.Jump) != 0) return false;
        calls();
        return true;
    }

    // `byteLimit` is the cap on libjpeg's working memory; `readError` the errno of a failed read.
    std::string ErrorText(std::int64_t byteLimit, int readError) {
        if (readError != 0) return std::string("cannot read: ") + std::strerror(readError);
        if (errors_.TooManyScans)
            return "unsupported JPEG file: more than " + std::to_string(MostScans) + " scans";
        if (errors_.Manager.msg_code == JERR_NO_BACKING_STORE)
            return "picture too large: decoding it needs more than " + PictureLimitText(byteLimit) +
                   " of working memory";
        if (errors_.Manager.msg_code == JERR_OUT_OF_MEMORY) return "not enough memory to decode the picture";
        // Our words first, the library's after them.
        char text[JMSG_LENGTH_MAX] = {};
        errors_.Manager.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
        const std::string library = std::string(" (") + text + ")";
        // A file cut short ends in an EOI of the source's: what fails after it is the cut.
        if (errors_.ReachedEnd) return "truncated JPEG file" + library;
        if (errors_.Manager.msg_code == JERR_INPUT_EMPTY) return "the file is empty" + library;
        if (errors_.Manager.msg_code == JERR_NO_SOI) return "not a JPEG file" + library;
        if (errors_.Manager.msg_code == JERR_NO_IMAGE) return "no picture in the JPEG file" + library;
        if (IsUnsupportedKind(errors_.Manager.msg_code)) return "unsupported kind of JPEG file" + library;
        return "damaged JPEG file" + library;
    }

    // An error that comes once every row is decoded: damage after the picture (a file of one scan
    // that repeats it, a broken marker before the end), which viewers pass over as well. The picture
    // stands, with this warning.
    void ErrorAfterPicture() {
        if (errors_.WarningCount++ > 0) return;
        char text[JMSG_LENGTH_MAX] = {};
        errors_.Manager.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
        std::snprintf(errors_.FirstWarning, sizeof errors_.FirstWarning,
                      "data after the picture ignored (%s)", text);
    }

    long WarningCount() const { return errors_.WarningCount; }

    std::string WarningText() const {
        if (errors_.WarningCount == 0) return {};
        std::string text = errors_.FirstWarning;
        if (errors_.WarningCount > 1)
            text += " (and " + std::to_string(errors_.WarningCount - 1) + " more warnings)";
        return text;
    }

  private:
    jpeg_decompress_struct info_{};
    JpegErrors errors_{};
    jpeg_progress_mgr scanCounter_{};
};

// libjpeg's 4-byte RGB output whose bytes read as a 0xXXRRGGBB word on this machine.
inline constexpr J_COLOR_SPACE NativeXrgb =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Adobe CMYK as Photoshop writes it stores inverted inks, so each decoded value is already
// 255 - ink and red is c * k / 255 (rounded), as libjpeg-turbo's own tools convert it.
inline RGB24 RgbFromInvertedCmyk(const std::uint8_t* cmyk) {
    const int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    return PackRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
}

} // namespace vexlo::jpeg
