// The full-screen display program checked from its bytes: its layout, its line units and their
// cycle timing on a PAL C64 (63 cycles per line, cycles numbered 1..63), and the picture the
// VIC-II shows from its video bank.

#include "c64/assembler6502.h"
#include "c64/fullscreen_program.h"
#include "c64/memory_map.h"
#include "c64/shown_picture.h"
#include "program_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexlo {
namespace {

using enum Mnemonic;

constexpr int VicControl = 0xD011;
constexpr int VicMemory = 0xD018;
constexpr int Sprite0Y = 0xD001;

const C64Memory& Loaded() {
    static const C64Memory memory = [] {
        C64Memory loaded{};
        std::copy(FullScreenTemplate().begin() + 2, FullScreenTemplate().end(), loaded.begin() + 0x0800);
        return loaded;
    }();
    return memory;
}

std::optional<testing::ListedInstruction> DecodeAt(int address) {
    return testing::DecodeInstruction(Loaded(), address);
}

TEST(FullScreenProgram, StartsFromBasicAndRunsAsOneSequenceOfInstructions) {
    const auto& image = FullScreenTemplate();
    const std::vector<std::uint8_t> start{0x00, 0x08, 0x00, 0x0C, 0x08, 0x0A, 0x00, 0x9E,
                                          '2',  '0',  '6',  '2',  0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), image.begin()));
    EXPECT_EQ(image[16], 0x4C); // $080E: JMP to the start-up

    std::set<int> starts;
    std::vector<int> targets;
    int address = DecodeAt(0x080E)->Operand;
    while (address < FullScreenProgramEnd) {
        const auto instruction = DecodeAt(address);
        ASSERT_TRUE(instruction.has_value()) << "no instruction at " << address;
        starts.insert(address);
        if (instruction->Info.Mode == AddressMode::Relative || instruction->Info.Name == JMP)
            targets.push_back(instruction->Operand);
        address += instruction->Length;
    }
    EXPECT_EQ(address, FullScreenProgramEnd);
    for (int target : targets)
        EXPECT_TRUE(starts.contains(target)) << target;
    for (int part : {FullScreenTopOfFrame, FullScreenLineUnits, FullScreenBottomOfFrame})
        EXPECT_TRUE(starts.contains(part)) << part;
    EXPECT_LE(FullScreenProgramEnd, VicBankStart);
    EXPECT_TRUE(std::all_of(image.begin() + 2 + FullScreenProgramEnd - 0x0800, image.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
}

using testing::At;
using testing::CycleOf;
using testing::LineOf;

// Steps through the program cycle by cycle. While the VIC-II holds the bus (Held windows: BA low)
// the processor stops at its first read; the writes of a store go on. An absolute read or write
// happens in the instruction's last cycle; $D012 reads the line of that cycle.
struct TimedCpu {
    struct Write {
        int Address;
        int Value;
        long Clock;
    };

    TimedCpu(int pc, long clock) : Pc(pc), Clock(clock) {}

    int Pc;
    long Clock;
    int A = 0, X = 0;
    bool Zero = false;
    std::vector<std::pair<long, long>> Held;
    std::vector<Write> Writes;

    long NextCycle(long clock, bool write) const {
        if (write) return clock;
        for (const auto& [from, to] : Held)
            if (clock >= from && clock <= to) return to + 1;
        return clock;
    }

    bool RunTo(int stop) {
        for (int steps = 0; steps < 100000; ++steps) {
            if (Pc == stop) return true;
            if (!Step()) return false;
        }
        return false;
    }

    bool Step() {
        const auto instruction = DecodeAt(Pc);
        if (!instruction) return false;
        const OpcodeInfo& info = instruction->Info;
        const bool store = info.Name == STA || info.Name == STX;
        int cycles = info.Cycles;
        int next = Pc + instruction->Length;
        const int operand = instruction->Operand;
        // The branch's extra cycle depends on Zero, set by the instruction before.
        if ((info.Name == BNE || info.Name == BEQ) && Zero == (info.Name == BEQ)) {
            ++cycles;
            next = operand;
        }
        long last = -1;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            last = NextCycle(Clock, store && cycle == cycles - 1);
            Clock = last + 1;
        }
        const auto load = [&](int& reg) {
            reg = info.Mode == AddressMode::Immediate ? operand : operand == 0xD012 ? LineOf(last) & 0xFF : 0;
            Zero = reg == 0;
        };
        switch (info.Name) {
        case LDA:
            load(A);
            break;
        case LDX:
            load(X);
            break;
        case STA:
            Writes.push_back({operand, A, last});
            break;
        case STX:
            Writes.push_back({operand, X, last});
            break;
        case CPX:
            Zero = X == (operand == 0xD012 ? LineOf(last) & 0xFF : -1);
            break;
        case NOP:
        case BIT:
        case BNE:
        case BEQ:
            break;
        case JMP:
            next = operand;
            break;
        default:
            return false;
        }
        Pc = next;
        return true;
    }
};

