#pragma once
// Reading a display program back from memory for the timing tests: its instructions, decoded with
// the assembler's opcode table, and the raster clock of a PAL C64 (63 cycles a line, cycles
// numbered 1..63, counted from cycle 1 of raster line 0).

#include "c64/assembler6502.h"
#include "c64/memory_map.h"

#include <cstdint>
#include <optional>

namespace vexlo::testing {

struct ListedInstruction {
    int Address;
    OpcodeInfo Info;
    int Operand; // byte, address, or branch target
    int Length;
};

inline std::optional<ListedInstruction> DecodeInstruction(const C64Memory& memory, int address) {
    const auto info = DecodeOpcode(memory[address]);
    if (!info) return std::nullopt;
    ListedInstruction instruction{address, *info, 0, InstructionLength(info->Mode)};
    const int low = memory[address + 1], high = memory[address + 2];
    if (info->Mode == AddressMode::Relative)
        instruction.Operand = address + 2 + static_cast<std::int8_t>(low);
    else if (instruction.Length == 2)
        instruction.Operand = low;
    else if (instruction.Length == 3)
        instruction.Operand = low | high << 8;
    return instruction;
}

constexpr long At(int line, int cycle) {
    return line * 63L + cycle - 1;
}
inline int LineOf(long clock) {
    return static_cast<int>(clock / 63);
}
inline int CycleOf(long clock) {
    return static_cast<int>(clock % 63) + 1;
}

} // namespace vexlo::testing
