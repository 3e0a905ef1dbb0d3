// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a thumbnail may be: the bounds every way of asking for thumbnails keeps to (the run
// refuses others, vellumark-thumbnails' options and the window's boxes allow no others) and
// the shape asked for when nobody says.

namespace vellumark {

// The longer side of the bounding box, in pixels; 8192 is already wider than any screen.
inline constexpr int kMinThumbnailSize = 1;
inline constexpr int kMaxThumbnailSize = 8192;
inline constexpr int kDefaultThumbnailSize = 160;

// JPEG quality, as libjpeg counts it.
inline constexpr int kMinThumbnailQuality = 1;
inline constexpr int kMaxThumbnailQuality = 100;
inline constexpr int kDefaultThumbnailQuality = 85;

struct ThumbnailShape {
    int size = kDefaultThumbnailSize;        // bounding box, in pixels, of the longer side
    int quality = kDefaultThumbnailQuality;  // JPEG quality
};

// Whether a run can make thumbnails of this size, and of this quality.
constexpr bool IsThumbnailSize(int size) {
    return size >= kMinThumbnailSize && size <= kMaxThumbnailSize;
}
constexpr bool IsThumbnailQuality(int quality) {
    return quality >= kMinThumbnailQuality && quality <= kMaxThumbnailQuality;
}

}  // namespace vellumark
