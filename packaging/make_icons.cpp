// Scales the emblem to the sizes of the desktop's icon theme without smoothing: every icon pixel
// takes the colour of the emblem pixel under its centre. The emblem is drawn from rectangles, and
// each rectangle stays a rectangle with straight edges at any size, in the emblem's C64 colours.
//   make_icons <emblem.png> <output folder> <size>...
//       writes <output folder>/hicolor/NxN/apps/vexlo-converter.png for each size N

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int LargestIcon = 1024;

// The source column or row under the centre of icon pixel `index`: (index + 1/2) * source / icon.
int SourceIndex(int index, int sourceLength, int iconLength) {
    return (2 * index + 1) * sourceLength / (2 * iconLength);
}

QImage ScaleWithoutSmoothing(const QImage& source, int size) {
    QImage icon(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon.setPixel(x, y,
                          source.pixel(SourceIndex(x, source.width(), size), SourceIndex(y, source.height(), size)));
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icons <emblem.png> <output folder> <size>...\n");
        return 2;
    }
    const QImage emblem = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (emblem.isNull()) {
        std::fprintf(stderr, "make_icons: cannot read the emblem %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > LargestIcon) {
            std::fprintf(stderr, "make_icons: %s is not an icon size (1 to %d)\n", argv[i], LargestIcon);
            return 2;
        }
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!QDir().mkpath(folder) ||
            !ScaleWithoutSmoothing(emblem, size).save(folder + QStringLiteral("/vexlo-converter.png"))) {
            std::fprintf(stderr, "make_icons: cannot write the %d pixel icon into %s\n", size, argv[2]);
            return 1;
        }
    }
    return 0;
}
