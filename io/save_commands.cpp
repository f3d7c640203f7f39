#include "io/save_commands.h"

#include "io/picture_loader.h"
#include "io/save_file.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vexlo {

Result<void> CheckOutputTarget(const std::string& path, bool pngOutput) {
    // Saving renames a new file over the target: a device or pipe (say /dev/null) would be replaced
    // by a regular file. Reading one to check for a picture could also block.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return Result<void>::Failure(path + ": not replaced: not a regular file");

    // A mistyped option can put a photo's name where an output file belongs; never write over one,
    // except a PNG output over a PNG file (e.g. the last run's preview).
    const Result<PictureType> existing = SniffPictureFile(path, PictureTypeTest::Content);
    if (!existing) return {}; // no such file, or none of ours to protect
    if (*existing == PictureType::Png && pngOutput) return {};
    const char* typeName = *existing == PictureType::Jpeg  ? "JPEG"
                           : *existing == PictureType::Bmp ? "BMP"
                                                           : "PNG";
    return Result<void>::Failure(path + ": not replaced: the file holds a " + typeName + " picture");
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
