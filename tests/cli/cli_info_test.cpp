// vexlo info: each kind of file as the window's test and the content test see it.

#include "cli_support.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vexlo::testing {
namespace {

struct InfoCase {
    const char* File;              // in the corpus
    const char* WindowType;        // "" for none
    const char* ContentType;       // "" for none
    int Width, Height, MaxX, MaxY; // 0 when it does not decode
};

TEST(CliInfo, ReportsTypesSizeAndCropRange) {
    const InfoCase cases[] = {
        {"jpeg/baseline_jfif_420_coffee.jpg", "JPEG", "JPEG", 600, 400, 456, 232},
        {"jpeg/exif_app1_first_camera_coffee.jpg", "", "JPEG", 600, 400, 456, 232},
        {"jpeg/cmyk_adobe_coffee.jpg", "", "JPEG", 600, 400, 456, 232},
        {"jpeg/size_1x1.jpg", "JPEG", "JPEG", 1, 1, 0, 0},
        {"photos/pekka_tiles_pixelart_8bit_320x480.bmp", "BMP", "BMP", 320, 480, 176, 312},
        {"bmp/good/photo_os2_v1_core_24bit_chelsea.bmp", "BMP", "BMP", 451, 300, 307, 132},
        {"other/png_named_as.jpg", "", "PNG", 400, 328, 256, 160},
        {"other/text_starts_with_B.txt", "BMP", "", 0, 0, 0, 0},
        {"other/empty.jpg", "", "", 0, 0, 0, 0},
        {"other/three_bytes_BM.bmp", "BMP", "BMP", 0, 0, 0, 0},
        {"jpeg/bomb_65500x65500_baseline.jpg", "JPEG", "JPEG", 0, 0, 0, 0},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.File);
        const CliRun run = RunVexlo({"info", CorpusFile(c.File).string(), "--json"});
        const bool decodes = c.Width > 0;
        EXPECT_EQ(run.ExitCode, decodes ? 0 : 1);
        EXPECT_EQ(run.ErrLines().size(), decodes ? 0u : 1u) << run.Err;
        const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
        EXPECT_EQ(info["window_type"].toString().toStdString(), c.WindowType);
        EXPECT_EQ(info["content_type"].toString().toStdString(), c.ContentType);
        EXPECT_EQ(info["ok"].toBool(), decodes);
        EXPECT_EQ(info["width"].toInt(), c.Width);
        EXPECT_EQ(info["height"].toInt(), c.Height);
        EXPECT_EQ(info["crop_range"].toObject()["max_x"].toInt(), c.MaxX);
        EXPECT_EQ(info["crop_range"].toObject()["max_y"].toInt(), c.MaxY);
    }
}

TEST(CliInfo, TextFormForSeveralFiles) {
    const std::string jpeg = CorpusFile("jpeg/exif_app1_first_camera_coffee.jpg").string();
    const std::string bmp = CorpusFile("photos/debian_emblem_red_flat_24bit_256x256.bmp").string();
    const std::string missing = CorpusFile("no_such_file.jpg").string();
    const CliRun run = RunVexlo({"info", jpeg, missing, bmp});
    EXPECT_EQ(run.ExitCode, 1);
    const std::vector<std::string> expected{
        jpeg,
        "  window test:  none (the window ignores the file)",
        "  content test: JPEG",
        "  size:         600 x 400 pixels",
        "  crop range:   X 0..456, Y 0..232",
        missing,
        bmp,
        "  window test:  BMP",
        "  content test: BMP",
        "  size:         256 x 256 pixels",
        "  crop range:   X 0..112, Y 0..88",
    };
    EXPECT_EQ(run.OutLines(), expected);
    ASSERT_EQ(run.ErrLines().size(), 1u);
    EXPECT_NE(run.Err.find(missing + ": cannot open"), std::string::npos) << run.Err;
}

} // namespace
} // namespace vexlo::testing
