#pragma once
// A 6502 for the tests: every documented NMOS instruction with its exact cycle count (page
// crossings of indexed reads and branches included) on 64 KB of plain RAM: no ROM, no I/O, no
// interrupts but BRK. It records which addresses were read, written and executed. Its opcode table
// is its own, written from the 6502's data sheet, so that it checks the assembler's rather than
// repeating it.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexlo::testing {

// clang-format off
enum class CpuOperation : std::uint8_t {
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX, CPY,
    DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP,
    ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
};
// clang-format on

enum class CpuMode : std::uint8_t {
    Implied,
    Accumulator,
    Immediate,
    ZeroPage,
    ZeroPageX,
    ZeroPageY,
    Absolute,
    AbsoluteX,
    AbsoluteY,
    IndirectX,
    IndirectY,
    Indirect,
    Relative,
};

struct CpuOpcode {
    CpuOperation Operation;
    CpuMode Mode;
    int Cycles;       // without the page-crossing and branch penalties
    bool PagePenalty; // 1 more cycle when the indexed address crosses a page
};

// The documented opcodes; the other 105 are empty.
std::optional<CpuOpcode> CpuOpcodeAt(std::uint8_t opcode);
int CpuInstructionLength(CpuMode mode);
std::string_view CpuOperationName(CpuOperation operation); // "LDA"

class Cpu6502 {
  public:
    // Flags in the status byte: |N|V|1|B|D|I|Z|C|
    static constexpr std::uint8_t FlagC = 0x01, FlagZ = 0x02, FlagI = 0x04, FlagD = 0x08, FlagB = 0x10,
                                  FlagV = 0x40, FlagN = 0x80;

    std::array<std::uint8_t, 0x10000> Memory{};
    int Pc = 0;
    std::uint8_t A = 0, X = 0, Y = 0, S = 0xFF;
    std::uint8_t P = 0x20; // status; bit 5 always reads 1
    std::uint64_t Cycles = 0;
    std::bitset<0x10000> Read, Written, Executed;

    // Runs one instruction. False, with nothing changed, on an undocumented opcode.
    bool Step();
    // Steps until Pc == stop. False if an undocumented opcode comes first or the cycles reach limit.
    bool RunUntil(int stop, std::uint64_t cycleLimit);

    bool Flag(std::uint8_t flag) const { return (P & flag) != 0; }
    void SetFlag(std::uint8_t flag, bool on) { P = static_cast<std::uint8_t>(on ? P | flag : P & ~flag); }

  private:
    std::uint8_t Load(int address);
    void Store(int address, std::uint8_t value);
    std::uint8_t Fetch(int offset) { return Memory[(Pc + offset) & 0xFFFF]; }
    void Push(std::uint8_t value);
    std::uint8_t Pull();
    void SetNZ(std::uint8_t value);
    void AddWithCarry(std::uint8_t value);
    void SubtractWithBorrow(std::uint8_t value);
    void Compare(std::uint8_t reg, std::uint8_t value);
};

} // namespace vexlo::testing
