/*
 * Writes programs into a 1541-style disk image and reads them back. BuildDiskImage checks that the
 * files fit and have distinct names, then reserves the BAM sector and the chain of directory
 * sectors on track 18. It places each file's blocks with Disk's FirstBlock and NextBlock, linking
 * each block to the next through its first two bytes. The BAM is written last, from the free map
 * that every Use call has updated. ProgramsOnDisk walks the directory chain and returns the bytes
 * of each closed PRG entry whose block chain reads without error.
 */
#include "c64/disk_image.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vexlo {
namespace {

constexpr int DirectoryTrack = 18;
constexpr int BamSector = 0;
constexpr int FirstDirectorySector = 1;
// The sector step between consecutive blocks of one file; directory sectors step by 3 instead.
constexpr int FileInterleave = 10;
constexpr int DirectoryInterleave = 3;
constexpr int EntriesPerSector = 8;
constexpr int EntrySize = 32;
constexpr std::uint8_t Padding = 0xA0; // shifted blank
// Directory type byte: the closed flag 0x80 combined with file type PRG.
constexpr std::uint8_t ClosedPrg = 0x82;

// BAM sector layout.
constexpr int BamEntries = 0x04; // 4 bytes per track from track 1
constexpr int BamDiskName = 0x90;
constexpr int BamDiskId = 0xA2;
constexpr int BamDosType = 0xA5;

// Directory entry layout, from the start of its 32 bytes.
constexpr int EntryType = 2;
constexpr int EntryTrack = 3;
constexpr int EntrySector = 4;
constexpr int EntryName = 5;
constexpr int EntryBlocks = 30;

// Tracks 1-17 have 21 sectors, 18-24 have 19, 25-30 have 18, and the rest have 17.
constexpr int SectorsOfTrack(int track) {
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

// Gives the index of the track's sector 0 in the image: track 18 starts after 17 * 21 = 357
// sectors, at byte 357 * 256 = 91392.
constexpr int FirstSectorOfTrack(int track) {
    int sectors = 0;
    for (int t = 1; t < track; ++t)
        sectors += SectorsOfTrack(t);
    return sectors;
}
static_assert(FirstSectorOfTrack(DiskTracks + 1) * 256 == DiskImageSize);
// The directory track is kept out of the blocks counted for files.
static_assert(FirstSectorOfTrack(DiskTracks + 1) - SectorsOfTrack(DirectoryTrack) == DiskBlocksForFiles);

class Disk {
  public:
    // Zeroes the whole image and marks every existing sector free. Row 0 of free_ and the slots
    // past a short track's last sector stay false.
    explicit Disk(DiskImage& image) : image_(image) {
        image_.fill(0);
        for (int track = 1; track <= DiskTracks; ++track)
            for (int sector = 0; sector < SectorsOfTrack(track); ++sector)
                free_[track][sector] = true;
    }

    std::uint8_t* Sector(int track, int sector) {
        return image_.data() + (FirstSectorOfTrack(track) + sector) * 256;
    }

    void Use(int track, int sector) { free_[track][sector] = false; }

    // Looks only at the track's real sectors.
    bool TrackHasRoom(int track) const {
        return std::any_of(free_[track].begin(), free_[track].begin() + SectorsOfTrack(track),
                           [](bool free) { return free; });
    }

    // The first free sector of the track from sector on, wrapping round once; -1 if it is full.
    int FreeSectorFrom(int track, int sector) const {
        const int sectors = SectorsOfTrack(track);
        for (int i = 0; i < sectors; ++i) {
            const int candidate = (sector + i) % sectors;
            if (free_[track][candidate]) return candidate;
        }
        return -1;
    }

    // interleave sectors on; past the end of the track it wraps to one sector less (the 1541's rule).
    static int StepSector(int track, int sector, int interleave) {
        int next = sector + interleave;
        const int sectors = SectorsOfTrack(track);
        if (next >= sectors) {
            next -= sectors;
            if (next > 0) --next;
        }
        return next;
    }

    // A new file's first block: the track nearest the directory with room, below it first.
    std::pair<int, int> FirstBlock() const {
        // Tracks are tried in the order 17, 19, 16, 20 and so on, skipping numbers outside the
        // disk.
        for (int distance = 1; distance < DiskTracks; ++distance) {
            for (int track : {DirectoryTrack - distance, DirectoryTrack + distance}) {
                if (track < 1 || track > DiskTracks || !TrackHasRoom(track)) continue;
                return {track, FreeSectorFrom(track, 0)};
            }
        }
        throw std::logic_error("disk image: no room for a file");
    }

    // The block after track/sector: on the same track if it has room, else on the next track away
    // from the directory (at the stepped sector), and once one side is full on the other (from 0).
    std::pair<int, int> NextBlock(int track, int sector) const {
        if (TrackHasRoom(track))
            return {track, FreeSectorFrom(track, StepSector(track, sector, FileInterleave))};
        // The direction points away from the directory, so a file keeps moving outward.
        const int direction = track < DirectoryTrack ? -1 : 1;
        // The min keeps the sector valid when the next track has fewer sectors: sector 20 becomes
        // 18 on a 19-sector track before stepping.
        for (int t = track + direction; t >= 1 && t <= DiskTracks; t += direction)
            if (TrackHasRoom(t))
                return {t, FreeSectorFrom(
                               t, StepSector(t, std::min(sector, SectorsOfTrack(t) - 1), FileInterleave))};
        // Starts beside the directory on the other side and moves outward, searching each track
        // from sector 0.
        for (int t = DirectoryTrack - direction; t >= 1 && t <= DiskTracks; t -= direction)
            if (TrackHasRoom(t)) return {t, FreeSectorFrom(t, 0)};
        throw std::logic_error("disk image: no room for a block");
    }

    void WriteBam(const DiskHeader& header, int firstDirectorySector) {
        std::uint8_t* bam = Sector(DirectoryTrack, BamSector);
        // Bytes 0 and 1 link to the first directory sector.
        bam[0] = DirectoryTrack;
        bam[1] = static_cast<std::uint8_t>(firstDirectorySector);
        bam[2] = 'A';
        for (int track = 1; track <= DiskTracks; ++track) {
            // Each track's four bytes are a free-sector count and a three-byte bitmap; track 1's
            // entry starts at byte 4.
            std::uint8_t* entry = bam + BamEntries + 4 * (track - 1);
            for (int sector = 0; sector < SectorsOfTrack(track); ++sector) {
                // Counts start at 0 because the image was zeroed. Sector 10, for example, sets bit
                // 2 of the entry's byte 2.
                if (!free_[track][sector]) continue;
                ++entry[0];
                entry[1 + sector / 8] |= static_cast<std::uint8_t>(1 << (sector % 8));
            }
        }
        WritePadded(bam + BamDiskName, header.Name);
        // Fills 0xA0 to 0xAA with padding. The id and DOS type written next overwrite part of it,
        // leaving padding around them.
        std::fill(bam + BamDiskName + 16, bam + BamDosType + 6, Padding);
        bam[BamDiskId] = header.Id[0];
        bam[BamDiskId + 1] = header.Id[1];
        bam[BamDosType] = '2';
        bam[BamDosType + 1] = 'A';
    }

    static void WritePadded(std::uint8_t* to, const PetsciiName& name) {
        // Pads the full name field, then copies the name over its start.
        std::fill(to, to + PetsciiNameMaxLength, Padding);
        std::copy(name.View().begin(), name.View().end(), to);
    }

  private:
    DiskImage& image_;
    std::array<std::array<bool, 21>, DiskTracks + 1> free_{};
};

// Adds file sizes in order. FilesThatFit is the longest prefix whose blocks fit and which has at
// most DiskMaxFiles files, while BlocksNeeded totals every file, even past that point.
template <typename SizeOf> DiskFit Fit(std::size_t count, SizeOf sizeOf) {
    DiskFit fit;
    int blocks = 0;
    for (std::size_t i = 0; i < count; ++i) {
        blocks += BlocksOfFile(sizeOf(i));
        if (blocks <= DiskBlocksForFiles && static_cast<int>(i) < DiskMaxFiles)
            fit.FilesThatFit = static_cast<int>(i) + 1;
    }
    fit.BlocksNeeded = blocks;
    fit.AllFit = fit.FilesThatFit == static_cast<int>(count);
    return fit;
}

} // namespace

DiskFit FitOnDisk(std::span<const std::size_t> fileSizes) {
    return Fit(fileSizes.size(), [&](std::size_t i) { return fileSizes[i]; });
}

void BuildDiskImage(const DiskHeader& header, std::span<const DiskFile> files, DiskImage& image) {
    const DiskFit fit = Fit(files.size(), [&](std::size_t i) { return files[i].Bytes.size(); });
    // All checks run before Disk touches the image, so a rejected request leaves the caller's
    // image unchanged.
    if (!fit.AllFit)
        throw std::invalid_argument("disk image: " + std::to_string(files.size()) + " files of " +
                                    std::to_string(fit.BlocksNeeded) + " blocks do not fit on one disk");
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].Name.Length == 0) throw std::invalid_argument("disk image: a file has no name");
        for (std::size_t j = 0; j < i; ++j)
            if (files[j].Name == files[i].Name)
                throw std::invalid_argument("disk image: two files are named " +
                                            PetsciiNameText(files[i].Name));
    }

    Disk disk(image);
    // Sector 0 of the directory track holds the BAM and is reserved before any other choice.
    disk.Use(DirectoryTrack, BamSector);

    // The directory's sectors first, so that its chain is known: 18/1, 18/4, 18/7 ...
    const int directorySectors =
        std::max(1, (static_cast<int>(files.size()) + EntriesPerSector - 1) / EntriesPerSector);
    // directorySectors allows eight entries per sector with at least one sector: 9 files need 2,
    // and 0 files still get 1. chain holds their sector numbers in link order.
    std::array<int, DiskMaxFiles / EntriesPerSector> chain{};
    chain[0] = FirstDirectorySector;
    disk.Use(DirectoryTrack, FirstDirectorySector);
    for (int i = 1; i < directorySectors; ++i) {
        // From sector 1 the chain steps by 3 to 4, 7 and so on. If the stepped sector is taken,
        // the next free one after it is used.
        chain[i] = disk.FreeSectorFrom(DirectoryTrack,
                                       Disk::StepSector(DirectoryTrack, chain[i - 1], DirectoryInterleave));
        disk.Use(DirectoryTrack, chain[i]);
    }
    for (int i = 0; i < directorySectors; ++i) {
        std::uint8_t* sector = disk.Sector(DirectoryTrack, chain[i]);
        // The last directory sector links to track 0, sector 0xFF.
        sector[0] = i + 1 < directorySectors ? DirectoryTrack : 0;
        sector[1] = static_cast<std::uint8_t>(i + 1 < directorySectors ? chain[i + 1] : 0xFF);
    }

    for (std::size_t f = 0; f < files.size(); ++f) {
        const DiskFile& file = files[f];
        const int blocks = BlocksOfFile(file.Bytes.size());
        // Each file starts at the free track nearest the directory, since the sectors of earlier
        // files are already marked used.
        auto [track, sector] = disk.FirstBlock();
        // File f goes in directory sector f / 8 at slot f % 8, so file 9 sits at byte 32 of the
        // second sector.
        std::uint8_t* entry =
            disk.Sector(DirectoryTrack, chain[f / EntriesPerSector]) + EntrySize * (f % EntriesPerSector);
        entry[EntryType] = ClosedPrg;
        entry[EntryTrack] = static_cast<std::uint8_t>(track);
        entry[EntrySector] = static_cast<std::uint8_t>(sector);
        Disk::WritePadded(entry + EntryName, file.Name);
        entry[EntryBlocks] = static_cast<std::uint8_t>(blocks & 0xFF);
        entry[EntryBlocks + 1] = static_cast<std::uint8_t>(blocks >> 8);

        for (int block = 0; block < blocks; ++block) {
            // The sector is marked used before NextBlock runs, so it cannot be chosen again as its
            // own successor.
            disk.Use(track, sector);
            std::uint8_t* data = disk.Sector(track, sector);
            const std::size_t from = static_cast<std::size_t>(block) * DiskBlockData;
            // The inner min keeps the subtraction from wrapping below zero when from reaches the
            // file's size.
            const std::size_t count =
                std::min<std::size_t>(DiskBlockData, file.Bytes.size() - std::min(from, file.Bytes.size()));
            std::copy_n(file.Bytes.begin() + static_cast<std::ptrdiff_t>(from), count, data + 2);
            if (block + 1 == blocks) {
                // A last block of 46 bytes holds them at indices 2 to 47, so byte 1 gets 47.
                data[0] = 0;
                data[1] = static_cast<std::uint8_t>(count + 1); // the index of the last byte
                break;
            }
            std::tie(track, sector) = disk.NextBlock(track, sector);
            data[0] = static_cast<std::uint8_t>(track);
            data[1] = static_cast<std::uint8_t>(sector);
        }
    }
    // Written after every file, so the bitmap reflects all used sectors.
    disk.WriteBam(header, FirstDirectorySector);
}

