// The test CPU against known instruction results and timings, and the assembler's opcode table
// against the CPU's.

#include "cpu6502.h"

#include "c64/assembler6502.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pokes = std::vector<std::pair<int, std::uint8_t>>;

// Flag letters to a status byte (bit 5 always set): "NC" = $A1.
std::uint8_t Status(std::string_view flags) {
    // Letters sit at their bit positions. 'B' and '-' are rejected because the CPU never leaves B
    // in P and bit 5 is always set. "DC", for example, gives $29.
    constexpr std::string_view bits = "CZIDB-VN"; // bit 0 to bit 7
    std::uint8_t status = 0x20;
    for (char flag : flags) {
        const std::size_t bit = bits.find(flag);
        // An unknown letter records a non-fatal failure and is skipped, so the case still runs.
        if (bit == std::string_view::npos || flag == 'B' || flag == '-')
            ADD_FAILURE() << "no flag " << flag;
        else
            status |= static_cast<std::uint8_t>(1 << bit);
    }
    return status;
}

// The defaults match a new Cpu6502. Empty Flags means a status of $20.
struct Registers {
    std::uint8_t A = 0, X = 0, Y = 0, S = 0xFF;
    std::string_view Flags = {};
};

// One instruction's setup and expected outcome. Memory pokes go in after the code, and Expected
// lists only the addresses to check.
struct InstructionCase {
    const char* Listing;
    int Origin;
    Bytes Code;
    Registers Before;
    Pokes Memory;
    Registers After;
    int Pc; // after the instruction
    int Cycles;
    Pokes Expected; // memory after it
};

