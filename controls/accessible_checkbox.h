// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

namespace vellumark {

class MouseOnlyCheckBox;

// What assistive technologies see of a MouseOnlyCheckBox: a check box named by its caption,
// with its checked state. Its action works the box the way a mouse click does (flip, then
// clicked() with the new state); the box still never takes the keyboard focus.
class AccessibleCheckBox : public QAccessibleWidget {
public:
    explicit AccessibleCheckBox(MouseOnlyCheckBox* box);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    MouseOnlyCheckBox* box() const;
};

}  // namespace vellumark
