// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/drop_zones.h"

namespace vellumark {

// Both zones share one horizontal band, so their answers differ by height alone, and a point is in
// both when the zones overlap there.
DropTargets DropTargetsAt(const DropZoneLayout& layout, int x, int y) {
    const int band_left = layout.thumbnail_folder.left;
    // Left 10 and width 100 take x from 11 to 109.
    const bool in_band = band_left < x && x < band_left + layout.thumbnail_alias.width;
    const auto in_zone = [in_band, y](const ControlBox& folder, const ControlBox& alias) {
        return in_band && folder.top < y && y < alias.top + alias.height;
    };
    return {.thumbnails = in_zone(layout.thumbnail_folder, layout.thumbnail_alias),
            .pictures = in_zone(layout.picture_folder, layout.picture_alias)};
}

}  // namespace vellumark
