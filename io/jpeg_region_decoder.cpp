// Partial JPEG decoding with libjpeg-turbo's jpeg_skip_scanlines and jpeg_crop_scanline, using the
// same decompression parameters as the full decoder (islow DCT, fancy upsampling).

#include "io/jpeg_region_decoder.h"

#include "io/jpeg_session.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace vexlo {

namespace {

using jpeg::NativeXrgb;
using jpeg::RgbFromInvertedCmyk;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool RegionInside(const PictureRegion& region, int width, int height) {
    return region.Left >= 0 && region.Top >= 0 && region.Width > 0 && region.Height > 0 &&
           region.Left + region.Width <= width && region.Top + region.Height <= height;
}

// The sampling layouts of the corpus, where the tests compare a partial decode with a full one:
// 4:4:4, 4:2:2 and 4:2:0 colour, greyscale, and four components without subsampling (any coding:
// baseline, progressive, arithmetic, restart markers). Other layouts are decoded in full.
bool PartialDecodeProven(const jpeg_decompress_struct& info) {
    // A progressive file is read whole before its first row anyway; the full decoder also limits
    // how many scans such a file may repeat.
    if (info.progressive_mode) return false;
    const jpeg_component_info* components = info.comp_info;
    const int lumaH = components[0].h_samp_factor, lumaV = components[0].v_samp_factor;
    const bool lumaKnown =
        (lumaH == 1 && lumaV == 1) || (lumaH == 2 && lumaV == 1) || (lumaH == 2 && lumaV == 2);
    if (info.num_components == 1) return lumaKnown;
    if (info.num_components == 4 && (lumaH != 1 || lumaV != 1)) return false;
    if (info.num_components != 3 && info.num_components != 4) return false;
    for (int i = 1; i < info.num_components; ++i)
        if (components[i].h_samp_factor != 1 || components[i].v_samp_factor != 1) return false;
    return lumaKnown;
}

Result<JpegRegion> DecodeInFullAndCut(const std::string& path, const RegionChooser& chooseRegion) {
    Result<DecodedPicture> full = DecodeJpegFile(path);
    if (!full) return Result<JpegRegion>::Failure(full.error());
    const Picture& picture = full->Picture;
    Result<PictureRegion> region = chooseRegion(picture.Width, picture.Height);
    if (!region) return Result<JpegRegion>::Failure(region.error());

    JpegRegion cut;
    cut.PictureWidth = picture.Width;
    cut.PictureHeight = picture.Height;
    cut.Region = *region;
    cut.DecodedInFull = true;
    cut.Decoded.Warning = std::move(full->Warning);
    cut.Decoded.Orientation = full->Orientation;
    Picture& part = cut.Decoded.Picture;
    part.Width = region->Width;
    part.Height = region->Height;
    part.Pixels.resize(static_cast<std::size_t>(part.Width) * static_cast<std::size_t>(part.Height));
    for (int y = 0; y < part.Height; ++y) {
        const auto from = picture.Pixels.begin() +
                          static_cast<std::ptrdiff_t>(region->Top + y) * picture.Width + region->Left;
        std::copy(from, from + part.Width, part.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * part.Width);
    }
    return cut;
}

// The file open with its header read, within the size limit.
struct OpenedJpeg {
    std::unique_ptr<std::FILE, FileCloser> File;
};

Result<OpenedJpeg> OpenJpeg(jpeg::JpegDecompression& jpeg, const std::string& path) {
    OpenedJpeg opened{std::unique_ptr<std::FILE, FileCloser>(std::fopen(path.c_str(), "rb"))};
    if (!opened.File) return Result<OpenedJpeg>::Failure(path + ": cannot open: " + std::strerror(errno));
    jpeg_decompress_struct& info = jpeg.Info();
    if (!jpeg.Guarded([&] {
            jpeg.Create();
            jpeg_stdio_src(&info, opened.File.get());
            jpeg_read_header(&info, TRUE);
        }))
        return Result<OpenedJpeg>::Failure(path + ": " + jpeg.ErrorText(PictureByteLimit, 0));
    if (const Result<void> size = CheckPictureLimit(info.image_width, info.image_height); !size)
        return Result<OpenedJpeg>::Failure(path + ": " + size.error());
    return opened;
}

// Decodes `region` of the output (at the scale set in `info`, as RGB whatever the file's colours,
// within the memory cap) and gives its rows to `takeRow`, top to bottom, the top byte of each pixel
// undefined (libjpeg's padding byte, which the averaging never reads): the rows above it skipped
// without the inverse DCT, only the columns around it upsampled and converted, the rows below it
// never read.
Result<void> ReadRegion(jpeg::JpegDecompression& jpeg, std::FILE* file, const std::string& path,
                        const PictureRegion& region, const RegionRowSink& takeRow) {
    jpeg_decompress_struct& info = jpeg.Info();
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : NativeXrgb;
    info.mem->max_memory_to_use = PictureByteLimit;
    const auto failure = [&] {
        return Result<void>::Failure(path + ": " + jpeg.ErrorText(PictureByteLimit, 0));
    };
    if (!jpeg.Guarded([&] { jpeg_start_decompress(&info); })) return failure();
    // Fancy upsampling blends each chroma sample with its neighbours, and a cropped decode treats
    // its own edges as picture edges; a margin of one iMCU column on each side keeps the edge
    // blending out of the region.
    const int margin = info.max_h_samp_factor * info.min_DCT_scaled_size;
    const int outputWidth = static_cast<int>(info.output_width);
    JDIMENSION firstColumn = static_cast<JDIMENSION>(std::max(0, region.Left - margin));
    JDIMENSION columnCount =
        static_cast<JDIMENSION>(std::min(outputWidth, region.Left + region.Width + margin)) - firstColumn;
    JDIMENSION skipped = 0;
    if (!jpeg.Guarded([&] {
            jpeg_crop_scanline(&info, &firstColumn, &columnCount);
            skipped = jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(region.Top));
        }))
        return failure();
    if (skipped != static_cast<JDIMENSION>(region.Top) || info.output_components != 4 ||
        info.output_width != columnCount)
        return Result<void>::Failure(path + ": unexpected decoder output layout");

