// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's outer frame as the settings file keeps it, and where the window goes to
// land on a stored frame. The window manager draws the frame: its size is known only once the
// window has been framed, so a placement is worked out again when it becomes known.

#include <optional>

#include "settings/profile_settings.h"
#include "settings/window_inputs.h"

namespace vellumark {

// The client area as designed; only its height may change.
inline constexpr int kDesignedClientWidth = 544;
inline constexpr int kDesignedClientHeight = 612;
// The outer width the settings file keeps: the designed client width in its designed frame. The
// client width is fixed, so this is what every save writes, whatever frame the window manager
// draws around it.
inline constexpr int kDesignedOuterWidth = 560;

// The sides of the frame the settings file holds; a side that is missing or does not read as a
// number is empty.
struct StoredFrame {
    std::optional<int> top = std::nullopt;
    std::optional<int> left = std::nullopt;
    std::optional<int> width = std::nullopt;
    std::optional<int> height = std::nullopt;

    bool operator==(const StoredFrame&) const = default;
};

// The frame's sides from one reading of the settings file.
StoredFrame ReadStoredFrame(const ProfileSnapshot& stored);

// The window manager's frame around the client area, in pixels (0 until it is known).
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// Where the frame's top-left corner goes.
struct FramePosition {
    int left = 0;
    int top = 0;

    bool operator==(const FramePosition&) const = default;
};

// Whether the window manager has drawn a frame: all sides 0 until it is known, and none below 0
// once it is.
bool IsFramed(const FrameExtents& frame);

// The frame's top-left corner for a client area whose top-left corner is at (`client_left`,
// `client_top`).
FramePosition FrameCorner(int client_left, int client_top, const FrameExtents& frame);

// What the window is told: where its frame goes (empty: wherever the window manager places new
// windows), and the size of its client area.
struct WindowPlacement {
    std::optional<FramePosition> position;
    int client_width = kDesignedClientWidth;
    int client_height = kDesignedClientHeight;

    bool operator==(const WindowPlacement&) const = default;
};

// The placement that restores `stored` in a frame of `frame`. The position: the stored corner
// when both top and left are stored; when only one is, that one with the other side of `placed`
// (where the window manager put the frame, known only once it has), else none. The client
// height: the stored outer height less the frame, or the designed height when none is stored.
// The width is always the designed one.
WindowPlacement PlacementFor(const StoredFrame& stored, const FrameExtents& frame,
                             std::optional<FramePosition> placed = std::nullopt);

// Whether the placement changes once the frame is known: a stored height, or a stored side.
bool DependsOnFrame(const StoredFrame& stored);

// What the settings file keeps of a window whose frame's top-left corner is at (`frame_left`,
// `frame_top`) and whose client area is `client_height` high in a frame of `frame`.
WindowGeometry FrameToStore(int frame_left, int frame_top, int client_height,
                            const FrameExtents& frame);

// What to save while the window still waits to be placed in its real frame: the stored sides as
// they were read, `current` for the others; so a run ended early saves what it was given.
WindowGeometry KeepStoredSides(const StoredFrame& stored, const WindowGeometry& current);

// Puts `geometry` into the geometry inputs of `values`.
void StoreGeometry(const WindowGeometry& geometry, InputValues& values);

}  // namespace vellumark
