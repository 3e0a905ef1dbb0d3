#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

namespace vellumark {

// A one-line text field that turns light green while it has the focus and light yellow while
// the mouse is over it, and otherwise shows its resting background colour.
//
// In numeric mode it takes typed digits, "+" and "-" only (other typed characters are dropped;
// editing keys and shortcuts such as paste still work), and tidies its text when Enter is
// pressed and when it loses the focus: see TidyNumericText(). Pasted text and text set from
// code are not filtered; they are tidied at the next of those moments.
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Tidy();
    void UpdateBackground();

    bool numeric_ = false;
    bool hovered_ = false;
    QColor resting_color_;
};

}  // namespace vellumark
