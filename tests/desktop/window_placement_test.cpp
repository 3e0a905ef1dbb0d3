// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/window_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/profile_text.h"

namespace vellumark {
namespace {

// The section's lines as a settings file holds them.
ProfileSnapshot Snapshot(const std::string& lines) {
    return ProfileSnapshot(profile::ReadSection("[TorvanZovuvu]\r\n" + lines, "TorvanZovuvu"));
}

constexpr FrameExtents kOpenboxFrame{.left = 1, .right = 1, .top = 20, .bottom = 5};
constexpr FrameExtents kNoFrameYet{};

TEST(WindowPlacementTest, AFrameIsKnownOnceItHasASideAndNoneBelowZero) {
    EXPECT_FALSE(IsFramed(kNoFrameYet));
    EXPECT_TRUE(IsFramed(kOpenboxFrame));
    EXPECT_TRUE(IsFramed({.top = 20}));
    // Read while the window manager was still framing the window: its frame window was one
    // pixel high around a client area 637 high.
    EXPECT_FALSE(IsFramed({.left = 0, .right = -543, .top = 0, .bottom = -636}));
    EXPECT_FALSE(IsFramed({.left = 1, .right = 1, .top = 20, .bottom = -1}));
}

TEST(WindowPlacementTest, StoredSidesThatDoNotReadAreLeftEmpty) {
    EXPECT_EQ(ReadStoredFrame(Snapshot("")), StoredFrame{});
    EXPECT_EQ(ReadStoredFrame(Snapshot("top=0x20\r\nleft=abc\r\nheight=\r\n")),
              (StoredFrame{.top = 32}));
    EXPECT_EQ(ReadStoredFrame(Snapshot("top=-5\r\nleft=$28\r\nwidth=546\r\nheight=637\r\n")),
              (StoredFrame{.top = -5, .left = 40, .width = 546, .height = 637}));
}

TEST(WindowPlacementTest, PositionOnlyWhenBothCornersAreStored) {
    struct Row {
        const char* what;
        StoredFrame stored;
        std::optional<FramePosition> position;
    };
    for (const Row& row : {
             Row{"first start", {}, std::nullopt},
             Row{"top only", {.top = 10}, std::nullopt},
             Row{"left only", {.left = 10}, std::nullopt},
             Row{"size only", {.width = 560, .height = 637}, std::nullopt},
             Row{"both", {.top = 10, .left = -20}, FramePosition{.left = -20, .top = 10}},
         }) {
        EXPECT_EQ(PlacementFor(row.stored, kOpenboxFrame).position, row.position) << row.what;
    }
}

TEST(WindowPlacementTest, ClientSizeIsTheDesignedOneUnlessAHeightIsStored) {
    // First start: the designed client area, whatever frame the window manager draws.
    for (const FrameExtents& frame : {kNoFrameYet, kOpenboxFrame}) {
        const WindowPlacement placement = PlacementFor({}, frame);
        EXPECT_EQ(placement.client_width, 544);
        EXPECT_EQ(placement.client_height, 612);
    }
    // A stored height is the outer height: the frame comes off once it is known. The stored
    // width never changes the client's.
    const StoredFrame stored{.top = 0, .left = 0, .width = 900, .height = 637};
    EXPECT_EQ(PlacementFor(stored, kOpenboxFrame).client_height, 612);
    EXPECT_EQ(PlacementFor(stored, kOpenboxFrame).client_width, 544);
    EXPECT_EQ(PlacementFor(stored, kNoFrameYet).client_height, 637);
    EXPECT_EQ(PlacementFor({.height = 10}, kOpenboxFrame).client_height, 0);
}

TEST(WindowPlacementTest, WhatIsSavedRestoresTheSameWindow) {
    // The width saved is the designed outer width, not the client's plus this frame (546).
    const WindowGeometry saved = FrameToStore(367, 193, 612, kOpenboxFrame);
    EXPECT_EQ(saved.top, 193);
    EXPECT_EQ(saved.left, 367);
    EXPECT_EQ(saved.width, 560);
    EXPECT_EQ(saved.height, 637);

    // Restored in the same frame, then saved again: nothing moves, run after run. Before the
    // frame is known the stored size is taken for the client's, and saved as such.
    for (const FrameExtents& frame : {kNoFrameYet, kOpenboxFrame}) {
        WindowGeometry geometry = saved;
        for (int run = 0; run < 20; ++run) {
            const WindowPlacement placement =
                PlacementFor({geometry.top, geometry.left, geometry.width, geometry.height}, frame);
            ASSERT_TRUE(placement.position);
            geometry = FrameToStore(placement.position->left, placement.position->top,
                                    placement.client_height, frame);
        }
        EXPECT_EQ(geometry.top, saved.top);
        EXPECT_EQ(geometry.left, saved.left);
        EXPECT_EQ(geometry.width, saved.width);
        EXPECT_EQ(geometry.height, saved.height);
    }
}

TEST(WindowPlacementTest, GeometryGoesToTheGeometryInputsOnly) {
    InputValues values = InitialInputValues();
    const InputValues before = values;
    StoreGeometry({.top = 1, .left = 2, .width = 3, .height = 4}, values);
    EXPECT_EQ(values[InputIndex("top")].number, 1);
    EXPECT_EQ(values[InputIndex("left")].number, 2);
    EXPECT_EQ(values[InputIndex("width")].number, 3);
    EXPECT_EQ(values[InputIndex("height")].number, 4);
    for (std::size_t i = InputIndex("thumb_folder"); i < values.size(); ++i) {
        EXPECT_EQ(values[i], before[i]) << kWindowInputs[i].key;
    }
}

}  // namespace
}  // namespace vellumark
