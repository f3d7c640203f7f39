#pragma once
// A C64 running a slideshow disk on the test 6502: LOAD"*",8 and RUN, with the KERNAL's SETLFS,
// SETNAM and LOAD answered from the disk image, the raster line counted from the cycles (63 a
// line, 312 lines a frame) and the keyboard's rows from the test's key. The model has no
// interrupts: the display program's raster routines never run, so its start-up falls straight
// through to the slideshow's watch loop.

#include "cpu6502.h"
#include "disk_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexlo::testing {

constexpr std::uint64_t PalCyclesPerFrame = 63 * 312;

enum class SlideshowEvent {
    DisplayStarted, // at the display program's start-up, $081E, or the full-screen one's
    Loaded,         // a LOAD was answered (Loads.back() says which name, LoadFound whether it was there)
    BackToBasic,    // at the KERNAL's RESTOR on the way back to BASIC
    Limit,          // the cycles ran out
    Fault,          // an undocumented opcode or a KERNAL entry it should not call
};

class SlideshowMachine {
  public:
    // The first file of the disk loaded at $0801, RAM elsewhere junk from junkSeed, $BA = device,
    // and the program started at SYS 2062.
    SlideshowMachine(const DiskImage& image, int device, unsigned junkSeed);

    // Runs until the next event, or until the cycle count reaches limit.
    SlideshowEvent RunUntilEvent(std::uint64_t limit);

    Cpu6502& Cpu() { return *cpu_; }
    bool KeyDown = false;
    bool FailEveryLoad = false; // a drive that answers every LOAD with "file not found"

    std::vector<std::string> Loads; // the names asked for, in order
    bool LoadFound = false;
    int LoadDevice = -1; // SETLFS's
    int LoadSecondaryAddress = -1;
    int LastLoadStart = -1, LastLoadEnd = -1; // where the last found file went
    std::uint64_t LoadCalledAt = 0;           // the cycle the last LOAD was called in
    int LongestInstruction =
        0; // cycles, of the instructions run with interrupts on since the display started

  private:
    void AnswerKernal();
    void ReturnFromSubroutine();

    std::unique_ptr<Cpu6502> cpu_ = std::make_unique<Cpu6502>();
    ReadDisk disk_;
    std::string name_;
    bool displayOn_ = false;
};

} // namespace vexlo::testing
