#include "scaling/picture_fit.h"

#include "scaling/size_limit.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace vexlo {

namespace {

std::size_t PixelCount(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// One side of the picture being averaged: Pixels pixels, each Span units of the picture it stands
// for long, the last one ending at Extent. A plain picture has spans of 1 and its own length as
// extent; a JPEG decoded at n/8 stands for the full picture with spans of 8 in units of 1/n of a
// pixel, and its last pixel, rounded up, stands for less when the side is no multiple of 8/n.
struct Side {
    int Pixels;
    std::int64_t Span;
    std::int64_t Extent;
};

Side PlainSide(int pixels) {
    return {pixels, 1, pixels};
}

// The weights of one side, of output pixels first .. first + count - 1 (all of them by default).
// Output pixel i covers i * E / D up to (i + 1) * E / D of the extent E; counted in 1/D of a unit,
// the weights of each output pixel add up to E. With D at most the source's pixels, a source pixel
// lies in one or two output pixels.
AreaWeights AreaWeightsOf(Side side, int output, int first = 0, int count = -1) {
    if (count < 0) count = output - first;
    assert(output > 0 && output <= side.Pixels && (side.Pixels - 1) * side.Span < side.Extent);
    assert(first >= 0 && count >= 0 && first + count <= output);
    AreaWeights weights;
    weights.First.reserve(static_cast<std::size_t>(count));
    weights.Start.reserve(static_cast<std::size_t>(count) + 1);
    const std::int64_t d = output, pixel = side.Span * d; // a source pixel in 1/D units
    for (std::int64_t i = first; i < first + count; ++i) {
        const std::int64_t begin = i * side.Extent, end = (i + 1) * side.Extent;
        const std::int64_t first = begin / pixel, last = (end - 1) / pixel;
        weights.First.push_back(static_cast<int>(first));
        weights.Start.push_back(static_cast<int>(weights.Weights.size()));
        for (std::int64_t j = first; j <= last; ++j)
            weights.Weights.push_back(std::min(end, (j + 1) * pixel) - std::max(begin, j * pixel));
    }
    weights.Start.push_back(static_cast<int>(weights.Weights.size()));
    return weights;
}

// One output row summed along the row from its weighed column sums (red, green, blue), each output
// pixel rounded once: the last step of every area average.
template <class ColumnSum>
void SumAlongRow(const AreaWeights& columns, int width, const ColumnSum* red, const ColumnSum* green,
                 const ColumnSum* blue, std::uint64_t total, RGB24* out) {
    for (int x = 0; x < width; ++x) {
        const std::size_t column = static_cast<std::size_t>(x);
        std::uint64_t r = 0, g = 0, b = 0;
        std::size_t source = static_cast<std::size_t>(columns.First[column]);
        for (int k = columns.Start[column]; k < columns.Start[column + 1]; ++k, ++source) {
            const std::uint64_t weight =
                static_cast<std::uint64_t>(columns.Weights[static_cast<std::size_t>(k)]);
            r += weight * red[source];
            g += weight * green[source];
            b += weight * blue[source];
        }
        out[x] = PackRgb(static_cast<int>((r + total / 2) / total), static_cast<int>((g + total / 2) / total),
                         static_cast<int>((b + total / 2) / total));
    }
}

// Adds a row of pixels (their top byte ignored), weighed, to the column sums of one output row:
// red, green and blue each `width` sums long. Every output row of a fit passes through here.
template <class ColumnSum>
inline void AddWeighedRowTo(const RGB24* pixels, std::size_t width, ColumnSum weight, ColumnSum* sums) {
    ColumnSum* red = sums;
    ColumnSum* green = sums + width;
    ColumnSum* blue = sums + 2 * width;
    for (std::size_t x = 0; x < width; ++x) {
        const RGB24 pixel = pixels[x];
        red[x] += weight * ((pixel >> 16) & 0xFF);
        green[x] += weight * ((pixel >> 8) & 0xFF);
        blue[x] += weight * (pixel & 0xFF);
    }
}

// The usual case, 32-bit sums, also compiled for AVX2.
__attribute__((target_clones("avx2", "default"))) void
AddWeighedRow(const RGB24* pixels, std::size_t width, std::uint32_t weight, std::uint32_t* sums) {
    AddWeighedRowTo(pixels, width, weight, sums);
}

void AddWeighedRow(const RGB24* pixels, std::size_t width, std::uint64_t weight, std::uint64_t* sums) {
    AddWeighedRowTo(pixels, width, weight, sums);
}

// Area averaging to size, which has no more pixels than the picture on either side: each output
// row sums its source rows, each weighed by its share, in one channel array per colour (a loop the
// compiler vectorises), then sums those along the row the same way. Every sum is exact (at most
// 255 * extent * extent, far inside 64 bits), so the only rounding is the last one. `ColumnSum`
// holds a column's sum of weighed rows: 32 bits when 255 times the vertical extent fits in them.
template <class ColumnSum>
void AverageAreas(const Picture& picture, Side across, Side down, FittedSize size, Picture& out) {
    const AreaWeights columns = AreaWeightsOf(across, size.Width);
    const AreaWeights rows = AreaWeightsOf(down, size.Height);
    const std::uint64_t total =
        static_cast<std::uint64_t>(across.Extent) * static_cast<std::uint64_t>(down.Extent);
    const std::size_t width = static_cast<std::size_t>(picture.Width);
    std::vector<ColumnSum> sums(3 * width); // red, green, blue
    for (int y = 0; y < size.Height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::size_t row = static_cast<std::size_t>(y);
        int sourceRow = rows.First[row];
        for (int k = rows.Start[row]; k < rows.Start[row + 1]; ++k, ++sourceRow)
            AddWeighedRow(&picture.Pixels[PixelCount(picture.Width, sourceRow)], width,
                          static_cast<ColumnSum>(rows.Weights[static_cast<std::size_t>(k)]), sums.data());
        SumAlongRow(columns, size.Width, sums.data(), sums.data() + width, sums.data() + 2 * width, total,
                    &out.Pixels[PixelCount(size.Width, y)]);
    }
}

void AverageAreas(const Picture& picture, Side across, Side down, FittedSize size, Picture& out) {
    if (static_cast<std::uint64_t>(down.Extent) * 255 <= UINT32_MAX)
        AverageAreas<std::uint32_t>(picture, across, down, size, out);
    else
        AverageAreas<std::uint64_t>(picture, across, down, size, out);
}

// The sides of a JPEG decoded at eighths/8 (ScaleReducedDecode).
Side ReducedSide(int decoded, int full, int eighths) {
    return {decoded, 8, std::int64_t{full} * eighths};
}

// The weights of output pixels first .. first + count - 1 alone, their sources counted from the first
// of them; sourceFirst and sourceCount get where those sources lie.
AreaWeights WeightsOfPart(const AreaWeights& all, int first, int count, int& sourceFirst, int& sourceCount) {
    const std::size_t begin = static_cast<std::size_t>(all.Start[static_cast<std::size_t>(first)]);
    const std::size_t end = static_cast<std::size_t>(all.Start[static_cast<std::size_t>(first + count)]);
    const std::size_t last = static_cast<std::size_t>(first + count - 1);
    sourceFirst = all.First[static_cast<std::size_t>(first)];
    sourceCount = all.First[last] + (all.Start[last + 1] - all.Start[last]) - sourceFirst;
    AreaWeights part;
    part.Weights.assign(all.Weights.begin() + static_cast<std::ptrdiff_t>(begin),
                        all.Weights.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = first; i < first + count; ++i) {
        part.First.push_back(all.First[static_cast<std::size_t>(i)] - sourceFirst);
        part.Start.push_back(all.Start[static_cast<std::size_t>(i)] - static_cast<int>(begin));
    }
    part.Start.push_back(static_cast<int>(end - begin));
    return part;
}

// The output pixels in `outputs` of AverageAreas(picture, across, down, size, ...), the same pixels,
// from the source pixels under them alone: each sum runs over the same sources with the same
// weights, whichever of the outputs are made.
template <class ColumnSum>
void AverageRegion(const Picture& picture, Side across, Side down, FittedSize size, PictureRegion outputs,
                   Picture& out) {
    PictureRegion sources;
    const AreaWeights columns = WeightsOfPart(AreaWeightsOf(across, size.Width, outputs.Left, outputs.Width),
                                              0, outputs.Width, sources.Left, sources.Width);
    const AreaWeights rows = WeightsOfPart(AreaWeightsOf(down, size.Height, outputs.Top, outputs.Height), 0,
                                           outputs.Height, sources.Top, sources.Height);
    const std::uint64_t total =
        static_cast<std::uint64_t>(across.Extent) * static_cast<std::uint64_t>(down.Extent);
    const std::size_t width = static_cast<std::size_t>(sources.Width);
    std::vector<ColumnSum> sums(3 * width); // red, green, blue
    for (int y = 0; y < outputs.Height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::size_t row = static_cast<std::size_t>(y);
        int sourceRow = sources.Top + rows.First[row];
        for (int k = rows.Start[row]; k < rows.Start[row + 1]; ++k, ++sourceRow)
            AddWeighedRow(
                &picture
                     .Pixels[PixelCount(picture.Width, sourceRow) + static_cast<std::size_t>(sources.Left)],
                width, static_cast<ColumnSum>(rows.Weights[static_cast<std::size_t>(k)]), sums.data());
        SumAlongRow(columns, outputs.Width, sums.data(), sums.data() + width, sums.data() + 2 * width, total,
                    &out.Pixels[PixelCount(outputs.Width, y)]);
    }
}

void AverageRegion(const Picture& picture, Side across, Side down, FittedSize size, PictureRegion outputs,
                   Picture& out) {
    if (static_cast<std::uint64_t>(down.Extent) * 255 <= UINT32_MAX)
        AverageRegion<std::uint32_t>(picture, across, down, size, outputs, out);
    else
        AverageRegion<std::uint64_t>(picture, across, down, size, outputs, out);
}

// Linear interpolation along one growing side in Qt's fixed point: output pixel i samples source
// position (i + 0.5) * S / D - 0.5 in 1/65536, between source pixel Index[i] and the next with the
// weight Weight[i] / 256 of the next; before the first and from the last pixel on, the edge pixel.
struct LinearWeights {
    std::vector<int> Index;
    std::vector<int> Weight; // 0..255
};

// Output pixels first .. first + count - 1 (all of them by default): position i is the first one's
// plus i steps, as when counted from the start.
LinearWeights LinearWeightsOf(int source, int output, int first = 0, int count = -1) {
    if (count < 0) count = output - first;
    assert(output >= source && source > 0 && first >= 0 && count >= 0 && first + count <= output);
    LinearWeights weights;
    weights.Index.reserve(static_cast<std::size_t>(count));
    weights.Weight.reserve(static_cast<std::size_t>(count));
    const std::int64_t step = (static_cast<std::int64_t>(source) << 16) / output;
    std::int64_t position = std::int64_t{0x8000} * source / output - 0x8000 + first * step;
    for (int i = 0; i < count; ++i, position += step) {
        const std::int64_t whole = position >> 16; // -1 for the first pixels of a large enlargement
        weights.Index.push_back(static_cast<int>(std::max<std::int64_t>(0, whole)));
        weights.Weight.push_back(whole < 0 || whole >= source - 1 ? 0
                                                                  : static_cast<int>((position >> 8) & 0xFF));
    }
    return weights;
}

// Each channel of a and b mixed with weight / 256 of b, rounded down.
RGB24 Mix(RGB24 a, RGB24 b, int weight) {
    const int keep = 256 - weight;
    return PackRgb((RedOf(a) * keep + RedOf(b) * weight) >> 8, (GreenOf(a) * keep + GreenOf(b) * weight) >> 8,
                   (BlueOf(a) * keep + BlueOf(b) * weight) >> 8);
}

// Enlarging with the weights of each side: out has a pixel for each pair of them, and the
// picture the pixels they index (an equal side is copied).
void InterpolateWith(const Picture& picture, const LinearWeights& columns, const LinearWeights& rows,
                     Picture& out) {
    const FittedSize size{out.Width, out.Height};
    for (int y = 0; y < size.Height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y);
        const RGB24* top = &picture.Pixels[PixelCount(picture.Width, rows.Index[row])];
        const int rowWeight = rows.Weight[row];
        const RGB24* bottom = rowWeight > 0 ? top + picture.Width : top;
        RGB24* outRow = &out.Pixels[PixelCount(size.Width, y)];
        for (int x = 0; x < size.Width; ++x) {
            const std::size_t index = static_cast<std::size_t>(x);
            const int column = columns.Index[index], columnWeight = columns.Weight[index];
            const RGB24 left = Mix(top[column], bottom[column], rowWeight);
            outRow[x] = columnWeight > 0
                            ? Mix(left, Mix(top[column + 1], bottom[column + 1], rowWeight), columnWeight)
                            : left;
        }
    }
}

// Enlarging to size, which is no smaller than the picture on either side.
void Interpolate(const Picture& picture, FittedSize size, Picture& out) {
    InterpolateWith(picture, LinearWeightsOf(picture.Width, size.Width),
                    LinearWeightsOf(picture.Height, size.Height), out);
}

// Where the sources of a side's interpolation weights lie, and the weights counted from there.
void RebaseOnSources(LinearWeights& weights, int& first, int& count) {
    first = weights.Index.front();
    int last = first;
    for (std::size_t i = 0; i < weights.Index.size(); ++i)
        last = std::max(last, weights.Index[i] + (weights.Weight[i] > 0 ? 1 : 0));
    count = last - first + 1;
    for (int& index : weights.Index)
        index -= first;
}

Result<Picture> NewPicture(FittedSize size) {
    Picture picture;
    try {
        picture.Pixels.resize(PixelCount(size.Width, size.Height));
    } catch (const std::bad_alloc&) {
        return Result<Picture>::Failure("not enough memory for a " + std::to_string(size.Width) + " x " +
                                        std::to_string(size.Height) + " picture");
    }
    picture.Width = size.Width;
    picture.Height = size.Height;
    return picture;
}

Picture CopyOf(const Picture& picture) {
    Picture copy{picture.Width, picture.Height, {}};
    copy.Pixels.assign(picture.Pixels.begin(), picture.Pixels.end());
    return copy;
}

} // namespace

