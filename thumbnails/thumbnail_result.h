// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What making one thumbnail gives, and the shape of the function that makes it: the run over a
// folder (make_thumbnails.h) is given that function, and so does without libvips itself.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "thumbnails/thumbnail_shape.h"

namespace vellumark {

// Why a picture gave no thumbnail.
enum class ThumbnailFailure {
    kNone,
    kUnreadable,     // the picture could not be opened
    kNotJpeg,        // empty, or some other kind of file under a JPEG name
    kTooManyPixels,  // over kMaxPicturePixels (kMaxProgressivePixels): refused before decoding
    kTooManyScans,   // a progressive JPEG of over kMaxProgressiveScans: refused before decoding
    kUndecodable,    // a JPEG that does not decode (truncated, damaged)
    kCannotWrite,    // the thumbnail could not be written into its folder
    kCancelled,      // the run was cancelled while the picture was being made; nothing written
};
std::string_view ToText(ThumbnailFailure failure);

// Larger pictures are refused from their header alone, so that a small file that claims to be
// huge (a decompression bomb) costs nothing. 200 million pixels is beyond any camera's picture.
inline constexpr std::int64_t kMaxPicturePixels = 200'000'000;
// A progressive JPEG is decoded whole into memory before it can be shrunk (about 3 bytes a
// pixel), so its limit keeps one picture under 150 MiB.
inline constexpr std::int64_t kMaxProgressivePixels = 50'000'000;
// Each scan of a progressive JPEG is a pass over the whole picture, however few bytes it takes
// in the file: a file of 500 KB with thousands of scans costs a decoder minutes. Encoders write
// about ten; a hundred is what libjpeg's own tools accept in a scan script.
inline constexpr int kMaxProgressiveScans = 100;

struct ThumbnailResult {
    ThumbnailFailure failure = ThumbnailFailure::kNone;
    std::string detail;  // the decoder's or the system's words, when there are any
};

// Prefix of the temporary files WriteThumbnail makes (hidden, and not named like a JPEG).
inline constexpr std::string_view kTemporaryThumbnailPrefix = ".vellumark-thumbnail-";

// Makes the thumbnail of the picture at its path as the thumbnails folder's file of that name
// (see WriteThumbnail in thumbnail_writer.h, the one there is).
using ThumbnailWriter = ThumbnailResult (*)(const std::string& picture_path,
                                            const std::string& thumbnails_folder,
                                            std::string_view name, ThumbnailShape shape,
                                            const std::atomic<bool>* cancel);

}  // namespace vellumark