// One instruction each, from the data sheet's tables and the well-known NMOS cases.
// clang-format off
const InstructionCase InstructionCases[] = {
    {"LDA #$00", 0x1000, {0xA9, 0x00}, {.A = 5}, {}, {.Flags = "Z"}, 0x1002, 2, {}},
    {"LDA #$80", 0x1000, {0xA9, 0x80}, {}, {}, {.A = 0x80, .Flags = "N"}, 0x1002, 2, {}},
    {"LDA $20", 0x1000, {0xA5, 0x20}, {}, {{0x20, 0x42}}, {.A = 0x42}, 0x1002, 3, {}},
    {"LDA $F0,X wraps in page 0", 0x1000, {0xB5, 0xF0}, {.X = 0x20}, {{0x10, 0x42}},
     {.A = 0x42, .X = 0x20}, 0x1002, 4, {}},
    {"LDA $2000", 0x1000, {0xAD, 0x00, 0x20}, {}, {{0x2000, 0x01}}, {.A = 0x01}, 0x1003, 4, {}},
    {"LDA $2000,X", 0x1000, {0xBD, 0x00, 0x20}, {.X = 0xFF}, {{0x20FF, 0x07}}, {.A = 0x07, .X = 0xFF}, 0x1003, 4, {}},
    {"LDA $20FF,X crosses a page", 0x1000, {0xBD, 0xFF, 0x20}, {.X = 1}, {{0x2100, 0x07}}, {.A = 0x07, .X = 1},
     0x1003, 5, {}},
    {"LDA $20FF,Y crosses a page", 0x1000, {0xB9, 0xFF, 0x20}, {.Y = 1}, {{0x2100, 0x07}}, {.A = 0x07, .Y = 1},
     0x1003, 5, {}},
    {"LDA ($FE,X) takes its pointer from $FF and $00", 0x1000, {0xA1, 0xFE}, {.X = 1},
     {{0xFF, 0x34}, {0x00, 0x12}, {0x1234, 0x99}}, {.A = 0x99, .X = 1, .Flags = "N"}, 0x1002, 6, {}},
    {"LDA ($20),Y", 0x1000, {0xB1, 0x20}, {.Y = 0x10}, {{0x20, 0x00}, {0x21, 0x30}, {0x3010, 0x55}},
     {.A = 0x55, .Y = 0x10}, 0x1002, 5, {}},
    {"LDA ($20),Y crosses a page", 0x1000, {0xB1, 0x20}, {.Y = 0x10}, {{0x20, 0xF8}, {0x21, 0x30}, {0x3108, 0x55}},
     {.A = 0x55, .Y = 0x10}, 0x1002, 6, {}},
    {"LDX $FF,Y wraps in page 0", 0x1000, {0xB6, 0xFF}, {.Y = 2}, {{0x01, 0x33}}, {.X = 0x33, .Y = 2}, 0x1002, 4, {}},
    {"LDY $20FF,X crosses a page", 0x1000, {0xBC, 0xFF, 0x20}, {.X = 1}, {}, {.X = 1, .Flags = "Z"}, 0x1003, 5, {}},
    {"STA $20FF,X takes 5 either way", 0x1000, {0x9D, 0xFF, 0x20}, {.A = 0x42, .X = 1}, {},
     {.A = 0x42, .X = 1}, 0x1003, 5, {{0x2100, 0x42}}},
    {"STA $2000,Y", 0x1000, {0x99, 0x00, 0x20}, {.A = 0x42, .Y = 1}, {}, {.A = 0x42, .Y = 1}, 0x1003, 5,
     {{0x2001, 0x42}}},
    {"STA ($20),Y takes 6 either way", 0x1000, {0x91, 0x20}, {.A = 0x42}, {{0x20, 0x00}, {0x21, 0x30}},
     {.A = 0x42}, 0x1002, 6, {{0x3000, 0x42}}},
    {"STX $20,Y", 0x1000, {0x96, 0x20}, {.X = 0x11, .Y = 1}, {}, {.X = 0x11, .Y = 1}, 0x1002, 4, {{0x21, 0x11}}},
    {"INC $20FF,X", 0x1000, {0xFE, 0xFF, 0x20}, {.X = 1}, {{0x2100, 0xFF}}, {.X = 1, .Flags = "Z"}, 0x1003, 7,
     {{0x2100, 0x00}}},
    {"DEC $20", 0x1000, {0xC6, 0x20}, {}, {{0x20, 0x00}}, {.Flags = "N"}, 0x1002, 5, {{0x20, 0xFF}}},
    {"ASL A", 0x1000, {0x0A}, {.A = 0x81}, {}, {.A = 0x02, .Flags = "C"}, 0x1001, 2, {}},
    {"LSR $20", 0x1000, {0x46, 0x20}, {}, {{0x20, 0x01}}, {.Flags = "ZC"}, 0x1002, 5, {{0x20, 0x00}}},
    {"ROL A brings the carry in", 0x1000, {0x2A}, {.A = 0x40, .Flags = "C"}, {}, {.A = 0x81, .Flags = "N"}, 0x1001,
     2, {}},
    {"ROR $2000", 0x1000, {0x6E, 0x00, 0x20}, {.Flags = "C"}, {{0x2000, 0x01}}, {.Flags = "NC"}, 0x1003, 6,
     {{0x2000, 0x80}}},
    {"ADC #$50 to $50 overflows", 0x1000, {0x69, 0x50}, {.A = 0x50}, {}, {.A = 0xA0, .Flags = "NV"}, 0x1002, 2, {}},
    {"ADC #$01 to $FF carries", 0x1000, {0x69, 0x01}, {.A = 0xFF}, {}, {.Flags = "ZC"}, 0x1002, 2, {}},
    {"ADC #$FF to $80 with carry", 0x1000, {0x69, 0xFF}, {.A = 0x80, .Flags = "C"}, {}, {.A = 0x80, .Flags = "NC"},
     0x1002, 2, {}},
    {"SBC #$70 from $D0 overflows", 0x1000, {0xE9, 0x70}, {.A = 0xD0, .Flags = "C"}, {}, {.A = 0x60, .Flags = "VC"},
     0x1002, 2, {}},
    {"SBC #$01 from $00 borrows", 0x1000, {0xE9, 0x01}, {.A = 0x00, .Flags = "C"}, {}, {.A = 0xFF, .Flags = "N"},
     0x1002, 2, {}},
    {"SBC $20 with the carry clear takes 1 more", 0x1000, {0xE5, 0x20}, {.A = 0x10}, {{0x20, 0x05}}, {.A = 0x0A, .Flags = "C"},
     0x1002, 3, {}},
    {"ADC decimal 58 + 46 + 1: N and V from the sum before the high digit is adjusted", 0x1000, {0x69, 0x46}, {.A = 0x58, .Flags = "DC"}, {}, {.A = 0x05, .Flags = "NVDC"},
     0x1002, 2, {}},
    {"ADC decimal 99 + 01: Z from the binary sum, N from the unadjusted", 0x1000, {0x69, 0x01},
     {.A = 0x99, .Flags = "D"}, {}, {.A = 0x00, .Flags = "NDC"}, 0x1002, 2, {}},
    {"SBC decimal 12 - 21", 0x1000, {0xE9, 0x21}, {.A = 0x12, .Flags = "DC"}, {}, {.A = 0x91, .Flags = "ND"},
     0x1002, 2, {}},
    {"SBC decimal 46 - 12", 0x1000, {0xE9, 0x12}, {.A = 0x46, .Flags = "DC"}, {}, {.A = 0x34, .Flags = "DC"},
     0x1002, 2, {}},
    {"AND ($20,X)", 0x1000, {0x21, 0x20}, {.A = 0xF0, .X = 2}, {{0x22, 0x00}, {0x23, 0x30}, {0x3000, 0x3C}},
     {.A = 0x30, .X = 2}, 0x1002, 6, {}},
    {"ORA #$0F", 0x1000, {0x09, 0x0F}, {.A = 0xF0}, {}, {.A = 0xFF, .Flags = "N"}, 0x1002, 2, {}},
    {"EOR $1FFF,Y crosses a page", 0x1000, {0x59, 0xFF, 0x1F}, {.A = 0xFF, .Y = 2}, {{0x2001, 0xFF}},
     {.A = 0x00, .Y = 2, .Flags = "Z"}, 0x1003, 5, {}},
    {"CMP #$41 with $40", 0x1000, {0xC9, 0x41}, {.A = 0x40}, {}, {.A = 0x40, .Flags = "N"}, 0x1002, 2, {}},
    {"CMP #$40 with $40", 0x1000, {0xC9, 0x40}, {.A = 0x40}, {}, {.A = 0x40, .Flags = "ZC"}, 0x1002, 2, {}},
    {"CPX $20", 0x1000, {0xE4, 0x20}, {.X = 0x80}, {{0x20, 0x01}}, {.X = 0x80, .Flags = "C"}, 0x1002, 3, {}},
    {"CPY $2000", 0x1000, {0xCC, 0x00, 0x20}, {.Y = 0x01}, {{0x2000, 0x02}}, {.Y = 0x01, .Flags = "N"}, 0x1003, 4,
     {}},
    {"BIT $20 copies bits 7 and 6", 0x1000, {0x24, 0x20}, {.A = 0x01}, {{0x20, 0xC0}}, {.A = 0x01, .Flags = "NVZ"},
     0x1002, 3, {}},
    {"BNE not taken", 0x1000, {0xD0, 0x10}, {.Flags = "Z"}, {}, {.Flags = "Z"}, 0x1002, 2, {}},
    {"BNE taken in the page", 0x1000, {0xD0, 0x10}, {}, {}, {}, 0x1012, 3, {}},
    {"BNE taken into the next page", 0x10F0, {0xD0, 0x10}, {}, {}, {}, 0x1102, 4, {}},
    {"BCS taken back into the page before", 0x1000, {0xB0, 0xFC}, {.Flags = "C"}, {}, {.Flags = "C"}, 0x0FFE, 4, {}},
    {"BEQ taken counts the page from the next instruction", 0x10FE, {0xF0, 0x00}, {.Flags = "Z"}, {},
     {.Flags = "Z"}, 0x1100, 3, {}},
    {"BMI taken", 0x1000, {0x30, 0x02}, {.Flags = "N"}, {}, {.Flags = "N"}, 0x1004, 3, {}},
    {"BVC not taken", 0x1000, {0x50, 0x02}, {.Flags = "V"}, {}, {.Flags = "V"}, 0x1002, 2, {}},
    {"JMP $2000", 0x1000, {0x4C, 0x00, 0x20}, {}, {}, {}, 0x2000, 3, {}},
    {"JMP ($20FF) takes the high byte from $2000", 0x1000, {0x6C, 0xFF, 0x20}, {},
     {{0x20FF, 0x34}, {0x2000, 0x12}, {0x2100, 0x56}}, {}, 0x1234, 5, {}},
    {"JSR pushes the address of its last byte", 0x1000, {0x20, 0x00, 0x20}, {}, {}, {.S = 0xFD}, 0x2000, 6,
     {{0x01FF, 0x10}, {0x01FE, 0x02}}},
    {"RTS returns after it", 0x1000, {0x60}, {.S = 0xFD}, {{0x01FF, 0x20}, {0x01FE, 0x02}}, {}, 0x2003, 6, {}},
    {"RTI restores the status but not B", 0x1000, {0x40}, {.S = 0xFC}, {{0x01FD, 0xFF}, {0x01FE, 0x34}, {0x01FF, 0x12}},
     {.Flags = "NVDIZC"}, 0x1234, 6, {}},
    {"BRK", 0x1000, {0x00, 0xEA}, {.Flags = "C"}, {{0xFFFE, 0x00}, {0xFFFF, 0x30}}, {.S = 0xFC, .Flags = "IC"},
     0x3000, 7, {{0x01FF, 0x10}, {0x01FE, 0x02}, {0x01FD, 0x31}}},
    {"PHA", 0x1000, {0x48}, {.A = 0x42}, {}, {.A = 0x42, .S = 0xFE}, 0x1001, 3, {{0x01FF, 0x42}}},
    {"PHP sets B and bit 5 in the copy", 0x1000, {0x08}, {.Flags = "NC"}, {}, {.S = 0xFE, .Flags = "NC"}, 0x1001, 3,
     {{0x01FF, 0xB1}}},
    {"PLA", 0x1000, {0x68}, {.S = 0xFE}, {{0x01FF, 0x00}}, {.Flags = "Z"}, 0x1001, 4, {}},
    {"PLP", 0x1000, {0x28}, {.S = 0xFE}, {{0x01FF, 0xC3}}, {.Flags = "NVZC"}, 0x1001, 4, {}},
    {"TXS leaves the flags", 0x1000, {0x9A}, {.X = 0x00}, {}, {.S = 0x00}, 0x1001, 2, {}},
    {"TSX sets them", 0x1000, {0xBA}, {.S = 0x80}, {}, {.X = 0x80, .S = 0x80, .Flags = "N"}, 0x1001, 2, {}},
    {"TAY", 0x1000, {0xA8}, {.A = 0x00, .Y = 5}, {}, {.Flags = "Z"}, 0x1001, 2, {}},
    {"DEX wraps", 0x1000, {0xCA}, {}, {}, {.X = 0xFF, .Flags = "N"}, 0x1001, 2, {}},
    {"INY wraps", 0x1000, {0xC8}, {.Y = 0xFF}, {}, {.Flags = "Z"}, 0x1001, 2, {}},
    {"SEC", 0x1000, {0x38}, {}, {}, {.Flags = "C"}, 0x1001, 2, {}},
    {"CLV", 0x1000, {0xB8}, {.Flags = "V"}, {}, {}, 0x1001, 2, {}},
    {"SED", 0x1000, {0xF8}, {}, {}, {.Flags = "D"}, 0x1001, 2, {}},
    {"CLI", 0x1000, {0x58}, {.Flags = "I"}, {}, {}, 0x1001, 2, {}},
    {"NOP", 0x1000, {0xEA}, {}, {}, {}, 0x1001, 2, {}},
};
// clang-format on

