#pragma once
// A packed program run on the test 6502 as a C64 runs it: LOAD puts the file at its address, RUN
// executes SYS 2061 with interrupts still on; the run ends where the unpacker jumps into the plain
// program. Used by the C64 tests and by the command line's, which check vexlo's --pack files.

#include "cpu6502.h"

#include <cstdint>
#include <memory>
#include <span>

namespace vexlo::testing {

constexpr std::uint64_t PalCyclesPerSecond = 985248;

struct PackedRun {
    bool Reached = false; // the plain program's entry, within a few seconds of C64 time
    std::unique_ptr<Cpu6502> Cpu = std::make_unique<Cpu6502>();
};

// RAM starts as a running C64 might hold it, anything: junkSeed chooses the junk, which must not
// change the outcome.
PackedRun RunPackedProgram(std::span<const std::uint8_t> file, unsigned junkSeed);

// Whether the run reached the plain program with $0800-$7FFF equal to the plain .prg's bytes.
bool UnpackedToThePlainProgram(const PackedRun& run, std::span<const std::uint8_t> plainFile);

} // namespace vexlo::testing
