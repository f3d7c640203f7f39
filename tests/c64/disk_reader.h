#pragma once
// Disk images read back in the tests: a plain reader that follows the directory and the block
// links and checks the BAM against them, and cc1541's listing of an image.

#include "c64/disk_image.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vexlo::testing {

using Block = std::pair<int, int>; // track, sector
using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::string Name;
    int Type = 0;
    Block First;
    int Blocks = 0;
    std::vector<Block> Chain;
    Bytes Contents;
};

struct ReadDisk {
    std::string Name, Id, DosType;
    std::vector<Block> Directory;
    std::vector<Entry> Entries;
    int BlocksFree = 0; // the BAM's counts, track 18 left out as DOS does
};

// Reads the image the way a drive would and fails the test on any inconsistency.
ReadDisk ReadDiskImage(const DiskImage& image);
// The same for an image file; a file of another size fails the test and reads as an empty disk.
ReadDisk ReadDiskFile(const std::filesystem::path& path);

// Where a block starts in the image.
std::size_t SectorOffset(Block block);

struct Listing {
    std::string Header;                                             // "DISK NAME       " ID
    std::vector<std::tuple<int, std::string, std::string>> Entries; // blocks, name, type
    int BlocksFree = -1;
    std::vector<Block> Chains; // every file's blocks, in directory order
};

// cc1541 -v's listing: the header, the entries, the free blocks and the block chains.
Listing ParseCc1541Listing(const std::string& text);

// Whether cc1541 is installed (Debian package cc1541).
bool Cc1541Installed();

} // namespace vexlo::testing
