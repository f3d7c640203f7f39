// Planes as PNG pictures, for sharing and for comparing conversions.

#include "io/imaging/qt_imaging.h"
#include "io/outputs.h"

#include <QBuffer>
#include <QImage>
#include <QString>

#include <string_view>

namespace vexlo {
namespace {

// The resolution written into the file: Qt's default where no screen is known (100 dots per inch),
// set here so that the bytes do not follow the screen of a program that has one (the window).
constexpr int DotsPerMeter = 3937;

#ifdef VEXLO_VERSION
constexpr char Version[] = VEXLO_VERSION;
#else
constexpr char Version[] = "";
#endif

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::vector<std::uint8_t> EncodePlanePngWithQt(const Plane& plane, int scale) {
    QImage image(PictureColumns * scale, PictureRows * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int row = y / scale;
        for (int x = 0; x < image.width(); ++x)
            line[x] =
                0xFF000000u | (static_cast<std::uint32_t>(plane[PlaneIndex(x / scale, row)]) & 0xFFFFFFu);
    }
    image.setDotsPerMeterX(DotsPerMeter);
    image.setDotsPerMeterY(DotsPerMeter);
    // A tEXt chunk before the pixel data: the mark of our own files (IsVexloPng), which a later
    // run may replace. The window's Export PNG writes the same bytes.
    QString software = Latin1(PngSoftwareName);
    if (Version[0] != '\0') software += QLatin1Char(' ') + QLatin1String(Version);
    image.setText(Latin1(PngSoftwareKeyword), software);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

} // namespace vexlo
