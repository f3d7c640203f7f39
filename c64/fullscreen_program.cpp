#include "c64/fullscreen_program.h"

#include "c64/assembler6502.h"
#include "c64/display_program.h"
#include "c64/io_registers.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexlo {
namespace {

using enum Mnemonic;

using namespace io_registers;

constexpr int FirstIrqLine = DisplayFirstIrqLine;
constexpr int FirstPictureLine = 51;
constexpr int LastBadLine = 247; // the VIC-II starts no bad line below raster line $F7
constexpr int MaskX = 24;        // sprite X of the screen's left edge

// The mask is one sprite, twice as tall, moved down the screen in five rows of 42 lines: row r
// from raster line 51 + 42r, its Y register one line above.
constexpr int MaskRowY(int row) {
    return FirstPictureLine - 1 + 42 * row;
}

// Raster line L shows picture line L - 51 from screen (L - 51) & 7.
constexpr int ScreenSelect(int line) {
    return BitmapAt6000 + (((line - FirstPictureLine) & 7) << VicScreenShift);
}
constexpr int ForcedBadLine(int line) {
    return BitmapMode + (line & 7);
}

// Every label of the program begins with Prefix, so that it can be assembled beside another one.
struct LabelNames {
    std::string_view Prefix;

    std::string operator()(std::string_view name) const { return std::string(Prefix) + std::string(name); }
};

// clang-format off

void EmitStart(Assembler6502& a, const LabelNames& n, std::string_view idle) {
    a.Label(n("ReturnAtOnce"));       // NMI (RESTORE) and RESET end here
    a.Op(RTI);
    a.Label(n("SavedA"));             // registers during the raster interrupt
    a.Bytes({0x00});
    a.Label(n("SavedX"));
    a.Bytes({0x00});
    a.Label(n("SavedY"));
    a.Bytes({0x00});
    a.Label(n("Start"));
    a.Op(SEI);
    a.Op(LDA, Imm(RamAndIo));
    a.Op(STA, Zp(ProcessorPort));  // the vectors are ours
    a.Op(LDA, Imm(0x00));
    a.Op(STA, Abs(BorderColour));
    a.Op(STA, Abs(SpriteColour(0)));
    a.Op(STA, Abs(SpriteXHighBits));
    a.Op(STA, Abs(SpritePriority));  // the mask in front of the bitmap
    a.Op(STA, Abs(SpriteMulticolour));
    a.Op(STA, Abs(SpriteXExpand));
    a.Op(LDA, Imm(0x01));
    a.Op(STA, Abs(SpriteEnable));
    a.Op(STA, Abs(SpriteYExpand));
    a.Op(LDA, Imm(MaskX));
    a.Op(STA, Abs(SpriteXRegister(0)));
    a.Op(LDA, Imm(Csel));
    a.Op(STA, Abs(VicControl2));
    a.Op(LDA, Imm(VicBank4000));
    a.Op(STA, Abs(Cia2PortA));     // VIC-II bank $4000-$7FFF
    a.Op(LDA, Imm(BitmapMode + 3));
    a.Op(STA, Abs(VicControl));
    EmitInterruptSetup(a, n.Prefix);
    const std::string ownIdle = n("Idle");
    if (idle.empty()) {
        a.Label(ownIdle);           // 3 cycles per pass, so the interrupt jitters by 0..2
        idle = ownIdle;
    }
    a.Op(JMP, Abs(idle));
}

void EmitTopOfFrame(Assembler6502& a, const LabelNames& n) {
    a.Label(n("TopOfFrame"));          // cycle 4 of line 34
    a.Op(LDA, Imm(MaskRowY(0)));
    a.Op(STA, Abs(SpriteYRegister(0)));
    a.Op(LDA, Imm(ScreenSelect(FirstPictureLine)));
    a.Op(STA, Abs(VicMemory));
    a.Op(LDA, Imm(BitmapMode + 3));
    a.Op(STA, Abs(VicControl));     // line 51 is the first bad line, an ordinary one
    a.Op(LDX, Imm(FirstPictureLine - 1));
    a.Label(n("WaitLine50"));
    a.Op(CPX, Abs(RasterLine));
    a.Op(BNE, Rel(n("WaitLine50")));
    // On into line 51's bad line, which holds the CPU from cycle 12 to the end of the mask's DMA:
    // 61 cycles, so that the first unit starts in cycle 60 (one cycle less or more shows in
    // the colours of picture line 1, as the shots of bench/fullscreen_shot.sh do).
    for (int i = 0; i < 29; ++i) a.Op(NOP);
    a.Op(BIT, Zp(0xEA));
}

// Raster lines 52..247, one unit of 18 cycles each, from cycle 60 of the line before to cycle 14:
// the screen for the line, then YSCROLL = line & 7 written in cycle 14, which makes the line a
// bad line from cycle 15 without restarting its character line (the VIC-II's colour reads then
// miss columns 0..2, which the mask covers).
void EmitLineUnits(Assembler6502& a, const LabelNames& n) {
    a.Label(n("LineUnits"));
    for (int line = FirstPictureLine + 1; line <= LastBadLine; ++line) {
        a.Op(LDA, Imm(ScreenSelect(line)));
        a.Op(STA, Abs(VicMemory));
        const int row = (line - FirstPictureLine) / 42;
        if (line == FirstPictureLine + 42 * row + 9 && row < 4) {
            a.Op(LDX, Imm(MaskRowY(row + 1)));
            a.Op(STX, Abs(SpriteYRegister(0)));
        } else {
            a.Op(NOP);
            a.Op(NOP);
            a.Op(NOP);
        }
        a.Op(LDA, Imm(ForcedBadLine(line)));
        a.Op(STA, Abs(VicControl));
    }
}

void EmitBottomOfFrame(Assembler6502& a, const LabelNames& n) {
    a.Label(n("BottomOfFrame"));       // cycle 60 of line 247: lines 248..250 need nothing more
    a.Op(LDA, ImmLow(n("FirstInterrupt")));
    a.Op(STA, Abs(IrqVector));
    a.Op(LDA, ImmHigh(n("FirstInterrupt")));
    a.Op(STA, Abs(IrqVector + 1));
    a.Op(LDA, Imm(FirstIrqLine));
    a.Op(STA, Abs(RasterLine));
    a.Op(ASL, Abs(VicIrqStatus));
    a.Op(LDA, Abs(n("SavedA")));
    a.Op(LDX, Abs(n("SavedX")));
    a.Op(LDY, Abs(n("SavedY")));
    a.Op(RTI);                      // through the first interrupt's frame, back to Idle
}

// clang-format on

} // namespace

