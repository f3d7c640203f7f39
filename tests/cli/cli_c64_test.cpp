// vexlo convert's ways onto a C64: --pack writes the packed program, which the test 6502 unpacks to
// the plain program's memory; --d64 puts the programs onto a disk image, read back here by the
// tests' own reader and by cc1541 when it is installed.

#include "cli_support.h"

#include "c64/disk_reader.h"
#include "c64/packed_program.h"
#include "c64/packed_run.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace vexlo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Packed(const Bytes& plainFile) {
    auto plain = std::make_unique<PrgFile>();
    if (plainFile.size() != plain->size()) {
        ADD_FAILURE() << "a plain program of " << plainFile.size() << " bytes";
        return {};
    }
    std::copy(plainFile.begin(), plainFile.end(), plain->begin());
    return MakePackedPrg(*plain);
}

// The packed file is the packer's result for the plain one, and it unpacks to the plain memory.
void ExpectPackedFrom(const fs::path& packedPath, const fs::path& plainPath) {
    SCOPED_TRACE(packedPath.string());
    const Bytes packed = ReadBytes(packedPath), plain = ReadBytes(plainPath);
    ASSERT_EQ(plain.size(), std::size_t{PrgFileSize});
    EXPECT_LT(packed.size(), plain.size() / 2);
    EXPECT_EQ(packed, Packed(plain));
    EXPECT_TRUE(UnpackedToThePlainProgram(RunPackedProgram(packed, 1), plain));
}

