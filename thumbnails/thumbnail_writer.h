// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One thumbnail made with libvips, and a JPEG's header read through it.

#include <atomic>
#include <string>
#include <string_view>

#include "thumbnails/thumbnail_result.h"
#include "thumbnails/thumbnail_shape.h"

namespace vellumark {

// Makes the thumbnail of `picture_path` as `thumbnails_folder`/`name`: shrunk to fit the
// bounding box (never enlarged), turned upright by its EXIF orientation, converted to sRGB,
// without metadata. It is written under a temporary hidden name in the same folder and renamed
// only when complete, so the real name never holds a partial file. Writes nothing else.
// `cancel`, when given and set, stops the decoding within moments (kCancelled). A
// ThumbnailWriter.
ThumbnailResult WriteThumbnail(const std::string& picture_path,
                               const std::string& thumbnails_folder, std::string_view name,
                               ThumbnailShape shape, const std::atomic<bool>* cancel = nullptr);

// Width and height of a JPEG file read from its header only, as it is stored (before any EXIF
// orientation), and that orientation (1 to 8; 1 when absent). False when it is no readable JPEG.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int orientation = 1;
};
bool ReadJpegHeader(const std::string& path, JpegHeader& header);

}  // namespace vellumark
