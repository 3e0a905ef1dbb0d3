// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace vellumark {

// A push button worked with the mouse only (it never takes the keyboard focus). Its face is
// shaded from light lavender (RGB D5D5FF) at the top to white, turns silver while the mouse is
// over it and grey while it is held down; a 1-pixel border in the button-face colour.
// Child widgets placed on it (such as a field) get their own clicks and do not press it.
class GradientButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit GradientButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace vellumark
