// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark {

enum class ThumbnailState {
    kMissing,    // no thumbnail of that name
    kOutdated,   // not newer than its picture
    kWrongSize,  // does not fit the requested bounding box as a new one would
    kCurrent,    // newer than its picture and of the requested size: kept as it is
};

// Decides from file times and headers alone, without decoding any pixels, whether the
// thumbnail made earlier can stay. The picture and its thumbnail are the files `name` in the
// two folders open as `pictures_folder` and `thumbnails_folder`: a run looks each name up from
// its folder, not along the whole path again.
ThumbnailState CheckThumbnail(int pictures_folder, int thumbnails_folder, const char* name,
                              int size);

}  // namespace vellumark
