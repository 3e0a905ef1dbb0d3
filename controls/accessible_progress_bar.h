// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace vellumark {

class CaptionProgressBar;

// What assistive technologies see of a CaptionProgressBar: a progress bar named by its caption,
// whose value, minimum and maximum can be read (the bar never shows its value, but a reader
// may say it). The value cannot be set from outside.
class AccessibleProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleProgressBar(CaptionProgressBar* bar);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    // Name: the caption. Value: how far the bar is filled, in whole percent ("20%").
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    const CaptionProgressBar* bar() const;
};

}  // namespace vellumark
