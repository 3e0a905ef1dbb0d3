// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_maker_module.h"
#include "core/build_settings.h"
#include "thumbnails/thumbnail_writer.h"

// The only symbol the module shows; everything else is hidden (see CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) const vellumark::ThumbnailMaker*
vellumark_thumbnail_maker() {
    // kVersion is a string literal, so its data ends with a zero byte.
    static const vellumark::ThumbnailMaker maker{vellumark::kThumbnailMakerLayout,
                                                 vellumark::build::kVersion.data(),
                                                 &vellumark::WriteThumbnail};
    return &maker;
}
