/*
 * Tests how a loaded picture, or a part of one held at its place in a larger picture, is copied
 * into the 144×168 SourceCrop of a ConverterState, and how the scroll ranges follow the picture
 * size. ApplyLoadedPicture and ApplyLoadedPicturePart store the picture, clear the crop to black,
 * return it to the top-left corner and draw it. PlaceCrop then moves the crop and draws over what
 * it held, without clearing. Each test pixel encodes its picture id and coordinates, so any crop
 * pixel shows where it came from.
 */
#include "core/crop.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexlo {
namespace {

// Every pixel says which picture it belongs to and where it was: |id (4)|row (10)|column (10)|.
RGB24 MarkedPixel(int pictureId, int x, int y) {
    // Coordinates must stay below 1024 and the id below 16 for the fields not to overlap; the
    // largest test picture is 1000 wide.
    return static_cast<RGB24>(pictureId << 20 | y << 10 | x);
}

Picture MarkedPicture(int pictureId, int width, int height) {
    Picture picture;
    picture.Width = width;
    picture.Height = height;
    // The product is taken in size_t so a large width times height cannot overflow int.
    picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Pixels[static_cast<std::size_t>(y * width + x)] = MarkedPixel(pictureId, x, y);
    return picture;
}

// ConverterState carries planes and memory buffers, so it is allocated on the heap.
std::unique_ptr<ConverterState> NewState() {
    return std::make_unique<ConverterState>();
}

TEST(CropScrollRange, MinimaFollowThePictureSize) {
    struct Case {
        int size;
        int horizontalMinimum;
        int verticalMinimum;
    };
    // A minimum is 144 minus the width or 168 minus the height once the picture is larger, else 0:
    // a width of 300 gives -156, a height of 300 gives -132.
    const Case cases[] = {
        {1, 0, 0},     {100, 0, 0},   {143, 0, 0},    {144, 0, 0},       {145, -1, 0},
        {167, -23, 0}, {168, -24, 0}, {169, -25, -1}, {300, -156, -132}, {65500, -65356, -65332},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HorizontalScrollMinimum(c.size), c.horizontalMinimum) << c.size;
        EXPECT_EQ(VerticalScrollMinimum(c.size), c.verticalMinimum) << c.size;
    }
}

TEST(Crop, PictureOfExactlyTheCropSizeFillsIt) {
    auto state = NewState();
    ApplyLoadedPicture(*state, MarkedPicture(1, 144, 168));
    EXPECT_EQ(HorizontalScrollMinimum(state->PictureWidth), 0);
    EXPECT_EQ(VerticalScrollMinimum(state->PictureHeight), 0);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            ASSERT_EQ(state->SourceCrop[PlaneIndex(x, y)], MarkedPixel(1, x, y)) << x << "," << y;
}

TEST(Crop, WidePictureAtTheFarLeftShowsItsLastColumns) {
    auto state = NewState();
    ApplyLoadedPicture(*state, MarkedPicture(1, 300, 168));
    EXPECT_EQ(state->PictureWidth, 300);
    EXPECT_EQ(state->PictureHeight, 168);
    EXPECT_EQ(HorizontalScrollMinimum(state->PictureWidth), -156);
    EXPECT_EQ(VerticalScrollMinimum(state->PictureHeight), 0);

    PlaceCrop(*state, MaximumCropLeft(state->PictureWidth), 0);
    // CropX holds the negative of the crop's left column, so a left of 156 gives -156.
    EXPECT_EQ(state->CropX, HorizontalScrollMinimum(state->PictureWidth)); // the scroll bar's position
    EXPECT_EQ(state->CropY, 0);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            ASSERT_EQ(state->SourceCrop[PlaneIndex(x, y)], MarkedPixel(1, 156 + x, y)) << x << "," << y;
}

// A load clears the crop first: the old picture's pixels used to stay beside a smaller new one and
// were converted along with it.
TEST(Crop, SmallPictureOverAScrolledLargeOneIsOnBlack) {
    auto state = NewState();
    ApplyLoadedPicture(*state, MarkedPicture(1, 400, 300));
    // Scroll well into the large picture before loading the small one over it.
    PlaceCrop(*state, 200, 100);

    ApplyLoadedPicture(*state, MarkedPicture(2, 100, 80));
    EXPECT_EQ(state->CropX, 0);
    EXPECT_EQ(state->CropY, 0);
    EXPECT_EQ(HorizontalScrollMinimum(state->PictureWidth), 0);
    EXPECT_EQ(VerticalScrollMinimum(state->PictureHeight), 0);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            // Outside the new 100×80 picture the crop is black, with nothing left from picture 1.
            const RGB24 expected = x < 100 && y < 80 ? MarkedPixel(2, x, y) : 0;
            ASSERT_EQ(state->SourceCrop[PlaneIndex(x, y)], expected) << x << "," << y;
        }
}

