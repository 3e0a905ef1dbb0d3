// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QRect>

#include "desktop/window_placement.h"
#include "settings/window_inputs.h"

class QTimer;
class QWidget;

namespace vellumark {

// Puts a top-level window where a stored outer frame says, and tells what to store of it. The
// window manager draws the frame, and its size is known only once it has framed the window: the
// window is placed before it is shown in the frame known so far (none), and again once the
// frame is known.
class StoredFramePlacer : public QObject {
    Q_OBJECT

public:
    // Watches `window`, which must outlive this object (make it the window's child).
    explicit StoredFramePlacer(QWidget& window);

    // Places the window for `stored`; called before the window is shown.
    void Restore(const StoredFrame& stored);

    // The outer frame to store: the window's own, or while the window still waits to be placed
    // in its real frame, the stored sides it was given.
    WindowGeometry FrameToStore() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window manager's frame around the client area; empty until it is known.
    FrameExtents CurrentFrame() const;
    void Place();
    void WatchForFrame();

    QWidget& window_;
    StoredFrame stored_;
    QTimer* frame_watch_ = nullptr;
    int frame_checks_left_ = 0;
    bool placed_in_frame_ = false;
};

}  // namespace vellumark
