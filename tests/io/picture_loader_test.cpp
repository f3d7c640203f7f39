/*
 * Tests the picture loader from the file type sniffers through the size checks and decoders to the
 * Open command that loads a picture into a ConverterState. Helpers build small or deliberately
 * damaged BMP and JPEG files byte by byte, write them into a per-test scratch folder, or copy
 * corpus files there under misleading names. The decoders are reached both from files and from
 * memory. Their messages always start with the path or name given. The Open tests compare a
 * snapshot of the state before and after, and read the lines a recording reporter collected to
 * tell how far a load got. Running out of memory is tried in a forked child whose address space is
 * capped.
 */
#include "io/picture_loader.h"

#include "core/crop.h"
#include "support/crafted_files.h"
#include "support/recording.h"
#include "support/results.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using testing::BmpHeaders;
using testing::Bytes;
using testing::GreyJpeg444;
using testing::JpegScans;
using testing::PngClaiming;
using testing::PngOf;
using testing::PutLittleEndian;

// Joins the build-defined VEXLO_FIXTURES root with "/corpus/" and the relative name, so cases name
// corpus files by their format subfolder.
std::string CorpusFile(const std::string& relative) {
    return std::string(VEXLO_FIXTURES) + "/corpus/" + relative;
}

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
  public:
    // The process id keeps parallel test processes apart and the shared atomic counter keeps
    // folders within one process apart, so two ScratchFolder objects never get the same path.
    ScratchFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("vexlo-loader-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    // The error_code overload of remove_all reports failure instead of throwing, so a destructor
    // running while a test unwinds cannot end the run.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Creates or overwrites the named file; the unnamed ofstream is destroyed at the end of the
    // statement, which flushes and closes it before the path is handed to a decoder.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    // copy_file with default options throws if the target already exists, so each name can be
    // copied only once per folder.
    std::string Copy(const std::string& from, const std::string& name) const {
        const fs::path file = path_ / name;
        fs::copy_file(from, file);
        return file.string();
    }
    // Given an empty name this yields the folder's own path with a trailing separator, which tests
    // use both as a directory to open and as the prefix of expected messages.
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// One byte per character, with no terminating zero.
Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A 24-bit uncompressed BMP of `rows` (top row first), stored bottom-up or top-down.
Bytes Bmp24(const std::vector<std::vector<RGB24>>& rows, bool storedTopDown) {
    // rows must not be empty and every row must be as long as the first, since the width is taken
    // from rows[0] alone.
    const int width = static_cast<int>(rows[0].size());
    const int height = static_cast<int>(rows.size());
    // Each BMP row is padded up to a multiple of four bytes: a width of 3 gives 9 colour bytes, (9
    // + 3) / 4 * 4 = 12 bytes stored.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    // 54 header bytes come before the pixels, with no colour table at 24 bits; 3 x 2 pixels give
    // 54 + 12 * 2 = 78 bytes.
    const std::uint32_t fileSize = 54 + static_cast<std::uint32_t>(rowBytes * height);
    // A negative height marks top-down storage, so the same rows can be written in either order
    // and must decode alike.
    Bytes bytes = BmpHeaders(width, storedTopDown ? -height : height, 24, 0, 0, 54, fileSize);
    for (int i = 0; i < height; ++i) {
        // i counts rows in file order; bottom-up files store the last picture row first, so the
        // index is flipped for them.
        const auto& row = rows[static_cast<std::size_t>(storedTopDown ? i : height - 1 - i)];
        for (RGB24 colour : row) {
            // Colour bytes are stored blue, green, red.
            bytes.push_back(static_cast<std::uint8_t>(BlueOf(colour)));
            bytes.push_back(static_cast<std::uint8_t>(GreenOf(colour)));
            bytes.push_back(static_cast<std::uint8_t>(RedOf(colour)));
        }
        // Zero padding up to rowBytes; nothing is added when width * 3 is already a multiple of
        // four.
        bytes.resize(bytes.size() + static_cast<std::size_t>(rowBytes - width * 3), 0);
    }
    return bytes;
}

// The file with its last scan (from the last FF DA marker up to the end-of-image marker) repeated
// `copies` more times, as a hostile file would to keep the decoder busy.
Bytes WithLastScanRepeated(const Bytes& jpeg, int copies) {
    // Keeps the position of the last FF DA pair found; the input is expected to contain at least
    // one scan and to end with the two-byte end-of-image marker.
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    const std::size_t end = jpeg.size() - 2; // FF D9
    // Copies everything before the end marker, the original last scan included, so the result
    // holds that scan copies + 1 times.
    Bytes bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = 0; i < copies; ++i)
        bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    // The end-of-image marker closes the file again.
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// An RLE8 BMP declaring width x height whose pixel data ends the picture at once.
Bytes Rle8BmpClaiming(int width, int height) {
    // In RLE8 the escape 0 followed by 1 ends the picture, so the data sets no pixel at all and
    // the file stays tiny whatever size it declares.
    const Bytes pixels = {0, 1};
    // Pixel data follows the 54 header bytes and a two-entry colour table at 4 bytes an entry: 62.
    const std::uint32_t offset = 54 + 2 * 4;
    // 8 bits per pixel and compression 1, the RLE8 value as byte 30 reads in the damaged-file
    // test; the file ends 2 bytes past the pixel offset.
    Bytes bmp = BmpHeaders(width, height, 8, 1, 2, offset, offset + 2);
    bmp.insert(bmp.end(), 8, 0x40); // two colours
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    return bmp;
}

// BITMAPFILEHEADER + BITMAPCOREHEADER with 16-bit sizes, 24 bits per pixel, one row of pixels.
Bytes CoreBmpClaiming(std::int16_t width, std::int16_t height) {
    // Layout: a 14-byte file header, the 12-byte core header, then 4 bytes for the single padded
    // row; the pixel offset 26 and file size 30 follow from that.
    Bytes bytes = BytesOf("BM");
    PutLittleEndian(bytes, 26 + 4, 4);
    PutLittleEndian(bytes, 0, 4);
    // Pixel data starts right after both headers, 14 + 12 = 26.
    PutLittleEndian(bytes, 26, 4);
    // Header size 12 marks the core header, whose width and height are only 16 bits.
    PutLittleEndian(bytes, 12, 4);
    // Casting through uint16 stores a negative size in two's complement, so top-down heights could
    // be written as well.
    PutLittleEndian(bytes, static_cast<std::uint16_t>(width), 2);
    PutLittleEndian(bytes, static_cast<std::uint16_t>(height), 2);
    // One plane and 24 bits per pixel.
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, 24, 2);
    PutLittleEndian(bytes, 0, 4);
    return bytes;
}

// Pixels are row-major with Width entries a row, so row y starts at y * Width; y must be below
// Height. The ptrdiff_t cast keeps the product out of int.
std::vector<RGB24> Row(const Picture& picture, int y) {
    const auto first = picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width;
    return std::vector<RGB24>(first, first + picture.Width);
}

