// The slideshow program: its display program is the .prg's but for two jumps, and on the test 6502,
// with the KERNAL's LOAD answered from a disk image, it shows every picture of the disk in turn,
// each exactly as its .prg does, moving on when the time is up or a key is pressed.

#include "packed_run.h"
#include "slideshow_run.h"

#include "c64/display_program.h"
#include "c64/fullscreen_program.h"
#include "c64/memory_map.h"
#include "c64/output_files.h"
#include "c64/slideshow_program.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using testing::Cpu6502;
using testing::PalCyclesPerFrame;
using testing::PalCyclesPerSecond;
using testing::SlideshowEvent;
using testing::SlideshowMachine;
using Bytes = std::vector<std::uint8_t>;

constexpr int EntryJump = 0x080E, IdleJump = 0x08B2; // the two JMPs whose addresses differ
const std::set<int> JumpOperands{EntryJump + 1, EntryJump + 2, IdleJump + 1, IdleJump + 2};

PetsciiName Name(const std::string& text) {
    return PetsciiNameFromText(text).Name;
}

std::unique_ptr<PrgFile> GoldenPlain(const std::string& folder) {
    const Bytes file = testing::ReadBytes(fs::path(VEXLO_FIXTURES) / "golden" / folder / "out.prg");
    auto plain = std::make_unique<PrgFile>();
    if (file.size() != plain->size()) {
        ADD_FAILURE() << folder << ": a .prg of " << file.size() << " bytes";
        return plain;
    }
    std::copy(file.begin(), file.end(), plain->begin());
    return plain;
}

// The worst a bank can pack: noise.
std::unique_ptr<PrgFile> NoisePlain(unsigned seed, std::uint8_t overlayColour) {
    auto memory = std::make_unique<C64Memory>();
    std::mt19937 random(seed);
    for (int a = VicBankStart; a < VicBankStart + VicBankSize; ++a)
        (*memory)[a] = static_cast<std::uint8_t>(random());
    return std::make_unique<PrgFile>(MakePrgFile(*memory, overlayColour));
}

struct SlideshowDisk {
    std::unique_ptr<DiskImage> Image = std::make_unique<DiskImage>();
    Bytes Program;
    std::vector<Bytes> Pictures;
};

SlideshowDisk MakeDisk(const std::vector<const PrgFile*>& plains, const std::vector<PetsciiName>& names,
                       int seconds, bool withFullScreen = false) {
    SlideshowDisk disk;
    disk.Program = MakeSlideshowProgram(names, seconds, withFullScreen);
    const auto work = std::make_unique<PackedPrgWorkspace>();
    std::vector<DiskFile> files{{Name("SLIDESHOW"), disk.Program}};
    for (const PrgFile* plain : plains)
        disk.Pictures.push_back(MakeSlideshowPicture(*plain, *work));
    for (std::size_t i = 0; i < plains.size(); ++i)
        files.push_back({names[i], disk.Pictures[i]});
    BuildDiskImage({Name("SHOW"), {'0', '0'}}, files, *disk.Image);
    return disk;
}

// What a picture's .prg leaves in memory once loaded: the display program and the bank, which hold
// the colours, the screens, the bitmap, the sprites and their pointers. The slideshow's memory
// must hold the same, but for the two jump addresses.
::testing::AssertionResult ShowsThePicture(const Cpu6502& cpu, const PrgFile& plain) {
    for (int address = PrgLoadAddress + 1; address < VicBankStart + VicBankSize; ++address) {
        if (address == DisplayProgramEnd) address = VicBankStart;
        if (JumpOperands.contains(address)) continue;
        const std::uint8_t expected = plain[static_cast<std::size_t>(PrgFileOffset(address))];
        if (cpu.Memory[address] != expected)
            return ::testing::AssertionFailure()
                   << "memory at " << address << " is " << int{cpu.Memory[address]} << ", the .prg has "
                   << int{expected};
    }
    return ::testing::AssertionSuccess();
}

