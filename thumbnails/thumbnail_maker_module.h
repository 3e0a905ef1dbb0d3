// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The face of the thumbnail maker module (vellumark-thumbnail-maker.so): one C entry point that
// hands out the maker's functions. The window program loads it when thumbnails are first made,
// so that libvips and its libraries stay out of its start-up. Program and module come from the
// same build; the version and layout checks only turn a stray older module into a clear refusal.

#include <atomic>

#include "thumbnails/make_thumbnails.h"

namespace vellumark {

// Raised whenever ThumbnailMaker changes shape.
inline constexpr int kThumbnailMakerLayout = 1;

struct ThumbnailMaker {
    int layout = kThumbnailMakerLayout;
    const char* version = nullptr;  // the version of the build the module comes from
    ThumbnailReport (*make_thumbnails)(const ThumbnailRequest& request,
                                       const ThumbnailProgress& progress,
                                       const std::atomic<bool>* cancel) = nullptr;
};

inline constexpr char kThumbnailMakerEntryPoint[] = "vellumark_thumbnail_maker";
inline constexpr char kThumbnailMakerFileName[] = "vellumark-thumbnail-maker.so";
using ThumbnailMakerEntry = const ThumbnailMaker* (*)();

}  // namespace vellumark
