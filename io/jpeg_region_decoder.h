#pragma once
// Decoding only the part of a JPEG file that the crop window shows: the rows above it are skipped
// without the inverse DCT, the rows below it are never read, and only the columns around it are
// upsampled and converted. The pixels are those of a full decode (DecodeJpegFile) at that place,
// in the picture turned upright as DecodeJpegFile turns it.

#include "core/result.h"
#include "io/picture_loader.h"

#include <functional>
#include <string>

namespace vexlo {

// A rectangle of picture pixels.
struct PictureRegion {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct JpegRegion {
    int PictureWidth = 0; // the whole picture, as the header declares it
    int PictureHeight = 0;
    PictureRegion Region;       // where Decoded.Picture lies in the whole picture
    DecodedPicture Decoded;     // Region.Width x Region.Height pixels
    bool DecodedInFull = false; // the file's kind is not proven safe to decode in part
};

// Picks the region once the picture size is known (e.g. from the crop options). The region must
// lie inside the picture; an error is passed on as the decode's error.
using RegionChooser = std::function<Result<PictureRegion>(int pictureWidth, int pictureHeight)>;

// The same size limit and the same errors as DecodeJpegFile; warnings cover the rows decoded.
Result<JpegRegion> DecodeJpegRegion(const std::string& path, const RegionChooser& chooseRegion);

} // namespace vexlo
