/*
 * Reads a disk image without the builder's help and checks it as it goes. SectorOffset maps a
 * track and sector to a byte offset using the four zones of sectors per track. ReadDiskImage takes
 * the header from 18/0, then walks the directory chain and every file's chain. It claims each
 * block in one set, so a loop, a link out of range or a shared block raises a test failure and
 * ends that chain. Finally it checks every BAM bit and free count against that set.
 * ParseCc1541Listing turns cc1541's -v text into the same kinds of values for comparison.
 */
#include "disk_reader.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace vexlo::testing {

namespace {

// Tracks 1-17 have 21 sectors, 18-24 have 19, 25-30 have 18 and 31-35 have 17. A track past 35
// gives 0, so every sector on it fails the range checks below.
int Sectors(int track) {
    constexpr int zones[][2] = {{17, 21}, {24, 19}, {30, 18}, {35, 17}}; // last track of a zone, sectors
    for (const auto& [last, sectors] : zones)
        if (track <= last) return sectors;
    return 0;
}

std::string Padded(const std::uint8_t* bytes) { // a name up to its $A0 padding, as ASCII
    std::string text;
    for (int i = 0; i < 16 && bytes[i] != 0xA0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

} // namespace

// Adds up the sectors of all lower tracks. For example, 18/0 is 17 * 21 = 357 sectors in, at byte
// 91392. Nothing checks the range here; callers claim a block first.
std::size_t SectorOffset(Block block) {
    int sectors = 0;
    for (int t = 1; t < block.first; ++t)
        sectors += Sectors(t);
    return static_cast<std::size_t>(sectors + block.second) * 256;
}

ReadDisk ReadDiskImage(const DiskImage& image) {
    ReadDisk disk;
    const auto at = [&](Block b) { return image.data() + SectorOffset(b); };
    const std::uint8_t* bam = at({18, 0});
    disk.Name = Padded(bam + 0x90);
    disk.Id = std::string{static_cast<char>(bam[0xA2]), static_cast<char>(bam[0xA3])};
    disk.DosType = std::string{static_cast<char>(bam[0xA5]), static_cast<char>(bam[0xA6])};
    // The DOS version byte at offset 2 of the BAM sector.
    EXPECT_EQ(bam[2], 'A');

    // The BAM sector starts out claimed, so any link to 18/0 fails as a block used twice.
    std::set<Block> used{{18, 0}};
    const auto claim = [&](Block b) {
        if (b.first < 1 || b.first > 35 || b.second >= Sectors(b.first)) {
            ADD_FAILURE() << "link to " << b.first << "/" << b.second;
            return false;
        }
        // A block seen before means a loop or two chains sharing a block; the chain is cut there.
        if (!used.insert(b).second) {
            ADD_FAILURE() << "block " << b.first << "/" << b.second << " used twice";
            return false;
        }
        return true;
    };
    // The directory chain starts at the link held in the first two BAM bytes and ends at a link to
    // track 0.
    for (Block b{bam[0], bam[1]}; b.first != 0; b = {at(b)[0], at(b)[1]}) {
        if (!claim(b)) break;
        disk.Directory.push_back(b);
        for (int slot = 0; slot < 8; ++slot) {
            const std::uint8_t* e = at(b) + 32 * slot;
            // A type byte of 0 marks an empty slot.
            if (e[2] == 0) continue;
            // The block count is little-endian, in bytes 30 and 31 of the entry.
            Entry entry{Padded(e + 5), e[2], {e[3], e[4]}, e[30] | e[31] << 8, {}, {}};
            for (Block f = entry.First; f.first != 0; f = {at(f)[0], at(f)[1]}) {
                if (!claim(f)) break;
                entry.Chain.push_back(f);
                const std::uint8_t* data = at(f);
                // In a last block the sector byte is the index of its last used byte. For example,
                // 93 keeps bytes 2 to 93, which is 92 bytes.
                const int end = data[0] == 0 ? data[1] + 1 : 256;
                entry.Contents.insert(entry.Contents.end(), data + 2, data + end);
            }
            // An entry whose chain was cut is still listed, holding the bytes read before the cut.
            disk.Entries.push_back(entry);
        }
    }
    for (int track = 1; track <= 35; ++track) {
        const std::uint8_t* counts = bam + 4 * track;
        int free = 0;
        // Three bitmap bytes hold 24 bits; bits for sectors the track does not have must be clear.
        for (int sector = 0; sector < 24; ++sector) {
            const bool bit = (counts[1 + sector / 8] >> (sector % 8)) & 1;
            if (sector >= Sectors(track)) {
                EXPECT_FALSE(bit) << track << "/" << sector << " does not exist";
                continue;
            }
            // A set bit means free, so it must be set exactly for the blocks no chain claimed.
            EXPECT_EQ(bit, !used.contains({track, sector})) << "BAM of " << track << "/" << sector;
            free += bit;
        }
        EXPECT_EQ(counts[0], free) << "free count of track " << track;
        // Track 18 is left out of the total, which gives 664 blocks free on an empty disk.
        if (track != 18) disk.BlocksFree += counts[0];
    }
    return disk;
}

ReadDisk ReadDiskFile(const std::filesystem::path& path) {
    const Bytes bytes = ReadBytes(path);
    auto image = std::make_unique<DiskImage>();
    // A file of the wrong size fails the test and gives an empty ReadDisk.
    if (bytes.size() != image->size()) {
        ADD_FAILURE() << path << ": " << bytes.size() << " bytes, not " << image->size();
        return {};
    }
    std::copy(bytes.begin(), bytes.end(), image->begin());
    return ReadDiskImage(*image);
}

Listing ParseCc1541Listing(const std::string& text) {
    Listing listing;
    std::istringstream lines(text);
    std::string line;
    bool inAllocation = false;
    // The header line starts with "0 ", then the quoted 16-character name, then the two-character
    // id.
    const std::regex header(R"re(^0 .*"(.{16})" (..))re");
    const std::regex entry(R"re(^(\d+)\s+"([^"]*)"\s+(\w+))re");
    const std::regex free(R"re(^(\d+) blocks free\.)re");
    const std::regex block(R"re((\d\d)/(\d\d))re");
    std::smatch match;
    while (std::getline(lines, line)) {
        // Lines between these two markers that start with ten spaces carry NN/NN block pairs. All
        // files' pairs go into one flat list, in the order listed.
        if (line.rfind("File allocation:", 0) == 0) inAllocation = true;
        if (line.rfind("Block allocation:", 0) == 0) inAllocation = false;
        if (inAllocation && line.rfind("          ", 0) == 0) {
            for (auto it = std::sregex_iterator(line.begin(), line.end(), block);
                 it != std::sregex_iterator(); ++it)
                listing.Chains.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
        } else if (std::regex_search(line, match, header)) {
            listing.Header = match[1].str() + " " + match[2].str();
        } else if (std::regex_search(line, match, entry)) {
            // An entry line holds the block count, the quoted name and the type, e.g. 20 "photo-1"
            // prg.
            listing.Entries.emplace_back(std::stoi(match[1]), match[2], match[3]);
        } else if (std::regex_search(line, match, free)) {
            listing.BlocksFree = std::stoi(match[1]);
        }
    }
    return listing;
}

bool Cc1541Installed() {
    // The shell's command -v exits with 0 only when cc1541 is found on the path.
    return std::system("command -v cc1541 >/dev/null 2>&1") == 0;
}

} // namespace vexlo::testing
