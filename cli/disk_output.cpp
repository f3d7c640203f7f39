/*
 * Turns the inputs of a --d64 run into a disk plan and, once the programs exist, into a saved disk
 * image. PlanDisk checks the id, names the disk and gives each input a unique PETSCII name and a
 * warning string (empty when unchanged), kept in input order. CheckDiskRoom runs before any
 * conversion: for plain programs it checks that one program per input fits, and for packed ones
 * only the directory's file count. SaveDisk repeats the fit check with the real sizes of the
 * programs that were made, leaving out empty ones, then checks the target and writes the image;
 * RenamedSummary joins the warnings of the inputs that ended up on the disk.
 */
#include "cli/disk_output.h"

#include "c64/output_files.h"
#include "cli/messages.h"
#include "io/conversion_job.h"
#include "io/save_file.h"

#include <filesystem>
#include <memory>

namespace vexlo::cli {

namespace {

namespace fs = std::filesystem;

// What became of a name on its way to PETSCII, for a warning; empty when nothing did.
std::string NameChanges(const PetsciiNameResult& result, bool madeUnique) {
    std::string changes;
    const auto add = [&](const char* change) {
        // The separator goes only between entries: one change gives "X", two give "X, Y".
        changes += (changes.empty() ? "" : ", ") + std::string(change);
    };
    if (result.Transliterated) add("characters that PETSCII lacks replaced");
    if (result.Shortened) add("shortened to 16 characters");
    if (madeUnique) add("numbered: another program has the name");
    return changes;
}

std::string Quoted(const PetsciiName& name) {
    std::string quoted(1, '"'); // appended, not "\"" + text: GCC 12 warns wrongly of an overlap there
    quoted += PetsciiNameText(name);
    quoted += '"';
    return quoted;
}

// "the 7 programs do not fit on one disk (847 blocks of 664): the first 5 fit"
std::string NoRoom(const std::string& path, std::size_t programs, const DiskFit& fit) {
    std::string limits =
        std::to_string(fit.BlocksNeeded) + " blocks of " + std::to_string(DiskBlocksForFiles);
    // The file-count clause is added only when the directory limit is also exceeded; the block
    // count is given either way.
    if (programs > static_cast<std::size_t>(DiskMaxFiles))
        limits += ", and a disk holds " + std::to_string(DiskMaxFiles) + " files";
    return path + ": not written: the " + std::to_string(programs) + " programs do not fit on one disk (" +
           limits + "): the first " + std::to_string(fit.FilesThatFit) + " fit";
}

} // namespace

Result<DiskPlan> PlanDisk(const DiskRequest& request, const std::vector<std::string>& inputs, bool pack) {
    using Outcome = Result<DiskPlan>;
    DiskPlan plan;
    plan.Path = request.Path;
    plan.Pack = pack;

    // Three tests: the PETSCII name has two characters, none of them was replaced, and the text is
    // two bytes long, so "ab" passes while "abc" or any multi-byte character fails.
    const PetsciiNameResult id = PetsciiNameFromText(request.Id);
    if (id.Name.Length != 2 || id.Transliterated || request.Id.size() != 2)
        return Outcome::Failure("--disk-id: '" + request.Id +
                                "' is not two characters (letters, digits or any of !#%&'()+-./;<>[])");
    plan.Header.Id = {id.Name.Bytes[0], id.Name.Bytes[1]};

    // Without --disk-name, the image file's own name is the source, e.g. "show.d64" for a path
    // ending in /show.d64; its changes are warned of once, in HeaderWarnings.
    const PetsciiNameResult diskName =
        request.Name ? PetsciiNameFromText(*request.Name)
                     : PetsciiNameFromFileName(fs::path(request.Path).filename().string());
    plan.Header.Name = diskName.Name;
    if (const std::string changes = NameChanges(diskName, false); !changes.empty())
        plan.HeaderWarnings.push_back(request.Path + ": the disk is named " + Quoted(diskName.Name) + " (" +
                                      changes + ")");

    // Only the file name part of each input is converted, so inputs in different folders with the
    // same name get the same PETSCII name until MakeNamesUnique tells them apart.
    std::vector<std::string> fileNames;
    for (const std::string& input : inputs)
        fileNames.push_back(fs::path(input).filename().string());
    const std::vector<PetsciiNameResult> named = PetsciiNamesFromFileNames(fileNames);
    for (const PetsciiNameResult& each : named)
        plan.Names.push_back(each.Name);
    // After this, a name that differs from its freshly converted form was changed by
    // MakeNamesUnique; that comparison is the madeUnique flag below.
    MakeNamesUnique(plan.Names);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string changes = NameChanges(named[i], plan.Names[i] != named[i].Name);
        // One entry per input, empty when nothing changed, so that NameWarnings[i] and Names[i]
        // belong to inputs[i]; RenamedSummary and SaveDisk index by that position.
        plan.NameWarnings.push_back(changes.empty() ? std::string()
                                                    : inputs[i] + ": on the disk as " +
                                                          Quoted(plan.Names[i]) + " (" + changes + ")");
    }
    return plan;
}

