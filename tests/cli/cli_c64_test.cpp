// vexlo convert's ways onto a C64: --pack writes the packed program, which the test 6502 unpacks to
// the plain program's memory.

#include "cli_support.h"

#include "c64/packed_program.h"
#include "c64/packed_run.h"

#include <algorithm>
#include <memory>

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
            out[i] = run.Out;
        }
        EXPECT_EQ(out[0], out[1]); // the same conversion
        for (const auto& [packed, plain] : c.PackedAndPlain)
            ExpectPackedFrom(scratch.Path() / packed, scratch.Path() / plain);
    }
}

} // namespace
} // namespace vexlo::testing
