// How close any C64 picture can come to a crop, by the measure of `vexlo compare` (sigma 1, colodore
// colours): blurred, every picture is a mix of palette colours at every pixel, so none scores below
// the mean CIEDE2000 distance of the blurred crop from the palette's convex hull in linear light.
// This works that distance out pixel by pixel: every hull face tried at steps of 1/8, then the
// nearest point of the three nearest faces searched for. Prints one line per crop: the bound and the share of
// pixels outside the hull.
//   vexlo_hull_bound PICTURE X,Y|center [PICTURE X,Y|center ...]

#include "colour/palettes.h"
#include "colour/planes.h"
#include "quality/picture_quality.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using vexlo::quality::Lab;

struct Colour {
    double R, G, B;
};

struct Face {
    int Corner[3];
    double NR, NG, NB, Offset; // the outward normal and its offset
};

// Points of one hull face at steps of 1/steps, with their CIELAB.
std::vector<Lab> FaceSamples(const std::array<Colour, 16>& palette, const Face& face, int steps) {
    std::vector<Lab> samples;
    const Colour &a = palette[face.Corner[0]], &b = palette[face.Corner[1]], &c = palette[face.Corner[2]];
    for (int u = 0; u <= steps; ++u)
        for (int v = 0; u + v <= steps; ++v) {
            const double wb = double(u) / steps, wc = double(v) / steps, wa = 1 - wb - wc;
            samples.push_back(vexlo::quality::LinearRgbToLab(wa * a.R + wb * b.R + wc * c.R,
                                                             wa * a.G + wb * b.G + wc * c.G,
                                                             wa * a.B + wb * b.B + wc * c.B));
        }
    return samples;
}

double NearestOf(const Lab& colour, const std::vector<Lab>& samples) {
    double nearest = 1e300;
    for (const Lab& sample : samples)
        nearest = std::min(nearest, vexlo::quality::Ciede2000(colour, sample));
    return nearest;
}

