#pragma once
// The picture size: how large a picture is scaled before the crop window is placed on it, from the
// size that shows the whole picture in the window (contain) to the size that fills it (cover), and
// the scaler itself. The command line's --fit and the window's picture size use these functions
// (through PictureFitter), so the same size gives the same crop in both.

#include "core/converter.h"
#include "core/result.h"
#include "io/jpeg_region_decoder.h"

#include <cstdint>
#include <vector>

namespace vexlo {

// A picture size as a percentage of the way from the contain size (0) to the cover size (100).
constexpr int ContainPercent = 0;
constexpr int CoverPercent = 100;

struct FittedSize {
    int Width = 0;
    int Height = 0;

    friend bool operator==(const FittedSize&, const FittedSize&) = default;
};

// The size a width x height picture is scaled to. Contain and cover keep the aspect ratio, rounded
// down, at least 1 pixel: one side equals the window's, the other falls short (contain) or
// overhangs (cover). A percentage between moves each side that part of the way from its contain
// length to its cover length, rounded to the nearest pixel. `percent` is 0..100.
FittedSize FitSize(int width, int height, int percent);

// The picture the crop window is placed on: the scaled picture, centred on black where it is smaller
// than the window. Cover needs no black; contain is always the window's size.
FittedSize CanvasSize(FittedSize scaled);

// Where the scaled picture's top-left corner lies on its canvas.
constexpr int ScaledLeftOnCanvas(FittedSize scaled) {
    return scaled.Width < PictureColumns ? (PictureColumns - scaled.Width) / 2 : 0;
}
constexpr int ScaledTopOnCanvas(FittedSize scaled) {
    return scaled.Height < PictureRows ? (PictureRows - scaled.Height) / 2 : 0;
}

// Fails, saying why, when the canvas of a picture scaled to `scaled` would be over the size limit
// (a long strip under cover): "scaled picture too large: ...".
Result<void> CheckScaledSize(FittedSize scaled);

// Scales a picture to exactly `size`. A side that shrinks is averaged over areas: each output pixel
// is the mean of the source area it covers, every source pixel weighed by the part of it inside,
// rounded to the nearest level. A side that grows is interpolated linearly with weights of 1/256,
// vertically first, each step rounded down: the arithmetic of Qt's smooth scaling, which fitted
// pictures before, so an enlarged small picture stays what it was. Shrinking comes first when one
// side shrinks and the other grows. Fails only when the memory cannot be had.
Result<Picture> ScalePicture(const Picture& picture, FittedSize size);

// ScalePicture of a JPEG decoded at eighths/8 of its full size (DecodeScaledJpegFile), to a size no
// larger than the decode: the areas averaged are those of the full picture that the decoded pixels
// stand for, 8/eighths of its pixels each, where a side's last pixel, rounded up by the decoder,
// stands for what is left. At 8/8 it is ScalePicture.
Result<Picture> ScaleReducedDecode(const Picture& decoded, int eighths, FittedSize full, FittedSize size);

// The pixels inside `region` of ScaleReducedDecode(decoded, eighths, full, size) (at 8/8, of
// ScalePicture(decoded, size)), the same pixels, made from the decoded pixels under them alone:
// time and memory follow the region and the decode, however large the scaled picture (a strip
// enlarged to cover the window). `region` lies inside `size`.
Result<Picture> ScaleRegion(const Picture& decoded, int eighths, FittedSize full, FittedSize size,
                            PictureRegion region);

// The output pixels in `outputs` of ScaleReducedDecode, the same pixels, made from the decoded rows
// of Sources() only, given one at a time from top to bottom (AddRow, each Sources().Width pixels):
// no more of the decode is ever held than one row. Window() is complete after the last row.
// The source pixels that the output pixels of one side of an area average cover: output pixel i
// starts at source pixel First[i] and weighs its sources by Weights[Start[i]] ..
// Weights[Start[i + 1] - 1].
struct AreaWeights {
    std::vector<int> First;
    std::vector<int> Start;
    std::vector<std::int64_t> Weights;
};

class ReducedRegionAverager {
public:
    ReducedRegionAverager(int eighths, FittedSize full, FittedSize size, PictureRegion outputs);
    PictureRegion Sources() const { return sources_; }
    void AddRow(const RGB24* pixels);
    Picture& Window() { return window_; }

private:
    void FinishRow(int y);

    PictureRegion outputs_;
    PictureRegion sources_;
    AreaWeights columns_, rows_; // the window's, its sources counted from the region's corner
    std::uint64_t total_ = 1;
    // Weighed column sums of two output rows, red, green, blue: a column's weights add up to the
    // full height times n, which times 255 stays far inside 32 bits.
    std::vector<std::uint32_t> sums_[2];
    int nextRow_ = 0;
    int finishedRows_ = 0;
    Picture window_;
};

// The scaled picture centred on its canvas (CanvasSize), on black. Fails when the canvas cannot be
// had (CheckScaledSize, memory).
Result<Picture> PlaceOnCanvas(Picture scaled);

// CheckScaledSize, ScalePicture to FitSize and PlaceOnCanvas, on a decoded picture.
Result<Picture> FitPicture(const Picture& picture, int percent);

// The crop's place after a change of picture size, keeping the picture point under the middle of the
// crop window where it is (as far as the new canvas allows). `left` and `top` are the crop's
// offsets on the old canvas (PlaceCrop); the result is clamped to the new canvas.
struct CropOffset {
    int Left = 0;
    int Top = 0;

    friend bool operator==(const CropOffset&, const CropOffset&) = default;
};
CropOffset CropAfterSizeChange(FittedSize oldScaled, CropOffset oldCrop, FittedSize newScaled);

} // namespace vexlo