TEST(Crop, FirstLoadOfASmallPictureLeavesTheRestBlack) {
    auto state = NewState();
    ApplyLoadedPicture(*state, MarkedPicture(3, 50, 20));
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const RGB24 expected = x < 50 && y < 20 ? MarkedPixel(3, x, y) : 0;
            ASSERT_EQ(state->SourceCrop[PlaneIndex(x, y)], expected) << x << "," << y;
        }
}

TEST(Crop, ReloadAfterScrollingReturnsToTheTopLeftCorner) {
    auto state = NewState();
    ApplyLoadedPicture(*state, MarkedPicture(1, 500, 400));
    PlaceCrop(*state, 321, 187);
    ASSERT_EQ(state->SourceCrop[PlaneIndex(0, 0)], MarkedPixel(1, 321, 187));

    // Reloading the same picture still returns the crop to the corner.
    ApplyLoadedPicture(*state, MarkedPicture(1, 500, 400));
    EXPECT_EQ(state->CropX, 0);
    EXPECT_EQ(state->CropY, 0);
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x)
            ASSERT_EQ(state->SourceCrop[PlaneIndex(x, y)], MarkedPixel(1, x, y)) << x << "," << y;
}

// Scrolling draws over the crop without clearing it; a draw covers the whole crop only when the
// picture reaches every crop pixel.
TEST(Crop, DrawCoversOnlyThePictureArea) {
    auto state = NewState();
    // A marker colour shows which crop pixels a draw left untouched.
    state->SourceCrop.fill(0xABCDEF);
    state->SourcePicture = MarkedPicture(4, 150, 170);
    PlaceCrop(*state, 10, 5); // picture columns 10..149 reach crop columns 0..139, 140..143 stay;
                              // picture rows 5..169 reach crop rows 0..164, 165..167 stay
    for (int y = 0; y < PictureRows; ++y)
        for (int x = 0; x < PictureColumns; ++x) {
            const RGB24 expected = x < 140 && y < 165 ? MarkedPixel(4, x + 10, y + 5) : 0xABCDEF;
            ASSERT_EQ(state->SourceCrop[PlaneIndex(x, y)], expected) << x << "," << y;
        }
}

// A part of a picture, held where it lies in it, draws the crop the whole picture draws wherever
// the part covers the crop; the ranges are the whole picture's.
TEST(Crop, APartDrawsWhatTheWholePictureDraws) {
    const Picture whole = MarkedPicture(6, 1000, 300);
    const auto partOf = [&](int left, int top, int width, int height) {
        Picture part{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                part.Pixels.push_back(
                    whole.Pixels[static_cast<std::size_t>((top + y) * whole.Width + left + x)]);
        return part;
    };
    auto state = NewState();
    // The 432×200 part sits at (400, 100) of a 1000×300 picture; sizes and ranges come from the
    // whole, so the minimum is 144 - 1000 = -856.
    ApplyLoadedPicturePart(*state, partOf(400, 100, 432, 200), 400, 100, 1000, 300);
    EXPECT_EQ(state->PictureWidth, 1000);
    EXPECT_EQ(state->PictureHeight, 300);
    EXPECT_EQ(HorizontalScrollMinimum(state->PictureWidth), -856);
    const auto cropShows = [&](int left, int top) {
        for (int y = 0; y < PictureRows; ++y)
            for (int x = 0; x < PictureColumns; ++x)
                if (state->SourceCrop[PlaneIndex(x, y)] != MarkedPixel(6, left + x, top + y)) return false;
        return true;
    };
    PlaceCrop(*state, 400, 100);
    EXPECT_TRUE(cropShows(400, 100));
    // 400 + 432 - 144 = 688 and 100 + 200 - 168 = 132: the last place where the crop lies wholly
    // inside the part.
    PlaceCrop(*state, 688, 132); // the part's far corner
    EXPECT_TRUE(cropShows(688, 132));
    // Swapping in another part keeps the whole picture's size and ranges.
    ReplacePicturePart(*state, partOf(0, 0, 300, 300), 0, 0);
    EXPECT_EQ(state->PictureWidth, 1000);
    PlaceCrop(*state, 20, 30);
    EXPECT_TRUE(cropShows(20, 30));
}

TEST(Crop, SuccessfulLoadTouchesOnlyThePictureAndCrop) {
    auto state = NewState();
    state->RedPlane[7] = 42;
    state->Memory[0x4000] = 9;
    state->RawBuffer[5] = 3;
    state->ConversionReady = 1;
    state->TemplateOverlayColour = 4;
    // A load must leave planes, memory, the raw buffer and flags as they were, touching only the
    // picture and crop.
    ApplyLoadedPicture(*state, MarkedPicture(5, 200, 170));
    EXPECT_TRUE(state->ProcessEnabled);
    EXPECT_EQ(state->SourcePicture.Width, 200);
    EXPECT_EQ(state->SourcePicture.Height, 170);
    EXPECT_EQ(state->RedPlane[7], 42);
    EXPECT_EQ(state->Memory[0x4000], 9);
    EXPECT_EQ(state->RawBuffer[5], 3);
    EXPECT_EQ(state->ConversionReady, 1u);
    EXPECT_EQ(state->TemplateOverlayColour, 4);
}

} // namespace
} // namespace vexlo
