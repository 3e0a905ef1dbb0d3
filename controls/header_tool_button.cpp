// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/header_tool_button.h"

#include <QToolButton>

namespace vellumark {

// Builds the button as a child of `window`, so Qt deletes it with the window and the returned
// pointer owns nothing; the geometry is in the window's own coordinates, outside any layout.
QToolButton* MakeHeaderToolButton(QWidget* window, const HeaderToolButtonText& text,
                                  const QRect& geometry) {
    auto* button = new QToolButton(window);
    button->setObjectName(text.object_name);
    button->setText(text.caption);
    button->setAccessibleName(text.accessible_name);
    button->setAccessibleDescription(text.description);
    button->setToolTip(text.description);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace vellumark
