#include "app/io/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vexlo {
namespace {

std::string Describe(const std::string& path, std::string_view failed, std::string_view reason) {
    return path + ": " + std::string(failed) + ": " + std::string(reason);
}

std::string Describe(const std::string& path, std::string_view failed, int error) {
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

// A new, exclusively created file in the target's folder, so the rename stays on one file system.
// Created with mode 0666 the kernel applies the umask, as for any new file.
int CreateTemporaryFile(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath =
            folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Best effort: the rename itself reaches the disk with the folder's next sync otherwise.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

std::optional<std::string> SaveFile(const std::string& path, std::span<const std::uint8_t> bytes,
                                    WriteCall writeCall) {
    if (path.empty()) return std::string("cannot save: no file name given");
    const std::string target = ResolveLink(path);

    struct stat existing {};
    const bool replacing = stat(target.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return Describe(path, "cannot save", EISDIR);

    std::string temporaryPath;
    int fd = CreateTemporaryFile(target, temporaryPath);
    if (fd < 0) return Describe(path, "cannot create", errno);

    const auto fail = [&](std::string message) {
        if (fd >= 0) close(fd);
        unlink(temporaryPath.c_str());
        return std::optional<std::string>(std::move(message));
    };

    if (replacing) fchmod(fd, existing.st_mode & 0777); // a failure leaves 0666 & ~umask

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = writeCall(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(Describe(path, "cannot write", errno));
        if (count == 0) return fail(Describe(path, "cannot write", "no bytes written"));
        written += static_cast<std::size_t>(count);
    }
    if (fsync(fd) != 0) return fail(Describe(path, "cannot write", errno));
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail(Describe(path, "cannot write", errno));
    if (rename(temporaryPath.c_str(), target.c_str()) != 0)
        return fail(Describe(path, "cannot replace", errno));
    SyncFolder(FolderOf(target));
    return std::nullopt;
}

} // namespace vexlo
