// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/accessible_progress_bar.h"

#include "controls/caption_progress_bar.h"

namespace vellumark {

// Answers a screen reader's questions about a progress bar by reading the bar afresh on each call,
// so no copy can go stale. The value is given in two forms: text() words it as a percentage, while
// the numeric interface, which Qt reaches through interface_cast(), hands out the raw value and
// its limits.
AccessibleProgressBar::AccessibleProgressBar(CaptionProgressBar* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

const CaptionProgressBar* AccessibleProgressBar::bar() const {
    // The constructor accepts nothing but a CaptionProgressBar, so the cast holds.
    return static_cast<const CaptionProgressBar*>(widget());
}

void* AccessibleProgressBar::interface_cast(QAccessible::InterfaceType type) {
    // The result is a void pointer, so the step to the second base class has to be made here.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleProgressBar::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
}

QString AccessibleProgressBar::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return bar()->caption();
    // A value of 999 in a range of 0 to 1000 gives 99.9 and reads "99%".
    if (kind == QAccessible::Value) {
        // Whole percent, rounded down like Qt's own progress bar: 100% only once it is full.
        return QStringLiteral("%1%").arg(static_cast<int>(bar()->filledFraction() * 100.0));
    }
    return QAccessibleWidget::text(kind);
}

QVariant AccessibleProgressBar::currentValue() const {
    return QVariant::fromValue<qlonglong>(bar()->value());
}

void AccessibleProgressBar::setCurrentValue(const QVariant&) {
    // Only the work the bar reports on moves it.
}

QVariant AccessibleProgressBar::maximumValue() const {
    return QVariant::fromValue<qlonglong>(bar()->maximum());
}

QVariant AccessibleProgressBar::minimumValue() const {
    return QVariant::fromValue<qlonglong>(bar()->minimum());
}

QVariant AccessibleProgressBar::minimumStepSize() const {
    // The bar counts in whole numbers, so 1 is its smallest change.
    return QVariant::fromValue<qlonglong>(1);
}

}  // namespace vellumark
