// SPDX-License-Identifier: GPL-3.0-or-later
// What the thumbnail runs tell about themselves, and where a new thumbnails folder goes: kept
// apart from the makers so that the windows can show a report without linking libvips.
#include <string>

#include "thumbnails/make_thumbnails.h"
#include "thumbnails/thumbnail_result.h"
#include "thumbnails/thumbnail_shape.h"

namespace vellumark {
namespace {

// Both ends are allowed values: "size" with 1 and 8192 gives "the size must be a whole number from
// 1 to 8192".
std::string RangeText(std::string_view what, int least, int most) {
    return "the " + std::string(what) + " must be a whole number from " + std::to_string(least) +
           " to " + std::to_string(most);
}

}  // namespace

// The view returned points at a string literal or at a static string, so it stays valid after the
// call and the caller has nothing to free.
std::string_view ToText(ThumbnailRunProblem problem) {
    switch (problem) {
        case ThumbnailRunProblem::kNone:
            return "no problem";
        case ThumbnailRunProblem::kBadSize: {
            // Static, because the view returned would dangle if it pointed at a local string. It
            // is built on the first call that needs it, from the same constants IsThumbnailSize
            // checks, so text and check cannot drift apart.
            static const std::string text = RangeText("size", kMinThumbnailSize, kMaxThumbnailSize);
            return text;
        }
        case ThumbnailRunProblem::kBadQuality: {
            static const std::string text =
                RangeText("quality", kMinThumbnailQuality, kMaxThumbnailQuality);
            return text;
        }
        case ThumbnailRunProblem::kNoPicturesFolder:
            return "the pictures folder does not exist";
        case ThumbnailRunProblem::kPicturesFolderUnreadable:
            return "the pictures folder can't be read";
        case ThumbnailRunProblem::kThumbnailsFolderUnreadable:
            return "the thumbnails folder can't be read";
        case ThumbnailRunProblem::kCannotMakeThumbnailsFolder:
            return "the thumbnails folder does not exist and cannot be made";
        case ThumbnailRunProblem::kSameFolder:
            return "the thumbnails folder is the pictures folder";
        case ThumbnailRunProblem::kNoThumbnailMaker:
            return "the thumbnail maker cannot be loaded";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an int.
    return "unknown problem";
}

std::string ThumbnailsFolderBeside(std::string_view pictures_folder) {
    // Stopping at one character keeps the root: "/photos/trip//" becomes "/photos/trip", while
    // "//" becomes "/" and not an empty path.
    while (pictures_folder.size() > 1 && pictures_folder.ends_with('/'))
        pictures_folder.remove_suffix(1);
    // The root has no name to extend and no folder beside it; the general rule would give
    // "/-thumbnails".
    if (pictures_folder == "/") return "/thumbnails";
    return std::string(pictures_folder) + "-thumbnails";
}

std::string_view ToText(ThumbnailFailure failure) {
    switch (failure) {
        case ThumbnailFailure::kNone:
            // kNone is the failure value of a thumbnail that succeeded, so it reads as a success.
            return "made";
        case ThumbnailFailure::kUnreadable:
            return "cannot be read";
        case ThumbnailFailure::kNotJpeg:
            return "not a JPEG file";
        case ThumbnailFailure::kTooManyPixels:
            return "too many pixels";
        case ThumbnailFailure::kTooManyScans:
            return "too many progressive scans";
        case ThumbnailFailure::kUndecodable:
            return "damaged JPEG file";
        case ThumbnailFailure::kCannotWrite:
            return "thumbnail cannot be written";
        case ThumbnailFailure::kCancelled:
            return "cancelled";
    }
    return "unknown failure";
}

}  // namespace vellumark
