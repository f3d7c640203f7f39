#include "c64/display_program.h"

#include "c64/assembler6502.h"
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
constexpr int BlackInvalidMode = Ecm | Bmm | Den | Rsel | 3; // ECM together with BMM shows black; YSCROLL 3
constexpr int OverlaySprites = 0x7F;                         // sprites 0..6

// Sprite 0 masks character columns 8..10; sprites 1..6 cover the 144 picture columns.
constexpr std::array<int, 7> SpriteX{0x58, 0x70, 0x88, 0xA0, 0xB8, 0xD0, 0xE8};

// Sprite row r starts on raster line 51 + 21r.
constexpr int SpriteRowY(int row) {
    return 0x32 + 21 * row;
}

// Unit u selects screen u mod 8 and forces a bad line with YSCROLL = (u + 3) mod 8, which equals
// (43 + u) mod 8 for raster line 43 + u, where units 8..175 run.
constexpr int ScreenSelect(int unit) {
    return BitmapAt6000 + ((unit % 8) << VicScreenShift);
}
constexpr int ForcedBadLine(int unit) {
    return BitmapMode + (unit + 3) % 8;
}

std::string Named(std::string_view prefix, std::string_view name) {
    return std::string(prefix) + std::string(name);
}

// The listing keeps its comment column.
// clang-format off

} // namespace

// NMI and RESET to the RTI at prefix + "ReturnAtOnce", the IRQ to the first raster interrupt, the
// CIAs' interrupts off and the raster's on, the stack emptied, interrupts allowed.
void EmitInterruptSetup(Assembler6502& a, std::string_view prefix) {
    a.Op(LDA, ImmLow(Named(prefix, "ReturnAtOnce")));
    a.Op(STA, Abs(NmiVector));
    a.Op(STA, Abs(ResetVector));
    a.Op(LDA, ImmHigh(Named(prefix, "ReturnAtOnce")));
    a.Op(STA, Abs(NmiVector + 1));
    a.Op(STA, Abs(ResetVector + 1));
    a.Op(LDA, ImmLow(Named(prefix, "FirstInterrupt")));
    a.Op(STA, Abs(IrqVector));
    a.Op(LDA, ImmHigh(Named(prefix, "FirstInterrupt")));
    a.Op(STA, Abs(IrqVector + 1));
    a.Op(LDA, Imm(CiaClearMask));
    a.Op(STA, Abs(Cia1IrqControl)); // no CIA interrupts: the raster is the only source
    a.Op(STA, Abs(Cia2IrqControl));
    a.Op(LDA, Abs(VicIrqEnable));
    a.Op(ORA, Imm(RasterIrq));
    a.Op(STA, Abs(VicIrqEnable));   // raster interrupt on
    a.Op(LDA, Abs(VicControl));
    a.Op(AND, Imm(~Rst8 & 0xFF));
    a.Op(STA, Abs(VicControl));     // raster compare bit 8 clear
    a.Op(LDA, Imm(FirstIrqLine));
    a.Op(STA, Abs(RasterLine));
    a.Op(LDX, Imm(0xFF));
    a.Op(TXS);
    a.Op(ASL, Abs(VicIrqStatus));   // acknowledge anything pending
    a.Op(LDA, Abs(Cia1IrqControl));
    a.Op(LDA, Abs(Cia2IrqControl));
    a.Op(CLI);
}

