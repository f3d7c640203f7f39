// Saving files: the temporary-file-and-rename save, and the Save Raw and Save Prg commands.

#include "c64/output_files.h"
#include "c64/packed_program.h"
#include "io/save_commands.h"
#include "io/save_file.h"
#include "support/files.h"
#include "support/results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ReadBytes;
using testing::WriteBytes;

// A fresh folder per test, removed with everything in it.
class TempFolder {
  public:
    // mkdtemp swaps the trailing XXXXXX in the string for a unique name and creates that folder,
    // so each test gets a folder no other test shares. The default parent is the system temporary
    // folder; the SaveFiles test passes /dev/shm to get a folder on another file system.
    explicit TempFolder(const fs::path& parent = fs::temp_directory_path()) {
        std::string pattern = (parent / "vexlo-save-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Owner permissions are added back to every subfolder before removal, because
    // ExpectSaveFailsAndChangesNothing leaves "locked" without write permission and remove_all
    // could not then delete "locked/picture.prg". Errors go into the error_code, so the destructor
    // never throws.
    ~TempFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    // Copying is refused so two objects never remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Lets a test write folder / "picture" as it would with a path.
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& Path() const { return path_; }

    // Every path below the folder, to see that nothing was added or removed.
    std::set<std::string> Contents() const {
        // Names are relative to the folder and include subfolders and their entries, so "locked"
        // and "locked/picture.prg" are both listed. Unlike the destructor, this iterator throws on
        // error, and listing "locked" works only because it keeps owner read and exec.
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(path_))
            names.insert(entry.path().lexically_relative(path_).string());
        return names;
    }

  private:
    fs::path path_;
};

// Byte i is (i * 31 + seed) mod 256, so seed 1 gives 1, 32, 63, 94 and so on. Different seeds give
// different contents of the same size, which lets a test tell the old file from the new one.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(seed));
    return bytes;
}

