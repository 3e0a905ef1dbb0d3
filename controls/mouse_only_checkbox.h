// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace vellumark {

// A check box that only the mouse can work. A click flips the state and then emits clicked()
// with the new state; setChecked() from code changes the mark and emits nothing, so code that
// sets states (restoring settings, keeping two boxes exclusive) never triggers a handler.
// The state shows as a small filled square, green when ticked and red when not; the caption
// wraps inside the box and changes colour while the mouse is over it. Assistive technologies
// are told of every change of state, whether by click or from code.
class MouseOnlyCheckBox : public QWidget {
    Q_OBJECT

public:
    enum class MarkerSide { Left, Right };

    explicit MouseOnlyCheckBox(QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    // Changes the mark only; emits no signal (assistive technologies are still told).
    void setChecked(bool checked);
    // Does what a mouse click does: flips the state, then emits clicked() with the new state.
    // For assistive technologies working the box; the keyboard still never reaches it.
    void click();

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    // Left: marker at the left edge, caption left-aligned after it. Right: the mirror image.
    void setMarkerSide(MarkerSide side);
    void setHoverCaptionColor(const QColor& color);

signals:
    // A mouse click flipped the state; `checked` is the new state.
    void clicked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void NotifyCheckedChanged();

    QString caption_;
    bool checked_ = false;
    bool pressed_ = false;
    bool hovered_ = false;
    MarkerSide side_ = MarkerSide::Left;
    QColor hover_caption_color_ = Qt::blue;
};

}  // namespace vellumark
