// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/field_edit.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>

namespace vellumark {
namespace {

// Colours a line edit by focus and hover, and puts its own rules on what enters it. The paste
// shortcut, the context menu and the middle mouse button all lead to PasteFirstLine(), so they
// share one cut at the line break. Numeric mode filters keys as they are typed and leaves the rest
// to Tidy(), which runs on Enter and on losing the focus. Focus and hover handlers call the base
// class first and then UpdateBackground(), which works out the colour from the current state.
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

QString FieldEdit::FirstLine(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') return text.left(i);
    }
    return text;
}

void FieldEdit::setFileSystemText(const QByteArray& bytes) {
    // Decoding can lose bytes, so the shown text is kept as well, to tell later whether the field
    // still stands for them.
    file_system_shown_ = QFile::decodeName(bytes);
    setText(file_system_shown_);
    // Set after the text: setText() itself leaves the field holding the bytes.
    file_system_bytes_ = bytes;
    holds_file_system_bytes_ = true;
}

QByteArray FieldEdit::fileSystemText() const {
    // The texts are compared, not the edits: a change that is typed and then undone still returns
    // the original bytes.
    if (holds_file_system_bytes_ && text() == file_system_shown_) return file_system_bytes_;
    return QFile::encodeName(text());
}

void FieldEdit::PasteFirstLine(QClipboard::Mode mode) {
    if (isReadOnly()) return;
    const QString pasted = FirstLine(QGuiApplication::clipboard()->text(mode));
    // Pasting an empty first line still deletes a selection, as replacing it with nothing; without
    // a selection there is nothing to do.
    if (!pasted.isEmpty() || hasSelectedText()) insert(pasted);
}

QMenu* FieldEdit::createFieldContextMenu() {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        // Qt names the action from 6.5 on; before, its text is the only mark it carries.
        if (action->objectName() == QStringLiteral("edit-paste") ||
            action->text().startsWith(QLineEdit::tr("&Paste"))) {
            action->setObjectName(QStringLiteral("edit-paste"));
            // The standard menu has already connected Paste to the line edit's own slot, which
            // would insert the whole text as well.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { PasteFirstLine(QClipboard::Clipboard); });
        }
    }
    return menu;
}

void FieldEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createFieldContextMenu();
    // The menu is shown without waiting for it, so it has to delete itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FieldEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X11 selection.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // insert() replaces a selection, so that is dropped and the cursor moved first; the text
        // then lands where the click was.
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        PasteFirstLine(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void FieldEdit::keyPressEvent(QKeyEvent* event) {
    // Checked ahead of the numeric filter, so both modes paste the same way.
    if (event->matches(QKeySequence::Paste)) {
        PasteFirstLine(QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (numeric_) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Tidied before the base class handles the key, so whoever listens for returnPressed()
            // reads the tidy text.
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
    // Comes after the tidying, since the base class may emit editingFinished() here.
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
    // setText() clears the undo history and moves the cursor, so text that is already tidy is left
    // untouched.
    if (tidy != text()) setText(tidy);
}

void FieldEdit::UpdateBackground() {
    QColor color = resting_color_;
    // Focus wins over hover when both apply.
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
