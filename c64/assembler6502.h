#pragma once
// A tiny 6502 assembler for the display program: the instructions and addressing modes it uses,
// labels with forward references, and the NMOS cycle count of each opcode for the timing checks.
//
//   Assembler6502 a(0x081E);
//   a.Label("Wait");
//   a.Op(CPX, Abs(0xD012));   // CPX $D012
//   a.Op(BNE, Rel("Wait"));   // BNE Wait
//   std::vector<std::uint8_t> bytes = a.Finish();

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

// clang-format off
enum class Mnemonic : std::uint8_t {
    AND, ASL, BEQ, BIT, BNE, CLI, CMP, CPX, DEX, INC, JMP, LDA, LDX, LDY,
    NOP, ORA, RTI, SEI, STA, STX, STY, TSX, TXS,
};
// clang-format on

enum class AddressMode : std::uint8_t {
    Implied,   // NOP
    Immediate, // LDA #$05
    ZeroPage,  // STA $01
    Absolute,  // STA $D020, JMP $081E
    Relative,  // BNE label: signed offset from the next instruction
};

struct OpcodeInfo {
    Mnemonic Name;
    AddressMode Mode;
    std::uint8_t Opcode;
    std::uint8_t Cycles; // NMOS 6502; a branch takes 1 more when taken, 2 more when it crosses a page
};

// Every opcode the assembler knows, with its standard NMOS 6502 cycle count. Stores and
// read-modify-writes touch their operand in their last cycle (the write of STA abs is cycle 4),
// and so do the reads of LDA/CMP/CPX abs.
// clang-format off
inline constexpr std::array<OpcodeInfo, 27> OpcodeTable{{
    {Mnemonic::AND, AddressMode::Immediate, 0x29, 2},
    {Mnemonic::ASL, AddressMode::Absolute, 0x0E, 6},
    {Mnemonic::BEQ, AddressMode::Relative, 0xF0, 2},
    {Mnemonic::BIT, AddressMode::ZeroPage, 0x24, 3},
    {Mnemonic::BNE, AddressMode::Relative, 0xD0, 2},
    {Mnemonic::CLI, AddressMode::Implied, 0x58, 2},
    {Mnemonic::CMP, AddressMode::Absolute, 0xCD, 4},
    {Mnemonic::CPX, AddressMode::Absolute, 0xEC, 4},
    {Mnemonic::DEX, AddressMode::Implied, 0xCA, 2},
    {Mnemonic::INC, AddressMode::Absolute, 0xEE, 6},
    {Mnemonic::JMP, AddressMode::Absolute, 0x4C, 3},
    {Mnemonic::LDA, AddressMode::Immediate, 0xA9, 2},
    {Mnemonic::LDA, AddressMode::Absolute, 0xAD, 4},
    {Mnemonic::LDX, AddressMode::Immediate, 0xA2, 2},
    {Mnemonic::LDX, AddressMode::Absolute, 0xAE, 4},
    {Mnemonic::LDY, AddressMode::Immediate, 0xA0, 2},
    {Mnemonic::LDY, AddressMode::Absolute, 0xAC, 4},
    {Mnemonic::NOP, AddressMode::Implied, 0xEA, 2},
    {Mnemonic::ORA, AddressMode::Immediate, 0x09, 2},
    {Mnemonic::RTI, AddressMode::Implied, 0x40, 6},
    {Mnemonic::SEI, AddressMode::Implied, 0x78, 2},
    {Mnemonic::STA, AddressMode::ZeroPage, 0x85, 3},
    {Mnemonic::STA, AddressMode::Absolute, 0x8D, 4},
    {Mnemonic::STX, AddressMode::Absolute, 0x8E, 4},
    {Mnemonic::STY, AddressMode::Absolute, 0x8C, 4},
    {Mnemonic::TSX, AddressMode::Implied, 0xBA, 2},
    {Mnemonic::TXS, AddressMode::Implied, 0x9A, 2},
}};
// clang-format on

constexpr int InstructionLength(AddressMode mode) {
    switch (mode) {
    case AddressMode::Implied:
        return 1;
    case AddressMode::Immediate:
    case AddressMode::ZeroPage:
    case AddressMode::Relative:
        return 2;
    case AddressMode::Absolute:
        return 3;
    }
    return 1;
}

std::optional<OpcodeInfo> FindOpcode(Mnemonic name, AddressMode mode);
std::optional<OpcodeInfo> DecodeOpcode(std::uint8_t opcode);
std::string_view MnemonicText(Mnemonic name); // "LDA"

// What follows the mnemonic: a number, or a label resolved when the program is finished.
struct Operand {
    enum class LabelPart : std::uint8_t { Whole, LowByte, HighByte };
    AddressMode Mode = AddressMode::Implied;
    int Value = 0;
    std::string Label; // empty: Value is the operand
    LabelPart Part = LabelPart::Whole;
};

inline Operand Imm(int value) {
    return {AddressMode::Immediate, value, {}, Operand::LabelPart::Whole};
}
inline Operand ImmLow(std::string_view label) { // #<label
    return {AddressMode::Immediate, 0, std::string(label), Operand::LabelPart::LowByte};
}
inline Operand ImmHigh(std::string_view label) { // #>label
    return {AddressMode::Immediate, 0, std::string(label), Operand::LabelPart::HighByte};
}
inline Operand Zp(int address) {
    return {AddressMode::ZeroPage, address, {}, Operand::LabelPart::Whole};
}
inline Operand Abs(int address) {
    return {AddressMode::Absolute, address, {}, Operand::LabelPart::Whole};
}
inline Operand Abs(std::string_view label) {
    return {AddressMode::Absolute, 0, std::string(label), Operand::LabelPart::Whole};
}
inline Operand Rel(std::string_view label) {
    return {AddressMode::Relative, 0, std::string(label), Operand::LabelPart::Whole};
}

// Emits code and data at consecutive addresses from an origin. Mistakes in the program
// (an unknown instruction, a label defined twice or never, a branch out of reach, an operand
// too large) throw std::logic_error naming the instruction or label.
class Assembler6502 {
  public:
    explicit Assembler6502(int origin);

    int Here() const { return origin_ + static_cast<int>(bytes_.size()); }
    void Label(std::string_view name);
    void Op(Mnemonic name);
    void Op(Mnemonic name, const Operand& operand);
    void Bytes(std::initializer_list<std::uint8_t> data);
    void Text(std::string_view ascii);

    // Resolves the forward references and returns the bytes from the origin on.
    std::vector<std::uint8_t> Finish();
    int LabelAddress(std::string_view name) const;

  private:
    struct Fixup {
        int Offset; // of the operand byte(s) in bytes_
        Operand Ref;
    };
    void Resolve(const Fixup& fixup);

    int origin_;
    std::vector<std::uint8_t> bytes_;
    std::map<std::string, int, std::less<>> labels_;
    std::vector<Fixup> fixups_;
};

} // namespace vexlo
