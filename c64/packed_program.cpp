#include "c64/packed_program.h"

#include "c64/assembler6502.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexlo {
namespace {

using enum Mnemonic;

// Zero page: BASIC's scratch bytes $22-$28 and the four it leaves free for programs; the plain
// program that runs next needs none of them.
constexpr int Stream = 0x22;    // 2 bytes: the next stream byte
constexpr int BitBuffer = 0x24; // bits not yet used, then a marker 1, then zeros
constexpr int LengthLow = 0x25; // the gamma number just read: a count or a length
constexpr int LengthHigh = 0x26;
constexpr int LastOffsetLow = 0x27; // minus the offset of the last match, as a 16-bit number
constexpr int LastOffsetHigh = 0x28;
constexpr int Source = 0xFB; // 2 bytes: copied from
constexpr int Output = 0xFD; // 2 bytes: copied to, the next byte of $0800-$7FFF

constexpr int EmptyBitBuffer = 0x80; // the marker alone: the next bit needs the next bit byte

// The listing keeps its comment column.
// clang-format off

void EmitBasicStart(Assembler6502& a) {
    a.Bytes({0x0B, 0x08});       // $0801: link to the next line, $080B
    a.Bytes({0x0A, 0x00});       // line 10
    a.Bytes({0x9E});             // SYS
    a.Text("2061");              // = $080D, the mover
    a.Bytes({0x00});             // end of line
    a.Bytes({0x00, 0x00});       // $080B: end of program
}

// Copies the block from the stream to the end of the file, whole pages from the top page down, so
// that its end lands at the unpacker's end. The block moves up by more than a page, so no byte is
// overwritten before it is read. The bytes below the block that fill its lowest page land below
// the stream, where nothing reads them.
void EmitMover(Assembler6502& a, int unpackerEnd) {
    a.Label("Mover");            // $080D
    a.Op(SEI);                   // no KERNAL interrupt from here on: it would scan the keyboard
    a.Op(CLD);
    a.Label("SetTopSourcePage");
    a.Op(LDA, Imm(0));           // the file's last 256 bytes, patched for each file
    a.Op(STA, Zp(Source));
    a.Label("SetTopSourcePageHigh");
    a.Op(LDA, Imm(0));
    a.Op(STA, Zp(Source + 1));
    a.Op(LDA, Imm((unpackerEnd - 0x100) & 0xFF)); // the unpacker's last 256 bytes
    a.Op(STA, Zp(Output));
    a.Op(LDA, Imm((unpackerEnd - 0x100) >> 8));
    a.Op(STA, Zp(Output + 1));
    a.Label("SetPageCount");
    a.Op(LDX, Imm(0));           // pages in the block, patched
    a.Op(LDY, Imm(0));
    a.Label("MoveByte");         // 16 cycles a byte
    a.Op(LDA, IndY(Source));
    a.Op(STA, IndY(Output));
    a.Op(INY);
    a.Op(BNE, Rel("MoveByte"));
    a.Op(DEC, Zp(Source + 1));
    a.Op(DEC, Zp(Output + 1));
    a.Op(DEX);
    a.Op(BNE, Rel("MoveByte"));
    a.Op(JMP, Abs(UnpackerStart));
}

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

void EmitCheckEnd(Assembler6502& a) {
    a.Op(LDA, Zp(Output + 1));
    a.Op(CMP, Imm(UnpackedEnd >> 8));
    a.Op(BEQ, Rel("Unpacked"));  // all of $0800-$7FFF written
}

// Y is 0 between the steps: the stream is read as (Stream),Y.
void EmitUnpacker(Assembler6502& a) {
    int labels = 0;
    a.Label("Unpack");
    a.Label("SetStreamStart");
    a.Op(LDA, Imm(0));           // where the mover put the stream, patched
    a.Op(STA, Zp(Stream));
    a.Label("SetStreamStartHigh");
    a.Op(LDA, Imm(0));
    a.Op(STA, Zp(Stream + 1));
    a.Op(LDA, Imm(UnpackedStart & 0xFF));
    a.Op(STA, Zp(Output));
    a.Op(LDA, Imm(UnpackedStart >> 8));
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
    EmitCheckEnd(a);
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
    EmitCheckEnd(a);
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
    a.Op(JMP, Abs(PlainProgramEntry));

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

// The file without its stream: the head (load address, BASIC line, mover) and the unpacker, with
// the addresses of the bytes patched for each file.
struct PackedPrgTemplate {
    std::vector<std::uint8_t> Head;
    std::vector<std::uint8_t> Unpacker;
    int TopSourcePageLow, TopSourcePageHigh, PageCount; // offsets in Head
    int StreamStartLow, StreamStartHigh;                // offsets in Unpacker
};

PackedPrgTemplate BuildTemplate() {
    PackedPrgTemplate result;
    Assembler6502 unpacker(UnpackerStart);
    EmitUnpacker(unpacker);
    const int unpackerEnd = unpacker.LabelAddress("UnpackerEnd");
    if (unpackerEnd > UnpackerLimit) throw std::logic_error("unpacker does not fit in $9E00-$9FFF");
    result.StreamStartLow = unpacker.LabelAddress("SetStreamStart") + 1 - UnpackerStart;
    result.StreamStartHigh = unpacker.LabelAddress("SetStreamStartHigh") + 1 - UnpackerStart;
    result.Unpacker = unpacker.Finish();

    Assembler6502 head(PackedPrgLoadAddress);
    EmitBasicStart(head);
    EmitMover(head, unpackerEnd);
    const auto headOffset = [&](std::string_view label) { // of the operand, in the file
        return head.LabelAddress(label) + 1 - PackedPrgLoadAddress + 2;
    };
    result.TopSourcePageLow = headOffset("SetTopSourcePage");
    result.TopSourcePageHigh = headOffset("SetTopSourcePageHigh");
    result.PageCount = headOffset("SetPageCount");
    if (head.LabelAddress("Mover") != PackedPrgSysAddress) throw std::logic_error("mover not at $080D");
    std::vector<std::uint8_t> code = head.Finish();
    result.Head = {PackedPrgLoadAddress & 0xFF, PackedPrgLoadAddress >> 8};
    result.Head.insert(result.Head.end(), code.begin(), code.end());
    if (result.Head.size() + result.Unpacker.size() > PackedPrgCapacity - LzMaxStreamSize)
        throw std::logic_error("packed program: head and unpacker take more than 512 bytes");
    return result;
}

const PackedPrgTemplate& Template() {
    static const PackedPrgTemplate built = BuildTemplate();
    return built;
}

} // namespace

void BuildPackedPrg(const PrgFile& plain, PackedPrgWorkspace& work, PackedPrg& packed) {
    const PackedPrgTemplate& parts = Template();
    PackLz(std::span(plain).subspan(2), work.Lz, work.Stream);
    const LzStream& stream = work.Stream;

    const int blockSize = stream.Size + static_cast<int>(parts.Unpacker.size());
    const int fileSize = static_cast<int>(parts.Head.size()) + blockSize;
    const int fileEnd = PackedPrgLoadAddress + fileSize - 2; // first address after the loaded file
    const int streamStart = UnpackerStart - stream.Size;
    const int pages = (blockSize + 0xFF) >> 8;
    const int blockEnd = UnpackerStart + static_cast<int>(parts.Unpacker.size());
    if (fileSize > PackedPrgCapacity || streamStart - UnpackedStart < stream.InPlaceLead ||
        blockEnd - fileEnd < 0x100)
        throw std::logic_error("packed program: the stream of " + std::to_string(stream.Size) +
                               " bytes does not fit below the unpacker");

    std::uint8_t* out = packed.Bytes.data();
    std::copy(parts.Head.begin(), parts.Head.end(), out);
    out[parts.TopSourcePageLow] = static_cast<std::uint8_t>((fileEnd - 0x100) & 0xFF);
    out[parts.TopSourcePageHigh] = static_cast<std::uint8_t>((fileEnd - 0x100) >> 8);
    out[parts.PageCount] = static_cast<std::uint8_t>(pages);
    out += parts.Head.size();
    out = std::copy_n(stream.Bytes.begin(), stream.Size, out);
    std::uint8_t* unpacker = out;
    std::copy(parts.Unpacker.begin(), parts.Unpacker.end(), unpacker);
    unpacker[parts.StreamStartLow] = static_cast<std::uint8_t>(streamStart & 0xFF);
    unpacker[parts.StreamStartHigh] = static_cast<std::uint8_t>(streamStart >> 8);
    packed.Size = fileSize;
}

std::vector<std::uint8_t> MakePackedPrg(const PrgFile& plain) {
    const auto work = std::make_unique<PackedPrgWorkspace>();
    const auto packed = std::make_unique<PackedPrg>();
    BuildPackedPrg(plain, *work, *packed);
    const auto file = packed->File();
    return {file.begin(), file.end()};
}

} // namespace vexlo
