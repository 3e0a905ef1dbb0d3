#include "controls/field_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>

namespace vellumark {
namespace {

const QColor kFocusColor(0xCA, 0xFF, 0xCA);
const QColor kHoverColor(0xFF, 0xFF, 0xB7);

bool IsNumericCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
}

}  // namespace

FieldEdit::FieldEdit(QWidget* parent)
    : QLineEdit(parent), resting_color_(palette().color(QPalette::Base)) {}

void FieldEdit::setRestingColor(const QColor& color) {
    resting_color_ = color;
    UpdateBackground();
}

QString FieldEdit::TidyNumericText(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("0");
    qsizetype keep = 0;
    while (keep < text.size() && IsNumericCharacter(text[keep]))
        ++keep;
    return text.left(keep);
}

void FieldEdit::keyPressEvent(QKeyEvent* event) {
    if (numeric_) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            Tidy();
        } else if (const QString typed = event->text();
                   !typed.isEmpty() && typed[0].isPrint() && !IsNumericCharacter(typed[0]) &&
                   !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // A typed character that cannot be part of a number: dropped without a trace.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void FieldEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    UpdateBackground();
}

void FieldEdit::focusOutEvent(QFocusEvent* event) {
    // A context menu opening takes the focus only for a moment (the field has not been left).
    if (numeric_ && event->reason() != Qt::PopupFocusReason) Tidy();
    QLineEdit::focusOutEvent(event);
    UpdateBackground();
}

void FieldEdit::enterEvent(QEnterEvent* event) {
    QLineEdit::enterEvent(event);
    hovered_ = true;
    UpdateBackground();
}

void FieldEdit::leaveEvent(QEvent* event) {
    QLineEdit::leaveEvent(event);
    hovered_ = false;
    UpdateBackground();
}

void FieldEdit::Tidy() {
    const QString tidy = TidyNumericText(text());
    if (tidy != text()) setText(tidy);
}

void FieldEdit::UpdateBackground() {
    QColor color = resting_color_;
    if (hasFocus()) {
        color = kFocusColor;
    } else if (hovered_) {
        color = kHoverColor;
    }
    QPalette colors = palette();
    colors.setColor(QPalette::Base, color);
    setPalette(colors);
}

}  // namespace vellumark
