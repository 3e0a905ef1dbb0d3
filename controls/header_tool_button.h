// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>

class QToolButton;
class QWidget;

namespace vellumark {

// What a header tool button shows, and tells assistive technologies.
struct HeaderToolButtonText {
    QString object_name;
    QString caption;
    QString accessible_name;
    // Also its tool tip.
    QString description;
};

// A small tool button on the window's header band, at `geometry`. Like the window's other
// buttons it is worked with the mouse: it takes no keyboard focus, so the designed keyboard
// order of the fields stays as it is.
QToolButton* MakeHeaderToolButton(QWidget* window, const HeaderToolButtonText& text,
                                  const QRect& geometry);

}  // namespace vellumark
