/*
 * Runs a C64 slideshow on the test 6502. The constructor fills RAM with seeded junk, copies the
 * disk's first file to $0801 and sets the PC to 2062. RunUntilEvent then steps the CPU, writing
 * the raster and keyboard registers before each step. It hands the KERNAL entries SETLFS, SETNAM
 * and LOAD to AnswerKernal, which fakes them from the read disk and then pops the return address
 * as RTS would. SETNAM leaves name_ for the next LOAD to look up. displayOn_ is set when a display
 * start-up is reached and cleared at any KERNAL call, and it gates LongestInstruction.
 */
#include "slideshow_run.h"

#include "c64/display_program.h"
#include "c64/fullscreen_program.h"
#include "c64/slideshow_program.h"

#include <algorithm>
#include <random>

namespace vexlo::testing {

namespace {

constexpr int RasterRegister = 0xD012;
constexpr int FullScreenDisplayStartUp = SlideshowFullScreenDisplay + FullScreenStartOffset;
constexpr int KeyboardRows = 0xDC01;
// A clear bit in the byte read from the keyboard rows marks a key down; 0xFE clears only bit 0.
constexpr std::uint8_t NoRowDown = 0xFF, RowZeroDown = 0xFE;

} // namespace

SlideshowMachine::SlideshowMachine(const DiskImage& image, int device, unsigned junkSeed)
    : disk_(ReadDiskImage(image)) {
    Cpu6502& cpu = *cpu_;
    // Junk rather than zeros, so the program cannot rely on RAM it did not write; the same seed
    // gives the same junk.
    std::mt19937 random(junkSeed);
    for (auto& byte : cpu.Memory)
        byte = static_cast<std::uint8_t>(random());
    cpu.Memory[KernalDevice] = static_cast<std::uint8_t>(device);
    if (!disk_.Entries.empty()) { // LOAD"*",8 takes the first file, to $0801 as BASIC asks
        const Bytes& file = disk_.Entries.front().Contents;
        // The first two bytes are the file's load address, so they are skipped.
        if (file.size() > 2) std::copy(file.begin() + 2, file.end(), cpu.Memory.begin() + 0x0801);
    }
    cpu.S = 0xF6;
    cpu.P = 0x20; // RUN leaves interrupts on
    // 2062 is $080E, the entry JMP into the driver.
    cpu.Pc = 2062;
}

void SlideshowMachine::ReturnFromSubroutine() {
    Cpu6502& cpu = *cpu_;
    // Low byte first, and the stack page wraps at $FF. Example: with S = $F4, $01F5 = $10 and
    // $01F6 = $09, PC becomes $0911 and S becomes $F6.
    const int low = cpu.Memory[0x100 + ((cpu.S + 1) & 0xFF)];
    const int high = cpu.Memory[0x100 + ((cpu.S + 2) & 0xFF)];
    cpu.S = static_cast<std::uint8_t>(cpu.S + 2);
    // The +1 is needed because JSR pushes the address of its own last byte.
    cpu.Pc = ((low | high << 8) + 1) & 0xFFFF;
    cpu.Cycles += 6;
}

void SlideshowMachine::AnswerKernal() {
    Cpu6502& cpu = *cpu_;
    if (cpu.Pc == KernalSetlfs) {
        LoadDevice = cpu.X;
        LoadSecondaryAddress = cpu.Y;
    } else if (cpu.Pc == KernalSetnam) {
        // SETNAM passes the name's length in A and its address in X (low) and Y (high).
        const int address = cpu.X | cpu.Y << 8;
        name_.assign(cpu.Memory.begin() + address, cpu.Memory.begin() + address + cpu.A);
    } else { // LOAD to X/Y (secondary address 0): the file without its load address
        Loads.push_back(name_);
        LoadCalledAt = cpu.Cycles;
        const auto entry = std::find_if(disk_.Entries.begin(), disk_.Entries.end(),
                                        [&](const Entry& e) { return e.Name == name_; });
        // A must be 0, meaning load and not verify, and the file needs at least one byte after its
        // load address.
        LoadFound =
            !FailEveryLoad && cpu.A == 0 && entry != disk_.Entries.end() && entry->Contents.size() > 2;
        if (LoadFound) {
            LastLoadStart = cpu.X | cpu.Y << 8;
            const std::size_t size = entry->Contents.size() - 2;
            // One past the last byte written, handed back in X/Y. Example: start $4000, size $1234
            // gives end $5234, so X = $34 and Y = $52.
            LastLoadEnd = LastLoadStart + static_cast<int>(size);
            std::copy(entry->Contents.begin() + 2, entry->Contents.end(), cpu.Memory.begin() + LastLoadStart);
            cpu.X = static_cast<std::uint8_t>(LastLoadEnd & 0xFF);
            cpu.Y = static_cast<std::uint8_t>(LastLoadEnd >> 8);
            cpu.Cycles += 400 * size; // about 2500 bytes a second from a 1541
        } else {
            cpu.A = 4; // FILE NOT FOUND
        }
        // Carry is clear on success and set with A = 4 on failure.
        cpu.SetFlag(Cpu6502::FlagC, !LoadFound);
    }
    // All three entries are reached by JSR, so each answer ends with a fake RTS.
    ReturnFromSubroutine();
}

SlideshowEvent SlideshowMachine::RunUntilEvent(std::uint64_t limit) {
    Cpu6502& cpu = *cpu_;
    // Skips the start-up check on the first step, so a call made right after DisplayStarted moves
    // on instead of returning at once.
    bool first = true;
    while (cpu.Cycles < limit) {
        if (!first && (cpu.Pc == DisplayProgramStart || cpu.Pc == FullScreenDisplayStartUp)) {
            displayOn_ = true;
            LongestInstruction = 0;
            return SlideshowEvent::DisplayStarted;
        }
        first = false;
        if (cpu.Pc == KernalSetlfs || cpu.Pc == KernalSetnam || cpu.Pc == KernalLoad) {
            const bool load = cpu.Pc == KernalLoad;
            displayOn_ = false;
            AnswerKernal();
            if (load) return SlideshowEvent::Loaded;
            continue;
        }
        if (cpu.Pc == KernalRestor) return SlideshowEvent::BackToBasic;
        if (cpu.Pc >= 0xA000) return SlideshowEvent::Fault; // a ROM routine the fake does not answer
        cpu.Memory[RasterRegister] = static_cast<std::uint8_t>((cpu.Cycles % PalCyclesPerFrame) / 63);
        cpu.Memory[KeyboardRows] = KeyDown ? RowZeroDown : NoRowDown;
        const std::uint64_t before = cpu.Cycles;
        if (!cpu.Step()) return SlideshowEvent::Fault;
        // Counts only instructions run after a display start with interrupts enabled, since only
        // those can delay a raster interrupt.
        if (displayOn_ && !cpu.Flag(Cpu6502::FlagI))
            LongestInstruction = std::max(LongestInstruction, static_cast<int>(cpu.Cycles - before));
    }
    return SlideshowEvent::Limit;
}

} // namespace vexlo::testing
