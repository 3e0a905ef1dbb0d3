// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/mouse_only_checkbox.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

namespace vellumark {
namespace {

// Paints and works a two-state box by hand on a plain QWidget. Setters and hover handlers store
// the new state and ask for a repaint with update(), and paintEvent() derives what it draws from
// that state. A left press followed by a left release inside the box ends in click(), the one
// place that emits clicked(). Both click() and setChecked() report to assistive technologies
// through NotifyCheckedChanged().
constexpr int kMarkerSize = 9;
constexpr int kCaptionGap = 3;  // between the marker and the caption

const QColor kTickedColor(0, 176, 0);
const QColor kUntickedColor(224, 0, 0);

}  // namespace

MouseOnlyCheckBox::MouseOnlyCheckBox(QWidget* parent) : QWidget(parent) {
    // Worked with the mouse only: no focus, so neither Tab nor Space ever reaches it.
    setFocusPolicy(Qt::NoFocus);
}

void MouseOnlyCheckBox::setChecked(bool checked) {
    // Setting the state the box already has must not announce a change that did not happen.
    if (checked_ == checked) return;
    checked_ = checked;
    update();
    NotifyCheckedChanged();
}

void MouseOnlyCheckBox::click() {
    checked_ = !checked_;
    update();
    // The new state is stored and announced before the signal goes out, so a handler that calls
    // setChecked() on this box starts from a settled state.
    NotifyCheckedChanged();
    emit clicked(checked_);
}

void MouseOnlyCheckBox::NotifyCheckedChanged() {
    QAccessible::State changed;
    // The flags say which states changed, not their new values, so this is true even when the box
    // has just been unticked.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void MouseOnlyCheckBox::setCaption(const QString& caption) {
    caption_ = caption;
    update();
    // The caption is the box's accessible name.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void MouseOnlyCheckBox::setMarkerSide(MarkerSide side) {
    side_ = side;
    update();
}

void MouseOnlyCheckBox::setHoverCaptionColor(const QColor& color) {
    hover_caption_color_ = color;
    update();
}

void MouseOnlyCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int marker_top = (height() - kMarkerSize) / 2;
    const int marker_left = side_ == MarkerSide::Left ? 0 : width() - kMarkerSize;
    const QRect marker(marker_left, marker_top, kMarkerSize, kMarkerSize);
    const QColor fill = checked_ ? kTickedColor : kUntickedColor;
    painter.fillRect(marker, fill);
    painter.setPen(fill.darker(150));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so 9 is cut to 8 to
    // keep the border on the marker's own edge.
    painter.drawRect(marker.adjusted(0, 0, -1, -1));

    const int caption_indent = kMarkerSize + kCaptionGap;
    QRect caption_area = rect();
    int alignment = Qt::AlignVCenter | Qt::TextWordWrap;
    // In a box 100 wide, a left marker leaves the caption columns 12 to 99; a right marker takes
    // columns 91 to 99 and leaves the caption 0 to 87.
    if (side_ == MarkerSide::Left) {
        caption_area.setLeft(caption_indent);
        alignment |= Qt::AlignLeft;
    } else {
        caption_area.setWidth(width() - caption_indent);
        alignment |= Qt::AlignRight;
    }
    painter.setPen(hovered_ ? hover_caption_color_ : palette().color(QPalette::WindowText));
    painter.drawText(caption_area, alignment, caption_);
}

void MouseOnlyCheckBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
}

void MouseOnlyCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    // Cleared before the position is tested, so a cancelled click leaves no press behind for a
    // later release.
    pressed_ = false;
    // Like any button: letting go outside the box cancels the click.
    if (!rect().contains(event->position().toPoint())) return;
    click();
}

void MouseOnlyCheckBox::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void MouseOnlyCheckBox::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

}  // namespace vellumark