// Line 50: the mask's first DMA (BA low 55..59). Line 51: its ordinary bad line (12..54) and the
// mask's DMA. Lines 52..247: the bad line each unit forces from cycle 15, and the mask's DMA.
std::vector<std::pair<long, long>> VicHolds() {
    std::vector<std::pair<long, long>> held{{At(50, 55), At(50, 59)}, {At(51, 12), At(51, 59)}};
    for (int line = 52; line <= 247; ++line)
        held.push_back({At(line, 15), At(line, 59)});
    for (int line = 248; line <= 259; ++line)
        held.push_back({At(line, 55), At(line, 59)});
    return held;
}

TEST(FullScreenProgramTiming, TopOfFrameReachesTheFirstUnitInCycle60OfLine51) {
    TimedCpu cpu{FullScreenTopOfFrame, At(34, 4)};
    cpu.Held = VicHolds();
    ASSERT_TRUE(cpu.RunTo(FullScreenLineUnits));
    EXPECT_EQ(cpu.Clock, At(51, 12)); // the bad line holds the first unit's first read
    EXPECT_EQ(cpu.NextCycle(cpu.Clock, false), At(51, 60));
    // Screen 0, YSCROLL 3 and the mask's first row are set long before line 51.
    ASSERT_EQ(cpu.Writes.size(), 3u);
    for (const auto& write : cpu.Writes)
        EXPECT_LT(write.Clock, At(48, 1));
    EXPECT_EQ(cpu.Writes[0].Value, 50);
    EXPECT_EQ(cpu.Writes[1].Value, 0x08);
    EXPECT_EQ(cpu.Writes[2].Value, 0x3B);
}

// Every picture line 52..247 gets its screen before its colour reads (cycle 15 on) and a bad line
// forced in cycle 14: one cycle earlier would restart its character line, one later would lose a
// fourth column of colours. The mask moves down a row of 42 lines four times, each move between
// the start of its row's DMA and the start of the next row.
TEST(FullScreenProgramTiming, EveryLineGetsItsScreenAndItsBadLineInCycle14) {
    TimedCpu cpu{FullScreenLineUnits, At(51, 60)};
    cpu.Held = VicHolds();
    ASSERT_TRUE(cpu.RunTo(FullScreenBottomOfFrame));

    std::vector<int> maskMoves;
    int line = 52;
    long screenWrite = -1;
    for (const auto& write : cpu.Writes) {
        if (write.Address == VicMemory) {
            screenWrite = write.Clock;
            EXPECT_EQ(write.Value, 0x08 | ((line - 51) & 7) << 4) << "line " << line;
        } else if (write.Address == VicControl) {
            EXPECT_EQ(write.Clock, At(line, 14)) << "line " << line;
            EXPECT_EQ(write.Value, 0x38 | (line & 7)) << "line " << line;
            EXPECT_GT(screenWrite, At(line - 1, 54)) << "line " << line;
            EXPECT_LT(screenWrite, At(line, 15)) << "line " << line;
            ++line;
        } else if (write.Address == Sprite0Y) {
            const int row = static_cast<int>(maskMoves.size());
            EXPECT_EQ(write.Value, 50 + 42 * (row + 1));
            EXPECT_GT(write.Clock, At(50 + 42 * row, 55));
            EXPECT_LT(write.Clock, At(50 + 42 * (row + 1), 55));
            maskMoves.push_back(LineOf(write.Clock));
        } else {
            ADD_FAILURE() << "write to " << write.Address << " in line " << LineOf(write.Clock) << " cycle "
                          << CycleOf(write.Clock);
        }
    }
    EXPECT_EQ(line, 248);
    EXPECT_EQ(maskMoves.size(), 4u);
    EXPECT_EQ(cpu.NextCycle(cpu.Clock, false), At(247, 60));
}

// Lines 197..199 show the colours of line 196; the 24 pixels at the left are black on every line.
TEST(FullScreenShownPicture, MaskAndTheLastColourLine) {
    C64Memory memory{};
    for (int k = 0; k < 8; ++k)
        std::fill_n(memory.begin() + ScreenStart(k), 1000, static_cast<std::uint8_t>(0x10 * (k + 1) + k));
    std::fill_n(memory.begin() + BitmapStart, 8000, 0xF0);
    struct Case {
        int X, Y, Colour;
    };
    const Case cases[] = {
        {0, 0, 0},     {23, 100, 0},  {24, 0, 1},    {28, 0, 0},   {24, 9, 2},    {31, 9, 1},
        {312, 196, 5}, {312, 199, 5}, {319, 199, 4}, {24, 195, 4}, {200, 197, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownFullScreenColourCode(memory, c.X, c.Y), c.Colour) << c.X << "," << c.Y;
}

} // namespace
} // namespace vexlo
