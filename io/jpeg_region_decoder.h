#pragma once
// Decoding only the part of a JPEG file that the crop window shows: the rows above it are skipped
// without the inverse DCT, the rows below it are never read, and only the columns around it are
// upsampled and converted. The pixels are those of a full decode (DecodeJpegFile) at that place,
// in the picture turned upright as DecodeJpegFile turns it.

#include "core/result.h"
#include "io/picture_loader.h"
#include "scaling/picture_region.h"

#include <functional>
#include <optional>
#include <string>

namespace vexlo {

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

// The same size limit and the same errors as DecodeJpegFile; warnings cover the rows decoded. A
// file damaged in the rows read or skipped is decoded in full and cut (DecodedInFull): partial
// decoding gives the full decode's pixels on sound data only.
Result<JpegRegion> DecodeJpegRegion(const std::string& path, const RegionChooser& chooseRegion);

// A part of a JPEG decoded at n/8 of its size (n below 8): a region of the picture as stored, at that
// scale, its pixels as stored (not yet turned upright), given row by row (RegionRowSink). The
// pixels are those of DecodeScaledJpegFile at that place.
struct ScaledJpegRegion {
    int PictureWidth = 0; // the whole picture upright, from the header and the Exif tag
    int PictureHeight = 0;
    int ScaleEighths = FullJpegScale;
    PictureRegion Region;   // the part decoded, of the stored picture decoded at the scale
    DecodedPicture Decoded; // its warning and orientation; the pixels went to the row sink
    int TurnUpright = 0;    // the orientation still to apply (exif_orientation.h)
    bool DecodedInFull = false;
};

// Takes the next row of a region, top to bottom: Region.Width pixels, valid during the call. The top
// byte of each pixel is undefined (no 0x00RRGGBB word): a sink reads the three channels alone.
using RegionRowSink = std::function<void(const RGB24* row)>;

struct ScaledRegionChoice {
    int ScaleEighths = FullJpegScale; // below FullJpegScale
    PictureRegion Region;             // inside the stored picture decoded at that scale
};

// Gets the upright picture size and the orientation that turns the stored picture upright; gives
// the scale and the stored region, or nothing to decode nothing (the result then holds only the
// picture size), or an error that is passed on. DecodeScaledJpegRegion also fails where the rows
// read or skipped hold damage (a warning of libjpeg's), after giving rows: the caller then decodes
// the whole picture, whose pixels partial decoding gives on sound data only.
using ScaledRegionChooser =
    std::function<Result<std::optional<ScaledRegionChoice>>(int pictureWidth, int pictureHeight, int turn)>;

Result<ScaledJpegRegion> DecodeScaledJpegRegion(const std::string& path,
                                                const ScaledRegionChooser& chooseRegion,
                                                const RegionRowSink& takeRow);

} // namespace vexlo
