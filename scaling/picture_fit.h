#pragma once
// The scaler of the picture sizes (core/picture_view.h): the command line's --fit, the window's
// picture size and the web page use it (the first two through PictureFitter), so the same size
// gives the same crop everywhere.

#include "core/converter.h"
#include "core/picture_view.h"
#include "core/result.h"
#include "scaling/picture_region.h"

#include <cstdint>
#include <vector>

namespace vexlo {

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
Result<Picture> ScaleOntoCanvas(const Picture& picture, int percent);

} // namespace vexlo
