// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/shadow_label.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace vellumark {
namespace {

// Draws the text twice, first grey and shifted, then black on top, in a widget sized to hold both.
// New text and font changes both go through FitToText(), so the size follows whichever changed
// last.
constexpr int kShadowOffset = 2;

}  // namespace

ShadowLabel::ShadowLabel(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to whatever lies beneath the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShadowLabel::setText(const QString& text) {
    text_ = text;
    FitToText();
    update();
    // The text is the label's accessible name.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::gray);
    painter.drawText(rect().translated(kShadowOffset, kShadowOffset), Qt::AlignLeft | Qt::AlignTop,
                     text_);
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
}

void ShadowLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitToText();
}

void ShadowLabel::FitToText() {
    const QFontMetrics metrics(font());
    // Text 50 wide in a font 13 high gives 53 by 15: the shadow's 2 pixels each way and one spare
    // column.
    resize(metrics.horizontalAdvance(text_) + kShadowOffset + 1, metrics.height() + kShadowOffset);
}

}  // namespace vellumark
