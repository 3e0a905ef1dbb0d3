// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "desktop/window_placement.h"

class QWindow;

namespace vellumark {

// The frame the X11 window manager says it draws around `window` (_NET_FRAME_EXTENTS), asked of
// the X server at each call. Empty when the program does not run on X11, or the window manager
// has not framed the window (or does not say).
//
// Qt keeps the first answer it gets until the window is next reconfigured: asked before the
// window manager has framed the window, it goes on saying "no frame" for a window that the
// window manager leaves where it stands.
std::optional<FrameExtents> AnnouncedFrameExtents(const QWindow& window);

}  // namespace vellumark
