#pragma once
// A 35-track 1541 disk image (.d64): 683 sectors of 256 bytes, track by track, sector by sector.
//
//   tracks  1-17  21 sectors    18-24  19 sectors    25-30  18 sectors    31-35  17 sectors
//   18/0    BAM: link to 18/1, "A", per track the free count and a bit per sector (1 = free),
//           then at $90 the disk name, $A2 the id, $A5 "2A", padded with $A0
//   18/1..  directory, 3 sectors apart (18/1, 18/4, 18/7 ...): a link, then 8 entries of 32 bytes:
//           type ($82 = PRG), first track/sector, name padded with $A0, block count
//   files   blocks of a link to the next track/sector and 254 bytes; the last block's link is 0 and
//           the index of its last byte. 10 sectors apart as the 1541 writes them: a file starts
//           on the track nearest 18 with room (17, 19, 16, 20 ...) at its first free sector; the
//           next block lies 10 sectors on, wrapping to one sector less, or the next free after
//           that; a full track continues on the next one away from 18, and after track 1 on 19.

#include "c64/petscii_name.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vexlo {

constexpr int DiskImageSize = 174848;
constexpr int DiskTracks = 35;
constexpr int DiskBlocksForFiles = 664; // all but track 18
constexpr int DiskMaxFiles = 144;       // 18 directory sectors of 8 entries
constexpr int DiskBlockData = 254;

using DiskImage = std::array<std::uint8_t, DiskImageSize>;

struct DiskFile {
    PetsciiName Name;
    std::span<const std::uint8_t> Bytes; // the whole file: a program starts with its load address
};

struct DiskHeader {
    PetsciiName Name;
    std::array<std::uint8_t, 2> Id{'0', '0'};
};

constexpr int BlocksOfFile(std::size_t bytes) {
    return bytes == 0 ? 1 : static_cast<int>((bytes + DiskBlockData - 1) / DiskBlockData);
}

struct DiskFit {
    int FilesThatFit = 0; // the first this many files, in order, fit on one disk
    int BlocksNeeded = 0; // by all files
    bool AllFit = false;
};

// Whether files of these sizes fit on one empty disk, and how many of the first ones do.
DiskFit FitOnDisk(std::span<const std::size_t> fileSizes);

// Writes every byte of image: an empty disk with the files in order as PRG files. The names
// must be unique (MakeNamesUnique) and the files fit (FitOnDisk); if not, it throws
// std::invalid_argument before writing anything.
void BuildDiskImage(const DiskHeader& header, std::span<const DiskFile> files, DiskImage& image);

// The PRG files of an image, in directory order, read as a drive reads them: each file's blocks
// along their links. A link out of the disk or back into the file ends the reading of that file
// (it is left out); bytes that are no disk image give none.
std::vector<std::vector<std::uint8_t>> ProgramsOnDisk(std::span<const std::uint8_t> image);

} // namespace vexlo
