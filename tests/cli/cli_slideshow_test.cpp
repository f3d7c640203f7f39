// vexlo slideshow: the disk it writes holds the slideshow program first and then every input's
// picture, each converted as vexlo convert converts it; the slideshow, run on the test 6502, shows
// the first picture exactly as convert's .prg does. Usage errors and a disk too small write nothing.

#include "cli_support.h"

#include "c64/disk_reader.h"
#include "c64/output_files.h"
#include "c64/packed_run.h"
#include "c64/slideshow_program.h"
#include "c64/slideshow_run.h"

#include <algorithm>
#include <memory>

namespace vexlo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three inputs of different kinds and sizes. Their file names give the picture names on the disk.
const std::string Astronaut = CorpusFile("photos/astronaut_portrait_512x512.jpg").string();
const std::string PixelArt = CorpusFile("photos/pekka_tiles_pixelart_8bit_320x480.bmp").string();
const std::string Cameraman = CorpusFile("photos/cameraman_grey_512x512.jpg").string();

// The names of the disk's directory entries, in the order the disk lists them.
std::vector<std::string> EntryNames(const ReadDisk& disk) {
    std::vector<std::string> names;
    for (const Entry& entry : disk.Entries)
        names.push_back(entry.Name);
    return names;
}

// Copies a file into a fixed-size PrgFile, held on the heap. A file of any other size is reported
// as a failure, and the PrgFile comes back without the copy.
std::unique_ptr<PrgFile> PlainOf(const Bytes& file) {
    auto plain = std::make_unique<PrgFile>();
    if (file.size() != plain->size())
        ADD_FAILURE() << "a plain program of " << file.size() << " bytes";
    else
        std::copy(file.begin(), file.end(), plain->begin());
    return plain;
}

// Every case must exit with 2 and print exactly one stderr line containing the expected piece. The
// disk path must still not exist afterwards.
TEST(CliSlideshow, UsageErrorsWriteNothing) {
    ScratchFolder scratch;
    const std::string disk = scratch / "show.d64";
    // The "--d64 Astronaut" case names the input picture itself as the disk to write.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"slideshow", Astronaut}, "no --d64 given: name the disk image to write"},
        {{"slideshow", Astronaut, "--d64", disk, "--seconds", "0"}, "--seconds"},
        {{"slideshow", Astronaut, "--d64", disk, "--seconds", "256"}, "--seconds"},
        {{"slideshow", Astronaut, "--d64", disk, "--seconds", "five"}, "--seconds"},
        {{"slideshow", Astronaut, "--d64", disk, "--preview-only"}, "--preview-only: no such option"},
        {{"slideshow", Astronaut, "--d64", disk, "--disk-id", "ABC"},
         "--disk-id: 'ABC' is not two characters"},
        {{"slideshow", Astronaut, "--d64", Astronaut}, "would overwrite the input"},
        {{"slideshow", "--d64", disk}, "no INPUT given: name the pictures to show"},
        {{"slideshow", Astronaut, "--d64", disk, "--seconds", "5", "--seconds", "6"},
         "--seconds: given twice"},
    };
    for (const auto& [arguments, says] : cases) {
        // The last argument is enough to tell the cases apart in a failure.
        SCOPED_TRACE(arguments.back());
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.Err;
        EXPECT_NE(run.Err.find(says), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(disk));
    }
}