// ---- Which decoder a file goes to ----

TEST(SniffPictureType, WindowTestLooksAtBytes6And0Only) {
    // Byte 6 here is the J of "JFIF", the only JPEG byte the window test keys on.
    const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    // Here byte 6 is an E, so the window test misses this JPEG.
    const Bytes exifFirst = {0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f', 0x00};
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    struct Case {
        const char* what;
        Bytes firstBytes;
        PictureType expected;
    };
    // The cases pin the rule: J at byte 6 means Jpeg even after BM; failing that, B at byte 0
    // means Bmp, even as a one-byte file; anything else, including files too short to have a byte
    // 6, is None.
    const Case cases[] = {
        {"empty file", {}, PictureType::None},
        {"a lone B", BytesOf("B"), PictureType::Bmp},
        {"BM and a zero", {'B', 'M', 0}, PictureType::Bmp},
        {"BMP signature", BytesOf("BM6\x0c\x06\x00\x00\x00"), PictureType::Bmp},
        {"JFIF", jfif, PictureType::Jpeg},
        {"Exif first", exifFirst, PictureType::None},
        {"PNG", png, PictureType::None},
        {"lower-case b", BytesOf("bmp file"), PictureType::None},
        {"J at byte 6 wins over B at byte 0", BytesOf("BM\x01\x02\x03\x04J"), PictureType::Jpeg},
        {"J at byte 6 of plain text", BytesOf("Hello Joe"), PictureType::Jpeg},
        {"J at byte 5", BytesOf("xxxxxJ"), PictureType::None},
        {"six bytes, no byte 6", BytesOf("ABCDEF"), PictureType::None},
    };
    // The span covers exactly the bytes given, so each case tells the sniffer how long the file
    // is.
    for (const Case& c : cases)
        EXPECT_EQ(SniffPictureType(std::span<const std::uint8_t>(c.firstBytes)), c.expected) << c.what;
}

TEST(SniffPictureType, ContentTestLooksAtSignatures) {
    struct Case {
        const char* what;
        Bytes firstBytes;
        PictureType expected;
    };
    // Unlike the window test, whole signatures are required: a bare FF D8 is not a JPEG, B alone
    // is not a BMP, and a PNG needs all eight signature bytes unchanged.
    const Case cases[] = {
        {"empty file", {}, PictureType::None},
        {"JFIF", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'}, PictureType::Jpeg},
        {"Exif first", {0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f'}, PictureType::Jpeg},
        {"Adobe first", {0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e'}, PictureType::Jpeg},
        {"JPEG start of image only", {0xFF, 0xD8}, PictureType::None},
        {"BM", BytesOf("BM"), PictureType::Bmp},
        {"BM and a zero", {'B', 'M', 0}, PictureType::Bmp},
        {"a lone B", BytesOf("B"), PictureType::None},
        {"B and text", BytesOf("Bonjour"), PictureType::None},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00}, PictureType::Png},
        {"PNG cut short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureType::None},
        {"PNG with a line ending mangled", {0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A, 0x00}, PictureType::None},
        {"JFIF marker text without the JPEG start", BytesOf("xxxxxxJFIF"), PictureType::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SniffPictureContent(std::span<const std::uint8_t>(c.firstBytes)), c.expected) << c.what;
}

// The file name plays no part; a missing byte matches nothing; unreadable files are errors. The
// content test names the formats it knows, and says so when the file is empty.
TEST(SniffPictureFile, DecidesByContentNotByName) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::string path;
        // What the FirstBytes test should report.
        PictureType firstBytes;
        PictureType window;       // what the first bytes claim, else the signature
        PictureType content;      // None: the content test fails with contentError
        const char* contentError; // after the path
    };
    // Appended to the path when the content test rejects a file that is not empty.
    constexpr const char* Unsupported = ": unsupported picture format (JPEG, BMP and PNG are supported)";
    // Corpus files are copied under wrong extensions to show that only the bytes count.
    const Case cases[] = {
        {"JFIF named .bmp", folder.Copy(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), "coffee.bmp"),
         PictureType::Jpeg, PictureType::Jpeg, PictureType::Jpeg, ""},
        {"BMP named .jpg",
         folder.Copy(CorpusFile("bmp/good/photo_24bit_bottomup_chelsea.bmp"), "chelsea.jpg"),
         PictureType::Bmp, PictureType::Bmp, PictureType::Bmp, ""},
        {"Exif-first JPEG", CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg"), PictureType::None,
         PictureType::Jpeg, PictureType::Jpeg, ""},
        {"Adobe CMYK JPEG", CorpusFile("jpeg/cmyk_adobe_coffee.jpg"), PictureType::None, PictureType::Jpeg,
         PictureType::Jpeg, ""},
        {"PNG named .jpg", CorpusFile("other/png_named_as.jpg"), PictureType::None, PictureType::Png,
         PictureType::Png, ""},
        {"empty file", folder.Write("empty.jpg", {}), PictureType::None, PictureType::None, PictureType::None,
         ": the file is empty"},
        {"one byte", folder.Write("one.jpg", {0xFF}), PictureType::None, PictureType::None, PictureType::None,
         Unsupported},
        {"text", folder.Write("apples.txt", BytesOf("Apples are red.\n")), PictureType::None,
         PictureType::None, PictureType::None, Unsupported},
        {"three bytes BM", folder.Write("three.bmp", {'B', 'M', 0}), PictureType::Bmp, PictureType::Bmp,
         PictureType::Bmp, ""},
        {"text starting with B", folder.Write("note.txt", BytesOf("Bananas are yellow.\n")), PictureType::Bmp,
         PictureType::Bmp, PictureType::None, Unsupported},
        {"BMP with J at byte 6", folder.Write("odd.bmp", BytesOf("BM\x01\x02\x03\x04J")), PictureType::Jpeg,
         PictureType::Jpeg, PictureType::Bmp, ""},
    };
    // Each file goes through all three tests in turn; here the first two always succeed for a
    // readable file, and only the content test turns None into an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<PictureType> firstBytes = SniffPictureFile(c.path, PictureTypeTest::FirstBytes);
        ASSERT_TRUE(firstBytes.ok()) << firstBytes.error();
        EXPECT_EQ(firstBytes.value(), c.firstBytes);
        const Result<PictureType> window = SniffPictureFile(c.path, PictureTypeTest::Window);
        ASSERT_TRUE(window.ok()) << window.error();
        EXPECT_EQ(window.value(), c.window);
        const Result<PictureType> content = SniffPictureFile(c.path, PictureTypeTest::Content);
        if (c.content == PictureType::None) {
            ASSERT_FALSE(content.ok());
            EXPECT_EQ(content.error(), c.path + c.contentError);
        } else {
            ASSERT_TRUE(content.ok()) << content.error();
            EXPECT_EQ(content.value(), c.content);
        }
    }
}

TEST(SniffPictureFile, FileThatCannotBeReadIsAnErrorWithItsReason) {
    ScratchFolder folder;
    const std::string missing = folder.PathOf("no such picture.jpg");
    // PathOf("") names the scratch folder itself, which exists but is not a file.
    const std::string folderPath = folder.PathOf("");
    for (PictureTypeTest test :
         {PictureTypeTest::FirstBytes, PictureTypeTest::Window, PictureTypeTest::Content}) {
        const Result<PictureType> absent = SniffPictureFile(missing, test);
        ASSERT_FALSE(absent.ok());
        // The reason after "cannot open: " is the system's text for the failed open.
        EXPECT_EQ(absent.error(), missing + ": cannot open: No such file or directory");
        const Result<PictureType> directory = SniffPictureFile(folderPath, test);
        ASSERT_FALSE(directory.ok());
        // For a folder only the "path: " prefix is required; the reason after it is left free.
        EXPECT_EQ(directory.error().rfind(folderPath + ": ", 0), 0u) << directory.error();
    }
}

// ---- Size limit ----

TEST(CheckPictureLimit, RefusesEmptyAndOversizedPictures) {
    struct Case {
        std::int64_t width, height;
        const char* reason; // nullptr: allowed
    };
    // Four bytes a pixel: 16384 x 16384 is exactly 1 GiB and allowed, while 16384 x 16385 needs
    // 1073807360 bytes, 65536 over, and is refused. Zero or negative sizes are named invalid
    // rather than too large. The largest case comes to about 2^64 bytes, beyond int64, yet must
    // read 17179869168 GiB, 2^34 - 16, so the figure may not wrap.
    const Case cases[] = {
        {1, 1, nullptr},
        {65500, 4096, nullptr},
        {16384, 16384, nullptr},             // exactly 1 GiB at 4 bytes per pixel
        {std::int64_t{1} << 28, 1, nullptr}, // the same in one row
        {16384, 16385, "picture too large: 16384 x 16385 pixels need 1.1 GiB (limit 1 GiB)"},
        {(std::int64_t{1} << 28) + 1, 1,
         "picture too large: 268435457 x 1 pixels need 1.1 GiB (limit 1 GiB)"},
        {32768, 32768, "picture too large: 32768 x 32768 pixels need 4 GiB (limit 1 GiB)"},
        {65500, 65500, "picture too large: 65500 x 65500 pixels need 16 GiB (limit 1 GiB)"},
        {100000, 100000, "picture too large: 100000 x 100000 pixels need 37 GiB (limit 1 GiB)"},
        {2147483647, 2147483647,
         "picture too large: 2147483647 x 2147483647 pixels need 17179869168 GiB (limit 1 GiB)"},
        {0, 300, "invalid picture size: 0 x 300 pixels"},
        {451, 0, "invalid picture size: 451 x 0 pixels"},
        {-451, 300, "invalid picture size: -451 x 300 pixels"},
        {451, -300, "invalid picture size: 451 x -300 pixels"},
    };
    for (const Case& c : cases) {
        // Without a third argument the limit is the 1 GiB the messages name.
        const Result<void> size = CheckPictureLimit(c.width, c.height);
        if (c.reason == nullptr)
            EXPECT_TRUE(testing::Succeeded(size)) << c.width << " x " << c.height;
        else
            EXPECT_EQ(size ? std::string("(allowed)") : size.error(), c.reason);
    }
}

// The fuzz targets decode under smaller caps; their messages give sizes in MiB.
TEST(CheckPictureLimit, NamesASmallerLimitInMiB) {
    struct Case {
        std::int64_t width, height, limit;
        const char* reason; // nullptr: allowed
    };
    // 512 x 512 x 4 is 1 MiB exactly and allowed; one more row adds 2048 bytes and is refused.
    // Limits below 1 GiB are given and named in MiB.
    const Case cases[] = {
        {512, 512, 1 << 20, nullptr},
        {512, 513, 1 << 20, "picture too large: 512 x 513 pixels need 1.1 MiB (limit 1 MiB)"},
        {2048, 2048, 16 << 20, nullptr},
        {2049, 2048, 16 << 20, "picture too large: 2049 x 2048 pixels need 16.1 MiB (limit 16 MiB)"},
        {4096, 4096, 16 << 20, "picture too large: 4096 x 4096 pixels need 64 MiB (limit 16 MiB)"},
    };
    for (const Case& c : cases) {
        // The third argument is the limit in bytes.
        const Result<void> size = CheckPictureLimit(c.width, c.height, c.limit);
        if (c.reason == nullptr)
            EXPECT_TRUE(testing::Succeeded(size)) << c.width << " x " << c.height;
        else
            EXPECT_EQ(size ? std::string("(allowed)") : size.error(), c.reason);
    }
}

// Gigapixel headers in tiny files, refused from the header, from a file and from memory alike.
TEST(DecodePictureFile, DeclaredSizesOverTheLimitAreRefusedFromTheHeader) {
    const std::string giant = "picture too large: 65000 x 65000 pixels need 16 GiB (limit 1 GiB)";
    struct Case {
        const char* what;
        Bytes bytes;
        PictureType type;
        std::string reason;
    };
    // Each builder writes headers and a few bytes at most, so no pixel data could back the
    // declared size; the refusal has to come from the header.
    const Case cases[] = {
        {"baseline JPEG", GreyJpeg444(JpegScans::Baseline, 16, 16, 65000, 65000), PictureType::Jpeg, giant},
        {"progressive JPEG", GreyJpeg444(JpegScans::Progressive, 16, 16, 65000, 65000), PictureType::Jpeg,
         giant},
        {"RLE8 BMP", Rle8BmpClaiming(65000, 65000), PictureType::Bmp, giant},
        {"top-down BMP", BmpHeaders(65000, -65000, 24, 0, 0, 54, 54), PictureType::Bmp, giant},
        {"BMP with the 12-byte header", CoreBmpClaiming(32767, 32767), PictureType::Bmp,
         "picture too large: 32767 x 32767 pixels need 4 GiB (limit 1 GiB)"},
        {"PNG", PngClaiming(65000, 65000), PictureType::Png, giant},
        {"PNG one row over", PngClaiming(16384, 16385), PictureType::Png,
         "picture too large: 16384 x 16385 pixels need 1.1 GiB (limit 1 GiB)"},
    };
    // One folder serves all cases; each overwrites the file "giant".
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Write("giant", c.bytes);
        // From a file the message starts with the path; from memory it starts with the name passed
        // as third argument.
        const Result<DecodedPicture> fromFile = DecodePictureFile(path, c.type);
        ASSERT_FALSE(fromFile.ok());
        EXPECT_EQ(fromFile.error(), path + ": " + c.reason);
        const Result<DecodedPicture> fromMemory = DecodePictureBytes(c.bytes, c.type, "giant");
        ASSERT_FALSE(fromMemory.ok());
        EXPECT_EQ(fromMemory.error(), "giant: " + c.reason);
    }
}

TEST(DecodePictureBytes, CapsThePictureAtTheGivenLimit) {
    constexpr std::int64_t FourMiB = 4 << 20; // a 1024 x 1024 picture exactly
    // A flat grey picture, so the PNG holds exactly 1024 x 1024 pixels.
    QImage grey(1024, 1024, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    struct Case {
        const char* what;
        Bytes bytes;
        PictureType type;
    };
    const Case cases[] = {
        {"JPEG", GreyJpeg444(JpegScans::Baseline, 1024, 1024), PictureType::Jpeg},
        {"RLE8 BMP", Rle8BmpClaiming(1024, 1024), PictureType::Bmp},
        {"PNG", PngOf(grey), PictureType::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the limit exactly 4 MiB the picture fits, since a size equal to the limit is
        // allowed.
        const Result<DecodedPicture> within = DecodePictureBytes(c.bytes, c.type, "grey", FourMiB);
        ASSERT_TRUE(within.ok()) << within.error();
        EXPECT_EQ(within->Picture.Pixels.size(), 1024u * 1024u);
        // One MiB less and every format refuses with the same message, with sizes in MiB.
        const Result<DecodedPicture> over = DecodePictureBytes(c.bytes, c.type, "grey", FourMiB - (1 << 20));
        ASSERT_FALSE(over.ok());
        EXPECT_EQ(over.error(), "grey: picture too large: 1024 x 1024 pixels need 4 MiB (limit 3 MiB)");
    }
    // A progressive file keeps all its coefficients (6 bytes a pixel here) under the same cap.
    const Result<DecodedPicture> progressive = DecodePictureBytes(
        GreyJpeg444(JpegScans::Progressive, 1024, 1024), PictureType::Jpeg, "grey", FourMiB);
    ASSERT_FALSE(progressive.ok());
    EXPECT_EQ(progressive.error(),
              "grey: picture too large: decoding it needs more than 4 MiB of working memory");
}

// libjpeg only warns about a scan that repeats; each one costs a pass over the whole picture.
TEST(DecodePictureBytes, ProgressiveJpegWithEndlessScansIsRefused) {
    // A 16 x 16 picture keeps each repeated pass cheap; only the number of scans matters.
    const Bytes progressive = GreyJpeg444(JpegScans::Progressive, 16, 16);
    const Result<DecodedPicture> many =
        DecodePictureBytes(WithLastScanRepeated(progressive, 400), PictureType::Jpeg, "scans");
    ASSERT_TRUE(many.ok()) << many.error();
    EXPECT_NE(many->Warning.find("more warnings"), std::string::npos) << many->Warning;
    const Result<DecodedPicture> endless =
        DecodePictureBytes(WithLastScanRepeated(progressive, 600), PictureType::Jpeg, "scans");
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error(), "scans: unsupported JPEG file: more than 500 scans");
}

// ---- Decoding our own small files ----

TEST(DecodeQtPictureFile, BmpRowsAndChannelsLandInPlace) {
    // Every pixel differs and some have unlike red, green and blue bytes, so a swapped channel or
    // row order shows.
    const std::vector<std::vector<RGB24>> rows = {
        {0xFF0000, 0x00FF00, 0x0000FF},
        {0x123456, 0xFFFFFF, 0x010203},
    };
    ScratchFolder folder;
    // Both storage orders must come out top row first with no warning.
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const std::string path = folder.Write(topDown ? "top.bmp" : "bottom.bmp", Bmp24(rows, topDown));
        const Result<DecodedPicture> decoded = DecodePictureFile(path, PictureType::Bmp);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        const Picture& picture = decoded.value().Picture;
        ASSERT_EQ(picture.Width, 3);
        ASSERT_EQ(picture.Height, 2);
        EXPECT_EQ(Row(picture, 0), rows[0]);
        EXPECT_EQ(Row(picture, 1), rows[1]);
        EXPECT_TRUE(decoded.value().Warning.empty());
    }
}

// Transparent pixels go on black: each channel weighed by the alpha and rounded. (They used to keep
// their stored colour, so a fully transparent pixel showed whatever colour the writer left in it.)
TEST(DecodeQtPictureFile, PngTransparencyIsPutOnBlack) {
    // Format_ARGB32 keeps colours unpremultiplied, so the weighting by alpha is left to the
    // loader.
    QImage truecolour(5, 1, QImage::Format_ARGB32);
    truecolour.setPixel(0, 0, qRgba(255, 0, 0, 255));
    truecolour.setPixel(1, 0, qRgba(0, 255, 0, 128)); // 255 * 128 / 255 = 128
    truecolour.setPixel(2, 0, qRgba(10, 20, 30, 0));
    truecolour.setPixel(3, 0, qRgba(255, 255, 255, 1));
    truecolour.setPixel(4, 0, qRgba(200, 100, 51, 51)); // 40, 19.6 -> 20, 10.2 -> 10
    QImage palette(3, 1, QImage::Format_Indexed8);      // written with a tRNS chunk
    // Index 1 worked through: 90 x 85 / 255 = 30, 180 x 85 / 255 = 60, 255 x 85 / 255 = 85, giving
    // 0x1E3C55; index 0 is fully transparent and comes out black.
    palette.setColorTable({qRgba(255, 255, 255, 0), qRgba(90, 180, 255, 85), qRgba(1, 2, 3, 255)});
    for (int x = 0; x < 3; ++x)
        palette.setPixel(x, 0, static_cast<uint>(x));
    struct Case {
        const char* what;
        QImage image;
        std::vector<RGB24> expected;
    };
    // The fourth RGBA pixel is white at alpha 1: 255 x 1 / 255 = 1 a channel, 0x010101.
    const Case cases[] = {
        {"RGBA", truecolour, {0xFF0000, 0x008000, 0x000000, 0x010101, 0x28140A}},
        {"palette with transparency", palette, {0x000000, 0x1E3C55, 0x010203}},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file name.
        const std::string path = folder.Write("alpha.png", PngOf(c.image));
        const Result<DecodedPicture> decoded = DecodePictureFile(path, PictureType::Png);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(Row(decoded.value().Picture, 0), c.expected);
    }
}

// Formats that are not 32 bits per pixel are converted a strip of rows at a time.
TEST(DecodeQtPictureFile, GreyPngTallerThanAStripKeepsItsRowOrder) {
    // Grayscale8 is not 32 bits per pixel, so the picture takes the strip-by-strip conversion, and
    // 200 rows are meant to span more than one strip.
    QImage image(2, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        // Column 0 counts up and column 1 counts down, so every row differs and a strip placed at
        // the wrong height changes the values found at its y.
        image.scanLine(y)[0] = static_cast<uchar>(y);
        image.scanLine(y)[1] = static_cast<uchar>(255 - y);
    }
    ScratchFolder folder;
    const std::string path = folder.Write("grey.png", PngOf(image));
    const Result<DecodedPicture> decoded = DecodePictureFile(path, PictureType::Png);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const Picture& picture = decoded.value().Picture;
    ASSERT_EQ(picture.Height, 200);
    for (int y = 0; y < picture.Height; ++y)
        ASSERT_EQ(Row(picture, y), (std::vector<RGB24>{PackRgb(y, y, y), PackRgb(255 - y, 255 - y, 255 - y)}))
            << y;
}

// Qt's RLE reader leaves the pixels it never reaches untouched; they must come out as colour 0,
// not as whatever memory the allocator handed out (made visible here by glibc's perturbation).
TEST(DecodeQtPictureFile, RleBmpEndingEarlyFillsTheRestWithColourZero) {
    // Two colour entries of 4 bytes each.
    const std::uint32_t colourTable = 2 * 4;
    const Bytes pixels = {8, 1, 0, 0, 0, 1}; // bottom row: 8 x colour 1; end of line; end of picture
    const std::uint32_t offset = 54 + colourTable;
    // 8 x 4 pixels, 8 bits, compression 1 (RLE8), ending right after the six RLE bytes.
    Bytes bmp = BmpHeaders(8, 4, 8, 1, 2, offset, offset + static_cast<std::uint32_t>(pixels.size()));
    const Bytes colours = {0x56, 0x34, 0x12, 0, 0xEF, 0xCD, 0xAB, 0}; // 0x123456, 0xABCDEF
    bmp.insert(bmp.end(), colours.begin(), colours.end());
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    ScratchFolder folder;
    const std::string path = folder.Write("short.bmp", bmp);

#ifdef __GLIBC__
    // M_PERTURB makes glibc fill memory it hands out and takes back with bytes derived from the
    // value, so pixels the reader never writes cannot read as zero by chance.
    mallopt(M_PERTURB, 0x5A);
#endif
    const Result<DecodedPicture> decoded = DecodePictureFile(path, PictureType::Bmp);
#ifdef __GLIBC__
    // Zero turns perturbation off again so later tests allocate as usual.
    mallopt(M_PERTURB, 0);
#endif
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const Picture& picture = decoded.value().Picture;
    ASSERT_EQ(picture.Height, 4);
    // The file stores the bottom row first, so the one RLE row is picture row 3; rows 0 to 2 were
    // never reached and must hold colour 0, 0x123456.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Row(picture, y), std::vector<RGB24>(8, 0x123456)) << y;
    EXPECT_EQ(Row(picture, 3), std::vector<RGB24>(8, 0xABCDEF));
}

TEST(DecodePictureFile, DamagedFilesGiveMessagesNamingFileAndReason) {
    ScratchFolder folder;
    // 4 x 4 at 24 bits: rows of 12 bytes, 54 + 48 = 102 bytes; cutting 10 leaves the 92 the
    // message names.
    Bytes truncatedBmp = Bmp24(std::vector<std::vector<RGB24>>(4, std::vector<RGB24>(4, 0x808080)), false);
    truncatedBmp.resize(truncatedBmp.size() - 10);
    // One pixel padded to 4 bytes: a 58-byte file.
    Bytes tooWideBmp = Bmp24({{0}}, false);
    // Bytes 18 to 21 hold the width little-endian; 0x7FFFFFFF at 4 bytes a pixel is the 8 GiB in
    // the message.
    tooWideBmp[18] = 0xFF; // width 0x7FFFFFFF
    tooWideBmp[19] = 0xFF;
    tooWideBmp[20] = 0xFF;
    tooWideBmp[21] = 0x7F;
    Bytes threeBitsBmp = Bmp24({{0}}, false);
    threeBitsBmp[28] = 3; // 3 bits per pixel
    Bytes embeddedJpegBmp = Bmp24({{0}}, false);
    embeddedJpegBmp[30] = 4; // BI_JPEG
    Bytes rle8With24BitsBmp = Bmp24({{0}}, false);
    rle8With24BitsBmp[30] = 1;
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
    Bytes truncatedPng = PngOf(noise);
    truncatedPng.resize(truncatedPng.size() * 6 / 10);
    // After the signature and IHDR (33 bytes): a text chunk claiming 2 GiB, as libpng would allocate.
    Bytes hugeChunkPng = PngOf(noise);
    // A 4-byte big-endian length of 0x7FFFFFFF, the chunk type iTXt and three data bytes, 11 bytes
    // in all.
    const Bytes hugeChunk = {0x7F, 0xFF, 0xFF, 0xFF, 'i', 'T', 'X', 't', 'a', 'b', 'c'};
    hugeChunkPng.insert(hugeChunkPng.begin() + 33, hugeChunk.begin(), hugeChunk.end());
    Bytes farPixelsBmp = Bmp24({{0}}, false);
    // Bytes 10 to 13 hold the pixel offset little-endian; 0x80010000 is the 2147549184 the message
    // names, against a 58-byte file.
    for (int i = 0; i < 4; ++i) // pixel data offset 0x80010000, as a hostile header had it
        farPixelsBmp[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x80010000u >> (8 * i));
    // A JPEG cut inside its tables: the decoder meets the end its source made up for the cut.
    const Bytes greyJpeg = GreyJpeg444(JpegScans::Baseline, 16, 16);
    // The first 190 bytes, which end inside the tables as the comment above says.
    const Bytes cutJpeg(greyJpeg.begin(), greyJpeg.begin() + 190);
    // Start and end of image with nothing between them.
    const Bytes noImageJpeg = {0xFF, 0xD8, 0xFF, 0xD9};

    struct Case {
        std::string path;
        PictureType type;
        std::string message;
    };
    // In the JPEG and PNG messages the library's own text follows the loader's reason in
    // parentheses.
    const Case cases[] = {
        {folder.Write("b-then-j.jpg", BytesOf("BM\x01\x02\x03\x04JFIF and nothing else")), PictureType::Jpeg,
         "b-then-j.jpg: not a JPEG file (Not a JPEG file: starts with 0x42 0x4d)"},
        {folder.Write("empty.jpg", {}), PictureType::Jpeg, "empty.jpg: the file is empty (Empty input file)"},
        {folder.Write("cut.jpg", cutJpeg), PictureType::Jpeg,
         "cut.jpg: truncated JPEG file (Bogus Huffman table definition)"},
        {folder.Write("no-image.jpg", noImageJpeg), PictureType::Jpeg,
         "no-image.jpg: no picture in the JPEG file (JPEG datastream contains no image)"},
        {folder.Copy(CorpusFile("jpeg/ljt_testorig12_12bit.jpg"), "twelve-bit.jpg"), PictureType::Jpeg,
         "twelve-bit.jpg: unsupported kind of JPEG file (Unsupported JPEG data precision 12)"},
        {folder.Write("far-pixels.bmp", farPixelsBmp), PictureType::Bmp,
         "far-pixels.bmp: not a valid BMP file: its pixel data would start at byte 2147549184, past the end "
         "of the file (58 bytes)"},
        {folder.Write("three.bmp", {'B', 'M', 0}), PictureType::Bmp,
         "three.bmp: not a valid BMP file: it ends inside its header"},
        {folder.Write("text.bmp", BytesOf("Bananas are yellow.\n")), PictureType::Bmp,
         "text.bmp: not a BMP file: starts with 0x42 0x61"},
        {folder.Write("truncated.bmp", truncatedBmp), PictureType::Bmp,
         "truncated.bmp: truncated file: the pixels need 102 bytes, the file has 92"},
        {folder.Write("wide.bmp", tooWideBmp), PictureType::Bmp,
         "wide.bmp: picture too large: 2147483647 x 1 pixels need 8 GiB (limit 1 GiB)"},
        {folder.Write("odd.bmp", threeBitsBmp), PictureType::Bmp,
         "odd.bmp: not a valid BMP file: 3 bits per pixel"},
        {folder.Write("embedded.bmp", embeddedJpegBmp), PictureType::Bmp,
         "embedded.bmp: unsupported BMP file: compression 4 with 24 bits per pixel"},
        {folder.Write("rle.bmp", rle8With24BitsBmp), PictureType::Bmp,
         "rle.bmp: unsupported BMP file: compression 1 with 24 bits per pixel"},
        // Within the picture limit, but a progressive 4:4:4 file keeps 6 bytes of coefficients per pixel.
        {folder.Write("progressive.jpg", GreyJpeg444(JpegScans::Progressive, 16, 16, 16000, 16000)),
         PictureType::Jpeg,
         "progressive.jpg: picture too large: decoding it needs more than 1 GiB of working memory"},
        {folder.Write("truncated.png", truncatedPng), PictureType::Png,
         "truncated.png: not a valid PNG file (Unable to read image data)"},
        {folder.Write("huge.png", hugeChunkPng), PictureType::Png,
         "huge.png: not a valid PNG file: its \"iTXt\" chunk claims 2147483647 bytes, the file has " +
             std::to_string(hugeChunkPng.size() - 45) + " left"},
    };
    for (const Case& c : cases) {
        const Result<DecodedPicture> decoded = DecodePictureFile(c.path, c.type);
        ASSERT_FALSE(decoded.ok()) << c.path;
        // PathOf("") ends with a separator, so each expected message begins with the bare file
        // name.
        EXPECT_EQ(decoded.error(), folder.PathOf("") + c.message) << c.path;
    }
}

// ---- The Open command ----

// What a test can see of the state a load may change.
struct LoadVisibleState {
    int PictureWidth, PictureHeight, SourceWidth, SourceHeight, CropX, CropY;
    bool ProcessEnabled;
    // decltype keeps Picture's own container type, so whole pixel sets compare.
    decltype(Picture::Pixels) SourcePixels;
    // Copied into a vector so that the defaulted == compares its elements.
    std::vector<RGB24> SourceCrop;
    // Member-wise equality over every field, which lets one comparison show any change a load
    // made.
    bool operator==(const LoadVisibleState&) const = default;
};

LoadVisibleState Snapshot(const ConverterState& state) {
    return {state.PictureWidth,
            state.PictureHeight,
            state.SourcePicture.Width,
            state.SourcePicture.Height,
            state.CropX,
            state.CropY,
            state.ProcessEnabled,
            state.SourcePicture.Pixels,
            std::vector<RGB24>(state.SourceCrop.begin(), state.SourceCrop.end())};
}

// A state with a 300 x 200 picture scrolled to (-20, -10), so that every field has a telling value.
std::unique_ptr<ConverterState> StateWithAScrolledPicture() {
    auto state = std::make_unique<ConverterState>();
    Picture picture;
    picture.Width = 300;
    picture.Height = 200;
    // Values vary from one index to the next and are masked to 24 bits, so a replaced or shifted
    // picture changes the snapshot.
    for (int i = 0; i < 300 * 200; ++i)
        picture.Pixels.push_back(static_cast<RGB24>(i * 2654435761u) & 0xFFFFFF);
    ApplyLoadedPicture(*state, std::move(picture));
    // Moves the crop away from the 0, 0 a successful Open sets, so an Open that failed but reset
    // it would show.
    PlaceCrop(*state, 20, 10);
    return state;
}

// What an Open came to, for the tables of cases.
enum class Opened { Loaded, Ignored, Failed };

Opened OutcomeOf(const Result<OpenedPicture>& opened) {
    // Any error is Failed; a success is Loaded only for LoadOutcome::Loaded, and every other
    // outcome counts as Ignored.
    if (!opened) return Opened::Failed;
    return opened->Outcome == LoadOutcome::Loaded ? Opened::Loaded : Opened::Ignored;
}

TEST(OpenPicture, FollowsTheOrderOfStepsForEachOutcome) {
    ScratchFolder folder;
    // How far an Open got, as read from the reporter's lines.
    enum class Reached { Nothing, NotAPicture, Decoder, Everything };
    struct Case {
        const char* what;
        std::string path;
        PictureTypeTest test;
        Opened outcome;
        Reached reached;
        // Width and height are checked only for Loaded cases.
        int width = 0, height = 0;
    };
    // The type test decides: the Exif-first JPEG is Ignored by FirstBytes yet Loaded by Window and
    // Content, an empty file is Ignored by Window but Failed by Content, and text starting with B
    // passes the window test, so it reaches the decoder and fails there.
    const Case cases[] = {
        {"JFIF named .bmp by the window test",
         folder.Copy(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), "coffee.bmp"), PictureTypeTest::Window,
         Opened::Loaded, Reached::Everything, 600, 400},
        {"BMP named .jpg by the window test",
         folder.Copy(CorpusFile("bmp/good/photo_24bit_bottomup_chelsea.bmp"), "chelsea.jpg"),
         PictureTypeTest::Window, Opened::Loaded, Reached::Everything, 451, 300},
        {"Exif-first JPEG by the window test", CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg"),
         PictureTypeTest::Window, Opened::Loaded, Reached::Everything, 600, 400},
        {"Exif-first JPEG by the first bytes alone", CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg"),
         PictureTypeTest::FirstBytes, Opened::Ignored, Reached::NotAPicture},
        {"PNG by the window test", CorpusFile("other/png_named_as.jpg"), PictureTypeTest::Window,
         Opened::Loaded, Reached::Everything, 400, 328},
        {"Exif-first JPEG by content", CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg"),
         PictureTypeTest::Content, Opened::Loaded, Reached::Everything, 600, 400},
        {"small picture by content", CorpusFile("bmp/good/pal4rle.bmp"), PictureTypeTest::Content,
         Opened::Loaded, Reached::Everything, 127, 64},
        {"empty file by the window test", folder.Write("empty.bmp", {}), PictureTypeTest::Window,
         Opened::Ignored, Reached::NotAPicture},
        {"text by the window test", folder.Write("notes.jpg", BytesOf("Dear diary,\n")),
         PictureTypeTest::Window, Opened::Ignored, Reached::NotAPicture},
        {"empty file by content", folder.Write("empty.jpg", {}), PictureTypeTest::Content, Opened::Failed,
         Reached::Nothing},
        {"text starting with B by the window test", CorpusFile("other/text_starts_with_B.txt"),
         PictureTypeTest::Window, Opened::Failed, Reached::Decoder},
        {"three bytes BM by the window test", CorpusFile("other/three_bytes_BM.bmp"), PictureTypeTest::Window,
         Opened::Failed, Reached::Decoder},
        {"decompression bomb", CorpusFile("jpeg/bomb_65500x65500_baseline.jpg"), PictureTypeTest::Window,
         Opened::Failed, Reached::Decoder},
        {"12-bit JPEG", CorpusFile("jpeg/ljt_testorig12_12bit.jpg"), PictureTypeTest::Content, Opened::Failed,
         Reached::Decoder},
        {"missing file", folder.PathOf("missing.jpg"), PictureTypeTest::Window, Opened::Failed,
         Reached::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scrolled state for every case.
        auto state = StateWithAScrolledPicture();
        const LoadVisibleState before = Snapshot(*state);
        testing::RecordingReporter reporter;
        testing::RecordingDisplay display;

        const Result<OpenedPicture> opened = OpenPicture(*state, c.path, c.test, reporter, display);

        EXPECT_EQ(OutcomeOf(opened), c.outcome) << testing::ErrorOf(opened);
        switch (c.reached) {
        // Failures before the decoder, a missing file or an empty one under the content test,
        // report nothing at all.
        case Reached::Nothing:
            EXPECT_TRUE(reporter.Lines.empty());
            break;
        case Reached::NotAPicture: // said so in a sentence naming the file, and nothing else
            EXPECT_EQ(reporter.Lines, std::vector<std::string>{"SetStatusText \"Not loaded: " + c.path +
                                                               " is not a JPEG, BMP or PNG picture\""});
            break;
        // One progress reset before the decoder and nothing after it when decoding fails.
        case Reached::Decoder:
            EXPECT_EQ(reporter.Lines, std::vector<std::string>{"SetProgress 0"});
            break;
        // A success resets the progress twice and then reports the loaded path.
        case Reached::Everything:
            EXPECT_EQ(reporter.Lines, (std::vector<std::string>{"SetProgress 0", "SetProgress 0",
                                                                "SetStatusText \"Loaded " + c.path + "\""}));
            break;
        }
        if (c.outcome == Opened::Loaded) {
            // A load clears the previews once, puts the crop back at 0, 0, enables processing, and
            // the crop's first pixel is the picture's first.
            EXPECT_EQ(display.Calls, std::vector<std::string>{"ClearPreviews"});
            EXPECT_EQ(state->PictureWidth, c.width);
            EXPECT_EQ(state->PictureHeight, c.height);
            EXPECT_EQ(state->CropX, 0);
            EXPECT_EQ(state->CropY, 0);
            EXPECT_TRUE(state->ProcessEnabled);
            EXPECT_EQ(state->SourceCrop[0], state->SourcePicture.Pixels[0]);
        } else {
            // Ignored and Failed alike leave the display untouched and the state equal to the
            // snapshot.
            EXPECT_TRUE(display.Calls.empty());
            EXPECT_TRUE(Snapshot(*state) == before) << "a load that did not succeed changed the state";
        }
        if (c.outcome == Opened::Failed)
            EXPECT_EQ(opened.error().rfind(c.path + ": ", 0), 0u) << opened.error();
        else
            EXPECT_TRUE(opened.ok()) << opened.error();
    }
}

TEST(OpenPicture, DamagedJpegLoadsWithAWarning) {
    auto state = std::make_unique<ConverterState>();
    testing::RecordingReporter reporter;
    testing::RecordingDisplay display;
    const std::string path = CorpusFile("jpeg/truncated_50pct_coffee.jpg");
    const Result<OpenedPicture> damaged =
        OpenPicture(*state, path, PictureTypeTest::Window, reporter, display);
    ASSERT_EQ(OutcomeOf(damaged), Opened::Loaded) << testing::ErrorOf(damaged);
    // Only the start of the warning is fixed; more may follow it.
    EXPECT_EQ(damaged->Warning.rfind(
                  path + ": truncated file: the missing part is grey (Premature end of JPEG file)", 0),
              0u)
        << damaged->Warning;

    // The same state is reused, so this also shows that the earlier warning does not carry over to
    // a clean load.
    const Result<OpenedPicture> clean = OpenPicture(*state, CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"),
                                                    PictureTypeTest::Window, reporter, display);
    ASSERT_EQ(OutcomeOf(clean), Opened::Loaded);
    EXPECT_TRUE(clean->Warning.empty()) << clean->Warning;
}

// ---- Files that change under the Open command ----

// Sets the progress position as asked and changes the file the first time: the Open command sets
// it between the type test and the decoding.
class FileChangingReporter final : public ProgressReporter {
  public:
    explicit FileChangingReporter(std::function<void()> change) : change_(std::move(change)) {}
    std::vector<std::string> Lines;
    void SetStatusText(std::string_view text) override {
        Lines.push_back("SetStatusText " + std::string(text));
    }
    void RefreshStatus() override {}
    void SetProgress(int position) override {
        // std::exchange empties change_ before the call, so the change runs on the first
        // SetProgress only and later calls just record.
        if (change_) std::exchange(change_, nullptr)();
        Lines.push_back("SetProgress " + std::to_string(position));
    }

  private:
    std::function<void()> change_;
};

TEST(OpenPicture, AFileThatVanishesOrCannotBeReadAfterTheTypeTestIsAnErrorAndChangesNothing) {
    struct Source {
        const char* name;
        std::string corpusFile;
        PictureTypeTest test;
    };
    const Source sources[] = {
        {"coffee.jpg", "jpeg/baseline_jfif_420_coffee.jpg", PictureTypeTest::Window},
        {"chelsea.bmp", "bmp/good/photo_24bit_bottomup_chelsea.bmp", PictureTypeTest::Window},
        {"horse.png", "other/png_named_as.jpg", PictureTypeTest::Content},
    };
    enum class Change { Removed, ReplacedByAFolder, Emptied, CutShort };
    struct Case {
        const char* what;
        Change change;
        const char* reason; // part of the message; nullptr: any reason
    };
    const Case cases[] = {
        {"removed", Change::Removed, "cannot open: No such file or directory"},
        {"replaced by a folder", Change::ReplacedByAFolder, nullptr},
        {"emptied", Change::Emptied, nullptr},
        {"cut to 100 bytes", Change::CutShort, nullptr},
    };
    // Every source meets every change, each in a folder of its own.
    for (const Source& source : sources)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(source.name) + " " + c.what);
            ScratchFolder folder;
            const std::string path = folder.Copy(CorpusFile(source.corpusFile), source.name);
            // The lambda holds path and c by reference; it only runs inside OpenPicture, while
            // both are alive.
            FileChangingReporter reporter([&] {
                switch (c.change) {
                case Change::Removed:
                    fs::remove(path);
                    break;
                case Change::ReplacedByAFolder:
                    fs::remove(path);
                    fs::create_directory(path);
                    break;
                case Change::Emptied:
                    fs::resize_file(path, 0);
                    break;
                case Change::CutShort:
                    // 100 bytes keep the start of the file but none of its pixels.
                    fs::resize_file(path, 100);
                    break;
                }
            });
            testing::RecordingDisplay display;
            auto state = StateWithAScrolledPicture();
            const LoadVisibleState before = Snapshot(*state);

            const Result<OpenedPicture> opened = OpenPicture(*state, path, source.test, reporter, display);

            ASSERT_EQ(OutcomeOf(opened), Opened::Failed);
            EXPECT_EQ(opened.error().rfind(path + ": ", 0), 0u) << opened.error();
            if (c.reason != nullptr) {
                EXPECT_NE(opened.error().find(c.reason), std::string::npos) << opened.error();
            }
            // A single progress reset shows the type test passed on the intact file and the
            // failure came from decoding the changed one.
            EXPECT_EQ(reporter.Lines, std::vector<std::string>{"SetProgress 0"});
            EXPECT_TRUE(display.Calls.empty());
            EXPECT_TRUE(Snapshot(*state) == before) << "a load that failed changed the state";
        }
}

