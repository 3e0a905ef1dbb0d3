// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options for large galleries: lazy thumbnails, their sizes, alt text, date order and the
// script over https. They live in a dialog of their own, reached from a button in the header
// band, so that the window's designed check boxes stay as they are. The dialog is a child of
// the window and its boxes carry the names of their rows in kWindowInputs: the window reads,
// shows and saves them with its other inputs.

#include <QDialog>

#include <string_view>
#include <vector>

class QToolButton;

namespace vellumark {

class MouseOnlyCheckBox;

class MoreOptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit MoreOptionsDialog(QWidget* window);

    MouseOnlyCheckBox* Box(std::string_view name) const;

private:
    // A click on a box of an exclusive group unticks the group's other boxes (all of them here).
    void KeepGroupsExclusive();
};

// The "More options..." button in the window's header band, opening the dialog. The dialog is
// built when it is first opened, not with the window, which then appears sooner; until then
// the ticks are kept here.
class MoreOptions : public QObject {
    Q_OBJECT

public:
    explicit MoreOptions(QWidget* window);

    QToolButton* Button() const { return button_; }
    // The dialog, built on the first call.
    MoreOptionsDialog* Dialog();

    // Whether `name` is one of the dialog's boxes.
    static bool Holds(std::string_view name);
    // A name it does not hold is never ticked, and ticking it changes nothing.
    bool IsTicked(std::string_view name) const;
    void SetTicked(std::string_view name, bool ticked);

private:
    QWidget* window_;
    QToolButton* button_ = nullptr;
    MoreOptionsDialog* dialog_ = nullptr;
    // The boxes' ticks while there is no dialog, in the order of its rows.
    std::vector<bool> ticked_;
};

}  // namespace vellumark
