#pragma once
// A tiny 6502 assembler for the display program and the unpacker of the packed program: every
// documented instruction but BRK, labels with forward references, and the NMOS cycle count of each
// opcode for the timing checks.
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
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX, CPY,
    DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP,
    ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
};
// clang-format on

enum class AddressMode : std::uint8_t {
    Implied,     // NOP
    Accumulator, // ROL A
    Immediate,   // LDA #$05
    ZeroPage,    // STA $01
    ZeroPageX,   // LDA $10,X
    ZeroPageY,   // LDX $10,Y
    Absolute,    // STA $D020, JMP $081E
    AbsoluteX,   // LDA $0400,X
    AbsoluteY,   // STA $0400,Y
    IndirectX,   // LDA ($10,X)
    IndirectY,   // LDA ($10),Y
    Indirect,    // JMP ($0314)
    Relative,    // BNE label: signed offset from the next instruction
};

struct OpcodeInfo {
    Mnemonic Name;
    AddressMode Mode;
    std::uint8_t Opcode;
    std::uint8_t Cycles; // NMOS 6502, before the penalties below
};

// Every documented NMOS 6502 instruction except BRK, which no program of ours contains (a zero byte
// met while decoding is a mistake), with its cycle count. On top of it: an indexed read (abs,X,
// abs,Y, (zp),Y) takes 1 more when the indexed address lies in another page than the base; a
// branch 1 more when taken and 2 more when it lands in another page than the next instruction.
// Stores and read-modify-writes touch their operand in their last cycle (the write of STA abs is
// cycle 4), and so do the reads of LDA/CMP/CPX abs.
// clang-format off
inline constexpr std::array<OpcodeInfo, 150> OpcodeTable{{
    {Mnemonic::ADC, AddressMode::Immediate, 0x69, 2},
    {Mnemonic::ADC, AddressMode::ZeroPage, 0x65, 3},
    {Mnemonic::ADC, AddressMode::ZeroPageX, 0x75, 4},
    {Mnemonic::ADC, AddressMode::Absolute, 0x6D, 4},
    {Mnemonic::ADC, AddressMode::AbsoluteX, 0x7D, 4},
    {Mnemonic::ADC, AddressMode::AbsoluteY, 0x79, 4},
    {Mnemonic::ADC, AddressMode::IndirectX, 0x61, 6},
    {Mnemonic::ADC, AddressMode::IndirectY, 0x71, 5},
    {Mnemonic::AND, AddressMode::Immediate, 0x29, 2},
    {Mnemonic::AND, AddressMode::ZeroPage, 0x25, 3},
    {Mnemonic::AND, AddressMode::ZeroPageX, 0x35, 4},
    {Mnemonic::AND, AddressMode::Absolute, 0x2D, 4},
    {Mnemonic::AND, AddressMode::AbsoluteX, 0x3D, 4},
    {Mnemonic::AND, AddressMode::AbsoluteY, 0x39, 4},
    {Mnemonic::AND, AddressMode::IndirectX, 0x21, 6},
    {Mnemonic::AND, AddressMode::IndirectY, 0x31, 5},
    {Mnemonic::ASL, AddressMode::Accumulator, 0x0A, 2},
    {Mnemonic::ASL, AddressMode::ZeroPage, 0x06, 5},
    {Mnemonic::ASL, AddressMode::ZeroPageX, 0x16, 6},
    {Mnemonic::ASL, AddressMode::Absolute, 0x0E, 6},
    {Mnemonic::ASL, AddressMode::AbsoluteX, 0x1E, 7},
    {Mnemonic::BCC, AddressMode::Relative, 0x90, 2},
    {Mnemonic::BCS, AddressMode::Relative, 0xB0, 2},
    {Mnemonic::BEQ, AddressMode::Relative, 0xF0, 2},
    {Mnemonic::BMI, AddressMode::Relative, 0x30, 2},
    {Mnemonic::BNE, AddressMode::Relative, 0xD0, 2},
    {Mnemonic::BPL, AddressMode::Relative, 0x10, 2},
    {Mnemonic::BVC, AddressMode::Relative, 0x50, 2},
    {Mnemonic::BVS, AddressMode::Relative, 0x70, 2},
    {Mnemonic::BIT, AddressMode::ZeroPage, 0x24, 3},
    {Mnemonic::BIT, AddressMode::Absolute, 0x2C, 4},
    {Mnemonic::CLC, AddressMode::Implied, 0x18, 2},
    {Mnemonic::CLD, AddressMode::Implied, 0xD8, 2},
    {Mnemonic::CLI, AddressMode::Implied, 0x58, 2},
    {Mnemonic::CLV, AddressMode::Implied, 0xB8, 2},
    {Mnemonic::CMP, AddressMode::Immediate, 0xC9, 2},
    {Mnemonic::CMP, AddressMode::ZeroPage, 0xC5, 3},
    {Mnemonic::CMP, AddressMode::ZeroPageX, 0xD5, 4},
    {Mnemonic::CMP, AddressMode::Absolute, 0xCD, 4},
    {Mnemonic::CMP, AddressMode::AbsoluteX, 0xDD, 4},
    {Mnemonic::CMP, AddressMode::AbsoluteY, 0xD9, 4},
    {Mnemonic::CMP, AddressMode::IndirectX, 0xC1, 6},
    {Mnemonic::CMP, AddressMode::IndirectY, 0xD1, 5},
    {Mnemonic::CPX, AddressMode::Immediate, 0xE0, 2},
    {Mnemonic::CPX, AddressMode::ZeroPage, 0xE4, 3},
    {Mnemonic::CPX, AddressMode::Absolute, 0xEC, 4},
    {Mnemonic::CPY, AddressMode::Immediate, 0xC0, 2},
    {Mnemonic::CPY, AddressMode::ZeroPage, 0xC4, 3},
    {Mnemonic::CPY, AddressMode::Absolute, 0xCC, 4},
    {Mnemonic::DEC, AddressMode::ZeroPage, 0xC6, 5},
    {Mnemonic::DEC, AddressMode::ZeroPageX, 0xD6, 6},
    {Mnemonic::DEC, AddressMode::Absolute, 0xCE, 6},
    {Mnemonic::DEC, AddressMode::AbsoluteX, 0xDE, 7},
    {Mnemonic::DEX, AddressMode::Implied, 0xCA, 2},
    {Mnemonic::DEY, AddressMode::Implied, 0x88, 2},
    {Mnemonic::EOR, AddressMode::Immediate, 0x49, 2},
    {Mnemonic::EOR, AddressMode::ZeroPage, 0x45, 3},
    {Mnemonic::EOR, AddressMode::ZeroPageX, 0x55, 4},
    {Mnemonic::EOR, AddressMode::Absolute, 0x4D, 4},
    {Mnemonic::EOR, AddressMode::AbsoluteX, 0x5D, 4},
    {Mnemonic::EOR, AddressMode::AbsoluteY, 0x59, 4},
    {Mnemonic::EOR, AddressMode::IndirectX, 0x41, 6},
    {Mnemonic::EOR, AddressMode::IndirectY, 0x51, 5},
    {Mnemonic::INC, AddressMode::ZeroPage, 0xE6, 5},
    {Mnemonic::INC, AddressMode::ZeroPageX, 0xF6, 6},
    {Mnemonic::INC, AddressMode::Absolute, 0xEE, 6},
    {Mnemonic::INC, AddressMode::AbsoluteX, 0xFE, 7},
    {Mnemonic::INX, AddressMode::Implied, 0xE8, 2},
    {Mnemonic::INY, AddressMode::Implied, 0xC8, 2},
    {Mnemonic::JMP, AddressMode::Absolute, 0x4C, 3},
    {Mnemonic::JMP, AddressMode::Indirect, 0x6C, 5},
    {Mnemonic::JSR, AddressMode::Absolute, 0x20, 6},
    {Mnemonic::LDA, AddressMode::Immediate, 0xA9, 2},
    {Mnemonic::LDA, AddressMode::ZeroPage, 0xA5, 3},
    {Mnemonic::LDA, AddressMode::ZeroPageX, 0xB5, 4},
    {Mnemonic::LDA, AddressMode::Absolute, 0xAD, 4},
    {Mnemonic::LDA, AddressMode::AbsoluteX, 0xBD, 4},
    {Mnemonic::LDA, AddressMode::AbsoluteY, 0xB9, 4},
    {Mnemonic::LDA, AddressMode::IndirectX, 0xA1, 6},
    {Mnemonic::LDA, AddressMode::IndirectY, 0xB1, 5},
    {Mnemonic::LDX, AddressMode::Immediate, 0xA2, 2},
    {Mnemonic::LDX, AddressMode::ZeroPage, 0xA6, 3},
    {Mnemonic::LDX, AddressMode::ZeroPageY, 0xB6, 4},
    {Mnemonic::LDX, AddressMode::Absolute, 0xAE, 4},
    {Mnemonic::LDX, AddressMode::AbsoluteY, 0xBE, 4},
    {Mnemonic::LDY, AddressMode::Immediate, 0xA0, 2},
    {Mnemonic::LDY, AddressMode::ZeroPage, 0xA4, 3},
    {Mnemonic::LDY, AddressMode::ZeroPageX, 0xB4, 4},
    {Mnemonic::LDY, AddressMode::Absolute, 0xAC, 4},
    {Mnemonic::LDY, AddressMode::AbsoluteX, 0xBC, 4},
    {Mnemonic::LSR, AddressMode::Accumulator, 0x4A, 2},
    {Mnemonic::LSR, AddressMode::ZeroPage, 0x46, 5},
    {Mnemonic::LSR, AddressMode::ZeroPageX, 0x56, 6},
    {Mnemonic::LSR, AddressMode::Absolute, 0x4E, 6},
    {Mnemonic::LSR, AddressMode::AbsoluteX, 0x5E, 7},
    {Mnemonic::NOP, AddressMode::Implied, 0xEA, 2},
    {Mnemonic::ORA, AddressMode::Immediate, 0x09, 2},
    {Mnemonic::ORA, AddressMode::ZeroPage, 0x05, 3},
    {Mnemonic::ORA, AddressMode::ZeroPageX, 0x15, 4},
    {Mnemonic::ORA, AddressMode::Absolute, 0x0D, 4},
    {Mnemonic::ORA, AddressMode::AbsoluteX, 0x1D, 4},
    {Mnemonic::ORA, AddressMode::AbsoluteY, 0x19, 4},
    {Mnemonic::ORA, AddressMode::IndirectX, 0x01, 6},
    {Mnemonic::ORA, AddressMode::IndirectY, 0x11, 5},
    {Mnemonic::PHA, AddressMode::Implied, 0x48, 3},
    {Mnemonic::PHP, AddressMode::Implied, 0x08, 3},
    {Mnemonic::PLA, AddressMode::Implied, 0x68, 4},
    {Mnemonic::PLP, AddressMode::Implied, 0x28, 4},
    {Mnemonic::ROL, AddressMode::Accumulator, 0x2A, 2},
    {Mnemonic::ROL, AddressMode::ZeroPage, 0x26, 5},
    {Mnemonic::ROL, AddressMode::ZeroPageX, 0x36, 6},
    {Mnemonic::ROL, AddressMode::Absolute, 0x2E, 6},
    {Mnemonic::ROL, AddressMode::AbsoluteX, 0x3E, 7},
    {Mnemonic::ROR, AddressMode::Accumulator, 0x6A, 2},
    {Mnemonic::ROR, AddressMode::ZeroPage, 0x66, 5},
    {Mnemonic::ROR, AddressMode::ZeroPageX, 0x76, 6},
    {Mnemonic::ROR, AddressMode::Absolute, 0x6E, 6},
    {Mnemonic::ROR, AddressMode::AbsoluteX, 0x7E, 7},
    {Mnemonic::RTI, AddressMode::Implied, 0x40, 6},
    {Mnemonic::RTS, AddressMode::Implied, 0x60, 6},
    {Mnemonic::SBC, AddressMode::Immediate, 0xE9, 2},
    {Mnemonic::SBC, AddressMode::ZeroPage, 0xE5, 3},
    {Mnemonic::SBC, AddressMode::ZeroPageX, 0xF5, 4},
    {Mnemonic::SBC, AddressMode::Absolute, 0xED, 4},
    {Mnemonic::SBC, AddressMode::AbsoluteX, 0xFD, 4},
    {Mnemonic::SBC, AddressMode::AbsoluteY, 0xF9, 4},
    {Mnemonic::SBC, AddressMode::IndirectX, 0xE1, 6},
    {Mnemonic::SBC, AddressMode::IndirectY, 0xF1, 5},
    {Mnemonic::SEC, AddressMode::Implied, 0x38, 2},
    {Mnemonic::SED, AddressMode::Implied, 0xF8, 2},
    {Mnemonic::SEI, AddressMode::Implied, 0x78, 2},
    {Mnemonic::STA, AddressMode::ZeroPage, 0x85, 3},
    {Mnemonic::STA, AddressMode::ZeroPageX, 0x95, 4},
    {Mnemonic::STA, AddressMode::Absolute, 0x8D, 4},
    {Mnemonic::STA, AddressMode::AbsoluteX, 0x9D, 5},
    {Mnemonic::STA, AddressMode::AbsoluteY, 0x99, 5},
    {Mnemonic::STA, AddressMode::IndirectX, 0x81, 6},
    {Mnemonic::STA, AddressMode::IndirectY, 0x91, 6},
    {Mnemonic::STX, AddressMode::ZeroPage, 0x86, 3},
    {Mnemonic::STX, AddressMode::ZeroPageY, 0x96, 4},
    {Mnemonic::STX, AddressMode::Absolute, 0x8E, 4},
    {Mnemonic::STY, AddressMode::ZeroPage, 0x84, 3},
    {Mnemonic::STY, AddressMode::ZeroPageX, 0x94, 4},
    {Mnemonic::STY, AddressMode::Absolute, 0x8C, 4},
    {Mnemonic::TAX, AddressMode::Implied, 0xAA, 2},
    {Mnemonic::TAY, AddressMode::Implied, 0xA8, 2},
    {Mnemonic::TSX, AddressMode::Implied, 0xBA, 2},
    {Mnemonic::TXA, AddressMode::Implied, 0x8A, 2},
    {Mnemonic::TXS, AddressMode::Implied, 0x9A, 2},
    {Mnemonic::TYA, AddressMode::Implied, 0x98, 2},
}};
// clang-format on

