#pragma once
// Saving a whole file so that a failure never damages the file already there: the bytes go to a
// temporary file beside the target, which is synced and then renamed over it.

#include "core/result.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vexlo {

// The write(2) call. Tests pass their own to make a write fail part-way, as on a full disk.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// Replaces the file at path (used as given, no extension added) with bytes. A failure says
// "<path>: <what failed>: <reason>"; then the target is as it was and no temporary file is left.
// A new file gets mode 0666 & ~umask, a replaced one keeps its permission bits; a symbolic link is
// saved through.
Result<void> SaveFile(const std::string& path, std::span<const std::uint8_t> bytes,
                      WriteCall writeCall = ::write);

struct FileToSave {
    std::string Path;
    std::span<const std::uint8_t> Bytes;
};

// Saves a batch group by group: each file as SaveFile would, but each group with one sync per file
// system (syncfs) instead of one per file, as a batch of small files is bound by these syncs. The
// renames reach the disk with a later group's sync, and at the latest with Finish, which syncs
// each folder written into once (best effort, as for SaveFile).
class BatchSaver {
  public:
    BatchSaver() = default;
    BatchSaver(const BatchSaver&) = delete;
    BatchSaver& operator=(const BatchSaver&) = delete;
    ~BatchSaver() { Finish(); }

    // One result per file, in order. A failed sync fails every file that waited for it.
    [[nodiscard]] std::vector<Result<void>> Save(std::span<const FileToSave> files);
    void Finish();

  private:
    std::set<std::string> folders_; // renamed into since the last Finish
};

// One group on its own: Save, then Finish.
[[nodiscard]] std::vector<Result<void>> SaveFiles(std::span<const FileToSave> files);

// Removes the temporary files of the saves in progress, for a program that must end at once (a
// second Ctrl-C): their targets stay as they were. Async-signal-safe. A temporary file is listed
// from just before it is created until it is renamed or removed; the list holds 128 at a time, and
// one beyond that is saved all the same but not listed. In a process with several threads, call
// it from the thread that saves, or while none does: a save on another thread could create its
// file just after.
void RemoveTemporaryFiles() noexcept;

// A write that crosses the process's file-size limit (ulimit -f) raises SIGXFSZ, which ends the
// program and leaves the temporary file behind. Ignored, the write fails with EFBIG instead and the
// save fails as on a full disk. Each program that saves calls this at its start.
void FailWritesOverFileSizeLimit();

} // namespace vexlo