namespace {

// Every unit is 14 cycles and ends with its $D011 write in cycle 14; on picture lines it runs
// in cycles 9..22, between the sprite DMA and the bad line it starts.

// Form A (12 bytes): $D018 in cycle 10. X carries the Y of the next sprite row for form C.
void EmitPlainUnit(Assembler6502& a, int unit, int nextRowY) {
    a.Op(LDX, Imm(nextRowY));
    a.Op(LDY, Imm(ScreenSelect(unit)));
    a.Op(LDA, Imm(ForcedBadLine(unit)));
    a.Op(STY, Abs(VicMemory));
    a.Op(STA, Abs(VicControl));
}

// Form B (12 bytes): $D018 in cycle 8; preloads Y with the next unit's $D011 value so that
// the next unit has the cycles for a sprite Y store.
void EmitPreloadUnit(Assembler6502& a, int unit) {
    a.Op(LDY, Imm(ForcedBadLine(unit + 1)));
    a.Op(LDA, Imm(ScreenSelect(unit)));
    a.Op(STA, Abs(VicMemory));
    a.Op(LDA, Imm(ForcedBadLine(unit)));
    a.Op(STA, Abs(VicControl));
}

// Form C (11 bytes): sprite Y in cycle 4, $D018 in cycle 10, $D011 from Y.
void EmitSpriteMoveUnit(Assembler6502& a, int unit, int sprite) {
    a.Op(STX, Abs(SpriteYRegister(sprite)));
    a.Op(LDA, Imm(ScreenSelect(unit)));
    a.Op(STA, Abs(VicMemory));
    a.Op(STY, Abs(VicControl));
}

void EmitBasicStart(Assembler6502& a, std::string_view entry) {
    EmitBasicLine(a, entry);
    a.Label("OverlayColour");    // $0817, replaced by each conversion
    a.Bytes({0x0A});
    a.Label("FrameColour");      // $0818
    a.Bytes({0x00});
    a.Bytes({0x00});
    a.Label("ReturnAtOnce");     // $081A: NMI (RESTORE) and RESET end here
    a.Op(RTI);
    a.Label("SavedA");           // $081B-$081D: registers during the raster interrupt
    a.Bytes({0x00});
    a.Label("SavedX");
    a.Bytes({0x00});
    a.Label("SavedY");
    a.Bytes({0x00});
}

void EmitStart(Assembler6502& a, std::string_view idle) {
    a.Label("Start");            // $081E
    a.Op(SEI);
    a.Op(LDA, Imm(RamAndIo));
    a.Op(STA, Zp(ProcessorPort)); // the vectors are ours
    a.Op(LDA, Abs("OverlayColour"));
    for (int sprite = 1; sprite <= 6; ++sprite) a.Op(STA, Abs(SpriteColour(sprite)));
    a.Op(LDA, Abs("FrameColour"));
    a.Op(STA, Abs(SpriteColour(0)));
    a.Op(STA, Abs(BorderColour));
    a.Op(LDA, Imm(OverlaySprites));
    a.Op(STA, Abs(SpriteEnable));
    for (int sprite = 0; sprite <= 6; ++sprite) {
        a.Op(LDA, Imm(SpriteX[sprite]));
        a.Op(STA, Abs(SpriteXRegister(sprite)));
    }
    a.Op(LDA, Imm(VicBank4000));
    a.Op(STA, Abs(Cia2PortA));
    EmitInterruptSetup(a, "");
    a.Label("Idle");                // $08B2: 3 cycles per pass, so the interrupt jitters by 0..2
    a.Op(JMP, Abs(idle));
}


// Line 32, starting in cycle 10..12: arm the second interrupt and wait for it on NOPs, which
// leaves only 1 cycle of jitter.
void EmitFirstInterrupt(Assembler6502& a, std::string_view prefix) {
    a.Label(Named(prefix, "FirstInterrupt"));      // $08B5
    a.Op(STA, Abs(Named(prefix, "SavedA")));
    a.Op(STX, Abs(Named(prefix, "SavedX")));
    a.Op(STY, Abs(Named(prefix, "SavedY")));
    a.Op(LDA, ImmLow(Named(prefix, "SecondInterrupt")));
    a.Op(STA, Abs(IrqVector));
    a.Op(LDA, ImmHigh(Named(prefix, "SecondInterrupt")));
    a.Op(STA, Abs(IrqVector + 1));
    a.Op(LDA, Imm(FirstIrqLine + 1));
    a.Op(STA, Abs(RasterLine));
    a.Op(INC, Abs(VicIrqStatus));
    a.Op(TSX);                      // this frame is the one the final RTI returns through
    a.Op(CLI);
    for (int i = 0; i < 14; ++i) a.Op(NOP); // line 33's interrupt lands here in cycle 10 or 11
}

// Line 33, starting in cycle 10 or 11. Everything from here to the RTI is timed by cycles.
void EmitStabilisation(Assembler6502& a, std::string_view prefix) {
    a.Label(Named(prefix, "SecondInterrupt"));     // $08E0
    a.Op(TXS);                      // drop this interrupt's return frame
    a.Op(LDX, Imm(0x08));
    a.Label(Named(prefix, "Delay"));
    a.Op(DEX);
    a.Op(BNE, Rel(Named(prefix, "Delay")));        // 41 cycles with the LDX
    a.Op(BIT, Zp(0xEA));
    a.Op(NOP);
    a.Op(LDA, Imm(FirstIrqLine + 1));
    a.Op(CMP, Abs(RasterLine));     // reads in cycle 63 of line 33 or cycle 1 of line 34
    a.Op(BEQ, Rel(Named(prefix, "TopOfFrame")));   // 3 cycles if still line 33, 2 if not: both reach cycle 4
}

void EmitTopOfFrame(Assembler6502& a) {
    a.Label("TopOfFrame");          // $08F0, cycle 4 of line 34
    a.Op(LDA, Imm(SpriteRowY(0)));
    for (int sprite = 0; sprite <= 6; ++sprite) a.Op(STA, Abs(SpriteYRegister(sprite)));

    a.Label("FrameStart");          // $0907
    a.Op(LDY, Abs("FrameColour"));
    a.Op(LDA, Imm(BitmapMode + 3));
    a.Op(LDX, Imm(40));
    a.Label("WaitLine40");
    a.Op(CPX, Abs(RasterLine));
    a.Op(BNE, Rel("WaitLine40"));   // leaves on the read in cycle 3 of line 40
    a.Label("OpenBorder");          // $0913
    a.Op(STY, Abs(BorderColour));   // cycle 9 of line 40
    a.Op(STA, Abs(VicControl));     // cycle 13: bitmap on, YSCROLL 3

    a.Label("WaitLine48");          // $0919
    a.Op(LDX, Imm(48));
    a.Label("PollLine48");
    a.Op(CPX, Abs(RasterLine));
    a.Op(BNE, Rel("PollLine48"));   // leaves on the read in cycle 5 of line 48
    for (int i = 0; i < 31; ++i) a.Op(NOP); // 62 cycles: the first unit starts in cycle 7 of line 49
}

// 177 units of 14 cycles, one per raster line:
//   units 0..7    lines 49-50, back to back; only unit 7's YSCROLL (2, written in cycle 55 of
//                 line 50) matches its line, so line 51 starts the picture at character line 0
//   unit u 8..175 line 43 + u = picture line u - 8: screen u mod 8, bad line from cycle 23
//   unit 176      line 219, after the last sprite row: back to screen 0 on a bad line of zeros
// Sprite row r (r = 0..6) is shown from line 51 + 21r; its units 8 + 21r + 2n move sprite n on
// to row r + 1, after the row's DMA has started and before the next row's start line.
void EmitLineUnits(Assembler6502& a) {
    a.Label("LineUnits");           // $093F
    int unit = 0;
    for (int row = 0; row < 7; ++row) {
        for (int i = 0; i < 7; ++i) EmitPlainUnit(a, unit++, SpriteRowY(row + 1));
        for (int sprite = 0; sprite <= 6; ++sprite) {
            EmitPreloadUnit(a, unit++);
            EmitSpriteMoveUnit(a, unit++, sprite);
        }
    }
    while (unit < 177) EmitPlainUnit(a, unit++, SpriteRowY(8)); // loaded, never stored
}

void EmitBottomOfFrame(Assembler6502& a) {
    a.Label("BottomOfFrame");       // $115A
    a.Op(LDY, Imm(0x00));
    a.Op(LDA, Imm(BlackInvalidMode));
    a.Op(LDX, Imm(224));
    a.Label("WaitLine224");
    a.Op(CPX, Abs(RasterLine));     // the first read waits out line 219's bad line
    a.Op(BNE, Rel("WaitLine224"));  // leaves on the read in cycle 2 of line 224
    a.Label("CloseBorder");         // $1165
    a.Op(STY, Abs(BorderColour));   // black border, cycle 8
    a.Op(STA, Abs(VicControl));     // black down to the lower border, cycle 12
    a.Label("ArmNextFrame");        // $116B
    a.Op(LDA, ImmLow("FirstInterrupt"));
    a.Op(STA, Abs(IrqVector));
    a.Op(LDA, ImmHigh("FirstInterrupt"));
    a.Op(STA, Abs(IrqVector + 1));
    a.Op(LDA, Imm(FirstIrqLine));
    a.Op(STA, Abs(RasterLine));
    a.Op(ASL, Abs(VicIrqStatus));
    a.Op(LDA, Abs("SavedA"));
    a.Op(LDX, Abs("SavedX"));
    a.Op(LDY, Abs("SavedY"));
    a.Op(RTI);                      // through the first interrupt's frame, back to Idle
    a.Op(RTI);                      // never reached
}

// clang-format on

std::array<std::uint8_t, ViewerTemplateSize> BuildViewerTemplate() {
    Assembler6502 a(PrgLoadAddress);
    EmitDisplayProgram(a, "Start", "Idle");
    const std::vector<std::uint8_t> code = a.Finish();

    std::array<std::uint8_t, ViewerTemplateSize> image{};
    image[0] = PrgLoadAddress & 0xFF;
    image[1] = PrgLoadAddress >> 8;
    std::copy(code.begin(), code.end(), image.begin() + 2);
    return image;
}

} // namespace

