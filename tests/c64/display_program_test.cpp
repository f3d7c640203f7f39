// The display program checked from its bytes: decoded with the opcode table, its layout, its line
// units and its cycle timing on a PAL C64 (63 cycles per line, cycles numbered 1..63).

#include "c64/assembler6502.h"
#include "c64/display_program.h"
#include "c64/memory_map.h"
#include "program_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexlo {
namespace {

using enum Mnemonic;
using Bytes = std::vector<std::uint8_t>;

constexpr int LineUnitsStart = 0x093F;
constexpr int LineUnitsEnd = 0x115A;
constexpr int VicControl = 0xD011;
constexpr int VicMemory = 0xD018;

// The template as it lies in the C64's memory after LOAD.
const C64Memory& LoadedTemplate() {
    static const C64Memory memory = [] {
        C64Memory loaded{};
        std::copy(ViewerTemplate().begin() + 2, ViewerTemplate().end(), loaded.begin() + PrgLoadAddress);
        return loaded;
    }();
    return memory;
}

std::string Hex(int address) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", address);
    return text;
}

using Instruction = testing::ListedInstruction;
using testing::At;
using testing::LineOf;

std::optional<Instruction> DecodeAt(int address) {
    return testing::DecodeInstruction(LoadedTemplate(), address);
}

Bytes TemplateBytes(int address, std::size_t count) {
    const C64Memory& memory = LoadedTemplate();
    return Bytes(memory.begin() + address, memory.begin() + address + static_cast<long>(count));
}

