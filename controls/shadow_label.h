// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

namespace vellumark {

// A one-line caption drawn over a grey drop shadow; it sizes itself to its text.
class ShadowLabel : public QWidget {
    Q_OBJECT

public:
    explicit ShadowLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    QString text_;
};

}  // namespace vellumark
