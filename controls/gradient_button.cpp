// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/gradient_button.h"

#include <QLinearGradient>
#include <QPainter>

namespace vellumark {
namespace {

// Paints a push button in one of three faces, chosen afresh at each repaint from whether it is
// held down or under the mouse. Clicking and the pressed state come from QAbstractButton; this
// code adds the drawing and the repaints that hover needs.
const QColor kFaceTop(0xD5, 0xD5, 0xFF);
const QColor kFaceBottom(Qt::white);
const QColor kHoverFace(0xC0, 0xC0, 0xC0);  // silver
const QColor kDownFace(0x80, 0x80, 0x80);   // grey

}  // namespace

GradientButton::GradientButton(QWidget* parent) : QAbstractButton(parent) {
    // Without focus, a click leaves the keyboard in the field being edited.
    setFocusPolicy(Qt::NoFocus);
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect face = rect().adjusted(1, 1, -1, -1);
    // Tested before hover, because a held button normally has the mouse over it too.
    if (isDown()) {
        painter.fillRect(face, kDownFace);
    } else if (underMouse()) {
        painter.fillRect(face, kHoverFace);
    } else {
        QLinearGradient shading(0, face.top(), 0, face.bottom());
        shading.setColorAt(0, kFaceTop);
        shading.setColorAt(1, kFaceBottom);
        painter.fillRect(face, shading);
    }
    // Read from the palette at each paint, so a palette change shows at the next one.
    painter.setPen(palette().color(QPalette::Button));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(face, Qt::AlignCenter, text());
}

// Hover changes the face, so repaint on entering and leaving.
void GradientButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void GradientButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

}  // namespace vellumark
