/*
 * Tests Assembler6502 by assembling small programs at a chosen origin and comparing the bytes
 * Finish returns with hand-encoded ones. Labels may be used before they are defined, and their
 * addresses are filled in by the time Finish returns. Further tests pin the relative-branch reach
 * to one signed byte, require a std::logic_error for each kind of misuse, and check that every
 * opcode in the table is unique and decodes back to its own name and mode.
 */
#include "c64/assembler6502.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

namespace vexlo {
namespace {

using enum Mnemonic;
using Bytes = std::vector<std::uint8_t>;

// Any throw from Op, Label or Finish passes through to the caller, so EXPECT_THROW catches it
// whichever step raises it.
Bytes Assemble(int origin, const std::function<void(Assembler6502&)>& program) {
    Assembler6502 a(origin);
    program(a);
    return a.Finish();
}

TEST(Assembler6502, EncodesEachAddressingMode) {
    struct Case {
        const char* listing;
        std::function<void(Assembler6502&)> program;
        Bytes expected;
    };
    const Case cases[] = {
        {"NOP", [](Assembler6502& a) { a.Op(NOP); }, {0xEA}},
        {"LDA #$05", [](Assembler6502& a) { a.Op(LDA, Imm(0x05)); }, {0xA9, 0x05}},
        {"STA $01", [](Assembler6502& a) { a.Op(STA, Zp(0x01)); }, {0x85, 0x01}},
        {"BIT $EA", [](Assembler6502& a) { a.Op(BIT, Zp(0xEA)); }, {0x24, 0xEA}},
        {"STA $D020", [](Assembler6502& a) { a.Op(STA, Abs(0xD020)); }, {0x8D, 0x20, 0xD0}},
        {"CPX $D012", [](Assembler6502& a) { a.Op(CPX, Abs(0xD012)); }, {0xEC, 0x12, 0xD0}},
        {"ASL $D019", [](Assembler6502& a) { a.Op(ASL, Abs(0xD019)); }, {0x0E, 0x19, 0xD0}},
        {"JMP to itself",
         [](Assembler6502& a) {
             // At origin $08B2 the label is the JMP's own address, written little-endian as $B2
             // $08.
             a.Label("Idle");
             a.Op(JMP, Abs("Idle"));
         },
         {0x4C, 0xB2, 0x08}},
        {"backward branch",
         [](Assembler6502& a) {
             // DEX sits at $08B2 and BNE at $08B3. The offset counts from the next instruction:
             // $08B2 - $08B5 = -3, stored as $FD.
             a.Label("Delay");
             a.Op(DEX);
             a.Op(BNE, Rel("Delay"));
         },
         {0xCA, 0xD0, 0xFD}},
        {"forward branch to the next instruction",
         [](Assembler6502& a) {
             // The label is the address right after the branch, so the offset is 0.
             a.Op(BEQ, Rel("Next"));
             a.Label("Next");
             a.Op(NOP);
         },
         {0xF0, 0x00, 0xEA}},
        {"forward label halves and address",
         [](Assembler6502& a) {
             // The code here takes 2 + 2 + 3 = 7 bytes from $08B2, so Target is $08B9: its low
             // byte $B9, its high byte $08, and both for LDY.
             a.Op(LDA, ImmLow("Target"));
             a.Op(LDX, ImmHigh("Target"));
             a.Op(LDY, Abs("Target"));
             a.Label("Target");
         },
         {0xA9, 0xB9, 0xA2, 0x08, 0xAC, 0xB9, 0x08}},
        {"data",
         [](Assembler6502& a) {
             // Text emits one byte per character, as the expected bytes show: "2062" becomes $32
             // $30 $36 $32.
             a.Bytes({0x9E});
             a.Text("2062");
         },
         {0x9E, 0x32, 0x30, 0x36, 0x32}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Assemble(0x08B2, c.program), c.expected) << c.listing;
}

TEST(Assembler6502, BranchReachIsMinus128ToPlus127) {
    // BNE at $1000 is followed by fillBytes one-byte NOPs. Far is then at $1002 + fillBytes, so
    // the offset equals fillBytes: 127 fits as $7F, and 128 throws.
    const auto branchOver = [](int fillBytes) {
        return [fillBytes](Assembler6502& a) {
            a.Op(BNE, Rel("Far"));
            for (int i = 0; i < fillBytes; ++i)
                a.Op(NOP);
            a.Label("Far");
        };
    };
    EXPECT_EQ(Assemble(0x1000, branchOver(127))[1], 0x7F);
    EXPECT_THROW(Assemble(0x1000, branchOver(128)), std::logic_error);

    const auto branchBack = [](int fillBytes) {
        // Far is at $1000 and the branch ends at $1002 + fillBytes, so the offset is -(fillBytes +
        // 2). 126 gives -128 ($80), and 127 would need -129.
        return [fillBytes](Assembler6502& a) {
            a.Label("Far");
            for (int i = 0; i < fillBytes; ++i)
                a.Op(NOP);
            a.Op(BNE, Rel("Far"));
        };
    };
    EXPECT_EQ(Assemble(0x1000, branchBack(126)).back(), 0x80);
    EXPECT_THROW(Assemble(0x1000, branchBack(127)), std::logic_error);
}

TEST(Assembler6502, RejectsMistakes) {
    struct Case {
        const char* mistake;
        std::function<void(Assembler6502&)> program;
    };
    // Each program breaks one rule; every one must end in std::logic_error.
    const Case cases[] = {
        {"no such addressing mode", [](Assembler6502& a) { a.Op(STX, Imm(1)); }},
        {"branch without a label", [](Assembler6502& a) { a.Op(BNE, Abs(0x1000)); }},
        {"immediate too large", [](Assembler6502& a) { a.Op(LDA, Imm(0x100)); }},
        {"address too large", [](Assembler6502& a) { a.Op(STA, Abs(0x10000)); }},
        {"label never defined", [](Assembler6502& a) { a.Op(JMP, Abs("Nowhere")); }},
        {"label defined twice",
         [](Assembler6502& a) {
             a.Label("Twice");
             a.Label("Twice");
         }},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Assemble(0x1000, c.program), std::logic_error) << c.mistake;
    // From $FFFE, "ABC" would need a byte at $10000, past the 64 KB address space, while "AB" ends
    // exactly at $FFFF.
    EXPECT_THROW(Assemble(0xFFFE, [](Assembler6502& a) { a.Text("ABC"); }), std::logic_error);
    EXPECT_NO_THROW(Assemble(0xFFFE, [](Assembler6502& a) { a.Text("AB"); }));
}

// Decoding the display program's bytes relies on every opcode standing for one instruction.
TEST(Assembler6502, OpcodeTableDecodesBothWays) {
    // Set insertion fails on a repeated opcode, which flags two table entries sharing one byte.
    std::set<int> opcodes;
    for (const OpcodeInfo& info : OpcodeTable) {
        EXPECT_TRUE(opcodes.insert(info.Opcode).second) << MnemonicText(info.Name);
        const auto decoded = DecodeOpcode(info.Opcode);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->Name, info.Name);
        EXPECT_EQ(decoded->Mode, info.Mode);
    }
    EXPECT_FALSE(DecodeOpcode(0x00).has_value()); // BRK is not used
}

} // namespace
} // namespace vexlo
