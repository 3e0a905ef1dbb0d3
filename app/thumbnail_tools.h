// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Thumbnails" menu button in the header band's free right end: "Make thumbnails..." and
// "Show pairs...". It only reads the window's state and hands results back through the hooks
// it is given; the window's designed controls stay where they are.

#include <QObject>

#include <functional>
#include <string>
#include <utility>

#include "core/file_list.h"

class QAction;
class QToolButton;
class QWidget;

namespace vellumark {

class ThumbnailsDialog;

struct ThumbnailToolsHooks {
    // The thumbnail and picture folder fields' texts, as paths.
    std::function<std::pair<std::string, std::string>()> folders;
    // The two file lists, paired by position.
    std::function<std::pair<FileList, FileList>()> pairs;
    // A thumbnails run into `thumbnails_folder` ended: list both folders again.
    std::function<void(const std::string& thumbnails_folder)> thumbnails_made;
};

class ThumbnailTools : public QObject {
    Q_OBJECT

public:
    ThumbnailTools(QWidget* window, ThumbnailToolsHooks hooks);

    QToolButton* Button() const { return button_; }
    // Opens the dialogs (window-modal, not waiting for them).
    ThumbnailsDialog* OpenMakeThumbnails();
    QWidget* OpenPairView();

private:
    QWidget* window_;
    ThumbnailToolsHooks hooks_;
    QToolButton* button_ = nullptr;
};

}  // namespace vellumark
