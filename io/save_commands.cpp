#include "io/save_commands.h"

#include "io/picture_loader.h"
#include "io/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace vexlo {

Result<void> CheckOutputTarget(const std::string& path, bool pngOutput, bool replacePictures,
                               std::string_view remedy) {
    // Saving renames a new file over the target: a device or pipe (say /dev/null) would be replaced
    // by a regular file. Reading one to check for a picture could also block.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return Result<void>::Failure(path + ": not replaced: not a regular file");
    if (replacePictures || !std::filesystem::is_regular_file(status)) return {};

    // A mistyped option can put a photo's name where an output file belongs; never write over one,
    // except a PNG output over a PNG of ours (e.g. the last run's preview).
    constexpr std::size_t BytesRead = 4096; // our PNG's Software text lies in its first hundred bytes
    std::uint8_t firstBytes[BytesRead];
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {}; // none we could read, so none we would take for a picture
    const ssize_t count = read(fd, firstBytes, sizeof firstBytes);
    close(fd);
    if (count <= 0) return {};
    const std::span<const std::uint8_t> bytes(firstBytes, static_cast<std::size_t>(count));
    const PictureType existing = SniffPictureContent(bytes);
    if (existing == PictureType::None) return {};
    if (existing == PictureType::Png && pngOutput && IsVexloPng(bytes)) return {};
    const char* typeName = existing == PictureType::Jpeg  ? "JPEG"
                           : existing == PictureType::Bmp ? "BMP"
                                                          : "PNG";
    return Result<void>::Failure(path + ": not replaced: the file holds a " + typeName + " picture" +
                                 std::string(remedy));
}

Result<SaveOutcome> SaveOutput(ConverterState& state, OutputKind kind, const std::string& path,
                               const OutputForm& form) {
    if (!OutputReady(state, kind)) return SaveOutcome::NothingToSave;
    const bool pngOutput = kind != OutputKind::Prg && kind != OutputKind::Raw;
    if (Result<void> target = CheckOutputTarget(path, pngOutput); !target)
        return Result<SaveOutcome>::Failure(target.error());
    OutputWorkspace workspace;
    const std::vector<std::uint8_t> bytes = OutputBytes(state, kind, form, workspace);
    if (Result<void> saved = SaveFile(path, bytes); !saved)
        return Result<SaveOutcome>::Failure(saved.error());
    return SaveOutcome::Saved;
}

} // namespace vexlo
