/*
 * Keeps the converter state's source picture at the chosen size. Loaded builds a PictureFitter
 * from the file's bytes. Apply swaps between the decoded picture, parked in actual_ while a scaled
 * one is shown, and scaled parts of the canvas. MoveCrop refits the held part when the crop leaves
 * it. The crop spot set by a load or a centring is remembered, so an unmoved crop is recentred.
 */
#include "window/sized_picture.h"

#include "core/crop.h"
#include "io/picture_loader.h"
#include "scaling/picture_fit.h"

#include <algorithm>
#include <utility>

namespace vexlo {

void SizedPicture::Loaded(const std::string& path) {
    loaded_ = true;
    percent_.reset();
    untouchedCrop_ = CropOffset{}; // a load puts the crop in the top-left corner
    actual_ = Picture{};
    fitter_.reset();
    fitterError_.clear();
    // Every file the window decodes carries one of the signatures.
    const Result<PictureType> type = SniffPictureFile(path, PictureTypeTest::Content);
    // A file that cannot be sniffed or read still works at its actual size; the reason waits in
    // fitterError_ for the first Apply with a percentage.
    if (!type) {
        fitterError_ = type.error();
        return;
    }
    Result<PictureFitter> fitter = PictureFitter::ReadIntoMemory(path, *type);
    if (!fitter) {
        fitterError_ = fitter.error();
        return;
    }
    fitter_.emplace(std::move(*fitter));
}

FittedSize SizedPicture::ScaledNow(const ConverterState& state) const {
    // At the actual size the state holds the decoded picture, so its own size is the scaled size.
    if (percent_) return scaled_;
    return {state.SourcePicture.Width, state.SourcePicture.Height};
}

namespace {

// The part of a canvas held around a crop at `crop`: the window and a window's width and height
// on each side, so that scrolling near the crop needs nothing new. A canvas no larger is held whole.
PictureRegion PartAround(CropOffset crop, FittedSize canvas) {
    // Example: a crop at Left 10 clamps left to 0 and gives right 10 + 2 * PictureColumns, unless
    // the canvas ends first.
    const int left = std::max(0, crop.Left - PictureColumns), top = std::max(0, crop.Top - PictureRows);
    const int right = std::min(canvas.Width, crop.Left + 2 * PictureColumns);
    const int bottom = std::min(canvas.Height, crop.Top + 2 * PictureRows);
    return {left, top, right - left, bottom - top};
}

} // namespace

Result<void> SizedPicture::Apply(ConverterState& state, std::optional<int> percent, bool centreCrop) {
    if (!loaded_) return {};
    const FittedSize oldScaled = ScaledNow(state);
    // The state keeps the crop as negated offsets.
    const CropOffset oldCrop{-state.CropX, -state.CropY};
    centreCrop = centreCrop || oldCrop == untouchedCrop_;
    if (percent == percent_) {
        if (!centreCrop) return {};
        const CropOffset centred = CentredCrop({state.PictureWidth, state.PictureHeight});
        if (Result<void> moved = MoveCrop(state, centred.Left, centred.Top); !moved) return moved;
        untouchedCrop_ = centred;
        return {};
    }

    // This is reached only while percent_ holds a percentage, since equal sizes returned above, so
    // actual_ holds the decoded picture to move back.
    if (!percent) {
        scaled_ = {actual_.Width, actual_.Height};
        CropOffset crop = CropAfterSizeChange(oldScaled, oldCrop, scaled_);
        ApplyLoadedPicture(state, std::move(actual_));
        actual_ = Picture{};
        percent_.reset();
        untouchedCrop_.reset();
        if (centreCrop) untouchedCrop_ = crop = CentredCrop({state.PictureWidth, state.PictureHeight});
        PlaceCrop(state, crop.Left, crop.Top);
        return {};
    }

    // Nothing up to FitPart changes a member or the state, so any failure leaves both as they
    // were.
    if (!fitter_) return Result<void>::Failure(fitterError_);
    const Result<FittedSize> newScaled = fitter_->ScaledSize(*percent);
    if (!newScaled) return Result<void>::Failure(newScaled.error());
    const FittedSize canvas = CanvasSize(*newScaled);
    const CropOffset crop =
        centreCrop ? CentredCrop(canvas) : CropAfterSizeChange(oldScaled, oldCrop, *newScaled);
    const PictureRegion part = PartAround(crop, canvas);
    Result<Picture> pixels = fitter_->FitPart(*percent, part);
    if (!pixels) return Result<void>::Failure(pixels.error());
    // The decoded picture is parked only when leaving the actual size, and before
    // ApplyLoadedPicturePart overwrites the state; a scaled part being replaced need not be kept.
    if (!percent_) actual_ = std::move(state.SourcePicture);
    percent_ = percent;
    scaled_ = *newScaled;
    ApplyLoadedPicturePart(state, std::move(*pixels), part.Left, part.Top, canvas.Width, canvas.Height);
    untouchedCrop_.reset();
    if (centreCrop) untouchedCrop_ = crop;
    PlaceCrop(state, crop.Left, crop.Top);
    return {};
}

Result<void> SizedPicture::MoveCrop(ConverterState& state, int left, int top) {
    const Picture& held = state.SourcePicture;
    // True when the whole crop window lies inside the held part, whose top-left on the canvas is
    // SourceLeft, SourceTop.
    const bool heldUnderCrop = left >= state.SourceLeft && top >= state.SourceTop &&
                               left + PictureColumns <= state.SourceLeft + held.Width &&
                               top + PictureRows <= state.SourceTop + held.Height;
    // At the actual size the whole picture is held, so only a scaled picture needs a new part.
    if (percent_ && fitter_ && !heldUnderCrop) {
        const PictureRegion part = PartAround({left, top}, CanvasSize(scaled_));
        Result<Picture> pixels = fitter_->FitPart(*percent_, part);
        if (!pixels) return Result<void>::Failure(pixels.error());
        ReplacePicturePart(state, std::move(*pixels), part.Left, part.Top);
    }
    PlaceCrop(state, left, top);
    return {};
}

} // namespace vexlo
