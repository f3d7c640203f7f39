// The packed program run on the test 6502 from its SYS address, as BASIC's RUN starts it, until it
// jumps into the plain program: $0800-$7FFF must then hold the plain program byte for byte.

#include "packed_run.h"

#include "c64/packed_program.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using testing::Cpu6502;
using testing::PackedRun;
using testing::PalCyclesPerSecond;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t TwoSeconds = 2 * PalCyclesPerSecond;

// The bytes the unpacker may change below $0800 besides the stack.
const std::set<int> UnpackerZeroPage{0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0xFB, 0xFC, 0xFD, 0xFE};

struct Program {
    std::string Name;
    std::unique_ptr<PrgFile> Plain;
};

std::unique_ptr<PrgFile> PlainOfBank(unsigned seed) {
    auto memory = std::make_unique<C64Memory>();
    std::mt19937 random(seed);
    for (int a = VicBankStart; a < VicBankStart + VicBankSize; ++a)
        (*memory)[a] = static_cast<std::uint8_t>(random());
    return std::make_unique<PrgFile>(MakePrgFile(*memory, 3));
}

std::vector<Program> Programs() {
    std::vector<Program> programs;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VEXLO_FIXTURES) / "golden")) {
        const fs::path prg = entry.path() / "out.prg";
        if (!fs::exists(prg)) continue;
        const Bytes file = testing::ReadBytes(prg);
        auto plain = std::make_unique<PrgFile>();
        std::copy_n(file.begin(), PrgFileSize, plain->begin());
        programs.push_back({entry.path().filename().string(), std::move(plain)});
    }
    std::sort(programs.begin(), programs.end(),
              [](const Program& a, const Program& b) { return a.Name < b.Name; });
    return programs;
}

void ExpectUnpackedExactly(const PrgFile& plain, std::span<const std::uint8_t> file) {
    const PackedRun run = testing::RunPackedProgram(file, 1);
    ASSERT_TRUE(run.Reached) << "stopped at " << run.Cpu->Pc << " after " << run.Cpu->Cycles << " cycles";
    const Cpu6502& cpu = *run.Cpu;
    EXPECT_TRUE(std::equal(plain.begin() + 2, plain.end(), cpu.Memory.begin() + UnpackedStart,
                           cpu.Memory.begin() + UnpackedEnd));
    EXPECT_TRUE(cpu.Flag(Cpu6502::FlagI));
    EXPECT_FALSE(cpu.Flag(Cpu6502::FlagD));

    const int headEnd = static_cast<int>(file.size()) - 2 + PackedPrgLoadAddress; // generous: the whole file
    for (int address = 0; address < 0x10000; ++address) {
        const bool outside = address < UnpackedStart || address >= 0xA000;
        if (outside && cpu.Written[address] && !UnpackerZeroPage.contains(address) && (address >> 8) != 0x01)
            ADD_FAILURE() << "wrote to " << address;
        if (address >= 0xA000 && cpu.Read[address]) ADD_FAILURE() << "read ROM or I/O at " << address;
        if (cpu.Executed[address] && !(address >= PackedPrgSysAddress && address < headEnd) &&
            !(address >= UnpackerStart && address < 0xA000))
            ADD_FAILURE() << "ran code at " << address;
    }

    const PackedRun again = testing::RunPackedProgram(file, 2);
    EXPECT_TRUE(again.Reached);
    EXPECT_EQ(again.Cpu->Cycles, cpu.Cycles);
    EXPECT_TRUE(std::equal(plain.begin() + 2, plain.end(), again.Cpu->Memory.begin() + UnpackedStart,
                           again.Cpu->Memory.begin() + UnpackedEnd));
}

TEST(PackedProgram, BasicLineIsSys2061AndTheEndOfTheProgram) {
    const auto plain = PlainOfBank(1);
    const Bytes file = MakePackedPrg(*plain);
    ASSERT_GT(file.size(), 20u);
    EXPECT_EQ(file[0] | file[1] << 8, PackedPrgLoadAddress);
    const auto at = [&](int address) {
        return file[static_cast<std::size_t>(address - PackedPrgLoadAddress + 2)];
    };
    const int next = at(0x0801) | at(0x0802) << 8;
    EXPECT_EQ(at(0x0803) | at(0x0804) << 8, 10);
    EXPECT_EQ(at(0x0805), 0x9E); // SYS
    std::string digits;
    int address = 0x0806;
    while (at(address) != 0)
        digits += static_cast<char>(at(address++));
    EXPECT_EQ(digits, "2061");
    EXPECT_EQ(std::stoi(digits), PackedPrgSysAddress);
    EXPECT_EQ(next, address + 1); // the link BASIC itself would set after LOAD
    EXPECT_EQ(at(next), 0);       // no second line
    EXPECT_EQ(at(next + 1), 0);
}