Result<void> CheckScaledSize(FittedSize scaled) {
    const FittedSize canvas = CanvasSize(scaled);
    if (const Result<void> fits = CheckPictureLimit(canvas.Width, canvas.Height); !fits)
        return Result<void>::Failure("scaled " + fits.error());
    return {};
}

Result<Picture> ScalePicture(const Picture& picture, FittedSize size) {
    assert(size.Width > 0 && size.Height > 0);
    const FittedSize shrunk{std::min(size.Width, picture.Width), std::min(size.Height, picture.Height)};
    const bool shrinks = shrunk.Width < picture.Width || shrunk.Height < picture.Height;
    const bool grows = shrunk != size;
    if (!shrinks && !grows) return CopyOf(picture);

    Picture averaged;
    const Picture* growing = &picture; // what the enlargement starts from
    if (shrinks) {
        Result<Picture> made = NewPicture(shrunk);
        if (!made) return made;
        AverageAreas(picture, PlainSide(picture.Width), PlainSide(picture.Height), shrunk, *made);
        if (!grows) return made;
        averaged = std::move(*made);
        growing = &averaged;
    }
    Result<Picture> enlarged = NewPicture(size);
    if (!enlarged) return enlarged;
    Interpolate(*growing, size, *enlarged);
    return enlarged;
}

