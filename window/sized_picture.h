#pragma once
// The loaded picture at the chosen picture size: kept as decoded for the actual size, and fitted
// (PictureFitter, the scaler of vexlo's --fit) for a percentage between whole (0) and fill (100).
// A size goes under the crop window as the picture of the state, so the crop, its scroll ranges and
// Process work on the scaled picture as they do on a loaded one. Of a scaled picture only the part
// around the crop is made and held (a strip scaled to fill the window can be millions of pixels
// wide): memory and time follow the decode and the window. No Qt: the window and its tests drive
// it alike.

#include "core/converter.h"
#include "core/picture_view.h"
#include "core/result.h"
#include "io/picture_fitter.h"

#include <optional>
#include <string>

namespace vexlo {

class SizedPicture {
  public:
    // After a successful load, with the state holding the decoded picture at its actual size: reads
    // the file's bytes for the fitter (the picture must not change when the file does later).
    void Loaded(const std::string& path);

    // Puts the picture at `percent` (nothing: the actual size) under the crop window. The crop is
    // centred when `centreCrop`, or when it has not been moved since the load (or since it was last
    // centred), as vexlo's --fit centres it; else it keeps the same spot of the picture in its
    // middle (CropAfterSizeChange). On failure the state is unchanged.
    Result<void> Apply(ConverterState& state, std::optional<int> percent, bool centreCrop = false);

    // Moves the crop to picture column `left` and row `top` (PlaceCrop), first making the part of
    // a scaled picture under it where the part held does not reach. On failure nothing changed.
    Result<void> MoveCrop(ConverterState& state, int left, int top);

    std::optional<int> Percent() const { return percent_; }
    bool HasPicture() const { return loaded_; }

  private:
    FittedSize ScaledNow(const ConverterState& state) const;

    bool loaded_ = false;
    std::optional<PictureFitter> fitter_;
    std::string fitterError_; // why there is no fitter
    Picture actual_;          // the decoded picture while a scaled one is in the state
    std::optional<int> percent_;
    FittedSize scaled_; // the scaled picture's size on the state's canvas, with a percentage
    // Where the crop was put by the load or by centring it; nothing once it was placed otherwise.
    std::optional<CropOffset> untouchedCrop_;
};

} // namespace vexlo