// clang-format off
void EmitBasicLine(Assembler6502& a, std::string_view entry) {
    a.Bytes({0x00});             // $0800: the zero byte before a BASIC program
    a.Bytes({0x0C, 0x08});       // link to the next line, $080C
    a.Bytes({0x0A, 0x00});       // line 10
    a.Bytes({0x9E});             // SYS
    a.Text("2062");              // = $080E, the JMP below
    a.Bytes({0x00, 0x00});       // end of line
    a.Bytes({0x00, 0x00});       // end of program
    a.Op(JMP, Abs(entry));       // $080E
    a.Text("vexlo");
    a.Bytes({0x00});
}
// clang-format on

void EmitStableRasterEntry(Assembler6502& a, std::string_view prefix) {
    EmitFirstInterrupt(a, prefix);
    EmitStabilisation(a, prefix);
}

void EmitDisplayProgram(Assembler6502& a, std::string_view entry, std::string_view idle) {
    if (a.Here() != PrgLoadAddress) throw std::logic_error("display program not assembled at $0800");
    EmitBasicStart(a, entry);
    EmitStart(a, idle);
    EmitStableRasterEntry(a, "");
    EmitTopOfFrame(a);
    EmitLineUnits(a);
    EmitBottomOfFrame(a);
    if (a.Here() != DisplayProgramEnd || a.LabelAddress("Start") != DisplayProgramStart)
        throw std::logic_error("display program does not end at $1187");
}

const std::array<std::uint8_t, ViewerTemplateSize>& ViewerTemplate() {
    static const std::array<std::uint8_t, ViewerTemplateSize> image = BuildViewerTemplate();
    return image;
}

} // namespace vexlo