// A read that fails is not the end of the file: libjpeg's own file source would decode the rest
// as grey and call it a warning.
TEST(DecodePictureFile, AReadErrorIsAnError) {
    ScratchFolder folder;
    // A folder opens, but reading it fails with the system's "Is a directory"; a read error must
    // not be taken for the end of the file.
    const std::string path = folder.PathOf("");
    const Result<DecodedPicture> jpeg = DecodePictureFile(path, PictureType::Jpeg);
    ASSERT_FALSE(jpeg.ok());
    EXPECT_EQ(jpeg.error(), path + ": cannot read: Is a directory");
    for (PictureType type : {PictureType::Bmp, PictureType::Png}) {
        const Result<DecodedPicture> qt = DecodePictureFile(path, type);
        ASSERT_FALSE(qt.ok());
        // Through Qt only the "path: cannot " prefix is required.
        EXPECT_EQ(qt.error().rfind(path + ": cannot ", 0), 0u) << qt.error();
    }
}

// ---- Running out of memory ----

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizerOn = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, as GCC does through __SANITIZE_ADDRESS__.
constexpr bool AddressSanitizerOn = true;
#else
constexpr bool AddressSanitizerOn = false;
#endif
#else
// A compiler with neither macro counts as building without AddressSanitizer.
constexpr bool AddressSanitizerOn = false;
#endif

