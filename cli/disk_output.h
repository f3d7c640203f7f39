#pragma once
// vexlo convert --d64: every input's program onto one 1541 disk image, in input order, under a
// PETSCII name made from the input's file name. The names are chosen with the plan; the disk is
// built and saved once, from the programs of all jobs, when every job is done.

#include "c64/disk_image.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexlo::cli {

constexpr char DefaultDiskId[] = "00";

struct DiskRequest {
    std::string Path;
    std::optional<std::string> Name; // --disk-name; without it, the disk file's name
    std::string Id = DefaultDiskId;  // --disk-id
};

struct DiskPlan {
    std::string Path;
    DiskHeader Header;
    std::vector<std::string> HeaderWarnings; // the disk name's changes, said once
    std::vector<PetsciiName> Names;          // per input: unique on the disk
    std::vector<std::string> NameWarnings;   // per input: how its name was changed, or empty
    bool Pack = false;                       // packed programs: their sizes are known once they are made
    bool ReplacePictures = false;            // --force: the disk may replace a picture file
};

// The header and a name per input. Fails with the usage error for an id that is not two
// PETSCII characters.
Result<DiskPlan> PlanDisk(const DiskRequest& request, const std::vector<std::string>& inputs, bool pack);

// One line of the names changed on the way to the disk, of the inputs on it (onDisk per input), or
// empty: "show.d64: 2 names changed: a_b.jpg: on the disk as "A-B" (...); ...".
std::string RenamedSummary(const DiskPlan& plan, const std::vector<bool>& onDisk);

// Fails, before any work, when the plain programs of all inputs cannot fit on one disk (or there
// are more inputs than a directory holds, packed or not). Packed sizes are checked by SaveDisk.
Result<void> CheckDiskRoom(const DiskPlan& plan);

struct DiskSummary {
    int Programs = 0;
    int BlocksFree = 0;
};

// Builds the disk from the programs (one per input, empty where the input failed: left out) and
// saves it in place of the file at plan.Path once complete. Nothing is written when the programs
// do not all fit, saying how many do, or when the file there must not be replaced.
Result<DiskSummary> SaveDisk(const DiskPlan& plan, std::span<const std::vector<std::uint8_t>> programs);

} // namespace vexlo::cli
