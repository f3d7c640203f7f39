// vexlo info: each kind of file as the window takes it (by its first bytes, by content, or not at
// all) and as vexlo reads it, its upright size, its Exif orientation and the crop range; the text
// form says what each does with the file.

#include "cli_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace vexlo::testing {
namespace {

// How the window takes each file: the test checks "window_by_content" true only for Content, and
// every NotLoaded row also expects an empty window type.
enum class Window { FirstBytes, Content, NotLoaded };

// One row of the table: the expected --json fields of vexlo info for one file. Width decides the
// outcome: above 0 the run must exit 0 with nothing on stderr, else exit 1 with one stderr line.
struct InfoCase {
    std::string File;       // in the corpus, or written to the scratch folder
    const char* WindowType; // "" for none: the window loads nothing and says so
    Window TakenBy;
    const char* ContentType;       // "" for none
    // The crop range is the upright size less the 144 x 168 window, never below 0: 600 x 400 gives
    // 456, 232; 320 x 480 gives 176, 312; a 1 x 1 picture gives 0, 0.
    int Width, Height, MaxX, MaxY; // 0 when it does not decode
    // With 0 both "exif_orientation" and "orientation_applied" must be null in the JSON, not 0 or
    // false.
    int Orientation = 0;           // the Exif tag, 0 for none
    bool OrientationApplied = false;
};

// A JFIF file with an Exif block after its JFIF segment that asks for orientation 8, as ImageMagick,
// Pillow and phone apps write a photo turned a quarter anticlockwise.
void WriteJfifWithOrientation8(const std::string& path) {
    std::vector<std::uint8_t> jfif = ReadBytes(CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"));
    const std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                            42,   0,    8,    0,    0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                            1,    0,    0,    0,    8,   0,   0,   0,   0,    0,    0,   0};
    // Bytes 4 and 5 hold the big-endian length of the segment after the 2-byte start marker. The
    // length counts its own two bytes but not the 2-byte segment marker, so 4 + length is the
    // first byte after that segment. A length of 16 gives offset 20. The corpus file must begin
    // with its JFIF segment.
    const std::size_t afterApp0 = 4 + (std::size_t{jfif[4]} << 8 | jfif[5]);
    // Putting Exif after JFIF gives the re-saved layout. The table expects the window to take this
    // file by its first bytes, while vexlo still reads orientation 8 and turns it to 400 x 600.
    jfif.insert(jfif.begin() + static_cast<std::ptrdiff_t>(afterApp0), app1.begin(), app1.end());
    WriteBytes(path, jfif);
}

TEST(CliInfo, ReportsTypesSizeOrientationAndCropRange) {
    ScratchFolder scratch;
    WriteJfifWithOrientation8(scratch / "jfif_turned.jpg");
    WriteBytes(scratch / "notes.jpg", {'D', 'e', 'a', 'r', ' ', 'd', 'i', 'a', 'r', 'y', '\n'});
    // Rows of note: a PNG named .jpg is taken by content, text starting with 'B' is taken as BMP
    // by its first bytes but reads as nothing, and the 65500 x 65500 JPEG is taken as JPEG but
    // does not decode.
    const InfoCase cases[] = {
        {CorpusFile("jpeg/baseline_jfif_420_coffee.jpg"), "JPEG", Window::FirstBytes, "JPEG", 600, 400, 456,
         232},
        {CorpusFile("jpeg/jfif_plus_exif_coffee.jpg"), "JPEG", Window::FirstBytes, "JPEG", 600, 400, 456,
         232},
        {scratch / "jfif_turned.jpg", "JPEG", Window::FirstBytes, "JPEG", 400, 600, 256, 432, 8, true},
        {CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg"), "JPEG", Window::Content, "JPEG", 600, 400, 456,
         232, 1, true},
        {CorpusFile("jpeg/exif_orientation6_coffee.jpg"), "JPEG", Window::Content, "JPEG", 400, 600, 256, 432,
         6, true},
        {CorpusFile("jpeg/jfif_exif_orientation6_coffee.jpg"), "JPEG", Window::FirstBytes, "JPEG", 400, 600,
         256, 432, 6, true},
        {CorpusFile("jpeg/cmyk_adobe_coffee.jpg"), "JPEG", Window::Content, "JPEG", 600, 400, 456, 232},
        {CorpusFile("jpeg/greyscale_coffee.jpg"), "JPEG", Window::FirstBytes, "JPEG", 600, 400, 456, 232},
        {CorpusFile("jpeg/size_1x1.jpg"), "JPEG", Window::FirstBytes, "JPEG", 1, 1, 0, 0},
        {CorpusFile("photos/pekka_tiles_pixelart_8bit_320x480.bmp"), "BMP", Window::FirstBytes, "BMP", 320,
         480, 176, 312},
        {CorpusFile("bmp/good/photo_os2_v1_core_24bit_chelsea.bmp"), "BMP", Window::FirstBytes, "BMP", 451,
         300, 307, 132},
        {CorpusFile("other/png_named_as.jpg"), "PNG", Window::Content, "PNG", 400, 328, 256, 160},
        {CorpusFile("bmp/bad/not_bmp_text_starts_BM.bmp"), "BMP", Window::FirstBytes, "BMP", 0, 0, 0, 0},
        {CorpusFile("other/text_starts_with_B.txt"), "BMP", Window::FirstBytes, "", 0, 0, 0, 0},
        {scratch / "notes.jpg", "", Window::NotLoaded, "", 0, 0, 0, 0},
        {CorpusFile("other/empty.jpg"), "", Window::NotLoaded, "", 0, 0, 0, 0},
        {CorpusFile("other/three_bytes_BM.bmp"), "BMP", Window::FirstBytes, "BMP", 0, 0, 0, 0},
        {CorpusFile("jpeg/bomb_65500x65500_baseline.jpg"), "JPEG", Window::FirstBytes, "JPEG", 0, 0, 0, 0},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.File);
        const CliRun run = RunVexlo({"info", c.File, "--json"});
        // Decoding is judged from Width alone, so a row with Width 0 must also carry zero height
        // and crop range.
        const bool decodes = c.Width > 0;
        EXPECT_EQ(run.ExitCode, decodes ? 0 : 1);
        EXPECT_EQ(run.ErrLines().size(), decodes ? 0u : 1u) << run.Err;
        // Stdout is parsed even for failing runs: the rows that do not decode still expect their
        // window and content types, so info prints an object for them as well.
        const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
        EXPECT_EQ(info["window_type"].toString().toStdString(), c.WindowType);
        EXPECT_EQ(info["window_by_content"].toBool(), c.TakenBy == Window::Content);
        EXPECT_EQ(info["content_type"].toString().toStdString(), c.ContentType);
        EXPECT_EQ(info["ok"].toBool(), decodes);
        EXPECT_EQ(info["width"].toInt(), c.Width);
        EXPECT_EQ(info["height"].toInt(), c.Height);
        EXPECT_EQ(info["crop_range"].toObject()["max_x"].toInt(), c.MaxX);
        EXPECT_EQ(info["crop_range"].toObject()["max_y"].toInt(), c.MaxY);
        // Without an Exif tag both keys must be JSON null; a missing key would also read as null
        // here.
        if (c.Orientation == 0) {
            EXPECT_TRUE(info["exif_orientation"].isNull());
            EXPECT_TRUE(info["orientation_applied"].isNull());
        } else {
            EXPECT_EQ(info["exif_orientation"].toInt(), c.Orientation);
            EXPECT_EQ(info["orientation_applied"].toBool(), c.OrientationApplied);
        }
    }
}

