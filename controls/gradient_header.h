// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace vellumark {

// A decorative band shaded from top to bottom, from light lavender (RGB D5D5FF) into the
// window's button-face colour, so that it fades into the window below it.
class GradientHeader : public QWidget {
    Q_OBJECT

public:
    explicit GradientHeader(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellumark
