// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark {

enum class ThumbnailState {
    kMissing,    // no thumbnail of that name
    kOutdated,   // not newer than its picture
    kWrongSize,  // does not fit the requested bounding box as a new one would
    kCurrent,    // newer than its picture and of the requested size: kept as it is
};

// Decides from file times and headers alone, without decoding any pixels, whether the
// thumbnail made earlier can stay.
ThumbnailState CheckThumbnail(const std::string& picture_path, const std::string& thumbnail_path,
                              int size);

}  // namespace vellumark
