// Save Raw and Save Prg on real file systems that refuse the write: a small tmpfs that fills up,
// and a folder bound read-only. Each case runs in a child process with a mount namespace of its
// own; where the machine does not allow that (not root, no CAP_SYS_ADMIN), the tests skip.

#include "c64/output_files.h"
#include "io/save_commands.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ReadBytes;
using testing::WriteBytes;

enum class Command { SaveRaw, SavePrg };
enum class Refusal { DiskFull, DiskNearlyFull, ReadOnlyFolder };

// What a child found: the outcome and message, whether the old file kept its bytes, and the
// names in the folder afterwards. Skipped holds why the case could not be set up.
struct SaveAttempt {
    std::string Skipped;
    bool Failed = false;
    std::string Error;
    bool OldFileKept = false;
    std::set<std::string> Names;
};

const Bytes OldBytes(3000, 'o');

SaveAttempt Skip(std::string why) {
    SaveAttempt attempt;
    attempt.Skipped = std::move(why);
    return attempt;
}

// Writes until the file system has at most `leave` bytes free.
void FillUp(const fs::path& folder, std::size_t leave) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::vector<char> block(512, 'f');
    while (fs::space(folder).available > leave + block.size() &&
           filler.write(block.data(), static_cast<std::streamsize>(block.size())))
        filler.flush();
}

// In the child: sets the folder up for the refusal, saves, and writes down what happened.
std::string AttemptInChild(const fs::path& folder, Command command, Refusal refusal, SaveAttempt& attempt) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
    // Our mounts stay in this namespace and vanish with it.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make mounts private: ") + std::strerror(errno);
    if (refusal == Refusal::ReadOnlyFolder) {
        WriteBytes(folder / "picture", OldBytes);
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("cannot bind read-only: ") + std::strerror(errno);
    } else {
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        WriteBytes(folder / "picture", OldBytes);
        FillUp(folder, refusal == Refusal::DiskFull ? 0 : 8192);
    }

    auto state = std::make_unique<ConverterState>();
    std::fill(state->RawBuffer.begin(), state->RawBuffer.end(), 0x55);
    state->ConversionReady = 1;
    const std::string path = (folder / "picture").string();
    const Result<SaveOutcome> saved =
        SaveOutput(*state, command == Command::SaveRaw ? OutputKind::Raw : OutputKind::Prg, path);
    attempt.Failed = !saved;
    attempt.Error = saved ? std::string() : saved.error();
    attempt.OldFileKept = ReadBytes(folder / "picture") == OldBytes;
    for (const auto& entry : fs::directory_iterator(folder))
        attempt.Names.insert(entry.path().filename().string());
    return {};
}

// Runs the attempt in a child and passes its findings back through a pipe, one field a line.
SaveAttempt Attempt(Command command, Refusal refusal) {
    std::string pattern = (fs::temp_directory_path() / "vexlo-mount-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return Skip("mkdtemp failed");
    const fs::path folder = pattern;
    int ends[2];
    if (pipe(ends) != 0) return Skip("no pipe");

    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        SaveAttempt attempt;
        attempt.Skipped = AttemptInChild(folder, command, refusal, attempt);
        std::string report = attempt.Skipped + "\n" + (attempt.Failed ? "1" : "0") + "\n" + attempt.Error +
                             "\n" + (attempt.OldFileKept ? "1" : "0") + "\n";
        for (const std::string& name : attempt.Names)
            report += name + "\n";
        const bool sent = write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    std::string report;
    char buffer[512];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(count));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    // A child that broke off reports no failed save, which the test then flags.
    SaveAttempt attempt;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(report.substr(start, end - start));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines.size() < 4) {
        attempt.Error = "child ended with status " + std::to_string(status) + " after \"" + report + "\"";
        return attempt;
    }
    attempt.Skipped = lines[0];
    attempt.Failed = lines[1] == "1";
    attempt.Error = lines[2];
    attempt.OldFileKept = lines[3] == "1";
    attempt.Names.insert(lines.begin() + 4, lines.end());
    return attempt;
}

TEST(SaveOnRealFileSystems, AFullDiskOrAReadOnlyFolderGivesAClearErrorAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        Refusal refusal;
        int error; // errno whose text the message carries
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"full disk", Refusal::DiskFull, ENOSPC, {"filler", "picture"}},
        {"disk with room for part of the file", Refusal::DiskNearlyFull, ENOSPC, {"filler", "picture"}},
        {"read-only folder", Refusal::ReadOnlyFolder, EROFS, {"picture"}},
    };
    for (const Case& c : cases)
        for (Command command : {Command::SaveRaw, Command::SavePrg}) {
            SCOPED_TRACE(std::string(c.what) + (command == Command::SaveRaw ? ", Save Raw" : ", Save Prg"));
            const SaveAttempt attempt = Attempt(command, c.refusal);
            if (!attempt.Skipped.empty()) GTEST_SKIP() << attempt.Skipped;
            EXPECT_TRUE(attempt.Failed) << attempt.Error;
            EXPECT_NE(attempt.Error.find(std::strerror(c.error)), std::string::npos) << attempt.Error;
            EXPECT_TRUE(attempt.OldFileKept);
            EXPECT_EQ(attempt.Names, c.names) << "a temporary file was left behind";
        }
}

} // namespace
} // namespace vexlo
