/*
 * Runs a packed .prg on the 6502 model, starting from RAM filled with seeded random bytes, and
 * reports whether it reached the plain program's entry. UnpackedToThePlainProgram then compares
 * memory from $0800 on with the plain file.
 */
#include "packed_run.h"

#include "c64/packed_program.h"

#include <algorithm>
#include <random>

namespace vexlo::testing {

namespace {

void FillWithJunk(Cpu6502& cpu, unsigned seed) {
    std::mt19937 random(seed);
    for (auto& byte : cpu.Memory)
        byte = static_cast<std::uint8_t>(random());
}

} // namespace

PackedRun RunPackedProgram(std::span<const std::uint8_t> file, unsigned junkSeed) {
    constexpr std::uint64_t TwoSeconds = 2 * PalCyclesPerSecond;
    PackedRun run;
    Cpu6502& cpu = *run.Cpu;
    FillWithJunk(cpu, junkSeed);
    if (file.size() < 2) return run;
    const int loadAddress = file[0] | file[1] << 8;
    // room keeps the copy below $10000: a file loaded at $0801 can place at most 0xF7FF bytes.
    const std::size_t room = static_cast<std::size_t>(0x10000 - loadAddress);
    std::copy_n(file.begin() + 2, std::min(file.size() - 2, room), cpu.Memory.begin() + loadAddress);
    cpu.S = 0xF6;
    cpu.P = 0x20;
    cpu.Pc = PackedPrgSysAddress;
    // $080E, the plain program's entry, lies inside the mover too: first into the unpacker.
    run.Reached = cpu.RunUntil(UnpackerStart, TwoSeconds) && cpu.RunUntil(PlainProgramEntry, 4 * TwoSeconds);
    return run;
}

bool UnpackedToThePlainProgram(const PackedRun& run, std::span<const std::uint8_t> plainFile) {
    // The plain file must be exactly the unpacked region plus its two load-address bytes, which
    // the comparison skips.
    return run.Reached && plainFile.size() == static_cast<std::size_t>(UnpackedEnd - UnpackedStart + 2) &&
           std::equal(plainFile.begin() + 2, plainFile.end(), run.Cpu->Memory.begin() + UnpackedStart);
}

} // namespace vexlo::testing
