// Disk images read back by a plain reader that follows the directory and the block links and
// checks the BAM against them (disk_reader.h), and by cc1541 when it is installed.

#include "disk_reader.h"

#include "c64/disk_image.h"
#include "c64/packed_program.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::Block;
using testing::Entry;
using testing::Listing;
using testing::ReadDisk;

using testing::ParseCc1541Listing;
using testing::ReadDiskImage;
using testing::SectorOffset;

// The id's first two characters go in as raw bytes, so id needs at least two characters.
DiskHeader Header(const char* name, const char* id) {
    return {PetsciiNameFromText(name).Name,
            {static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1])}};
}

// Keeps file contents and the DiskFile list in step, in the order they were added.
struct Files {
    std::vector<Bytes> Contents;
    std::vector<DiskFile> List;

    void Add(const std::string& name, Bytes contents) {
        Contents.push_back(std::move(contents));
        // List is rebuilt on every Add from Contents as it stands after the push, because
        // push_back may have moved the earlier elements.
        List.clear();
        for (std::size_t i = 0; i < Contents.size(); ++i)
            List.push_back({{}, Contents[i]});
        // Names are kept apart so they can be put back after each rebuild. A name written straight
        // into List is lost on the next Add.
        names.push_back(PetsciiNameFromText(name).Name);
        for (std::size_t i = 0; i < List.size(); ++i)
            List[i].Name = names[i];
    }

  private:
    std::vector<PetsciiName> names;
};

// The same size and seed always give the same bytes; the cc1541 test relies on this to check the
// added file.
Bytes Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Built twice over different old contents, which must not show through anywhere.
std::unique_ptr<DiskImage> Build(const DiskHeader& header, const Files& files) {
    auto image = std::make_unique<DiskImage>();
    auto again = std::make_unique<DiskImage>();
    // The two fills are complementary, so any byte the builder leaves untouched differs between
    // the images and fails the comparison.
    image->fill(0x55);
    again->fill(0xAA);
    BuildDiskImage(header, files.List, *image);
    BuildDiskImage(header, files.List, *again);
    EXPECT_TRUE(*image == *again);
    return image;
}

TEST(DiskImage, EmptyDiskHeaderAndBam) {
    const auto image = Build(Header("VEXLO PICTURES", "V1"), {});
    const ReadDisk disk = ReadDiskImage(*image);
    EXPECT_EQ(disk.Name, "VEXLO PICTURES");
    EXPECT_EQ(disk.Id, "V1");
    EXPECT_EQ(disk.DosType, "2A");
    // 35 tracks hold 683 sectors; leaving out the 19 of track 18 gives 664.
    EXPECT_EQ(disk.BlocksFree, 664);
    EXPECT_EQ(disk.Directory, (std::vector<Block>{{18, 1}}));
    EXPECT_TRUE(disk.Entries.empty());

    const std::uint8_t* bam = image->data() + SectorOffset({18, 0});
    // Link to 18/1, DOS version 'A', a zero byte, then track 1's entry: 21 free, with bitmap FF FF
    // 1F setting 21 bits.
    const Bytes start{18, 1, 0x41, 0x00, 21, 0xFF, 0xFF, 0x1F};
    EXPECT_EQ(Bytes(bam, bam + 8), start);
    // Track 18's 0xFC clears sectors 0 and 1, taken by the BAM and the directory, leaving 6 + 8 +
    // 3 = 17 free. Track 35 has its 17 bits set.
    const Bytes track18{17, 0xFC, 0xFF, 0x07}, track35{17, 0xFF, 0xFF, 0x01};
    // The entry for track t is 4 bytes at offset 4 * t.
    EXPECT_EQ(Bytes(bam + 4 * 18, bam + 4 * 18 + 4), track18);
    EXPECT_EQ(Bytes(bam + 4 * 35, bam + 4 * 35 + 4), track35);
    // Bytes $A0 to $AB: two padding bytes after the name, the id, a padding byte, DOS type "2A",
    // four more padding bytes and a zero.
    const Bytes tail{0xA0, 0xA0, 'V', '1', 0xA0, '2', 'A', 0xA0, 0xA0, 0xA0, 0xA0, 0x00};
    EXPECT_EQ(Bytes(bam + 0xA0, bam + 0xAC), tail);
    const std::uint8_t* directory = image->data() + SectorOffset({18, 1});
    // Track 0 ends the chain; 0xFF is the end index of a full sector, since 0xFF + 1 = 256.
    EXPECT_EQ(directory[0], 0);
    EXPECT_EQ(directory[1], 0xFF);
}