TEST(CliInfo, TextFormForSeveralFiles) {
    ScratchFolder scratch;
    WriteBytes(scratch / "notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
    const std::string jpeg = CorpusFile("jpeg/exif_orientation6_coffee.jpg").string();
    const std::string jfif = scratch / "jfif_turned.jpg";
    WriteJfifWithOrientation8(jfif);
    const std::string camera = CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg").string();
    const std::string bmp = CorpusFile("photos/debian_emblem_red_flat_24bit_256x256.bmp").string();
    const std::string text = scratch / "notes.txt";
    const std::string missing = CorpusFile("no_such_file.jpg").string();
    const std::string startsWithB = CorpusFile("other/text_starts_with_B.txt").string();
    // The output keeps the order of the arguments. A missing file gets only its path line on
    // stdout, and its error goes to stderr.
    const CliRun run = RunVexlo({"info", jpeg, jfif, camera, missing, bmp, text, startsWithB});
    // Exit 1 because at least one file fails; the other files are still reported in full.
    EXPECT_EQ(run.ExitCode, 1);
    const std::vector<std::string> expected{
        jpeg,
        "  window:       opens it as a JPEG picture",
        "  vexlo:        reads it as a JPEG picture",
        "  size:         400 x 600 pixels",
        "  orientation:  6, applied (turned upright)",
        "  crop range:   X 0..256, Y 0..432",
        jfif,
        "  window:       opens it as a JPEG picture",
        "  vexlo:        reads it as a JPEG picture",
        "  size:         400 x 600 pixels",
        "  orientation:  8, applied (turned upright)",
        "  crop range:   X 0..256, Y 0..432",
        camera,
        "  window:       opens it as a JPEG picture",
        "  vexlo:        reads it as a JPEG picture",
        "  size:         600 x 400 pixels",
        "  orientation:  1, followed (stored upright)",
        "  crop range:   X 0..456, Y 0..232",
        missing,
        bmp,
        "  window:       opens it as a BMP picture",
        "  vexlo:        reads it as a BMP picture",
        "  size:         256 x 256 pixels",
        "  crop range:   X 0..112, Y 0..88",
        text,
        "  window:       does not open it (its status line says it is no JPEG, BMP or PNG picture)",
        "  vexlo:        cannot read it (it is no JPEG, BMP or PNG picture)",
        startsWithB, // the window takes a 'B' at its start for a BMP
        "  window:       tries it as a BMP picture and shows an error box",
        "  vexlo:        cannot read it (it is no JPEG, BMP or PNG picture)",
    };
    // Lines must match exactly, so any change of wording or column alignment fails here. The 256 x
    // 256 BMP shows the crop range rule: 256 − 144 = 112 and 256 − 168 = 88.
    EXPECT_EQ(run.OutLines(), expected);
    // No word of how the window tells the types apart: what it does is enough.
    for (const char* internal : {"bytes 0 and 6", "window test", "content test", "by content"})
        EXPECT_EQ(run.Out.find(internal), std::string::npos) << internal;
    // Three lines, one for each file that cannot be read: the missing file, the plain text and the
    // text starting with 'B'. Only the first two messages are matched by their text.
    ASSERT_EQ(run.ErrLines().size(), 3u) << run.Err;
    EXPECT_NE(run.Err.find(missing + ": cannot open"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(text + ": unsupported picture format"), std::string::npos) << run.Err;
}

} // namespace
} // namespace vexlo::testing