TEST(SlideshowProgram, IsThePrgsDisplayProgramButForItsTwoJumps) {
    const std::vector<PetsciiName> names{Name("ONE"), Name("TWO")};
    const Bytes file = MakeSlideshowProgram(names, SlideshowDefaultSeconds);
    ASSERT_EQ(file[0] | file[1] << 8, SlideshowLoadAddress);
    const auto at = [&](int address) {
        return file[static_cast<std::size_t>(address - SlideshowLoadAddress + 2)];
    };
    const int end = SlideshowLoadAddress + static_cast<int>(file.size()) - 2;
    EXPECT_LT(end, SlideshowDriverStart + 0x800);

    // Same bytes at the same addresses: the raster routines take the same cycles at every step,
    // branches across pages included.
    const auto& viewer = ViewerTemplate();
    std::set<int> differing;
    for (int address = SlideshowLoadAddress; address < DisplayProgramEnd; ++address)
        if (at(address) != viewer[static_cast<std::size_t>(PrgFileOffset(address))])
            differing.insert(address);
    EXPECT_TRUE(std::includes(JumpOperands.begin(), JumpOperands.end(), differing.begin(), differing.end()));
    EXPECT_TRUE(differing.contains(EntryJump + 1) || differing.contains(EntryJump + 2));
    EXPECT_TRUE(differing.contains(IdleJump + 1) || differing.contains(IdleJump + 2));

    constexpr std::uint8_t Jmp = 0x4C;
    EXPECT_EQ(at(EntryJump), Jmp);
    EXPECT_EQ(at(EntryJump + 1) | at(EntryJump + 2) << 8, SlideshowDriverStart); // SYS 2062 into the driver
    EXPECT_EQ(at(IdleJump), Jmp);
    const int watch = at(IdleJump + 1) | at(IdleJump + 2) << 8;
    EXPECT_GE(watch, SlideshowDriverStart);
    EXPECT_LT(watch, end);
}

// A picture file read back without a C64 (vexlo compare does): the bank and the overlay colour of
// its .prg; a file of anything else is none.
TEST(SlideshowProgram, PictureFilesReadBackAsTheirPrg) {
    const auto plain = NoisePlain(21, 13);
    const auto work = std::make_unique<PackedPrgWorkspace>();
    const Bytes file = MakeSlideshowPicture(*plain, *work);
    const std::optional<LoadedPrg> shown = LoadSlideshowPicture(file);
    const std::optional<LoadedPrg> fromPrg = LoadPrgFile(*plain);
    ASSERT_TRUE(shown.has_value());
    ASSERT_TRUE(fromPrg.has_value());
    EXPECT_EQ(shown->OverlayColour, 13);
    EXPECT_TRUE(std::equal(shown->Memory.begin() + VicBankStart,
                           shown->Memory.begin() + VicBankStart + VicBankSize,
                           fromPrg->Memory.begin() + VicBankStart));
    Bytes cut(file.begin(), file.end() - 10);
    Bytes elsewhere = file;
    elsewhere[1] = 0x90;
    for (const Bytes& other : {cut, elsewhere, Bytes(plain->begin(), plain->end()), Bytes{0x00, 0x80}})
        EXPECT_FALSE(LoadSlideshowPicture(other).has_value());
}

TEST(SlideshowProgram, RefusesWhatItCannotShow) {
    const std::vector<PetsciiName> most(SlideshowMaxPictures, Name("PICTURE"));
    EXPECT_LT(MakeSlideshowProgram(most, SlideshowMaxSeconds).size() + SlideshowLoadAddress,
              static_cast<std::size_t>(SlideshowDriverLimit));
    const std::vector<PetsciiName> tooMany(SlideshowMaxPictures + 1, Name("PICTURE"));
    EXPECT_THROW(MakeSlideshowProgram(tooMany, 8), std::invalid_argument);
    EXPECT_THROW(MakeSlideshowProgram({}, 8), std::invalid_argument);
    const std::vector<PetsciiName> one{Name("ONE")};
    EXPECT_THROW(MakeSlideshowProgram(one, SlideshowMinSeconds - 1), std::invalid_argument);
    EXPECT_THROW(MakeSlideshowProgram(one, SlideshowMaxSeconds + 1), std::invalid_argument);
    const std::vector<PetsciiName> unnamed{PetsciiName{}};
    EXPECT_THROW(MakeSlideshowProgram(unnamed, 8), std::invalid_argument);
}

