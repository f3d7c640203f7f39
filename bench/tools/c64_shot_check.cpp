// Checks a screenshot of the emulated C64 (../shared/tools/c64-shot) against the picture our model
// of the VIC-II says a full-screen .prg shows, pixel for pixel over the 320 x 200 display window.
//   vexlo_c64_shot_check random OUT.prg [SEED]   a full-screen .prg with a random video bank
//   vexlo_c64_shot_check pack FILE.prg OUT.prg     the packed .prg of a plain one
//   vexlo_c64_shot_check disk OUT.d64 SECONDS FILE.prg...  a slideshow disk of plain .prg files
//   vexlo_c64_shot_check compare FILE.prg SHOT.png (FILE the plain .prg, of a packed one too)
// An overlay .prg is compared over its 144 x 168 picture, a full-screen one over the whole window.
// Exit 0 when every pixel matches, 1 when some differ (listed by line and character column).

#include "c64/fullscreen_program.h"
#include "c64/memory_map.h"
#include "c64/output_files.h"
#include "c64/packed_program.h"
#include "c64/shown_picture.h"
#include "c64/slideshow_program.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vexlo;

// The emulator's colours (pepto), as its README gives them.
constexpr std::array<unsigned, 16> ShotColours{0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43,
                                               0x352879, 0xB8C76F, 0x6F4F25, 0x433900, 0x9A6759, 0x444444,
                                               0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595};
constexpr int ShotLeft = 32, ShotTop = 35;
constexpr int FullScreenPrgSize = 2 + 0x7800;
constexpr int OverlayColumns = 144, OverlayRows = 168;

int WriteRandomPrg(const char* path, unsigned seed) {
    C64Memory memory{};
    std::mt19937 random(seed);
    for (int address = ScreenStart(0); address < BitmapStart + 8000; ++address)
        memory[address] = static_cast<std::uint8_t>(random());
    SetFullScreenMask(memory);
    PrgFile prg{};
    BuildFullScreenPrgFile(memory, prg);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(prg.data()), PrgFileSize);
    return out ? 0 : 2;
}

std::vector<char> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int WritePackedPrg(const char* plainPath, const char* path) {
    const std::vector<char> bytes = ReadFile(plainPath);
    if (bytes.size() != FullScreenPrgSize) return 2;
    PrgFile plain{};
    std::copy(bytes.begin(), bytes.end(), plain.begin());
    const std::vector<std::uint8_t> packed = MakePackedPrg(plain);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    return out ? 0 : 2;
}

int WriteSlideshowDisk(const char* path, int seconds, int count, char** prgPaths) {
    std::vector<PetsciiName> names;
    std::vector<std::vector<std::uint8_t>> pictures;
    bool withFullScreen = false;
    auto work = std::make_unique<PackedPrgWorkspace>();
    for (int i = 0; i < count; ++i) {
        const std::vector<char> bytes = ReadFile(prgPaths[i]);
        if (bytes.size() != FullScreenPrgSize) return 2;
        PrgFile plain{};
        std::copy(bytes.begin(), bytes.end(), plain.begin());
        withFullScreen = withFullScreen || IsFullScreenPrg(plain);
        pictures.push_back(MakeSlideshowPicture(plain, *work));
        names.push_back(PetsciiNameFromText("PICTURE" + std::to_string(i + 1)).Name);
    }
    const std::vector<std::uint8_t> program = MakeSlideshowProgram(names, seconds, withFullScreen);
    std::vector<DiskFile> files{{PetsciiNameFromText("SLIDESHOW").Name, program}};
    for (int i = 0; i < count; ++i)
        files.push_back({names[i], pictures[i]});
    auto image = std::make_unique<DiskImage>();
    BuildDiskImage({PetsciiNameFromText("SHOW").Name, {'0', '0'}}, files, *image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    return out ? 0 : 2;
}

int Compare(const char* prgPath, const char* shotPath) {
    const std::vector<char> bytes = ReadFile(prgPath);
    if (bytes.size() != FullScreenPrgSize) {
        std::fprintf(stderr, "%s: not a .prg of ours\n", prgPath);
        return 2;
    }
    PrgFile plain{};
    std::copy(bytes.begin(), bytes.end(), plain.begin());
    const bool fullScreen = IsFullScreenPrg(plain);
    const std::optional<LoadedPrg> overlay = LoadPrgFile(plain);
    C64Memory memory{};
    std::copy(bytes.begin() + 2, bytes.end(), memory.begin() + 0x0800);
    const QImage shot = QImage(QString::fromLocal8Bit(shotPath)).convertToFormat(QImage::Format_RGB32);
    if (shot.width() < ShotLeft + 320 || shot.height() < ShotTop + 200) {
        std::fprintf(stderr, "%s: not a screenshot of the whole screen\n", shotPath);
        return 2;
    }
    int differing = 0;
    std::array<int, 200> byLine{};
    std::array<int, 40> byColumn{};
    // The overlay picture lies in character columns 11..28 of the window.
    const int width = fullScreen ? 320 : OverlayColumns, height = fullScreen ? 200 : OverlayRows;
    const int left = fullScreen ? ShotLeft : ShotLeft + 8 * PictureFirstCharColumn;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned shown = shot.pixel(left + x, ShotTop + y) & 0xFFFFFF;
            const int expected = fullScreen ? ShownFullScreenColourCode(memory, x, y)
                                            : ShownColourCode(overlay->Memory, overlay->OverlayColour, x, y);
            if (shown == ShotColours[expected]) continue;
            ++differing;
            ++byLine[y];
            ++byColumn[x >> 3];
        }
    std::printf("%d of %d pixels differ\n", differing, width * height);
    if (differing == 0) return 0;
    std::printf("lines:");
    for (int y = 0; y < 200; ++y)
        if (byLine[y]) std::printf(" %d", y);
    std::printf("\ncolumns:");
    for (int column = 0; column < 40; ++column)
        if (byColumn[column]) std::printf(" %d", column);
    std::printf("\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "random" && (argc == 3 || argc == 4))
        return WriteRandomPrg(argv[2],
                              argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1);
    if (command == "pack" && argc == 4) return WritePackedPrg(argv[2], argv[3]);
    if (command == "disk" && argc >= 5)
        return WriteSlideshowDisk(argv[2], std::atoi(argv[3]), argc - 4, argv + 4);
    if (command == "compare" && argc == 4) return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: vexlo_c64_shot_check random OUT.prg [SEED] | pack FILE.prg OUT.prg | "
                         "disk OUT.d64 SECONDS FILE.prg... | compare FILE.prg SHOT.png\n");
    return 2;
}
