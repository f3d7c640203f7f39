/*
 * Scales a picture with Qt's smooth scaling to the size FitSize gives for the mode, then copies it
 * into a new picture. In Cover mode the result is exactly the scaled size; in other modes it is
 * PictureColumns x PictureRows, with the scaled image centred and every other pixel left zero.
 */
#include "io/imaging/qt_imaging.h"

#include <QImage>

#include <cstdint>

namespace vexlo {

Result<Picture> FitPictureWithQt(const Picture& picture, FitMode mode) {
    const FittedSize size = FitSize(picture.Width, picture.Height, mode);
    if (const Result<void> fits = CheckPictureSize(size.Width, size.Height); !fits)
        return Result<Picture>::Failure("scaled " + fits.error());
    // Qt's smooth scaling averages over the covered area when shrinking and interpolates
    // bilinearly when enlarging. The picture's words already are Qt's 0xAARRGGBB with the
    // alpha byte unused.
    const QImage source(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width, picture.Height,
                        static_cast<qsizetype>(picture.Width) * 4, QImage::Format_RGB32);
    const QImage scaled =
        source.scaled(size.Width, size.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    // Qt gives a null image when it cannot allocate the scaled one.
    if (scaled.isNull()) return Result<Picture>::Failure("not enough memory to scale the picture");

    Picture fitted;
    fitted.Width = mode == FitMode::Cover ? size.Width : PictureColumns;
    fitted.Height = mode == FitMode::Cover ? size.Height : PictureRows;
    fitted.Pixels.assign(static_cast<std::size_t>(fitted.Width) * static_cast<std::size_t>(fitted.Height), 0);
    // Halving centres the image, for example a width of 100 around a scaled width of 80 gives left
    // = 10; in Cover mode both offsets are 0.
    const int left = (fitted.Width - size.Width) / 2, top = (fitted.Height - size.Height) / 2;
    for (int y = 0; y < size.Height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(scaled.constScanLine(y));
        RGB24* out = &fitted.Pixels[static_cast<std::size_t>(top + y) * fitted.Width + left];
        // Masking drops Qt's top byte so that each pixel keeps only its three colour bytes.
        for (int x = 0; x < size.Width; ++x)
            out[x] = in[x] & 0xFFFFFF;
    }
    return fitted;
}

} // namespace vexlo
