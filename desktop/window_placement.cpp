// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/window_placement.h"

#include <algorithm>
#include <initializer_list>

namespace vellumark {

StoredFrame ReadStoredFrame(const ProfileSnapshot& stored) {
    StoredFrame frame;
    for (const WindowInput& row : kWindowInputs) {
        if (row.kind != InputKind::kGeometry) continue;
        const std::optional<int> value = stored.FindInteger(row.key);
        if (row.side == &WindowGeometry::top) frame.top = value;
        if (row.side == &WindowGeometry::left) frame.left = value;
        if (row.side == &WindowGeometry::width) frame.width = value;
        if (row.side == &WindowGeometry::height) frame.height = value;
    }
    return frame;
}

bool IsFramed(const FrameExtents& frame) {
    const std::initializer_list<int> sides = {frame.left, frame.right, frame.top, frame.bottom};
    // A side below 0 is a frame read part way: while the window manager is still framing the
    // window, its frame window can be smaller than the client area, and a client height worked
    // out from that frame came out twice too tall.
    return std::all_of(sides.begin(), sides.end(), [](int side) { return side >= 0; }) &&
           std::any_of(sides.begin(), sides.end(), [](int side) { return side > 0; });
}

FramePosition FrameCorner(int client_left, int client_top, const FrameExtents& frame) {
    return {.left = client_left - frame.left, .top = client_top - frame.top};
}

WindowPlacement PlacementFor(const StoredFrame& stored, const FrameExtents& frame,
                             std::optional<FramePosition> placed) {
    WindowPlacement placement;
    if (stored.top && stored.left) {
        placement.position = FramePosition{.left = *stored.left, .top = *stored.top};
    } else if ((stored.top || stored.left) && placed) {
        placement.position = FramePosition{.left = stored.left.value_or(placed->left),
                                           .top = stored.top.value_or(placed->top)};
    }
    if (stored.height) {
        // A stored height smaller than the frame leaves no client area; the window's own
        // minimum takes over from there.
        placement.client_height = std::max(0, *stored.height - frame.top - frame.bottom);
    }
    return placement;
}

bool DependsOnFrame(const StoredFrame& stored) {
    return stored.top || stored.left || stored.height;
}

WindowGeometry FrameToStore(int frame_left, int frame_top, int client_height,
                            const FrameExtents& frame) {
    return {.top = frame_top,
            .left = frame_left,
            .width = kDesignedOuterWidth,
            .height = client_height + frame.top + frame.bottom};
}

WindowGeometry KeepStoredSides(const StoredFrame& stored, const WindowGeometry& current) {
    return {.top = stored.top.value_or(current.top),
            .left = stored.left.value_or(current.left),
            .width = current.width,
            .height = stored.height.value_or(current.height)};
}

void StoreGeometry(const WindowGeometry& geometry, InputValues& values) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        if (kWindowInputs[i].kind == InputKind::kGeometry) {
            values[i].number = geometry.*kWindowInputs[i].side;
        }
    }
}

}  // namespace vellumark
