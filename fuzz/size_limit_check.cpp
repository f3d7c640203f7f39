// Measures what opening a picture of a declared giant size costs: the Open command must refuse it
// from the header, quickly and without taking the memory the picture would need.
//   vexlo_size_limit_check write DIR WIDTH HEIGHT   small files whose headers declare that size:
//                                                   JPEG (baseline, progressive), BMP (24-bit,
//                                                   RLE8), PNG
//   vexlo_size_limit_check open FILE                runs the Open command (type by content) and
//                                                   prints the outcome, the time to it and the
//                                                   process's peak resident memory
// fuzz/measure_size_limit.sh runs both, each open under /usr/bin/time -v.

#include "core/converter.h"
#include "io/picture_loader.h"
#include "tests/support/crafted_files.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using vexlo::testing::Bytes;
using vexlo::testing::GreyJpeg444;
using vexlo::testing::JpegScans;

// Headers, a colour table of `colours` grey entries, then `pixels`.
Bytes BmpDeclaring(std::uint32_t width, std::uint32_t height, int bitsPerPixel, std::uint32_t compression,
                   std::uint32_t colours, const Bytes& pixels) {
    const std::uint32_t offset = 54 + 4 * colours;
    Bytes bytes = vexlo::testing::BmpHeaders(static_cast<int>(width), static_cast<int>(height), bitsPerPixel,
                                             compression, colours, offset,
                                             offset + static_cast<std::uint32_t>(pixels.size()));
    for (std::uint32_t i = 0; i < colours; ++i)
        vexlo::testing::PutLittleEndian(bytes, 0x808080, 4);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

int WriteDeclared(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    const std::uint16_t jpegWidth = static_cast<std::uint16_t>(width),
                        jpegHeight = static_cast<std::uint16_t>(height);
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"declared_baseline.jpg", GreyJpeg444(JpegScans::Baseline, 16, 16, jpegWidth, jpegHeight)},
        {"declared_progressive.jpg", GreyJpeg444(JpegScans::Progressive, 16, 16, jpegWidth, jpegHeight)},
        {"declared_24bit.bmp", BmpDeclaring(width, height, 24, 0, 0, Bytes(4096, 0x80))},
        {"declared_rle8.bmp", BmpDeclaring(width, height, 8, 1, 2, Bytes{0, 1})},
        {"declared.png", vexlo::testing::PngClaiming(width, height)},
    };
    std::filesystem::create_directories(folder);
    for (const auto& file : files) {
        std::ofstream out(folder / file.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
        std::printf("%s\n", (folder / file.name).c_str());
    }
    return 0;
}

int Open(const std::string& path) {
    auto state = std::make_unique<vexlo::ConverterState>();
    vexlo::NullProgressReporter reporter;
    vexlo::NullPreviewDisplay display;
    const auto start = std::chrono::steady_clock::now();
    const vexlo::Result<vexlo::OpenedPicture> opened =
        vexlo::OpenPicture(*state, path, vexlo::PictureTypeTest::Content, reporter, display);
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char* outcome = !opened                                         ? "failed"
                          : opened->Outcome == vexlo::LoadOutcome::Loaded ? "loaded"
                                                                          : "ignored";
    std::printf("%s: %s in %.2f ms, peak resident %.1f MB\n  %s\n", path.c_str(), outcome, milliseconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0, opened ? "" : opened.error().c_str());
    return opened ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5)
        return WriteDeclared(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                             static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    if (mode == "open" && argc == 3) return Open(argv[2]);
    std::fprintf(stderr, "usage: vexlo_size_limit_check write DIR WIDTH HEIGHT\n"
                         "       vexlo_size_limit_check open FILE\n");
    return 2;
}