TEST(Cpu6502, InstructionResultsAndCycles) {
    // Each case gets a new CPU, so Cycles counts only its own instruction.
    for (const InstructionCase& c : InstructionCases) {
        SCOPED_TRACE(c.Listing);
        // The CPU holds 64 KB of memory and three 65536-bit sets, so it is allocated on the heap.
        auto cpu = std::make_unique<Cpu6502>();
        for (std::size_t i = 0; i < c.Code.size(); ++i)
            cpu->Memory[c.Origin + i] = c.Code[i];
        for (const auto& [address, value] : c.Memory)
            cpu->Memory[address] = value;
        cpu->A = c.Before.A;
        cpu->X = c.Before.X;
        cpu->Y = c.Before.Y;
        cpu->S = c.Before.S;
        cpu->P = Status(c.Before.Flags);
        cpu->Pc = c.Origin;
        // A false Step ends the whole test, skipping the cases after it.
        ASSERT_TRUE(cpu->Step());
        EXPECT_EQ(cpu->A, c.After.A);
        EXPECT_EQ(cpu->X, c.After.X);
        EXPECT_EQ(cpu->Y, c.After.Y);
        EXPECT_EQ(cpu->S, c.After.S);
        // The whole status byte is compared, so an unexpected flag fails as surely as a missing
        // one.
        EXPECT_EQ(cpu->P, Status(c.After.Flags));
        EXPECT_EQ(cpu->Pc, c.Pc);
        EXPECT_EQ(cpu->Cycles, static_cast<std::uint64_t>(c.Cycles));
        for (const auto& [address, value] : c.Expected)
            EXPECT_EQ(cpu->Memory[address], value) << address;
    }
}

