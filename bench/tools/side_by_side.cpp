// Puts conversions beside their source for looking at them: one row per picture, the source's
// 144 x 168 window first, then each .prg as a PAL C64 shows it (read back from the video bank, in
// colodore colours), every pixel repeated SCALE times.
//   vexlo_side_by_side OUT.png SCALE PICTURE X,Y A.prg [B.prg ...] [-- PICTURE X,Y A.prg ...]

#include "c64/shown_picture.h"
#include "colour/palettes.h"

#include <QImage>
#include <QString>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// White space, in output pixels, between neighbouring cells in both directions; the image size
// subtracts one Gap per axis because nothing follows the last cell.
constexpr int Gap = 4;

// One output row: the source picture, the top-left corner X,Y of its crop, and the .prg files
// drawn to its right in argument order.
struct Row {
    std::string Picture;
    int X = 0, Y = 0;
    std::vector<std::string> Prgs;
};

// Reads the whole file and returns false when LoadPrgFile yields nothing. Each output pixel takes
// the C64 pixel at x / scale, y / scale, so every C64 pixel becomes a scale x scale block; the
// alpha byte is set opaque.
bool DrawShown(QImage& out, const std::string& path, int left, int top, int scale) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto prg = vexlo::LoadPrgFile(bytes);
    if (!prg) return false;
    for (int y = 0; y < vexlo::PictureRows * scale; ++y)
        for (int x = 0; x < vexlo::PictureColumns * scale; ++x) {
            const int code = vexlo::ShownColourCode(prg->Memory, prg->OverlayColour, x / scale, y / scale);
            out.setPixel(left + x, top + y, 0xFF000000u | vexlo::ColodorePalette[code]);
        }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s OUT.png SCALE PICTURE X,Y A.prg [B.prg ...] [-- PICTURE X,Y ...]\n",
                     argv[0]);
        return 2;
    }
    const int scale = std::stoi(argv[2]);
    std::vector<Row> rows;
    // The first argument after SCALE always starts a row, and so does each "--"; a row takes the
    // next argument as its picture and the one after as X,Y, and the loop stops if no X,Y follows.
    // Example: "2 p.png 0,0 a.prg b.prg -- q.png 10,20 c.prg" gives two rows, with two .prg files
    // and one.
    for (int i = 3; i < argc; ++i) {
        if (rows.empty() || std::string(argv[i]) == "--") {
            if (std::string(argv[i]) == "--") ++i;
            if (i + 1 >= argc) break;
            Row row;
            row.Picture = argv[i];
            const std::string crop = argv[++i];
            row.X = std::stoi(crop.substr(0, crop.find(',')));
            row.Y = std::stoi(crop.substr(crop.find(',') + 1));
            rows.push_back(row);
        } else {
            rows.back().Prgs.push_back(argv[i]);
        }
    }
    // Column count is the longest row's .prg count plus one for the source; shorter rows leave
    // white cells at the end.
    std::size_t columns = 0;
    for (const Row& row : rows)
        columns = std::max(columns, row.Prgs.size() + 1);
    const int cellWidth = vexlo::PictureColumns * scale, cellHeight = vexlo::PictureRows * scale;
    QImage out(static_cast<int>(columns) * (cellWidth + Gap) - Gap,
               static_cast<int>(rows.size()) * (cellHeight + Gap) - Gap, QImage::Format_RGB32);
    out.fill(0xFFFFFFFFu);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const int top = static_cast<int>(r) * (cellHeight + Gap);
        const QImage source =
            QImage(QString::fromStdString(row.Picture)).convertToFormat(QImage::Format_RGB32);
        if (source.isNull()) {
            std::fprintf(stderr, "%s: cannot read the picture\n", row.Picture.c_str());
            return 1;
        }
        // The source crop is enlarged like the .prg cells, each source pixel repeated scale times
        // across and down.
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                out.setPixel(x, top + y, source.pixel(row.X + x / scale, row.Y + y / scale));
        // Column 0 holds the source, so .prg number c goes into column c + 1.
        for (std::size_t c = 0; c < row.Prgs.size(); ++c)
            if (!DrawShown(out, row.Prgs[c], static_cast<int>(c + 1) * (cellWidth + Gap), top, scale)) {
                std::fprintf(stderr, "%s: not a .prg of vexlo\n", row.Prgs[c].c_str());
                return 1;
            }
    }
    if (!out.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