Result<Picture> ScaleReducedDecode(const Picture& decoded, int eighths, FittedSize full, FittedSize size) {
    assert(eighths >= 1 && eighths <= 8);
    if (eighths == 8) return ScalePicture(decoded, size);
    assert(size.Width <= decoded.Width && size.Height <= decoded.Height);
    Result<Picture> averaged = NewPicture(size);
    if (!averaged) return averaged;
    AverageAreas(decoded, ReducedSide(decoded.Width, full.Width, eighths),
                 ReducedSide(decoded.Height, full.Height, eighths), size, *averaged);
    return averaged;
}

Result<Picture> ScaleRegion(const Picture& decoded, int eighths, FittedSize full, FittedSize size,
                            PictureRegion region) {
    assert(eighths >= 1 && eighths <= 8 && region.Width > 0 && region.Height > 0);
    assert(region.Left >= 0 && region.Top >= 0 && region.Left + region.Width <= size.Width &&
           region.Top + region.Height <= size.Height);
    const FittedSize regionSize{region.Width, region.Height};
    if (eighths < 8) {
        assert(size.Width <= decoded.Width && size.Height <= decoded.Height);
        Result<Picture> averaged = NewPicture(regionSize);
        if (!averaged) return averaged;
        AverageRegion(decoded, ReducedSide(decoded.Width, full.Width, eighths),
                      ReducedSide(decoded.Height, full.Height, eighths), size, region, *averaged);
        return averaged;
    }

    // As ScalePicture: averaged down to `shrunk` on the sides that shrink, then enlarged. The
    // region needs the averaged pixels its interpolation reads (on a side that does not grow,
    // those under it).
    const FittedSize shrunk{std::min(size.Width, decoded.Width), std::min(size.Height, decoded.Height)};
    LinearWeights columns = LinearWeightsOf(shrunk.Width, size.Width, region.Left, region.Width);
    LinearWeights rows = LinearWeightsOf(shrunk.Height, size.Height, region.Top, region.Height);
    PictureRegion needed;
    RebaseOnSources(columns, needed.Left, needed.Width);
    RebaseOnSources(rows, needed.Top, needed.Height);

    Result<Picture> part = NewPicture({needed.Width, needed.Height});
    if (!part) return part;
    if (shrunk.Width < decoded.Width || shrunk.Height < decoded.Height) {
        AverageRegion(decoded, PlainSide(decoded.Width), PlainSide(decoded.Height), shrunk, needed, *part);
    } else {
        for (int y = 0; y < needed.Height; ++y) {
            const auto from = decoded.Pixels.begin() +
                              static_cast<std::ptrdiff_t>(PixelCount(decoded.Width, needed.Top + y) +
                                                          static_cast<std::size_t>(needed.Left));
            std::copy(from, from + needed.Width,
                      part->Pixels.begin() + static_cast<std::ptrdiff_t>(PixelCount(needed.Width, y)));
        }
    }
    if (shrunk == size) return part;
    Result<Picture> enlarged = NewPicture(regionSize);
    if (!enlarged) return enlarged;
    InterpolateWith(*part, columns, rows, *enlarged);
    return enlarged;
}

