#pragma once
// Save Raw, Save Prg and Save Packed Prg on the converter state, without the window: the window asks
// for the path and shows the outcome.

#include "core/converter.h"
#include "core/result.h"
#include "io/picture_loader.h"
#include "outputs/outputs.h"

#include <string>
#include <string_view>

namespace vexlo {

enum class SaveOutcome {
    Saved,
    NothingToSave, // no finished conversion yet: nothing written, not an error
};

// What an existing file holds, as far as replacing it goes: a picture by its signature (JPEG, BMP
// or PNG; None for anything else or no file) and whether it is a PNG that vexlo or the window wrote
// (IsVexloPng). Only a regular file is read, without blocking; one that cannot be read fails.
struct HeldPicture {
    PictureType Type = PictureType::None;
    bool WrittenByUs = false;
};
Result<HeldPicture> PictureInFile(const std::string& path);

// How a refusal ends for a user who has vexlo's --force: it replaces a PNG picture that is not
// ours, never a JPEG or BMP one. The window has no such choice and says neither.
struct ForceWords {
    std::string_view Replaces; // for a refusal that --force lifts
    std::string_view Never;    // for a JPEG or BMP file
};
inline constexpr ForceWords VexloForceWords{
    " (--force replaces it)", " (no output of vexlo replaces a JPEG or BMP file, not even with --force)"};

// Fails when the file at path must not be replaced by an output: a device or pipe; a JPEG or BMP
// picture, which no output is, so its name there is a mistake (a mistyped name, an option that took
// a photo's name); a file that cannot be read to tell; a PNG picture unless replacePictures
// (vexlo's --force) or a PNG output goes over a PNG of ours (IsVexloPng). The message names the
// path, says why and ends with the fitting one of `force`.
Result<void> CheckOutputTarget(const std::string& path, bool pngOutput, bool replacePictures = false,
                               const ForceWords& force = {});

// Writes the output's bytes (OutputBytes) to path: for Save Raw, RawBuffer, the video bank of the
// last conversion (16384 bytes); for Save Prg, PrgBuffer, rebuilt as OutputBytes does (30722
// bytes), or packed with form.PackPrg. A failure leaves an existing file of that name untouched;
// a file CheckOutputTarget refuses is not written at all.
// A save is a single file: packing takes its memory for the time of the call.
Result<SaveOutcome> SaveOutput(ConverterState& state, OutputKind kind, const std::string& path,
                               const OutputForm& form = {});

} // namespace vexlo
