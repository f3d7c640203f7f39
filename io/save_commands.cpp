#include "io/save_commands.h"

#include "io/picture_loader.h"
#include "io/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace vexlo {

Result<HeldPicture> PictureInFile(const std::string& path) {
    std::error_code statusError;
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, statusError))) return HeldPicture{};
    // Not blocking, should the file have turned into a pipe since.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return HeldPicture{};
    if (fd < 0) return Result<HeldPicture>::Failure(std::strerror(errno));
    constexpr std::size_t BytesRead = 4096; // our PNG's Software text lies in its first hundred bytes
    std::uint8_t firstBytes[BytesRead];
    const ssize_t count = read(fd, firstBytes, sizeof firstBytes);
    const int readError = errno;
    close(fd);
    if (count < 0) return Result<HeldPicture>::Failure(std::strerror(readError));
    const std::span<const std::uint8_t> bytes(firstBytes, static_cast<std::size_t>(count));
    HeldPicture held;
    held.Type = SniffPictureContent(bytes);
    held.WrittenByUs = held.Type == PictureType::Png && IsVexloPng(bytes);
    return held;
}

Result<void> CheckOutputTarget(const std::string& path, bool pngOutput, bool replacePictures,
                               const ForceWords& force) {
    // Saving renames a new file over the target: a device or pipe (say /dev/null) would be replaced
    // by a regular file. Reading one to check for a picture could also block.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return Result<void>::Failure(path + ": not replaced: not a regular file");

    // A mistyped name or option can put a photo's name where an output file belongs.
    const Result<HeldPicture> held = PictureInFile(path);
    if (!held)
        return Result<void>::Failure(
            path + ": not replaced: cannot read it to tell whether it holds a picture: " + held.error());
    switch (held->Type) {
    case PictureType::None:
        return {};
    case PictureType::Png:
        if (replacePictures || (pngOutput && held->WrittenByUs)) return {};
        return Result<void>::Failure(path + ": not replaced: the file holds a PNG picture" +
                                     std::string(force.Replaces));
    case PictureType::Jpeg:
    case PictureType::Bmp:
        break;
    }
    return Result<void>::Failure(path + ": not replaced: the file holds a " +
                                 (held->Type == PictureType::Jpeg ? "JPEG" : "BMP") + " picture" +
                                 std::string(force.Never));
}

Result<SaveOutcome> SaveOutput(ConverterState& state, OutputKind kind, const std::string& path,
                               const OutputForm& form) {
    if (!OutputReady(state, kind)) return SaveOutcome::NothingToSave;
    const bool pngOutput = kind != OutputKind::Prg && kind != OutputKind::Raw;
    if (Result<void> target = CheckOutputTarget(path, pngOutput); !target)
        return Result<SaveOutcome>::Failure(target.error());
    OutputWorkspace workspace;
    const Result<std::vector<std::uint8_t>> bytes = OutputBytes(state, kind, form, workspace);
    if (!bytes) return Result<SaveOutcome>::Failure(path + ": " + bytes.error());
    if (Result<void> saved = SaveFile(path, *bytes); !saved)
        return Result<SaveOutcome>::Failure(saved.error());
    return SaveOutcome::Saved;
}

} // namespace vexlo