TEST(ViewerTemplate, BasicStartAndColourBytes) {
    const auto& image = ViewerTemplate();
    const Bytes start{0x00, 0x08, 0x00, 0x0C, 0x08, 0x0A, 0x00, 0x9E, 0x32, 0x30,
                      0x36, 0x32, 0x00, 0x00, 0x00, 0x00, 0x4C, 0x1E, 0x08};
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 19), start);
    EXPECT_EQ(std::string(image.begin() + 19, image.begin() + 24), "vexlo");
    const Bytes colourAndSaveBytes{0x00, 0x0A, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(image.begin() + 24, image.begin() + 32), colourAndSaveBytes);
    EXPECT_TRUE(std::all_of(image.begin() + PrgFileOffset(DisplayProgramEnd), image.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(&ViewerTemplate(), &image); // built once
}

// The program decodes as one run of instructions from $081E to $1187, every branch and jump lands on
// one of them, and each routine begins where the vectors and loops expect it.
TEST(DisplayProgram, InstructionsRunWithoutGapsAndRoutinesSitAtTheirAddresses) {
    std::set<int> starts;
    std::vector<int> targets;
    int address = DisplayProgramStart;
    while (address < DisplayProgramEnd) {
        const auto instruction = DecodeAt(address);
        ASSERT_TRUE(instruction.has_value()) << "no instruction at " << Hex(address);
        starts.insert(address);
        if (instruction->Info.Mode == AddressMode::Relative || instruction->Info.Name == JMP)
            targets.push_back(instruction->Operand);
        address += instruction->Length;
    }
    EXPECT_EQ(address, DisplayProgramEnd);
    for (int target : targets)
        EXPECT_TRUE(starts.contains(target)) << Hex(target);

    struct Routine {
        int Address;
        Bytes Start;
        const char* What;
    };
    const Routine routines[] = {
        {0x080E, {0x4C, 0x1E, 0x08}, "JMP $081E"},
        {0x081A, {0x40}, "RTI for NMI and RESET"},
        {0x086E,
         {0xA9, 0x1A, 0x8D, 0xFA, 0xFF, 0x8D, 0xFC, 0xFF, 0xA9, 0x08, 0x8D, 0xFB, 0xFF, 0x8D, 0xFD, 0xFF},
         "NMI and RESET vectors to $081A"},
        {0x087E, {0xA9, 0xB5, 0x8D, 0xFE, 0xFF, 0xA9, 0x08, 0x8D, 0xFF, 0xFF}, "IRQ vector to $08B5"},
        {0x08B2, {0x4C, 0xB2, 0x08}, "idle loop"},
        {0x08B5,
         {0x8D, 0x1B, 0x08, 0x8E, 0x1C, 0x08, 0x8C, 0x1D, 0x08, 0xA9, 0xE0, 0x8D, 0xFE, 0xFF},
         "first interrupt"},
        {0x08E0,
         {0x9A, 0xA2, 0x08, 0xCA, 0xD0, 0xFD, 0x24, 0xEA, 0xEA, 0xA9, 0x21, 0xCD, 0x12, 0xD0, 0xF0, 0x00},
         "second interrupt: stabilisation"},
        {0x08F0, {0xA9, 0x32, 0x8D, 0x01, 0xD0}, "sprites to row 0"},
        {0x0907,
         {0xAC, 0x18, 0x08, 0xA9, 0x3B, 0xA2, 0x28, 0xEC, 0x12, 0xD0, 0xD0, 0xFB},
         "wait for line 40"},
        {0x0913, {0x8C, 0x20, 0xD0, 0x8D, 0x11, 0xD0}, "border and bitmap mode"},
        {0x0919, {0xA2, 0x30, 0xEC, 0x12, 0xD0, 0xD0, 0xFB}, "wait for line 48"},
        {0x115A, {0xA0, 0x00, 0xA9, 0x7B, 0xA2, 0xE0, 0xEC, 0x12, 0xD0, 0xD0, 0xFB}, "wait for line 224"},
        {0x1165, {0x8C, 0x20, 0xD0, 0x8D, 0x11, 0xD0}, "black border, invalid mode"},
        {0x116B,
         {0xA9, 0xB5, 0x8D, 0xFE, 0xFF, 0xA9, 0x08, 0x8D, 0xFF, 0xFF, 0xA9, 0x20, 0x8D, 0x12, 0xD0,
          0x0E, 0x19, 0xD0, 0xAD, 0x1B, 0x08, 0xAE, 0x1C, 0x08, 0xAC, 0x1D, 0x08, 0x40, 0x40},
         "next frame armed, registers back, RTI, spare RTI at $1187"},
    };
    for (const Routine& routine : routines) {
        EXPECT_TRUE(starts.contains(routine.Address) || routine.Address < DisplayProgramStart)
            << routine.What;
        EXPECT_EQ(TemplateBytes(routine.Address, routine.Start.size()), routine.Start) << routine.What;
    }
}

// One line unit as decoded: its form from its first instruction, and each register write with
// the cycle of the unit in which it happens (stores write in their last cycle).
struct LineUnit {
    int Address = 0;
    int Length = 0;
    char Form = '?';
    int Cycles = 0;
    int D018 = -1, D018Cycle = -1;
    int D011 = -1, D011Cycle = -1;
    int Sprite = -1, SpriteY = -1, SpriteYCycle = -1;
    int Unexpected = 0; // instructions or writes that have no place in a unit
};

std::vector<LineUnit> DecodeLineUnits() {
    std::vector<LineUnit> units;
    int a = -1, x = -1, y = -1;
    int address = LineUnitsStart;
    while (address < LineUnitsEnd) {
        LineUnit unit;
        unit.Address = address;
        while (unit.D011 < 0 && address < LineUnitsEnd) {
            const auto instruction = DecodeAt(address);
            if (!instruction) return units;
            const OpcodeInfo& info = instruction->Info;
            if (unit.Cycles == 0)
                unit.Form = info.Name == LDX ? 'A' : info.Name == LDY ? 'B' : info.Name == STX ? 'C' : '?';
            unit.Cycles += info.Cycles;
            address += instruction->Length;
            const int target = instruction->Operand;
            int stored = -1;
            switch (info.Name) {
            case LDA:
                a = target;
                break;
            case LDX:
                x = target;
                break;
            case LDY:
                y = target;
                break;
            case STA:
                stored = a;
                break;
            case STX:
                stored = x;
                break;
            case STY:
                stored = y;
                break;
            default:
                ++unit.Unexpected;
                break; // nothing else belongs in a unit
            }
            if (stored < 0) continue;
            if (target == VicMemory) {
                unit.D018 = stored;
                unit.D018Cycle = unit.Cycles;
            } else if (target == VicControl) {
                unit.D011 = stored;
                unit.D011Cycle = unit.Cycles;
            } else if (target >= 0xD001 && target <= 0xD00D && target % 2 == 1 && unit.Sprite < 0) {
                unit.Sprite = (target - 0xD001) / 2;
                unit.SpriteY = stored;
                unit.SpriteYCycle = unit.Cycles;
            } else {
                ++unit.Unexpected;
            }
        }
        unit.Length = address - unit.Address;
        units.push_back(unit);
    }
    return units;
}

TEST(DisplayProgram, LineUnitsFillTheirAreaInTheOrderOfTheForms) {
    const std::vector<LineUnit> units = DecodeLineUnits();
    ASSERT_EQ(units.size(), 177u);
    EXPECT_EQ(units.back().Address + units.back().Length, LineUnitsEnd);

    std::string expectedForms;
    for (int row = 0; row < 7; ++row)
        expectedForms += std::string(7, 'A') + "BCBCBCBCBCBCBC";
    expectedForms += std::string(30, 'A');
    std::string forms;
    for (const LineUnit& unit : units)
        forms += unit.Form;
    EXPECT_EQ(forms, expectedForms);

    struct Example {
        int Unit;
        Bytes Code;
    };
    const Example examples[] = {
        {0, {0xA2, 0x47, 0xA0, 0x08, 0xA9, 0x3B, 0x8C, 0x18, 0xD0, 0x8D, 0x11, 0xD0}},
        {7, {0xA0, 0x3B, 0xA9, 0x78, 0x8D, 0x18, 0xD0, 0xA9, 0x3A, 0x8D, 0x11, 0xD0}},
        {8, {0x8E, 0x01, 0xD0, 0xA9, 0x08, 0x8D, 0x18, 0xD0, 0x8C, 0x11, 0xD0}},
        {176, {0xA2, 0xDA, 0xA0, 0x08, 0xA9, 0x3B, 0x8C, 0x18, 0xD0, 0x8D, 0x11, 0xD0}},
    };
    for (const Example& example : examples)
        EXPECT_EQ(TemplateBytes(units[example.Unit].Address, example.Code.size()), example.Code)
            << example.Unit;
}

// Each unit is 14 cycles and ends with its $D011 write, so that on a picture line it runs in
// cycles 9..22 and the bad line it forces starts in cycle 23.
TEST(DisplayProgram, EveryLineUnitTakes14CyclesWithItsWritesInPlace) {
    struct FormTiming {
        char Form;
        int Length, D018Cycle, SpriteYCycle;
    };
    const FormTiming timings[] = {{'A', 12, 10, -1}, {'B', 12, 8, -1}, {'C', 11, 10, 4}};
    const std::vector<LineUnit> units = DecodeLineUnits();
    ASSERT_EQ(units.size(), 177u);
    for (std::size_t u = 0; u < units.size(); ++u) {
        const LineUnit& unit = units[u];
        const auto timing = std::find_if(std::begin(timings), std::end(timings),
                                         [&](const FormTiming& t) { return t.Form == unit.Form; });
        ASSERT_NE(timing, std::end(timings)) << "unit " << u;
        EXPECT_EQ(unit.Cycles, 14) << "unit " << u;
        EXPECT_EQ(unit.D011Cycle, 14) << "unit " << u;
        EXPECT_EQ(unit.Length, timing->Length) << "unit " << u;
        EXPECT_EQ(unit.D018Cycle, timing->D018Cycle) << "unit " << u;
        EXPECT_EQ(unit.SpriteYCycle, timing->SpriteYCycle) << "unit " << u;
        EXPECT_EQ(unit.Unexpected, 0) << "unit " << u;
    }
}

// Unit u = 8..175 runs on raster line 43 + u and shows picture line u - 8.
TEST(DisplayProgram, LineUnitsForceABadLineAndSelectTheLinesScreen) {
    const std::vector<LineUnit> units = DecodeLineUnits();
    ASSERT_EQ(units.size(), 177u);
    for (int u = 8; u <= 175; ++u) {
        const int rasterLine = 43 + u, y = u - 8;
        EXPECT_EQ(units[u].D011, 0x38 | (rasterLine & 7)) << "unit " << u; // bitmap, display on, 25 rows
        EXPECT_EQ(units[u].D018, 0x08 | (y & 7) << 4) << "unit " << u;     // screen y & 7, bitmap $6000
    }
    EXPECT_EQ(units[7].D018, 0x78); // screen 7: line 0 fetches its sprite pointers from there
    EXPECT_EQ(units[176].D018, 0x08);
    EXPECT_EQ(units[176].D011, 0x3B); // line 219, a bad line of screen 0's zeros
}

// Sprite row r is fetched from line 50 + 21r on; its Y moves to row r + 1 must come after that
// and before line 71 + 21r, where the next row starts. Every sprite moves once per row.
TEST(DisplayProgram, SpriteRowsMoveDownBetweenTheirStartLines) {
    const std::vector<LineUnit> units = DecodeLineUnits();
    ASSERT_EQ(units.size(), 177u);
    std::array<int, 7> spriteY{0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32};
    std::set<std::pair<int, int>> moves;
    for (int u = 0; u < 177; ++u) {
        const LineUnit& unit = units[u];
        if (unit.Sprite < 0) continue;
        const int rasterLine = 43 + u;
        const int row = (spriteY[unit.Sprite] - 0x32) / 21;
        EXPECT_EQ(unit.SpriteY, spriteY[unit.Sprite] + 21) << "unit " << u;
        EXPECT_GT(rasterLine, 50 + 21 * row) << "unit " << u;
        EXPECT_LE(rasterLine, 71 + 21 * row) << "unit " << u;
        EXPECT_TRUE(moves.insert({unit.Sprite, row}).second) << "unit " << u;
        spriteY[unit.Sprite] = unit.SpriteY;
    }
    EXPECT_EQ(moves.size(), 49u);
    for (int y : spriteY)
        EXPECT_EQ(y, 0xC5); // the last row at the bottom of the frame
}

// Steps through the loaded program with the cycle table. An absolute read or write happens in the
// instruction's last cycle; $D012 reads the line of that cycle. The VIC-II takes no cycles except
// in Held windows, which delay an instruction that would start in them.
struct TimedCpu {
    struct Write {
        int Address;
        int Value;
        long Clock;
    };

    TimedCpu(int pc, long clock) : Pc(pc), Clock(clock) {}

    int Pc;
    long Clock;
    int A = 0, X = 0, Y = 0;
    bool Zero = false;
    std::vector<std::pair<long, long>> Held;
    std::vector<Write> Writes;

    int Read(int address, long clock) const {
        return address == 0xD012 ? LineOf(clock) & 0xFF : LoadedTemplate()[address];
    }

    // Runs up to (not into) the instruction at stop; false if it meets anything else first.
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
        for (const auto& [from, to] : Held)
            if (Clock >= from && Clock <= to) Clock = to + 1;
        const OpcodeInfo& info = instruction->Info;
        const int operand = instruction->Operand;
        const bool immediate = info.Mode == AddressMode::Immediate;
        int cycles = info.Cycles;
        const long last = Clock + cycles - 1;
        int next = Pc + instruction->Length;
        const auto load = [&](int& reg) {
            reg = immediate ? operand : Read(operand, last);
            Zero = reg == 0;
        };
        switch (info.Name) {
        case LDA:
            load(A);
            break;
        case LDX:
            load(X);
            break;
        case LDY:
            load(Y);
            break;
        case STA:
            Writes.push_back({operand, A, last});
            break;
        case STX:
            Writes.push_back({operand, X, last});
            break;
        case STY:
            Writes.push_back({operand, Y, last});
            break;
        case ASL:
        case INC:
            Writes.push_back({operand, -1, last});
            break;
        case CMP:
            Zero = A == Read(operand, last);
            break;
        case CPX:
            Zero = X == Read(operand, last);
            break;
        case DEX:
            X = (X - 1) & 0xFF;
            Zero = X == 0;
            break;
        case BIT:
            Zero = (A & Read(operand, last)) == 0;
            break;
        case NOP:
        case TXS:
        case TSX:
            break;
        case BNE:
        case BEQ:
            if (Zero == (info.Name == BEQ)) {
                cycles += (operand >> 8) == (next >> 8) ? 1 : 2;
                next = operand;
            }
            break;
        case JMP:
            next = operand;
            break;
        default:
            return false;
        }
        Clock += cycles;
        Pc = next;
        return true;
    }

    std::vector<Write> WritesTo(int address) const {
        std::vector<Write> found;
        for (const Write& write : Writes)
            if (write.Address == address) found.push_back(write);
        return found;
    }
};