// Three pictures, one of them noise (the largest file there can be), shown one second each:
// each loads from the drive in $BA, unpacks to exactly its .prg's memory and starts the display;
// time and a fresh key press move on, a key still held does not, and after the last comes the first.
TEST(SlideshowProgram, ShowsEveryPictureInTurnExactlyAsItsPrgAndStartsAgain) {
    const auto astronaut = GoldenPlain("astronaut-ordered2");
    const auto noise = NoisePlain(7, 13);
    const auto tiles = GoldenPlain("tiles-custom-rgb");
    const std::vector<const PrgFile*> plains{astronaut.get(), noise.get(), tiles.get()};
    const std::vector<PetsciiName> names{Name("ASTRONAUT"), Name("NOISE"), Name("TILES")};
    constexpr int Seconds = 1;
    const SlideshowDisk disk = MakeDisk(plains, names, Seconds);

    SlideshowMachine machine(*disk.Image, 9, 1);
    Cpu6502& cpu = machine.Cpu();
    const auto expectLoad = [&](std::size_t index, std::uint64_t within) {
        SCOPED_TRACE("picture " + std::to_string(index));
        ASSERT_EQ(machine.RunUntilEvent(cpu.Cycles + within), SlideshowEvent::Loaded);
        EXPECT_EQ(machine.Loads.back(), PetsciiNameText(names[index]));
        EXPECT_EQ(machine.LoadDevice, 9);
        EXPECT_EQ(machine.LoadSecondaryAddress, 0);
        ASSERT_TRUE(machine.LoadFound);
        EXPECT_EQ(machine.LastLoadStart, SlideshowPictureAddress);
        EXPECT_LE(machine.LastLoadEnd, 0xD000);
    };
    std::uint64_t shownAt = 0;
    const auto expectShown = [&](std::size_t index) {
        SCOPED_TRACE("picture " + std::to_string(index));
        const std::uint64_t loaded = cpu.Cycles;
        ASSERT_EQ(machine.RunUntilEvent(cpu.Cycles + 2 * PalCyclesPerSecond), SlideshowEvent::DisplayStarted);
        shownAt = cpu.Cycles;
        EXPECT_TRUE(ShowsThePicture(cpu, *plains[index]));
        std::printf(
            "[ figures  ] %-10s file %5zu bytes (%2d blocks), unpacked in %7llu cycles (%.2f s PAL)\n",
            PetsciiNameText(names[index]).c_str(), disk.Pictures[index].size(),
            BlocksOfFile(disk.Pictures[index].size()), static_cast<unsigned long long>(shownAt - loaded),
            static_cast<double>(shownAt - loaded) / PalCyclesPerSecond);
    };
    const auto framesShown = [&] { return (machine.LoadCalledAt - shownAt) / PalCyclesPerFrame; };

    expectLoad(0, PalCyclesPerSecond);
    expectShown(0);
    // No key: the time runs out after Seconds * 50 frames.
    expectLoad(1, 3 * PalCyclesPerSecond);
    EXPECT_GE(framesShown(), Seconds * SlideshowFramesPerSecond - 1u);
    EXPECT_LE(framesShown(), Seconds * SlideshowFramesPerSecond + 1u);
    EXPECT_LE(machine.LongestInstruction, 6); // the first raster interrupt starts at most 3 cycles later
    expectShown(1);

    // The key that moved on is still held: it does not count until it has been let go.
    machine.KeyDown = true;
    EXPECT_EQ(machine.RunUntilEvent(shownAt + 20 * PalCyclesPerFrame), SlideshowEvent::Limit);
    machine.KeyDown = false;
    EXPECT_EQ(machine.RunUntilEvent(cpu.Cycles + 2 * PalCyclesPerFrame), SlideshowEvent::Limit);
    machine.KeyDown = true;
    const std::uint64_t pressed = cpu.Cycles;
    expectLoad(2, 2 * PalCyclesPerFrame);
    EXPECT_LT(machine.LoadCalledAt - pressed, PalCyclesPerFrame + 1000);
    machine.KeyDown = false;
    expectShown(2);
    expectLoad(0, 3 * PalCyclesPerSecond); // after the last, the first
    expectShown(0);                        // nothing of the pictures before it is left
    EXPECT_EQ(machine.Loads, (std::vector<std::string>{"ASTRONAUT", "NOISE", "TILES", "ASTRONAUT"}));
}

