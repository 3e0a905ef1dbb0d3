// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/user_dialogs.h"

namespace vellumark {

// The real dialogs: Qt message boxes and Qt's folder chooser, owned by the given window.
class QtUserDialogs : public UserDialogs {
public:
    // The window that owns the dialogs (centres and blocks it); may be set after construction.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    // From now on nobody is asked: errors and failures go to standard error, one line each, and
    // no folder is chosen. For a program ending on a signal, which must not wait for a click
    // that may never come (a session logging out, a service manager stopping it).
    void AnswerOnStandardError() { unattended_ = true; }

    void ShowError(const std::string& text) override;
    void ShowFailure(const std::string& text) override;
    std::string ChooseFolder(const std::string& title, const std::string& initial_folder) override;

private:
    QPointer<QWidget> owner_;
    bool unattended_ = false;
};

}  // namespace vellumark
