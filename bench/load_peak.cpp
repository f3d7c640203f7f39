// Peak memory of decoding one picture, over what the process held before: vexlo_load_peak FILE
#include "io/picture_loader.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Current resident size in KiB, taken from the VmRSS line; stol skips the spaces after the label
// and stops at the unit. Returns 0 if the line is missing.
long CurrentResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The highest resident size the process has reached so far, which Linux reports in KiB, the same
// unit as the baseline.
long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexlo_load_peak FILE\n");
        return 2;
    }
    auto type = vexlo::SniffPictureFile(argv[1], vexlo::PictureTypeTest::Content);
    // The baseline is taken after sniffing, just before the decode being measured.
    const long before = CurrentResidentKiB();
    // A sniff failure becomes a failed decode result, so it is reported through the same path.
    auto picture = type ? vexlo::DecodePictureFile(argv[1], *type)
                        : vexlo::Result<vexlo::DecodedPicture>::Failure(type.error());
    const long peak = PeakResidentKiB();
    if (!picture) {
        std::printf("error: %s\npeak over baseline: %.1f MiB\n", picture.error().c_str(),
                    (peak - before) / 1024.0);
        return 1;
    }
    // Four bytes per pixel, so 1000 x 1000 pixels give 3.8 MiB.
    const double pictureMiB = 4.0 * picture->Picture.Width * picture->Picture.Height / (1024.0 * 1024.0);
    std::printf("%d x %d, 32-bit picture %.1f MiB, peak over baseline %.1f MiB (%.2fx)\n",
                picture->Picture.Width, picture->Picture.Height, pictureMiB, (peak - before) / 1024.0,
                (peak - before) / 1024.0 / pictureMiB);
    return 0;
}