// The reference programs, unpacked on the 6502 model, with the sizes and times they take.
TEST(PackedProgram, UnpacksTheReferenceProgramsExactlyInUnderTwoSeconds) {
    const std::vector<Program> programs = Programs();
    ASSERT_FALSE(programs.empty());
    double ratioSum = 0;
    for (const Program& program : programs) {
        SCOPED_TRACE(program.Name);
        const Bytes file = MakePackedPrg(*program.Plain);
        ExpectUnpackedExactly(*program.Plain, file);
        const PackedRun run = testing::RunPackedProgram(file, 3);
        EXPECT_LT(run.Cpu->Cycles, TwoSeconds);
        const double ratio = static_cast<double>(file.size()) / PrgFileSize;
        ratioSum += ratio;
        std::printf("[ figures  ] %-24s %5zu bytes (%4.1f%% of %d), unpacked in %7llu cycles (%.2f s PAL)\n",
                    program.Name.c_str(), file.size(), 100 * ratio, PrgFileSize,
                    static_cast<unsigned long long>(run.Cpu->Cycles),
                    static_cast<double>(run.Cpu->Cycles) / PalCyclesPerSecond);
    }
    EXPECT_LE(ratioSum / static_cast<double>(programs.size()), 0.30);
}

// Pictures that pack badly still unpack: a bank of noise, and a program of noise from end to end,
// whose stream overlaps its own new place while the mover moves it.
TEST(PackedProgram, UnpacksIncompressibleProgramsExactly) {
    const auto noiseBank = PlainOfBank(2);
    ExpectUnpackedExactly(*noiseBank, MakePackedPrg(*noiseBank));

    auto noise = std::make_unique<PrgFile>();
    std::mt19937 random(3);
    for (auto& byte : *noise)
        byte = static_cast<std::uint8_t>(random());
    const Bytes file = MakePackedPrg(*noise);
    EXPECT_LT(file.size(), static_cast<std::size_t>(PackedPrgCapacity));
    ExpectUnpackedExactly(*noise, file);

    auto empty = std::make_unique<C64Memory>();
    const auto emptyPicture = std::make_unique<PrgFile>(MakePrgFile(*empty, 0));
    const Bytes small = MakePackedPrg(*emptyPicture);
    EXPECT_LT(small.size(), 2500u); // mostly the display program
    ExpectUnpackedExactly(*emptyPicture, small);
}

// Read back without running it (vexlo compare does): the plain program, or nothing for bytes that
// are not a whole packed program of ours.
TEST(PackedProgram, UnpackedWithoutRunningIt) {
    const auto plain = PlainOfBank(6);
    const Bytes file = MakePackedPrg(*plain);
    const std::optional<PrgFile> unpacked = UnpackedPrgFile(file);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_TRUE(*unpacked == *plain);
    struct Case {
        const char* What;
        Bytes File;
    };
    Bytes otherHead = file;
    otherHead[4] ^= 1; // the BASIC line
    // A byte of the unpacker changed (built anew: GCC 12 warns falsely of a write into the copy).
    Bytes otherUnpacker(file.begin(), file.end() - 20);
    otherUnpacker.push_back(static_cast<std::uint8_t>(*(file.end() - 20) ^ 0x40));
    otherUnpacker.insert(otherUnpacker.end(), file.end() - 19, file.end());
    Bytes damagedStream = file;
    damagedStream.erase(damagedStream.begin() + 600, damagedStream.begin() + 700);
    const Case cases[] = {
        {"the plain program", Bytes(plain->begin(), plain->end())},
        {"another head", otherHead},
        {"another unpacker", otherUnpacker},
        {"a stream cut in its middle", damagedStream},
        {"the head alone", Bytes(file.begin(), file.begin() + 60)},
        {"nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(UnpackedPrgFile(c.File).has_value()) << c.What;
}

TEST(PackedProgram, BuildRewritesAUsedBufferTheSameWay) {
    const auto first = PlainOfBank(4);
    const auto second = PlainOfBank(5);
    auto work = std::make_unique<PackedPrgWorkspace>();
    auto packed = std::make_unique<PackedPrg>();
    BuildPackedPrg(*first, *work, *packed);
    BuildPackedPrg(*second, *work, *packed);
    const Bytes again = MakePackedPrg(*second);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), packed->File().begin(), packed->File().end()));
}

} // namespace
} // namespace vexlo