TEST(DisplayProgramTiming, StabilisationReachesCycle4OfLine34FromEitherStart) {
    TimedCpu fromStart{0x08E0, 0};
    ASSERT_TRUE(fromStart.RunTo(0x08EB)); // the CMP $D012
    EXPECT_EQ(fromStart.Clock, 50);

    for (int startCycle : {10, 11}) {
        TimedCpu cpu{0x08E0, At(33, startCycle)};
        ASSERT_TRUE(cpu.RunTo(0x08F0));
        EXPECT_EQ(cpu.Clock, At(34, 4)) << "started in cycle " << startCycle;
    }
}

TEST(DisplayProgramTiming, ThirtyOneNopsMake62Cycles) {
    int nops = 0, cycles = 0;
    for (int address = 0x0920; address < LineUnitsStart; ++address) {
        const auto instruction = DecodeAt(address);
        ASSERT_TRUE(instruction.has_value());
        EXPECT_EQ(instruction->Info.Name, NOP);
        ++nops;
        cycles += instruction->Info.Cycles;
    }
    EXPECT_EQ(nops, 31);
    EXPECT_EQ(cycles, 62);
}

// From the stable start in cycle 4 of line 34 to the end of unit 7: the VIC-II takes no cycles
// before line 50's sprite DMA.
TEST(DisplayProgramTiming, TopOfFrameLandsUnit7OnCycle55OfLine50) {
    TimedCpu cpu{0x08F0, At(34, 4)};
    ASSERT_TRUE(cpu.RunTo(LineUnitsStart));
    EXPECT_EQ(cpu.Clock, At(49, 7));
    for (int sprite = 0; sprite < 7; ++sprite) {
        const auto y = cpu.WritesTo(0xD001 + 2 * sprite);
        ASSERT_EQ(y.size(), 1u);
        EXPECT_EQ(y[0].Value, 0x32);
    }
    const auto border = cpu.WritesTo(0xD020);
    ASSERT_EQ(border.size(), 1u);
    EXPECT_EQ(border[0].Clock, At(40, 9));
    EXPECT_EQ(border[0].Value, 0x00);

    ASSERT_TRUE(cpu.RunTo(LineUnitsStart + 8 * 12));
    const long expectedD011[] = {At(40, 13), At(49, 20), At(49, 34), At(49, 48), At(49, 62),
                                 At(50, 13), At(50, 27), At(50, 41), At(50, 55)};
    const auto control = cpu.WritesTo(VicControl);
    ASSERT_EQ(control.size(), std::size(expectedD011));
    for (std::size_t i = 0; i < control.size(); ++i)
        EXPECT_EQ(control[i].Clock, expectedD011[i]) << i;
    EXPECT_EQ(control[0].Value, 0x3B);
    const auto screens = cpu.WritesTo(VicMemory);
    ASSERT_EQ(screens.size(), 8u);
    EXPECT_EQ(screens.back().Value, 0x78);
    EXPECT_EQ(screens.back().Clock, At(50, 49));

    // No bad line in lines 48..50 until unit 7's write: YSCROLL first matches the line in cycle 55.
    int yscroll = -1;
    long firstMatch = -1;
    for (long clock = At(48, 1); clock <= At(50, 63) && firstMatch < 0; ++clock) {
        for (const auto& write : control)
            if (write.Clock == clock) yscroll = write.Value & 7;
        if (yscroll == LineOf(clock) % 8) firstMatch = clock;
    }
    EXPECT_EQ(firstMatch, At(50, 55));
}

