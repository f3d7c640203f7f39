#pragma once
// Reporters and displays that write down every call, one line each, in the form of the reference
// traces: SetStatusText "<text>", RefreshStatus, SetProgress <n>.

#include "colour/reporting.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexlo::testing {

class RecordingReporter final : public ProgressReporter {
  public:
    std::vector<std::string> Lines;
    void SetStatusText(std::string_view text) override {
        Lines.push_back("SetStatusText \"" + std::string(text) + "\"");
    }
    void RefreshStatus() override { Lines.push_back("RefreshStatus"); }
    void SetProgress(int position) override { Lines.push_back("SetProgress " + std::to_string(position)); }
};

// FNV-1a over the 24192 picture entries: what a preview would show.
inline std::uint64_t PictureHash(const Plane& plane) {
    std::uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < PicturePixels; ++i) {
        hash ^= static_cast<std::uint32_t>(plane[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

class RecordingDisplay final : public PreviewDisplay {
  public:
    std::vector<std::string> Calls;
    void ShowC64Image(const Plane& plane) override { Record("ShowC64Image", plane); }
    void ShowFinalImage(const Plane& plane) override { Record("ShowFinalImage", plane); }
    void ShowHiresLayer(const Plane& plane) override { Record("ShowHiresLayer", plane); }
    void ShowOverlayLayer(const Plane& plane) override { Record("ShowOverlayLayer", plane); }
    void ClearPreviews() override { Calls.push_back("ClearPreviews"); }

  private:
    void Record(const char* name, const Plane& plane) {
        Calls.push_back(std::string(name) + " " + std::to_string(PictureHash(plane)));
    }
};

} // namespace vexlo::testing
