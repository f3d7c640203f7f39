/*
 * Implements the test CPU from a table built once from Rows, which maps each documented opcode
 * byte to its operation, addressing mode, base cycle count and page-crossing flag. Step decodes
 * the byte at Pc, works out the effective address for the mode, adds the penalty cycles, moves Pc
 * past the instruction and then runs the operation, which may move Pc again. Load and Store are
 * the only paths that mark the Read and Written sets. Instruction bytes are fetched without
 * marking, so Read reflects data accesses only. RunUntil repeats Step against a running cycle
 * total kept in Cycles.
 */
#include "cpu6502.h"

#include <string_view>

namespace vexlo::testing {
namespace {

// Pairs an opcode byte with its decoding, so Rows can list instructions in data-sheet order rather
// than by opcode.
struct Row {
    std::uint8_t Opcode;
    CpuOpcode Info;
};

using enum CpuMode;
using enum CpuOperation;

// clang-format off
constexpr std::array<std::string_view, 56> OperationNames{
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC", "BVS", "CLC",
    "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JMP",
    "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP", "ROL", "ROR", "RTI",
    "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA",
};
// clang-format on
static_assert(OperationNames.size() == static_cast<std::size_t>(TYA) + 1);

// Grouped as in the data sheet: one line per instruction, its modes in the usual order.
// clang-format off
constexpr Row Rows[] = {
    {0x69, {ADC, Immediate, 2, false}}, {0x65, {ADC, ZeroPage, 3, false}}, {0x75, {ADC, ZeroPageX, 4, false}},
    {0x6D, {ADC, Absolute, 4, false}}, {0x7D, {ADC, AbsoluteX, 4, true}}, {0x79, {ADC, AbsoluteY, 4, true}},
    {0x61, {ADC, IndirectX, 6, false}}, {0x71, {ADC, IndirectY, 5, true}},
    {0x29, {AND, Immediate, 2, false}}, {0x25, {AND, ZeroPage, 3, false}}, {0x35, {AND, ZeroPageX, 4, false}},
    {0x2D, {AND, Absolute, 4, false}}, {0x3D, {AND, AbsoluteX, 4, true}}, {0x39, {AND, AbsoluteY, 4, true}},
    {0x21, {AND, IndirectX, 6, false}}, {0x31, {AND, IndirectY, 5, true}},
    {0x0A, {ASL, Accumulator, 2, false}}, {0x06, {ASL, ZeroPage, 5, false}}, {0x16, {ASL, ZeroPageX, 6, false}},
    {0x0E, {ASL, Absolute, 6, false}}, {0x1E, {ASL, AbsoluteX, 7, false}},
    {0x90, {BCC, Relative, 2, false}}, {0xB0, {BCS, Relative, 2, false}}, {0xF0, {BEQ, Relative, 2, false}},
    {0x30, {BMI, Relative, 2, false}}, {0xD0, {BNE, Relative, 2, false}}, {0x10, {BPL, Relative, 2, false}},
    {0x50, {BVC, Relative, 2, false}}, {0x70, {BVS, Relative, 2, false}},
    {0x24, {BIT, ZeroPage, 3, false}}, {0x2C, {BIT, Absolute, 4, false}},
    {0x00, {BRK, Implied, 7, false}},
    {0x18, {CLC, Implied, 2, false}}, {0xD8, {CLD, Implied, 2, false}}, {0x58, {CLI, Implied, 2, false}},
    {0xB8, {CLV, Implied, 2, false}},
    {0xC9, {CMP, Immediate, 2, false}}, {0xC5, {CMP, ZeroPage, 3, false}}, {0xD5, {CMP, ZeroPageX, 4, false}},
    {0xCD, {CMP, Absolute, 4, false}}, {0xDD, {CMP, AbsoluteX, 4, true}}, {0xD9, {CMP, AbsoluteY, 4, true}},
    {0xC1, {CMP, IndirectX, 6, false}}, {0xD1, {CMP, IndirectY, 5, true}},
    {0xE0, {CPX, Immediate, 2, false}}, {0xE4, {CPX, ZeroPage, 3, false}}, {0xEC, {CPX, Absolute, 4, false}},
    {0xC0, {CPY, Immediate, 2, false}}, {0xC4, {CPY, ZeroPage, 3, false}}, {0xCC, {CPY, Absolute, 4, false}},
    {0xC6, {DEC, ZeroPage, 5, false}}, {0xD6, {DEC, ZeroPageX, 6, false}}, {0xCE, {DEC, Absolute, 6, false}},
    {0xDE, {DEC, AbsoluteX, 7, false}},
    {0xCA, {DEX, Implied, 2, false}}, {0x88, {DEY, Implied, 2, false}},
    {0x49, {EOR, Immediate, 2, false}}, {0x45, {EOR, ZeroPage, 3, false}}, {0x55, {EOR, ZeroPageX, 4, false}},
    {0x4D, {EOR, Absolute, 4, false}}, {0x5D, {EOR, AbsoluteX, 4, true}}, {0x59, {EOR, AbsoluteY, 4, true}},
    {0x41, {EOR, IndirectX, 6, false}}, {0x51, {EOR, IndirectY, 5, true}},
    {0xE6, {INC, ZeroPage, 5, false}}, {0xF6, {INC, ZeroPageX, 6, false}}, {0xEE, {INC, Absolute, 6, false}},
    {0xFE, {INC, AbsoluteX, 7, false}},
    {0xE8, {INX, Implied, 2, false}}, {0xC8, {INY, Implied, 2, false}},
    {0x4C, {JMP, Absolute, 3, false}}, {0x6C, {JMP, Indirect, 5, false}},
    {0x20, {JSR, Absolute, 6, false}},
    {0xA9, {LDA, Immediate, 2, false}}, {0xA5, {LDA, ZeroPage, 3, false}}, {0xB5, {LDA, ZeroPageX, 4, false}},
    {0xAD, {LDA, Absolute, 4, false}}, {0xBD, {LDA, AbsoluteX, 4, true}}, {0xB9, {LDA, AbsoluteY, 4, true}},
    {0xA1, {LDA, IndirectX, 6, false}}, {0xB1, {LDA, IndirectY, 5, true}},
    {0xA2, {LDX, Immediate, 2, false}}, {0xA6, {LDX, ZeroPage, 3, false}}, {0xB6, {LDX, ZeroPageY, 4, false}},
    {0xAE, {LDX, Absolute, 4, false}}, {0xBE, {LDX, AbsoluteY, 4, true}},
    {0xA0, {LDY, Immediate, 2, false}}, {0xA4, {LDY, ZeroPage, 3, false}}, {0xB4, {LDY, ZeroPageX, 4, false}},
    {0xAC, {LDY, Absolute, 4, false}}, {0xBC, {LDY, AbsoluteX, 4, true}},
    {0x4A, {LSR, Accumulator, 2, false}}, {0x46, {LSR, ZeroPage, 5, false}}, {0x56, {LSR, ZeroPageX, 6, false}},
    {0x4E, {LSR, Absolute, 6, false}}, {0x5E, {LSR, AbsoluteX, 7, false}},
    {0xEA, {NOP, Implied, 2, false}},
    {0x09, {ORA, Immediate, 2, false}}, {0x05, {ORA, ZeroPage, 3, false}}, {0x15, {ORA, ZeroPageX, 4, false}},
    {0x0D, {ORA, Absolute, 4, false}}, {0x1D, {ORA, AbsoluteX, 4, true}}, {0x19, {ORA, AbsoluteY, 4, true}},
    {0x01, {ORA, IndirectX, 6, false}}, {0x11, {ORA, IndirectY, 5, true}},
    {0x48, {PHA, Implied, 3, false}}, {0x08, {PHP, Implied, 3, false}}, {0x68, {PLA, Implied, 4, false}},
    {0x28, {PLP, Implied, 4, false}},
    {0x2A, {ROL, Accumulator, 2, false}}, {0x26, {ROL, ZeroPage, 5, false}}, {0x36, {ROL, ZeroPageX, 6, false}},
    {0x2E, {ROL, Absolute, 6, false}}, {0x3E, {ROL, AbsoluteX, 7, false}},
    {0x6A, {ROR, Accumulator, 2, false}}, {0x66, {ROR, ZeroPage, 5, false}}, {0x76, {ROR, ZeroPageX, 6, false}},
    {0x6E, {ROR, Absolute, 6, false}}, {0x7E, {ROR, AbsoluteX, 7, false}},
    {0x40, {RTI, Implied, 6, false}}, {0x60, {RTS, Implied, 6, false}},
    {0xE9, {SBC, Immediate, 2, false}}, {0xE5, {SBC, ZeroPage, 3, false}}, {0xF5, {SBC, ZeroPageX, 4, false}},
    {0xED, {SBC, Absolute, 4, false}}, {0xFD, {SBC, AbsoluteX, 4, true}}, {0xF9, {SBC, AbsoluteY, 4, true}},
    {0xE1, {SBC, IndirectX, 6, false}}, {0xF1, {SBC, IndirectY, 5, true}},
    {0x38, {SEC, Implied, 2, false}}, {0xF8, {SED, Implied, 2, false}}, {0x78, {SEI, Implied, 2, false}},
    {0x85, {STA, ZeroPage, 3, false}}, {0x95, {STA, ZeroPageX, 4, false}}, {0x8D, {STA, Absolute, 4, false}},
    {0x9D, {STA, AbsoluteX, 5, false}}, {0x99, {STA, AbsoluteY, 5, false}}, {0x81, {STA, IndirectX, 6, false}},
    {0x91, {STA, IndirectY, 6, false}},
    {0x86, {STX, ZeroPage, 3, false}}, {0x96, {STX, ZeroPageY, 4, false}}, {0x8E, {STX, Absolute, 4, false}},
    {0x84, {STY, ZeroPage, 3, false}}, {0x94, {STY, ZeroPageX, 4, false}}, {0x8C, {STY, Absolute, 4, false}},
    {0xAA, {TAX, Implied, 2, false}}, {0xA8, {TAY, Implied, 2, false}}, {0xBA, {TSX, Implied, 2, false}},
    {0x8A, {TXA, Implied, 2, false}}, {0x9A, {TXS, Implied, 2, false}}, {0x98, {TYA, Implied, 2, false}},
};
// clang-format on

constexpr std::array<std::optional<CpuOpcode>, 256> MakeTable() {
    // Every entry starts empty. Opcodes missing from Rows stay empty, which is what makes Step
    // refuse them. If an opcode appeared twice in Rows, only its last row would remain.
    std::array<std::optional<CpuOpcode>, 256> table{};
    for (const Row& row : Rows)
        table[row.Opcode] = row.Info;
    return table;
}
const std::array<std::optional<CpuOpcode>, 256> Table = MakeTable();

// Compares the high bytes only: $20FF and $2100 are on different pages.
bool SamePage(int a, int b) {
    return (a & 0xFF00) == (b & 0xFF00);
}

} // namespace

// Indexes by the enum's value. The static_assert above ties the name list's length to the last
// operation, TYA.
std::string_view CpuOperationName(CpuOperation operation) {
    return OperationNames[static_cast<std::size_t>(operation)];
}

// Empty for each of the undocumented opcodes.
std::optional<CpuOpcode> CpuOpcodeAt(std::uint8_t opcode) {
    return Table[opcode];
}

// One byte for modes without an operand and three for the modes with a 16-bit address. Every other
// mode takes two: immediate, the zero-page forms, ($zp,X), ($zp),Y and relative.
int CpuInstructionLength(CpuMode mode) {
    switch (mode) {
    case Implied:
    case Accumulator:
        return 1;
    case Absolute:
    case AbsoluteX:
    case AbsoluteY:
    case Indirect:
        return 3;
    default:
        return 2;
    }
}

// Marks the address as read. Operand, pointer, vector and stack reads go through here.
std::uint8_t Cpu6502::Load(int address) {
    Read.set(static_cast<std::size_t>(address));
    return Memory[static_cast<std::size_t>(address)];
}

// Marks the address as written. Every store, read-modify-write result and push goes through here.
void Cpu6502::Store(int address, std::uint8_t value) {
    Written.set(static_cast<std::size_t>(address));
    Memory[static_cast<std::size_t>(address)] = value;
}

// The stack lives in page 1, and S names the next free slot. The byte is stored first, then S
// drops, wrapping from $00 to $FF as a uint8_t.
void Cpu6502::Push(std::uint8_t value) {
    Store(0x100 + S, value);
    --S;
}

// The mirror of Push: S rises first, then the slot it now names is read.
std::uint8_t Cpu6502::Pull() {
    ++S;
    return Load(0x100 + S);
}

void Cpu6502::SetNZ(std::uint8_t value) {
    SetFlag(FlagZ, value == 0);
    SetFlag(FlagN, (value & 0x80) != 0);
}

// Decimal mode as the NMOS part does it: N and V from the sum before the high digit is adjusted,
// Z from the binary sum.
void Cpu6502::AddWithCarry(std::uint8_t value) {
    // Carry in is 0 or 1. The plain binary sum is kept even in decimal mode, because Z is taken
    // from it.
    const int carry = Flag(FlagC) ? 1 : 0;
    const int binary = A + value + carry;
    if (!Flag(FlagD)) {
        // V is set when both inputs share a sign that the result lacks: $50 + $50 = $A0 sets it.
        SetFlag(FlagV, ((A ^ binary) & (value ^ binary) & 0x80) != 0);
        SetFlag(FlagC, binary > 0xFF);
        A = static_cast<std::uint8_t>(binary);
        SetNZ(A);
        return;
    }
    // The low digit is adjusted first. For 58 + 46 + 1, low = 8 + 6 + 1 = 15, which becomes ((15 +
    // 6) & $0F) + $10 = $15, carrying into the high digit.
    int low = (A & 0x0F) + (value & 0x0F) + carry;
    if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
    // Continuing 58 + 46 + 1: sum = $50 + $40 + $15 = $A5. N and V come from this, before the high
    // digit is adjusted.
    int sum = (A & 0xF0) + (value & 0xF0) + low;
    SetFlag(FlagN, (sum & 0x80) != 0);
    SetFlag(FlagV, ((A ^ sum) & (value ^ sum) & 0x80) != 0);
    // $A5 becomes $105, so C is set and A ends as $05.
    if (sum >= 0xA0) sum += 0x60;
    SetFlag(FlagC, sum >= 0x100);
    // For 99 + 01 the binary sum is $9A, so Z stays clear even though A becomes $00.
    SetFlag(FlagZ, (binary & 0xFF) == 0);
    A = static_cast<std::uint8_t>(sum);
}

// Decimal mode on the NMOS part: every flag as in binary, only A adjusted.
void Cpu6502::SubtractWithBorrow(std::uint8_t value) {
    // On the 6502 the carry is an inverted borrow: C set means nothing to subtract.
    const int borrow = Flag(FlagC) ? 0 : 1;
    const int binary = A - value - borrow;
    const std::uint8_t result = static_cast<std::uint8_t>(binary);
    // V is set when the operands differ in sign and the result's sign differs from A's: $D0 - $70
    // = $60 sets it.
    SetFlag(FlagV, ((A ^ value) & (A ^ result) & 0x80) != 0);
    // C stays set when no borrow was needed.
    SetFlag(FlagC, binary >= 0);
    std::uint8_t adjusted = result;
    if (Flag(FlagD)) {
        // For decimal 12 - 21 with C set: low = 2 - 1 = 1, and difference = $10 - $20 + 1 = -$0F.
        // That becomes -$6F below, which is $91 as a byte.
        int low = (A & 0x0F) - (value & 0x0F) - borrow;
        // A negative low digit borrows from the high one. For low = -1, ((-7) & $0F) - $10 = 9 -
        // 16 = -7, which leaves digit 9 and takes 1 from the high digit.
        if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
        int difference = (A & 0xF0) - (value & 0xF0) + low;
        if (difference < 0) difference -= 0x60;
        adjusted = static_cast<std::uint8_t>(difference);
    }
    // N and Z come from the binary result, not the adjusted A. Decimal 12 - 21 gives binary $F1,
    // so N is set.
    SetNZ(result);
    A = adjusted;
}

// C is an unsigned greater-or-equal, and N and Z come from the 8-bit difference. $40 against $41
// gives $FF: N set, C clear.
void Cpu6502::Compare(std::uint8_t reg, std::uint8_t value) {
    SetFlag(FlagC, reg >= value);
    SetNZ(static_cast<std::uint8_t>(reg - value));
}

bool Cpu6502::Step() {
    // The opcode is read straight from Memory, not through Load, so it is not marked as read.
    const std::uint8_t opcode = Memory[static_cast<std::size_t>(Pc)];
    const std::optional<CpuOpcode> decoded = Table[opcode];
    // Returns before Pc, Cycles or any record changes, so a refused opcode leaves the CPU as it
    // was.
    if (!decoded) return false;
    const CpuOpcode& info = *decoded;
    // Only the opcode's own address is marked as executed, not its operand bytes.
    Executed.set(static_cast<std::size_t>(Pc));
    const int next = (Pc + CpuInstructionLength(info.Mode)) & 0xFFFF;
    // Both operand bytes are fetched whatever the length, wrapping past $FFFF. Shorter
    // instructions just ignore them. word is little-endian.
    const int low = Fetch(1), word = low | Fetch(2) << 8;
    int cycles = info.Cycles;

    // The effective address; for Immediate the operand's own address.
    int address = 0;
    // Only the indexed helper sets this, so the page penalty can apply only to abs,X, abs,Y and
    // ($zp),Y.
    bool crossed = false;
    const auto indexed = [&](int base, int index) {
        address = (base + index) & 0xFFFF;
        // The page is compared between the base and the final address: $20FF + X = 1 gives $2100,
        // which crosses.
        crossed = !SamePage(base, address);
    };
    switch (info.Mode) {
    case Implied:
    case Accumulator:
    case Relative:
        break;
    case Immediate:
        // Immediate operands are read through Load at Pc + 1, so the operand byte is marked as
        // read.
        address = (Pc + 1) & 0xFFFF;
        break;
    case ZeroPage:
        address = low;
        break;
    case ZeroPageX:
        // Zero-page indexing wraps within page 0: $F0 + $20 reads $10.
        address = (low + X) & 0xFF;
        break;
    case ZeroPageY:
        address = (low + Y) & 0xFF;
        break;
    case Absolute:
        address = word;
        break;
    case AbsoluteX:
        indexed(word, X);
        break;
    case AbsoluteY:
        indexed(word, Y);
        break;
    case IndirectX: {
        // The pointer and its second byte both wrap within page 0: ($FE,X) with X = 1 reads $FF
        // and then $00.
        const int pointer = (low + X) & 0xFF;
        address = Load(pointer) | Load((pointer + 1) & 0xFF) << 8;
        break;
    }
    case IndirectY:
        // The pointer comes from page 0 at low and low + 1 (wrapped). Y is then added over 16
        // bits, with a page check.
        indexed(Load(low) | Load((low + 1) & 0xFF) << 8, Y);
        break;
    case Indirect: // the NMOS part takes the high byte from the same page: JMP ($10FF) reads $1000
        address = Load(word) | Load((word & 0xFF00) | ((word + 1) & 0xFF)) << 8;
        break;
    }
    // Only rows marked with PagePenalty pay it. Stores and read-modify-write rows are unmarked, so
    // STA $20FF,X costs 5 whether or not it crosses.
    if (info.PagePenalty && crossed) ++cycles;

    // The operand is read only when an operation asks for it, so stores and jumps never mark their
    // target as read.
    const auto operand = [&]() { return Load(address); };
    // Read-modify-write on A or memory.
    const auto modify = [&](auto change) {
        if (info.Mode == Accumulator) {
            A = change(A);
            SetNZ(A);
        } else {
            const std::uint8_t value = change(Load(address));
            Store(address, value);
            SetNZ(value);
        }
    };
    const auto branch = [&](bool taken) {
        if (!taken) return;
        // The offset is a signed byte counted from the next instruction. A taken branch costs 1
        // extra cycle, or 2 if the target leaves next's page: BNE +$10 at $10F0 lands on $1102 in
        // 4 cycles.
        const int target = (next + static_cast<std::int8_t>(low)) & 0xFFFF;
        cycles += SamePage(next, target) ? 1 : 2;
        Pc = target;
    };

    // Pc moves past the instruction before it runs, so branches, jumps, calls and returns can
    // simply overwrite it.
    Pc = next;
    // clang-format off
    switch (info.Operation) {
    case ADC: AddWithCarry(operand()); break;
    case SBC: SubtractWithBorrow(operand()); break;
    case AND: SetNZ(A &= operand()); break;
    case ORA: SetNZ(A |= operand()); break;
    case EOR: SetNZ(A ^= operand()); break;
    case CMP: Compare(A, operand()); break;
    case CPX: Compare(X, operand()); break;
    case CPY: Compare(Y, operand()); break;
    // Z comes from A & value, but N and V are copied straight from bits 7 and 6 of memory. A is
    // left unchanged.
    case BIT: {
        const std::uint8_t value = operand();
        SetFlag(FlagZ, (A & value) == 0);
        SetFlag(FlagN, (value & 0x80) != 0);
        SetFlag(FlagV, (value & 0x40) != 0);
        break;
    }
    case LDA: SetNZ(A = operand()); break;
    case LDX: SetNZ(X = operand()); break;
    case LDY: SetNZ(Y = operand()); break;
    // Stores call Store without operand(), so their address is marked written only.
    case STA: Store(address, A); break;
    case STX: Store(address, X); break;
    case STY: Store(address, Y); break;
    case ASL:
        modify([&](std::uint8_t v) {
            SetFlag(FlagC, (v & 0x80) != 0);
            return static_cast<std::uint8_t>(v << 1);
        });
        break;
    case LSR:
        modify([&](std::uint8_t v) {
            SetFlag(FlagC, (v & 0x01) != 0);
            return static_cast<std::uint8_t>(v >> 1);
        });
        break;
    case ROL:
        modify([&](std::uint8_t v) {
            // The old carry is captured before C is replaced by bit 7.
            const int in = Flag(FlagC) ? 1 : 0;
            SetFlag(FlagC, (v & 0x80) != 0);
            return static_cast<std::uint8_t>(v << 1 | in);
        });
        break;
    case ROR:
        modify([&](std::uint8_t v) {
            // The old carry enters at bit 7, and bit 0 leaves into C.
            const int in = Flag(FlagC) ? 0x80 : 0;
            SetFlag(FlagC, (v & 0x01) != 0);
            return static_cast<std::uint8_t>(v >> 1 | in);
        });
        break;
    case INC: modify([](std::uint8_t v) { return static_cast<std::uint8_t>(v + 1); }); break;
    case DEC: modify([](std::uint8_t v) { return static_cast<std::uint8_t>(v - 1); }); break;
    case INX: SetNZ(++X); break;
    case INY: SetNZ(++Y); break;
    case DEX: SetNZ(--X); break;
    case DEY: SetNZ(--Y); break;
    case TAX: SetNZ(X = A); break;
    case TAY: SetNZ(Y = A); break;
    case TXA: SetNZ(A = X); break;
    case TYA: SetNZ(A = Y); break;
    case TSX: SetNZ(X = S); break;
    // The only transfer that leaves N and Z alone.
    case TXS: S = X; break;
    case PHA: Push(A); break;
    // Only the pushed copy has B and bit 5 set; P itself is unchanged. With N and C set, the copy
    // is $B1.
    case PHP: Push(P | FlagB | 0x20); break;
    case PLA: SetNZ(A = Pull()); break;
    // B is dropped and bit 5 forced on, so P never holds B.
    case PLP: P = static_cast<std::uint8_t>((Pull() & ~FlagB) | 0x20); break;
    case CLC: SetFlag(FlagC, false); break;
    case SEC: SetFlag(FlagC, true); break;
    case CLD: SetFlag(FlagD, false); break;
    case SED: SetFlag(FlagD, true); break;
    case CLI: SetFlag(FlagI, false); break;
    case SEI: SetFlag(FlagI, true); break;
    case CLV: SetFlag(FlagV, false); break;
    case NOP: break;
    case BCC: branch(!Flag(FlagC)); break;
    case BCS: branch(Flag(FlagC)); break;
    case BNE: branch(!Flag(FlagZ)); break;
    case BEQ: branch(Flag(FlagZ)); break;
    case BPL: branch(!Flag(FlagN)); break;
    case BMI: branch(Flag(FlagN)); break;
    case BVC: branch(!Flag(FlagV)); break;
    case BVS: branch(Flag(FlagV)); break;
    case JMP: Pc = address; break;
    case JSR: {
        // JSR at $1000 has next $1003 and pushes $1002, high byte first so the low byte sits lower
        // on the stack.
        const int last = (next - 1) & 0xFFFF; // JSR pushes the address of its own last byte
        Push(static_cast<std::uint8_t>(last >> 8));
        Push(static_cast<std::uint8_t>(last & 0xFF));
        Pc = address;
        break;
    }
    case RTS: {
        const int pulledLow = Pull();
        // Pulls the low byte, then the high one, and adds 1: a pushed $2002 resumes at $2003.
        Pc = ((Pull() << 8 | pulledLow) + 1) & 0xFFFF;
        break;
    }
    case RTI: {
        // RTI pulls the status first. The address it pulls next is the resume address itself, so
        // unlike RTS nothing is added.
        P = static_cast<std::uint8_t>((Pull() & ~FlagB) | 0x20);
        const int pulledLow = Pull();
        Pc = Pull() << 8 | pulledLow;
        break;
    }
    case BRK: {
        // BRK is one byte long, so resume is its address + 2: BRK at $1000 pushes $1002.
        const int resume = (Pc + 1) & 0xFFFF; // BRK skips the byte after it
        Push(static_cast<std::uint8_t>(resume >> 8));
        Push(static_cast<std::uint8_t>(resume & 0xFF));
        // With C set the pushed status is $31: C, B and bit 5.
        Push(P | FlagB | 0x20);
        SetFlag(FlagI, true);
        // The new Pc is read through Load from the vector at $FFFE/$FFFF, which marks both as
        // read.
        Pc = Load(0xFFFE) | Load(0xFFFF) << 8;
        break;
    }
    }
    // clang-format on
    Cycles += static_cast<std::uint64_t>(cycles);
    // By here Pc, registers, memory and Cycles all reflect the instruction.
    return true;
}

// Stop is tested before each step, so a Pc already at stop returns true at once. The limit applies
// to the cumulative Cycles, checked before each step, so the last instruction may run past it.
bool Cpu6502::RunUntil(int stop, std::uint64_t cycleLimit) {
    while (Pc != stop) {
        if (Cycles >= cycleLimit || !Step()) return false;
    }
    return true;
}

} // namespace vexlo::testing
