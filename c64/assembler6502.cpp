/*
 * Turns a sequence of Label, Op, Bytes and Text calls into 6502 machine code at consecutive
 * addresses from an origin. Op looks each instruction up in OpcodeTable by mnemonic and addressing
 * mode, then emits the opcode and a little-endian operand. An operand that names a label gets
 * zeroed placeholder bytes plus a Fixup, which Finish patches once every label is known. A label
 * may therefore be used before it is defined, but it must be defined before Finish.
 */
#include "c64/assembler6502.h"

#include <stdexcept>

namespace vexlo {
namespace {

// clang-format off
constexpr std::array<std::string_view, 55> MnemonicTexts{
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BVC", "BVS", "CLC", "CLD",
    "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JMP", "JSR",
    "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP", "ROL", "ROR", "RTI", "RTS",
    "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA",
};
// clang-format on
static_assert(MnemonicTexts.size() == static_cast<std::size_t>(Mnemonic::TYA) + 1);

[[noreturn]] void Fail(const std::string& message) {
    throw std::logic_error("6502 assembler: " + message);
}

// Accepts 0 to limit - 1, so with a limit of 0x100 both 256 and -1 throw.
void CheckRange(int value, int limit, std::string_view what, Mnemonic name) {
    if (value < 0 || value >= limit)
        Fail(std::string(MnemonicText(name)) + ": " + std::string(what) + " " + std::to_string(value) +
             " out of range");
}

} // namespace

// Linear search that returns the first match, or nullopt for a pair the CPU lacks, such as STA
// with Immediate.
std::optional<OpcodeInfo> FindOpcode(Mnemonic name, AddressMode mode) {
    for (const OpcodeInfo& info : OpcodeTable)
        if (info.Name == name && info.Mode == mode) return info;
    return std::nullopt;
}

// Returns nullopt for any byte absent from the table, 0x00 included.
std::optional<OpcodeInfo> DecodeOpcode(std::uint8_t opcode) {
    for (const OpcodeInfo& info : OpcodeTable)
        if (info.Opcode == opcode) return info;
    return std::nullopt;
}

std::string_view MnemonicText(Mnemonic name) {
    return MnemonicTexts[static_cast<std::size_t>(name)];
}

Assembler6502::Assembler6502(int origin) : origin_(origin) {
    if (origin < 0 || origin > 0xFFFF) Fail("origin " + std::to_string(origin) + " out of range");
}

void Assembler6502::Label(std::string_view name) {
    if (!labels_.emplace(std::string(name), Here()).second)
        Fail("label " + std::string(name) + " defined twice");
}

// Operand{} has Implied mode, so only implied instructions pass here; ROL A needs Acc().
void Assembler6502::Op(Mnemonic name) {
    Op(name, Operand{});
}

void Assembler6502::Op(Mnemonic name, const Operand& operand) {
    const std::optional<OpcodeInfo> info = FindOpcode(name, operand.Mode);
    if (!info) Fail(std::string(MnemonicText(name)) + " has no such addressing mode");
    if (operand.Mode == AddressMode::Relative && operand.Label.empty())
        Fail(std::string(MnemonicText(name)) + " needs a label");

    bytes_.push_back(info->Opcode);
    const int length = InstructionLength(operand.Mode);
    if (length == 1) return;
    if (!operand.Label.empty()) {
        // The offset is taken after the opcode was pushed, so it points at the first operand byte.
        fixups_.push_back({static_cast<int>(bytes_.size()), operand});
        bytes_.resize(bytes_.size() + static_cast<std::size_t>(length - 1), 0);
        return;
    }
    // Negative numbers fail, so an immediate -1 must be written as 0xFF.
    CheckRange(operand.Value, length == 2 ? 0x100 : 0x10000, "operand", name);
    // Low byte first: 0xD012 is stored as 12 D0.
    bytes_.push_back(static_cast<std::uint8_t>(operand.Value & 0xFF));
    if (length == 3) bytes_.push_back(static_cast<std::uint8_t>(operand.Value >> 8));
}

void Assembler6502::Bytes(std::initializer_list<std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data);
}

void Assembler6502::Text(std::string_view ascii) {
    bytes_.insert(bytes_.end(), ascii.begin(), ascii.end());
}

// The std::less<> comparator lets find take the string_view without building a std::string.
int Assembler6502::LabelAddress(std::string_view name) const {
    const auto found = labels_.find(name);
    if (found == labels_.end()) Fail("label " + std::string(name) + " is not defined");
    return found->second;
}

void Assembler6502::Resolve(const Fixup& fixup) {
    const int target = LabelAddress(fixup.Ref.Label);
    std::uint8_t* operand = bytes_.data() + fixup.Offset;
    // Example: with origin 0x081E, a CPX abs at offset 0 and a BNE at offset 3 put the branch
    // operand at offset 4. Next is 0x0823, so a branch back to 0x081E is -5, stored as 0xFB.
    if (fixup.Ref.Mode == AddressMode::Relative) {
        const int next = origin_ + fixup.Offset + 1; // a branch counts from the following instruction
        const int distance = target - next;
        if (distance < -128 || distance > 127)
            Fail("branch to " + fixup.Ref.Label + " is " + std::to_string(distance) + " bytes away");
        operand[0] = static_cast<std::uint8_t>(distance & 0xFF);
        return;
    }
    if (InstructionLength(fixup.Ref.Mode) == 3) {
        operand[0] = static_cast<std::uint8_t>(target & 0xFF);
        operand[1] = static_cast<std::uint8_t>(target >> 8);
        return;
    }
    // For two-byte operands, Whole needs a zero-page address, while LowByte and HighByte split any
    // address: 0x0C34 gives 0x34 and 0x0C.
    if (fixup.Ref.Part == Operand::LabelPart::Whole && target > 0xFF)
        Fail("label " + fixup.Ref.Label + " does not fit in one byte");
    operand[0] = static_cast<std::uint8_t>(fixup.Ref.Part == Operand::LabelPart::HighByte ? target >> 8
                                                                                          : target & 0xFF);
}

std::vector<std::uint8_t> Assembler6502::Finish() {
    // A program may end exactly at $FFFF, which makes Here() 0x10000. Clearing the fixups keeps a
    // second Finish from resolving them again, and the result is a copy of bytes_.
    if (Here() > 0x10000) Fail("program runs past $FFFF");
    for (const Fixup& fixup : fixups_)
        Resolve(fixup);
    fixups_.clear();
    return bytes_;
}

} // namespace vexlo
