#pragma once
// Saving a whole file so that a failure never damages the file already there: the bytes go to a
// temporary file beside the target, which is synced and then renamed over it.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexlo {

// The write(2) call. Tests pass their own to make a write fail part-way, as on a full disk.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// Replaces the file at path (used as given, no extension added) with bytes. Returns nullopt on
// success, else "<path>: <what failed>: <reason>"; then the target is as it was and no temporary
// file is left. A new file gets mode 0666 & ~umask, a replaced one keeps its permission bits;
// a symbolic link is saved through.
[[nodiscard]] std::optional<std::string>
SaveFile(const std::string& path, std::span<const std::uint8_t> bytes, WriteCall writeCall = ::write);

struct FileToSave {
    std::string Path;
    std::span<const std::uint8_t> Bytes;
};

// Saves several files, each as SaveFile would, but syncs each file system once for all of them
// (and each folder once) instead of once per file: a batch of small files is bound by these syncs.
// One result per file, in order. A failed sync fails every file that waited for it.
[[nodiscard]] std::vector<std::optional<std::string>> SaveFiles(std::span<const FileToSave> files);

} // namespace vexlo
