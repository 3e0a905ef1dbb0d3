// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/caption_progress_bar.h"

#include <QAccessible>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace vellumark {
namespace {

// Keeps a value inside a range and paints it as a shaded bar under a caption. The setters limit
// the value, ask for a repaint and tell assistive technologies what changed; painting reads the
// state through filledFraction() and changes none of it.
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kBorder(0xA0, 0xA0, 0xA0);

}  // namespace

CaptionProgressBar::CaptionProgressBar(QWidget* parent) : QWidget(parent) {}

void CaptionProgressBar::setRange(std::int64_t minimum, std::int64_t maximum) {
    // The minimum goes first because setMaximum() compares against it. That call only caps the
    // value from above, so setValue() then lifts one that is too low: with value 5 and a new range
    // of 10 to 20, it becomes 10.
    minimum_ = minimum;
    setMaximum(maximum);
    setValue(value_);
}

void CaptionProgressBar::setMaximum(std::int64_t maximum) {
    const std::int64_t old_value = value_;
    maximum_ = std::max(maximum, minimum_);
    value_ = std::min(value_, maximum_);
    update();
    if (value_ != old_value) NotifyValueChanged();
}

void CaptionProgressBar::setValue(std::int64_t value) {
    const std::int64_t old_value = value_;
    // std::clamp needs minimum_ <= maximum_, which setMaximum() ensures.
    value_ = std::clamp(value, minimum_, maximum_);
    update();
    if (value_ != old_value) NotifyValueChanged();
}

void CaptionProgressBar::setCaption(const QString& caption) {
    caption_ = caption;
    update();
    // The caption is the bar's accessible name.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void CaptionProgressBar::NotifyValueChanged() {
    QAccessibleValueChangeEvent event(this, QVariant::fromValue<qlonglong>(value_));
    QAccessible::updateAccessibility(&event);
}

double CaptionProgressBar::filledFraction() const {
    // An empty range counts as unfilled and would otherwise divide by zero.
    if (maximum_ <= minimum_) return 0.0;
    return static_cast<double>(value_ - minimum_) / static_cast<double>(maximum_ - minimum_);
}

void CaptionProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(inner, Qt::white);

    // The shading spans the whole bar, so the colour at the filled end tells how far it got.
    QLinearGradient shading(inner.left(), 0, inner.right(), 0);
    shading.setColorAt(0, kLime);
    shading.setColorAt(1, kRed);
    // Rounded down to whole pixels: a quarter of 198 is 49.5 and paints 49.
    const int filled_width = static_cast<int>(filledFraction() * inner.width());
    painter.fillRect(QRect(inner.left(), inner.top(), filled_width, inner.height()), shading);

    painter.setPen(kBorder);
    // The outline reaches one pixel past the rectangle's width and height, hence the smaller
    // rectangle.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, caption_);
}

}  // namespace vellumark