// The nearest point of one face: the nearest sample at steps of 1/16, then a pattern search in
// the face's own coordinates with ever smaller steps, down to 1/4096.
double NearestOnFace(const std::array<Colour, 16>& palette, const Face& face, const Lab& colour) {
    const Colour &a = palette[face.Corner[0]], &b = palette[face.Corner[1]], &c = palette[face.Corner[2]];
    const auto distanceAt = [&](double u, double v) {
        if (u < 0 || v < 0 || u + v > 1) return 1e300;
        const double w = 1 - u - v;
        return vexlo::quality::Ciede2000(colour, vexlo::quality::LinearRgbToLab(w * a.R + u * b.R + v * c.R,
                                                                                w * a.G + u * b.G + v * c.G,
                                                                                w * a.B + u * b.B + v * c.B));
    };
    constexpr int Steps = 16;
    double bestU = 0, bestV = 0, best = 1e300;
    for (int i = 0; i <= Steps; ++i)
        for (int j = 0; i + j <= Steps; ++j) {
            const double d = distanceAt(double(i) / Steps, double(j) / Steps);
            if (d < best) {
                best = d;
                bestU = double(i) / Steps;
                bestV = double(j) / Steps;
            }
        }
    constexpr double Moves[6][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}};
    for (double step = 1.0 / Steps; step > 1.0 / 4096;) {
        bool moved = false;
        for (const auto& move : Moves) {
            const double d = distanceAt(bestU + step * move[0], bestV + step * move[1]);
            if (d < best) {
                best = d;
                bestU += step * move[0];
                bestV += step * move[1];
                moved = true;
            }
        }
        if (!moved) step /= 2;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s PICTURE X,Y|center [PICTURE X,Y|center ...]\n", argv[0]);
        return 2;
    }
    std::array<Colour, 16> palette;
    for (int c = 0; c < 16; ++c) {
        const vexlo::RGB24 rgb = vexlo::ColodorePalette[c];
        palette[c] = {vexlo::quality::SrgbToLinear(vexlo::RedOf(rgb)),
                      vexlo::quality::SrgbToLinear(vexlo::GreenOf(rgb)),
                      vexlo::quality::SrgbToLinear(vexlo::BlueOf(rgb))};
    }
    // Every plane through three palette colours with none of them outside it.
    std::vector<Face> faces;
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            for (int k = j + 1; k < 16; ++k) {
                const Colour &a = palette[i], &b = palette[j], &c = palette[k];
                const double ur = b.R - a.R, ug = b.G - a.G, ub = b.B - a.B, vr = c.R - a.R, vg = c.G - a.G,
                             vb = c.B - a.B;
                Face face = {{i, j, k}, ug * vb - ub * vg, ub * vr - ur * vb, ur * vg - ug * vr, 0};
                if (std::abs(face.NR) + std::abs(face.NG) + std::abs(face.NB) < 1e-12) continue;
                face.Offset = face.NR * a.R + face.NG * a.G + face.NB * a.B;
                bool above = false, below = false;
                for (const Colour& p : palette) {
                    const double side = face.NR * p.R + face.NG * p.G + face.NB * p.B - face.Offset;
                    above = above || side > 1e-12;
                    below = below || side < -1e-12;
                }
                if (above && below) continue;
                if (above) face = {{i, j, k}, -face.NR, -face.NG, -face.NB, -face.Offset};
                faces.push_back(face);
            }
    std::vector<std::vector<Lab>> coarse;
    for (const Face& face : faces)
        coarse.push_back(FaceSamples(palette, face, 8));

    for (int arg = 1; arg + 1 < argc; arg += 2) {
        const QImage picture =
            QImage(QString::fromLocal8Bit(argv[arg])).convertToFormat(QImage::Format_RGB32);
        if (picture.isNull()) {
            std::fprintf(stderr, "%s: cannot read the picture\n", argv[arg]);
            return 1;
        }
        const std::string position = argv[arg + 1];
        constexpr int Width = vexlo::PictureColumns, Height = vexlo::PictureRows;
        int left = (picture.width() - Width) / 2, top = (picture.height() - Height) / 2;
        if (position != "center") {
            left = std::stoi(position.substr(0, position.find(',')));
            top = std::stoi(position.substr(position.find(',') + 1));
        }
        if (left < 0 || top < 0 || left + Width > picture.width() || top + Height > picture.height()) {
            std::fprintf(stderr, "%s: the crop %s does not fit\n", argv[arg], position.c_str());
            return 1;
        }
        std::vector<double> channels[3];
        for (auto& channel : channels)
            channel.resize(Width * Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const QRgb pixel = picture.pixel(left + x, top + y);
                channels[0][y * Width + x] = vexlo::quality::SrgbToLinear(qRed(pixel));
                channels[1][y * Width + x] = vexlo::quality::SrgbToLinear(qGreen(pixel));
                channels[2][y * Width + x] = vexlo::quality::SrgbToLinear(qBlue(pixel));
            }
        for (auto& channel : channels)
            vexlo::quality::GaussianBlur(channel, Width, Height, 1.0);

        double sum = 0;
        int outside = 0;
        for (int i = 0; i < Width * Height; ++i) {
            const Colour blurred = {channels[0][i], channels[1][i], channels[2][i]};
            const bool inside = std::none_of(faces.begin(), faces.end(), [&](const Face& f) {
                return f.NR * blurred.R + f.NG * blurred.G + f.NB * blurred.B > f.Offset + 1e-12;
            });
            if (inside) continue;
            ++outside;
            const Lab lab = vexlo::quality::LinearRgbToLab(blurred.R, blurred.G, blurred.B);
            std::vector<std::pair<double, int>> byFace;
            for (std::size_t f = 0; f < faces.size(); ++f)
                byFace.push_back({NearestOf(lab, coarse[f]), int(f)});
            const std::size_t refined = std::min<std::size_t>(3, byFace.size());
            std::partial_sort(byFace.begin(), byFace.begin() + refined, byFace.end());
            double nearest = byFace[0].first;
            for (std::size_t k = 0; k < refined; ++k)
                nearest = std::min(nearest, NearestOnFace(palette, faces[byFace[k].second], lab));
            sum += nearest;
        }
        std::printf("%s %s bound %.3f outside %.1f%%\n", argv[arg], position.c_str(), sum / (Width * Height),
                    100.0 * outside / (Width * Height));
        std::fflush(stdout);
    }
    return 0;
}