// Names in input order after the slideshow, made unique against it too; every picture file is the
// one its convert .prg makes, and the slideshow loaded from the disk shows the first one as that
// .prg does.
TEST(CliSlideshow, TheSlideshowFirstThenEveryPictureAsConvertMakesIt) {
    // The copy is named slideshow.jpg so that its derived name clashes with the SLIDESHOW program
    // and becomes SLIDESHOW-1.
    ScratchFolder scratch;
    fs::copy_file(Astronaut, scratch / "slideshow.jpg");
    const std::vector<std::string> inputs{scratch / "slideshow.jpg", PixelArt, Cameraman};
    const std::vector<std::string> options{"--crop", "center", "--dither", "custom", "--contrast", "40"};
    std::vector<std::string> arguments{"slideshow"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The disk name "Trip" is read back below as "TRIP".
    arguments.insert(arguments.end(), {"--seconds", "20", "--d64", scratch / "show.d64", "--disk-name",
                                       "Trip", "--jobs", "2"});
    const CliRun run = RunVexlo(arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const ReadDisk disk = ReadDiskFile(scratch.Path() / "show.d64");
    EXPECT_EQ(disk.Name, "TRIP");
    // Derived names are upper case, with hyphens for underscores, cut to 16 characters. For
    // example, pekka_tiles_pixelart_8bit_320x480.bmp gives "PEKKA-TILES-PIXE".
    const std::vector<std::string> names{"SLIDESHOW", "SLIDESHOW-1", "PEKKA-TILES-PIXE", "CAMERAMAN-GREY-5"};
    EXPECT_EQ(EntryNames(disk), names);
    // The loops below index entries by position, so the count must match first.
    ASSERT_EQ(disk.Entries.size(), names.size());
    // The summary line comes last on stdout, with the free block count read from the written disk.
    EXPECT_EQ(run.OutLines().back(), scratch / "show.d64" + ": slideshow of 3 pictures, 20 seconds each, " +
                                         std::to_string(disk.BlocksFree) + " blocks free");

    std::vector<PetsciiName> pictureNames;
    // Index 1 on skips the slideshow's own entry. The program is built from the picture names and
    // the 20 seconds given.
    for (std::size_t i = 1; i < names.size(); ++i)
        pictureNames.push_back(PetsciiNameFromText(names[i]).Name);
    EXPECT_EQ(disk.Entries[0].Contents, MakeSlideshowProgram(pictureNames, 20));

    // One heap workspace is reused for packing every picture.
    const auto work = std::make_unique<PackedPrgWorkspace>();
    std::unique_ptr<PrgFile> first;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        // Each input is converted alone with the same options into plain.prg, which is overwritten
        // each round. Its packed form must equal the disk entry after the slideshow.
        std::vector<std::string> convert{"convert", inputs[i], "-o", scratch / "plain.prg"};
        convert.insert(convert.end(), options.begin(), options.end());
        const CliRun alone = RunVexlo(convert);
        ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
        auto plain = PlainOf(ReadBytes(scratch / "plain.prg"));
        EXPECT_EQ(disk.Entries[i + 1].Contents, MakeSlideshowPicture(*plain, *work));
        // The first plain program is kept for the memory check after the slideshow runs.
        if (i == 0) first = std::move(plain);
    }

    const Bytes image = ReadBytes(scratch / "show.d64");
    const auto diskImage = std::make_unique<DiskImage>();
    std::copy(image.begin(), image.end(), diskImage->begin());
    SlideshowMachine machine(*diskImage, 8, 3);
    // Within one second of PAL cycles, the slideshow must load a file, and the last name loaded
    // must be the first picture's entry.
    ASSERT_EQ(machine.RunUntilEvent(PalCyclesPerSecond), SlideshowEvent::Loaded);
    EXPECT_EQ(machine.Loads.back(), "SLIDESHOW-1");
    // The deadline is an absolute cycle count: now plus two seconds.
    ASSERT_EQ(machine.RunUntilEvent(machine.Cpu().Cycles + 2 * PalCyclesPerSecond),
              SlideshowEvent::DisplayStarted);
    const auto& memory = machine.Cpu().Memory;
    // Memory from VicBankStart must hold the .prg's bytes from PrgVicBankOffset to its end. That
    // is the picture exactly as convert's .prg lays it out.
    EXPECT_TRUE(std::equal(first->begin() + PrgVicBankOffset, first->end(), memory.begin() + VicBankStart));
    // The byte at 0x0817 must equal the overlay colour the .prg holds at
    // TemplateOverlayColourOffset.
    EXPECT_EQ(memory[0x0817], (*first)[TemplateOverlayColourOffset]);
}

// A disk too small for all pictures is refused once they are packed, saying how many fit; more
// pictures than a directory holds are refused before any work. The file there stays as it was.
// The disk lines count in words: one of a thing is singular.
TEST(CliSlideshow, DiskLinesCountInWords) {
    ScratchFolder scratch;
    // This path is never created, so that input fails and is counted as left out.
    const std::string missing = scratch / "missing.jpg";
    struct Case {
        std::vector<std::string> Arguments;
        std::string Line; // after the disk's path, up to its free blocks
    };
    // Every case writes one.d64 again, and its free blocks are read back after each run to build
    // the expected line.
    const Case cases[] = {
        {{"convert", Astronaut, "--d64", scratch / "one.d64"}, ": 1 program, "},
        {{"convert", Astronaut, missing, "--d64", scratch / "one.d64"},
         ": 1 program (1 failed input left out), "},
        {{"slideshow", Astronaut, "--seconds", "1", "--d64", scratch / "one.d64"},
         ": slideshow of 1 picture, 1 second each, "},
        {{"slideshow", Astronaut, PixelArt, missing, "--seconds", "2", "--d64", scratch / "one.d64"},
         ": slideshow of 2 pictures (1 failed input left out), 2 seconds each, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const CliRun run = RunVexlo(c.Arguments);
        // An empty stdout means the run failed; stderr then shows why.
        ASSERT_FALSE(run.OutLines().empty()) << run.Err;
        const ReadDisk disk = ReadDiskFile(scratch.Path() / "one.d64");
        EXPECT_EQ(run.OutLines().back(),
                  scratch / "one.d64" + c.Line + std::to_string(disk.BlocksFree) + " blocks free");
    }
}

TEST(CliSlideshow, ADiskTooSmallIsRefusedAndTheOldFileKept) {
    ScratchFolder scratch;
    const CliRun convert = RunVexlo({"convert", PixelArt, "-o", scratch / "tiles.prg"});
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
    // The tiles picture is converted and packed once. Every copy on the disk has this size.
    const Bytes picture = MakeSlideshowPicture(*PlainOf(ReadBytes(scratch / "tiles.prg")),
                                               *std::make_unique<PackedPrgWorkspace>());
    // The disk the slideshow of `copies` such pictures needs, and how many of them fit.
    const auto firstThatFit = [&](int copies) {
        // The names are built the way the slideshow builds them: SLIDESHOW, then one derived name
        // per copy, made unique so that the copies get suffixes.
        std::vector<PetsciiName> names{PetsciiNameFromText("SLIDESHOW").Name};
        names.insert(names.end(), static_cast<std::size_t>(copies),
                     PetsciiNameFromFileName(fs::path(PixelArt).filename().string()).Name);
        MakeNamesUnique(names);
        std::vector<std::size_t> sizes{
            MakeSlideshowProgram(std::span(names).subspan(1), SlideshowDefaultSeconds).size()};
        sizes.insert(sizes.end(), static_cast<std::size_t>(copies), picture.size());
        // Fits the slideshow program and then each picture, in that order.
        return FitOnDisk(sizes);
    };
    // Counts up to the first number of copies that does not fit. The assertion after the loop
    // checks that it stopped below 40.
    int copies = 1;
    while (firstThatFit(copies).AllFit)
        ++copies;
    ASSERT_LT(copies, 40);
    // FilesThatFit includes the slideshow program, so one less gives the number of pictures that
    // fit.
    const int fit = firstThatFit(copies).FilesThatFit - 1;

    // A file of known bytes; it must be unchanged after each refused run.
    const Bytes old(DiskImageSize, 0x55);
    WriteBytes(scratch / "old.d64", old);
    struct Case {
        int Copies;
        std::string Says;
    };
    // The second case is one picture over the directory's limit. It is refused before any work, so
    // no "not saved" lines come before it.
    const Case cases[] = {
        {copies, "old.d64: not written: the slideshow of " + std::to_string(copies) +
                     " pictures does not fit on one disk (" +
                     std::to_string(firstThatFit(copies).BlocksNeeded) + " blocks of 664): the first " +
                     std::to_string(fit) + " pictures fit"},
        {SlideshowMaxPictures + 1, "old.d64: not written: a slideshow disk holds 143 pictures, not 144"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        std::vector<std::string> arguments{"slideshow"};
        arguments.insert(arguments.end(), static_cast<std::size_t>(c.Copies), PixelArt);
        // --quiet keeps stderr to the error lines checked below.
        arguments.insert(arguments.end(), {"--quiet", "--d64", scratch / "old.d64"});
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 1);
        // The disk's line last; before it, when the pictures were converted, each is not saved.
        const std::vector<std::string> lines = run.ErrLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.Says), std::string::npos) << run.Err;
        // Each line before the disk's line must be one picture's "not saved" line.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i], "vexlo: " + PixelArt + ": not saved: the disk " + (scratch / "old.d64") +
                                    " was not written");
        // The refused run must leave the old file as it was, byte for byte.
        EXPECT_EQ(ReadBytes(scratch / "old.d64"), old);
    }
}

} // namespace
} // namespace vexlo::testing
