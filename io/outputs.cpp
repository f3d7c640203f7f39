/*
 * Produces the bytes of one output kind from a converter state: the PRG file, packed when the form
 * asks, the raw buffer as it stands, or a PNG of one of the state's planes or of the source crop
 * at the form's scale. OutputReady tells whether a kind can be produced yet, and OutputBytes
 * asserts it; packing keeps its workspace in the caller's OutputWorkspace, made on first use and
 * reused later.
 */
#include "io/outputs.h"

#include "c64/output_files.h"
#include "io/imaging_functions.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vexlo {

namespace {

// Kinds not named here get the C64 colour plane; OutputBytes only comes here for kinds other than
// Prg, Raw and PngCrop.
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

// The PNG bytes of a plane from the installed ImagingFunctions; a failure there (the command
// line's picture module turned an exception into one) is thrown on as the exception it was.
std::vector<std::uint8_t> PngBytes(const Plane& plane, int scale) {
    Result<std::vector<std::uint8_t>> png = Imaging().EncodePng(plane, scale);
    if (!png) throw std::runtime_error(png.error());
    return std::move(*png);
}

} // namespace

bool OutputReady(const ConverterState& state, OutputKind kind) {
    // A kind whose info needs no full run is always ready; any other only once ConversionReady is
    // nonzero.
    return !InfoOf(kind).NeedsFullRun || state.ConversionReady != 0;
}

std::vector<std::uint8_t> OutputBytes(ConverterState& state, OutputKind kind, const OutputForm& form,
                                      OutputWorkspace& workspace) {
    assert(OutputReady(state, kind));
    switch (kind) {
    case OutputKind::Prg: {
        // The PRG is rebuilt into the state's buffer on every call, so packed and unpacked forms
        // both follow the current memory.
        BuildPrgFile(state.Memory, state.TemplateOverlayColour, state.PrgBuffer);
        if (!form.PackPrg) return {state.PrgBuffer.begin(), state.PrgBuffer.end()};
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
        return PngBytes(*crop, form.PngScale);
    }
    default:
        return PngBytes(PlaneOf(state, kind), form.PngScale);
    }
}

} // namespace vexlo
