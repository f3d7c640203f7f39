#pragma once
// How the stages report: the status line and progress bar, and the previews of the planes.
// The window implements both with widgets, the command line with a progress line.

#include "colour/planes.h"

#include <string_view>

namespace vexlo {

// Status line and progress bar. The window repaints at once; other front ends may log or drop.
class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;
    virtual void SetStatusText(std::string_view text) = 0;
    virtual void RefreshStatus() = 0;
    virtual void SetProgress(int position) = 0; // 0..168
};

// The four result previews. Each Show call paints the whole plane and repaints at once.
class PreviewDisplay {
  public:
    virtual ~PreviewDisplay() = default;
    virtual void ShowC64Image(const Plane& c64Colours) = 0;     // Image2
    virtual void ShowFinalImage(const Plane& finalPicture) = 0; // Image3
    virtual void ShowHiresLayer(const Plane& hiresLayer) = 0;   // Image4
    virtual void ShowOverlayLayer(const Plane& overlay) = 0;    // Image5
    virtual void ClearPreviews() = 0;                           // Image2..Image5 turn black
    // Whether ShowFinalImage is to see each overlay colour's trial picture while the conversion
    // searches. A front end that shows nothing saves drawing them: the final picture is the same.
    virtual bool ShowsTrialPictures() const { return true; }
};

class NullProgressReporter final : public ProgressReporter {
  public:
    void SetStatusText(std::string_view) override {}
    void RefreshStatus() override {}
    void SetProgress(int) override {}
};

class NullPreviewDisplay final : public PreviewDisplay {
  public:
    void ShowC64Image(const Plane&) override {}
    void ShowFinalImage(const Plane&) override {}
    void ShowHiresLayer(const Plane&) override {}
    void ShowOverlayLayer(const Plane&) override {}
    void ClearPreviews() override {}
    bool ShowsTrialPictures() const override { return false; }
};

} // namespace vexlo
