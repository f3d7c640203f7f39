#include "c64/output_files.h"

#include "c64/display_program.h"
#include "c64/fullscreen_program.h"

#include <algorithm>

namespace vexlo {

static_assert(PrgFileSize == 2 + 0x8000 - PrgLoadAddress);
static_assert(PrgVicBankOffset == PrgFileOffset(VicBankStart));
static_assert(RawFileSize == VicBankSize);

// Builds the .prg and .raw images from the memory image; the .prg is a viewer or full-screen
// program followed by the VIC bank copied to its fixed offset.
void BuildPrgFile(const C64Memory& memory, std::uint8_t overlayColour, PrgFile& prg) {
    const auto& viewer = ViewerTemplate();
    std::copy(viewer.begin(), viewer.end(), prg.begin());
    prg[TemplateOverlayColourOffset] = overlayColour;
    // Clears the gap between template and bank, so a reused buffer keeps no stale bytes.
    std::fill(prg.begin() + ViewerTemplateSize, prg.begin() + PrgVicBankOffset, 0);
    std::copy_n(memory.begin() + VicBankStart, VicBankSize, prg.begin() + PrgVicBankOffset);
}

// The full-screen template must reach the bank exactly, since BuildFullScreenPrgFile writes no
// zero gap.
static_assert(FullScreenTemplateSize == PrgVicBankOffset);

void BuildFullScreenPrgFile(const C64Memory& memory, PrgFile& prg) {
    const auto& program = FullScreenTemplate();
    std::copy(program.begin(), program.end(), prg.begin());
    std::copy_n(memory.begin() + VicBankStart, VicBankSize, prg.begin() + PrgVicBankOffset);
}

PrgFile MakePrgFile(const C64Memory& memory, std::uint8_t overlayColour) {
    PrgFile prg;
    BuildPrgFile(memory, overlayColour, prg);
    return prg;
}

RawFile MakeRawFile(const C64Memory& memory) {
    RawFile raw;
    std::copy_n(memory.begin() + VicBankStart, VicBankSize, raw.begin());
    return raw;
}

} // namespace vexlo
