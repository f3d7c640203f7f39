/*
 * Runs vexlo info: each named file is checked for readability, typed three ways by
 * SniffPictureFile, decoded, and reported either as text or as one JSON line on stdout, with its
 * warning or error going to the message stream. Inspect fills a FileInfo step by step and stops at
 * the first failure, so later fields keep their defaults: an unset WindowType means the file could
 * not be read, and Width 0 means it did not decode. The two report functions read only those
 * fields. RunInfoCommand reports every file, even after one fails, and then gives exit code 1 when
 * any file had an error.
 */
#include "cli/info_command.h"

#include "cli/exit_codes.h"
#include "cli/job_plan.h"
#include "cli/messages.h"
#include "io/conversion_job.h"
#include "io/exif_orientation.h"
#include "io/picture_loader.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace vexlo::cli {

namespace {

constexpr char InfoFooter[] = R"(Examples:
  vexlo info photo.jpg
  vexlo info shots/* --json

For each file: what the window does when it is opened there, what vexlo reads it as, its size
upright, and the crop positions (--crop X,Y) at its actual size. The window and vexlo open the
same JPEG, BMP and PNG pictures and turn every JPEG with an Exif orientation upright.
Exit codes: 0 every file decodes, 1 a file cannot be read or decoded, 2 usage error.)";

constexpr char CommandName[] = "vexlo info";

const char* TypeName(PictureType type) {
    switch (type) {
    case PictureType::Jpeg:
        return "JPEG";
    case PictureType::Bmp:
        return "BMP";
    case PictureType::Png:
        return "PNG";
    case PictureType::None:
        break;
    }
    return "none";
}

struct FileInfo {
    std::optional<PictureType> WindowType;  // unset when the file cannot be read
    bool WindowByContent = false;           // the first bytes pass the file over, its signature does not
    std::optional<PictureType> ContentType; // unset when unreadable or of no known type
    int Width = 0;                          // 0 when it does not decode
    int Height = 0;
    // An ExifTag of 0 is read as "no orientation" by both reports.
    JpegOrientation Orientation;
    std::string Warning;
    std::string Error;
};

FileInfo Inspect(const std::string& path) {
    FileInfo info;
    // A file that cannot be opened, or a folder, stops here with CheckInput's message, leaving
    // every type unset and Width 0.
    if (Result<void> readable = CheckInput(path); !readable) {
        info.Error = readable.error();
        return info;
    }
    // The window's test is run alongside a bare first-bytes test; a file that only the window's
    // test accepts is marked WindowByContent.
    Result<PictureType> firstBytes = SniffPictureFile(path, PictureTypeTest::FirstBytes);
    Result<PictureType> window = SniffPictureFile(path, PictureTypeTest::Window);
    if (!firstBytes || !window) {
        info.Error = !firstBytes ? firstBytes.error() : window.error();
        return info;
    }
    info.WindowType = *window;
    // E.g. first bytes None and window Png gives true; both Png gives false; both None gives
    // false.
    info.WindowByContent = *firstBytes == PictureType::None && *window != PictureType::None;
    Result<PictureType> content = SniffPictureFile(path, PictureTypeTest::Content);
    if (!content) {
        info.Error = content.error();
        return info;
    }
    info.ContentType = *content;
    // Decoding by the content type, as convert would, so the size, orientation and warning shown
    // are the ones convert would meet.
    Result<DecodedPicture> decoded = DecodePictureFile(path, *content);
    if (!decoded) {
        info.Error = decoded.error();
        return info;
    }
    info.Width = decoded->Picture.Width;
    info.Height = decoded->Picture.Height;
    info.Orientation = decoded->Orientation;
    info.Warning = decoded->Warning;
    return info;
}

// What the window does with the file on Open.
std::string WindowText(const FileInfo& info) {
    // Called only when WindowType is set, which TextReport checks before it calls this.
    if (*info.WindowType == PictureType::None)
        return "does not open it (its status line says it is no JPEG, BMP or PNG picture)";
    const std::string type = TypeName(*info.WindowType);
    // Width above zero only when DecodePictureFile succeeded, so the window's outcome is judged by
    // vexlo's own decode.
    if (info.Width > 0) return "opens it as a " + type + " picture";
    return "tries it as a " + type + " picture and shows an error box";
}

// What vexlo convert does with it.
std::string ContentText(const FileInfo& info) {
    // ContentType is unset when the content sniff failed or the file could not be read at all.
    if (!info.ContentType || *info.ContentType == PictureType::None)
        return "cannot read it (it is no JPEG, BMP or PNG picture)";
    const std::string type = TypeName(*info.ContentType);
    if (info.Width > 0) return "reads it as a " + type + " picture";
    return "takes it for a " + type + " picture and fails (the error below)";
}

std::string OrientationText(const JpegOrientation& orientation) {
    // E.g. tag 6 with Applied gives "6, applied (turned upright)"; the upright tag gives
    // "followed" instead, since nothing had to turn.
    if (orientation.ExifTag == 0) return "none";
    const char* outcome = !orientation.Applied                        ? ", not applied"
                          : orientation.ExifTag == UprightOrientation ? ", followed (stored upright)"
                                                                      : ", applied (turned upright)";
    return std::to_string(orientation.ExifTag) + outcome;
}

std::string TextReport(const std::string& path, const FileInfo& info) {
    std::string text = path + "\n";
    const auto line = [&text](const char* label, const std::string& value) {
        text += "  " + std::string(label) + value + "\n";
    };
    // Both lines need the window type, so the report of an unreadable file is its path alone.
    if (info.WindowType) line("window:       ", WindowText(info));
    if (info.WindowType) line("vexlo:        ", ContentText(info));
    if (info.Width > 0) {
        line("size:         ", std::to_string(info.Width) + " x " + std::to_string(info.Height) + " pixels");
        // Comparing the optional with Jpeg is false when it is unset, so only decoded JPEGs get
        // the orientation line.
        if (info.ContentType == PictureType::Jpeg) line("orientation:  ", OrientationText(info.Orientation));
        // The crop range is the inclusive span of X and Y that --crop accepts for this size.
        line("crop range:   ", "X 0.." + std::to_string(MaximumCropLeft(info.Width)) + ", Y 0.." +
                                   std::to_string(MaximumCropTop(info.Height)));
    }
    return text;
}

std::string JsonReport(const std::string& path, const FileInfo& info) {
    using nlohmann::json;
    const auto typeValue = [](const std::optional<PictureType>& type) {
        // An unset type and PictureType::None both become null.
        return type && *type != PictureType::None ? json(TypeName(*type)) : json(nullptr);
    };
    const auto textOrNull = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
    // Every key is present in every object, null when unknown, so a failed file gives the same
    // shape as a decoded one.
    json object{
        {"file", path},
        {"ok", info.Error.empty()},
        {"window_type", typeValue(info.WindowType)},
        {"window_by_content", info.WindowByContent},
        {"content_type", typeValue(info.ContentType)},
        {"error", textOrNull(info.Error)},
        {"warning", textOrNull(info.Warning)},
        {"width", nullptr},
        {"height", nullptr},
        {"crop_range", nullptr},
        {"exif_orientation", nullptr},
        {"orientation_applied", nullptr},
    };
    if (info.Width > 0) {
        object["width"] = info.Width;
        object["height"] = info.Height;
        // A picture without an Exif tag keeps both orientation fields null.
        if (info.Orientation.ExifTag != 0) {
            object["exif_orientation"] = info.Orientation.ExifTag;
            object["orientation_applied"] = info.Orientation.Applied;
        }
        object["crop_range"] = {{"max_x", MaximumCropLeft(info.Width)},
                                {"max_y", MaximumCropTop(info.Height)}};
    }
    // Indent -1 puts the object on one line; the replace handler turns invalid UTF-8 in a path or
    // message into U+FFFD instead of throwing.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoSettings& settings) {
    CLI::App* command = app.add_subcommand(
        "info",
        "Show how picture files are seen: what the window and vexlo do with each, size, Exif orientation, "
        "crop range.");
    settings.Command = command;
    command->footer(InfoFooter);
    command->allow_extras(); // unknown options are told by CheckOptionUse
    command->add_option("FILE", settings.Files, "Files to inspect")->type_name("");
    settings.Reader.AddFlag(*command, "--json", "One JSON object per file on stdout", settings.Json);
    return command;
}

int RunInfoCommand(InfoSettings& settings) {
    // Options are read before any file is looked at; a wrong option or no FILE ends with exit 2
    // and no report at all.
    if (Result<void> read = settings.Reader.Read(*settings.Command); !read)
        return ReportUsageError(CommandName, read.error());
    if (settings.Files.empty())
        return ReportUsageError(CommandName, "no FILE given: name the files to inspect");
    bool allDecoded = true;
    for (const std::string& path : settings.Files) {
        const FileInfo info = Inspect(path);
        // TextReport ends in a newline of its own; the JSON object gets one here.
        const std::string report = settings.Json ? JsonReport(path, info) + "\n" : TextReport(path, info);
        std::fputs(report.c_str(), stdout);
        // Flushed so that the report is out before any warning or error for the same file is
        // printed.
        std::fflush(stdout);
        if (!info.Warning.empty()) std::fprintf(Messages(), "vexlo: warning: %s\n", info.Warning.c_str());
        // A warning alone keeps exit 0; only an error makes it 1.
        if (!info.Error.empty()) {
            std::fprintf(Messages(), "vexlo: %s\n", info.Error.c_str());
            allDecoded = false;
        }
    }
    return allDecoded ? ExitDone : ExitFailed;
}

} // namespace vexlo::cli
