// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "gallery/jpeg_facts_record.h"

namespace vellumark {

enum class ThumbnailState {
    kMissing,    // no thumbnail of that name
    kOutdated,   // not newer than its picture
    kWrongSize,  // does not fit the requested bounding box as a new one would
    kCurrent,    // newer than its picture and of the requested size: kept as it is
};

// The sizes read by earlier runs, and what this check adds for the next one: the sizes it read
// from files changed long enough ago (IsSettled against `run_start_ns`).
struct RememberedSizes {
    const JpegFactsRecord& record;
    std::int64_t run_start_ns = 0;
    std::vector<RememberedFacts>& learned;
    std::size_t near = 0;  // where the record's next search starts
};

// Decides from file times and headers alone, without decoding any pixels, whether the
// thumbnail made earlier can stay. The picture and its thumbnail are the files `name` in the
// two folders open as `pictures_folder` and `thumbnails_folder`: a run looks each name up from
// its folder, not along the whole path again. With `remembered`, a file whose status is what
// it was when its size was read is not opened.
ThumbnailState CheckThumbnail(int pictures_folder, int thumbnails_folder, const char* name,
                              int size, RememberedSizes* remembered = nullptr);

}  // namespace vellumark
