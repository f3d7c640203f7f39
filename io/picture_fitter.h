#pragma once
// One picture fitted at any picture size: the one scaler behind the command line's --fit and the
// window's picture size. A JPEG is decoded at a reduced DCT scale where the size allows it
// (JpegScaleFor: libjpeg-turbo decodes n/8 of each side straight from the coefficients; at 1/8 the
// work is little more than reading the file), then averaged down to the exact size
// (ScaleReducedDecode). A BMP or PNG is decoded in full and scaled the same way (ScalePicture). Each
// decode is kept for the next size that needs the same one, so that changing the size again costs
// only the scaling.

#include "core/result.h"
#include "io/picture_loader.h"
#include "scaling/picture_fit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexlo {

struct ScaledCanvas {
    vexlo::Picture Picture; // the canvas the crop window goes on: CanvasSize(Scaled)
    FittedSize Scaled;      // the scaled picture, centred on the canvas
    int PictureWidth = 0;   // the picture's own size
    int PictureHeight = 0;
    int ScaleEighths = FullJpegScale; // the JPEG decode it was scaled from; BMP and PNG: in full
    std::string Warning;              // damage the decoder got past; else empty
    JpegOrientation Orientation;      // a JPEG's Exif orientation, followed as the full decode follows it
};

// The DCT scale n/8 to decode a width x height JPEG at for scaling it to `target`: the smallest of
// 1/8, 2/8 and 4/8 that leaves at least 2.5 decoded pixels per target pixel on both sides, else
// the full scale. At n = 1, 2 and 4 each decoded pixel is the mean of its 8/n x 8/n block of the
// full decode (libjpeg-turbo's reduced inverse DCTs keep exactly the coefficients that such a mean
// needs), so the area average is that of the full decode but for the target pixels' edges, where a
// decoded pixel's mean stands for the part of its block inside; with 2.5 decoded pixels per
// target pixel that part weighs little, and the crops stay within a level of the full decode's on
// the corpus. Just the target size would not do: a decoded pixel could then make up half of a
// target pixel. The other scales' inverse DCTs are no block means, and slower than 4/8.
int JpegScaleFor(int width, int height, FittedSize target);

// The crop window's part of a fitted picture.
struct FittedWindow {
    vexlo::Picture Window; // PictureColumns x PictureRows pixels of the canvas, from (Crop.Left, Crop.Top)
    CropOffset Crop;
    FittedSize Canvas;
    FittedSize Scaled;
    int PictureWidth = 0;
    int PictureHeight = 0;
    int ScaleEighths = FullJpegScale;
    std::string Warning;
    JpegOrientation Orientation;
    bool DecodedPart = false; // only the part of the JPEG under the window was decoded
};

// Where the crop window goes on a canvas of that size, or why it cannot go there.
using WindowChooser = std::function<Result<CropOffset>(int canvasWidth, int canvasHeight)>;

class PictureFitter {
  public:
    // Decodes from the file whenever a size needs a decode it does not have: the command line,
    // which fits each picture once.
    static PictureFitter ForFile(std::string path, PictureType type);
    // Decodes from the file's bytes, read once now: the window, whose picture must not change when
    // the file does after Open. Fails when the file cannot be read.
    static Result<PictureFitter> ReadIntoMemory(std::string path, PictureType type);
    static PictureFitter ForBytes(std::string name, PictureType type, std::vector<std::uint8_t> bytes);

    // JPEGs decoded in full for every size: the plain way that the reduced decodes are measured
    // against (vexlo's --full-decode).
    void DecodeInFull() { decodeInFull_ = true; }

    // The picture at `percent` (0..100) on its canvas. Errors start with the file's name; a scaled
    // picture over the size limit fails before anything is decoded, when the size is known.
    Result<ScaledCanvas> Fit(int percent);

    // The crop window's pixels of Fit(percent), the same pixels, scaled from the decode for the
    // window alone: time and memory follow the decode and the window, not the scaled picture, which
    // is not held and has no size limit. A JPEG file fitted at a reduced scale that fills the window
    // is decoded only under it (the command line, which needs no more).
    Result<FittedWindow> FitWindow(int percent, const WindowChooser& chooseWindow);

    // The size of the scaled picture at `percent` (its canvas is CanvasSize of it), and the pixels
    // of its canvas in `part` (inside the canvas), made as FitWindow makes the window's: for the
    // window's picture sizes, which hold only the part of a large picture around the crop.
    Result<FittedSize> ScaledSize(int percent);
    Result<Picture> FitPart(int percent, PictureRegion part);

  private:
    struct Decode {
        int ScaleEighths = FullJpegScale;
        vexlo::Picture Picture; // at a reduced scale as stored, turned upright after scaling
        std::string Warning;
        JpegOrientation Orientation;
        int TurnUpright = 0;
    };

    PictureFitter(std::string name, PictureType type, bool fromFile, std::vector<std::uint8_t> bytes);
    Result<int> ScaleFor(int width, int height, int percent, bool wholePicture) const;
    Result<const Decode*> DecodeFor(int percent, bool wholePicture);
    Result<Picture> PartOf(const Decode& decode, int percent, PictureRegion part) const;

    std::string name_;
    PictureType type_;
    bool fromFile_;
    std::vector<std::uint8_t> bytes_;
    bool decodeInFull_ = false;
    int pictureWidth_ = 0; // known after the first decode
    int pictureHeight_ = 0;
    std::vector<Decode> decodes_;
};

} // namespace vexlo
