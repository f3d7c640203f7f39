#include "cli/picture_module.h"

#include "io/imaging/imaging_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vexlo::cli {
namespace {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

const ImagingFunctions& LoadedModule() {
    static const ImagingFunctions* const functions = [] {
        const std::filesystem::path folder = ProgramFolder();
        std::string reasons;
        for (const std::filesystem::path& candidate :
             {folder / ImagingModuleFile, folder / VEXLO_MODULE_DIR / ImagingModuleFile}) {
            void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                reasons += std::string("; ") + dlerror();
                continue;
            }
            using Entry = const ImagingFunctions* (*)();
            if (auto entry = reinterpret_cast<Entry>(dlsym(module, ImagingModuleEntry))) {
                return entry();
            }
            reasons += "; " + candidate.string() + ": no " + ImagingModuleEntry;
        }
        throw std::runtime_error(std::string("cannot load the picture module ") + ImagingModuleFile +
                                 " (needed for BMP and PNG pictures)" + reasons);
    }();
    return *functions;
}

Result<DecodedPicture> DecodeFile(const std::string& path, PictureType type) {
    return LoadedModule().DecodeFile(path, type);
}

Result<DecodedPicture> DecodeBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                   const std::string& name, std::int64_t byteLimit) {
    return LoadedModule().DecodeBytes(bytes, type, name, byteLimit);
}

} // namespace

const ImagingFunctions& ImagingModule() {
    static constexpr ImagingFunctions functions{&DecodeFile, &DecodeBytes};
    return functions;
}

} // namespace vexlo::cli

namespace vexlo {

// vexlo's table: loads nothing until a picture needs Qt.
const ImagingFunctions& ProgramImaging() {
    return cli::ImagingModule();
}

} // namespace vexlo