ReducedRegionAverager::ReducedRegionAverager(int eighths, FittedSize full, FittedSize size,
                                             PictureRegion outputs)
    : outputs_(outputs) {
    assert(eighths >= 1 && eighths < 8);
    const Side across = ReducedSide(JpegScaledSide(full.Width, eighths), full.Width, eighths);
    const Side down = ReducedSide(JpegScaledSide(full.Height, eighths), full.Height, eighths);
    total_ = static_cast<std::uint64_t>(across.Extent) * static_cast<std::uint64_t>(down.Extent);
    assert(static_cast<std::uint64_t>(down.Extent) * 255 <= UINT32_MAX); // JPEG sides are below 2^16
    columns_ = WeightsOfPart(AreaWeightsOf(across, size.Width, outputs.Left, outputs.Width), 0, outputs.Width,
                             sources_.Left, sources_.Width);
    rows_ = WeightsOfPart(AreaWeightsOf(down, size.Height, outputs.Top, outputs.Height), 0, outputs.Height,
                          sources_.Top, sources_.Height);
    const std::size_t width = static_cast<std::size_t>(sources_.Width);
    for (auto& sums : sums_)
        sums.assign(3 * width, 0);
    window_.Width = outputs.Width;
    window_.Height = outputs.Height;
    window_.Pixels.assign(static_cast<std::size_t>(outputs.Width) * static_cast<std::size_t>(outputs.Height),
                          0);
}

