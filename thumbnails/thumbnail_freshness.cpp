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
constexpr JpegFactsWanted kSize{.size = true};

// Judges an existing thumbnail by the cheapest evidence first: file status, then modification
// times, then its header, and the picture's header only when the thumbnail is smaller than the
// box. The first test that settles the answer returns.
bool IsNewer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::optional<int> LongerSideOf(const JpegFacts& facts) {
    if (!facts.size) return std::nullopt;
    return std::max(facts.size->width, facts.size->height);
}

// The longer side of the JPEG `name` in `folder` as its frame header gives it, read from its
// markers alone: a run with nothing to do reads one such header a picture, and opening each
// through the decoder cost it many times the rest of its work. `status` is the file's, taken
// before; from `remembered` while the file still has it.
std::optional<int> LongerSide(int folder, const char* name, const struct stat& status,
                              RememberedSizes* remembered) {
    if (remembered != nullptr && S_ISREG(status.st_mode)) {
        const FileSignature file = SignatureOf(status);
        if (const std::optional<JpegFacts> facts =
                remembered->record.Find(file, kSize, remembered->near)) {
            return LongerSideOf(*facts);
        }
    }
    const FileDescriptor file(openat(folder, name, kReadOnly));
    struct stat opened {};
    if (!file.is_open() || fstat(file.get(), &opened) != 0) return std::nullopt;
    // A read that failed tells nothing of the file, and is not remembered.
    const std::optional<JpegFacts> read = TryReadJpegFactsOf(file.get(), kSize);
    if (!read) return std::nullopt;
    const JpegFacts& facts = *read;
    // Remembered under the status of the file read, which the name may no longer give.
    if (remembered != nullptr && S_ISREG(opened.st_mode)) {
        const FileSignature opened_file = SignatureOf(opened);
        if (IsSettled(opened_file, remembered->run_start_ns))
            remembered->learned.push_back(Remember(opened_file, kSize, facts));
    }
    return LongerSideOf(facts);
}

}  // namespace

ThumbnailState CheckThumbnail(int pictures_folder, int thumbnails_folder, const char* name,
                              int size, RememberedSizes* remembered) {
    struct stat thumbnail_status {};
    if (fstatat(thumbnails_folder, name, &thumbnail_status, 0) != 0 ||
        !S_ISREG(thumbnail_status.st_mode)) {
        return ThumbnailState::kMissing;
    }
    struct stat picture_status {};
    if (fstatat(pictures_folder, name, &picture_status, 0) != 0 ||
        !IsNewer(thumbnail_status.st_mtim, picture_status.st_mtim)) {
        return ThumbnailState::kOutdated;
    }

    const std::optional<int> longer =
        LongerSide(thumbnails_folder, name, thumbnail_status, remembered);
    if (!longer || *longer > size) return ThumbnailState::kWrongSize;
    if (*longer == size) return ThumbnailState::kCurrent;
    // Smaller than the box: right only for a picture that small, which is never enlarged.
    return LongerSide(pictures_folder, name, picture_status, remembered) == longer
               ? ThumbnailState::kCurrent
               : ThumbnailState::kWrongSize;
}

}  // namespace vellumark
