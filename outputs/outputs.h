#pragma once
// The files a conversion gives: what each kind is called, and its bytes built from the state.

#include "c64/packed_program.h"
#include "core/converter.h"
#include "core/result.h"
#include "outputs/plane_png.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vexlo {

enum class OutputKind { Prg, Raw, PngCrop, PngC64, PngFinal, PngHires, PngOverlay };

struct OutputKindInfo {
    OutputKind Kind;
    std::string_view Name;        // in reports; the command line's option is "--" and the name
    std::string_view ShortOption; // the command line's one-letter option, or empty
    std::string_view Suffix;      // appended to the input's name when the file name is derived
    std::string_view Help;        // the command line's help text of the option
    bool NeedsFullRun;            // nothing to write after a "Preview Only" run
};

// In OutputKind order; the command line lists its options and the derived names in this order.
inline constexpr std::array<OutputKindInfo, 7> OutputKinds = {{
    {OutputKind::Prg, "prg", "-o", ".prg", "The .prg program (30722 bytes, runs on a PAL C64)", true},
    {OutputKind::Raw, "raw", "", ".raw", "The .raw video bank (16384 bytes)", true},
    {OutputKind::PngCrop, "png-crop", "", "-crop.png",
     "The 144 x 168 crop of the picture that was converted, as PNG", false},
    {OutputKind::PngC64, "png-c64", "", "-c64.png", "The C64 colour picture as PNG", false},
    {OutputKind::PngFinal, "png-final", "", "-final.png", "The final hires FLI picture as PNG", true},
    {OutputKind::PngHires, "png-hires", "", "-hires.png", "The hires bitmap layer as PNG", true},
    {OutputKind::PngOverlay, "png-overlay", "", "-overlay.png", "The sprite overlay layer as PNG", true},
}};

constexpr const OutputKindInfo& InfoOf(OutputKind kind) {
    return OutputKinds[static_cast<std::size_t>(kind)];
}

constexpr bool IsPngOutput(OutputKind kind) {
    return kind != OutputKind::Prg && kind != OutputKind::Raw;
}

// Whether the bytes from the start of a PNG file hold our Software tEXt chunk (outputs/plane_png.h)
// before the pixel data (the first IDAT chunk), wherever it sits there: every version wrote it
// before IDAT. Bytes that end before it are read as far as they go.
bool IsVexloPng(std::span<const std::uint8_t> firstBytes);

// How the files are made, besides their kind.
struct OutputForm {
    int PngScale = 1;     // each PNG pixel repeated PngScale x PngScale times
    bool PackPrg = false; // the .prg is the packed program, which unpacks itself to the plain one
};

// The memory that packing takes (about 1 MB), made the first time a packed program is built. One
// for each thread that builds outputs, kept from one picture to the next.
struct OutputWorkspace {
    std::unique_ptr<PackedPrgWorkspace> Packing;
    std::unique_ptr<PackedPrg> Packed;
};

// Whether the state holds what the kind is made of: a finished conversion (ConversionReady), or
// for the crop and the C64 colour picture any run.
bool OutputReady(const ConverterState& state, OutputKind kind);

// The bytes of one output, the same for the window's save commands, a single picture and a batch:
// .prg as Save Prg makes it (PrgBuffer is rebuilt from the template, the overlay colour and the
// bank in Memory: the only state it changes), or that program packed (BuildPackedPrg), .raw from
// RawBuffer, a PNG of its plane (or of SourceCrop) with each pixel repeated PngScale x PngScale
// times. The output must be ready (OutputReady). Fails only when the memory cannot be had.
Result<std::vector<std::uint8_t>> OutputBytes(ConverterState& state, OutputKind kind, const OutputForm& form,
                                              OutputWorkspace& workspace);

} // namespace vexlo