void ReducedRegionAverager::AddRow(const RGB24* pixels) {
    const int row = nextRow_++;
    const std::size_t width = static_cast<std::size_t>(sources_.Width);
    // A source row lies in one or two output rows: the unfinished ones whose sources include it.
    for (int y = finishedRows_; y < outputs_.Height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y);
        const int first = rows_.First[at], count = rows_.Start[at + 1] - rows_.Start[at];
        if (row < first) break;
        if (row >= first + count) continue;
        const std::uint32_t weight = static_cast<std::uint32_t>(
            rows_.Weights[static_cast<std::size_t>(rows_.Start[at] + row - first)]);
        AddWeighedRow(pixels, width, weight, sums_[at % 2].data());
        if (row == first + count - 1) FinishRow(y);
    }
}

void ReducedRegionAverager::FinishRow(int y) {
    const std::size_t width = static_cast<std::size_t>(sources_.Width);
    std::vector<std::uint32_t>& sums = sums_[static_cast<std::size_t>(y) % 2];
    SumAlongRow(columns_, outputs_.Width, sums.data(), sums.data() + width, sums.data() + 2 * width, total_,
                &window_.Pixels[PixelCount(outputs_.Width, y)]);
    std::fill(sums.begin(), sums.end(), 0);
    finishedRows_ = y + 1;
}

