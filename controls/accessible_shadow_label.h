// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

namespace vellumark {

class ShadowLabel;

// What assistive technologies see of a ShadowLabel: static text, named by the text it shows.
class AccessibleShadowLabel : public QAccessibleWidget {
public:
    explicit AccessibleShadowLabel(ShadowLabel* label);

    QString text(QAccessible::Text kind) const override;
};

}  // namespace vellumark