// Only the nine rwx bits are returned. The stat result is not checked, so a missing file reads as
// 0 from the zeroed struct.
unsigned PermissionBits(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// umask can only be read by setting it, so the mask is set to 0 and the old value is put straight
// back.
unsigned CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A new file should get 0666 less the umask, as an ordinary create does; with umask 022 that is
// 0644.
TEST(SaveFile, CreatesTheFileUnderTheExactNameWithTheUsualMode) {
    TempFolder folder;
    const Bytes bytes = Pattern(30722, 1);
    EXPECT_TRUE(testing::Succeeded(SaveFile(folder / "picture", bytes)));
    EXPECT_EQ(ReadBytes(folder / "picture"), bytes);
    EXPECT_EQ(folder.Contents(), std::set<std::string>{"picture"}); // no extension, no leftovers
    EXPECT_EQ(PermissionBits(folder / "picture"), 0666u & ~CurrentUmask());
}

// The old file (50000 bytes) is longer than the new one (16384 bytes), so any leftover tail would
// show. Setting 0640 first shows the old file's mode carries over to its replacement instead of
// the default mode.
TEST(SaveFile, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
    TempFolder folder;
    WriteBytes(folder / "picture.raw", Bytes(50000, 'x'));
    fs::permissions(folder / "picture.raw",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const Bytes bytes = Pattern(16384, 2);
    EXPECT_TRUE(testing::Succeeded(SaveFile(folder / "picture.raw", bytes)));
    EXPECT_EQ(ReadBytes(folder / "picture.raw"), bytes);
    EXPECT_EQ(PermissionBits(folder / "picture.raw"), 0640u);
    EXPECT_EQ(folder.Contents(), std::set<std::string>{"picture.raw"});
}

// The link target "real.prg" is relative, so it resolves inside the folder. The save must keep
// link.prg a link and put the bytes into real.prg.
TEST(SaveFile, SavesThroughASymbolicLink) {
    TempFolder folder;
    WriteBytes(folder / "real.prg", Bytes(10, 'x'));
    fs::create_symlink("real.prg", folder / "link.prg");
    const Bytes bytes = Pattern(100, 3);
    EXPECT_TRUE(testing::Succeeded(SaveFile(folder / "link.prg", bytes)));
    EXPECT_TRUE(fs::is_symlink(folder / "link.prg"));
    EXPECT_EQ(ReadBytes(folder / "real.prg"), bytes);
}

// A folder with a subfolder "sub" and a read-only folder "locked" holding "picture.prg".
void ExpectSaveFailsAndChangesNothing(const std::string& target, const std::string& reason) {
    // "locked" keeps only owner read and exec, so its file can be read and listed but nothing can
    // be created or renamed in it. The snapshot taken before the save is compared afterwards to
    // catch a leftover temporary file.
    TempFolder folder;
    fs::create_directory(folder / "sub");
    fs::create_directory(folder / "locked");
    WriteBytes(folder / "locked/picture.prg", Bytes{'o', 'l', 'd'});
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::set<std::string> before = folder.Contents();
    const std::string path = (folder / target).string();

    const Result<void> saved = SaveFile(path, Pattern(1000, 4));
    ASSERT_FALSE(saved.ok());
    // The message must name both the path and the system's text for the expected errno.
    EXPECT_NE(saved.error().find(path), std::string::npos) << saved.error();
    EXPECT_NE(saved.error().find(reason), std::string::npos) << saved.error();
    EXPECT_EQ(folder.Contents(), before);
    EXPECT_EQ(ReadBytes(folder / "locked/picture.prg"), (Bytes{'o', 'l', 'd'}));
}

// "sub/" checks that a trailing slash still reaches the folder and fails with EISDIR rather than
// saving beside it.
TEST(SaveFile, TargetsThatCannotBeWrittenGiveAClearErrorAndChangeNothing) {
    struct Case {
        const char* name;
        std::string target; // below the folder
        std::string reason; // part of the message
    };
    const Case cases[] = {
        {"missing folder", "missing/picture.prg", std::strerror(ENOENT)},
        {"a folder", "sub", std::strerror(EISDIR)},
        {"a folder, with a slash", "sub/", std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSaveFailsAndChangesNothing(c.target, c.reason);
    }
    // An empty path must fail; its message is not checked.
    EXPECT_FALSE(SaveFile("", Pattern(10, 5)).ok());
}

TEST(SaveFile, AnUnwritableFolderGivesAClearErrorAndKeepsItsFile) {
    // Root ignores permission bits, so the save would succeed and the case cannot be checked.
    if (geteuid() == 0) GTEST_SKIP() << "root writes regardless of permission bits";
    ExpectSaveFailsAndChangesNothing("locked/picture.prg", std::strerror(EACCES));
}

// Stand-ins for write(2): the number of calls so far decides what happens.
int writeCalls = 0;

// The first call writes at most 4096 bytes and every later call fails with ENOSPC, so the
// temporary file is partly written when the save fails. writeCalls must be reset to 0 before each
// save.
ssize_t FullAfterFirstBlock(int fd, const void* data, std::size_t size) {
    if (writeCalls++ == 0) return write(fd, data, std::min<std::size_t>(size, 4096));
    errno = ENOSPC;
    return -1;
}

// The disk is full from the first call, before any byte is written.
ssize_t FullAtOnce(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

// The first call fails with EINTR and every later call writes at most 777 bytes. The save can
// finish only if it retries after EINTR and keeps calling after short writes.
ssize_t InterruptedThenShort(int fd, const void* data, std::size_t size) {
    if (writeCalls++ == 0) {
        errno = EINTR;
        return -1;
    }
    return write(fd, data, std::min<std::size_t>(size, 777));
}

TEST(SaveFile, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    for (WriteCall writeCall : {&FullAfterFirstBlock, &FullAtOnce}) {
        TempFolder folder;
        const Bytes old = Pattern(16384, 6);
        WriteBytes(folder / "picture.prg", old);
        writeCalls = 0;
        const std::string path = (folder / "picture.prg").string();

        const Result<void> saved = SaveFile(path, Pattern(30722, 7), writeCall);
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().find(path), std::string::npos) << saved.error();
        EXPECT_NE(saved.error().find(std::strerror(ENOSPC)), std::string::npos) << saved.error();
        EXPECT_EQ(ReadBytes(folder / "picture.prg"), old);
        EXPECT_EQ(folder.Contents(), std::set<std::string>{"picture.prg"});
    }
}

// What a program that must end at once (a second Ctrl-C) does from its signal handler: mid-save,
// the temporary file goes and the old file stays. Saves before and after leave nothing listed.
std::set<std::string> contentsWhileWriting;
const TempFolder* writingInto = nullptr;
// Runs inside the save's first write. It records the folder listing while the temporary file
// exists, then calls RemoveTemporaryFiles as a signal handler would, and only then does the real
// write to the still-open descriptor.
ssize_t EndingAtOnce(int fd, const void* data, std::size_t size) {
    contentsWhileWriting = writingInto->Contents();
    RemoveTemporaryFiles();
    return write(fd, data, size);
}

TEST(SaveFile, RemoveTemporaryFilesTakesTheSavesInProgress) {
    TempFolder folder;
    const Bytes old = Pattern(16384, 8);
    WriteBytes(folder / "done.prg", old);
    // done.prg is saved fully before the interrupted save, so it must no longer be on the list
    // RemoveTemporaryFiles works from.
    ASSERT_TRUE(SaveFile((folder / "done.prg").string(), Pattern(100, 9)).ok());
    WriteBytes(folder / "picture.prg", old);
    writingInto = &folder;

    const Result<void> saved = SaveFile((folder / "picture.prg").string(), Pattern(30722, 10), &EndingAtOnce);
    // The write itself succeeds on the open descriptor, but the temporary file's name is gone, so
    // the rename at the end fails.
    EXPECT_FALSE(saved.ok()); // its temporary file was gone at the rename
    // Three entries: done.prg, picture.prg and the temporary file of the save in progress.
    EXPECT_EQ(contentsWhileWriting.size(), 3u) << "the temporary file exists while it is written";
    EXPECT_EQ(folder.Contents(), (std::set<std::string>{"done.prg", "picture.prg"}));
    EXPECT_EQ(ReadBytes(folder / "picture.prg"), old);
    EXPECT_EQ(ReadBytes(folder / "done.prg"), Pattern(100, 9)); // saved before: not listed any more

    // A batch group: every staged file is listed until its rename.
    std::vector<Bytes> contents{Pattern(500, 1), Pattern(600, 2), Pattern(700, 3)};
    std::vector<FileToSave> files;
    for (std::size_t i = 0; i < contents.size(); ++i)
        files.push_back({(folder / ("batch" + std::to_string(i) + ".prg")).string(), contents[i]});
    // Every file in the batch has been renamed into place once SaveFiles returns.
    for (const Result<void>& result : SaveFiles(files))
        EXPECT_TRUE(result.ok()) << result.error();
    // With no save in progress this call must remove nothing; the count below would drop if it
    // removed a finished file.
    RemoveTemporaryFiles(); // nothing in progress: nothing removed
    // Five entries: done.prg, picture.prg and the three batch files.
    EXPECT_EQ(folder.Contents().size(), 5u);
    writingInto = nullptr;
}

// writeCalls counts the interrupted call too.
TEST(SaveFile, CompletesShortAndInterruptedWrites) {
    TempFolder folder;
    writeCalls = 0;
    const Bytes bytes = Pattern(30722, 8);
    EXPECT_TRUE(testing::Succeeded(SaveFile(folder / "picture.prg", bytes, &InterruptedThenShort)));
    EXPECT_EQ(ReadBytes(folder / "picture.prg"), bytes);
    // At 777 bytes a call, 30722 bytes take at least 40 writing calls plus the interrupted one, so
    // more than 30722 / 777 = 39 calls proves the short writes were continued.
    EXPECT_GT(writeCalls, 30722 / 777);
}

// Results come back one per file in input order. A failing entry must not stop the ones after it,
// and each saved file must keep its mode and its link as SaveFile does.
TEST(SaveFiles, SavesEachFileAsSaveFileWouldAndReportsEachFailureInItsPlace) {
    TempFolder folder;
    fs::create_directory(folder / "sub");
    WriteBytes(folder / "old.prg", Bytes(50000, 'x'));
    fs::permissions(folder / "old.prg", fs::perms::owner_read | fs::perms::owner_write);
    WriteBytes(folder / "real.raw", Bytes(10, 'x'));
    fs::create_symlink("real.raw", folder / "link.raw");

    struct Case {
        std::string path;
        Bytes bytes;
        std::string reason; // empty: saved
    };
    std::vector<Case> cases = {
        {(folder / "new.prg").string(), Pattern(30722, 1), ""},
        {(folder / "sub").string(), Pattern(100, 2), std::strerror(EISDIR)},
        {(folder / "old.prg").string(), Pattern(16384, 3), ""},
        {(folder / "missing/picture.prg").string(), Pattern(100, 4), std::strerror(ENOENT)},
        {(folder / "link.raw").string(), Pattern(16384, 5), ""},
    };
    // Another file system, when there is one: each is synced on its own.
    std::unique_ptr<TempFolder> memoryFolder;
    // /dev/shm is used only when it exists, adding a file on a second file system to the same
    // batch.
    if (fs::is_directory("/dev/shm")) {
        memoryFolder = std::make_unique<TempFolder>("/dev/shm");
        cases.push_back({(*memoryFolder / "memory.prg").string(), Pattern(30722, 6), ""});
    }
    std::vector<FileToSave> files;
    for (const Case& c : cases)
        files.push_back({c.path, c.bytes});

    const std::vector<Result<void>> results = SaveFiles(files);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        if (cases[i].reason.empty()) {
            EXPECT_TRUE(testing::Succeeded(results[i]));
            EXPECT_EQ(ReadBytes(cases[i].path), cases[i].bytes);
        } else {
            ASSERT_FALSE(results[i].ok());
            EXPECT_NE(results[i].error().find(cases[i].path), std::string::npos) << results[i].error();
            EXPECT_NE(results[i].error().find(cases[i].reason), std::string::npos) << results[i].error();
        }
    }
    // old.prg was set to 0600 before the save, so the replaced file must still have 0600.
    EXPECT_EQ(PermissionBits(folder / "old.prg"), 0600u);
    EXPECT_TRUE(fs::is_symlink(folder / "link.raw"));
    // No entry for the missing folder and no temporary file: the listing is only what the test
    // created plus new.prg.
    EXPECT_EQ(folder.Contents(),
              (std::set<std::string>{"link.raw", "new.prg", "old.prg", "real.raw", "sub"}));
}

// 150 files, each with its own size (100 + i bytes) and seed, so a mix-up between files would show
// in the contents.
TEST(SaveFiles, SavesMoreFilesThanItKeepsOpenAtOnce) {
    TempFolder folder;
    std::vector<Bytes> contents;
    std::vector<FileToSave> files;
    for (int i = 0; i < 150; ++i)
        contents.push_back(Pattern(100 + static_cast<std::size_t>(i), i));
    for (int i = 0; i < 150; ++i)
        files.push_back({(folder / ("picture" + std::to_string(i) + ".prg")).string(),
                         contents[static_cast<std::size_t>(i)]});

    const std::vector<Result<void>> results = SaveFiles(files);
    ASSERT_EQ(results.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(testing::Succeeded(results[i]));
        EXPECT_EQ(ReadBytes(files[i].Path), contents[i]);
    }
    EXPECT_EQ(folder.Contents().size(), files.size());
}

// What a save came to: Saved, NothingToSave, or (failed) nothing.
std::optional<SaveOutcome> SavedAs(const Result<SaveOutcome>& saved) {
    // Turns a failed save into nullopt, which never equals a SaveOutcome, so EXPECT_EQ catches a
    // failure as a mismatch.
    if (!saved) return std::nullopt;
    return *saved;
}

// A state as a conversion leaves it: bank complete in Memory and copied into RawBuffer.
std::unique_ptr<ConverterState> ConvertedState(std::uint8_t overlayColour) {
    // The same bank is copied into both Memory at VicBankStart and RawBuffer. ConversionReady = 1
    // is what separates this state from a fresh one, which the save commands treat as
    // NothingToSave.
    auto state = std::make_unique<ConverterState>();
    const Bytes bank = Pattern(VicBankSize, 9);
    std::copy(bank.begin(), bank.end(), state->Memory.begin() + VicBankStart);
    std::copy(bank.begin(), bank.end(), state->RawBuffer.begin());
    state->TemplateOverlayColour = overlayColour;
    state->ConversionReady = 1;
    return state;
}

// A fresh state is never converted: both commands report NothingToSave, create no file, and leave
// PrgBuffer all zeros.
TEST(SaveCommands, DoNothingBeforeTheFirstConversion) {
    TempFolder folder;
    auto state = std::make_unique<ConverterState>();
    const Result<SaveOutcome> raw = SaveOutput(*state, OutputKind::Raw, folder / "picture.raw");
    const Result<SaveOutcome> prg = SaveOutput(*state, OutputKind::Prg, folder / "picture.prg");
    ASSERT_TRUE(testing::Succeeded(raw));
    ASSERT_TRUE(testing::Succeeded(prg));
    EXPECT_EQ(*raw, SaveOutcome::NothingToSave);
    EXPECT_EQ(*prg, SaveOutcome::NothingToSave);
    EXPECT_TRUE(folder.Contents().empty());
    EXPECT_TRUE(
        std::all_of(state->PrgBuffer.begin(), state->PrgBuffer.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(SaveCommands, WriteTheLastConversionAndChangeOnlyPrgBuffer) {
    TempFolder folder;
    auto state = ConvertedState(0x0B);
    // A full copy is taken before the saves, so the checks below can show that only PrgBuffer
    // changed.
    const auto before = std::make_unique<ConverterState>(*state);

    EXPECT_EQ(SavedAs(SaveOutput(*state, OutputKind::Raw, folder / "picture.raw")), SaveOutcome::Saved);
    EXPECT_EQ(SavedAs(SaveOutput(*state, OutputKind::Prg, folder / "picture.prg")), SaveOutcome::Saved);
    const Bytes raw = ReadBytes(folder / "picture.raw");
    const Bytes prg = ReadBytes(folder / "picture.prg");
    ASSERT_EQ(raw.size(), std::size_t{RawFileSize});
    ASSERT_EQ(prg.size(), std::size_t{PrgFileSize});
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), state->RawBuffer.begin()));
    const auto expectedPrg = std::make_unique<PrgFile>(MakePrgFile(state->Memory, 0x0B));
    EXPECT_TRUE(std::equal(prg.begin(), prg.end(), expectedPrg->begin()));
    // Byte 25 of the program holds the overlay colour passed to MakePrgFile.
    EXPECT_EQ(prg[25], 0x0B);
    // The program ends with the same RawFileSize bytes as the raw file.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), prg.end() - RawFileSize));
    // Save Prg leaves the plain program it built in PrgBuffer.
    EXPECT_TRUE(std::equal(prg.begin(), prg.end(), state->PrgBuffer.begin()));

    EXPECT_TRUE(state->Memory == before->Memory);
    EXPECT_TRUE(state->RawBuffer == before->RawBuffer);
    EXPECT_EQ(state->TemplateOverlayColour, before->TemplateOverlayColour);
    EXPECT_EQ(state->ConversionReady, before->ConversionReady);
}

// Save Raw writes RawBuffer and Save Prg the bank in Memory, as each command is defined.
TEST(SaveCommands, EachTakesTheBankFromItsOwnSource) {
    TempFolder folder;
    auto state = ConvertedState(0x03);
    // Flipping one RawBuffer byte makes the two sources differ, so each file shows which source it
    // was built from.
    state->RawBuffer[0] ^= 0xFF;
    ASSERT_EQ(SavedAs(SaveOutput(*state, OutputKind::Raw, folder / "picture.raw")), SaveOutcome::Saved);
    ASSERT_EQ(SavedAs(SaveOutput(*state, OutputKind::Prg, folder / "picture.prg")), SaveOutcome::Saved);
    EXPECT_EQ(ReadBytes(folder / "picture.raw")[0], state->RawBuffer[0]);
    EXPECT_EQ(ReadBytes(folder / "picture.prg")[PrgVicBankOffset], state->Memory[VicBankStart]);
}

// Save Packed Prg: the plain program of the same state, packed; nothing before a conversion.
TEST(SaveCommands, PackedPrgIsThePlainProgramPacked) {
    TempFolder folder;
    const OutputForm packed{.PackPrg = true};
    auto fresh = std::make_unique<ConverterState>();
    // Asking for a packed program does not change the rule: an unconverted state gives
    // NothingToSave and no file.
    EXPECT_EQ(SavedAs(SaveOutput(*fresh, OutputKind::Prg, folder / "none.prg", packed)),
              SaveOutcome::NothingToSave);
    EXPECT_TRUE(folder.Contents().empty());

    auto state = ConvertedState(0x0E);
    ASSERT_EQ(SavedAs(SaveOutput(*state, OutputKind::Prg, folder / "packed.prg", packed)),
              SaveOutcome::Saved);
    const auto plain = std::make_unique<PrgFile>(MakePrgFile(state->Memory, 0x0E));
    EXPECT_EQ(ReadBytes(folder / "packed.prg"), MakePackedPrg(*plain));
    // PrgBuffer holds the plain program, not the packed bytes written to the file.
    EXPECT_TRUE(std::equal(plain->begin(), plain->end(), state->PrgBuffer.begin()));

    // One workspace packs picture after picture as fresh ones do.
    auto other = ConvertedState(0x02);
    // The second state differs in one bank byte and in overlay colour, so leftovers from the first
    // pack in the shared workspace would show in the second result.
    other->Memory[VicBankStart + 100] ^= 0x5A;
    OutputWorkspace workspace;
    const Bytes first = OutputBytes(*state, OutputKind::Prg, packed, workspace).value();
    const Bytes second = OutputBytes(*other, OutputKind::Prg, packed, workspace).value();
    EXPECT_EQ(first, ReadBytes(folder / "packed.prg"));
    EXPECT_EQ(second, MakePackedPrg(MakePrgFile(other->Memory, 0x02)));
}

// The window's save commands refuse a picture as vexlo refuses one as an output: nothing written,
// the old file whole, a message naming the file and saying why. A PNG output may replace a PNG.
TEST(SaveCommands, NeverReplaceAPicture) {
    TempFolder folder;
    auto state = ConvertedState(0x05);
    OutputWorkspace workspace;
    // A PNG written by this program, marked so it may be replaced by another PNG output.
    const Bytes ours =
        OutputBytes(*state, OutputKind::PngHires, {}, workspace).value(); // marked as written by us
    const struct {
        const char* name;
        Bytes bytes;
        OutputKind kind;
        const char* refusal; // nullptr: replaced
    } cases[] = {
        {"photo.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x02}, OutputKind::Prg, "the file holds a JPEG picture"},
        {"photo.bmp", {'B', 'M', 0, 0}, OutputKind::Raw, "the file holds a BMP picture"},
        {"photo.png",
         {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
         OutputKind::Prg,
         "the file holds a PNG picture"},
        {"other.png",
         {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
         OutputKind::PngFinal,
         "the file holds a PNG picture"},
        {"crop.png", ours, OutputKind::PngCrop, nullptr},
        {"old.prg", {0x00, 0x08, 0x00}, OutputKind::Prg, nullptr},
    };
    // The first four files hold picture signatures (JPEG, BMP and two PNG headers not made by us)
    // and must be refused even when the output is a PNG. crop.png holds our own PNG and old.prg is
    // not a picture, so both are replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        WriteBytes(path, c.bytes);
        const Result<SaveOutcome> saved = SaveOutput(*state, c.kind, path);
        if (c.refusal) {
            ASSERT_FALSE(saved.ok());
            // The whole message is compared: the path, then ": not replaced: ", then the reason.
            EXPECT_EQ(saved.error(), path + ": not replaced: " + c.refusal);
            EXPECT_EQ(ReadBytes(path), c.bytes);
        } else {
            ASSERT_TRUE(saved.ok()) << saved.error();
            // The expected bytes come from the same state through the same workspace, so a
            // replaced file must match exactly.
            EXPECT_EQ(ReadBytes(path), OutputBytes(*state, c.kind, {}, workspace).value());
        }
    }
    EXPECT_EQ(folder.Contents(), (std::set<std::string>{"photo.jpg", "photo.bmp", "photo.png", "other.png",
                                                        "crop.png", "old.prg"}));
}

// The Prg save into a missing folder must name the path in its message. The Raw save onto a folder
// only has to fail with some message, and neither save may leave anything beside "sub".
TEST(SaveCommands, ReportAFailedWrite) {
    TempFolder folder;
    auto state = ConvertedState(0x03);
    fs::create_directory(folder / "sub");
    const std::string missing = (folder / "missing/picture.prg").string();
    const Result<SaveOutcome> prg = SaveOutput(*state, OutputKind::Prg, missing);
    ASSERT_FALSE(prg.ok());
    EXPECT_NE(prg.error().find(missing), std::string::npos) << prg.error();
    const Result<SaveOutcome> raw = SaveOutput(*state, OutputKind::Raw, (folder / "sub").string());
    ASSERT_FALSE(raw.ok());
    EXPECT_FALSE(raw.error().empty());
    EXPECT_EQ(folder.Contents(), std::set<std::string>{"sub"});
}

} // namespace
} // namespace vexlo
