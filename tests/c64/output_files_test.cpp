/*
 * Checks the viewer .prg builders against fixed layouts and against reference files.
 * PatternedMemory gives each bank byte a value derived from its address and fills the rest with
 * 0xAA, so a byte taken from the wrong place changes the output. BuildPrgFile and
 * BuildFullScreenPrgFile are then checked region by region. MakePrgFile, rebuilt from each
 * reference's raw bank, must reproduce that reference's .prg exactly.
 */
#include "c64/display_program.h"
#include "c64/fullscreen_program.h"
#include "c64/output_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A bank whose every byte tells where it came from, and junk outside it that must not leak in.
std::unique_ptr<C64Memory> PatternedMemory() {
    auto memory = std::make_unique<C64Memory>();
    memory->fill(0xAA);
    for (int address = VicBankStart; address < VicBankStart + VicBankSize; ++address)
        (*memory)[address] = static_cast<std::uint8_t>(address * 7 + (address >> 8));
    return memory;
}

TEST(OutputFiles, PrgLayout) {
    const auto memory = PatternedMemory();
    auto prg = std::make_unique<PrgFile>();
    prg->fill(0x55); // a used buffer: every byte must be rewritten
    BuildPrgFile(*memory, 0x07, *prg);
    const RawFile raw = MakeRawFile(*memory);

    const Bytes start{0x00, 0x08, 0x00, 0x0C, 0x08, 0x0A, 0x00, 0x9E, 0x32, 0x30,
                      0x36, 0x32, 0x00, 0x00, 0x00, 0x00, 0x4C, 0x1E, 0x08};
    EXPECT_EQ(Bytes(prg->begin(), prg->begin() + 19), start);
    // The overlay number lands at offset 25 and offset 26 is cleared. Every other template byte is
    // copied unchanged, as the loop below checks.
    EXPECT_EQ((*prg)[25], 0x07);
    EXPECT_EQ((*prg)[26], 0x00);
    for (int i = 0; i < ViewerTemplateSize; ++i) {
        if (i == 25) continue;
        EXPECT_EQ((*prg)[i], ViewerTemplate()[i]) << i;
    }
    // Offsets 4096 up to 14338 must be zero. The 16384-byte bank then runs from 14338 to the end,
    // since 14338 + 16384 = 30722 = sizeof(PrgFile).
    EXPECT_TRUE(
        std::all_of(prg->begin() + 4096, prg->begin() + 14338, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), prg->begin() + 14338, prg->end()));
    // The raw file must be the 16 KB of memory from $4000, unchanged.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), memory->begin() + 0x4000));
    EXPECT_EQ(ViewerTemplate()[25], 0x0A); // the constant template is not touched
    EXPECT_EQ(sizeof(PrgFile), 30722u);
    EXPECT_EQ(sizeof(RawFile), 16384u);
}

TEST(OutputFiles, FullScreenPrgLayout) {
    const auto memory = PatternedMemory();
    auto prg = std::make_unique<PrgFile>();
    prg->fill(0x55);
    BuildFullScreenPrgFile(*memory, *prg);
    EXPECT_TRUE(std::equal(FullScreenTemplate().begin(), FullScreenTemplate().end(), prg->begin()));
    EXPECT_TRUE(
        std::equal(memory->begin() + 0x4000, memory->begin() + 0x8000, prg->begin() + 14338, prg->end()));
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

int OverlayOfTrace(const fs::path& trace) {
    std::ifstream file(trace);
    std::string line, last;
    while (std::getline(file, line))
        if (!line.empty()) last = line;
    // Takes the number after "overlay " on the last non-empty line of the trace. Any other last
    // line gives -1, which the caller's range check rejects.
    return last.rfind("overlay ", 0) == 0 ? std::stoi(last.substr(8)) : -1;
}

// The reference files were made independently and checked on an emulated PAL C64.
TEST(OutputFiles, MatchTheReferencePrgFiles) {
    int checked = 0;
    // Each fixture folder holding out.prg is one case; folders without it are skipped.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VEXLO_FIXTURES) / "golden")) {
        const fs::path folder = entry.path();
        if (!fs::exists(folder / "out.prg")) continue;
        SCOPED_TRACE(folder.filename().string());
        const Bytes prg = ReadFile(folder / "out.prg");
        const Bytes raw = ReadFile(folder / "out.raw");
        const int overlay = OverlayOfTrace(folder / "trace.txt");
        ASSERT_EQ(prg.size(), std::size_t{PrgFileSize});
        ASSERT_EQ(raw.size(), std::size_t{RawFileSize});
        ASSERT_GE(overlay, 0);
        ASSERT_LE(overlay, 15);

        auto expectedTemplate = ViewerTemplate();
        expectedTemplate[25] = static_cast<std::uint8_t>(overlay);
        EXPECT_TRUE(std::equal(expectedTemplate.begin(), expectedTemplate.end(), prg.begin()));
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), prg.begin() + PrgVicBankOffset));

        auto memory = std::make_unique<C64Memory>();
        // make_unique value-initialises the memory, so everything outside the bank is zero here.
        // The rebuild must still match the reference, so the file may depend only on the bank and
        // the overlay.
        std::copy(raw.begin(), raw.end(), memory->begin() + VicBankStart);
        const auto built =
            std::make_unique<PrgFile>(MakePrgFile(*memory, static_cast<std::uint8_t>(overlay)));
        EXPECT_TRUE(std::equal(built->begin(), built->end(), prg.begin(), prg.end()));
        ++checked;
    }
    // Fails when no fixture was found, so an empty fixture folder cannot pass.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace vexlo
