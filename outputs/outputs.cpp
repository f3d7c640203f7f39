/*
 * Builds the bytes of each output kind from ConverterState and recognises PNG files this program
 * wrote. OutputBytes is the entry point: it asserts readiness with OutputReady, then
 * BuildOutputBytes picks the source for each kind. That source is PrgBuffer rebuilt from Memory,
 * RawBuffer, SourceCrop, or a plane chosen by PlaneOf, and PNGs are encoded with EncodePlanePng. A
 * std::bad_alloc becomes a failed Result. IsVexloPng walks PNG chunks on its own, looking for the
 * Software tEXt chunk that EncodePlanePng inserts after IHDR.
 */
#include "outputs/outputs.h"

#include "c64/output_files.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace vexlo {

namespace {

// PngC64 is reached through the default; Prg, Raw and PngCrop are built in BuildOutputBytes
// without asking for a plane.
const Plane& PlaneOf(const ConverterState& state, OutputKind kind) {
    switch (kind) {
    case OutputKind::PngFinal:
        return state.FinalPlane;
    case OutputKind::PngHires:
        return state.HiresLayerPlane;
    case OutputKind::PngOverlay:
        return state.OverlayLayerPlane;
    default:
        return state.C64ColourPlane;
    }
}

// A PNG file: the 8-byte signature, then chunks of length (4 bytes, big-endian), type (4), data
// and CRC (4).
constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t PngChunkHeaderSize = 8;
constexpr std::size_t PngChunkCrcSize = 4;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::string_view TextOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

bool IsVexloPng(std::span<const std::uint8_t> firstBytes) {
    if (firstBytes.size() < std::size(PngSignature) ||
        !std::equal(std::begin(PngSignature), std::end(PngSignature), firstBytes.begin()))
        return false;
    // Chunks start after the signature. In a file from EncodePlanePng, the IHDR chunk (length 13)
    // ends at 8 + 8 + 13 + 4 = 33, where the Software chunk sits.
    std::size_t offset = std::size(PngSignature);
    // A chunk header cut off by the end of the bytes stops the walk, and the result is false.
    while (offset + PngChunkHeaderSize <= firstBytes.size()) {
        const std::uint32_t length = BigEndian32(firstBytes.subspan(offset, 4));
        const std::string_view type = TextOf(firstBytes.subspan(offset + 4, 4));
        // The Software chunk is only looked for before the pixel data, so reaching IDAT means no.
        if (type == "IDAT") return false;
        const std::size_t dataStart = offset + PngChunkHeaderSize;
        // The subtraction stays in range because the loop bound keeps dataStart at most the size.
        // A chunk whose data runs past the given bytes gives false.
        if (length > firstBytes.size() - dataStart) return false;
        // tEXt data: the keyword, a zero byte, the text ("vexlo 1.0.0").
        const std::string_view data = TextOf(firstBytes.subspan(dataStart, length));
        const std::size_t keywordEnd = PngSoftwareKeyword.size();
        if (type == "tEXt" && data.size() > keywordEnd && data.starts_with(PngSoftwareKeyword) &&
            data[keywordEnd] == '\0') {
            const std::string_view text = data.substr(keywordEnd + 1);
            // The text must be exactly the name, or the name followed by a space. So "vexlo 1.0.0"
            // counts but "vexlo2" does not. The index is in range because a text that starts with
            // the name and differs from it is longer.
            return text == PngSoftwareName ||
                   (text.starts_with(PngSoftwareName) && text[PngSoftwareName.size()] == ' ');
        }
        // Skips the data and the CRC; the CRC is not checked.
        offset = dataStart + length + PngChunkCrcSize;
    }
    return false;
}

// Kinds marked NeedsFullRun wait for ConversionReady; the crop and the C64 picture are ready after
// any run.
bool OutputReady(const ConverterState& state, OutputKind kind) {
    return !InfoOf(kind).NeedsFullRun || state.ConversionReady != 0;
}

namespace {

std::vector<std::uint8_t> BuildOutputBytes(ConverterState& state, OutputKind kind, const OutputForm& form,
                                           OutputWorkspace& workspace) {
    switch (kind) {
    case OutputKind::Prg: {
        BuildPrgFile(state.Memory, state.TemplateOverlayColour, state.PrgBuffer);
        if (!form.PackPrg) return {state.PrgBuffer.begin(), state.PrgBuffer.end()};
        // Both workspaces are made on the first packed build and reused by later calls given the
        // same workspace.
        if (!workspace.Packing) workspace.Packing = std::make_unique<PackedPrgWorkspace>();
        if (!workspace.Packed) workspace.Packed = std::make_unique<PackedPrg>();
        BuildPackedPrg(state.PrgBuffer, *workspace.Packing, *workspace.Packed);
        const std::span<const std::uint8_t> packed = workspace.Packed->File();
        return {packed.begin(), packed.end()};
    }
    case OutputKind::Raw:
        return {state.RawBuffer.begin(), state.RawBuffer.end()};
    case OutputKind::PngCrop: {
        auto crop = std::make_unique<Plane>(); // the planes' layout, which the PNG encoder reads
        std::copy(state.SourceCrop.begin(), state.SourceCrop.end(), crop->begin());
        return EncodePlanePng(*crop, form.PngScale);
    }
    default:
        return EncodePlanePng(PlaneOf(state, kind), form.PngScale);
    }
}

} // namespace

Result<std::vector<std::uint8_t>> OutputBytes(ConverterState& state, OutputKind kind, const OutputForm& form,
                                              OutputWorkspace& workspace) {
    // The precondition is checked only when NDEBUG is not defined.
    assert(OutputReady(state, kind));
    try {
        return BuildOutputBytes(state, kind, form, workspace);
    } catch (const std::bad_alloc&) {
        return Result<std::vector<std::uint8_t>>::Failure("not enough memory to make the " +
                                                          std::string(InfoOf(kind).Name) + " file");
    }
}

} // namespace vexlo
