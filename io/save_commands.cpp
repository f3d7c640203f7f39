#include "io/save_commands.h"

#include "io/save_file.h"

#include <vector>

namespace vexlo {

Result<SaveOutcome> SaveOutput(ConverterState& state, OutputKind kind, const std::string& path,
                               const OutputForm& form) {
    if (!OutputReady(state, kind)) return SaveOutcome::NothingToSave;
    OutputWorkspace workspace;
    const std::vector<std::uint8_t> bytes = OutputBytes(state, kind, form, workspace);
    if (Result<void> saved = SaveFile(path, bytes); !saved)
        return Result<SaveOutcome>::Failure(saved.error());
    return SaveOutcome::Saved;
}

} // namespace vexlo
