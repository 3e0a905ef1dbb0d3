#pragma once

// The main window's outer frame as the settings file keeps it, and where the window goes to
// land on a stored frame.

#include "settings/window_inputs.h"

namespace vellumark {

// The frame the geometry inputs of `values` hold.
WindowGeometry StoredGeometry(const InputValues& values);

// Puts `geometry` into the geometry inputs of `values`.
void StoreGeometry(const WindowGeometry& geometry, InputValues& values);

// What the window is told: its frame's top-left corner, and the size of its client area.
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int client_width = 0;
    int client_height = 0;

    bool operator==(const WindowPlacement&) const = default;
};

// The placement that gives the outer frame `outer`, for a frame that adds `frame_width` and
// `frame_height` to the client area (both 0 until the window manager has framed the window).
WindowPlacement PlacementFor(const WindowGeometry& outer, int frame_width, int frame_height);

}  // namespace vellumark
