#include "c64/packed_program.h"

#include "c64/assembler6502.h"
#include "c64/lz_unpacker.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexlo {
namespace {

using enum Mnemonic;

// The mover's pointers, the unpacker's: the plain program that runs next needs none of them.
constexpr int Source = LzUnpackerZeroPage::Source; // 2 bytes: copied from
constexpr int Output = LzUnpackerZeroPage::Output; // 2 bytes: copied to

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
    EmitLzUnpacker(unpacker,
                   {0, UnpackedStart, UnpackedEnd, PlainProgramEntry}); // the stream's place patched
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

std::optional<PrgFile> UnpackedPrgFile(std::span<const std::uint8_t> packed) {
    const PackedPrgTemplate& parts = Template();
    const std::size_t head = parts.Head.size(), unpacker = parts.Unpacker.size();
    if (packed.size() <= head + unpacker || packed.size() > static_cast<std::size_t>(PackedPrgCapacity))
        return std::nullopt;
    // The template's bytes, but for those patched for each file.
    const auto matches = [](std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& expected,
                            std::initializer_list<int> patched) {
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (bytes[i] != expected[i] &&
                std::find(patched.begin(), patched.end(), static_cast<int>(i)) == patched.end())
                return false;
        return true;
    };
    if (!matches(packed.first(head), parts.Head,
                 {parts.TopSourcePageLow, parts.TopSourcePageHigh, parts.PageCount}) ||
        !matches(packed.last(unpacker), parts.Unpacker, {parts.StreamStartLow, parts.StreamStartHigh}))
        return std::nullopt;
    PrgFile plain{};
    plain[0] = PrgLoadAddress & 0xFF;
    plain[1] = PrgLoadAddress >> 8;
    if (!UnpackLz(packed.subspan(head, packed.size() - head - unpacker), std::span(plain).subspan(2)))
        return std::nullopt;
    return plain;
}

std::vector<std::uint8_t> MakePackedPrg(const PrgFile& plain) {
    const auto work = std::make_unique<PackedPrgWorkspace>();
    const auto packed = std::make_unique<PackedPrg>();
    BuildPackedPrg(plain, *work, *packed);
    const auto file = packed->File();
    return {file.begin(), file.end()};
}

} // namespace vexlo