// Overlay and full-screen pictures on one disk: each starts its own display program with its bank
// unpacked, and an overlay picture after a full-screen one has the mask's stretch cleared.
TEST(SlideshowProgram, ShowsOverlayAndFullScreenPicturesInTurn) {
    const auto astronaut = GoldenPlain("astronaut-ordered2");
    auto fullScreen = std::make_unique<PrgFile>();
    {
        auto memory = std::make_unique<C64Memory>();
        std::mt19937 random(3);
        for (int a = VicBankStart; a < VicBankStart + VicBankSize; ++a)
            (*memory)[a] = static_cast<std::uint8_t>(random());
        SetFullScreenMask(*memory);
        BuildFullScreenPrgFile(*memory, *fullScreen);
    }
    EXPECT_TRUE(IsFullScreenPrg(*fullScreen));
    EXPECT_FALSE(IsFullScreenPrg(*astronaut));
    const std::vector<const PrgFile*> plains{astronaut.get(), fullScreen.get()};
    const std::vector<PetsciiName> names{Name("ASTRONAUT"), Name("FULL")};
    const SlideshowDisk disk = MakeDisk(plains, names, 1, true);
    EXPECT_EQ(disk.Pictures[1][2], 0);
    EXPECT_EQ(disk.Pictures[1][3], SlideshowFullScreenMark);
    // Without full-screen pictures the program is the overlay slideshow's, byte for byte.
    EXPECT_EQ(MakeSlideshowProgram(names, 1, false), MakeSlideshowProgram(names, 1));

    SlideshowMachine machine(*disk.Image, 8, 2);
    Cpu6502& cpu = machine.Cpu();
    for (const std::size_t index : {0u, 1u, 0u}) {
        SCOPED_TRACE("picture " + std::to_string(index));
        ASSERT_EQ(machine.RunUntilEvent(cpu.Cycles + 3 * PalCyclesPerSecond), SlideshowEvent::Loaded);
        ASSERT_EQ(machine.RunUntilEvent(cpu.Cycles + 2 * PalCyclesPerSecond), SlideshowEvent::DisplayStarted);
        const PrgFile& plain = *plains[index];
        EXPECT_TRUE(
            std::equal(plain.begin() + PrgVicBankOffset, plain.end(), cpu.Memory.begin() + VicBankStart));
        if (index == 0) {
            EXPECT_EQ(cpu.Pc, DisplayProgramStart);
            EXPECT_EQ(cpu.Memory[0xD017], 0); // the full-screen start-up set it; cleared before this one
        } else {
            EXPECT_EQ(cpu.Pc, SlideshowFullScreenDisplay + FullScreenStartOffset);
        }
    }
}

// A drive that finds none of the files: each is tried once, then BASIC comes back.
TEST(SlideshowProgram, GoesBackToBasicWhenNoPictureOfARoundLoads) {
    const auto astronaut = GoldenPlain("astronaut-ordered2");
    const std::vector<PetsciiName> names{Name("A"), Name("B"), Name("C")};
    const SlideshowDisk disk = MakeDisk({astronaut.get(), astronaut.get(), astronaut.get()}, names, 8);
    SlideshowMachine machine(*disk.Image, 3, 2); // $BA = 3, the screen: the drive is 8
    machine.FailEveryLoad = true;
    SlideshowEvent event;
    while ((event = machine.RunUntilEvent(machine.Cpu().Cycles + PalCyclesPerSecond)) ==
           SlideshowEvent::Loaded)
        EXPECT_EQ(machine.LoadDevice, 8);
    EXPECT_EQ(event, SlideshowEvent::BackToBasic);
    EXPECT_EQ(machine.Loads, (std::vector<std::string>{"A", "B", "C"}));
}

} // namespace
} // namespace vexlo
