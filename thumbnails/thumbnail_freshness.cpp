// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_freshness.h"

#include <sys/stat.h>

#include <algorithm>

#include "thumbnails/thumbnail_writer.h"

namespace vellumark {
namespace {

// Judges an existing thumbnail by the cheapest evidence first: file status, then modification
// times, then its header, and the picture's header only when the thumbnail is smaller than the
// box. The first test that settles the answer returns.
bool IsNewer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

ThumbnailState CheckThumbnail(const std::string& picture_path, const std::string& thumbnail_path,
                              int size) {
    struct stat thumbnail_status {};
    if (stat(thumbnail_path.c_str(), &thumbnail_status) != 0 || !S_ISREG(thumbnail_status.st_mode))
        return ThumbnailState::kMissing;
    struct stat picture_status {};
    // Equal times count as outdated, since the picture may have been saved last within the same
    // tick; so does a picture whose status cannot be read.
    if (stat(picture_path.c_str(), &picture_status) != 0 ||
        !IsNewer(thumbnail_status.st_mtim, picture_status.st_mtim)) {
        return ThumbnailState::kOutdated;
    }

    JpegHeader thumbnail;
    if (!ReadJpegHeader(thumbnail_path, thumbnail)) return ThumbnailState::kWrongSize;
    const int longer = std::max(thumbnail.width, thumbnail.height);
    if (longer == size) return ThumbnailState::kCurrent;
    if (longer > size) return ThumbnailState::kWrongSize;
    // Smaller than the box: right only for a picture that small, which is never enlarged.
    JpegHeader picture;
    if (!ReadJpegHeader(picture_path, picture)) return ThumbnailState::kWrongSize;
    // Longer sides are compared because an EXIF turn swaps width and height: at size 160, a 90 x
    // 120 thumbnail of a picture stored as 120 x 90 is current.
    return std::max(picture.width, picture.height) == longer ? ThumbnailState::kCurrent
                                                             : ThumbnailState::kWrongSize;
}

}  // namespace vellumark