// The NOP runs for 2 cycles. The undocumented $02 at $1001 then stops RunUntil with Pc pointing at
// it.
TEST(Cpu6502, StopsOnUndocumentedOpcodes) {
    auto cpu = std::make_unique<Cpu6502>();
    cpu->Memory[0x1000] = 0xEA;
    cpu->Memory[0x1001] = 0x02; // a jam on the real part
    cpu->Pc = 0x1000;
    EXPECT_FALSE(cpu->RunUntil(0x2000, 100));
    EXPECT_EQ(cpu->Pc, 0x1001);
    EXPECT_EQ(cpu->Cycles, 2u);

    int documented = 0;
    for (int opcode = 0; opcode < 256; ++opcode)
        if (CpuOpcodeAt(static_cast<std::uint8_t>(opcode))) ++documented;
    // 151 documented opcodes leave the 105 empty entries the header speaks of.
    EXPECT_EQ(documented, 151);
}

// A counted loop: LDX #5 / loop: DEX / BNE loop = 2 + 4 * (2 + 3) + (2 + 2) cycles.
TEST(Cpu6502, LoopTakesItsCycles) {
    // LDX #5 at $1000, DEX at $1002, BNE back by $FD at $1003, then NOP at $1005. RunUntil stops
    // at $1005 before the NOP runs.
    auto cpu = std::make_unique<Cpu6502>();
    const Bytes code{0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0xEA};
    std::copy(code.begin(), code.end(), cpu->Memory.begin() + 0x1000);
    cpu->Pc = 0x1000;
    ASSERT_TRUE(cpu->RunUntil(0x1005, 1000));
    EXPECT_EQ(cpu->Cycles, 2u + 4 * 5 + 4);
    EXPECT_EQ(cpu->X, 0);
}