namespace {

// Follows a chain of blocks from (track, sector): their bytes, or nothing for a broken chain.
std::optional<std::vector<std::uint8_t>> ReadChain(std::span<const std::uint8_t> image, int track,
                                                   int sector) {
    std::vector<std::uint8_t> bytes;
    // One flag per sector of the image; a sector seen twice means the chain loops.
    std::vector<bool> visited(static_cast<std::size_t>(FirstSectorOfTrack(DiskTracks + 1)), false);
    while (true) {
        // A link outside the disk's tracks or outside the track's sectors counts as a broken
        // chain.
        if (track < 1 || track > DiskTracks || sector < 0 || sector >= SectorsOfTrack(track))
            return std::nullopt;
        const int block = FirstSectorOfTrack(track) + sector;
        if (visited[static_cast<std::size_t>(block)]) return std::nullopt;
        visited[static_cast<std::size_t>(block)] = true;
        const std::span<const std::uint8_t> data = image.subspan(static_cast<std::size_t>(block) * 256, 256);
        if (data[0] == 0) { // the last block: the index of its last byte
            if (data[1] < 1) return std::nullopt;
            // Copies bytes 2 through data[1]: a value of 47 gives 46 bytes, and 1 gives none.
            bytes.insert(bytes.end(), data.begin() + 2, data.begin() + data[1] + 1);
            return bytes;
        }
        bytes.insert(bytes.end(), data.begin() + 2, data.end());
        track = data[0];
        sector = data[1];
    }
}

} // namespace