TEST(CliPack, ThePrgOutputIsThePackedPlainProgram) {
    const std::string astronaut = CorpusFile("photos/astronaut_portrait_512x512.jpg").string();
    const std::string pixelArt = CorpusFile("photos/pekka_tiles_pixelart_8bit_320x480.bmp").string();
    struct Case {
        std::string What;
        std::vector<std::string> Plain, Packed; // OUT stands for the test's folder
        std::vector<std::pair<std::string, std::string>> PackedAndPlain;
    };
    const Case cases[] = {
        {"a named file",
         {"convert", astronaut, "--dither", "custom", "-o", "OUT/plain.prg"},
         {"convert", astronaut, "--dither", "custom", "-o", "OUT/packed.prg", "--pack"},
         {{"packed.prg", "plain.prg"}}},
        {"the default output, named after the input",
         {"convert", "OUT/holiday.jpg", "-o", "OUT/plain.prg"},
         {"convert", "OUT/holiday.jpg", "--pack"},
         {{"holiday.prg", "plain.prg"}}},
        {"a batch of two workers",
         {"convert", astronaut, pixelArt, "--crop", "center", "--out-dir", "OUT/plain"},
         {"convert", astronaut, pixelArt, "--crop", "center", "--out-dir", "OUT/packed", "--pack", "--jobs",
          "2"},
         {{"packed/astronaut_portrait_512x512.prg", "plain/astronaut_portrait_512x512.prg"},
          {"packed/pekka_tiles_pixelart_8bit_320x480.prg", "plain/pekka_tiles_pixelart_8bit_320x480.prg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchFolder scratch;
        fs::copy_file(astronaut, scratch / "holiday.jpg");
        std::string out[2];
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> arguments = i == 0 ? c.Plain : c.Packed;
            for (std::string& argument : arguments)
                if (argument.rfind("OUT", 0) == 0) argument = scratch.Path().string() + argument.substr(3);
            const CliRun run = RunVexlo(arguments);
            ASSERT_EQ(run.ExitCode, 0) << run.Err;
            for (const std::string& line : run.OutLines()) // the input and its overlay colour
                out[i] += line.substr(0, line.find(" -> ")) + line.substr(line.rfind(" (")) + "\n";
        }
        EXPECT_EQ(out[0], out[1]); // the same conversion
        for (const auto& [packed, plain] : c.PackedAndPlain)
            ExpectPackedFrom(scratch.Path() / packed, scratch.Path() / plain);
    }
}

// The arguments with OUT replaced by the folder.
std::vector<std::string> InFolder(std::vector<std::string> arguments, const ScratchFolder& folder) {
    for (std::string& argument : arguments)
        if (argument.rfind("OUT", 0) == 0) argument = folder.Path().string() + argument.substr(3);
    return arguments;
}

std::vector<std::string> EntryNames(const ReadDisk& disk) {
    std::vector<std::string> names;
    for (const Entry& entry : disk.Entries)
        names.push_back(entry.Name);
    return names;
}

const std::string Astronaut = CorpusFile("photos/astronaut_portrait_512x512.jpg").string();
const std::string PixelArt = CorpusFile("photos/pekka_tiles_pixelart_8bit_320x480.bmp").string();

// Every input's program on one disk, in input order, under names made from the inputs: the plain
// program, or the packed one with --pack, the same bytes as the .prg files of the same options.
TEST(CliDisk, EveryProgramInInputOrderUnderTheInputsNames) {
    ScratchFolder scratch;
    fs::create_directory(scratch.Path() / "more");
    fs::copy_file(Astronaut, scratch / "beach.jpg");
    fs::copy_file(PixelArt, scratch / "caf\u00e9 tiles.bmp");
    fs::copy_file(CorpusFile("photos/cameraman_grey_512x512.jpg"), scratch.Path() / "more/beach.jpg");
    const std::vector<std::string> inputs{"OUT/beach.jpg", "OUT/caf\u00e9 tiles.bmp", "OUT/more/beach.jpg"};
    const std::vector<std::string> names{"BEACH", "CAFE TILES", "BEACH-1"};

    struct Case {
        std::string What;
        std::vector<std::string> Options; // besides the inputs and --crop center
        std::string Disk;
        std::string DiskName, DiskId;
        std::vector<std::string> Programs; // the .prg files whose bytes the disk holds, in order
    };
    const Case cases[] = {
        {"plain programs, the disk named after its file",
         {"--d64", "OUT/holiday.d64", "--prg"},
         "holiday.d64",
         "HOLIDAY",
         "00",
         {"beach.prg", "caf\u00e9 tiles.prg", "more/beach.prg"}},
        {"packed programs by two workers, the header as given",
         {"--d64", "OUT/packed.d64", "--pack", "--disk-name", "Summer 2024", "--disk-id", "s4", "--jobs",
          "2"},
         "packed.d64",
         "SUMMER 2024",
         "S4",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--crop", "center"});
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        const CliRun run = RunVexlo(InFolder(arguments, scratch));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;

        const ReadDisk disk = ReadDiskFile(scratch.Path() / c.Disk);
        EXPECT_EQ(disk.Name, c.DiskName);
        EXPECT_EQ(disk.Id, c.DiskId);
        EXPECT_EQ(EntryNames(disk), names);
        ASSERT_EQ(disk.Entries.size(), inputs.size());

        // Each program as a single run of the same input makes it.
        const bool packed = std::find(c.Options.begin(), c.Options.end(), "--pack") != c.Options.end();
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(inputs[i]);
            ScratchFolder single;
            const CliRun alone = RunVexlo(
                InFolder({"convert", inputs[i], "--crop", "center", "-o", single / "plain.prg"}, scratch));
            ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
            const Bytes plain = ReadBytes(single / "plain.prg");
            EXPECT_EQ(disk.Entries[i].Contents, packed ? Packed(plain) : plain);
            if (packed) {
                EXPECT_TRUE(UnpackedToThePlainProgram(RunPackedProgram(disk.Entries[i].Contents, 2), plain));
            }
        }
        for (std::size_t i = 0; i < c.Programs.size(); ++i)
            EXPECT_EQ(disk.Entries[i].Contents, ReadBytes(scratch.Path() / c.Programs[i])) << c.Programs[i];

        // Names PETSCII cannot hold, and names made unique, are said in one line; the disk has a
        // line of its own.
        const std::vector<std::string> messages = run.ErrLines();
        ASSERT_EQ(messages.size(), 1u) << run.Err;
        EXPECT_NE(messages[0].find(c.Disk + ": 2 names changed: "), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("on the disk as \"CAFE TILES\" (characters that PETSCII lacks replaced)"),
                  std::string::npos)
            << messages[0];
        EXPECT_NE(messages[0].find("on the disk as \"BEACH-1\""), std::string::npos) << messages[0];
        EXPECT_EQ(messages[0].find("warning"), std::string::npos) << messages[0];
        const std::vector<std::string> lines = run.OutLines();
        ASSERT_EQ(lines.size(), inputs.size() + 1) << run.Out;
        EXPECT_EQ(lines.back(),
                  scratch / c.Disk + ": 3 programs, " + std::to_string(disk.BlocksFree) + " blocks free");
    }
}

// With no other output option only the disk is written; an existing image is replaced whole.
TEST(CliDisk, OnlyTheDiskIsWrittenAndReplacesTheOldOne) {
    ScratchFolder scratch;
    fs::copy_file(Astronaut, scratch / "photo.jpg");
    WriteBytes(scratch / "photo.d64", Bytes(DiskImageSize, 0x55));
    const CliRun run = RunVexlo({"convert", scratch / "photo.jpg", "--d64", scratch / "photo.d64", "--json"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(scratch.Path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"photo.d64", "photo.jpg"}));
    const ReadDisk disk = ReadDiskFile(scratch.Path() / "photo.d64");
    EXPECT_EQ(EntryNames(disk), std::vector<std::string>{"PHOTO"});
    EXPECT_EQ(disk.BlocksFree, DiskBlocksForFiles - BlocksOfFile(PrgFileSize));

    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    EXPECT_EQ(report["disk_name"].toString(), "PHOTO");
    EXPECT_FALSE(report["pack"].toBool(true));
    EXPECT_EQ(run.OutLines().size(), 1u) << run.Out; // nothing else on stdout with --json
}

// A disk that cannot hold every program is not written, and the message says how many fit: plain
// programs before any work, packed ones once they are made. A failed input is left out.
TEST(CliDisk, RefusalsLeaveTheOldImage) {
    ScratchFolder scratch;
    const std::string photo = scratch / "photo.jpg";
    fs::copy_file(Astronaut, photo);
    ScratchFolder sizes;
    ASSERT_EQ(RunVexlo({"convert", photo, "--pack", "-o", sizes / "packed.prg"}).ExitCode, 0);
    const int packedBlocks = BlocksOfFile(ReadBytes(sizes / "packed.prg").size());
    const int packedThatFit = DiskBlocksForFiles / packedBlocks;

    struct Case {
        std::string What;
        int Copies;
        std::vector<std::string> Options;
        std::string Says;
    };
    const Case cases[] = {
        {"six plain programs",
         6,
         {"--d64", scratch / "old.d64"},
         "the 6 programs do not fit on one disk (726 blocks of 664): the first 5 fit"},
        {"more packed programs than the disk holds",
         packedThatFit + 1,
         {"--d64", scratch / "old.d64", "--pack"},
         "the first " + std::to_string(packedThatFit) + " fit"},
        {"more files than a directory holds",
         DiskMaxFiles + 1,
         {"--d64", scratch / "old.d64", "--pack"},
         "a disk holds 144 files, not 145"},
        {"a photo where the disk should go", 1, {"--d64", photo + ".jpg"}, "the file holds a JPEG picture"},
    };
    fs::copy_file(Astronaut, photo + ".jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Bytes old(DiskImageSize, 0x55);
        WriteBytes(scratch / "old.d64", old);
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), static_cast<std::size_t>(c.Copies), photo);
        arguments.push_back("--quiet");
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        const CliRun run = RunVexlo(arguments);
        EXPECT_EQ(run.ExitCode, 1);
        // The disk's line last; before it, when the pictures were converted, each is not saved.
        const std::vector<std::string> lines = run.ErrLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.Says), std::string::npos) << run.Err;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i],
                      "vexlo: " + photo + ": not saved: the disk " + c.Options[1] + " was not written");
        EXPECT_EQ(ReadBytes(scratch / "old.d64"), old);
    }
    EXPECT_EQ(ReadBytes(photo + ".jpg"), ReadBytes(Astronaut));

    // A failed input is reported, and the disk holds the others.
    const CliRun partly =
        RunVexlo({"convert", photo, scratch / "missing.jpg", Astronaut, "--d64", scratch / "old.d64"});
    EXPECT_EQ(partly.ExitCode, 1);
    EXPECT_EQ(EntryNames(ReadDiskFile(scratch.Path() / "old.d64")),
              (std::vector<std::string>{"PHOTO", "ASTRONAUT-PORTRA"}));
    EXPECT_NE(partly.Out.find("2 programs (1 failed input left out)"), std::string::npos) << partly.Out;
}

