// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stored_frame_placer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/x11_frame_extents.h"

namespace vellumark {
namespace {

// How often, and how long, to look whether the window manager has framed the window.
constexpr int kFrameCheckMilliseconds = 25;
constexpr int kFrameChecks = 400;

}  // namespace

StoredFramePlacer::StoredFramePlacer(QWidget& window) : QObject(&window), window_(window) {
    window_.installEventFilter(this);
}

void StoredFramePlacer::Restore(const StoredFrame& stored) {
    stored_ = stored;
    placed_in_frame_ = false;
    Place();
}

WindowGeometry StoredFramePlacer::FrameToStore() const {
    const FrameExtents frame = CurrentFrame();
    const QRect client = window_.geometry();
    const FramePosition corner = FrameCorner(client.left(), client.top(), frame);
    const WindowGeometry shown =
        vellumark::FrameToStore(corner.left, corner.top, client.height(), frame);
    const bool awaiting_frame = DependsOnFrame(stored_) && !placed_in_frame_;
    return awaiting_frame ? KeepStoredSides(stored_, shown) : shown;
}

bool StoredFramePlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show && frame_watch_ == nullptr) {
        WatchForFrame();
    }
    return QObject::eventFilter(watched, event);
}

FrameExtents StoredFramePlacer::CurrentFrame() const {
    if (const QWindow* handle = window_.windowHandle()) {
        if (const auto announced = AnnouncedFrameExtents(*handle)) return *announced;
    }
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    return {.left = client.left() - frame.left(),
            .right = frame.right() - client.right(),
            .top = client.top() - frame.top(),
            .bottom = frame.bottom() - client.bottom()};
}

void StoredFramePlacer::Place() {
    const FrameExtents frame = CurrentFrame();
    const bool framed = IsFramed(frame);
    std::optional<FramePosition> placed;
    if (framed) placed = FrameCorner(window_.geometry().left(), window_.geometry().top(), frame);
    const WindowPlacement placement = PlacementFor(stored_, frame, placed);
    const QSize client_size(placement.client_width, placement.client_height);
    // Without a stored position the window is never moved, so the window manager places it as
    // any new window.
    if (framed && placement.position) {
        // The client area itself is placed: the frame is known here, perhaps not to Qt.
        window_.setGeometry(QRect(
            QPoint(placement.position->left + frame.left, placement.position->top + frame.top),
            client_size));
        return;
    }
    // Before the window is framed, the window manager puts the frame's corner where it is asked.
    if (!framed && placement.position) {
        window_.winId();  // makes the native window, whose frame position is set
        window_.windowHandle()->setFramePosition(
            QPoint(placement.position->left, placement.position->top));
    }
    window_.resize(client_size);
}

void StoredFramePlacer::WatchForFrame() {
    if (!DependsOnFrame(stored_)) return;
    frame_watch_ = new QTimer(this);
    frame_checks_left_ = kFrameChecks;
    connect(frame_watch_, &QTimer::timeout, this, [this] {
        const bool framed = IsFramed(CurrentFrame());
        if (framed) Place();
        // A window manager that draws no frame never gives one: nothing to correct then.
        if (framed || --frame_checks_left_ <= 0) {
            frame_watch_->stop();
            placed_in_frame_ = true;
        }
    });
    frame_watch_->start(kFrameCheckMilliseconds);
}

}  // namespace vellumark