constexpr int InstructionLength(AddressMode mode) {
    switch (mode) {
    case AddressMode::Implied:
    case AddressMode::Accumulator:
        return 1;
    case AddressMode::Immediate:
    case AddressMode::ZeroPage:
    case AddressMode::ZeroPageX:
    case AddressMode::ZeroPageY:
    case AddressMode::IndirectX:
    case AddressMode::IndirectY:
    case AddressMode::Relative:
        return 2;
    case AddressMode::Absolute:
    case AddressMode::AbsoluteX:
    case AddressMode::AbsoluteY:
    case AddressMode::Indirect:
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

inline Operand Acc() { // ROL A
    return {AddressMode::Accumulator, 0, {}, Operand::LabelPart::Whole};
}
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
inline Operand ZpX(int address) { // $10,X
    return {AddressMode::ZeroPageX, address, {}, Operand::LabelPart::Whole};
}
inline Operand ZpY(int address) { // $10,Y
    return {AddressMode::ZeroPageY, address, {}, Operand::LabelPart::Whole};
}
inline Operand IndX(int address) { // ($10,X)
    return {AddressMode::IndirectX, address, {}, Operand::LabelPart::Whole};
}
inline Operand IndY(int address) { // ($10),Y
    return {AddressMode::IndirectY, address, {}, Operand::LabelPart::Whole};
}
inline Operand Abs(int address) {
    return {AddressMode::Absolute, address, {}, Operand::LabelPart::Whole};
}
inline Operand Abs(std::string_view label) {
    return {AddressMode::Absolute, 0, std::string(label), Operand::LabelPart::Whole};
}
inline Operand AbsX(int address) { // $0400,X
    return {AddressMode::AbsoluteX, address, {}, Operand::LabelPart::Whole};
}
inline Operand AbsX(std::string_view label) {
    return {AddressMode::AbsoluteX, 0, std::string(label), Operand::LabelPart::Whole};
}
inline Operand AbsY(int address) { // $0400,Y
    return {AddressMode::AbsoluteY, address, {}, Operand::LabelPart::Whole};
}
inline Operand AbsY(std::string_view label) {
    return {AddressMode::AbsoluteY, 0, std::string(label), Operand::LabelPart::Whole};
}
inline Operand Ind(int address) { // JMP ($0314)
    return {AddressMode::Indirect, address, {}, Operand::LabelPart::Whole};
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
