// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/gradient_header.h"

#include <QLinearGradient>
#include <QPainter>

namespace vellumark {

// Fills the whole widget with a vertical gradient that ends in the palette's window colour, read
// at each paint so that it follows palette changes.
GradientHeader::GradientHeader(QWidget* parent) : QWidget(parent) {}

void GradientHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient shading(0, 0, 0, height());
    shading.setColorAt(0, QColor(0xD5, 0xD5, 0xFF));
    shading.setColorAt(1, palette().color(QPalette::Window));
    painter.fillRect(rect(), shading);
}

}  // namespace vellumark