    std::vector<RGB24> row(columnCount);
    const int skipColumns = region.Left - static_cast<int>(firstColumn);
    for (int y = 0; y < region.Height; ++y) {
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
        JDIMENSION rowsRead = 0;
        if (!jpeg.Guarded([&] { rowsRead = jpeg_read_scanlines(&info, rows, 1); })) return failure();
        if (rowsRead != 1)
            return Result<void>::Failure(path + ": decoder stopped at row " + std::to_string(region.Top + y));
        RGB24* pixels = row.data() + skipColumns;
        if (inks)
            for (int x = 0; x < region.Width; ++x)
                pixels[x] = RgbFromInvertedCmyk(reinterpret_cast<const std::uint8_t*>(pixels + x));
        takeRow(pixels);
    }
    // A failed read looks like the end of the file to libjpeg, which fills the rest with grey.
    if (std::ferror(file)) return Result<void>::Failure(path + ": cannot read: " + std::strerror(errno));
    // The rows below the region are not needed.
    jpeg_abort_decompress(&info);
    return {};
}

} // namespace

Result<JpegRegion> DecodeJpegRegion(const std::string& path, const RegionChooser& chooseRegion) {
    using Outcome = Result<JpegRegion>;
    jpeg::JpegDecompression jpeg;
    jpeg_decompress_struct& info = jpeg.Info();
    Result<OpenedJpeg> opened = OpenJpeg(jpeg, path);
    if (!opened) return Outcome::Failure(opened.error());
    std::unique_ptr<std::FILE, FileCloser>& file = opened->File;
    if (!PartialDecodeProven(info)) return DecodeInFullAndCut(path, chooseRegion);

    // The region is chosen on the upright picture; the stored pixels under it are decoded and turned.
    const JpegOrientation orientation = jpeg.Orientation();
    const int turn = orientation.Applied ? orientation.ExifTag : NoExifOrientation;
    const int storedWidth = static_cast<int>(info.image_width);
    const int storedHeight = static_cast<int>(info.image_height);
    const int pictureWidth = SwapsSides(turn) ? storedHeight : storedWidth;
    const int pictureHeight = SwapsSides(turn) ? storedWidth : storedHeight;
    Result<PictureRegion> chosen = chooseRegion(pictureWidth, pictureHeight);
    if (!chosen) return Outcome::Failure(chosen.error());
    if (!RegionInside(*chosen, pictureWidth, pictureHeight))
        return Outcome::Failure(path + ": region outside the picture");
    const PictureRegion region = StoredRegionOf(*chosen, turn, storedWidth, storedHeight);

    JpegRegion result;
    result.PictureWidth = pictureWidth;
    result.PictureHeight = pictureHeight;
    result.Region = *chosen;
    result.Decoded.Orientation = orientation;
    Picture& picture = result.Decoded.Picture;
    picture.Width = region.Width;
    picture.Height = region.Height;
    picture.Pixels.resize(static_cast<std::size_t>(region.Width) * static_cast<std::size_t>(region.Height));

    RGB24* next = picture.Pixels.data();
    const RegionRowSink copyRow = [&](const RGB24* row) {
        next = std::transform(row, row + region.Width, next, [](RGB24 pixel) { return pixel & 0xFFFFFF; });
    };
    // What fails in part, or meets damage in the rows it reads or skips, is decided by the whole
    // picture: partial decoding gives the full decode's pixels on sound data only (a damaged scan
    // can leave libjpeg in another state after skipped rows than after decoded ones).
    const long warningsBefore = jpeg.WarningCount();
    if (Result<void> read = ReadRegion(jpeg, file.get(), path, region, copyRow);
        !read || jpeg.WarningCount() > warningsBefore) {
        file.reset();
        return DecodeInFullAndCut(path, chooseRegion);
    }
    if (std::string warning = jpeg.WarningText(); !warning.empty())
        result.Decoded.Warning = path + ": " + warning;
    if (turn > UprightOrientation) picture = OrientUpright(picture, turn);
    return result;
}