// A one-to-one map between the assembler's and the CPU's mode enums. The final return is reached
// only for a value outside the enum.
CpuMode ModelMode(AddressMode mode) {
    switch (mode) {
    case AddressMode::Implied:
        return CpuMode::Implied;
    case AddressMode::Accumulator:
        return CpuMode::Accumulator;
    case AddressMode::Immediate:
        return CpuMode::Immediate;
    case AddressMode::ZeroPage:
        return CpuMode::ZeroPage;
    case AddressMode::ZeroPageX:
        return CpuMode::ZeroPageX;
    case AddressMode::ZeroPageY:
        return CpuMode::ZeroPageY;
    case AddressMode::Absolute:
        return CpuMode::Absolute;
    case AddressMode::AbsoluteX:
        return CpuMode::AbsoluteX;
    case AddressMode::AbsoluteY:
        return CpuMode::AbsoluteY;
    case AddressMode::IndirectX:
        return CpuMode::IndirectX;
    case AddressMode::IndirectY:
        return CpuMode::IndirectY;
    case AddressMode::Indirect:
        return CpuMode::Indirect;
    case AddressMode::Relative:
        return CpuMode::Relative;
    }
    return CpuMode::Implied;
}

// Two tables written apart: the assembler's must agree with the CPU's on every opcode, and hold
// every documented one but BRK.
TEST(Cpu6502, AssemblerOpcodeTableAgrees) {
    std::set<int> assembled;
    for (const OpcodeInfo& info : OpcodeTable) {
        SCOPED_TRACE(std::string(MnemonicText(info.Name)) + " " + std::to_string(info.Opcode));
        const auto model = CpuOpcodeAt(info.Opcode);
        // Every opcode the assembler emits must be documented in the CPU's table. ASSERT ends the
        // test at the first that is not.
        ASSERT_TRUE(model.has_value());
        EXPECT_EQ(CpuOperationName(model->Operation), MnemonicText(info.Name));
        EXPECT_EQ(model->Mode, ModelMode(info.Mode));
        // Only base cycles are compared; the page-penalty flag is not.
        EXPECT_EQ(model->Cycles, info.Cycles);
        EXPECT_EQ(CpuInstructionLength(model->Mode), InstructionLength(info.Mode));
        assembled.insert(info.Opcode);
    }
    // Starts at 1 to skip BRK at $00, which the assembler leaves out.
    for (int opcode = 1; opcode < 256; ++opcode) {
        if (CpuOpcodeAt(static_cast<std::uint8_t>(opcode))) {
            EXPECT_TRUE(assembled.contains(opcode)) << "opcode " << opcode << " missing in the assembler";
        }
    }
}

