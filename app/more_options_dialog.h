// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options for large galleries: lazy thumbnails, their sizes, alt text, date order and the
// script over https. They live in a dialog of their own, reached from a button in the header
// band, so that the window's designed check boxes stay as they are. The dialog is a child of
// the window and its boxes carry the names of their rows in kWindowInputs: the window reads,
// shows and saves them with its other inputs.

#include <QDialog>

class QToolButton;

namespace vellumark {

class MouseOnlyCheckBox;

class MoreOptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit MoreOptionsDialog(QWidget* window);

    MouseOnlyCheckBox* Box(const char* name) const;

private:
    // Of two boxes that exclude each other, ticking one unticks the other.
    void Exclude(const char* ticked, const char* other);
};

// The "More options..." button in the window's header band, opening the dialog.
class MoreOptions : public QObject {
    Q_OBJECT

public:
    explicit MoreOptions(QWidget* window);

    QToolButton* Button() const { return button_; }
    MoreOptionsDialog* Dialog() const { return dialog_; }

private:
    QToolButton* button_ = nullptr;
    MoreOptionsDialog* dialog_ = nullptr;
};

}  // namespace vellumark