// Unit 176 goes on in cycle 55 of line 218, after the last sprite row's DMA; line 219's bad line
// then holds the processor in cycles 12..54.
TEST(DisplayProgramTiming, BottomOfFrameBlanksLine224AndReturnsInCycle49) {
    TimedCpu cpu{LineUnitsEnd - 12, At(218, 55)};
    cpu.Held.push_back({At(219, 12), At(219, 54)});
    ASSERT_TRUE(cpu.RunTo(0x1186));
    EXPECT_EQ(cpu.Clock, At(224, 49)); // the RTI

    struct Expected {
        int Address, Value;
        long Clock;
    };
    const Expected writes[] = {
        {VicMemory, 0x08, At(219, 1)},   {VicControl, 0x3B, At(219, 5)}, {0xD020, 0x00, At(224, 8)},
        {VicControl, 0x7B, At(224, 12)}, {0xFFFE, 0xB5, At(224, 18)},    {0xFFFF, 0x08, At(224, 24)},
        {0xD012, 0x20, At(224, 30)},     {0xD019, -1, At(224, 36)},
    };
    ASSERT_EQ(cpu.Writes.size(), std::size(writes));
    for (std::size_t i = 0; i < cpu.Writes.size(); ++i) {
        EXPECT_EQ(cpu.Writes[i].Address, writes[i].Address) << i;
        EXPECT_EQ(cpu.Writes[i].Value, writes[i].Value) << i;
        EXPECT_EQ(cpu.Writes[i].Clock, writes[i].Clock) << i;
    }
}

} // namespace
} // namespace vexlo
