// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/accessible_checkbox.h"

#include "controls/mouse_only_checkbox.h"

namespace vellumark {

AccessibleCheckBox::AccessibleCheckBox(MouseOnlyCheckBox* box)
    : QAccessibleWidget(box, QAccessible::CheckBox) {}

MouseOnlyCheckBox* AccessibleCheckBox::box() const {
    return static_cast<MouseOnlyCheckBox*>(widget());
}

QAccessible::State AccessibleCheckBox::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = box()->isChecked();
    return state;
}

QString AccessibleCheckBox::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        // Some captions end in a space that leads on to the field beside them
        // ("Set Slide duration to "); a reader has no use for it.
        return box()->caption().trimmed();
    }
    return QAccessibleWidget::text(kind);
}

QStringList AccessibleCheckBox::actionNames() const {
    // A disabled box takes no clicks, so it offers no action either.
    if (!widget()->isEnabled()) return QAccessibleWidget::actionNames();
    return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleCheckBox::doAction(const QString& action) {
    if (widget()->isEnabled() && (action == toggleAction() || action == pressAction())) {
        box()->click();
        return;
    }
    QAccessibleWidget::doAction(action);
}

}  // namespace vellumark
