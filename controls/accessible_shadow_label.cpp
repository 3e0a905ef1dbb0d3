// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/accessible_shadow_label.h"

#include "controls/shadow_label.h"

namespace vellumark {

// Presents a drawn label to assistive technologies as static text, reading the name from the label
// at each request.
AccessibleShadowLabel::AccessibleShadowLabel(ShadowLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText) {}

QString AccessibleShadowLabel::text(QAccessible::Text kind) const {
    // An accessible name set on the widget takes precedence over the shown text.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
        return static_cast<const ShadowLabel*>(widget())->text();
    return QAccessibleWidget::text(kind);
}

}  // namespace vellumark