std::vector<std::vector<std::uint8_t>> ProgramsOnDisk(std::span<const std::uint8_t> image) {
    std::vector<std::vector<std::uint8_t>> programs;
    // Anything but a full-size image yields no programs.
    if (image.size() != static_cast<std::size_t>(DiskImageSize)) return programs;
    std::array<bool, SectorsOfTrack(DirectoryTrack)> read{};
    int track = DirectoryTrack, sector = FirstDirectorySector;
    // The walk ends when a link leaves the directory track, as the final 0/0xFF link does, or
    // points past its sectors.
    while (track == DirectoryTrack && sector < SectorsOfTrack(track)) {
        if (read[static_cast<std::size_t>(sector)]) break; // a directory that loops
        read[static_cast<std::size_t>(sector)] = true;
        const std::span<const std::uint8_t> data =
            image.subspan(static_cast<std::size_t>(FirstSectorOfTrack(track) + sector) * 256, 256);
        for (int entry = 0; entry < EntriesPerSector; ++entry) {
            const std::span<const std::uint8_t> fields =
                data.subspan(static_cast<std::size_t>(entry * EntrySize));
            // Entries of any other type, empty ones included, are skipped, and so are entries
            // whose chain is broken.
            if (fields[EntryType] != ClosedPrg) continue;
            if (std::optional<std::vector<std::uint8_t>> bytes =
                    ReadChain(image, fields[EntryTrack], fields[EntrySector]))
                programs.push_back(std::move(*bytes));
        }
        track = data[0];
        sector = data[1];
    }
    return programs;
}

} // namespace vexlo