std::size_t AddressSpaceInUse() {
    // The first field of statm is the total program size in pages; if it cannot be read, pages
    // stays 0 and so does the result.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Decodes in a child process whose address space ends `headroom` bytes above what it uses, and
// gives back the error, "decoded", or how the child ended if it did not end normally.
std::string DecodeWithLittleMemory(const Bytes& bytes, PictureType type, std::size_t headroom) {
    // ends[0] is the read end, ends[1] the write end.
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    // The child holds a full copy of the test, so only the child's allocations meet the cap.
    if (child == 0) {
        close(ends[0]);
        rlimit limit{};
        // Soft and hard limits alike sit headroom bytes above current use, so any single
        // allocation larger than that fails instead of succeeding.
        limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + headroom;
        setrlimit(RLIMIT_AS, &limit);
        const Result<DecodedPicture> decoded = DecodePictureBytes(bytes, type, "big");
        const std::string outcome = decoded.ok() ? "decoded" : decoded.error();
        // One write of the whole outcome; a short write exits with 1, which the parent reports.
        const ssize_t written = write(ends[1], outcome.data(), outcome.size());
        // _exit skips atexit handlers and stdio flushing, so the child does not run the test
        // framework's exit work a second time.
        _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    // The parent closes its write end so that read sees end-of-file once the child's end closes at
    // exit.
    close(ends[1]);
    std::string outcome;
    char buffer[256];
    // Reads until end-of-file or an error.
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(count));
    close(ends[0]);
    int status = 0;
    // Reaps the child and collects how it ended.
    waitpid(child, &status, 0);
    // A child killed by a signal or exiting with 1 gives its status and whatever it wrote.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended with status " + std::to_string(status) + " after \"" + outcome + "\"";
    return outcome;
}

// Pictures within the limit whose memory is not there: an error, not a crash.
TEST(DecodePictureBytes, AnAllocationThatFailsIsAnError) {
    // AddressSanitizer reserves much address space of its own, more than the cap would leave.
    if (AddressSanitizerOn) GTEST_SKIP() << "AddressSanitizer needs more address space than the test leaves";
    // 128 MiB is far below the 1 GiB a 16384 x 16384 picture needs, a size that CheckPictureLimit
    // allows as exactly at the limit.
    constexpr std::size_t Headroom = 128 << 20;
    struct Case {
        const char* what;
        Bytes bytes;
        PictureType type;
        const char* message; // nullptr: any error
    };
    const Case cases[] = {
        {"JPEG", GreyJpeg444(JpegScans::Baseline, 16, 16, 16384, 16384), PictureType::Jpeg,
         "big: not enough memory for a 16384 x 16384 picture"},
        {"RLE8 BMP", Rle8BmpClaiming(16384, 16384), PictureType::Bmp,
         "big: not enough memory for a 16384 x 16384 picture"},
        {"PNG", PngClaiming(16384, 16384), PictureType::Png, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case decodes in its own child, so a failed allocation cannot harm the test process.
        const std::string outcome = DecodeWithLittleMemory(c.bytes, c.type, Headroom);
        if (c.message != nullptr)
            EXPECT_EQ(outcome, c.message);
        else
            EXPECT_EQ(outcome.rfind("big: ", 0), 0u) << outcome;
    }
}

} // namespace
} // namespace vexlo
