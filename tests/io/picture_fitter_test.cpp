// Fitting picture files: JPEGs decoded at a reduced DCT scale against the plain full decode, the
// decodes a fitter keeps, fitting from memory, and sizes over the limit.

#include "io/picture_fitter.h"

#include "io/conversion_job.h"
#include "io/jpeg_region_decoder.h"
#include "support/crafted_files.h"
#include "support/files.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::GreyJpeg444;
using testing::JpegScans;
using testing::Succeeded;

fs::path Corpus(const std::string& name) {
    return fs::path(VEXLO_FIXTURES) / "corpus" / name;
}

// Every JPEG of the corpus that decodes.
std::vector<fs::path> DecodableCorpusJpegs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEXLO_FIXTURES) / "corpus")) {
        if (!entry.is_regular_file()) continue;
        const Result<PictureType> type = SniffPictureFile(entry.path().string(), PictureTypeTest::Content);
        if (type && *type == PictureType::Jpeg && DecodeJpegFile(entry.path().string()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A fresh folder for one test, removed at its end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                ("vexlo-fitter-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

struct CropRun {
    ConversionReport Report;
    Picture Crop; // the --png-crop output, read back
};

// vexlo convert FILE --fit PERCENT --preview-only --png-crop (--full-decode): the crop that was
// converted, centred on the fitted picture.
CropRun ConvertedCrop(ConverterState& state, const fs::path& file, int percent, bool reducedDecode) {
    ConversionJob job;
    job.Input = file.string();
    job.FitPercent = percent;
    job.Crop.Centred = true;
    job.ReducedDecode = reducedDecode;
    job.Options.PreviewOnly = true;
    job.Outputs = {{OutputKind::PngCrop, "crop.png"}};
    NullProgressReporter reporter;
    NullPreviewDisplay display;
    std::vector<PendingOutput> outputs;
    OutputWorkspace workspace;
    CropRun run;
    run.Report = ConvertJob(state, job, reporter, display, workspace, outputs);
    if (!run.Report.Succeeded() || outputs.size() != 1 || !outputs[0].Bytes) {
        ADD_FAILURE() << "no crop: " << (run.Report.Errors.empty() ? "no output" : run.Report.Errors[0]);
        return run;
    }
    Result<DecodedPicture> png = DecodePictureBytes(*outputs[0].Bytes, PictureType::Png, "crop.png");
    if (!png) {
        ADD_FAILURE() << png.error();
        return run;
    }
    run.Crop = std::move(png->Picture);
    return run;
}

// The mean absolute difference of one channel (shift 16 red, 8 green, 0 blue) over the crop.
double MeanAbsoluteDifference(const Picture& a, const Picture& b, int shift) {
    long total = 0;
    for (std::size_t i = 0; i < a.Pixels.size(); ++i)
        total += std::abs(static_cast<int>((a.Pixels[i] >> shift) & 0xFF) -
                          static_cast<int>((b.Pixels[i] >> shift) & 0xFF));
    return static_cast<double>(total) / static_cast<double>(a.Pixels.size());
}

// The crop of a JPEG decoded at a reduced DCT scale and averaged down stays within 1.5 levels per
// channel, on average, of the crop of the full decode averaged down, on every JPEG photo of the corpus.
TEST(FitAccuracy, ReducedDecodesStayWithinOneAndAHalfLevelsOfTheFullDecode) {
    const std::vector<fs::path> files = DecodableCorpusJpegs();
    ASSERT_GE(files.size(), 15u);
    auto state = std::make_unique<ConverterState>();
    double worst = 0;
    std::string worstCase;
    int reducedDecodes = 0;
    for (const fs::path& file : files)
        for (const int percent : {ContainPercent, 25, 50, 75, CoverPercent}) {
            const std::string name = file.filename().string() + " at " + std::to_string(percent) + "%";
            SCOPED_TRACE(name);
            const CropRun reduced = ConvertedCrop(*state, file, percent, true);
            const CropRun full = ConvertedCrop(*state, file, percent, false);
            ASSERT_EQ(reduced.Crop.Pixels.size(), static_cast<std::size_t>(PicturePixels));
            ASSERT_EQ(full.Crop.Pixels.size(), static_cast<std::size_t>(PicturePixels));
            EXPECT_EQ(full.Report.ScaleEighths, FullJpegScale);
            reducedDecodes += reduced.Report.ScaleEighths < FullJpegScale;
            for (const int shift : {16, 8, 0}) {
                const double difference = MeanAbsoluteDifference(reduced.Crop, full.Crop, shift);
                EXPECT_LE(difference, 1.5) << "channel at bit " << shift;
                if (difference > worst) {
                    worst = difference;
                    worstCase = name + " at bit " + std::to_string(shift) + ", decoded at " +
                                std::to_string(reduced.Report.ScaleEighths) + "/8";
                }
            }
        }
    // The two photos of 1000 and 1680 pixels decode at 2/8 or 4/8 at every size; the others are
    // too small to decode reduced.
    EXPECT_EQ(reducedDecodes, 10);
    std::printf("largest mean difference: %.3f (%s)\n", worst, worstCase.c_str());
}

// The crop window of a fit, decoded only under the window where the fit allows it, is the window of
// the whole fit to the pixel: every corpus JPEG, every kind of size, windows in the corners and the
// middle.
TEST(FitWindow, IsTheWindowOfTheWholeFit) {
    int decodedInPart = 0;
    for (const fs::path& file : DecodableCorpusJpegs())
        for (const int percent : {ContainPercent, 50, 75, CoverPercent}) {
            SCOPED_TRACE(file.filename().string() + " at " + std::to_string(percent) + "%");
            Result<ScaledCanvas> whole =
                PictureFitter::ForFile(file.string(), PictureType::Jpeg).Fit(percent);
            ASSERT_TRUE(Succeeded(whole));
            const int maxLeft = whole->Picture.Width - PictureColumns,
                      maxTop = whole->Picture.Height - PictureRows;
            for (const auto& [left, top] : {std::pair{0, 0}, {maxLeft, maxTop}, {maxLeft / 2, maxTop / 2}}) {
                Result<FittedWindow> window = PictureFitter::ForFile(file.string(), PictureType::Jpeg)
                                                  .FitWindow(percent, [&](int width, int height) {
                                                      EXPECT_EQ(width, whole->Picture.Width);
                                                      EXPECT_EQ(height, whole->Picture.Height);
                                                      return Result<CropOffset>(CropOffset{left, top});
                                                  });
                ASSERT_TRUE(Succeeded(window));
                decodedInPart += window->DecodedPart;
                EXPECT_EQ(window->ScaleEighths, whole->ScaleEighths);
                EXPECT_EQ(window->Scaled, whole->Scaled);
                ASSERT_EQ(window->Window.Pixels.size(), static_cast<std::size_t>(PicturePixels));
                for (int y = 0; y < PictureRows; ++y)
                    for (int x = 0; x < PictureColumns; ++x)
                        ASSERT_EQ(window->Window.Pixels[static_cast<std::size_t>(y * PictureColumns + x)],
                                  whole->Picture.Pixels[static_cast<std::size_t>(
                                      (top + y) * whole->Picture.Width + left + x)])
                            << "at " << x << "," << y << " of the window at " << left << "," << top;
            }
        }
    // The two photos large enough to decode reduced, at cover: their other sizes leave black above
    // and below the picture, which is then fitted whole.
    EXPECT_EQ(decodedInPart, 6);
}

TEST(JpegScaleFor, LeavesTwoAndAHalfDecodedPixelsPerTargetPixel) {
    struct Case {
        int Width, Height;
        FittedSize Target;
        int Expected;
    };
    const Case cases[] = {
        {6000, 4000, {252, 168}, 1}, // 750 x 500
        {4000, 2667, {144, 96}, 1},  // 500 x 334
        {4000, 2667, {251, 168}, 2}, // 500 x 334 is 1.99 times as large: 1000 x 667
        {1680, 1050, {144, 90}, 2},  // 420 x 263
        {1000, 872, {192, 168}, 4},  // 500 x 436
        {2000, 2000, {100, 100}, 1}, // 250 x 250, 2.5 times exactly
        {1992, 2000, {100, 100}, 2}, // 249 wide at 1/8
        {600, 400, {144, 96}, 8},    // 300 x 200 at 4/8 is only 2.08 times as large
        {150, 160, {157, 168}, 8},   // enlarged from the full size
        {1, 1, {144, 168}, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegScaleFor(c.Width, c.Height, c.Target), c.Expected) << c.Width << " x " << c.Height;
}

// A fitter keeps its decodes: whatever sizes came before, each size gives what a fresh fitter gives.
TEST(PictureFitter, KeptDecodesGiveWhatAFreshFitterGives) {
    for (const std::string name :
         {"photos/mate_dune_landscape_1680x1050.jpg", "photos/horse_silhouette_1bit_400x328.bmp"}) {
        SCOPED_TRACE(name);
        const Result<PictureType> type = SniffPictureFile(Corpus(name).string(), PictureTypeTest::Content);
        ASSERT_TRUE(Succeeded(type));
        PictureFitter kept = PictureFitter::ForFile(Corpus(name).string(), *type);
        for (const int percent : {CoverPercent, ContainPercent, 60, 61, CoverPercent, 5}) {
            SCOPED_TRACE(percent);
            Result<ScaledCanvas> again = kept.Fit(percent);
            Result<ScaledCanvas> fresh = PictureFitter::ForFile(Corpus(name).string(), *type).Fit(percent);
            ASSERT_TRUE(Succeeded(again));
            ASSERT_TRUE(Succeeded(fresh));
            EXPECT_EQ(again->Scaled, fresh->Scaled);
            EXPECT_EQ(again->ScaleEighths, fresh->ScaleEighths);
            EXPECT_EQ(again->Picture.Width, fresh->Picture.Width);
            EXPECT_EQ(again->Picture.Pixels, fresh->Picture.Pixels);
        }
    }
}

// The window fits from the bytes it read at Open: the same pictures as from the file, also after
// the file is gone.
TEST(PictureFitter, FromMemoryEqualsFromTheFileAndOutlivesIt) {
    ScratchFolder scratch;
    for (const std::string name : {"jpeg/progressive_coffee.jpg", "other/png_named_as.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path copy = scratch / fs::path(name).filename().string();
        fs::copy_file(Corpus(name), copy);
        const Result<PictureType> type = SniffPictureFile(copy.string(), PictureTypeTest::Content);
        ASSERT_TRUE(Succeeded(type));
        Result<PictureFitter> inMemory = PictureFitter::ReadIntoMemory(copy.string(), *type);
        ASSERT_TRUE(Succeeded(inMemory));
        fs::remove(copy);
        for (const int percent : {40, CoverPercent}) {
            Result<ScaledCanvas> fromMemory = inMemory->Fit(percent);
            Result<ScaledCanvas> fromFile = PictureFitter::ForFile(Corpus(name).string(), *type).Fit(percent);
            ASSERT_TRUE(Succeeded(fromMemory));
            ASSERT_TRUE(Succeeded(fromFile));
            EXPECT_EQ(fromMemory->Picture.Pixels, fromFile->Picture.Pixels);
        }
    }
    const Result<PictureFitter> missing =
        PictureFitter::ReadIntoMemory((scratch / "missing.jpg").string(), PictureType::Jpeg);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.jpg: cannot open"), std::string::npos) << missing.error();
}

// Cover of a long strip can need more memory than any picture may have: refused with the size
// before the file is decoded (the JPEG here claims a size its data does not have).
TEST(PictureFitter, ScaledPictureOverTheLimitIsRefusedWithItsSize) {
    ScratchFolder scratch;
    const fs::path strip = scratch / "strip.jpg";
    testing::WriteBytes(strip, GreyJpeg444(JpegScans::Baseline, 16, 16, 2, 60000));
    const Result<ScaledCanvas> cover =
        PictureFitter::ForFile(strip.string(), PictureType::Jpeg).Fit(CoverPercent);
    ASSERT_FALSE(cover);
    EXPECT_EQ(cover.error(),
              strip.string() + ": scaled picture too large: 144 x 4320000 pixels need 2.4 GiB (limit 1 GiB)");
    // Its window alone needs no more than the window.
    const Result<FittedWindow> window =
        PictureFitter::ForFile(strip.string(), PictureType::Jpeg).FitWindow(CoverPercent, [](int, int) {
            return Result<CropOffset>(CropOffset{0, 2000000});
        });
    ASSERT_TRUE(Succeeded(window));
    EXPECT_EQ(window->Canvas, (FittedSize{144, 4320000}));
}

std::uint32_t Colourful(int x, int y) {
    return static_cast<std::uint32_t>((x * 7 % 256) << 16 | (y * 5 % 256) << 8 | (x * y + x) % 256);
}

// A strip stretched to cover the window is scaled where the window lies, not across its millions
// of pixels: the window still equals that part of the whole fit, wherever it lies (the whole fit
// of a short strip, to compare; vexlo's tests run the long ones under a memory limit).
TEST(FitWindow, AStripIsScaledOnlyUnderTheWindow) {
    ScratchFolder scratch;
    struct Case {
        int Width, Height, Percent;
    };
    const Case cases[] = {{400, 1, CoverPercent}, {400, 1, 37}, {3, 500, CoverPercent}, {900, 2, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " at " +
                     std::to_string(c.Percent));
        const fs::path strip = scratch / "strip.jpg";
        testing::WriteBytes(strip, testing::RgbJpeg(c.Width, c.Height, Colourful));
        const Result<ScaledCanvas> whole =
            PictureFitter::ForFile(strip.string(), PictureType::Jpeg).Fit(c.Percent);
        ASSERT_TRUE(Succeeded(whole));
        const int maxLeft = whole->Picture.Width - PictureColumns,
                  maxTop = whole->Picture.Height - PictureRows;
        for (const auto& [left, top] : {std::pair{0, 0}, {maxLeft, maxTop}, {maxLeft / 3, maxTop / 2}}) {
            const Result<FittedWindow> window =
                PictureFitter::ForFile(strip.string(), PictureType::Jpeg).FitWindow(c.Percent, [&](int, int) {
                    return Result<CropOffset>(CropOffset{left, top});
                });
            ASSERT_TRUE(Succeeded(window));
            for (int y = 0; y < PictureRows; ++y)
                for (int x = 0; x < PictureColumns; ++x)
                    ASSERT_EQ(
                        window->Window.Pixels[static_cast<std::size_t>(y * PictureColumns + x)],
                        whole->Picture
                            .Pixels[static_cast<std::size_t>((top + y) * whole->Picture.Width + left + x)])
                        << "at " << x << "," << y << " of the window at " << left << "," << top;
        }
    }
}

// A JPEG of one scan that repeats it after the picture is the first scan's picture on every path:
// whole, the crop alone, every picture size with reduced or full decodes, the window alone. The
// paths that read to the end say what they passed over.
TEST(DecodePaths, AScanRepeatedAfterThePictureIsAPictureOnEveryPath) {
    ScratchFolder scratch;
    const Bytes original = testing::RgbJpeg(1200, 800, Colourful);
    const Bytes repeated = testing::WithScanRepeated(original);
    ASSERT_GT(repeated.size(), original.size());
    const fs::path path = scratch / "repeated.jpg";
    testing::WriteBytes(path, repeated);
    const std::string file = path.string();

    const Result<DecodedPicture> firstScan = DecodeJpegBytes(original, "original");
    const Result<DecodedPicture> whole = DecodeJpegFile(file);
    ASSERT_TRUE(Succeeded(firstScan));
    ASSERT_TRUE(Succeeded(whole));
    EXPECT_EQ(whole->Picture.Pixels, firstScan->Picture.Pixels);
    EXPECT_EQ(whole->Warning, file + ": data after the picture ignored (Didn't expect more than one scan)");

    const Result<JpegRegion> crop = DecodeJpegRegion(file, [](int, int) {
        return Result<PictureRegion>(PictureRegion{500, 300, PictureColumns, PictureRows});
    });
    ASSERT_TRUE(Succeeded(crop));
    EXPECT_EQ(crop->Decoded.Picture.Pixels[0], whole->Picture.Pixels[300 * 1200 + 500]);

    for (const bool inFull : {false, true})
        for (const int percent : {ContainPercent, 37, CoverPercent}) {
            SCOPED_TRACE(std::to_string(percent) + (inFull ? "%, decoded in full" : "%"));
            PictureFitter fitter = PictureFitter::ForFile(file, PictureType::Jpeg);
            if (inFull) fitter.DecodeInFull();
            EXPECT_TRUE(Succeeded(fitter.Fit(percent)));
            PictureFitter windowFitter = PictureFitter::ForFile(file, PictureType::Jpeg);
            if (inFull) windowFitter.DecodeInFull();
            EXPECT_TRUE(Succeeded(
                windowFitter.FitWindow(percent, [](int, int) { return Result<CropOffset>(CropOffset{}); })));
        }
}

TEST(PictureFitter, ProgressiveJpegsDecodeScaledWithinTheirLimits) {
    const Bytes progressive = GreyJpeg444(JpegScans::Progressive, 1024, 1024);
    const JpegScaleChooser oneEighth = [](int, int) { return Result<int>(1); };
    // All coefficients are kept whatever the scale, under the same cap as a full decode.
    const Result<ScaledJpeg> capped = DecodeScaledJpegBytes(progressive, "grey", oneEighth, 4 << 20);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), "grey: picture too large: decoding it needs more than 4 MiB of working memory");
    const Result<ScaledJpeg> scaled = DecodeScaledJpegBytes(progressive, "grey", oneEighth);
    ASSERT_TRUE(Succeeded(scaled));
    EXPECT_EQ(scaled->Decoded.Picture.Width, 128);
    EXPECT_EQ(scaled->Decoded.Picture.Height, 128);
    EXPECT_EQ(scaled->PictureWidth, 1024);
    for (const RGB24 colour : scaled->Decoded.Picture.Pixels)
        ASSERT_EQ(colour, 0x808080u);
}

} // namespace
} // namespace vexlo