Result<Picture> PlaceOnCanvas(Picture scaled) {
    const FittedSize scaledSize{scaled.Width, scaled.Height};
    const FittedSize canvasSize = CanvasSize(scaledSize);
    if (canvasSize == scaledSize) return scaled;
    if (const Result<void> fits = CheckScaledSize(scaledSize); !fits)
        return Result<Picture>::Failure(fits.error());
    Picture canvas;
    try {
        canvas.Pixels.assign(PixelCount(canvasSize.Width, canvasSize.Height), 0);
    } catch (const std::bad_alloc&) {
        return Result<Picture>::Failure("not enough memory to scale the picture");
    }
    canvas.Width = canvasSize.Width;
    canvas.Height = canvasSize.Height;
    const int left = ScaledLeftOnCanvas(scaledSize), top = ScaledTopOnCanvas(scaledSize);
    for (int y = 0; y < scaled.Height; ++y) {
        const auto from = scaled.Pixels.begin() + static_cast<std::ptrdiff_t>(PixelCount(scaled.Width, y));
        std::copy(from, from + scaled.Width,
                  canvas.Pixels.begin() + static_cast<std::ptrdiff_t>(PixelCount(canvas.Width, top + y) +
                                                                      static_cast<std::size_t>(left)));
    }
    return canvas;
}

Result<Picture> ScaleOntoCanvas(const Picture& picture, int percent) {
    const FittedSize scaled = FitSize(picture.Width, picture.Height, percent);
    if (const Result<void> fits = CheckScaledSize(scaled); !fits)
        return Result<Picture>::Failure(fits.error());
    Result<Picture> scaledPicture = ScalePicture(picture, scaled);
    if (!scaledPicture) return scaledPicture;
    return PlaceOnCanvas(std::move(*scaledPicture));
}

} // namespace vexlo
