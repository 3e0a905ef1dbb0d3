// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which file list takes the files dropped on the main window.

namespace vellumark {

// A control's rectangle in the window's client coordinates.
struct ControlBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The fields that bound the two drop zones: each zone runs from its folder field down to the
// bottom of its alias field, across the width of the thumbnail alias field from the thumbnail
// folder field's left edge.
struct DropZoneLayout {
    ControlBox thumbnail_folder;
    ControlBox thumbnail_alias;
    ControlBox picture_folder;
    ControlBox picture_alias;
};

struct DropTargets {
    bool thumbnails = false;
    bool pictures = false;

    bool operator==(const DropTargets&) const = default;
};

// The lists that files dropped at (x, y) replace; every bound is exclusive, and a point outside
// both zones replaces neither.
DropTargets DropTargetsAt(const DropZoneLayout& layout, int x, int y);

}  // namespace vellumark
