// Resizes a binary PPM (P6, 8-bit) to WIDTH x HEIGHT so that it covers the new size (aspect kept,
// centred, the overhang cut off), for making benchmark photos of any size from the corpus with
// djpeg and cjpeg. Bilinear, good enough for test material.
//   resize_ppm IN.ppm OUT.ppm WIDTH HEIGHT

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Image {
    int Width = 0, Height = 0;
    std::vector<unsigned char> Rgb;
};

bool ReadPpm(const char* path, Image& image) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    file >> magic >> image.Width >> image.Height >> maximum;
    file.get(); // the single blank after the header
    if (!file || magic != "P6" || maximum != 255 || image.Width <= 0 || image.Height <= 0) return false;
    image.Rgb.resize(static_cast<std::size_t>(image.Width) * image.Height * 3);
    file.read(reinterpret_cast<char*>(image.Rgb.data()), static_cast<std::streamsize>(image.Rgb.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: resize_ppm IN.ppm OUT.ppm WIDTH HEIGHT\n";
        return 2;
    }
    Image in;
    if (!ReadPpm(argv[1], in)) {
        std::cerr << argv[1] << ": not a binary 8-bit PPM\n";
        return 1;
    }
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0) return 2;
    const double scale =
        std::max(static_cast<double>(width) / in.Width, static_cast<double>(height) / in.Height);
    const double left = (in.Width * scale - width) / 2, top = (in.Height * scale - height) / 2;

    std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const double sy = std::clamp((y + top + 0.5) / scale - 0.5, 0.0, in.Height - 1.0);
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, in.Height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = std::clamp((x + left + 0.5) / scale - 0.5, 0.0, in.Width - 1.0);
            const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, in.Width - 1);
            const double fx = sx - x0;
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int px, int py) {
                    return in.Rgb[(static_cast<std::size_t>(py) * in.Width + px) * 3 + c];
                };
                const double value = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                     (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                out[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<unsigned char>(value + 0.5);
            }
        }
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
