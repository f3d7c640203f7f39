#include "io/save_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace vexlo {
namespace {

std::string Describe(const std::string& path, std::string_view failed, std::string_view reason) {
    return path + ": " + std::string(failed) + ": " + std::string(reason);
}

std::string Describe(const std::string& path, std::string_view failed, int error) {
    // strerror's "File too large" does not say which limit: usually ulimit -f.
    if (error == EFBIG) return Describe(path, failed, "file too large for the file-size limit (ulimit -f)");
    return Describe(path, failed, std::strerror(error));
}

// Saving through a link replaces the file it names, as writing into it would.
std::string ResolveLink(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path; // a dangling link is replaced by the file
    std::string target = resolved;
    std::free(resolved);
    return target;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary files that may exist, for RemoveTemporaryFiles. A slot is claimed (Writing), its
// path copied and then published (Listed) before the file is created, and freed only after the
// file is renamed or removed, so a signal handler that removes every Listed path misses no file.
// Fixed storage and lock-free atomics: a handler may read it.
struct TemporarySlot {
    enum : int { Free, Writing, Listed };
    std::atomic<int> State{Free};
    char Path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr std::size_t TemporarySlotCount = 128; // a batch group stages at most 64 files at once
std::array<TemporarySlot, TemporarySlotCount> temporarySlots;
constexpr int Unlisted = -1;

int ListTemporaryFile(const std::string& path) {
    if (path.size() >= PATH_MAX) return Unlisted; // open would refuse it anyway
    for (std::size_t i = 0; i < temporarySlots.size(); ++i) {
        TemporarySlot& slot = temporarySlots[i];
        int expected = TemporarySlot::Free;
        if (!slot.State.compare_exchange_strong(expected, TemporarySlot::Writing)) continue;
        std::memcpy(slot.Path, path.c_str(), path.size() + 1);
        slot.State.store(TemporarySlot::Listed);
        return static_cast<int>(i);
    }
    return Unlisted;
}

void UnlistTemporaryFile(int slot) {
    if (slot != Unlisted) temporarySlots[static_cast<std::size_t>(slot)].State.store(TemporarySlot::Free);
}

// A new, exclusively created file in the target's folder, so the rename stays on one file system.
// Created with mode 0666 the kernel applies the umask, as for any new file. Listed for
// RemoveTemporaryFiles in `slot` (Unlisted after a failure).
int CreateTemporaryFile(const std::string& target, std::string& temporaryPath, int& slot) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath =
            folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        slot = ListTemporaryFile(temporaryPath);
        const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        const int error = errno;
        UnlistTemporaryFile(slot);
        slot = Unlisted;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    return -1;
}

// A file written under its temporary name, left open and unsynced: waiting for its sync and rename.
struct StagedFile {
    std::string Path;          // as given, for messages
    std::string Target;        // the file it replaces: Path with a link resolved
    std::string TemporaryPath; // empty until the temporary file exists
    int Fd = -1;
    int Slot = Unlisted; // its place in the list of temporary files
    Result<void> Saved;  // a failure at any step
};

void Abandon(StagedFile& staged, std::string message) {
    if (staged.Fd >= 0) close(staged.Fd);
    staged.Fd = -1;
    if (!staged.TemporaryPath.empty()) unlink(staged.TemporaryPath.c_str());
    UnlistTemporaryFile(staged.Slot);
    staged.Slot = Unlisted;
    staged.Saved = Result<void>::Failure(std::move(message));
}

StagedFile Stage(const std::string& path, std::span<const std::uint8_t> bytes, WriteCall writeCall) {
    StagedFile staged{path, {}, {}, -1, Unlisted, {}};
    if (path.empty()) {
        staged.Saved = Result<void>::Failure("cannot save: no file name given");
        return staged;
    }
    staged.Target = ResolveLink(path);

    struct stat existing {};
    const bool replacing = stat(staged.Target.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) {
        staged.Saved = Result<void>::Failure(Describe(path, "cannot save", EISDIR));
        return staged;
    }

    std::string temporaryPath;
    staged.Fd = CreateTemporaryFile(staged.Target, temporaryPath, staged.Slot);
    if (staged.Fd < 0) {
        staged.Saved = Result<void>::Failure(Describe(path, "cannot create", errno));
        return staged;
    }
    staged.TemporaryPath = std::move(temporaryPath);
    if (replacing) fchmod(staged.Fd, existing.st_mode & 0777); // a failure leaves 0666 & ~umask

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = writeCall(staged.Fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            Abandon(staged, Describe(path, "cannot write", errno));
            return staged;
        }
        if (count == 0) {
            Abandon(staged, Describe(path, "cannot write", "no bytes written"));
            return staged;
        }
        written += static_cast<std::size_t>(count);
    }
    return staged;
}

// After the sync: closes the file and renames it over its target.
void Commit(StagedFile& staged) {
    const int closed = close(staged.Fd);
    staged.Fd = -1;
    if (closed != 0) return Abandon(staged, Describe(staged.Path, "cannot write", errno));
    if (rename(staged.TemporaryPath.c_str(), staged.Target.c_str()) != 0)
        return Abandon(staged, Describe(staged.Path, "cannot replace", errno));
    UnlistTemporaryFile(staged.Slot);
    staged.Slot = Unlisted;
}

// The rename itself reaches the disk with the folder's next sync otherwise. Best effort.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// One sync per file system: fsync for a file alone, else syncfs, which writes every file of that
// file system in one go and reports any write error since the first of them was opened.
void SyncStaged(std::vector<StagedFile>& group) {
    std::map<dev_t, std::vector<StagedFile*>> byDevice;
    for (StagedFile& staged : group) {
        if (!staged.Saved) continue;
        struct stat info {};
        if (fstat(staged.Fd, &info) != 0) {
            Abandon(staged, Describe(staged.Path, "cannot write", errno));
            continue;
        }
        byDevice[info.st_dev].push_back(&staged);
    }
    for (const auto& [device, waiting] : byDevice) {
        const int synced = waiting.size() == 1 ? fsync(waiting.front()->Fd) : syncfs(waiting.front()->Fd);
        if (synced == 0) continue;
        const int error = errno;
        for (StagedFile* staged : waiting)
            Abandon(*staged, Describe(staged->Path, "cannot write", error));
    }
}

// Stages the files, syncs them together and renames each over its target; the folders renamed
// into are added to `folders`, for the caller to sync.
std::vector<Result<void>> SaveGroup(std::span<const FileToSave> files, WriteCall writeCall,
                                    std::set<std::string>& folders) {
    constexpr std::size_t FilesOpenAtOnce = 64; // each staged file holds a descriptor until its sync
    std::vector<Result<void>> results;
    results.reserve(files.size());
    for (std::size_t first = 0; first < files.size(); first += FilesOpenAtOnce) {
        std::vector<StagedFile> group;
        for (std::size_t i = first; i < std::min(files.size(), first + FilesOpenAtOnce); ++i)
            group.push_back(Stage(files[i].Path, files[i].Bytes, writeCall));
        SyncStaged(group);
        for (StagedFile& staged : group) {
            if (staged.Saved) Commit(staged);
            if (staged.Saved) folders.insert(FolderOf(staged.Target));
            results.push_back(std::move(staged.Saved));
        }
    }
    return results;
}

} // namespace

Result<void> SaveFile(const std::string& path, std::span<const std::uint8_t> bytes, WriteCall writeCall) {
    std::set<std::string> folders;
    const FileToSave file{path, bytes};
    Result<void> saved = std::move(SaveGroup(std::span(&file, 1), writeCall, folders).front());
    for (const std::string& folder : folders)
        SyncFolder(folder);
    return saved;
}

std::vector<Result<void>> BatchSaver::Save(std::span<const FileToSave> files) {
    return SaveGroup(files, ::write, folders_);
}

void BatchSaver::Finish() {
    for (const std::string& folder : folders_)
        SyncFolder(folder);
    folders_.clear();
}

std::vector<Result<void>> SaveFiles(std::span<const FileToSave> files) {
    BatchSaver saver;
    std::vector<Result<void>> results = saver.Save(files);
    saver.Finish();
    return results;
}

void FailWritesOverFileSizeLimit() {
    signal(SIGXFSZ, SIG_IGN);
}

void RemoveTemporaryFiles() noexcept {
    for (TemporarySlot& slot : temporarySlots)
        if (slot.State.load() == TemporarySlot::Listed) unlink(slot.Path);
}

} // namespace vexlo