Result<ScaledJpegRegion> DecodeScaledJpegRegion(const std::string& path,
                                                const ScaledRegionChooser& chooseRegion,
                                                const RegionRowSink& takeRow) {
    using Outcome = Result<ScaledJpegRegion>;
    jpeg::JpegDecompression jpeg;
    jpeg_decompress_struct& info = jpeg.Info();
    Result<OpenedJpeg> opened = OpenJpeg(jpeg, path);
    if (!opened) return Outcome::Failure(opened.error());
    std::unique_ptr<std::FILE, FileCloser>& file = opened->File;

    const JpegOrientation orientation = jpeg.Orientation();
    ScaledJpegRegion result;
    result.TurnUpright = orientation.Applied ? orientation.ExifTag : NoExifOrientation;
    const int storedWidth = static_cast<int>(info.image_width);
    const int storedHeight = static_cast<int>(info.image_height);
    result.PictureWidth = SwapsSides(result.TurnUpright) ? storedHeight : storedWidth;
    result.PictureHeight = SwapsSides(result.TurnUpright) ? storedWidth : storedHeight;
    result.Decoded.Orientation = orientation;
    Result<std::optional<ScaledRegionChoice>> chosen =
        chooseRegion(result.PictureWidth, result.PictureHeight, result.TurnUpright);
    if (!chosen) return Outcome::Failure(chosen.error());
    if (!*chosen) return result;
    result.ScaleEighths = (*chosen)->ScaleEighths;
    result.Region = (*chosen)->Region;
    const PictureRegion& region = result.Region;
    if (result.ScaleEighths < 1 || result.ScaleEighths >= FullJpegScale ||
        !RegionInside(region, JpegScaledSide(storedWidth, result.ScaleEighths),
                      JpegScaledSide(storedHeight, result.ScaleEighths)))
        return Outcome::Failure(path + ": region outside the picture");

    if (!PartialDecodeProven(info)) {
        // The whole picture at the scale, and the region's rows from it.
        file.reset();
        Result<ScaledJpeg> whole =
            DecodeScaledJpegFile(path, [&](int, int) { return Result<int>(result.ScaleEighths); });
        if (!whole) return Outcome::Failure(whole.error());
        if (whole->ScaleEighths != result.ScaleEighths) // that scale failed: the caller decodes in full
            return Outcome::Failure(path + ": cannot be decoded at " + std::to_string(result.ScaleEighths) +
                                    "/8");
        result.DecodedInFull = true;
        result.Decoded.Warning = std::move(whole->Decoded.Warning);
        const Picture& full = whole->Decoded.Picture;
        for (int y = 0; y < region.Height; ++y)
            takeRow(
                &full.Pixels[static_cast<std::size_t>(region.Top + y) * static_cast<std::size_t>(full.Width) +
                             static_cast<std::size_t>(region.Left)]);
        return result;
    }

    info.scale_num = static_cast<unsigned int>(result.ScaleEighths);
    info.scale_denom = FullJpegScale;
    const long warningsBefore = jpeg.WarningCount();
    if (Result<void> read = ReadRegion(jpeg, file.get(), path, region, takeRow); !read)
        return Outcome::Failure(read.error());
    if (jpeg.WarningCount() > warningsBefore) // as in DecodeJpegRegion: the whole decode decides
        return Outcome::Failure(path + ": damaged where the part was read: to be decoded whole");
    if (std::string warning = jpeg.WarningText(); !warning.empty())
        result.Decoded.Warning = path + ": " + warning;
    return result;
}

} // namespace vexlo