// A picture is saved when its disk is: a disk that could not be written leaves every picture meant
// for it reported as not saved, on stderr and in the JSON objects, and nothing on stdout says it
// was written. An input that fails says so alone, with no word of a name on the disk.
TEST(CliDisk, PicturesOfADiskNotWrittenAreNotSaved) {
    ScratchFolder scratch;
    const std::string missing = scratch / "caf\u00e9 missing.jpg"; // its name would be changed
    const std::string beach = scratch / "beach.jpg", tiles = scratch / "tiles.bmp"; // names kept on a disk
    fs::copy_file(Astronaut, beach);
    fs::copy_file(PixelArt, tiles);
    struct Case {
        const char* What;
        std::vector<std::string> Arguments; // OUT stands for the scratch folder
        std::string Disk;
        std::string DiskError; // empty: the disk is written
        bool FileSizeLimit = false;
    };
    const Case cases[] = {
        {"convert, one picture, no folder for the disk",
         {"convert", beach, "--d64", "OUT/none/x.d64"},
         "OUT/none/x.d64",
         "OUT/none/x.d64: cannot create: No such file or directory"},
        {"convert, a batch with a failed input",
         {"convert", beach, missing, tiles, "--pack", "--d64", "OUT/none/x.d64", "--jobs", "2"},
         "OUT/none/x.d64",
         "OUT/none/x.d64: cannot create: No such file or directory"},
        {"convert, a disk over the file-size limit",
         {"convert", beach, tiles, "--pack", "--d64", "OUT/x.d64"},
         "OUT/x.d64",
         "OUT/x.d64: cannot write: file too large for the file-size limit (ulimit -f)",
         true},
        {"slideshow, no folder for the disk",
         {"slideshow", beach, missing, tiles, "--d64", "OUT/none/show.d64"},
         "OUT/none/show.d64",
         "OUT/none/show.d64: cannot create: No such file or directory"},
        {"convert, the disk written without the failed input",
         {"convert", beach, missing, tiles, "--d64", "OUT/x.d64"},
         "OUT/x.d64",
         ""},
    };
    CliSetting limited;
    limited.InChild = [] {
        constexpr rlim_t Limit = 64 * 1024; // the packed programs fit, the disk does not
        const rlimit limit{Limit, Limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const std::string missingError = "vexlo: " + missing + ": cannot open: No such file or directory";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string disk = InFolder({c.Disk}, scratch).front();
        fs::remove(disk);
        std::vector<std::string> inputs;
        for (const std::string& argument : c.Arguments)
            if (argument == beach || argument == tiles || argument == missing) inputs.push_back(argument);
        const bool written = c.DiskError.empty();
        for (const bool json : {false, true}) {
            SCOPED_TRACE(json ? "--json" : "text");
            std::vector<std::string> arguments = InFolder(c.Arguments, scratch);
            if (json) arguments.push_back("--json");
            const CliRun run = RunVexlo(arguments, {}, VEXLO_CLI, c.FileSizeLimit ? limited : CliSetting{});
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(fs::exists(disk), written);

            // stderr: each input's line in input order, then the disk's.
            std::vector<std::string> expected;
            for (const std::string& input : inputs)
                expected.push_back(input == missing ? missingError
                                   : written        ? ""
                                                    : "vexlo: " + input + ": not saved: the disk " + disk +
                                                   " was not written");
            std::erase(expected, "");
            if (!written) expected.push_back("vexlo: " + InFolder({c.DiskError}, scratch).front());
            EXPECT_EQ(run.ErrLines(), expected);

            if (!json) {
                for (const std::string& line : run.OutLines())
                    EXPECT_TRUE(written && line.find(missing) == std::string::npos) << line;
                continue;
            }
            const std::vector<std::string> lines = run.OutLines();
            ASSERT_EQ(lines.size(), inputs.size()) << run.Out;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const QJsonObject report =
                    QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
                const bool saved = written && inputs[i] != missing;
                EXPECT_EQ(report["input"].toString().toStdString(), inputs[i]);
                EXPECT_EQ(report["ok"].toBool(), saved) << lines[i];
                EXPECT_EQ(report["disk_name"].isNull(), !saved) << lines[i];
            }
        }
    }
}

