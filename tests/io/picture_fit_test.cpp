// The picture size and the scaler: the sizes between contain and cover, the canvas on black,
// area averaging against its definition, enlargement against Qt's smooth scaling (which fitted
// pictures before), and where the crop goes when the size changes.

#include "scaling/picture_fit.h"

#include "core/crop.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace vexlo {
namespace {

Picture MakePicture(int width, int height, RGB24 (*colourAt)(int x, int y)) {
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Pixels.push_back(colourAt(x, y));
    return picture;
}

Picture RandomPicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Picture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.Pixels.push_back(random() & 0xFFFFFF);
    return picture;
}

RGB24 At(const Picture& picture, int x, int y) {
    return picture.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) +
                          static_cast<std::size_t>(x)];
}

TEST(FitSize, ContainCoverAndThePercentagesBetween) {
    struct Case {
        int Width, Height, Percent;
        FittedSize Expected;
    };
    const Case cases[] = {
        {600, 400, CoverPercent, {252, 168}},
        {600, 400, ContainPercent, {144, 96}},
        {600, 400, 50, {198, 132}},
        {600, 400, 25, {171, 114}},
        {600, 400, 1, {145, 97}}, // 1% of 108 and of 72 rounds to 1
        {400, 600, CoverPercent, {144, 216}},
        {400, 600, ContainPercent, {112, 168}},
        {400, 600, 50, {128, 192}},
        {144, 168, CoverPercent, {144, 168}},
        {144, 168, ContainPercent, {144, 168}},
        {144, 168, 37, {144, 168}},
        {72, 84, CoverPercent, {144, 168}},
        {72, 84, 50, {144, 168}},
        {10000, 1, ContainPercent, {144, 1}},
        {10000, 1, CoverPercent, {1680000, 168}},
        {1, 10000, CoverPercent, {144, 1440000}},
        {1, 10000, ContainPercent, {1, 168}},
        {4000, 2667, CoverPercent, {251, 168}},
        {6000, 4000, 75, {225, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " at " +
                     std::to_string(c.Percent));
        EXPECT_EQ(FitSize(c.Width, c.Height, c.Percent), c.Expected);
    }
}

// Every step of the percentage grows the picture or keeps it, on both sides.
TEST(FitSize, GrowsWithThePercentage) {
    for (const auto& [width, height] :
         {std::pair{600, 400}, {400, 600}, {1000, 100}, {150, 160}, {6000, 4000}}) {
        FittedSize previous = FitSize(width, height, ContainPercent);
        for (int percent = 1; percent <= CoverPercent; ++percent) {
            const FittedSize size = FitSize(width, height, percent);
            EXPECT_GE(size.Width, previous.Width) << width << " x " << height << " at " << percent;
            EXPECT_GE(size.Height, previous.Height) << width << " x " << height << " at " << percent;
            previous = size;
        }
    }
}

TEST(CanvasSize, IsTheScaledPictureOrTheWindowWhicheverIsLarger) {
    EXPECT_EQ(CanvasSize({252, 168}), (FittedSize{252, 168}));
    EXPECT_EQ(CanvasSize({144, 96}), (FittedSize{144, 168}));
    EXPECT_EQ(CanvasSize({198, 132}), (FittedSize{198, 168}));
    EXPECT_EQ(CanvasSize({1, 1}), (FittedSize{144, 168}));
}

// A picture of 2 x 2 blocks of one colour each halves to one pixel per block, colours exact.
TEST(ScaleOntoCanvas, HalvingAveragesBlocksExactly) {
    const auto blocks = [](int x, int y) { return PackRgb(x / 2 * 3, y / 2, (x / 2 + y / 2) % 256); };
    const Picture picture = MakePicture(288, 336, blocks);
    const Picture fitted = ScaleOntoCanvas(picture, CoverPercent).value();
    ASSERT_EQ(fitted.Width, 144);
    ASSERT_EQ(fitted.Height, 168);
    int differences = 0;
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x)
            differences += At(fitted, x, y) != blocks(2 * x, 2 * y);
    EXPECT_EQ(differences, 0);
}

