#pragma once
// Save Raw, Save Prg and Save Packed Prg on the converter state, without the window: the window asks
// for the path and shows the outcome.

#include "core/converter.h"
#include "core/result.h"
#include "io/outputs.h"

#include <string>
#include <string_view>

namespace vexlo {

enum class SaveOutcome {
    Saved,
    NothingToSave, // no finished conversion yet: nothing written, not an error
};

// Fails when the file at path must not be replaced by an output: a device or pipe, or a JPEG, BMP
// or PNG picture where a mistyped name or option put a photo's name, unless replacePictures
// (vexlo's --force). A PNG output may replace a PNG that vexlo or the window wrote (IsVexloPng).
// The message names the path, says why and ends with `remedy`.
Result<void> CheckOutputTarget(const std::string& path, bool pngOutput, bool replacePictures = false,
                               std::string_view remedy = {});

// vexlo's remedy for a refused picture file.
inline constexpr char ForceRemedy[] = " (--force replaces it)";

// Writes the output's bytes (OutputBytes) to path: for Save Raw, RawBuffer, the video bank of the
// last conversion (16384 bytes); for Save Prg, PrgBuffer, rebuilt as OutputBytes does (30722
// bytes), or packed with form.PackPrg. A failure leaves an existing file of that name untouched;
// a file CheckOutputTarget refuses is not written at all.
// A save is a single file: packing takes its memory for the time of the call.
Result<SaveOutcome> SaveOutput(ConverterState& state, OutputKind kind, const std::string& path,
                               const OutputForm& form = {});

} // namespace vexlo
