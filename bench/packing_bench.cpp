// Speed of the C64-side outputs: packing a reference program into a packed .prg, and a disk image
// of the packed programs. The packed size is shown as a counter.
//   vexlo_packing_bench

#include "c64/disk_image.h"
#include "c64/packed_program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlo {
namespace {

// Each name is a folder under the golden fixtures that holds an out.prg.
constexpr std::array<const char*, 4> ReferencePrograms{"astronaut-ordered2", "cameraman-none-tone",
                                                       "dune-ordered1-contrast", "tiles-custom-rgb"};

// Reads the whole file and throws unless it is exactly PrgFileSize bytes long, which also catches
// a missing file, read as empty.
std::unique_ptr<PrgFile> ReadPlain(const std::string& name) {
    std::ifstream file(VEXLO_FIXTURES "/golden/" + name + "/out.prg", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    if (bytes.size() != PrgFileSize) throw std::runtime_error("no reference program " + name);
    auto plain = std::make_unique<PrgFile>();
    std::copy(bytes.begin(), bytes.end(), plain->begin());
    return plain;
}

void PackProgram(benchmark::State& run) {
    const auto plain = ReadPlain(ReferencePrograms[static_cast<std::size_t>(run.range(0))]);
    // The workspace and the output are allocated once, so each iteration times only
    // BuildPackedPrg.
    auto work = std::make_unique<PackedPrgWorkspace>();
    auto packed = std::make_unique<PackedPrg>();
    for (auto _ : run) {
        BuildPackedPrg(*plain, *work, *packed);
        // Touching the first byte keeps the build from being optimised away.
        benchmark::DoNotOptimize(packed->Bytes[0]);
    }
    run.SetLabel(ReferencePrograms[static_cast<std::size_t>(run.range(0))]);
    // The size left by the last iteration; every iteration packs the same input.
    run.counters["bytes"] = packed->Size;
}
// DenseRange(0, 3) runs the benchmark once per reference program, with the index arriving as
// run.range(0).
BENCHMARK(PackProgram)->DenseRange(0, ReferencePrograms.size() - 1)->Unit(benchmark::kMillisecond);

void DiskOfPackedPrograms(benchmark::State& run) {
    // All packing and naming happens before the timed loop, which then builds only the disk image.
    std::vector<std::vector<std::uint8_t>> programs;
    for (const char* name : ReferencePrograms)
        programs.push_back(MakePackedPrg(*ReadPlain(name)));
    std::vector<DiskFile> files;
    // Every file starts out named PHOTO; MakeNamesUnique then makes the names distinct, and they
    // are copied back in order.
    for (const auto& program : programs)
        files.push_back({PetsciiNameFromText("PHOTO").Name, program});
    std::vector<PetsciiName> names;
    for (const DiskFile& file : files)
        names.push_back(file.Name);
    MakeNamesUnique(names);
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i].Name = names[i];
    const DiskHeader header{PetsciiNameFromText("VEXLO").Name, {'0', '1'}};
    auto image = std::make_unique<DiskImage>();
    for (auto _ : run) {
        BuildDiskImage(header, files, *image);
        benchmark::DoNotOptimize((*image)[0]);
    }
}
BENCHMARK(DiskOfPackedPrograms)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vexlo

BENCHMARK_MAIN();
