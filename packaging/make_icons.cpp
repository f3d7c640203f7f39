// Scales the emblem to icon sizes without smoothing: every icon pixel takes the colour of the
// emblem pixel under its centre. The emblem is drawn from rectangles, and each rectangle stays a
// rectangle with straight edges at any size, in the emblem's C64 colours.
//   make_icons <emblem.png> <output folder> <size>...
//       the desktop's icon theme: <output folder>/hicolor/NxN/apps/vexlo-converter.png
//   make_icons --web <emblem.png> <output folder> <size>...
//       the web app's icons: <output folder>/icon-N.png, the whole emblem
//   make_icons --maskable <emblem.png> <output folder> <size>...
//       the web app's maskable icons: <output folder>/icon-maskable-N.png (below)

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
            icon.setPixel(
                x, y,
                source.pixel(SourceIndex(x, source.width(), size), SourceIndex(y, source.height(), size)));
    return icon;
}

// The emblem is a C64 screen: a frame of one colour around the screen's colour. Its width is read
// from the middle of the left edge, where the frame meets the screen.
int FrameWidth(const QImage& emblem) {
    const int row = emblem.height() / 2;
    int width = 0;
    while (width < emblem.width() / 2 && emblem.pixel(width, row) == emblem.pixel(0, row))
        ++width;
    return width;
}

// A system may cut a maskable icon to any shape that holds the centred circle of 80 % of its side.
// This one is the emblem's screen without its frame, 64 % of the side, on the screen's colour that
// fills the rest: the screen's drawing (the V with its shadow, the cursor of the READY prompt)
// reaches 54.5 of its 88 pixels from its centre, 39.6 % of the icon's side.
constexpr int MaskableScreenPercent = 64;

QImage MaskableIcon(const QImage& emblem, int size) {
    const int frame = FrameWidth(emblem);
    const QImage screen = emblem.copy(frame, frame, emblem.width() - 2 * frame, emblem.height() - 2 * frame);
    const int screenSize = size * MaskableScreenPercent / 100;
    const int offset = (size - screenSize) / 2;
    QImage icon(size, size, QImage::Format_RGB32);
    icon.fill(screen.pixel(0, 0));
    const QImage scaled = ScaleWithoutSmoothing(screen, screenSize);
    for (int y = 0; y < screenSize; ++y)
        for (int x = 0; x < screenSize; ++x)
            icon.setPixel(offset + x, offset + y, scaled.pixel(x, y));
    return icon;
}

enum class IconSet { Desktop, Web, Maskable };

bool WriteIcon(const QImage& emblem, IconSet set, const QString& folder, int size) {
    QString subfolder = folder;
    QString name;
    QImage icon;
    switch (set) {
    case IconSet::Desktop:
        subfolder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        name = QStringLiteral("vexlo-converter.png");
        icon = ScaleWithoutSmoothing(emblem, size);
        break;
    case IconSet::Web:
        name = QStringLiteral("icon-%1.png").arg(size);
        icon = ScaleWithoutSmoothing(emblem, size);
        break;
    case IconSet::Maskable:
        name = QStringLiteral("icon-maskable-%1.png").arg(size);
        icon = MaskableIcon(emblem, size);
        break;
    }
    return QDir().mkpath(subfolder) && icon.save(subfolder + QLatin1Char('/') + name);
}

} // namespace

int main(int argc, char** argv) {
    IconSet set = IconSet::Desktop;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--web") == 0) {
        set = IconSet::Web;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "--maskable") == 0) {
        set = IconSet::Maskable;
        first = 2;
    }
    if (argc < first + 3) {
        std::fprintf(stderr,
                     "usage: make_icons [--web | --maskable] <emblem.png> <output folder> <size>...\n");
        return 2;
    }
    const QImage emblem = QImage(QString::fromLocal8Bit(argv[first])).convertToFormat(QImage::Format_RGB32);
    if (emblem.isNull()) {
        std::fprintf(stderr, "make_icons: cannot read the emblem %s\n", argv[first]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[first + 1]);
    for (int i = first + 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > LargestIcon) {
            std::fprintf(stderr, "make_icons: %s is not an icon size (1 to %d)\n", argv[i], LargestIcon);
            return 2;
        }
        if (!WriteIcon(emblem, set, folder, size)) {
            std::fprintf(stderr, "make_icons: cannot write the %d pixel icon into %s\n", size,
                         argv[first + 1]);
            return 1;
        }
    }
    return 0;
}