void EmitFullScreenDisplay(Assembler6502& a, std::string_view prefix, std::string_view idle) {
    const LabelNames n{prefix};
    EmitStart(a, n, idle);
    EmitStableRasterEntry(a, prefix);
    EmitTopOfFrame(a, n);
    EmitLineUnits(a, n);
    EmitBottomOfFrame(a, n);
}

namespace {

std::array<std::uint8_t, FullScreenTemplateSize> BuildFullScreenTemplate() {
    Assembler6502 a(0x0800);
    EmitBasicLine(a, "Start");
    if (a.Here() != FullScreenDisplayStart) throw std::logic_error("full-screen BASIC line has grown");
    EmitFullScreenDisplay(a, "", "");
    const std::vector<std::uint8_t> code = a.Finish();
    if (a.LabelAddress("Start") != FullScreenDisplayStart + FullScreenStartOffset ||
        a.LabelAddress("TopOfFrame") != FullScreenTopOfFrame ||
        a.LabelAddress("LineUnits") != FullScreenLineUnits ||
        a.LabelAddress("BottomOfFrame") != FullScreenBottomOfFrame || a.Here() != FullScreenProgramEnd)
        throw std::logic_error("full-screen program parts moved");
    std::array<std::uint8_t, FullScreenTemplateSize> image{};
    image[0] = 0x00;
    image[1] = 0x08;
    std::copy(code.begin(), code.end(), image.begin() + 2);
    return image;
}

} // namespace

const std::array<std::uint8_t, FullScreenTemplateSize>& FullScreenTemplate() {
    static const std::array<std::uint8_t, FullScreenTemplateSize> image = BuildFullScreenTemplate();
    return image;
}

} // namespace vexlo