// The addressing modes the display program does not use, assembled and run.
TEST(Cpu6502, AssembledIndexedAndIndirectModesRun) {
    using enum Mnemonic;
    // The first loop copies Table's four bytes into $40..$43, X counting 3 down to 0. DEX to $FF
    // ends it. The pointer at $20/$21 is then set to $3000.
    Assembler6502 a(0x1000);
    a.Op(LDX, Imm(3));
    a.Label("Copy");
    a.Op(LDA, AbsX("Table")); // abs,X with a label
    a.Op(STA, ZpX(0x40));
    a.Op(DEX);
    a.Op(BPL, Rel("Copy"));
    a.Op(LDA, Imm(0x00));
    a.Op(STA, Zp(0x20));
    a.Op(LDA, Imm(0x30));
    a.Op(STA, Zp(0x21));
    a.Op(LDY, Imm(3));
    a.Label("Store");
    a.Op(LDA, ZpX(0x40 + 1)); // X = $FF: wraps to $40 + 0
    // Overwrites the value just loaded: $0040 + Y reads the copied byte 2 × (Y + 1).
    a.Op(LDA, AbsY(0x0040));
    // The carry is clear and the bytes are even, so ROR halves them exactly and leaves C clear for
    // the next pass. ($20),Y then stores Y + 1 at $3000 + Y.
    a.Op(ROR, Acc());
    a.Op(STA, IndY(0x20));
    a.Op(DEY);
    a.Op(BPL, Rel("Store"));
    // Reads $5000 from $2000/$2001 as poked below. RunUntil stops on arrival, before any byte
    // there runs.
    a.Op(JMP, Ind(0x2000));
    // Placed after the code, so AbsX("Table") above is a forward reference.
    a.Label("Table");
    a.Bytes({0x02, 0x04, 0x06, 0x08});
    const std::vector<std::uint8_t> code = a.Finish();

    auto cpu = std::make_unique<Cpu6502>();
    std::copy(code.begin(), code.end(), cpu->Memory.begin() + 0x1000);
    cpu->Memory[0x2000] = 0x00;
    cpu->Memory[0x2001] = 0x50;
    cpu->Pc = 0x1000;
    // Reaches $5000 only if every loop and the indirect jump ran as assembled.
    ASSERT_TRUE(cpu->RunUntil(0x5000, 10000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cpu->Memory[0x40 + i], 2 * (i + 1));
        EXPECT_EQ(cpu->Memory[0x3000 + i], i + 1);
    }
}

} // namespace
} // namespace vexlo::testing