std::string RenamedSummary(const DiskPlan& plan, const std::vector<bool>& onDisk) {
    std::size_t renamed = 0;
    std::string list;
    // Stops at the shorter vector; an input counts only when it is on the disk and its name
    // changed. E.g. warnings on inputs 0 and 2 with onDisk {true, true, false} list only the
    // first.
    for (std::size_t i = 0; i < plan.NameWarnings.size() && i < onDisk.size(); ++i) {
        if (!onDisk[i] || plan.NameWarnings[i].empty()) continue;
        ++renamed;
        list += (list.empty() ? "" : "; ") + plan.NameWarnings[i];
    }
    return renamed == 0 ? std::string()
                        : plan.Path + ": " + Counted(renamed, "name", "names") + " changed: " + list;
}

Result<void> CheckDiskRoom(const DiskPlan& plan) {
    const std::size_t programs = plan.Names.size();
    if (plan.Pack) { // the sizes are known once the programs are made
        // Packed sizes are unknown before conversion, so only the directory's file limit can be
        // checked here.
        if (programs <= static_cast<std::size_t>(DiskMaxFiles)) return {};
        return Result<void>::Failure(plan.Path + ": not written: a disk holds " +
                                     std::to_string(DiskMaxFiles) + " files, not " +
                                     std::to_string(programs));
    }
    // Every plain program has PrgFileSize, so each input is counted at that size, including inputs
    // that may later fail.
    const DiskFit fit = FitOnDisk(std::vector<std::size_t>(programs, PrgFileSize));
    if (fit.AllFit) return {};
    return Result<void>::Failure(NoRoom(plan.Path, programs, fit));
}

Result<DiskSummary> SaveDisk(const DiskPlan& plan, std::span<const std::vector<std::uint8_t>> programs) {
    using Outcome = Result<DiskSummary>;
    std::vector<DiskFile> files;
    std::vector<std::size_t> sizes;
    // programs and plan.Names are both per input; the loop runs over the shorter of the two.
    for (std::size_t i = 0; i < programs.size() && i < plan.Names.size(); ++i) {
        if (programs[i].empty()) continue; // its input failed, and said so
        files.push_back({plan.Names[i], programs[i]});
        sizes.push_back(programs[i].size());
    }
    // When every input failed, no empty disk is written.
    if (files.empty()) return Outcome::Failure(plan.Path + ": not written: no picture was converted");
    const DiskFit fit = FitOnDisk(sizes);
    if (!fit.AllFit) return Outcome::Failure(NoRoom(plan.Path, files.size(), fit));
    // The target is checked only after the fit, so nothing at plan.Path is touched when the disk
    // cannot be made.
    if (Result<void> target = CheckOutputTarget(plan.Path, false, plan.ReplacePictures, VexloForceWords);
        !target)
        return Outcome::Failure(target.error());

    const auto image = std::make_unique<DiskImage>();
    // The whole image is built in memory and then saved in one call.
    BuildDiskImage(plan.Header, files, *image);
    if (Result<void> saved = SaveFile(plan.Path, *image); !saved) return Outcome::Failure(saved.error());
    // Free blocks are what the programs leave of DiskBlocksForFiles: with 664 blocks for files and
    // 600 needed, 64.
    return DiskSummary{static_cast<int>(files.size()), DiskBlocksForFiles - fit.BlocksNeeded};
}

} // namespace vexlo::cli