// A one-pixel checkerboard shrunk by an odd factor must come out grey everywhere: sampling without
// averaging would keep black and white pixels.
TEST(ScaleOntoCanvas, ShrinkingAveragesFineDetail) {
    const Picture picture =
        MakePicture(1000, 700, [](int x, int y) { return (x + y) % 2 ? RGB24{0xFFFFFF} : RGB24{0}; });
    const Picture fitted = ScaleOntoCanvas(picture, CoverPercent).value();
    ASSERT_EQ(fitted.Height, 168);
    for (int y = 0; y < fitted.Height; ++y)
        for (int x = 0; x < fitted.Width; ++x)
            for (int channel : {RedOf(At(fitted, x, y)), GreenOf(At(fitted, x, y)), BlueOf(At(fitted, x, y))})
                ASSERT_LE(std::abs(channel - 128), 16) << x << "," << y;
}

TEST(ScaleOntoCanvas, ContainCentresOnBlack) {
    const Picture picture = MakePicture(600, 400, [](int, int) { return RGB24{0x336699}; });
    const Picture fitted = ScaleOntoCanvas(picture, ContainPercent).value();
    ASSERT_EQ(fitted.Width, 144);
    ASSERT_EQ(fitted.Height, 168);
    // 144 x 96 centred: rows 36..131 hold the picture.
    for (int y = 0; y < 168; ++y) {
        const RGB24 expected = y >= 36 && y < 132 ? 0x336699 : 0;
        EXPECT_EQ(At(fitted, 0, y), expected) << y;
        EXPECT_EQ(At(fitted, 143, y), expected) << y;
    }
}

// Between contain and cover the picture overhangs on one side and is centred on black on the other.
TEST(ScaleOntoCanvas, PercentageOverhangsOneWayAndCentresTheOther) {
    const Picture picture = MakePicture(400, 600, [](int, int) { return RGB24{0x808080}; });
    const Picture fitted = ScaleOntoCanvas(picture, 25).value(); // 120 x 180
    ASSERT_EQ(fitted.Width, 144);
    ASSERT_EQ(fitted.Height, 180);
    for (int x = 0; x < 144; ++x) {
        const RGB24 expected = x >= 12 && x < 132 ? 0x808080 : 0;
        EXPECT_EQ(At(fitted, x, 0), expected) << x;
        EXPECT_EQ(At(fitted, x, 179), expected) << x;
    }
}

// The definition of area averaging, written out plainly: every output pixel is the mean of the
// source area it covers, each source pixel weighed by the area of it inside (in units of
// 1 / (outW * outH) of a source pixel), rounded to the nearest level.
Picture PlainAreaAverage(const Picture& picture, int outWidth, int outHeight) {
    const auto overlap = [](std::int64_t source, std::int64_t output, std::int64_t i, std::int64_t j) {
        const std::int64_t begin = std::max(i * source, j * output);
        const std::int64_t end = std::min((i + 1) * source, (j + 1) * output);
        return std::max<std::int64_t>(0, end - begin);
    };
    const std::int64_t total = std::int64_t{picture.Width} * picture.Height;
    Picture out{outWidth, outHeight, {}};
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            std::int64_t sums[3] = {};
            for (int sy = 0; sy < picture.Height; ++sy)
                for (int sx = 0; sx < picture.Width; ++sx) {
                    const std::int64_t weight =
                        overlap(picture.Width, outWidth, x, sx) * overlap(picture.Height, outHeight, y, sy);
                    const RGB24 colour = At(picture, sx, sy);
                    sums[0] += weight * RedOf(colour);
                    sums[1] += weight * GreenOf(colour);
                    sums[2] += weight * BlueOf(colour);
                }
            out.Pixels.push_back(PackRgb(static_cast<int>((sums[0] + total / 2) / total),
                                         static_cast<int>((sums[1] + total / 2) / total),
                                         static_cast<int>((sums[2] + total / 2) / total)));
        }
    return out;
}