// cc1541 lists the disk vexlo wrote with the same names, sizes and free blocks, and finds the
// programs' bytes along the block chains it reports.
TEST(CliDisk, Cc1541ReadsTheDisk) {
    if (!Cc1541Installed()) GTEST_SKIP() << "cc1541 is not installed (Debian package cc1541)";
    ScratchFolder scratch;
    const CliRun run =
        RunVexlo({"convert", Astronaut, PixelArt, Astronaut, "--pack", "--d64", scratch / "pictures.d64",
                  "--disk-name", "vexlo", "--disk-id", "v1", "--quiet"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const ReadDisk ours = ReadDiskFile(scratch.Path() / "pictures.d64");
    const std::string command =
        "cc1541 -v '" + scratch / "pictures.d64" + "' > '" + scratch / "listing.txt" + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes text = ReadBytes(scratch / "listing.txt");
    const Listing listing = ParseCc1541Listing(std::string(text.begin(), text.end()));
    // cc1541 shows PETSCII's letters $41-$5A, upper case on a C64 just switched on, in lower case.
    EXPECT_EQ(listing.Header, "vexlo            v1");
    std::vector<std::tuple<int, std::string, std::string>> expected;
    for (const Entry& entry : ours.Entries) {
        std::string name = entry.Name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        expected.emplace_back(entry.Blocks, name, "prg");
    }
    EXPECT_EQ(listing.Entries, expected);
    EXPECT_EQ(std::get<1>(listing.Entries.at(2)), "astronaut-port-1");
    EXPECT_EQ(listing.BlocksFree, ours.BlocksFree);

    const Bytes image = ReadBytes(scratch / "pictures.d64");
    std::size_t next = 0;
    for (const Entry& entry : ours.Entries) {
        Bytes contents;
        for (int n = 0; n < entry.Blocks && next < listing.Chains.size(); ++n, ++next) {
            const std::uint8_t* data = image.data() + SectorOffset(listing.Chains[next]);
            contents.insert(contents.end(), data + 2, data + (data[0] == 0 ? data[1] + 1 : 256));
        }
        EXPECT_EQ(contents, entry.Contents) << entry.Name;
    }
    EXPECT_EQ(next, listing.Chains.size());
}

} // namespace
} // namespace vexlo::testing
