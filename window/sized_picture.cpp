#include "window/sized_picture.h"

#include "core/crop.h"
#include "io/picture_fit.h"
#include "io/picture_loader.h"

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
    if (percent_) return scaled_;
    return {state.SourcePicture.Width, state.SourcePicture.Height};
}

Result<void> SizedPicture::Apply(ConverterState& state, std::optional<int> percent, bool centreCrop) {
    if (!loaded_) return {};
    const FittedSize oldScaled = ScaledNow(state);
    const CropOffset oldCrop{-state.CropX, -state.CropY};
    centreCrop = centreCrop || oldCrop == untouchedCrop_;
    if (percent == percent_) {
        if (centreCrop) {
            untouchedCrop_ = CentredCrop({state.PictureWidth, state.PictureHeight});
            PlaceCrop(state, untouchedCrop_->Left, untouchedCrop_->Top);
        }
        return {};
    }

    Picture picture;
    FittedSize newScaled;
    if (percent) {
        if (!fitter_) return Result<void>::Failure(fitterError_);
        Result<FittedPicture> fitted = fitter_->Fit(*percent);
        if (!fitted) return Result<void>::Failure(fitted.error());
        newScaled = fitted->Scaled;
        picture = std::move(fitted->Picture);
        if (!percent_) actual_ = std::move(state.SourcePicture);
    } else {
        newScaled = {actual_.Width, actual_.Height};
        picture = std::move(actual_);
        actual_ = Picture{};
    }
    percent_ = percent;
    scaled_ = newScaled;

    CropOffset crop = CropAfterSizeChange(oldScaled, oldCrop, newScaled);
    ApplyLoadedPicture(state, std::move(picture));
    untouchedCrop_.reset();
    if (centreCrop) {
        crop = CentredCrop({state.PictureWidth, state.PictureHeight});
        untouchedCrop_ = crop;
    }
    PlaceCrop(state, crop.Left, crop.Top);
    return {};
}

} // namespace vexlo
