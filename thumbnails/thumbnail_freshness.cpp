// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_freshness.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "gallery/jpeg_facts.h"

namespace vellumark {
namespace {

bool IsNewer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The longer side of the JPEG at `path` as its frame header gives it, read from its markers
// alone: a run with nothing to do reads one such header a picture, and opening each through
// the decoder cost it many times the rest of its work.
std::optional<int> LongerSide(const std::string& path) {
    const std::optional<ImageSize> size = ReadJpegFacts(path, {.size = true}).size;
    if (!size) return std::nullopt;
    return std::max(size->width, size->height);
}

}  // namespace

ThumbnailState CheckThumbnail(const std::string& picture_path, const std::string& thumbnail_path,
                              int size) {
    struct stat thumbnail_status {};
    if (stat(thumbnail_path.c_str(), &thumbnail_status) != 0 || !S_ISREG(thumbnail_status.st_mode))
        return ThumbnailState::kMissing;
    struct stat picture_status {};
    if (stat(picture_path.c_str(), &picture_status) != 0 ||
        !IsNewer(thumbnail_status.st_mtim, picture_status.st_mtim)) {
        return ThumbnailState::kOutdated;
    }

    const std::optional<int> longer = LongerSide(thumbnail_path);
    if (!longer || *longer > size) return ThumbnailState::kWrongSize;
    if (*longer == size) return ThumbnailState::kCurrent;
    // Smaller than the box: right only for a picture that small, which is never enlarged.
    return LongerSide(picture_path) == longer ? ThumbnailState::kCurrent
                                              : ThumbnailState::kWrongSize;
}

}  // namespace vellumark