// One file of three blocks, byte for byte: entry, links, the last block's end index.
TEST(DiskImage, SmallFileLayout) {
    Files files;
    Bytes contents(600);
    // The bytes count 0 to 255 and wrap, so each block's contents are easy to tell apart.
    std::iota(contents.begin(), contents.end(), 0);
    files.Add("PHOTO", contents);
    const auto image = Build(Header("DISK", "01"), files);

    const std::uint8_t* entry = image->data() + SectorOffset({18, 1});
    // clang-format off
    const Bytes expectedEntry{0x00, 0xFF,                  // the directory's link: its last sector
                              0x82, 17, 0,                 // PRG, first block 17/0
                              'P', 'H', 'O', 'T', 'O', 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0,   // no REL fields, nothing replaced
                              3, 0};                       // 3 blocks
    // clang-format on
    EXPECT_EQ(Bytes(entry, entry + 32), expectedEntry);
    // 600 bytes fill 254 + 254 + 92. The last link is 0/93, the index of the last used byte.
    const Bytes links[] = {{17, 10}, {17, 20}, {0, 600 - 2 * 254 + 1}};
    const Block blocks[] = {{17, 0}, {17, 10}, {17, 20}};
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t* data = image->data() + SectorOffset(blocks[i]);
        EXPECT_EQ(Bytes(data, data + 2), links[i]) << i;
        // The byte count per block is 254, 254, then 600 - 508 = 92.
        EXPECT_TRUE(std::equal(data + 2, data + 2 + std::min(254, 600 - 254 * i), contents.begin() + 254 * i))
            << i;
    }
    const std::uint8_t* last = image->data() + SectorOffset({17, 20});
    // The unused rest of the last block, from offset 94, must be zero.
    EXPECT_TRUE(std::all_of(last + 2 + 92, last + 256, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(ReadDiskImage(*image).BlocksFree, 661);
}

// The 1541's order: 10 sectors on, one less after wrapping, the next free one if taken; a full
// track goes on to the next one away from the directory, then to the other side.
TEST(DiskImage, BlocksFollowTheDriveInterleave) {
    Files files;
    // Exactly 357 + 3 = 360 blocks: all 17 tracks of 21 sectors, plus three more. NEXT takes two
    // blocks.
    files.Add("LONG", Noise(17 * 21 * 254 + 3 * 254, 1));
    files.Add("NEXT", Noise(300, 2));
    const ReadDisk disk = ReadDiskImage(*Build(Header("D", "00"), files));
    ASSERT_EQ(disk.Entries.size(), 2u);
    const std::vector<Block>& chain = disk.Entries[0].Chain;
    ASSERT_EQ(chain.size(), 17u * 21 + 3);
    // Each step adds 10 and, past the track's end, subtracts the sector count and one more. For
    // example, 20 + 10 = 30 becomes 30 - 21 - 1 = 8.
    const int track17[] = {0, 10, 20, 8, 18, 6, 16, 4, 14, 2, 12, 1, 11, 3, 13, 5, 15, 7, 17, 9, 19};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(chain[static_cast<std::size_t>(i)], Block(17, track17[i])) << i;
    EXPECT_EQ(chain[21], Block(16, 7)); // 19 + 10 wraps to 7 on the next track
    for (int i = 0; i < 17 * 21; ++i)
        EXPECT_LE(chain[static_cast<std::size_t>(i)].first, 17) << i;
    EXPECT_EQ(chain[17 * 21], Block(19, 0)); // the lower tracks are full: over the directory
    EXPECT_EQ(chain[17 * 21 + 1], Block(19, 10));
    // Track 19 has 19 sectors, so 10 + 10 = 20 becomes 20 - 19 - 1 = 0, which is taken; 1 is the
    // next free one.
    EXPECT_EQ(chain[17 * 21 + 2], Block(19, 1)); // 20 wraps to 0, which is taken: the next free one
    EXPECT_EQ(disk.Entries[1].Chain, (std::vector<Block>{{19, 2}, {19, 12}})); // nearest track with room
    // 357 blocks on the lower tracks, plus 3 more of LONG and 2 of NEXT.
    EXPECT_EQ(disk.BlocksFree, 664 - 17 * 21 - 5);
}

TEST(DiskImage, DirectoryOf144FilesTakesTrack18ThreeSectorsApart) {
    Files files;
    // 144 one-byte files fill 144 / 8 = 18 directory sectors, one block each.
    for (int i = 0; i < DiskMaxFiles; ++i) {
        std::string name = "F";
        name += std::to_string(i);
        files.Add(name, Bytes(1, static_cast<std::uint8_t>(i)));
    }
    const ReadDisk disk = ReadDiskImage(*Build(Header("FULL", "00"), files));
    // Steps of 3, starting again at 2 after 16 and at 3 after 17.
    const int order[] = {1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18};
    ASSERT_EQ(disk.Directory.size(), 18u);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(disk.Directory[static_cast<std::size_t>(i)], Block(18, order[i])) << i;
    ASSERT_EQ(disk.Entries.size(), 144u);
    for (int i = 0; i < DiskMaxFiles; ++i) {
        const Entry& entry = disk.Entries[static_cast<std::size_t>(i)];
        // The name is "F" and the index, so dropping the first letter leaves the number.
        EXPECT_EQ(entry.Name.substr(1), std::to_string(i));
        EXPECT_EQ(entry.Contents, Bytes(1, static_cast<std::uint8_t>(i)));
        EXPECT_EQ(entry.Blocks, 1);
    }
    // The directory sectors sit on track 18, which the free count leaves out.
    EXPECT_EQ(disk.BlocksFree, 664 - 144);
}

// Sizes around the block boundaries, the packed and the plain program, and a disk filled to its
// last block.
TEST(DiskImage, FilesReadBackWhole) {
    auto plainMemory = std::make_unique<C64Memory>();
    const Bytes noiseBank = Noise(VicBankSize, 3);
    std::copy(noiseBank.begin(), noiseBank.end(), plainMemory->begin() + VicBankStart);
    const auto plain = std::make_unique<PrgFile>(MakePrgFile(*plainMemory, 5));

    Files files;
    // Sizes on both sides of one and two blocks of 254 bytes; 0 still takes a block, and 509 takes
    // three.
    for (std::size_t size : {0, 1, 253, 254, 255, 508, 509}) {
        std::string name = "SIZE ";
        name += std::to_string(size);
        files.Add(name, Noise(size, static_cast<unsigned>(size)));
    }
    files.Add("PACKED", MakePackedPrg(*plain));
    files.Add("PLAIN", Bytes(plain->begin(), plain->end()));
    const ReadDisk disk = ReadDiskImage(*Build(Header("MIXED", "MX"), files));
    ASSERT_EQ(disk.Entries.size(), files.Contents.size());
    int blocks = 0;
    for (std::size_t i = 0; i < files.Contents.size(); ++i) {
        const Entry& entry = disk.Entries[i];
        EXPECT_EQ(entry.Contents, files.Contents[i]) << entry.Name;
        EXPECT_EQ(entry.Type, 0x82);
        EXPECT_EQ(entry.Blocks, static_cast<int>(entry.Chain.size()));
        EXPECT_EQ(entry.Blocks, BlocksOfFile(files.Contents[i].size()));
        blocks += entry.Blocks;
    }
    // Index 8 follows the seven sized files and PACKED.
    EXPECT_EQ(disk.Entries[8].Blocks, 121); // the plain program
    EXPECT_EQ(disk.BlocksFree, 664 - blocks);
    const auto image = Build(Header("MIXED", "MX"), files);
    EXPECT_EQ(ProgramsOnDisk(*image), files.Contents); // as vexlo compare reads them

    Files full;
    // 600 blocks plus 64 (63 full blocks and one of a single byte) make exactly 664.
    full.Add("MOST", Noise(600 * 254, 4));
    full.Add("REST", Noise(63 * 254 + 1, 5));
    const ReadDisk fullDisk = ReadDiskImage(*Build(Header("FULL", "00"), full));
    EXPECT_EQ(fullDisk.BlocksFree, 0);
    // The last file ends in a block holding a single byte.
    EXPECT_EQ(fullDisk.Entries[1].Contents, full.Contents[1]);
}

// A damaged image gives the files that can still be read whole, and never reads beyond it.
TEST(DiskImage, ProgramsOnADamagedDiskAreLeftOut) {
    Files files;
    files.Add("FIRST", Noise(600, 11));
    files.Add("SECOND", Noise(300, 12));
    const auto image = Build(Header("DAMAGED", "00"), files);
    const ReadDisk disk = ReadDiskImage(*image);
    ASSERT_EQ(disk.Entries.size(), 2u);
    struct Case {
        const char* What;
        std::function<void(DiskImage&)> Damage;
        std::vector<Bytes> Programs;
    };
    // The link bytes at the start of a block.
    const auto link = [](DiskImage& d, Block block, int track, int sector) {
        d[SectorOffset(block)] = static_cast<std::uint8_t>(track);
        d[SectorOffset(block) + 1] = static_cast<std::uint8_t>(sector);
    };
    const Entry& first = disk.Entries[0];
    const Entry& second = disk.Entries[1];
    // Each case lists the programs that must still be read.
    const Case cases[] = {
        {"a link back into the file",
         [&](DiskImage& d) { link(d, first.Chain[1], first.First.first, first.First.second); },
         {files.Contents[1]}},
        {"a link off the disk", [&](DiskImage& d) { link(d, second.Chain[0], 36, 0); }, {files.Contents[0]}},
        {"a sector beyond its track",
         [&](DiskImage& d) { link(d, second.Chain[0], 31, 17); },
         {files.Contents[0]}},
        {"a directory that links to itself",
         [&](DiskImage& d) {
             link(d, {18, 1}, 18, 1);
         },
         files.Contents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case damages its own copy, so the damage does not add up from case to case.
        auto damaged = std::make_unique<DiskImage>(*image);
        c.Damage(*damaged);
        EXPECT_EQ(ProgramsOnDisk(*damaged), c.Programs);
    }
    // An image one byte short gives no programs at all.
    EXPECT_TRUE(ProgramsOnDisk(std::span(*image).first(DiskImageSize - 1)).empty());
}

TEST(DiskImage, FitCountsBlocksAndEntries) {
    struct Case {
        const char* What;
        std::vector<std::size_t> Sizes;
        DiskFit Fit;
    };
    const std::vector<std::size_t> plainPrograms(6, PrgFileSize);
    // Fit lists FilesThatFit, BlocksNeeded and AllFit. For example, six programs of 121 blocks
    // need 726; five make 605, which fits in 664.
    const Case cases[] = {
        {"nothing", {}, {0, 0, true}},
        {"an empty file takes a block", {0}, {1, 1, true}},
        {"the whole disk", {664 * 254}, {1, 664, true}},
        {"a byte more", {664 * 254 + 1}, {0, 665, false}},
        {"six plain programs of 121 blocks", plainPrograms, {5, 726, false}},
        {"145 small files", std::vector<std::size_t>(145, 10), {144, 145, false}},
        {"a big file after small ones", {254, 254, 663 * 254}, {2, 665, false}},
    };
    for (const Case& c : cases) {
        const DiskFit fit = FitOnDisk(c.Sizes);
        EXPECT_EQ(fit.FilesThatFit, c.Fit.FilesThatFit) << c.What;
        EXPECT_EQ(fit.BlocksNeeded, c.Fit.BlocksNeeded) << c.What;
        EXPECT_EQ(fit.AllFit, c.Fit.AllFit) << c.What;
    }
}

// A refused disk leaves the image as it was.
TEST(DiskImage, RefusesBeforeWriting) {
    Files tooBig;
    // 400 + 300 = 700 blocks is more than 664.
    tooBig.Add("A", Bytes(400 * 254));
    tooBig.Add("B", Bytes(300 * 254));
    Files twice;
    twice.Add("SAME", Bytes(10));
    twice.Add("SAME", Bytes(10));
    Files unnamed;
    unnamed.Add("", Bytes(10));
    for (const Files* files : {&tooBig, &twice, &unnamed}) {
        auto image = std::make_unique<DiskImage>();
        image->fill(0x55);
        EXPECT_THROW(BuildDiskImage(Header("D", "00"), files->List, *image), std::invalid_argument);
        // Every byte must still hold the fill.
        EXPECT_EQ(std::count(image->begin(), image->end(), 0x55), DiskImageSize);
    }
}

// cc1541 (4.0) lists a disk and follows its block links but does not extract files: the test
// compares its listing with ours, takes the block chains it reports and reads the bytes along
// them, and lets it add a file with -V, which refuses a BAM that disagrees with the files.
class Cc1541 : public ::testing::Test {
  protected:
    void SetUp() override {
        // The check is skipped before folder_ is set, so TearDown then finds it empty and removes
        // nothing.
        if (!testing::Cc1541Installed())
            GTEST_SKIP()
                << "cc1541 is not installed (Debian package cc1541): the disk image is not checked with it";
        std::random_device random;
        // Two random_device draws make the folder name, so separate runs do not share a folder.
        folder_ = fs::temp_directory_path() /
                  ("vexlo-cc1541-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The error_code overload reports a failed removal instead of throwing.
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // Runs cc1541 with arguments in the folder; its output and exit code.
    std::pair<std::string, int> Run(const std::string& arguments) {
        // The folder is quoted for the shell. Both stdout and stderr go to out.txt, which is read
        // back as text.
        const std::string command =
            "cd '" + folder_.string() + "' && cc1541 " + arguments + " > out.txt 2>&1";
        // The raw std::system status; callers only compare it with 0.
        const int status = std::system(command.c_str());
        const Bytes out = testing::ReadBytes(folder_ / "out.txt");
        return {std::string(out.begin(), out.end()), status};
    }

    fs::path folder_;
};

TEST_F(Cc1541, ReadsTheDirectoryAndFilesOfOurImage) {
    const auto plain = std::make_unique<PrgFile>(MakePrgFile(C64Memory{}, 1));
    Files files;
    files.Add("PHOTO", MakePackedPrg(*plain));
    // The second PHOTO gets a unique name from MakeNamesUnique, listed as photo-1.
    files.Add("PHOTO", Noise(5000, 7));
    files.Add("A LONGER NAME 16", Noise(254, 8));
    files.Add("TINY", Noise(1, 9));
    files.Add("PLAIN", Bytes(plain->begin(), plain->end()));
    std::vector<PetsciiName> names;
    for (const DiskFile& file : files.List)
        names.push_back(file.Name);
    MakeNamesUnique(names);
    // The unique names are written after the last Add, because another Add would put the originals
    // back.
    for (std::size_t i = 0; i < names.size(); ++i)
        files.List[i].Name = names[i];
    const auto image = Build(Header("VEXLO DISK", "VX"), files);
    const ReadDisk ours = ReadDiskImage(*image);
    testing::WriteBytes(folder_ / "ours.d64", Bytes(image->begin(), image->end()));
    // cc1541 lists this copy, so its bytes can be checked against ours afterwards.
    fs::copy_file(folder_ / "ours.d64", folder_ / "listed.d64");

    const auto [text, status] = Run("-v listed.d64");
    ASSERT_EQ(status, 0) << text;
    const Listing listing = ParseCc1541Listing(text);
    // cc1541 shows PETSCII's letters $41-$5A, upper case on a C64 just switched on, in lower case.
    EXPECT_EQ(listing.Header, "vexlo disk       vx");
    const std::vector<std::tuple<int, std::string, std::string>> expected{
        {BlocksOfFile(files.Contents[0].size()), "photo", "prg"},
        {20, "photo-1", "prg"},
        {1, "a longer name 16", "prg"},
        {1, "tiny", "prg"},
        {121, "plain", "prg"}};
    EXPECT_EQ(listing.Entries, expected);
    EXPECT_EQ(listing.BlocksFree, ours.BlocksFree);
    EXPECT_EQ(testing::ReadBytes(folder_ / "listed.d64"),
              testing::ReadBytes(folder_ / "ours.d64")); // nothing to mend

    // Index into cc1541's one flat list of blocks, which runs through the files in directory
    // order.
    std::size_t next = 0;
    for (std::size_t i = 0; i < files.Contents.size(); ++i) {
        SCOPED_TRACE(PetsciiNameText(names[i]));
        Bytes contents;
        for (std::size_t n = 0; n < ours.Entries[i].Chain.size(); ++n, ++next) {
            ASSERT_LT(next, listing.Chains.size());
            const Block b = listing.Chains[next];
            EXPECT_EQ(b, ours.Entries[i].Chain[n]);
            const std::uint8_t* data = image->data() + SectorOffset(b);
            // The same end rule as the reader: a link to track 0 gives the index of the last used
            // byte.
            contents.insert(contents.end(), data + 2, data + (data[0] == 0 ? data[1] + 1 : 256));
        }
        EXPECT_EQ(contents, files.Contents[i]);
    }
    // cc1541 must list no blocks beyond those of our chains.
    EXPECT_EQ(next, listing.Chains.size());

    // cc1541 puts a further file only where our BAM says a block is free, and validates first.
    testing::WriteBytes(folder_ / "extra.prg", Noise(20000, 10));
    fs::copy_file(folder_ / "ours.d64", folder_ / "added.d64");
    // With -V cc1541 validates the image first, so status 0 means it accepted our BAM.
    const auto [added, addStatus] = Run("-V -f extra -w extra.prg added.d64");
    ASSERT_EQ(addStatus, 0) << added;
    const Bytes after = testing::ReadBytes(folder_ / "added.d64");
    ASSERT_EQ(after.size(), std::size_t{DiskImageSize});
    auto afterImage = std::make_unique<DiskImage>();
    std::copy(after.begin(), after.end(), afterImage->begin());
    const ReadDisk extended = ReadDiskImage(*afterImage);
    ASSERT_EQ(extended.Entries.size(), files.Contents.size() + 1);
    for (std::size_t i = 0; i < files.Contents.size(); ++i)
        EXPECT_EQ(extended.Entries[i].Contents, files.Contents[i]);
    EXPECT_EQ(extended.Entries.back().Name, "EXTRA");
    // Noise gives the same bytes for the same seed, so this matches the file written above.
    EXPECT_EQ(extended.Entries.back().Contents, Noise(20000, 10));
}

} // namespace
} // namespace vexlo
