// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_freshness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "core/file_descriptor.h"
#include "gallery/jpeg_facts.h"

namespace vellumark {
namespace {

constexpr int kReadOnly = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool IsNewer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The longer side of the JPEG open as `fd` as its frame header gives it, read from its markers
// alone: a run with nothing to do reads one such header a picture, and opening each through
// the decoder cost it many times the rest of its work.
std::optional<int> LongerSide(int fd) {
    const std::optional<ImageSize> size = ReadJpegFactsOf(fd, {.size = true}).size;
    if (!size) return std::nullopt;
    return std::max(size->width, size->height);
}

}  // namespace

ThumbnailState CheckThumbnail(int pictures_folder, int thumbnails_folder, const char* name,
                              int size) {
    // Opened first and its facts read from the descriptor: one lookup of its name, not two.
    const FileDescriptor thumbnail(openat(thumbnails_folder, name, kReadOnly));
    struct stat thumbnail_status {};
    if (!thumbnail.is_open() || fstat(thumbnail.get(), &thumbnail_status) != 0 ||
        !S_ISREG(thumbnail_status.st_mode)) {
        return ThumbnailState::kMissing;
    }
    struct stat picture_status {};
    if (fstatat(pictures_folder, name, &picture_status, 0) != 0 ||
        !IsNewer(thumbnail_status.st_mtim, picture_status.st_mtim)) {
        return ThumbnailState::kOutdated;
    }

    const std::optional<int> longer = LongerSide(thumbnail.get());
    if (!longer || *longer > size) return ThumbnailState::kWrongSize;
    if (*longer == size) return ThumbnailState::kCurrent;
    // Smaller than the box: right only for a picture that small, which is never enlarged.
    const FileDescriptor picture(openat(pictures_folder, name, kReadOnly));
    if (!picture.is_open()) return ThumbnailState::kWrongSize;
    return LongerSide(picture.get()) == longer ? ThumbnailState::kCurrent
                                               : ThumbnailState::kWrongSize;
}

}  // namespace vellumark
