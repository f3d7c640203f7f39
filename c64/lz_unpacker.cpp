#include "c64/lz_unpacker.h"

#include <stdexcept>
#include <string>

namespace vexlo {
namespace {

using enum Mnemonic;

constexpr int Stream = LzUnpackerZeroPage::Stream;
constexpr int BitBuffer = LzUnpackerZeroPage::BitBuffer;
constexpr int LengthLow = LzUnpackerZeroPage::LengthLow;
constexpr int LengthHigh = LzUnpackerZeroPage::LengthHigh;
constexpr int LastOffsetLow = LzUnpackerZeroPage::LastOffsetLow;
constexpr int LastOffsetHigh = LzUnpackerZeroPage::LastOffsetHigh;
constexpr int Source = LzUnpackerZeroPage::Source;
constexpr int Output = LzUnpackerZeroPage::Output;

constexpr int EmptyBitBuffer = 0x80; // the marker alone: the next bit needs the next bit byte

// The listing keeps its comment column.
// clang-format off

// Takes the next bit of the stream into the carry: 8 cycles unless a bit byte is used up.
void EmitGetBit(Assembler6502& a, int& labels) {
    const std::string done = "GotBit" + std::to_string(labels++);
    a.Op(ASL, Zp(BitBuffer));
    a.Op(BNE, Rel(done));        // bits left besides the marker
    a.Op(JSR, Abs("NextBitByte"));
    a.Label(done);
}

// Adds 1 to the 16-bit number at low, low + 1.
void EmitIncrement16(Assembler6502& a, int low, int& labels) {
    const std::string done = "Incremented" + std::to_string(labels++);
    a.Op(INC, Zp(low));
    a.Op(BNE, Rel(done));
    a.Op(INC, Zp(low + 1));
    a.Label(done);
}

// Copies LengthHigh:LengthLow (>= 1) bytes upwards from the pointer at from to Output, one at a
// time so that a match may overlap its own output, and moves both pointers past them. The bytes
// short of whole pages go first, 18 cycles each, then the pages, 16 cycles a byte.
void EmitCopy(Assembler6502& a, int from, const std::string& name) {
    a.Op(LDX, Zp(LengthLow));
    a.Op(BEQ, Rel(name + "Pages"));
    a.Label(name + "Byte");
    a.Op(LDA, IndY(from));
    a.Op(STA, IndY(Output));
    a.Op(INY);
    a.Op(DEX);
    a.Op(BNE, Rel(name + "Byte"));
    a.Op(TYA);                   // the bytes just copied
    a.Op(CLC);
    a.Op(ADC, Zp(Output));
    a.Op(STA, Zp(Output));
    a.Op(BCC, Rel(name + "OutputMoved"));
    a.Op(INC, Zp(Output + 1));
    a.Label(name + "OutputMoved");
    a.Op(TYA);
    a.Op(CLC);
    a.Op(ADC, Zp(from));
    a.Op(STA, Zp(from));
    a.Op(BCC, Rel(name + "FromMoved"));
    a.Op(INC, Zp(from + 1));
    a.Label(name + "FromMoved");
    a.Op(LDY, Imm(0));
    a.Label(name + "Pages");
    a.Op(LDX, Zp(LengthHigh));
    a.Op(BEQ, Rel(name + "Copied"));
    a.Label(name + "PageByte");
    a.Op(LDA, IndY(from));
    a.Op(STA, IndY(Output));
    a.Op(INY);
    a.Op(BNE, Rel(name + "PageByte"));
    a.Op(INC, Zp(from + 1));
    a.Op(INC, Zp(Output + 1));
    a.Op(DEX);
    a.Op(BNE, Rel(name + "PageByte"));
    a.Label(name + "Copied");
}

void EmitCheckEnd(Assembler6502& a, int outputEnd) {
    a.Op(LDA, Zp(Output + 1));
    a.Op(CMP, Imm(outputEnd >> 8));
    a.Op(BEQ, Rel("Unpacked"));  // all of the output written
}

} // namespace

// Y is 0 between the steps: the stream is read as (Stream),Y.
void EmitLzUnpacker(Assembler6502& a, const LzUnpackerLayout& layout) {
    if (layout.OutputEnd % 0x100 != 0 || layout.OutputEnd <= layout.OutputStart)
        throw std::logic_error("unpacker: the output must end at a page");
    int labels = 0;
    a.Label("Unpack");
    a.Label("SetStreamStart");
    a.Op(LDA, Imm(layout.StreamStart & 0xFF));
    a.Op(STA, Zp(Stream));
    a.Label("SetStreamStartHigh");
    a.Op(LDA, Imm(layout.StreamStart >> 8));
    a.Op(STA, Zp(Stream + 1));
    a.Op(LDA, Imm(layout.OutputStart & 0xFF));
    a.Op(STA, Zp(Output));
    a.Op(LDA, Imm(layout.OutputStart >> 8));
    a.Op(STA, Zp(Output + 1));
    a.Op(LDA, Imm(EmptyBitBuffer));
    a.Op(STA, Zp(BitBuffer));
    a.Op(LDA, Imm(0xFF));        // offset 1 until the first match sets one
    a.Op(STA, Zp(LastOffsetLow));
    a.Op(STA, Zp(LastOffsetHigh));
    a.Op(LDY, Imm(0));

    a.Label("LiteralRun");
    a.Op(JSR, Abs("ReadGamma")); // the count
    EmitCopy(a, Stream, "Literal"); // the bytes straight from the stream
    EmitCheckEnd(a, layout.OutputEnd);
    EmitGetBit(a, labels);
    a.Op(BCS, Rel("NewOffsetMatch"));
    a.Op(JSR, Abs("ReadGamma")); // repeat match: the length

    a.Label("CopyMatch");        // from Output - offset
    a.Op(LDA, Zp(Output));
    a.Op(CLC);
    a.Op(ADC, Zp(LastOffsetLow));
    a.Op(STA, Zp(Source));
    a.Op(LDA, Zp(Output + 1));
    a.Op(ADC, Zp(LastOffsetHigh));
    a.Op(STA, Zp(Source + 1));
    EmitCopy(a, Source, "Match");
    EmitCheckEnd(a, layout.OutputEnd);
    EmitGetBit(a, labels);
    a.Op(BCS, Rel("NewOffsetMatch"));
    a.Op(JMP, Abs("LiteralRun"));

    a.Label("NewOffsetMatch");
    a.Op(JSR, Abs("ReadGamma")); // (offset - 1) / 256 + 1
    a.Op(LDA, Imm(0));
    a.Op(SEC);
    a.Op(SBC, Zp(LengthLow));
    a.Op(STA, Zp(LastOffsetHigh)); // high byte of -offset = $FF - (offset - 1) / 256
    a.Op(LDA, IndY(Stream));
    a.Op(STA, Zp(LastOffsetLow));  // stored as its low byte already
    EmitIncrement16(a, Stream, labels);
    a.Op(JSR, Abs("ReadGamma")); // length - 1
    EmitIncrement16(a, LengthLow, labels);
    a.Op(JMP, Abs("CopyMatch"));

    a.Label("Unpacked");
    if (layout.JumpWhenDone)
        a.Op(JMP, Abs(*layout.JumpWhenDone));
    else
        a.Op(RTS);

    // Reads gamma(n) into LengthHigh:LengthLow.
    a.Label("ReadGamma");
    a.Op(LDA, Imm(1));
    a.Op(STA, Zp(LengthLow));
    a.Op(STY, Zp(LengthHigh));   // Y = 0
    a.Label("NextGammaBit");
    EmitGetBit(a, labels);
    a.Op(BCC, Rel("GammaRead")); // 0: no more bits
    EmitGetBit(a, labels);
    a.Op(ROL, Zp(LengthLow));
    a.Op(ROL, Zp(LengthHigh));
    a.Op(BCC, Rel("NextGammaBit")); // always: numbers stay below 65536
    a.Label("GammaRead");
    a.Op(RTS);

    // The marker has just left BitBuffer into the carry: the next stream byte is the next bit
    // byte. Its top bit goes to the carry and the marker into bit 0.
    a.Label("NextBitByte");
    a.Op(LDA, IndY(Stream));
    EmitIncrement16(a, Stream, labels);
    a.Op(ROL, Acc());
    a.Op(STA, Zp(BitBuffer));
    a.Op(RTS);
    a.Label("UnpackerEnd");
}

// clang-format on

} // namespace vexlo
