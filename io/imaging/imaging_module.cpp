// The Qt half of the command line, built as a module that vexlo loads on demand: Qt's picture
// functions (QtImaging), each returning what it throws as a failure.

#include "io/imaging/imaging_module.h"
#include "io/imaging/qt_imaging.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>
#include <new>

namespace vexlo {
namespace {

// Runs call and turns an exception into a failure after prefix; running out of memory says so plainly.
template <class T, class Call> Result<T> Caught(const std::string& prefix, Call&& call) noexcept {
    try {
        try {
            return call();
        } catch (const std::bad_alloc&) {
            return Result<T>::Failure(prefix + "not enough memory");
        } catch (const std::exception& exception) {
            return Result<T>::Failure(prefix + ImagingExceptionPrefix + exception.what());
        } catch (...) {
            return Result<T>::Failure(prefix + ImagingExceptionPrefix + "unknown");
        }
    } catch (...) { // no memory even for the message
        return Result<T>::Failure({});
    }
}

Result<DecodedPicture> DecodeFile(const std::string& path, PictureType type) noexcept {
    return Caught<DecodedPicture>(path + ": ", [&] { return QtImaging().DecodeFile(path, type); });
}

Result<DecodedPicture> DecodeBytes(std::span<const std::uint8_t> bytes, PictureType type,
                                   const std::string& name, std::int64_t byteLimit) noexcept {
    return Caught<DecodedPicture>(name + ": ",
                                  [&] { return QtImaging().DecodeBytes(bytes, type, name, byteLimit); });
}

} // namespace
} // namespace vexlo

// Called once, before any other function of the module. BMP and PNG are read by the
// handler built into Qt, so no plugin folder is searched: Qt would otherwise load every image
// plugin on the first read to ask it about the format, in whichever worker thread reads first and
// with no application object, and tear those plugins down wrongly at exit (freed memory read,
// heap corruption, an abort after all files were written).
extern "C" __attribute__((visibility("default"))) const vexlo::ImagingFunctions* vexlo_imaging_functions() {
    static const vexlo::ImagingFunctions functions = [] {
        QCoreApplication::setLibraryPaths(QStringList());
        return vexlo::ImagingFunctions{&vexlo::DecodeFile, &vexlo::DecodeBytes};
    }();
    return &functions;
}
