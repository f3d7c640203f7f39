#include "core/presets.h"

#include <algorithm>
#include <cctype>

namespace vexlo {

const Preset* PresetNamed(std::string_view name) {
    for (const Preset* preset : Presets)
        if (std::equal(name.begin(), name.end(), preset->Name.begin(), preset->Name.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return preset;
    return nullptr;
}

CropOffset StartingCrop(const Preset& preset, PicturePercent size, FittedSize canvas) {
    return CropStartsCentred(size, preset.CropCentred) ? CentredCrop(canvas) : CropOffset{};
}

} // namespace vexlo
