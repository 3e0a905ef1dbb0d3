// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QLineEdit>
#include <QString>

class QMenu;

namespace vellumark {

// A one-line text field that turns light green while it has the focus and light yellow while
// the mouse is over it, and otherwise shows its resting background colour.
//
// In numeric mode it takes typed digits, "+" and "-" only (other typed characters are dropped;
// editing keys and shortcuts such as paste still work), and tidies its text when Enter is
// pressed and when it loses the focus: see TidyNumericText(). Pasted text and text set from
// code are not filtered; they are tidied at the next of those moments.
//
// Text pasted in keeps only its first line, as a one-line edit control takes it: a line break
// could not be stored, and the lines after it would be a surprise in a field that shows one.
//
// A field can show a file path whose bytes are not UTF-8: setFileSystemText() keeps the bytes
// beside the text shown (where such bytes show as U+FFFD), and fileSystemText() gives them back
// as long as the text has not been changed since.
class FieldEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit FieldEdit(QWidget* parent = nullptr);

    bool isNumeric() const { return numeric_; }
    void setNumeric(bool numeric) { numeric_ = numeric; }

    void setRestingColor(const QColor& color);

    // The text cut just before its first character that is neither a digit nor a sign; an empty
    // text becomes "0", while a text that the cut empties stays empty ("12a3" gives "12",
    // "" gives "0", "abc" gives ""). Several signs, or signs after digits, are left alone.
    static QString TidyNumericText(const QString& text);

    // `text` up to its first line break (CR or LF).
    static QString FirstLine(const QString& text);

    // Shows the path `bytes`, keeping them as they are for fileSystemText().
    void setFileSystemText(const QByteArray& bytes);
    // The path the field holds: the bytes it was given while its text is unchanged, else its
    // text in the file system's encoding.
    QByteArray fileSystemText() const;

    // The field's context menu, whose Paste keeps the first line of the clipboard's text.
    QMenu* createFieldContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PasteFirstLine(QClipboard::Mode mode);
    void Tidy();
    void UpdateBackground();

    bool numeric_ = false;
    bool hovered_ = false;
    QColor resting_color_;
    // The bytes given to setFileSystemText(), and the text shown for them.
    QByteArray file_system_bytes_;
    QString file_system_shown_;
    bool holds_file_system_bytes_ = false;
};

}  // namespace vellumark