TEST(ScalePicture, ShrinkingIsTheAreaMeanExactly) {
    struct Case {
        int Width, Height, OutWidth, OutHeight;
    };
    const Case cases[] = {
        {7, 5, 3, 2},  {10, 10, 10, 3},  {9, 13, 4, 13}, {31, 17, 11, 7},
        {5, 40, 1, 1}, {64, 48, 63, 47}, {3, 3, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " to " +
                     std::to_string(c.OutWidth) + " x " + std::to_string(c.OutHeight));
        const Picture picture =
            RandomPicture(c.Width, c.Height, static_cast<unsigned>(c.Width * 100 + c.Height));
        const Picture scaled = ScalePicture(picture, {c.OutWidth, c.OutHeight}).value();
        const Picture expected = PlainAreaAverage(picture, c.OutWidth, c.OutHeight);
        ASSERT_EQ(scaled.Width, c.OutWidth);
        ASSERT_EQ(scaled.Height, c.OutHeight);
        EXPECT_EQ(scaled.Pixels, expected.Pixels);
    }
}

// Enlargements are those of Qt's smooth scaling, which --fit used before: small pictures fit as
// they always did.
TEST(ScalePicture, EnlargingEqualsQtSmoothScaling) {
    struct Case {
        int Width, Height, OutWidth, OutHeight;
    };
    const Case cases[] = {
        {72, 84, 144, 168},  {100, 50, 144, 72},   {1, 1, 144, 168},
        {2, 3, 144, 216},    {13, 7, 144, 77},     {144, 100, 144, 168},
        {50, 168, 144, 168}, {143, 167, 144, 168}, {9, 200, 144, 3200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " to " +
                     std::to_string(c.OutWidth) + " x " + std::to_string(c.OutHeight));
        const Picture picture =
            RandomPicture(c.Width, c.Height, static_cast<unsigned>(c.Width * 7 + c.Height));
        const Picture scaled = ScalePicture(picture, {c.OutWidth, c.OutHeight}).value();
        const QImage source(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width,
                            picture.Height, static_cast<qsizetype>(picture.Width) * 4, QImage::Format_RGB32);
        const QImage qt =
            source.scaled(c.OutWidth, c.OutHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(qt.width(), scaled.Width);
        ASSERT_EQ(qt.height(), scaled.Height);
        int differences = 0;
        for (int y = 0; y < qt.height(); ++y)
            for (int x = 0; x < qt.width(); ++x)
                differences += (qt.pixel(x, y) & 0xFFFFFF) != At(scaled, x, y);
        EXPECT_EQ(differences, 0);
    }
}

// Whatever the sizes, one colour stays that colour: the weights of every output pixel add up.
TEST(ScalePicture, OneColourStaysThatColour) {
    const Picture picture = MakePicture(37, 23, [](int, int) { return RGB24{0xC86432}; });
    for (const FittedSize size :
         {FittedSize{37, 23}, FittedSize{36, 22}, FittedSize{5, 100}, FittedSize{100, 5}, FittedSize{1, 1},
          FittedSize{370, 230}, FittedSize{38, 22}}) {
        const Picture scaled = ScalePicture(picture, size).value();
        for (const RGB24 colour : scaled.Pixels)
            ASSERT_EQ(colour, 0xC86432u) << size.Width << " x " << size.Height;
    }
}

// A region of the scaled picture made alone is that part of the whole scaled picture, whichever way
// each side goes (shrinking, enlarging, neither) and from a reduced JPEG decode too.
TEST(ScaleRegion, IsThatPartOfTheWholeScaledPicture) {
    struct Case {
        FittedSize Picture, Size;
        int Eighths = 8;
        FittedSize Full{}; // with a reduced decode: the picture the decode stands for
    };
    const Case cases[] = {
        {{300, 200}, {144, 96}},                  // shrinks both ways
        {{31, 17}, {144, 168}},                   // enlarges both ways
        {{400, 3}, {2000, 168}},                  // a strip: one way much more than the other
        {{300, 20}, {144, 168}},                  // shrinks across, enlarges down
        {{20, 300}, {144, 168}},                  // the other way round
        {{144, 168}, {144, 168}},                 // neither
        {{251, 167}, {200, 100}, 2, {1001, 666}}, // a 2/8 decode, its last pixels standing for less
        {{125, 84}, {100, 84}, 1, {1000, 667}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Picture.Width) + " x " + std::to_string(c.Picture.Height) + " to " +
                     std::to_string(c.Size.Width) + " x " + std::to_string(c.Size.Height));
        const Picture picture = RandomPicture(c.Picture.Width, c.Picture.Height, 7);
        const Result<Picture> whole = c.Eighths == 8 ? ScalePicture(picture, c.Size)
                                                     : ScaleReducedDecode(picture, c.Eighths, c.Full, c.Size);
        ASSERT_TRUE(whole.ok());
        const int w = c.Size.Width, h = c.Size.Height;
        const PictureRegion regions[] = {
            {0, 0, w, h}, {0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {w / 3, h / 4, w / 2, h / 2}, {w - 7, 0, 7, h},
        };
        for (const PictureRegion& region : regions) {
            SCOPED_TRACE(std::to_string(region.Left) + "," + std::to_string(region.Top) + " " +
                         std::to_string(region.Width) + " x " + std::to_string(region.Height));
            const Result<Picture> part = ScaleRegion(picture, c.Eighths, c.Full, c.Size, region);
            ASSERT_TRUE(part.ok());
            ASSERT_EQ(part->Width, region.Width);
            ASSERT_EQ(part->Height, region.Height);
            for (int y = 0; y < region.Height; ++y)
                for (int x = 0; x < region.Width; ++x)
                    ASSERT_EQ(At(*part, x, y), At(*whole, region.Left + x, region.Top + y))
                        << "at " << x << "," << y;
        }
    }
}

TEST(CropAfterSizeChange, KeepsThePointUnderTheMiddleOfTheCrop) {
    struct Case {
        FittedSize OldScaled;
        CropOffset OldCrop;
        FittedSize NewScaled;
        CropOffset Expected;
    };
    const Case cases[] = {
        // Doubling a 288 x 336 picture centred on it: still centred.
        {{288, 336}, {72, 84}, {576, 672}, {216, 252}},
        // The left edge of a 600 x 400 picture at its own size, halved: the middle was column 72,
        // now 36, which cannot be the middle: the crop goes to the edge.
        {{600, 400}, {0, 0}, {300, 200}, {0, 0}},
        // The right end stays at the right end.
        {{600, 400}, {456, 232}, {252, 168}, {108, 0}},
        // Onto a picture smaller than the window: only 0,0 is left.
        {{600, 400}, {200, 100}, {144, 96}, {0, 0}},
        // From contain (144 x 96 on black) to cover: the middle of the picture stays in the middle.
        {{144, 96}, {0, 0}, {252, 168}, {54, 0}},
        // A point off the middle: column 300 + 72 of 1000 becomes 372 * 500 / 1000 = 186, row 284 becomes
        // 142.
        {{1000, 700}, {300, 200}, {500, 350}, {114, 58}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropAfterSizeChange(c.OldScaled, c.OldCrop, c.NewScaled), c.Expected)
            << c.OldScaled.Width << " x " << c.OldScaled.Height << " at " << c.OldCrop.Left << ","
            << c.OldCrop.Top << " to " << c.NewScaled.Width << " x " << c.NewScaled.Height;
}

} // namespace
} // namespace vexlo
