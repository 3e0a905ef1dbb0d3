// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The face of the thumbnail maker module (vellumark-thumbnail-maker.so): one C entry point that
// hands out the maker's functions. The window program and vellumark-thumbnails load it when a
// thumbnail is first to be made, so that libvips and its libraries stay out of their start-up
// and out of a run with nothing to make. Program and module come from the same build; the
// version and layout checks only turn a stray older module into a clear refusal.

#include "thumbnails/thumbnail_result.h"

namespace vellumark {

// Raised whenever ThumbnailMaker changes shape.
inline constexpr int kThumbnailMakerLayout = 2;

struct ThumbnailMaker {
    int layout = kThumbnailMakerLayout;
    const char* version = nullptr;  // the version of the build the module comes from
    ThumbnailWriter write_thumbnail = nullptr;
};

// The libvips home the programs give the maker (KeepLibvipsModulesOut): a folder that never
// exists, so that no module is found under it.
inline constexpr char kVipsHomeWithoutModules[] = "/nonexistent";

inline constexpr char kThumbnailMakerEntryPoint[] = "vellumark_thumbnail_maker";
inline constexpr char kThumbnailMakerFileName[] = "vellumark-thumbnail-maker.so";
using ThumbnailMakerEntry = const ThumbnailMaker* (*)();

}  // namespace vellumark
