// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/drop_zones.h"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// The main window's fields: folder fields 444 wide, the thumbnail alias field 524 wide.
constexpr DropZoneLayout kLayout = {
    .thumbnail_folder = {.left = 8, .top = 48, .width = 444, .height = 18},
    .thumbnail_alias = {.left = 8, .top = 76, .width = 524, .height = 21},
    .picture_folder = {.left = 8, .top = 119, .width = 444, .height = 18},
    .picture_alias = {.left = 8, .top = 145, .width = 529, .height = 21},
};

TEST(DropZonesTest, PointsFallInTheirZoneWithEveryBoundExclusive) {
    struct Row {
        int x, y;
        DropTargets targets;
    };
    constexpr DropTargets kNone{};
    constexpr DropTargets kThumbnails{.thumbnails = true};
    constexpr DropTargets kPictures{.pictures = true};
    for (const Row& row : {
             Row{100, 60, kThumbnails},  // on the folder field
             Row{500, 90, kThumbnails},  // the alias field is wider than the folder field
             Row{9, 49, kThumbnails},    // just inside the corner
             Row{8, 60, kNone},          // left edge
             Row{532, 60, kNone},        // right edge: left + alias width
             Row{100, 48, kNone},        // top edge
             Row{100, 97, kNone},        // bottom of the alias field
             Row{100, 110, kNone},       // between the zones
             Row{100, 130, kPictures},
             Row{531, 165, kPictures},
             Row{533, 160, kNone},  // the wider picture alias field does not widen the zone
             Row{100, 166, kNone},
             Row{100, 300, kNone},
         }) {
        EXPECT_EQ(DropTargetsAt(kLayout, row.x, row.y), row.targets) << row.x << "," << row.y;
    }
}

TEST(DropZonesTest, OverlappingZonesBothTakeTheFiles) {
    DropZoneLayout layout = kLayout;
    layout.picture_folder.top = 80;
    EXPECT_EQ(DropTargetsAt(layout, 100, 90), (DropTargets{.thumbnails = true, .pictures = true}));
}

}  // namespace
}  // namespace vellumark
